#include "cEmbeddedPatchRecall.h"

cEmbeddedPatchRecall::cEmbeddedPatchRecall(cKVIdentification& identification)
    : cNetObject("Embedded Scene Recall", 1, false, false)
    , mIdentification(identification)
{
}

cEmbeddedPatchRecall::~cEmbeddedPatchRecall()
{
    Unregister();
}
