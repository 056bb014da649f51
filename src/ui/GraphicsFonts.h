#pragma once
// The fonts and the screen scale that the graphics draw with. The
// application's font manager owns the real table; these functions give the
// graphics the few entries they use, as value copies, so that drawing on the
// image-loading thread never touches a shared QFont.

#include <QColor>
#include <QFont>

namespace nGraphicsFonts {

// The family every drawn text uses.
inline const char* const FONT_FAMILY = "Arial";

// The screen scaling factor (1.0 for the whole run).
double ScalingFactor();

// Scaled fonts of the family: 7-point bold (meter scale numbers), 12-point
// (pan letters, separate meter scale), 24-point bold (cell letters) and
// 24-point normal (fader scale).
QFont ScaleNumberFont();
QFont TwelvePointFont();
QFont LargeBoldFont();
QFont LargeFont();

// Start-up and release of the font table, for holders that manage it
// themselves. Init with a scale factor; a second Init does nothing until
// Cleanup. Both are for the GUI thread.
struct sFontReference {
    const QFont* mFont = nullptr;
    const QColor* mColour = nullptr;
};
void Init(double scale);
void Cleanup();
bool IsInitialised();
// The first font-and-colour entry of the table; null pointers before Init.
sFontReference FirstReference();

} // namespace nGraphicsFonts
