#pragma once
// Gain arithmetic shared by the mixers and the source selectors: the top of
// a stored level, the saturation of a wide sum, and the tick step of a
// crossfading gain.

#include "processing/sGainXFade.h"

constexpr int GAIN_TOP = 32767;

// The one place a wide sum becomes a stored level.
inline GAIN SaturateGain(int sum)
{
    if (sum <= GAIN_OFF)
        return GAIN_OFF;
    return GAIN(sum > GAIN_TOP ? GAIN_TOP : sum);
}

// One crossfade step; false when the level is not ramping.
inline bool StepLevel(sGainXFade& level)
{
    if (level.mCurrentGain == level.mTargetGain)
        return false;
    const bool towardsTarget = (level.mStep > 0 && level.mTargetGain > level.mCurrentGain)
                               || (level.mStep < 0 && level.mTargetGain < level.mCurrentGain);
    // A stored ramp that cannot reach its target ends there at once.
    if (!towardsTarget)
        level.mCurrentGain = level.mTargetGain;
    else
        level.RampGain();
    return true;
}
