#pragma once
// Small pieces shared by the drawing files of cBasicGraphicsFactory.

#include "ColourPalette.h"
#include "cFontManager.h"

#include <QFont>
#include <QImage>
#include <QSize>

namespace nBasicGraphics {

// A new ARGB32 image of the size filled TRANSPARENT; null for a width or
// height below 1, which every graphic returns as it is.
inline QImage NewImage(QSize size)
{
    if (size.width() < 1 || size.height() < 1)
        return QImage();
    QImage image(size, QImage::Format_ARGB32);
    image.fill(nPalette::TRANSPARENT);
    return image;
}

// The entries of the font manager's table that drawn text uses, by their
// number there. The scaled copies are taken, as for every other text of the
// interface: at scale 1.0 each is two points above its base size.
constexpr int SCALE_NUMBER_FONT = 3;  // 7-point bold: meter scale numbers
constexpr int TWELVE_POINT_FONT = 13; // 12-point: pan letters, separate meter scale
constexpr int LARGE_BOLD_FONT = 25;   // 24-point bold: cell letters
constexpr int LARGE_FONT = 26;        // 24-point: fader scale

// A copy of the scaled font of the entry. The table is filled when main
// calls cFontManager::Init and only read afterwards, so the image-loading
// thread may copy from it; the graphic then changes its own copy freely.
inline QFont ScaledFont(int entry)
{
    return cFontManager::Instance()->mScaledFonts[entry].mFont;
}

} // namespace nBasicGraphics
