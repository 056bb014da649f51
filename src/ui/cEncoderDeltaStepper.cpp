/*
 * Converts click counts into clamped writes on a driver. Apply chooses by the driver's range
 * between gathering clicks into whole steps and accelerating, and both ways end in Step, which
 * writes the target and reads it back. Only the small-range branch uses the kept clicks, so they
 * carry over between calls there.
 */
#include "cEncoderDeltaStepper.h"

#include "cContinuousController.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Ranges up to this many raw steps need several clicks per step.
constexpr int SMALL_RANGE = 135;
constexpr int MAX_CLICKS_PER_STEP = 10;

// Acceleration of fast turns on large ranges: the fraction of the range
// moved by a turn of m clicks. (m - 12) and (m - 26) wrap as bytes.
double AccelerationFraction(int m)
{
    switch (m) {
    case 3:
        return 0.0001;
    case 4:
        return 0.00033;
    case 5:
        return 0.001;
    case 6:
        return 0.0033;
    case 7:
        return 0.01;
    case 8:
        return 0.02;
    case 9:
    case 10:
        return 0.04;
    case 11:
    case 12:
        return 0.06;
    default:
        break;
    }
    // For 30 clicks this gives 0.06 + 18 * 0.007 = 0.186, and the second slope adds 4 * 0.01,
    // making 0.226 of the range.
    const double fraction = 0.06 + UBYTE(m - 12) * 0.007;
    return m <= 26 ? fraction : fraction + UBYTE(m - 26) * 0.01;
}

} // namespace

void cEncoderDeltaStepper::Apply(cContinuousControllerDriver& Driver, SWORD Delta)
{
    const int range = Driver.GetRange();
    if (range == 0 || Delta == 0)
        return;
    if (range <= SMALL_RANGE) {
        // Kept clicks carry their sign, so turning back first cancels them. With range 50 a step
        // takes 136 / 50 = 2 clicks: 1 kept plus 2 new moves one step and keeps 1.
        const int clicks = SWORD(mKeptClicks + Delta);
        const int perStep = std::min(MAX_CLICKS_PER_STEP, (SMALL_RANGE + 1) / range);
        if (clicks >= perStep) {
            Step(Driver, clicks / perStep, true);
            mKeptClicks = SWORD(clicks % perStep);
        } else if (clicks <= -perStep) {
            Step(Driver, -clicks / perStep, false);
            mKeptClicks = SWORD(-((-clicks) % perStep));
        } else {
            mKeptClicks = SWORD(clicks);
        }
        return;
    }
    const bool up = Delta > 0;
    const int m = std::abs(int(Delta));
    if (m <= 2) {
        Step(Driver, m, up);
        return;
    }
    const double accelerated = AccelerationFraction(m);
    const bool atLeastClicks = up || mFastTurns == AT_LEAST_CLICKS_BOTH_WAYS;
    const double fraction =
        atLeastClicks ? std::max(double(m) / range, accelerated) : accelerated;
    // Rounds to the nearest step. On a range of 1000, five clicks up move 5, while five down under
    // AT_LEAST_CLICKS_UP move int(1.5) = 1. A result of 0 still moves one step, through the check
    // in Step.
    Step(Driver, int(fraction * range + 0.5), up);
}

void cEncoderDeltaStepper::Step(cContinuousControllerDriver& Driver, int Steps, bool Up)
{
    const int minimum = Driver.GetMinimum();
    const int maximum = Driver.GetMaximum();
    const int before = Driver.DecodeLevelTypeValue(Driver.ReadControllerValue());
    // Clamping in int, before the cast to UWORD, keeps a large move from wrapping round.
    const int target = Up ? std::min(before + Steps, maximum) : std::max(before - Steps, minimum);
    Driver.WriteControllerValue(UWORD(target));
    if (Driver.DecodeLevelTypeValue(Driver.ReadControllerValue()) == before) {
        if (Up && before < maximum)
            Driver.WriteControllerValue(UWORD(before + 1));
        else if (!Up && before > minimum)
            Driver.WriteControllerValue(UWORD(before - 1));
    }
}
