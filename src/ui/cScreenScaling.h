#pragma once
// The screen scale that drawing code multiplies its sizes by. Written once
// during start-up on the GUI thread, read from any thread afterwards
// (the graphics are drawn on the QML image-loading thread).

class cScreenScaling
{
public:
    static double GetPlatformDpiFontScale() { return 1.0; }
    // Screen factor = factor; QML font factor = the GUI application's device
    // pixel ratio x factor. Start-up only.
    static void SetScalingFactor(double factor);
    static double GetScalingFactor() { return mScreenScalingFactor; }
    static double GetQMLFontScalingFactor() { return mQMLFontScalingFactor; }

private:
    static double mScreenScalingFactor;
    static double mQMLFontScalingFactor;
};
