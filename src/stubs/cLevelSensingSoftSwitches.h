#pragma once
// Stand-in for the level-sensing soft switches: registers under its name,
// claims the real block (begin sentinel, ten press, ten release and ten
// level-sensing settings of 72 bytes, end sentinel) and keeps the ten
// recall-safe flags. Senses no level.

#include "StandInSupport.h"
#include "cNetObject.h"

class cNonVolatileStorageManager;

class cLevelSensingSoftSwitches : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 9146;
    static constexpr UWORD SENTINEL_END = 13675;
    static constexpr int NUMBER_OF_SWITCHES = 10;
    static constexpr size_t SETTING_SIZE = 72;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 40;

    cLevelSensingSoftSwitches(const char* name, cNonVolatileStorageManager& storage);
    ~cLevelSensingSoftSwitches() override;

    // Copies the ten per-switch flags; null leaves them as they are.
    void SetPresetFilters(const bool* flags);
    bool GetPresetFilter(int index) const
    {
        return index >= 0 && index < NUMBER_OF_SWITCHES && mSafe[index];
    }

private:
    sFramedBlock mBlock;
    // Not stored: safe until the root hands the filters over.
    bool mSafe[NUMBER_OF_SWITCHES];
};
