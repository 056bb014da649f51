/*
 * Claims the ballistics settings and their two sentinels from non-volatile storage, and loads
 * defaults when the sentinels do not match.
 */
#include "cUnitMeteringRepeater.h"

#include "cNonVolatileStorageManager.h"

cUnitMeteringRepeater::cUnitMeteringRepeater(const char* name, const char* prefix,
                                             cNonVolatileStorageManager& storage)
    : cMeteringRepeaterBase(name, false, prefix, NUMBER_OF_PARAMETERS)
{
    // This order is the stored layout; changing it would misread settings already kept.
    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mAttack = static_cast<SWORD*>(storage.AllocateBBSRAM(sizeof(SWORD)));
    mDecay = static_cast<SWORD*>(storage.AllocateBBSRAM(sizeof(SWORD)));
    mPeakHold = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END,
                                     "Metering Repeater")) {
        // The sentinels are written last, so defaults cut short midway are loaded again at the
        // next start.
        LoadDefaults();
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mSentinelEnd = SENTINEL_END;
    }
}

cUnitMeteringRepeater::~cUnitMeteringRepeater()
{
    Unregister();
}
