#pragma once
// The named colours that the graphics factory, the image provider and the
// drawing helpers paint with. Only the colours these files read are named
// here; the application's full palette is kept with the theme. The values
// must stay identical to the palette's entries of the same name.
//
// Read-only after static initialisation, so any thread may read them (the
// graphics are drawn on the QML image-loading thread).

#include <QColor>

namespace nGraphicsColours {

inline const QColor BLACK{0, 0, 0, 255};
inline const QColor WHITE{255, 255, 255, 255};
inline const QColor SKY_BLUE{0, 174, 239, 255};
inline const QColor GREEN{0, 255, 0, 255};
inline const QColor GREY_30{30, 30, 30, 255};
inline const QColor GREY_37{37, 37, 37, 255};
inline const QColor STEEL_BLUE{68, 108, 179, 255};
inline const QColor TURQUOISE{78, 205, 196, 255};
inline const QColor GREY_90{90, 90, 90, 255};
inline const QColor GREY_130{130, 130, 130, 255};
inline const QColor LIME_GREEN{140, 197, 64, 255};
inline const QColor GREY_189{189, 189, 189, 255};
inline const QColor PALE_GOLD{245, 215, 110, 255};
inline const QColor AMBER{247, 173, 52, 255};
inline const QColor RED{255, 0, 0, 255};
inline const QColor ORANGE{255, 165, 0, 255};
inline const QColor LEMON_YELLOW{255, 242, 0, 255};
inline const QColor TRANSPARENT{0, 0, 0, 0};
inline const QColor BLACK_ALPHA_128{0, 0, 0, 128};
inline const QColor GREY_50_ALPHA_180{50, 50, 50, 180};
inline const QColor GREY_70_ALPHA_190{70, 70, 70, 190};
inline const QColor WHITE_ALPHA_50{255, 255, 255, 50};
inline const QColor WHITE_ALPHA_90{255, 255, 255, 90};
inline const QColor WHITE_ALPHA_100{255, 255, 255, 100};
inline const QColor WHITE_ALPHA_180{255, 255, 255, 180};
inline const QColor WHITE_ALPHA_190{255, 255, 255, 190};
inline const QColor WHITE_ALPHA_200{255, 255, 255, 200};

inline const QColor GREY_29{29, 29, 29, 255};
inline const QColor CERULEAN{40, 170, 225, 255};
inline const QColor PEWTER_GREY{141, 143, 144, 255};
inline const QColor SILVER{209, 211, 212, 255};

inline const QColor LED_RED{206, 68, 79, 255};
inline const QColor LED_GREEN{125, 186, 93, 255};
inline const QColor LED_YELLOW{211, 171, 83, 255};

} // namespace nGraphicsColours
