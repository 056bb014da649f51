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

    // The same with the scale given as pixels per gain unit: the floor of
    // (gain - bottom) x pixelsPerUnit. None of these limits its result to
    // the scale.
    static int GetHeightFromGain(int gain, float pixelsPerUnit, int bottom);
    // (gain - bottom) x pixelsPerUnit, not rounded.
    static float GetFloatHeightFromGain(int gain, float pixelsPerUnit, int bottom);
    // The floor of (level - bottom) x scale.
    static int ScaleLevel(int level, float scale, int bottom);
    // The level of a height: bottom + ceil(height / scale), the inverse of
    // ScaleLevel.
    static int ScaleHeight(float height, float scale, int bottom);
    // (level - bottom) x scale, limited to the scale: a level above top
    // gives maximumHeight truncated to a whole number, below bottom 0.
    static float ScaleLevelFloat(int level, float scale, int bottom, int top,
                                 float maximumHeight);

    // A float truncated toward zero, with INT_MIN for NaN, infinities and
    // values out of the int range.
    static int TruncateToInt(float value);
};
