/*
 * Claims the storage block of the soft switches and holds their recall flags in memory only.
 */
#include "cLevelSensingSoftSwitches.h"

// Each of the three regions takes 10 * 72 = 720 bytes, so 2160 bytes of settings lie between the
// sentinels.
cLevelSensingSoftSwitches::cLevelSensingSoftSwitches(const char* name, cNonVolatileStorageManager& storage)
    : cNetObject(name, NUMBER_OF_PARAMETERS, false, false)
    , mBlock(ClaimFramedBlock(storage, SENTINEL_BEGINNING,
                              {NUMBER_OF_SWITCHES * SETTING_SIZE, NUMBER_OF_SWITCHES * SETTING_SIZE,
                               NUMBER_OF_SWITCHES * SETTING_SIZE},
                              SENTINEL_END))
{
    // The array has no initialiser of its own.
    for (bool& safe : mSafe)
        safe = true;
}

cLevelSensingSoftSwitches::~cLevelSensingSoftSwitches()
{
    Unregister();
}

void cLevelSensingSoftSwitches::SetPresetFilters(const bool* flags)
{
    if (!flags)
        return;
    for (int i = 0; i < NUMBER_OF_SWITCHES; ++i)
        mSafe[i] = flags[i];
}
