/*
 * Claims a four-byte framed block for the output rate and gives it a default when the stored one
 * was not valid.
 */
#include "cDigitalOutput.h"

#include <cstring>

cDigitalOutput::cDigitalOutput(cNonVolatileStorageManager& storage, UWORD pair, const char* name)
    : cSceneStandInObject(name, 1, false, false)
    , mBlock(ClaimFramedBlock(storage, SENTINEL_BEGINNING, {sizeof(ULONG)}, SENTINEL_END))
    , mPair(pair)
{
    // A rate restored from valid storage must not be overwritten.
    if (!mBlock.mWasValid) {
        const ULONG rate = DEFAULT_SAMPLE_RATE;
        std::memcpy(mBlock.mItems[0], &rate, sizeof(rate));
    }
}

cDigitalOutput::~cDigitalOutput()
{
    Unregister();
}
