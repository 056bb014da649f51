/*
 * Loads the mix processor's program and constants, and turns channel numbers into coefficient
 * addresses. The constructor does all the setup; afterwards flag changes go through mFlagShadow,
 * and gains go straight to coefficient memory.
 */
#include "cFPGAMixProc.h"

#include "TBNetTrace.h"

namespace {
// The order is that of the slots in sCompressorParamAddressList, not ascending, so sorting these
// would swap parameters. Channel 2 gets 2 x 256 + 0xC3 = 707 in slot 0.
constexpr UWORD MIX_COMPRESSOR_OFFSETS[sCompressorParamAddressList::NUMBER_OF_ADDRESSES] = {
    0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xC8, 0xCB,
    0xCC, 0xCF, 0xCE, 0xCD, 0xD1, 0xD2, 0xD3, 0xD4, 0xD0};
} // namespace

const uint64_t cFPGAMixProc::MIX_FDSP_CODE[cFPGAMixProc::PROGRAM_WORDS] = {};

cFPGAMixProc::cFPGAMixProc(cUSBDriverFDSP* driver) : cFPGAAudioProc(driver, FDSP_MIX_PROCESSOR)
{
    for (int c = 0; c < NUMBER_OF_CHANNELS; ++c)
        for (int i = 0; i < sCompressorParamAddressList::NUMBER_OF_ADDRESSES; ++i)
            mCompressorAddresses[c].mAddresses[i] = UWORD(c * CHANNEL_WORDS + MIX_COMPRESSOR_OFFSETS[i]);
    LoadProgram(MIX_FDSP_CODE);

    WriteConstantsMemoryAsULONG(0, 0x10000000);
    WriteConstantsMemoryAsULONG(1, 0xF0000000);
    WriteConstantsMemoryAsULONG(2, 0);
    WriteConstantsMemoryAsULONG(7, 16);
    WriteConstantsMemoryAsULONG(4, 0x04000000);
    WriteConstantsMemoryAsULONG(16, 0x40000000);
    WriteMathsLookupTable();
    WriteConstantsMemoryAsULONG(17, 0x00100000);
    WriteConstantsMemoryAsULONG(18, 256);
    WriteConstantsMemoryAsULONG(3, 0x08000000);
    WriteConstantsMemoryAsULONG(5, 0x02000000);
    const ULONG fixed[] = {2122,       0xFFE4BDA8, 0x0439AB40, 0xFD156540, 0x00E0A540,
                           0x0FFFEF40, 0x0FFBB960, 0x07D3ED00, 0x02162860};
    // Paired with the values above by position: constant 8 gets 0xFFE4BDA8.
    const UWORD indices[] = {6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 9; ++i)
        WriteConstantsMemoryAsULONG(indices[i], fixed[i]);
    WriteConstantsMemoryAsULONG(216, 0x03AB169F);
    WriteConstantsMemoryAsULONG(217, 0x0000DA6E);
}

cFPGAMixProc::~cFPGAMixProc() = default;

void cFPGAMixProc::SetFlagMemory(UBYTE index, UBYTE bit, bool on)
{
    if (index >= NUMBER_OF_FLAG_WORDS) {
        TRACE_ERR("Flag word %d of the mix processor does not exist", int(index));
        return;
    }
    // A flag word is written whole, so the shadow supplies the other 31 bits. Bit numbers wrap: 33
    // changes bit 1.
    const ULONG mask = 1u << (bit % 32);
    mFlagShadow[index] = on ? (mFlagShadow[index] | mask) : (mFlagShadow[index] & ~mask);
    WriteFlagMemory(index, mFlagShadow[index]);
}

void cFPGAMixProc::WriteMathsLookupTable()
{
    WriteMathsTable();
}

void cFPGAMixProc::SetMixDirectOutCoefficient(UBYTE channel, ULONG word)
{
    // Base wraps the channel number, so without this check channel 64 would overwrite the gain of
    // channel 0.
    if (channel >= NUMBER_OF_CHANNELS)
        return;
    WriteCoefficientMemory(UWORD(Base(channel) + DIRECT_OUT_OFFSET), word);
}
