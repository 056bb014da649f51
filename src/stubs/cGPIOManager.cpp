/*
 * Claims a sentinel-framed group of three setting arrays in non-volatile memory and resets the
 * arrays when the sentinels do not match. The recall-safe flags are plain members, so they are not
 * part of that memory and start false with each new object.
 */
#include "cGPIOManager.h"

#include "cNonVolatileStorageManager.h"

#include <cstring>

cGPIOManager::cGPIOManager(const char* name, cNonVolatileStorageManager& storage)
    : cNetObject(name, NUMBER_OF_PARAMETERS, false, false)
{
    // The order and sizes of these five claims fix the layout; changing either moves what follows.
    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mPressSettings = static_cast<tSettings*>(storage.AllocateBBSRAM(sizeof(tSettings)));
    mReleaseSettings = static_cast<tSettings*>(storage.AllocateBBSRAM(sizeof(tSettings)));
    mLEDSettings = static_cast<tSettings*>(storage.AllocateBBSRAM(sizeof(tSettings)));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END, nullptr)) {
        // Code 0 in every setting: no function.
        std::memset(mPressSettings, 0, sizeof(tSettings));
        std::memset(mReleaseSettings, 0, sizeof(tSettings));
        std::memset(mLEDSettings, 0, sizeof(tSettings));
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mSentinelEnd = SENTINEL_END;
    }
}

cGPIOManager::~cGPIOManager()
{
    Unregister();
}

void cGPIOManager::SetSceneFilters(const bool* inputFlags, const bool* outputFlags)
{
    // A null array clears its flags, so passing null for both makes nothing safe.
    for (int i = 0; i < NUMBER_OF_INPUTS; ++i)
        mInputSafe[i] = inputFlags && inputFlags[i];
    for (int i = 0; i < NUMBER_OF_OUTPUTS; ++i)
        mOutputSafe[i] = outputFlags && outputFlags[i];
}
