#pragma once
// Small pieces shared by the drawing files of cBasicGraphicsFactory.

#include "GraphicsColours.h"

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
    image.fill(nGraphicsColours::TRANSPARENT);
    return image;
}

} // namespace nBasicGraphics
