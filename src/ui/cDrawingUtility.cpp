/*
 * Shifts, centres and fills in geometry for callers that draw, and edits images and pixmaps in
 * place. Nearly everything works through a reference the caller passes: the Shrunk forms copy
 * their argument and hand the copy to the in-place form, and the path helpers only append to the
 * caller's path, so what was drawn before the call decides where a quarter arc begins. The shorter
 * rounded-rectangle overload feeds the longer one, which does the drawing. The calls do not depend
 * on one another and may come in any order.
 */
#include "cDrawingUtility.h"

#include "TBNetTrace.h"
#include "cScreenScaling.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

cDrawingUtility* gDrawingUtility = nullptr;
bool cDrawingUtility::mAllowUpdates = true;

namespace {

int Clamp255(int value)
{
    return std::clamp(value, 0, 255);
}

} // namespace

cDrawingUtility* cDrawingUtility::Instance()
{
    if (!gDrawingUtility)
        TRACE_ERR("gDrawingUtility is NULL");
    return gDrawingUtility;
}

void cDrawingUtility::ShrinkRect(QRect& rect, int d)
{
    // Both edges of each axis move, so the size drops by twice d: a 10 x 10 rectangle at (0, 0)
    // with d = 2 becomes 6 x 6 at (2, 2). A negative d grows it.
    rect.adjust(d, d, -d, -d);
}

QRect cDrawingUtility::ShrunkRect(const QRect rect, int d)
{
    QRect result = rect;
    ShrinkRect(result, d);
    return result;
}

void cDrawingUtility::ShrinkRectF(QRectF& rect, double d)
{
    rect = QRectF(rect.x() + d, rect.y() + d, rect.width() - 2 * d, rect.height() - 2 * d);
}

QRectF cDrawingUtility::ShrunkRectF(const QRectF rect, double d)
{
    QRectF result = rect;
    ShrinkRectF(result, d);
    return result;
}

void cDrawingUtility::SetHighQuality(QPainter& painter)
{
    // The hints stay set on the painter after the call, until they are changed or the painter
    // restores a state saved earlier.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Kept for the paint engines that still read it; the raster engine
    // treats it as plain antialiasing.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    painter.setRenderHint(QPainter::HighQualityAntialiasing);
    QT_WARNING_POP
}

void cDrawingUtility::CentreRectInRect(QRectF& rect, const QRectF outer)
{
    rect.moveTopLeft(QPointF(outer.x() + (outer.width() - rect.width()) / 2,
                             outer.y() + (outer.height() - rect.height()) / 2));
}

void cDrawingUtility::CentreRectInRect(QRect& rect, const QRect outer)
{
    // A width of 5 inside 10 gives an offset of 5 / 2 = 2, and a width of 10 inside 5 gives -5 / 2
    // = -2, so a rectangle larger than outer sticks out on both sides.
    rect.moveTopLeft(QPoint(outer.x() + (outer.width() - rect.width()) / 2,
                            outer.y() + (outer.height() - rect.height()) / 2));
}

void cDrawingUtility::DrawClockwiseQuarterEllipse(QPainterPath& path, eEllipseSector sector,
                                                  int radius)
{
    // The current position must be the point where the arc starts. Each case places the circle's
    // bounding square so that the start angle falls on that point; otherwise arcTo would first
    // draw a line to the arc.
    const QPointF at = path.currentPosition();
    const double x = at.x(), y = at.y(), r = radius;
    QRectF square;
    double start = 0;
    switch (sector) {
    // Qt counts angles anticlockwise from three o'clock, so 180 is the leftmost point and a sweep
    // of -90 climbs to the top. With radius 10 at (0, 50) the square is (0, 40, 20, 20) and the
    // arc ends at (10, 40).
    case SECTOR_TOP_LEFT:
        square = QRectF(x, y - r, 2 * r, 2 * r);
        start = 180;
        break;
    case SECTOR_TOP_RIGHT:
        square = QRectF(x - r, y, 2 * r, 2 * r);
        start = 90;
        break;
    case SECTOR_BOTTOM_RIGHT:
        square = QRectF(x - 2 * r, y - r, 2 * r, 2 * r);
        start = 0;
        break;
    case SECTOR_BOTTOM_LEFT:
        square = QRectF(x - r, y - 2 * r, 2 * r, 2 * r);
        start = 270;
        break;
    default:
        TRACE_ERR("Unhandled enum value");
        // arcTo ignores a null rectangle, so an unknown sector leaves the path as it was.
        square = QRectF();
        start = 0;
        break;
    }
    path.arcTo(square, start, -90);
}

void cDrawingUtility::DrawAntiClockwiseQuarterEllipse(QPainterPath& path, eEllipseSector sector,
                                                      int radius)
{
    // The mirror of the clockwise form: each sector starts from its other end, so both the squares
    // and the start angles differ. SECTOR_BOTTOM_LEFT with radius 10 at (0, 50) starts at 180
    // degrees and ends at (10, 60).
    const QPointF at = path.currentPosition();
    const double x = at.x(), y = at.y(), r = radius;
    QRectF square;
    double start = 0;
    switch (sector) {
    case SECTOR_TOP_LEFT:
        square = QRectF(x - r, y, 2 * r, 2 * r);
        start = 90;
        break;
    case SECTOR_TOP_RIGHT:
        square = QRectF(x - 2 * r, y - r, 2 * r, 2 * r);
        start = 0;
        break;
    case SECTOR_BOTTOM_RIGHT:
        square = QRectF(x - r, y - 2 * r, 2 * r, 2 * r);
        start = 270;
        break;
    case SECTOR_BOTTOM_LEFT:
        square = QRectF(x, y - r, 2 * r, 2 * r);
        start = 180;
        break;
    default:
        TRACE_ERR("Unhandled enum value");
        square = QRectF();
        start = 0;
        break;
    }
    path.arcTo(square, start, 90);
}

