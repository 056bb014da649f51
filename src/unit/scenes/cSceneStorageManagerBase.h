#pragma once
// Where the scene manager keeps its scenes. Every call runs on the thread
// that dispatches object-network messages. A load of a scene that is not
// stored leaves the scene or header reset and returns false.

#include "TBNetTypes.h"

class cScene;
class cSceneHeader;

class cSceneStorageManagerBase
{
public:
    virtual ~cSceneStorageManagerBase();
    // True only when the whole scene was written and kept.
    virtual bool SaveScene(UWORD scene, const cScene& source) = 0;
    virtual bool LoadScene(UWORD scene, cScene& destination) = 0;
    virtual bool LoadSceneHeader(UWORD scene, cSceneHeader& header) = 0;
    // True when no file of the scene is left.
    virtual bool DeleteScene(UWORD scene) = 0;
};
