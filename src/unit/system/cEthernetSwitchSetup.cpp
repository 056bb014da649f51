/*
 * Sends register commands to the Ethernet switch as 8-byte packets over the USB device, by two
 * paths. The constructor runs the start-up sequence itself, flushing packet by packet, before
 * AddDriver. Later port changes only set two atomics, which USBSetup turns into a write and a
 * read, and USBReturn then takes the answer.
 */
#include "cEthernetSwitchSetup.h"

#include "TBNetTrace.h"
#include "audio/cUSBDevice.h"
#include "audio/cUSBManager.h"

namespace {
// SMI command words: start, bit 12, operation (01 write, 10 read), device, register.
constexpr UWORD SMI_WRITE_16_1 = 0x96C1;
constexpr UWORD SMI_READ_16_1 = 0x9AC1;
constexpr UWORD SMI_WRITE_13_1 = 0x9661;
constexpr UWORD SMI_READ_13_1 = 0x9A61;
// Device 0x1C, register 0x19; the command register below is 0x18 of the same device.
constexpr UWORD SMI_PHY_DATA = 0x9799;
constexpr UWORD SMI_PHY_COMMAND = 0x9798;
constexpr UWORD PHY3_WRITE_REG9 = 0x9469;
constexpr UWORD PHY3_WRITE_REG0 = 0x9460;
// Clause 22 basic control: 100 Mbit/s, full duplex, no auto-negotiation;
// then the same with the reset bit.
constexpr UWORD PHY_100_FULL = 0x2100;
constexpr UWORD PHY_100_FULL_RESET = 0xA100;
constexpr UWORD PORT_ENABLED = 0x0003;
constexpr UWORD PORT_DISABLED = 0x0010;
} // namespace

cEthernetSwitchSetup::cEthernetSwitchSetup(cUSBManager* manager)
    : cUSBDriverBase(manager, "Ethernet")
{
    if (mDevice) {
        // Held over the whole sequence; ReadWriteGSwitchSMI locks it again, which needs the
        // recursive mutex.
        std::lock_guard<std::recursive_mutex> lock(mUSBManager->Mutex());
        ReadWriteGSwitchSMI(0xC013, SMI_WRITE_16_1);
        ReadWriteGSwitchSMI(0x0000, SMI_READ_16_1);
        UBYTE answer[2];
        ReadReply(answer, sizeof answer); // discarded
        ReadWriteGSwitchSMIPhy(0x0000, PHY3_WRITE_REG9);
        ReadWriteGSwitchSMIPhy(PHY_100_FULL, PHY3_WRITE_REG0);
        ReadWriteGSwitchSMIPhy(PHY_100_FULL_RESET, PHY3_WRITE_REG0);
    }
    AddDriver(21, 0);
}

cEthernetSwitchSetup::~cEthernetSwitchSetup()
{
    RemoveDriver();
}

void cEthernetSwitchSetup::SetPortEnabledState(bool enabled)
{
    mPortEnabled = enabled;
    // Set after the value, so that a USBSetup that sees the flag also sees the state stored with
    // it.
    mChangePending = true;
}

void cEthernetSwitchSetup::WriteRegisterPacket(UWORD value, UWORD command)
{
    UBYTE packet[8] = {0x00, 0x08, 0x11, 0x10};
    PutUWORD(packet + 4, value);
    PutUWORD(packet + 6, command);
    WritePacket(packet, sizeof packet);
}

void cEthernetSwitchSetup::ReadWriteGSwitchSMI(UWORD value, UWORD command)
{
    if (!mDevice)
        return;
    std::lock_guard<std::recursive_mutex> lock(mUSBManager->Mutex());
    WriteRegisterPacket(value, command);
    if (!mDevice->Flush())
        TRACE_ERR("Flush failed - %s", mDriverName);
}

void cEthernetSwitchSetup::ReadWriteGSwitchSMIPhy(UWORD value, UWORD phyCommand)
{
    // Data goes first, because the command write starts the PHY access: for PHY_100_FULL, 0x2100
    // with 0x9799, then 0x9460 with 0x9798.
    ReadWriteGSwitchSMI(value, SMI_PHY_DATA);
    ReadWriteGSwitchSMI(phyCommand, SMI_PHY_COMMAND);
}

bool cEthernetSwitchSetup::USBSetup()
{
    if (!mChangePending)
        return false;
    // The write and the read go in one exchange; the manager flushes.
    WriteRegisterPacket(mPortEnabled ? PORT_ENABLED : PORT_DISABLED, SMI_WRITE_13_1);
    WriteRegisterPacket(0x0000, SMI_READ_13_1);
    return true;
}

void cEthernetSwitchSetup::USBReturn()
{
    if (!mChangePending)
        return;
    UBYTE answer[2];
    ReadReply(answer, sizeof answer); // discarded
    // Cleared only here, since the flag also tells this method to read an answer.
    mChangePending = false;
}
