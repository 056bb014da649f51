#pragma once
// "Port B Waves3": one parameter, 0x1000, the internal network bridge
// (bool, persistent): whether the unit's Ethernet switch port to the Waves
// card is enabled. Status blob (10, 11, 14): version 1, bridge flag; 14 is
// ignored while recall-safe (true until the audio core says otherwise).
// Syscall thread.

#include "OptionCardSupport.h"
#include "cNetObject.h"

class cPortBPlusWaves3NetObject : public cNetObject
{
public:
    static constexpr UWORD PARAMETER_BRIDGE = 0x1000;
    static constexpr UBYTE VERSION1 = 1;
    static constexpr int STATUS_LENGTH = 2;

    // Claims the bridge block and hands the stored flag to the switch.
    cPortBPlusWaves3NetObject(const char* name, cNonVolatileStorageManager& storage,
                              cEthernetSwitchSetup* ethernetSwitch);
    ~cPortBPlusWaves3NetObject() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void SetRecallSafe(bool safe) { mRecallSafe = safe; }
    bool GetRecallSafe() const { return mRecallSafe; }
    bool GetBridge() const { return mBridge.Get(); }

private:
    void SetStatus(const cTBNetMessage& message);

    bool mRecallSafe = true;
    cBridgeSetting mBridge;
    cTBNetMessage mMessage;
};
