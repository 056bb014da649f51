/*
 * Sets up the input processor and serves its flags and direct output selection. Construction works
 * out every channel's compressor addresses, loads the program and then writes the constants: fixed
 * values, smoothing coefficients, two fixed filters and the maths table. Later calls change single
 * flag bits through a shadow copy, or the source constant shared by the direct outputs.
 */
#include "cFPGAInputProc.h"

#include "FilterDesign.h"
#include "ParameterEncodings.h"
#include "TBNetTrace.h"
#include "processing/CoefficientWords.h"
#include "processing/cBiquadFunctions.h"

#include <cmath>

namespace {

// The order is the compressor driver's and not ascending (0x4F follows 0x51), so the list must not
// be sorted.
constexpr UWORD COMPRESSOR_OFFSETS[sCompressorParamAddressList::NUMBER_OF_ADDRESSES] = {
    0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x50, 0x51, 0x4F, 0x52,
    0x53, 0x56, 0x55, 0x54, 0x58, 0x59, 0x5A, 0x5B, 0x57};

constexpr UWORD HIGH_PASS_FREQUENCY = 24099; // about 150.1 Hz
constexpr UWORD LOW_PASS_FREQUENCY = 56622;  // about 20000.7 Hz

// Fixed-filter coefficient: value x 2^28 truncated, plus 8, written whole.
ULONG FixedFilterWord(double value)
{
    return ULONG(SaturatingDoubleToCoeffWord(value));
}

// One-pole smoothing coefficient for time constant t seconds at 96 kHz.
double Smoothing(double seconds)
{
    // The result is the share of the remaining distance covered per sample: 0.001 s is 96 samples,
    // giving 1 - exp(-1/96), about 0.01036.
    return 1.0 - std::exp(-1.0 / (seconds * SAMPLE_RATE));
}

} // namespace

const uint64_t cFPGAInputProc::INPUT_FDSP_CODE[cFPGAInputProc::PROGRAM_WORDS] = {};

cFPGAInputProc::cFPGAInputProc(cUSBDriverFDSP* driver) : cFPGAAudioProc(driver, FDSP_INPUT_PROCESSOR)
{
    for (int c = 0; c < NUMBER_OF_CHANNELS; ++c)
        for (int i = 0; i < sCompressorParamAddressList::NUMBER_OF_ADDRESSES; ++i)
            mCompressorAddresses[c].mAddresses[i] = UWORD(c * CHANNEL_WORDS + COMPRESSOR_OFFSETS[i]);
    LoadProgram(INPUT_FDSP_CODE);
    WriteConstants();
}

cFPGAInputProc::~cFPGAInputProc() = default;

void cFPGAInputProc::WriteConstants()
{
    WriteConstantsMemoryAsULONG(0, 0x10000000);
    WriteConstantsMemoryAsULONG(1, 0xF0000000);
    WriteConstantsMemoryAsULONG(2, 0);
    WriteConstantsMemoryAsULONG(8, 16);
    WriteConstantsMemoryAsULONG(4, 0x04000000);
    WriteConstantsMemoryAsULONG(5, 0x40000000);

    const double times[] = {0.001, 0.148, 0.040, 0.100, 0.010, 0.100};
    // The six time constants fill constants 37 to 42, in the order listed.
    for (int i = 0; i < 6; ++i)
        WriteConstantsMemoryAsDouble(UWORD(37 + i), Smoothing(times[i]));
    WriteConstantsMemoryAsDouble(43, std::log(2.0) / 16.0);

    const double q = 1.0 / std::sqrt(2.0);
    const double divisor = 1.0;
    const double period = 1.0 / SAMPLE_RATE;
    const double rate = SAMPLE_RATE;
    double b0, b1, b2, r4, r5;
    const double highPass = UWORDToFreq(HIGH_PASS_FREQUENCY);
    cBiquadFunctions::HPF(q, highPass, divisor, period, rate, b0, b1, b2, r4, r5);
    // The words go out as b2, b1, b0, r5, r4, which is not the order in which the design function
    // returns them. The low pass below uses the same order.
    const double hp[5] = {b2, b1, b0, r5, r4};
    for (int i = 0; i < 5; ++i)
        WriteConstantsMemoryAsULONG(UWORD(27 + i), FixedFilterWord(hp[i]));
    const double lowPass = UWORDToFreq(LOW_PASS_FREQUENCY);
    cBiquadFunctions::LPF(q, lowPass, divisor, period, rate, b0, b1, b2, r4, r5);
    const double lp[5] = {b2, b1, b0, r5, r4};
    for (int i = 0; i < 5; ++i)
        WriteConstantsMemoryAsULONG(UWORD(32 + i), FixedFilterWord(lp[i]));

    // This runs during construction, so the virtual call reaches this class's own version and not
    // one from a derived class.
    WriteMathsLookupTable();

    WriteConstantsMemoryAsULONG(3, 0x08000000);
    WriteConstantsMemoryAsULONG(6, 0x02000000);
    const ULONG fixed[] = {2122,       0xFFE4BDA8, 0x0439AB40, 0xFD156540, 0x00E0A540,
                           0x0FFFEF40, 0x0FFBB960, 0x07D3ED00, 0x02162860};
    for (int i = 0; i < 9; ++i)
        WriteConstantsMemoryAsULONG(UWORD(9 + i), fixed[i]);
    WriteConstantsMemoryAsULONG(7, 0x08802392);
}

void cFPGAInputProc::SetFlagMemory(UBYTE index, UBYTE bit, bool on)
{
    // The index also addresses the shadow array, so a bad one must be stopped before it is used.
    if (index >= NUMBER_OF_FLAG_WORDS) {
        TRACE_ERR("Flag word %d of the input processor does not exist", int(index));
        return;
    }
    // Bit numbers wrap at 32, so 35 means bit 3. The whole word is written each time, and the
    // shadow supplies the other 31 bits.
    const ULONG mask = 1u << (bit % 32);
    mFlagShadow[index] = on ? (mFlagShadow[index] | mask) : (mFlagShadow[index] & ~mask);
    WriteFlagMemory(index, mFlagShadow[index]);
}

void cFPGAInputProc::WriteMathsLookupTable()
{
    WriteMathsTable();
}

void cFPGAInputProc::SetDirectOutSourcePoint(eInputChannelSourcePoint point)
{
    ULONG selector = 0;
    switch (point) {
    case POST_PREAMP: selector = 96; break;
    case POST_GATE: selector = 352; break;
    case POST_INS_A_RET: selector = 368; break;
    case POST_PEQ: selector = 912; break;
    case POST_COMP: selector = 1184; break;
    case POST_INS_B_RET: selector = 1200; break;
    case POST_DELAY: selector = 0; break;
    // cDirectOutput casts a received byte straight to the enum, so values outside the list can
    // arrive here. They are traced and select 0, the same as POST_DELAY.
    default:
        TRACE_ERR("Unknown Direct Output Source");
        selector = 0;
        break;
    }
    WriteConstantsMemoryAsULONG(DIRECT_OUT_SOURCE_CONSTANT, selector);
}
