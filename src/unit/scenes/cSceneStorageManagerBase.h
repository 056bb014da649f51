#pragma once
// Where the scene manager keeps its scenes. Every call runs on the thread
// that dispatches object-network messages.

#include "TBNetTypes.h"

#include <string>

class cScene;
class cSceneHeader;

class cSceneStorageManagerBase
{
public:
    // What a load found. A scene that is not stored reads as an empty one;
    // a stored scene that could not be read whole is damaged: the loaded
    // scene or header is emptied too, and the caller must not serve, recall,
    // copy or edit it as if it were that scene.
    enum eLoad { LOAD_MISSING = 0, LOAD_READ = 1, LOAD_DAMAGED = 2 };

    virtual ~cSceneStorageManagerBase();
    // True only when the whole scene was written and kept. A failure is
    // traced, unless the caller tells it itself (traceFailure false).
    virtual bool SaveScene(UWORD scene, const cScene& source, bool traceFailure = true) = 0;
    // Why the last save that failed did, in words for a log row or a
    // dialog ("the unit cannot write its Scenes folder"), never a path or
    // the system's own text; empty when not known.
    virtual std::string LastSaveFailure() const { return std::string(); }
    virtual eLoad LoadScene(UWORD scene, cScene& destination) = 0;
    virtual eLoad LoadSceneHeader(UWORD scene, cSceneHeader& header) = 0;
    // True when no file of the scene is left. A failure is traced, unless
    // the caller tells it itself (traceFailure false).
    virtual bool DeleteScene(UWORD scene, bool traceFailure = true) = 0;
    // Why the last delete that failed did, in words as LastSaveFailure's;
    // empty when not known.
    virtual std::string LastDeleteFailure() const { return std::string(); }
    // A user scene whose file a load has found damaged since the last call
    // (each damage once, until the file is written, removed or read whole):
    // true with scene set, false when there is none.
    virtual bool TakeNewDamage(UWORD& scene)
    {
        (void)scene;
        return false;
    }
};
