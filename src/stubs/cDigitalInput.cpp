/*
 * Claims a one-byte framed block on construction; a new block reads as zero, so bypass starts off.
 */
#include "cDigitalInput.h"

cDigitalInput::cDigitalInput(cNonVolatileStorageManager& storage, UWORD pair, const char* name)
    : cSceneStandInObject(name, 1, false, false)
    , mBlock(ClaimFramedBlock(storage, SENTINEL_BEGINNING, {sizeof(UBYTE)}, SENTINEL_END))
    , mPair(pair)
{
}

cDigitalInput::~cDigitalInput()
{
    Unregister();
}
