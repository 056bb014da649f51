#include "sGainXFade.h"

#include "TBNetTrace.h"

#include <algorithm>

namespace {
// Each ramp call covers four units of the crossfade time (the mixer ramps on
// every fourth action tick, so there the time counts ticks).
constexpr int TIME_UNITS_PER_STEP = 4;

SWORD Saturate16(int value)
{
    return SWORD(std::clamp(value, -32768, 32767));
}
} // namespace

bool sGainXFade::SetGain(SWORD target, bool fade)
{
    mTargetGain = target;
    if (mCrossFadeTime == 0 || !fade) {
        mCurrentGain = target;
        return false;
    }
    CalculateFrameDelta();
    return true;
}

void sGainXFade::CalculateFrameDelta()
{
    if (mCrossFadeTime == 0) {
        TRACE_ERR("No Crossfade time set");
        return;
    }
    if (mCurrentGain == mTargetGain) {
        mStep = 0;
        return;
    }
    if (mCurrentGain == GAIN_OFF)
        mCurrentGain = FADE_FLOOR;
    // A fade from off to exactly -72 dB is over once it starts there.
    if (mCurrentGain == mTargetGain) {
        mStep = 0;
        return;
    }
    const bool toOff = mTargetGain == GAIN_OFF;
    const int target = toOff ? FADE_FLOOR : mTargetGain;
    const int delta = Saturate16(target - mCurrentGain);
    // A fade to off from at or below -72 dB must still step down: one step
    // then ends it at off, where a step up would climb away from the target.
    if (toOff && delta >= 0) {
        mStep = -1;
        return;
    }
    mStep = Saturate16(TIME_UNITS_PER_STEP * (delta / int(mCrossFadeTime)));
    if (mStep == 0)
        mStep = delta < 0 ? -1 : 1;
}

void sGainXFade::RampGain()
{
    const int next = Saturate16(mCurrentGain + mStep);
    // A fade to off ends at off as soon as it passes -72 dB.
    if (mTargetGain == GAIN_OFF && next < FADE_FLOOR) {
        mCurrentGain = GAIN_OFF;
        return;
    }
    if (mTargetGain > mCurrentGain)
        mCurrentGain = SWORD(std::min<int>(next, mTargetGain));
    else
        mCurrentGain = SWORD(std::max<int>(next, mTargetGain));
}
