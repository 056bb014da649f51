/*
 * Runs the FPGA loader for an option card, keeps the bridge flag in non-volatile storage and wraps
 * SPI data into packets. A cBridgeSetting holds pointers straight into the storage it claimed, so
 * Get reads the stored byte itself, and both the constructor and Set pass the flag on to the
 * Ethernet switch setup.
 */
#include "OptionCardSupport.h"

#include "SPITransfer.h"

#include "audio/cFPGALoader.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "system/cEthernetSwitchSetup.h"

#include <vector>

bool nOptionCard::ProgramFPGA(cUSBManager* manager, UBYTE cardBusAddress, UBYTE programRegister, ULONG imageSize,
                              UBYTE idleValue)
{
    if (!manager || !manager->HasDevice())
        return false;
    // Filler: all ones, the erased state of a configuration memory.
    const std::vector<UBYTE> image(imageSize, 0xFF);
    // The loader gets a raw pointer into image, so image is declared first and outlives it. The
    // same register serves for writing and reading.
    cFPGALoader loader(manager, cardBusAddress, image.data(), imageSize, false, 0, true, programRegister,
                       programRegister, 1, 1, 1, FPGA_READY_MASK, FPGA_DONE_MASK, 0, SETTING_FPGA_DATA,
                       SETTING_PROGRAM_READ, idleValue);
    return loader.GetSuccess();
}

cBridgeSetting::cBridgeSetting(cNonVolatileStorageManager& storage, cEthernetSwitchSetup* ethernetSwitch,
                               const char* name)
    : mEthernetSwitch(ethernetSwitch)
{
    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mBridge = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizeof(UBYTE)));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // The outcome is kept in mWasValid before the repair below, so WasValid still tells that the
    // block was damaged.
    mWasValid = storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END, name);
    if (!mWasValid) {
        *mBridge = 0;
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mSentinelEnd = SENTINEL_END;
    }
    // Comes after the repair, so a damaged block hands the switch "off" and not a stray byte.
    if (mEthernetSwitch)
        mEthernetSwitch->SetPortEnabledState(Get());
}

void cBridgeSetting::Set(bool bridged)
{
    *mBridge = bridged ? 1 : 0;
    if (mEthernetSwitch)
        mEthernetSwitch->SetPortEnabledState(bridged);
}

std::vector<UBYTE> nOptionCard::Transfer(UBYTE busAddress, UWORD setting, const UBYTE* data, size_t count)
{
    std::vector<UBYTE> packet(nSPITransfer::HEADER_LENGTH + count);
    nSPITransfer::Build(packet.data(), busAddress, setting, data, count);
    return packet;
}
