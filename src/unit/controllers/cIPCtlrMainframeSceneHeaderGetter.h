#pragma once
// The controllers' scene-header cache: every header that arrives is passed
// to the controller manager holder, which refreshes the scene names on the
// controllers' screens. Syscall thread only.

#include "cMainframeSceneHeaderGetter.h"

class cIPCtlrManagerHolderBase;

class cIPCtlrMainframeSceneHeaderGetter : public cMainframeSceneHeaderGetter
{
public:
    // holder is not owned and outlives this object.
    cIPCtlrMainframeSceneHeaderGetter(const char* name, const char* unitPrefix, cIPCtlrManagerHolderBase* holder);
    ~cIPCtlrMainframeSceneHeaderGetter() override;

    void SceneHeaderRxed(UWORD scene) override;

private:
    cIPCtlrManagerHolderBase* mHolder;
};
