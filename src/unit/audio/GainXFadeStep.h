#pragma once
// The tick step of a crossfading gain, as the mix mixer and the source
// selectors take it for each of their levels.

#include "processing/sGainXFade.h"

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
