/*
 * Builds one shared table of fonts, plain and scaled, and hands it out through a single instance.
 * Init must come before Instance, which otherwise ends the program through qFatal; Cleanup
 * destroys the table, after which Init can build a new one.
 */
#include "cFontManager.h"

#include "ColourPalette.h"

#include <QGuiApplication>
#include <QtGlobal>

cFontManager* cFontManager::mInstance = nullptr;

namespace {

struct sFontSpec {
    int mPoints;
    int mWeight; // -1: the family's normal weight; 63 demi-bold, 75 bold, 87 black
};

// Entries 25 and 26 hold the 24-point bold font before the normal one,
// unlike the other sizes; users address them by number.
constexpr sFontSpec FONT_SPECS[cFontManager::NUMBER_OF_FONTS] = {
    {6, -1},  {6, 75},  {7, -1},  {7, 75},  {8, -1},  {8, 63},  {8, 75},  {9, -1},  {9, 75},
    {10, -1}, {10, 75}, {10, 87}, {11, -1}, {12, -1}, {12, 75}, {12, 87}, {13, -1}, {14, -1},
    {14, 75}, {15, -1}, {16, -1}, {16, 75}, {18, -1}, {20, -1}, {20, 75}, {24, 75}, {24, -1},
};

constexpr int TEXT_STYLE_FONT = 13;

} // namespace

int cFontManager::ScaledPointSize(int points, float scale)
{
    const float size = float(points) * scale + 2.0f;
    // The negated comparison also catches NaN, whose conversion to int would be undefined. Twelve
    // points at scale 1 give 14; six at 0.25 give 3.5 and so 4.
    if (!(size > 4.0f))
        return 4;
    return int(size);
}

// The styles bind references to a scaled entry before the body fills it. This works because the
// font arrays are declared ahead of the styles and the body assigns into the same objects.
cFontManager::cFontManager(float scale)
    : mWhiteTextStyle{mScaledFonts[TEXT_STYLE_FONT].mFont, nPalette::WHITE},
      mGreyTextStyle{mScaledFonts[TEXT_STYLE_FONT].mFont, nPalette::GREY_130},
      mBlackTextStyle{mScaledFonts[TEXT_STYLE_FONT].mFont, nPalette::BLACK}
{
    for (int i = 0; i < NUMBER_OF_FONTS; ++i)
        mFonts[i] = QFont(nPalette::DEFAULT_FONT_FAMILY, FONT_SPECS[i].mPoints, FONT_SPECS[i].mWeight,
                          false);
    for (int i = 0; i < NUMBER_OF_FONTS; ++i) {
        QFont scaled(mFonts[i]);
        scaled.setPointSize(ScaledPointSize(mFonts[i].pointSize(), scale));
        mScaledFonts[i].mFont = scaled;
    }
}

QFont cFontManager::ApplicationFont()
{
    QFont font(nPalette::DEFAULT_FONT_FAMILY, APPLICATION_POINTS);
    font.setCapitalization(QFont::MixedCase);
    return font;
}

void cFontManager::SetApplicationFont()
{
    QGuiApplication::setFont(ApplicationFont());
}

void cFontManager::Init(float scale)
{
    if (!mInstance)
        mInstance = new cFontManager(scale);
}

cFontManager* cFontManager::Instance()
{
    if (!mInstance)
        qFatal("../../QtGUIComponents/Widgets/FontManager.cpp Cannot use fonts before Init in main e.g. globals");
    return mInstance;
}

void cFontManager::Cleanup()
{
    // Fonts and styles obtained by reference or pointer from the instance dangle after this.
    delete mInstance;
    mInstance = nullptr;
}
