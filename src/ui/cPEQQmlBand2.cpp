/*
 * Turns a band's type, frequency, width and gain words into the six coefficients of an s-plane
 * transfer function, which the base class evaluates at each pixel column of the graph. Drags and
 * pinches change the stored words, emit signals and mark the band dirty; the curve itself changes
 * only when UpdateSPlaneCalculation runs.
 */
#include "cPEQQmlBand2.h"

#include "ParameterEncodings.h"
#include "cPEQQmlBackEnd2.h"

#include <algorithm>
#include <cmath>

namespace {
// Band types with a meaning of their own here (the rest draw as a bell).
enum : int {
    BELL_CONSTANT_Q = 1,
    LF_SHELF = 2,
    HF_SHELF = 3,
    LPASS_BUTT_12 = 4,
    HPASS_BUTT_12 = 10,
    NOTCH = 16,
    LOW_CONTOUR = 17,
    HIGH_CONTOUR = 18
};
constexpr double BUTTERWORTH_Q = 0.707106781187;
// The contours draw as -9 dB shelves whatever the band's gain.
constexpr GAIN CONTOUR_GAIN = -2304;
// Notch damping by the integer part of Q (0..3).
constexpr double NOTCH_N[4] = {200.0, 300.0, 400.0, 500.0};
} // namespace

void cPEQQmlBand2::setType(int ParametricEqType)
{
    mType = ParametricEqType;
    emit typeChanged(mType);
    emit graphDragPointChanged();
}

void cPEQQmlBand2::SetType(UBYTE Type)
{
    mType = Type;
    mDirty = true;
}

bool cPEQQmlBand2::TypeHasGainControl() const
{
    return mType >= 0 && mType <= HF_SHELF;
}

void cPEQQmlBand2::setDragPos(int XPos, int YPos)
{
    if (!mGraph)
        return;
    FrequencyFromDragX(XPos);
    GAIN gain = mGain;
    if (TypeHasGainControl()) {
        const double raw = mGraph->GetGainFromGraphPos(UWORD(std::max(YPos, 0)));
        gain = GAIN(SWORD(std::trunc(std::clamp(raw, -32768.0, 32767.0))));
    }
    // std::clamp needs a lower bound no higher than the upper one, and the two limits are set
    // separately, so a maximum below the minimum gives way to it.
    mGain = std::clamp(gain, mGainMin, std::max(mGainMin, mGainMax));
    emit FreqChanged();
    emit GainChanged();
    mDirty = true;
}

void cPEQQmlBand2::setPinchDelta(double PinchDelta)
{
    // With widths 128 to 1536, one unit of delta takes off 28.16: a delta of 10 turns 1000 into
    // 718, and 50 covers the whole range.
    const double v =
        mQualityFactor + (double(mWidthMin) - double(mWidthMax)) / 50.0 * PinchDelta;
    if (v > mWidthMax)
        mQualityFactor = mWidthMax;
    else if (v < mWidthMin)
        mQualityFactor = mWidthMin;
    else
        mQualityFactor = UWORD(v);
    emit QualityFactorChanged();
    mDirty = true;
}

cPEQQmlBand2::sPrototype cPEQQmlBand2::Prototype(int type, UWORD frequency, UWORD width, GAIN gain)
{
    const double w0 = TWO_PI * UWORDToFreq(frequency);
    const GAIN g = (type == LOW_CONTOUR || type == HIGH_CONTOUR) ? CONTOUR_GAIN : gain;
    const double A = std::pow(10.0, g / 256.0 / 20.0);
    const double q = width / 256.0;

    double nS = 0.0;
    double dS = 0.0;
    // The gain at the centre is nS / dS, here 1/100 or -40 dB at any width; width 600 gives q
    // 2.34, j 2 and k 1/400.
    if (type == NOTCH) {
        const int j = std::min(int(q), 3);
        const double k = 1.0 / NOTCH_N[j];
        nS = k;
        dS = 100.0 * k;
    } else {
        // The limits also keep a zero width from dividing by zero.
        const double k = width > 1536 ? 1.0 / 6.0 : width < 128 ? 2.0 : 1.0 / q;
        // Both bells reach A at the centre, and a cut mirrors the equal boost. For A = 2 the
        // generic bell has r = k * pi / 3, so nS is twice dS.
        if (type == BELL_CONSTANT_Q) {
            nS = A >= 1.0 ? A * k : k;
            dS = A >= 1.0 ? k : k / A;
        } else {
            const double r = (A - 1.0) / (A + 1.0) * k * M_PI;
            nS = k * M_PI + r;
            dS = k * M_PI - r;
        }
    }

    switch (type) {
    case LF_SHELF:
    case LOW_CONTOUR:
        // First order: the magnitude tends to A at low frequencies and to 1 at high ones; the high
        // shelf swaps the two ends.
        return {0.0, 1.0, TWO_PI * w0 * A / (1.0 + A), 0.0, 1.0, TWO_PI * w0 / (1.0 + A)};
    case HF_SHELF:
    case HIGH_CONTOUR:
        return {0.0, TWO_PI * A / (1.0 + A), w0, 0.0, TWO_PI / (1.0 + A), w0};
    case LPASS_BUTT_12:
        return {0.0, 0.0, w0 * w0, 1.0, w0 / BUTTERWORTH_Q, w0 * w0};
    case HPASS_BUTT_12:
        return {1.0, 0.0, 0.0, 1.0, w0 / BUTTERWORTH_Q, w0 * w0};
    default:
        return {1.0, nS * w0, w0 * w0, 1.0, dS * w0, w0 * w0};
    }
}

void cPEQQmlBand2::UpdateSPlaneCalculation()
{
    if (!mGraph)
        return;
    const sPrototype h = Prototype(mType, mFrequency, mQualityFactor, mGain);
    EvaluatePrototype(h.p2, h.p1, h.p0, h.q2, h.q1, h.q0);
}
