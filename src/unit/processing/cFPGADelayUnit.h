#pragma once
// The FPGA delay line: 128 delay channels in SDRAM, input channel n on
// delay channel n and mix channel m on 64 + m. The line addresses its
// channels in four blocks of 32, 64 addresses apart (channel c of block b
// at b x 64 + c), each block with its own maximum amount in samples.
//
// Built once on the unit core's start-up path; WriteDelayAmount is then
// called on the syscall thread. The command driver locks on its own.

#include "TBNetTypes.h"

#include <cstdint>

class cUSBDriverFDSP;

class cFPGADelayUnit
{
public:
    static constexpr int SEQUENCE_WORDS = 1472;
    static constexpr int INIT_SEQUENCE_WORDS = 64;
    static constexpr int CONFIGURATION_ATTEMPTS = 5;
    static constexpr UWORD INVALID_ADDRESS = 256;
    static constexpr UWORD SDRAM_INIT_ADDRESS = 0xE000;
    // Program images of the delay line's two sequencers. Opaque firmware of
    // the FPGA design; this build carries blank images.
    static const uint64_t DELAY_UNIT_SEQUENCE[SEQUENCE_WORDS];
    static const uint64_t DELAY_UNIT_INIT_SEQUENCE[INIT_SEQUENCE_WORDS];

    // Loads and verifies both images (up to five attempts), then starts the
    // SDRAM initialisation. A null driver writes nothing.
    explicit cFPGADelayUnit(cUSBDriverFDSP* driver);
    virtual ~cFPGADelayUnit();

    void StartSDRAMInitSequence();
    // INVALID_ADDRESS for a channel of 128 or more.
    UWORD GetChannelAddress(UBYTE channel) const;
    void WriteDelayAmount(UWORD channel, ULONG samples);
    UWORD GetNumberOfDelayChannels() const { return mNumberOfDelayChannels; }

private:
    cUSBDriverFDSP* mDriver;
    UWORD mNumberOfDelayChannels = 128;

    cFPGADelayUnit(const cFPGADelayUnit&) = delete;
    cFPGADelayUnit& operator=(const cFPGADelayUnit&) = delete;
};
