#include "ColourPalette.h"

namespace nPalette {

QColor PaletteDarker(const QColor& base, int factor)
{
    if (factor <= 0)
        return base;
    const QColor hsv = base.toHsv();
    int value = hsv.value() * 100 / factor;
    if (value > 255)
        value = 255; // a factor below 100 lightens; the value saturates
    return QColor::fromHsv(hsv.hsvHue(), hsv.hsvSaturation(), value, base.alpha()).toRgb();
}

} // namespace nPalette
