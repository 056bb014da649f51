#include "GraphicEQConsts.h"

#include "CoefficientWords.h"
#include "ParameterEncodings.h"
#include "TBNetTrace.h"

#include <cmath>

const double GEQ_BAND_FREQUENCIES[GEQ_BANDS] = {
    31.25,   39.37,    49.6,   62.5,   78.75,  99.2,   125.0,  157.49, 198.4,   250.0,
    314.98,  396.85,   500.0,  629.963, 793.702, 1000.0, 1260.0, 1587.0, 1999.0, 2519.0,
    3174.0,  3999.0,   5038.0, 6347.0, 7997.0, 10080.0, 12699.0, 16000.0};

namespace {
constexpr double PI = 3.14159265358979323846;
constexpr double FS = 96000.0;
constexpr double T = 1.0 / 96000.0;

double PA(double g)
{
    return 0.7751 * g + 0.04032 * g * g - 0.02241 * g * g * g + 0.00184 * g * g * g * g
           - 3.889e-5 * g * g * g * g * g - 5.447e-7 * g * g * g * g * g * g;
}
double PB(double g)
{
    return 0.4642 * g + 0.05109 * g * g - 0.03701 * g * g * g + 0.005445 * g * g * g * g
           - 3.402e-4 * g * g * g * g * g + 7.986e-6 * g * g * g * g * g * g;
}
double PC(double g)
{
    return 0.273 * g + 0.02509 * g * g - 0.02381 * g * g * g + 0.003857 * g * g * g * g
           - 2.596e-4 * g * g * g * g * g + 6.478e-6 * g * g * g * g * g * g;
}

struct sPass {
    UBYTE mRange;
    double mCoefficient;
    double mExponent;
};
// Per correction row, the three passes.
constexpr sPass CORRECTION[4][3] = {
    {{1, 0.00092, 3}, {2, 0.00092, 3}, {3, 0.00092, 3}},
    {{1, 0.05, 1}, {2, 0.05, 1}, {3, 0.08, 1}},
    {{1, 0.07, 1}, {2, 0.2, 1}, {3, 0.35, 1}},
    {{1, 0.11, 1}, {2, 0.0007, 3}, {3, 0.0007, 3}},
};

void Design(double gain, double w0, double k, double n, double m, double& b0, double& b1, double& b2, double& m2)
{
    const double k2 = k * k;
    const double w2 = w0 * w0;
    const double d = k2 + m * k + w2;
    b0 = (k2 + n * k + w2) / d;
    b1 = 2.0 * (w2 - k2) / d;
    b2 = (k2 - n * k + w2) / d;
    m2 = -(k2 - m * k + w2) / d;
    (void)gain;
}
} // namespace

sGraphicEQBiquadCalculationConsts::sGraphicEQBiquadCalculationConsts(UBYTE bands) : mBands(bands)
{
    for (int b = 0; b < GEQ_BANDS; ++b) {
        const double f = GEQ_BAND_FREQUENCIES[b];
        const double c = f * (-2.79e-9) * f + f * 5.06e-6 + 1.0;
        const double w0 = 2.0 * PI * f;
        mCentre[b] = w0;
        mConstQBandwidth[b] = w0 / (4.318 * c);
        mNonConstQBandwidth[b] = w0 / c;
        mHybridBandwidth[b] = mConstQBandwidth[b] / 0.401520018;
        mBilinear[b] = w0 / std::tan(PI * f * T);
    }
    (void)FS;
}

sGraphicEQBandErrorApproximationConsts::sGraphicEQBandErrorApproximationConsts()
    : mConstQ1{0.177f, 0.0266f}, mConstQ2{0.073f, 0.001f}, mConstQ3{0.0255f, 0.0004f, 0.00053f},
      mHybridLinear{0.597f, 0.2599f, 0.126f}, mHybridCubic{-0.0007f, -0.0003f, -0.00013f}
{
    for (int d = 0; d < 3; ++d)
        mNonConstQ[d][0] = 0.0f;
    for (int k = 1; k < TABLE_SIZE; ++k) {
        const double g = double(float(k) * 0.125f);
        mNonConstQ[0][k] = float(PA(g));
        mNonConstQ[1][k] = float(PB(g));
        mNonConstQ[2][k] = float(PC(g));
    }
}

