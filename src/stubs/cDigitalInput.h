#pragma once
// Stand-in for a remote digital input pair object: the SRC-bypass byte in
// its own stored block, exactly as the real object claims it.

#include "StandInSupport.h"
#include "cNetObject.h"

class cNonVolatileStorageManager;

class cDigitalInput : public cSceneStandInObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 44016;
    static constexpr UWORD SENTINEL_END = 47634;

    cDigitalInput(cNonVolatileStorageManager& storage, UWORD pair, const char* name);
    ~cDigitalInput() override;

    void SetRecallFilter(bool safe) { mSafe = safe; }
    bool GetRecallFilter() const { return mSafe; }
    bool GetSRCBypass() const { return mBlock.mItems[0][0] != 0; }
    UWORD GetPair() const { return mPair; }

private:
    sFramedBlock mBlock;
    UWORD mPair;
    bool mSafe = false;
};
