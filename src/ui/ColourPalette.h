#pragma once
// The one colour palette of the user interface and the interface's font
// family. Every colour is an sRGB value with 8-bit red, green, blue and
// alpha (255 opaque, 0 fully transparent). The constants are C++17 inline
// variables: one copy for the whole program, built during static
// initialisation before main runs and never written afterwards, so any
// thread (the QML image-loading thread included) may read them.
//
// Only the colours that drawing code reads are defined here. A derived
// colour is computed from its base at initialisation (PaletteDarker), so it
// always matches it.

#include <QColor>
#include <QString>

namespace nPalette {

// The base colour with its HSV value multiplied by 100 and divided by
// factor, rounded down, hue, saturation and alpha kept. Works on the 8-bit
// value, so (29, 29, 29) darkened by 200 is (14, 14, 14); a factor of 0 or
// below returns the colour unchanged.
QColor PaletteDarker(const QColor& base, int factor);

// Three greys declared ahead of the basic colours.
inline const QColor GREY_127{127, 127, 127, 255};
inline const QColor GREY_63{63, 63, 63, 255};
inline const QColor GREY_31{31, 31, 31, 255};

// The 52 basic colours.
inline const QColor BLACK{0, 0, 0, 255};
inline const QColor WHITE{255, 255, 255, 255};
inline const QColor GREY_225{225, 225, 225, 255};
inline const QColor BLUE{0, 0, 255, 255};
inline const QColor SKY_BLUE{0, 174, 239, 255};
inline const QColor GREEN{0, 255, 0, 255};
inline const QColor CYAN{0, 255, 255, 255};
inline const QColor GREY_30{30, 30, 30, 255};
inline const QColor BRIGHT_GREEN{30, 240, 30, 255};
inline const QColor GREY_37{37, 37, 37, 255};
inline const QColor EMERALD{46, 204, 113, 255};
inline const QColor STEEL_BLUE{68, 108, 179, 255};
inline const QColor TURQUOISE{78, 205, 196, 255};
inline const QColor GREY_90{90, 90, 90, 255};
inline const QColor GREY_130{130, 130, 130, 255};
inline const QColor LIME_GREEN{140, 197, 64, 255};
inline const QColor PURPLE{180, 17, 204, 255};
inline const QColor GREY_189{189, 189, 189, 255};
inline const QColor ORCHID{200, 80, 200, 255};
inline const QColor SIGNAL_RED{237, 28, 36, 255};
inline const QColor PALE_GOLD{245, 215, 110, 255};
inline const QColor AMBER{247, 173, 52, 255};
inline const QColor RED{255, 0, 0, 255};
inline const QColor MAGENTA{255, 0, 255, 255};
inline const QColor CORAL_RED{255, 69, 74, 255};
inline const QColor RED_ORANGE{255, 90, 0, 255};
inline const QColor ORANGE{255, 165, 0, 255};
inline const QColor LEMON_YELLOW{255, 242, 0, 255};
inline const QColor YELLOW{255, 255, 0, 255};
inline const QColor PALE_BLUE{185, 223, 249, 255};
inline const QColor LEAF_GREEN{57, 181, 74, 255};
inline const QColor TANGERINE{241, 148, 41, 255};
inline const QColor SUN_YELLOW{249, 237, 50, 255};
inline const QColor DEEP_TEAL{10, 90, 120, 255};
inline const QColor GREY_60{60, 60, 60, 255};
inline const QColor SLATE_GREY{88, 89, 91, 255};
inline const QColor TRANSPARENT{0, 0, 0, 0};
inline const QColor BLACK_ALPHA_128{0, 0, 0, 128};
inline const QColor GREY_32_ALPHA_80{32, 32, 32, 80};
inline const QColor GREY_32_ALPHA_90{32, 32, 32, 90};
inline const QColor GREY_50_ALPHA_180{50, 50, 50, 180};
inline const QColor GREY_70_ALPHA_190{70, 70, 70, 190};
inline const QColor RED_ALPHA_200{255, 0, 0, 200};
inline const QColor WHITE_ALPHA_20{255, 255, 255, 20};
inline const QColor WHITE_ALPHA_50{255, 255, 255, 50};
inline const QColor WHITE_ALPHA_90{255, 255, 255, 90};
inline const QColor WHITE_ALPHA_100{255, 255, 255, 100};
inline const QColor WHITE_ALPHA_140{255, 255, 255, 140};
inline const QColor WHITE_ALPHA_150{255, 255, 255, 150};
inline const QColor WHITE_ALPHA_180{255, 255, 255, 180};
inline const QColor WHITE_ALPHA_190{255, 255, 255, 190};
inline const QColor WHITE_ALPHA_200{255, 255, 255, 200};

// The family of every interface font.
inline const QString DEFAULT_FONT_FAMILY{QStringLiteral("Arial")};

// Colours of the extended palette that the graphics read.
inline const QColor GREY_29{29, 29, 29, 255};       // progress-bar background
inline const QColor CERULEAN{40, 170, 225, 255};    // editor arrow
inline const QColor PEWTER_GREY{141, 143, 144, 255}; // radio button
inline const QColor SILVER{209, 211, 212, 255};     // progress bar, pager dot; the text grey

// LED colours.
inline const QColor LED_RED{206, 68, 79, 255};
inline const QColor LED_GREEN{125, 186, 93, 255};
inline const QColor LED_YELLOW{211, 171, 83, 255};

// Derived colours.
inline const QColor RED_DARKER_130 = PaletteDarker(RED, 130); // (196, 0, 0)

// Grid cells of the selection pop-ups and patch grids.
inline const QColor UNSELECTABLE_CELL_BORDER = GREY_189;
inline const QColor UNSELECTABLE_CELL_FILL = TRANSPARENT;
inline const QColor SELECTABLE_CELL_BORDER = GREY_189;
inline const QColor SELECTABLE_CELL_FILL = GREY_90;
inline const QColor SELECTED_CELL_BORDER = TURQUOISE;
inline const QColor SELECTED_CELL_FILL = SKY_BLUE;

} // namespace nPalette