const sGraphicEQBiquadCalculationConsts g28BandGraphicEQBiquadCalculationConsts(GEQ_BANDS);
const sGraphicEQBandErrorApproximationConsts gGraphicEQBandErrorApproximationConsts;

namespace nGraphicEQ {

float ConstQApproxBellError(UBYTE distance, float g)
{
    const sGraphicEQBandErrorApproximationConsts& c = gGraphicEQBandErrorApproximationConsts;
    switch (distance) {
    case 1: return c.mConstQ1[0] * g + c.mConstQ1[1] * g * g;
    case 2: return c.mConstQ2[0] * g + c.mConstQ2[1] * g * g * g;
    case 3: return c.mConstQ3[0] * g + c.mConstQ3[1] * g * g + c.mConstQ3[2] * g * g * g;
    default: return 0.0f;
    }
}

float NonConstQApproxBellError(UBYTE distance, float g)
{
    if (distance < 1 || distance > 3)
        return 0.0f;
    // The index is clamped before its byte is taken, so a cut or boost
    // beyond 31.9 dB reads the table's end instead of wrapping.
    const float scaled = g * 8.0f + 0.5f;
    int index;
    if (!(scaled < 96.0f))
        index = 96; // NaN included
    else if (scaled < 0.0f)
        index = 0;
    else
        index = int(scaled);
    return gGraphicEQBandErrorApproximationConsts.mNonConstQ[distance - 1][UBYTE(index)];
}

float HybridBoostApproxBellError(UBYTE distance, float g)
{
    if (distance < 1 || distance > 3)
        return 0.0f;
    const sGraphicEQBandErrorApproximationConsts& c = gGraphicEQBandErrorApproximationConsts;
    return c.mHybridLinear[distance - 1] * g + c.mHybridCubic[distance - 1] * g * g * g;
}

float ApproxTotalBandError(UBYTE band, UBYTE range, UBYTE bands, const float* gains, const eGEQBellType* types)
{
    float sum = 0.0f;
    for (int o = -int(range); o <= int(range); ++o) {
        const int n = int(band) + o;
        if (o == 0 || n < 0 || n >= bands)
            continue;
        const UBYTE d = UBYTE(o < 0 ? -o : o);
        const float g = std::fabs(gains[n]);
        float e;
        switch (types[n]) {
        case GEQ_BELL_NON_CONST_Q: e = NonConstQApproxBellError(d, g); break;
        case GEQ_BELL_HYBRID_BOOST: e = HybridBoostApproxBellError(d, g); break;
        default: e = ConstQApproxBellError(d, g); break;
        }
        sum += gains[n] < 0.0f ? -e : e;
    }
    return sum;
}

void CombinationalGainReduction(UBYTE type, const UWORD* faders, float* gains, eGEQBellType* types)
{
    int rows[GEQ_BANDS];
    bool traced = false;
    for (int b = 0; b < GEQ_BANDS; ++b) {
        gains[b] = float(UWORDToGain(faders[b])) / 256.0f;
        switch (type) {
        case GEQ_CONST_Q: rows[b] = 0; types[b] = GEQ_BELL_CONST_Q; break;
        case GEQ_NON_CONST_Q: rows[b] = 1; types[b] = GEQ_BELL_NON_CONST_Q; break;
        case GEQ_CONST_Q_STRONG: rows[b] = 2; types[b] = GEQ_BELL_CONST_Q; break;
        case GEQ_HYBRID:
            rows[b] = gains[b] >= 0.0f ? 3 : 0;
            types[b] = gains[b] >= 0.0f ? GEQ_BELL_HYBRID_BOOST : GEQ_BELL_CONST_Q;
            break;
        default:
            if (!traced)
                TRACE_ERR("Unhandled GEQType(%d)", int(type));
            traced = true;
            rows[b] = 0;
            types[b] = GEQ_BELL_CONST_Q;
            break;
        }
    }
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < GEQ_BANDS; ++i) {
            const int k = pass == 1 ? GEQ_BANDS - 1 - i : i;
            const sPass& p = CORRECTION[rows[k]][pass];
            const float e = ApproxTotalBandError(UBYTE(k), p.mRange, GEQ_BANDS, gains, types);
            gains[k] -= float(std::pow(double(e), p.mExponent) * p.mCoefficient);
        }
    }
    // Faders near the ends of the gain range can drive the cubic errors
    // beyond any gain; such a band is held at the nearest end of the range
    // (a NaN at 0 dB) instead of an undefined conversion.
    for (int b = 0; b < GEQ_BANDS; ++b) {
        const float scaled = gains[b] * 256.0f;
        int q;
        if (std::isnan(scaled))
            q = 0;
        else if (scaled <= -32768.0f)
            q = -32768;
        else if (scaled >= 32767.0f)
            q = 32767;
        else
            q = int(scaled);
        gains[b] = float(q) / 256.0f;
    }
}

