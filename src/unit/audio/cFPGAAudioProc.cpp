/*
 * Turns writes of constants, coefficients, biquad sections and flags into FDSP commands for one
 * processor. The write methods work out the address and word format, then go through Command,
 * which does nothing without a driver. Derived classes call LoadProgram and WriteMathsTable while
 * they set themselves up.
 */
#include "cFPGAAudioProc.h"

#include "processing/CoefficientWords.h"

#include <cmath>

namespace {
constexpr ULONG NIBBLE_MASK = 0xFFFFFFF0u;
constexpr ULONG SECTION_START = 0x1u;
} // namespace

cFPGAAudioProc::cFPGAAudioProc(cUSBDriverFDSP* driver, eFPGAProcessors processor)
    : mDriver(driver), mProcessor(processor)
{
}

cFPGAAudioProc::~cFPGAAudioProc() = default;

void cFPGAAudioProc::Command(UWORD address, const ULONG* words, UBYTE count)
{
    if (mDriver)
        mDriver->SetDSPCommand(mProcessor, address, words, count);
}

void cFPGAAudioProc::LoadProgram(const uint64_t* image)
{
    if (!mDriver)
        return;
    mDriver->WriteAudioProcessorMicroCode(mProcessor);
    mDriver->LoadDSPProgramCode(mProcessor, image);
}

void cFPGAAudioProc::WriteConstantsMemoryAsULONG(UWORD index, ULONG value)
{
    Command(UWORD(CONSTANTS_BASE + index), &value, 1);
}

void cFPGAAudioProc::WriteConstantsMemoryAsDouble(UWORD index, double x)
{
    // 1.0 becomes 0x10000000; values outside the 32-bit range are saturated.
    WriteConstantsMemoryAsULONG(index, ULONG(SaturatingDoubleToSLONG(x * double(COEFF_SCALE_S3_28))));
}

void cFPGAAudioProc::WriteCoefficientMemory(UWORD address, ULONG word)
{
    const ULONG w = word & NIBBLE_MASK;
    Command(address, &w, 1);
}

void cFPGAAudioProc::WriteOneBiquad(UWORD address, ULONG w0, ULONG w1, ULONG w2, ULONG w3, ULONG w4)
{
    // The low nibble is cleared before the section mark is set, so leftover coefficient bits
    // cannot alter the mark.
    const ULONG words[5] = {(w0 & NIBBLE_MASK) | SECTION_START, w1 & NIBBLE_MASK, w2 & NIBBLE_MASK,
                            w3 & NIBBLE_MASK, w4 & NIBBLE_MASK};
    Command(address, words, 5);
}

void cFPGAAudioProc::WriteFlagMemory(UBYTE index, ULONG word)
{
    // Flag word 0 shares its command address with constant 0x80, so constant indexes 0x80 to 0xBF
    // belong to the flags.
    Command(UWORD(FLAGS_BASE + index), &word, 1);
}

void cFPGAAudioProc::USBStart()
{
    if (mDriver)
        mDriver->USBStart();
}

ULONG cFPGAAudioProc::MathsTableWord(int i)
{
    const double step = std::log(2.0) / 16.0;
    // For i = 16 the product is ln 2, which scales to 0x0B17217F and is stored as 0x0B172170.
    return ULONG(SaturatingDoubleToSLONG(double(i) * step * double(COEFF_SCALE_S3_28))) & NIBBLE_MASK;
}

void cFPGAAudioProc::WriteMathsTable()
{
    for (int i = 0; i < MATHS_TABLE_SIZE; ++i)
        WriteConstantsMemoryAsULONG(UWORD(MATHS_TABLE_INDEX + i), MathsTableWord(i));
}
