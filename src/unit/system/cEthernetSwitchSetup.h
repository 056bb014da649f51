#pragma once
// The unit's internal Ethernet switch: configured once at construction
// (PHY 3 forced to 100 Mbit/s full duplex), then the option card's port is
// enabled or disabled from the exchange loop when asked.

#include "audio/cUSBDriverBase.h"

#include <atomic>

class cEthernetSwitchSetup : public cUSBDriverBase
{
public:
    explicit cEthernetSwitchSetup(cUSBManager* manager);
    ~cEthernetSwitchSetup() override;

    // Syscall thread: only sets the wish; the next pass of the loop sends it.
    void SetPortEnabledState(bool enabled);
    // One switch register packet, flushed: value, then the SMI command word.
    void ReadWriteGSwitchSMI(UWORD value, UWORD command);
    // A PHY register through the switch's PHY data and command registers.
    void ReadWriteGSwitchSMIPhy(UWORD value, UWORD phyCommand);

    bool USBSetup() override;
    void USBReturn() override;

private:
    void WriteRegisterPacket(UWORD value, UWORD command);

    std::atomic<bool> mPortEnabled{false};
    std::atomic<bool> mChangePending{false};
};
