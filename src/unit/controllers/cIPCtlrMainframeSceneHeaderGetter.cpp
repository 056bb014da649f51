#include "cIPCtlrMainframeSceneHeaderGetter.h"

#include "cIPCtlrManagerHolderBase.h"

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
