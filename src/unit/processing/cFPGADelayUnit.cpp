/*
 * Loads and verifies the program images of the FPGA delay line, starts its SDRAM initialisation
 * and then turns channel numbers and sample counts into single command words. Construction has to
 * come first, since the amounts go to the sequencers it loads.
 */
#include "cFPGADelayUnit.h"

#include "TBNetTrace.h"
#include "audio/cUSBDriverFDSP.h"

const uint64_t cFPGADelayUnit::DELAY_UNIT_SEQUENCE[SEQUENCE_WORDS] = {};
const uint64_t cFPGADelayUnit::DELAY_UNIT_INIT_SEQUENCE[INIT_SEQUENCE_WORDS] = {};

namespace {
// Largest amount in samples of each block of 64 addresses.
const ULONG BLOCK_MAXIMUM[4] = {65535, 65535, 65535, 65535};
} // namespace

cFPGADelayUnit::cFPGADelayUnit(cUSBDriverFDSP* driver)
    : mDriver(driver)
{
    if (mDriver) {
        int attempt = 0;
        bool configured = false;
        // Each round loads both images and reads both back; the loop ends at the first round in
        // which both match, or after five failures.
        while (!configured && attempt < CONFIGURATION_ATTEMPTS) {
            mDriver->LoadDSPProgramCode(FDSP_DELAY_UNIT, DELAY_UNIT_SEQUENCE);
            mDriver->LoadDSPProgramCode(FDSP_DELAY_UNIT_INIT_SEQUENCE, DELAY_UNIT_INIT_SEQUENCE);
            // Both are always read back, so one bad image does not hide the
            // state of the other.
            const bool sequence = mDriver->CheckDSPProgramCode(FDSP_DELAY_UNIT, DELAY_UNIT_SEQUENCE);
            const bool init = mDriver->CheckDSPProgramCode(FDSP_DELAY_UNIT_INIT_SEQUENCE, DELAY_UNIT_INIT_SEQUENCE);
            configured = sequence && init;
            if (!configured)
                ++attempt;
        }
        if (!configured)
            TRACE_ERR("Delay control configuration failed");
        else if (attempt >= 2)
            TRACE_ERR("Delay control required %d configuration attempts", attempt);
    }
    StartSDRAMInitSequence();
}

cFPGADelayUnit::~cFPGADelayUnit() = default;

void cFPGADelayUnit::StartSDRAMInitSequence()
{
    if (!mDriver)
        return;
    const ULONG zero = 0;
    mDriver->SetDSPCommand(FDSP_DELAY_UNIT, SDRAM_INIT_ADDRESS, &zero, 1);
}

// Channel 40 lies in block 1 and gets 40 + 32 = 72, which is 64 + 8; the last channel, 127, gets
// 127 + 96 = 223.
UWORD cFPGADelayUnit::GetChannelAddress(UBYTE channel) const
{
    if (channel >= mNumberOfDelayChannels)
        return INVALID_ADDRESS;
    // Block b = channel / 32 starts at b x 64.
    return UWORD(channel + (channel / 32) * 32);
}

void cFPGADelayUnit::WriteDelayAmount(UWORD channel, ULONG samples)
{
    // This check must precede the cast to UBYTE below, which would turn channel 300 into channel
    // 44.
    if (channel >= mNumberOfDelayChannels) {
        TRACE_ERR("ChannelNumber out of range");
        return;
    }
    const UWORD address = GetChannelAddress(UBYTE(channel));
    // Dividing by 64 recovers the block number, for example 72 / 64 = 1. An amount equal to the
    // maximum is accepted.
    if (BLOCK_MAXIMUM[address / 64] < samples) {
        TRACE_ERR("Delay value too high");
        return;
    }
    if (mDriver)
        mDriver->SetDSPCommand(FDSP_DELAY_UNIT, address, &samples, 1);
}
