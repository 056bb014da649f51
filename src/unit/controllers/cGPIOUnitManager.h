#pragma once
// The unit's manager of one WCGPIO slot: connects like a wall controller,
// turns each of the box's 8 inputs into a press and a release soft switch
// and drives each of its 8 outputs from a soft LED. Syscall thread only.
//
// Parameters: 0x1000-0x1001 as every slot, 0x1002-0x1009 input states,
// 0x100A-0x1011 output states (LED colour), 0x1012-0x1019 press settings,
// 0x101A-0x1021 release settings, 0x1022-0x1029 LED settings. Status:
// version 1, press and release of each input interleaved, then the LEDs.
//
// Non-volatile block after the connection block: sentinel 43587, press,
// release and LED tables (8 records of 72 bytes each), sentinel 5068.

#include "cIPCtlrManagerBase.h"
#include "cUnitSoftControlSetting.h"
#include "cUnitSceneSafesOrRecallFilter.h"

class cSoftControl;

class cGPIOUnitManager : public cIPCtlrManagerBase
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 43587;
    static constexpr UWORD SENTINEL_END = 5068;
    static constexpr int CHANNELS = 8;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 42;
    static constexpr UWORD INPUT_STATE = 0x1002;
    static constexpr UWORD OUTPUT_STATE = 0x100A;
    static constexpr UWORD PRESS_SETTING = 0x1012;
    static constexpr UWORD RELEASE_SETTING = 0x101A;
    static constexpr UWORD LED_SETTING = 0x1022;

    cGPIOUnitManager(cIPCtlrManagerHolderBase* holder, const char* name, UBYTE slot,
                     cNonVolatileStorageManager& storage);
    ~cGPIOUnitManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    void SetRecallFilters(const sGPIOControllerSceneSafeRecallFilter& filter) { mFilter = filter; }
    bool GetRecallSafe(int flag) const
    {
        return flag >= 0 && flag < sGPIOControllerSceneSafeRecallFilter::NUMBER_OF_FLAGS && mFilter.mFlags[flag];
    }
    // table 0 press, 1 release, 2 LED.
    cSoftControlSetting GetSetting(int table, int index) const;
    void NewSetting(int table, int index, const cSoftControlSetting& setting);
    void PackStatus(cTBNetMessage& message) const;
    bool SetStatus(const cTBNetMessage& message, bool force);

protected:
    void CreateAssignments() override;

private:
    void Remake(int table, int index);

    char mPrefix[11] = {};
    UBYTE* mImages[3][CHANNELS] = {};
    cSoftControl* mControls[3][CHANNELS] = {};
    sGPIOControllerSceneSafeRecallFilter mFilter;
};
