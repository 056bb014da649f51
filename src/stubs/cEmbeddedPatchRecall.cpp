/*
 * Holds a reference, not a copy, to the identification object, which must therefore outlive it.
 */
#include "cEmbeddedPatchRecall.h"

cEmbeddedPatchRecall::cEmbeddedPatchRecall(cKVIdentification& identification)
    : cSceneStandInObject("Embedded Scene Recall", 1, false, false)
    , mIdentification(identification)
{
}

cEmbeddedPatchRecall::~cEmbeddedPatchRecall()
{
    Unregister();
}
