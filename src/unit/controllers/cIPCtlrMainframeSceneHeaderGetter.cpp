/*
 * Passes each arriving scene header to the holder and builds the text by which a screen names a
 * scene.
 */
#include "cIPCtlrMainframeSceneHeaderGetter.h"

#include "cIPCtlrManagerHolderBase.h"
#include "cSceneHeader.h"

cIPCtlrMainframeSceneHeaderGetter::cIPCtlrMainframeSceneHeaderGetter(const char* name, const char* unitPrefix,
                                                                     cIPCtlrManagerHolderBase* holder)
    : cMainframeSceneHeaderGetter(name, unitPrefix)
    , mHolder(holder)
{
}

cIPCtlrMainframeSceneHeaderGetter::~cIPCtlrMainframeSceneHeaderGetter() = default;

void cIPCtlrMainframeSceneHeaderGetter::SceneHeaderRxed(UWORD scene)
{
    if (mHolder)
        mHolder->NewSceneHeader(scene);
}

std::string cIPCtlrMainframeSceneHeaderGetter::SceneLabel(UWORD scene, size_t room) const
{
    const cSceneHeader* header = GetSceneHeader(scene);
    // An empty label means that no header is held for the scene.
    if (!header)
        return std::string();
    if (!IsSceneDamaged(scene))
        return header->GetName();
    // With room 11, scene 9 gives "10: damaged" (11 characters), scene 99 "100:damaged", and scene
    // 999 falls back to "(damaged)".
    const std::string number = std::to_string(int(scene) + 1);
    for (const std::string& label : {number + ": damaged", number + ":damaged"})
        if (label.size() <= room)
            return label;
    return "(damaged)";
}
