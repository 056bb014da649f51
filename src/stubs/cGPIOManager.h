#pragma once
// Stand-in for the unit's "GPIO Manager" (soft switches and soft LEDs of
// the two GPIO inputs and outputs): it registers under its name, claims its
// non-volatile block in the real object's layout so later blocks keep their
// offsets, and keeps the recall-safe flags. It gives the inputs and outputs
// no functions.

#include "TBNetTypes.h"
#include "cNetObject.h"

#include <cstddef>

class cNonVolatileStorageManager;

class cGPIOManager : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 5034;
    static constexpr UWORD SENTINEL_END = 5195;
    static constexpr int NUMBER_OF_INPUTS = 2;
    static constexpr int NUMBER_OF_OUTPUTS = 2;
    // One stored soft-control setting.
    static constexpr size_t SETTING_SIZE = 72;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 10;

    cGPIOManager(const char* name, cNonVolatileStorageManager& storage);
    ~cGPIOManager() override;

    void SetSceneFilters(const bool* inputFlags, const bool* outputFlags);
    bool GetInputSafe(int input) const { return input >= 0 && input < NUMBER_OF_INPUTS && mInputSafe[input]; }
    bool GetOutputSafe(int output) const
    {
        return output >= 0 && output < NUMBER_OF_OUTPUTS && mOutputSafe[output];
    }

private:
    typedef UBYTE tSettings[NUMBER_OF_INPUTS][SETTING_SIZE];
    static_assert(sizeof(tSettings) == 144, "two 72-byte settings");

    UWORD* mSentinelBeginning;
    tSettings* mPressSettings;
    tSettings* mReleaseSettings;
    tSettings* mLEDSettings;
    UWORD* mSentinelEnd;
    bool mInputSafe[NUMBER_OF_INPUTS] = {false, false};
    bool mOutputSafe[NUMBER_OF_OUTPUTS] = {false, false};
};
