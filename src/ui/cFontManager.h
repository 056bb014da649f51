#pragma once
// The fixed table of interface fonts (family DEFAULT_FONT_FAMILY) at the
// interface's sizes and weights, each with a scaled copy, and three text
// styles. main calls Init(1.0) once, before anything draws text; afterwards
// the table is only read, from the GUI thread and the QML image-loading
// thread, without locks.

#include <QColor>
#include <QFont>

struct sScaledFont {
    QFont mFont;
    // The metrics are not measured up front: mMetricsValid starts false and a
    // user that needs them measures the font itself (height is ascent +
    // descent + 1).
    bool mMetricsValid = false;
    int mAscent = 0;
    int mDescent = 0;
    int mHeight = 0;
};

// A text style: a font and a colour, both owned elsewhere (a font-manager
// entry and a palette constant) and living for the whole run.
struct sFontStyle {
    const QFont& mFont;
    const QColor& mColour;
};

class cFontManager
{
public:
    static constexpr int NUMBER_OF_FONTS = 27;

    // Makes the font manager with the scale; later calls change nothing.
    static void Init(float scale);
    // The font manager. Fonts must not be used before main called Init (for
    // instance by static initialisers): that stops the program.
    static cFontManager* Instance();
    static void Cleanup();

    // Point size of a scaled entry: integer part of (points x scale + 2) in
    // single precision, at least 4.
    static int ScaledPointSize(int points, float scale);

    // The application's default font, which every text and control takes
    // unless it names a family or size of its own: the interface family at
    // APPLICATION_POINTS, mixed case.
    static constexpr int APPLICATION_POINTS = 17;
    static QFont ApplicationFont();
    // Makes ApplicationFont the application's default font (GUI thread).
    // The start-up calls it before the application object exists, and so
    // does every test that shows the application's QML, so that what a
    // test measures is the face a user sees, not the machine's generic
    // family. Items made before the call keep the font they were made with.
    static void SetApplicationFont();

    QFont mFonts[NUMBER_OF_FONTS];
    sScaledFont mScaledFonts[NUMBER_OF_FONTS];
    // Each pairs the scaled 12-point normal font (entry 13) with a colour.
    const sFontStyle mWhiteTextStyle;
    const sFontStyle mGreyTextStyle;
    const sFontStyle mBlackTextStyle;

private:
    explicit cFontManager(float scale);
    cFontManager(const cFontManager&) = delete;
    cFontManager& operator=(const cFontManager&) = delete;

    static cFontManager* mInstance;
};