void ConstQBell(double gain, double w0, double k, double w, double& b0, double& b1, double& b2, double& m2)
{
    const double a = std::pow(10.0, gain / 20.0);
    Design(gain, w0, k, a >= 1.0 ? w * a : w, a >= 1.0 ? w : w / a, b0, b1, b2, m2);
}

void NonConstQBell(double gain, double w0, double k, double bandwidth, double& b0, double& b1, double& b2,
                   double& m2)
{
    ConstQBell(gain, w0, k, bandwidth / (0.0448 * gain * gain + 1.1), b0, b1, b2, m2);
}

void HybridBoostBell(double gain, double w0, double k, double w, double& b0, double& b1, double& b2, double& m2)
{
    const double a = std::pow(10.0, gain / 20.0);
    const double r = (a - 1.0) / (a + 1.0);
    Design(gain, w0, k, (1.0 + r) * w, (1.0 - r) * w, b0, b1, b2, m2);
}

// The DSP runs each word with its four low bits cleared, so the rounding
// offset of 8 rounds a value half-way between two multiples of 16 up, and
// its negation up as well: the two no longer cancel. The bell's numerator and
// denominator share b1 (and b2 at 0 dB), which the section needs exactly for
// its response to match its design (a flat band must be flat at the poles
// near z = 1 of the low bands). Such a word is the exact negation, as the DSP
// sees it, of the word it mirrors; words that already agree are kept as they
// were converted.
static ULONG MirroredWord(ULONG original, SLONG converted)
{
    constexpr ULONG DSP_MASK = 0xFFFFFFF0u;
    const ULONG negated = 0u - (original & DSP_MASK);
    if ((ULONG(converted) & DSP_MASK) == negated)
        return ULONG(converted);
    return negated + 8u;
}

void BandWords(UBYTE band, eGEQBellType type, float gain, ULONG (&words)[5])
{
    const sGraphicEQBiquadCalculationConsts& c = g28BandGraphicEQBiquadCalculationConsts;
    const int b = band % GEQ_BANDS;
    double b0, b1, b2, m2;
    switch (type) {
    case GEQ_BELL_NON_CONST_Q:
        NonConstQBell(gain, c.mCentre[b], c.mBilinear[b], c.mNonConstQBandwidth[b], b0, b1, b2, m2);
        break;
    case GEQ_BELL_HYBRID_BOOST:
        HybridBoostBell(gain, c.mCentre[b], c.mBilinear[b], c.mHybridBandwidth[b], b0, b1, b2, m2);
        break;
    default:
        ConstQBell(gain, c.mCentre[b], c.mBilinear[b], c.mConstQBandwidth[b], b0, b1, b2, m2);
        break;
    }
    words[0] = ULONG(SaturatingDoubleToCoeffWord(b0));
    words[1] = ULONG(SaturatingDoubleToCoeffWord(b1));
    words[2] = ULONG(SaturatingDoubleToCoeffWord(b2));
    words[3] = MirroredWord(words[1], SaturatingDoubleToCoeffWord(-b1));
    // A band at 0 dB has b2 = a2: its section must pass audio unchanged.
    words[4] = m2 == -b2 ? MirroredWord(words[2], SaturatingDoubleToCoeffWord(m2))
                         : ULONG(SaturatingDoubleToCoeffWord(m2));
}

} // namespace nGraphicEQ
