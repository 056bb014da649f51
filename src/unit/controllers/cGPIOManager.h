#pragma once
// "GPIO Manager": the functions of the unit's own GPIO port. Each of the two
// inputs has a press and a release setting (soft switches), each of the two
// outputs an LED setting (a soft LED). The input objects "GPI 01"/"GPI 02"
// report their state on 0x1000/0x1001; the soft LEDs' colours arrive on
// 0x1002/0x1003 and go on to "GPO 01"/"GPO 02".
//
// Parameters: 0x1000-0x1001 input states, 0x1002-0x1003 LED colours,
// 0x1004-0x1005 press settings, 0x1006-0x1007 release settings,
// 0x1008-0x1009 LED settings. Status: version 1, then press 1, release 1,
// press 2, release 2, LED 1, LED 2.
//
// Non-volatile block: sentinel 5034, press table, release table, LED table
// (two 72-byte records each), sentinel 5195.

#include "cSoftControlBank.h"

class cNonVolatileStorageManager;

class cGPIOManager : public cSoftControlBank
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 5034;
    static constexpr UWORD SENTINEL_END = 5195;
    static constexpr int NUMBER_OF_INPUTS = 2;
    static constexpr int NUMBER_OF_OUTPUTS = 2;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 10;
    enum eTable { PRESS_TABLE = 0, RELEASE_TABLE = 1, LED_TABLE = 2 };
    static constexpr UWORD INPUT_STATE = 0x1000;
    static constexpr UWORD LED_COLOUR = 0x1002;
    static constexpr UWORD PRESS_SETTING = 0x1004;
    static constexpr UWORD RELEASE_SETTING = 0x1006;
    static constexpr UWORD LED_SETTING = 0x1008;

    cGPIOManager(const char* name, cNonVolatileStorageManager& storage);
    ~cGPIOManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    // Recall-safe flags (true: a scene recall leaves that input's two
    // settings or that output's setting alone). Null leaves them.
    void SetSceneFilters(const bool* inputFlags, const bool* outputFlags);
    bool GetInputSafe(int input) const { return input >= 0 && input < NUMBER_OF_INPUTS && mInputSafe[input]; }
    bool GetOutputSafe(int output) const
    {
        return output >= 0 && output < NUMBER_OF_OUTPUTS && mOutputSafe[output];
    }

protected:
    bool IsSafe(int table, int index) const override;

private:
    // Not stored: safe until the scene side hands the filters over.
    bool mInputSafe[NUMBER_OF_INPUTS] = {true, true};
    bool mOutputSafe[NUMBER_OF_OUTPUTS] = {true, true};
};
