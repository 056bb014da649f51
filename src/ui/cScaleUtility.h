#pragma once
// Placing a gain on a meter or fader scale.

class cScaleUtility
{
public:
    // Height in pixels above the bottom edge of gain g on a scale of height
    // pixels from bottom to top (all gains in 1/256 dB): the floor of
    // (g - bottom) x (height / (top - bottom)) in single precision. A result
    // that is not finite or does not fit an int (top equal to bottom) is
    // INT_MIN, which every caller treats as below the scale.
    static int GetHeightFromGain(int gain, int bottom, int top, int height);

    // A float truncated toward zero, with INT_MIN for NaN, infinities and
    // values out of the int range.
    static int TruncateToInt(float value);
};
