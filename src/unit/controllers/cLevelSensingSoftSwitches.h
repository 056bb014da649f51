#pragma once
// "level Sensing Soft Switch Manager": ten virtual switches driven by the
// unit's meters. Each switch has a press and a release setting (soft
// switches) and a level-sensing setting whose soft LED informs the switch
// state (1 pressed, 0 released) on the manager's own 0x101E + i, which then
// drives the press and release soft controls of that switch.
//
// Parameters (i = 0-9): 0x1000 + i press settings, 0x100A + i release
// settings, 0x1014 + i level-sensing settings, 0x101E + i sensed states.
// Status: version 1, press and release of switch 1, of switch 2, ... then
// the ten level-sensing settings.
//
// Non-volatile block: sentinel 9146, press, release and level-sensing
// tables (ten 72-byte records each), sentinel 13675.

#include "cSoftControlBank.h"

class cNonVolatileStorageManager;

class cLevelSensingSoftSwitches : public cSoftControlBank
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 9146;
    static constexpr UWORD SENTINEL_END = 13675;
    static constexpr int NUMBER_OF_SWITCHES = 10;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 40;
    enum eTable { PRESS_TABLE = 0, RELEASE_TABLE = 1, SENSING_TABLE = 2 };
    static constexpr UWORD PRESS_SETTING = 0x1000;
    static constexpr UWORD RELEASE_SETTING = 0x100A;
    static constexpr UWORD SENSING_SETTING = 0x1014;
    static constexpr UWORD SENSED_STATE = 0x101E;
    // Defaults of a level-sensing setting: input n's post-PEQ meter, on at
    // -18 dB, off below -30 dB, held for 50 meter updates.
    static constexpr SWORD DEFAULT_ON_THRESHOLD = SWORD(-18 * 256);
    static constexpr SWORD DEFAULT_OFF_THRESHOLD = SWORD(-30 * 256);
    static constexpr UWORD DEFAULT_HOLD = 50;

    cLevelSensingSoftSwitches(const char* name, cNonVolatileStorageManager& storage);
    ~cLevelSensingSoftSwitches() override;

    void EntrypointMessage(cTBNetMessage& message) override;

    // Copies the ten per-switch recall-safe flags; null leaves them.
    void SetPresetFilters(const bool* flags);
    bool GetPresetFilter(int index) const { return index >= 0 && index < NUMBER_OF_SWITCHES && mSafe[index]; }

protected:
    bool IsSafe(int, int index) const override { return GetPresetFilter(index); }

private:
    // Not stored: safe until the root hands the filters over.
    bool mSafe[NUMBER_OF_SWITCHES];
};
