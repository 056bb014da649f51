/*
 * Claims the ducker's storage block, fills it with defaults when its sentinels do not match, and
 * reports a depth of 0 for every crosspoint.
 */
#include "cMultiPriorityDucker.h"

#include "cNonVolatileStorageManager.h"

#include <cstring>

cMultiPriorityDucker::cMultiPriorityDucker(const char* name, cNonVolatileStorageManager& storage,
                                           cMixer&, cMixerConfigurationBase&)
    : cNetObject(name, NUMBER_OF_PARAMETERS, false, false)
{
    // The claims run in layout order, 2 + 384 + 128 + 2 = 516 bytes, and must keep their order and
    // sizes.
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mSettings = static_cast<sDuckerSettings*>(storage.AllocateBBSRAM(64 * sizeof(sDuckerSettings)));
    mPriorityInputs = static_cast<UBYTE*>(storage.AllocateBBSRAM(64 * 2));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // With both sentinels correct the stored settings are left as they are.
    if (!storage.AreSentinelsCorrect(mBeginSentinel, BEGIN_SENTINEL, mEndSentinel, END_SENTINEL,
                                     "Multi Priority Ducker")) {
        for (int i = 0; i < 64; ++i)
            mSettings[i] = {-12288, 0, 0};
        // memset can set this table because each entry is a single byte.
        std::memset(mPriorityInputs, NO_INPUT, 64 * 2);
        *mBeginSentinel = BEGIN_SENTINEL;
        *mEndSentinel = END_SENTINEL;
    }
}

cMultiPriorityDucker::~cMultiPriorityDucker()
{
    Unregister();
}

SWORD cMultiPriorityDucker::GetDuckerDepth(UBYTE, UBYTE) const
{
    return 0;
}

void cMultiPriorityDucker::InputStereoChanged(UBYTE) {}

void cMultiPriorityDucker::SetRecallFilters(const sMixSceneSafeRecallFilter* zones, bool prioritySettingsSafe)
{
    // Only the pointer is kept; the caller still owns the array.
    mZoneFilters = zones;
    mPrioritySettingsSafe = prioritySettingsSafe;
}
