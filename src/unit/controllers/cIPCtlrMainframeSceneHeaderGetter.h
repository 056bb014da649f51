#pragma once
// The controllers' scene-header cache: every header that arrives is passed
// to the controller manager holder, which refreshes the scene names on the
// controllers' screens. Syscall thread only.

#include "cMainframeSceneHeaderGetter.h"

#include <string>

class cIPCtlrManagerHolderBase;

class cIPCtlrMainframeSceneHeaderGetter : public cMainframeSceneHeaderGetter
{
public:
    // holder is not owned and outlives this object.
    cIPCtlrMainframeSceneHeaderGetter(const char* name, const char* unitPrefix, cIPCtlrManagerHolderBase* holder);
    ~cIPCtlrMainframeSceneHeaderGetter() override;

    void SceneHeaderRxed(UWORD scene) override;

    // What a screen shows for scene: its name, or for a damaged scene the
    // preset list's "N: (damaged)" as far as the screen's field has room
    // (the devices' fields hold 10 or 11 characters): "N: damaged",
    // "N:damaged", else "(damaged)".
    std::string SceneLabel(UWORD scene, size_t room) const;

private:
    cIPCtlrManagerHolderBase* mHolder;
};
