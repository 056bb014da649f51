#pragma once
// A gain that ramps from its current value to a target in equal steps, one
// step per RampGain call. The owner (a mixer or a source selector) keeps one
// per fadable gain and drives it from its tick handler; it is touched only on
// the owner's thread.
//
// Fades from off start at -72 dB; a fade to off heads for -72 dB and becomes
// off at the first step below it. A ramp never passes its target. All sums
// saturate to 16 bits, so a large difference with a short time gives the
// largest step rather than one that points the wrong way.

#include "TBNetTypes.h"

struct sGainXFade {
    // -72 dB: where fades from and to off begin and end.
    static constexpr SWORD FADE_FLOOR = -18432;

    SWORD mCurrentGain = GAIN_OFF; // 1/256 dB; GAIN_OFF is off
    SWORD mTargetGain = GAIN_OFF;
    SWORD mStep = 0;               // signed change per RampGain call
    UWORD mCrossFadeTime = 0;      // set by the owner; 0 means no fading

    // Sets a new target. Returns true while a ramp is (or stays) under way,
    // false when the gain was set at once (no time set, or fade false).
    bool SetGain(SWORD target, bool fade);
    // Recomputes the step from current and target after the owner changed
    // the target or the time directly. Without a time: traced, no change.
    void CalculateFrameDelta();
    // Moves the current gain one step towards the target.
    void RampGain();
};