void cDrawingUtility::DrawMajorMinorRoundedRect(QPainterPath& path, QRectF rect,
                                                double majorRadius, double minorRadius,
                                                bool minorTopLeft, bool minorTopRight,
                                                bool minorBottomRight, bool minorBottomLeft)
{
    // The four true flags round every corner, which leaves the minor flags to choose between the
    // two radii.
    DrawMajorMinorRoundedRect(path, rect, majorRadius, minorRadius, true, true, true, true,
                              minorTopLeft, minorTopRight, minorBottomRight, minorBottomLeft);
}

void cDrawingUtility::DrawMajorMinorRoundedRect(QPainterPath& path, QRectF rect,
                                                double majorRadius, double minorRadius,
                                                bool roundTopLeft, bool roundTopRight,
                                                bool roundBottomRight, bool roundBottomLeft,
                                                bool minorTopLeft, bool minorTopRight,
                                                bool minorBottomRight, bool minorBottomLeft)
{
    // The round flag wins: a corner that is not rounded gets radius 0 whatever its minor flag
    // says. Its arc square is then null, arcTo adds nothing, and the lines meet in a sharp corner.
    auto radius = [&](bool round, bool minor) {
        return round ? (minor ? minorRadius : majorRadius) : 0.0;
    };
    const double rTL = radius(roundTopLeft, minorTopLeft);
    const double rTR = radius(roundTopRight, minorTopRight);
    const double rBR = radius(roundBottomRight, minorBottomRight);
    const double rBL = radius(roundBottomLeft, minorBottomLeft);
    const double x = rect.x(), y = rect.y();
    const double right = x + rect.width(), bottom = y + rect.height();

    // Radii are used as given, so the two on one side must not add up to more than its length, or
    // the line between them runs backwards. For a width of 100 at (0, 0) with radii 10 and 4, the
    // top edge runs from x = 10 to 96 and the next arc ends at (100, 4).
    path.moveTo(x + rTL, y);
    path.lineTo(right - rTR, y);
    path.arcTo(QRectF(right - 2 * rTR, y, 2 * rTR, 2 * rTR), 90, -90);
    path.lineTo(right, bottom - rBR);
    path.arcTo(QRectF(right - 2 * rBR, bottom - 2 * rBR, 2 * rBR, 2 * rBR), 0, -90);
    path.lineTo(x + rBL, bottom);
    path.arcTo(QRectF(x, bottom - 2 * rBL, 2 * rBL, 2 * rBL), 270, -90);
    path.lineTo(x, y + rTL);
    path.arcTo(QRectF(x, y, 2 * rTL, 2 * rTL), 180, -90);
    path.closeSubpath();
}

void cDrawingUtility::DrawEyeBrowOutline(QPainterPath& path, QSize size, double angle, double top)
{
    const double scale = cScreenScaling::GetScalingFactor();
    const double inset = 8 * scale;
    const int half = size.width() / 2;
    const double r0 = half - inset;
    // r0 is half the chord, and half a chord divided by the sine of half the angle is the radius,
    // so angle must not be zero. At scale 1, width 216 and an angle of 60 degrees, r0 is 100 and
    // the radius 200; the ends lie at x = 8 and x = 208.
    const double radius = r0 / std::sin(angle / 2);
    const double sweep = angle * 360 / (2 * M_PI);
    const QRectF square(half - radius, inset / 2 + top, 2 * radius, 2 * radius);
    // arcMoveTo opens a new subpath at the left end, so no line joins the arc to earlier drawing.
    // The negative sweep then runs over the top to the right end.
    path.arcMoveTo(square, 90 + sweep / 2);
    path.arcTo(square, 90 + sweep / 2, -sweep);
}

void cDrawingUtility::ApplyAlpha(QImage& image, unsigned char alpha)
{
    if (image.isNull())
        return;
    // Every pixel is read as one 32-bit ARGB word; other depths are brought
    // to that form first rather than read past their rows.
    if (image.depth() != 32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    const quint32 top = static_cast<quint32>(alpha) << 24;
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Fully transparent pixels are skipped so that the background does not appear: with
            // alpha 0x40, 0x80102030 becomes 0x40102030 while 0x00102030 stays. After a call with
            // alpha 0, later calls therefore find nothing to change.
            if (row[x] & 0xFF000000u)
                row[x] = (row[x] & 0x00FFFFFFu) | top;
        }
    }
}

QColor cDrawingUtility::TransformColour(const QColor colour, int hueChange, int saturationChange,
                                        int valueChange, int alphaChange)
{
    int hue = colour.hsvHue() + hueChange;
    // The remainder keeps the sign of the dividend, hence the correction below: 350 + 20 gives 10,
    // while 10 - 30 gives -20 and then 340.
    hue %= 360;
    if (hue < 0)
        hue += 360;
    return QColor::fromHsv(hue, Clamp255(colour.hsvSaturation() + saturationChange),
                           Clamp255(colour.value() + valueChange),
                           Clamp255(colour.alpha() + alphaChange));
}

void cDrawingUtility::RotateByDegrees(QPixmap& pixmap, double degrees)
{
    QTransform rotation;
    rotation.rotate(degrees);
    // The result is as large as the rotated bounds, so a 100 x 100 pixmap turned by 45 degrees
    // comes back about 141 pixels wide, and a caller that placed it by its old size must centre it
    // again. Fast transformation does no smoothing.
    pixmap = pixmap.transformed(rotation, Qt::FastTransformation);
}
