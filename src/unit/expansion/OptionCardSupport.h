#pragma once
// What the option card drivers share: programming a card's FPGA through
// the register-driven loader (every card, through
// cOptionCardDriverBase::ProgramCardFPGA), the SPI transfer packets of the
// Dante, Waves and MADI cards, and the persistent "internal network bridge"
// flag of the Dante and Waves cards (whether the unit's Ethernet switch
// port to the card is enabled).

#include "TBNetTypes.h"

#include <cstddef>
#include <vector>

class cEthernetSwitchSetup;
class cNonVolatileStorageManager;
class cUSBManager;

namespace nOptionCard
{
// Sizes of the cards' configuration images.
constexpr ULONG TANDEM_FPGA_IMAGE_SIZE = 465028;
constexpr ULONG DANTE_FPGA_IMAGE_SIZE = 464196;
constexpr ULONG WAVES_FPGA_IMAGE_SIZE = 464196;
constexpr ULONG MADI_FPGA_IMAGE_SIZE = 2192012;

// Setting words of the transfers to the slot's program register and to a
// card's FPGA data port.
constexpr UWORD SETTING_PROGRAM_WRITE = 0x1500;
constexpr UWORD SETTING_PROGRAM_READ = 0x1400;
constexpr UWORD SETTING_FPGA_DATA = 0x0800;
constexpr UBYTE FPGA_READY_MASK = 128;
constexpr UBYTE FPGA_DONE_MASK = 64;

// Programs the card's FPGA with an image of imageSize bytes: the program
// register at programRegister (write and read), the image to
// cardBusAddress, idleValue the register's resting value. Runs the USB
// manager's exchange loop on the calling thread and answers whether the
// card reported done. Without a device nothing is sent and the answer is
// false.
//
// The cards' bitstreams are not part of this program: the image handed to
// the loader is filler of the right size, made here only when a device is
// open, so the programming sequence (packet count, register handshake)
// runs as on a unit.
bool ProgramFPGA(cUSBManager* manager, UBYTE cardBusAddress, UBYTE programRegister, ULONG imageSize,
                 UBYTE idleValue);
} // namespace nOptionCard

// The persistent bridge flag: begin sentinel (UWORD 61935), the flag
// (UBYTE), end sentinel (UWORD 41459), claimed in that order. A damaged
// block reads as bridge off and gets its sentinels written again. Every
// value taken is handed to the Ethernet switch setup (when there is one).
// Syscall thread (and the constructing thread).
class cBridgeSetting
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 61935;
    static constexpr UWORD SENTINEL_END = 41459;

    // Claims the block, repairs it when damaged and hands the stored flag
    // to the switch.
    cBridgeSetting(cNonVolatileStorageManager& storage, cEthernetSwitchSetup* ethernetSwitch, const char* name);

    bool Get() const { return *mBridge != 0; }
    // Stores the flag and hands it to the switch.
    void Set(bool bridged);
    bool WasValid() const { return mWasValid; }

private:
    cEthernetSwitchSetup* mEthernetSwitch;
    UWORD* mSentinelBeginning;
    UBYTE* mBridge;
    UWORD* mSentinelEnd;
    bool mWasValid;
};

namespace nOptionCard
{
// One SPI transfer packet (see SPITransfer.h) carrying count data bytes.
std::vector<UBYTE> Transfer(UBYTE busAddress, UWORD setting, const UBYTE* data, size_t count);
} // namespace nOptionCard
