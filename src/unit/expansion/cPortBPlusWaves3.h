#pragma once
// The Waves card in the option slot. The unit exchanges no messages with
// it: the driver programs the card's FPGA and sets the slot's program
// register (0x5F), and "Port B Waves3" holds whether the card's network
// port is bridged onto the unit's Ethernet switch.
//
// Threads: USBSetup runs inside the USB manager's exchange loop under its
// mutex; the rest on the thread that builds the unit core.

#include "cOptionCardDriverBase.h"

class cEthernetSwitchSetup;
class cPortBPlusWaves3NetObject;

class cPortBPlusWaves3 : public cOptionCardDriverBase
{
public:
    static constexpr UBYTE PROGRAM_VALUE = 0x5F;

    // Enters the poll table and writes the program register at once.
    cPortBPlusWaves3(cUSBManager* manager, UBYTE programRegisterAddress, UBYTE cardBusAddress,
                     cEthernetSwitchSetup* ethernetSwitch);
    ~cPortBPlusWaves3() override;

    bool USBSetup() override;
    void SetupCard() override;
    void CreateNetObjects(cNonVolatileStorageManager& storage) override;
    cNetObject* GetNetObject() override;
    void SetRecallFilter(bool safe) override;

    // Writes the program register now, outside the exchange loop.
    void SetupProgReg();

private:
    void WriteProgReg();

    bool mSetupPending = true;
    cEthernetSwitchSetup* mEthernetSwitch;
    cPortBPlusWaves3NetObject* mNetObject = nullptr;
};
