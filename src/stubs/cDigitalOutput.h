#pragma once
// Stand-in for a remote digital output pair object: the 32-bit output rate
// in its own stored block, exactly as the real object claims it.

#include "StandInSupport.h"
#include "cNetObject.h"

class cNonVolatileStorageManager;

class cDigitalOutput : public cSceneStandInObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 44016;
    static constexpr UWORD SENTINEL_END = 47634;
    static constexpr ULONG DEFAULT_SAMPLE_RATE = 3;

    cDigitalOutput(cNonVolatileStorageManager& storage, UWORD pair, const char* name);
    ~cDigitalOutput() override;

    void SetRecallFilter(bool safe) { mSafe = safe; }
    UWORD GetPair() const { return mPair; }

private:
    sFramedBlock mBlock;
    UWORD mPair;
    bool mSafe = false;
};
