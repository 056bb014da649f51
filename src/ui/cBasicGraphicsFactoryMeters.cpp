// The meter graphics of cBasicGraphicsFactory: bars, backgrounds, scales.
// Gains in style texts are in 1/256 dB; "Min:**b** Max:**t**" carries the
// gain at the bottom and at the top of the meter.

#include "cBasicGraphicsFactory.h"

#include "BasicGraphicsSupport.h"
#include "TBNetTrace.h"
#include "cDrawingUtility.h"
#include "cScaleUtility.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cstdint>

using namespace nPalette;
using nBasicGraphics::NewImage;
using nBasicGraphics::ScaledFont;

namespace {

// 14 * 256 and 3 * 256, the levels at which a bar turns from red to yellow and from yellow to
// green. Both the smooth gradient and the three solid bands use them.
constexpr int GAIN_14_DB = 3584;
constexpr int GAIN_3_DB = 768;

const QColor METER_GREEN(0, 255, 0);
const QColor METER_YELLOW(255, 255, 0);
const QColor METER_RED(255, 0, 0);
// The three dim colours stand in for the bright ones when the style text holds INACTIVE.
const QColor METER_GREEN_DIM(0, 112, 0);
const QColor METER_YELLOW_DIM(111, 112, 0);
const QColor METER_RED_DIM(112, 0, 0);

// Row of gain g counted from the top, held as an unsigned 16-bit value as
// the scale code always has: a row above the image wraps far below it.
int MeterRow(int gain, int bottom, int top, int height)
{
    // The subtraction is done in 64 bits and only then cut to 16. With a height of 200 and a gain
    // that lies 203 rows above the bottom, the row is -3, which becomes 65533; painting there
    // leaves no trace in the image.
    const int64_t row =
        static_cast<int64_t>(height) - cScaleUtility::GetHeightFromGain(gain, bottom, top, height);
    return static_cast<uint16_t>(row);
}

// Decides two things for a style: MeterGradientStops gives it the red, yellow and green stops, and
// GetMeterScale lets it have numbers. The match is on the start of the text, so flags and the gain
// range may follow.
bool IsDefaultFamily(const QString& style)
{
    // The tiny display meters are the default meter's bar without its scale.
    return style.startsWith(QLatin1String("METER_STYLE_DEFAULT"))
        || style.startsWith(QLatin1String("METER_STEREO_STYLE_DEFAULT"))
        || style.startsWith(QLatin1String("DEFAULT_TINY_METER"))
        || style.startsWith(QLatin1String("DEFAULT_TINY_STEREO_METER"));
}

struct sFontSizes {
    int mAscent;
    int mDescent;
    int mHeight;
};

// The height is one pixel more than ascent plus descent. The number boxes and the histogram
// baseline are both laid out from it, so a change here moves both.
sFontSizes MeasureScaleFont(const QFont& font)
{
    const QFontMetrics metrics(font);
    return {metrics.ascent(), metrics.descent(), metrics.ascent() + metrics.descent() + 1};
}

// Copies source unscaled into a transparent image of size at x.
QImage CopyAt(QSize size, const QImage& source, int x)
{
    // A null source gives back the blank image, not a null one. A negative x pushes the left
    // columns of the source out of the image, which is how the RIGHT halves of stereo meters are
    // cut.
    QImage result = NewImage(size);
    if (result.isNull() || source.isNull())
        return result;
    QPainter painter(&result);
    painter.drawImage(x, 0, source);
    return result;
}

} // namespace

// Splitting at "**" leaves the numbers at the odd places: "Min:**-15360** Max:**5120**" gives
// "Min:", "-15360", " Max:", "5120" and an empty end, so sections 1 and 3 are -60 dB and +20 dB.
// An earlier "**" in the style would shift both. A missing or unreadable number counts as 0.
void cBasicGraphicsFactory::ReadMeterRange(const QString& style, int& bottom, int& top)
{
    const QStringList sections = style.split(QLatin1String("**"));
    auto section = [&](int index) {
        if (index >= sections.size())
            return 0;
        bool ok = false;
        const int value = sections.at(index).trimmed().toInt(&ok, 10);
        // Gains are kept to signed 16 bits, so a value outside -32768 to 32767 wraps: 40000 is
        // read as -25536.
        return ok ? static_cast<int>(static_cast<int16_t>(value)) : 0;
    };
    bottom = section(1);
    top = section(3);
}

QImage cBasicGraphicsFactory::MeterBorderedBackground::GetPixmap(QSize size, QString)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.setPen(QPen(BLACK, 1, Qt::SolidLine));
    painter.setBrush(BLACK);
    // The half-pixel offset centres the one-pixel border on the outermost pixels: it covers 0 to 1
    // at the left and width - 1 to width at the right, so none of it is lost outside the image.
    painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 2, 2);
    return image;
}

// Draws the frame one column too wide and drops a column on the inner side, so the two halves join
// without a border between them. For a width of 10 the frame is 11 wide: RIGHT shows columns 1 to
// 10, the other half columns 0 to 9.
QImage cBasicGraphicsFactory::StereoMeterBorderedBackground::GetPixmap(QSize size, QString style)
{
    const QImage wide =
        MeterBorderedBackground::GetPixmap(QSize(size.width() + 1, size.height()), style);
    return CopyAt(size, wide, style.contains(QLatin1String(" RIGHT ")) ? -1 : 0);
}

// Gives the colour stops from the top (0) to the bottom (1) of a bar. An empty list means that no
// known family matched, and MeterGradient::GetPixmap turns that into an error and a null image.
QGradientStops cBasicGraphicsFactory::MeterGradientStops(QSize size, QString style)
{
    const bool inactive = style.contains(QLatin1String("INACTIVE"));
    auto rgba = [](int r, int g, int b, int a) { return QColor(r, g, b, a); };
    QGradientStops stops;
    if (IsDefaultFamily(style)) {
        const int a = inactive ? 60 : 255;
        int bottom = 0, top = 0;
        ReadMeterRange(style, bottom, top);
        const int height = size.height();
        const int h14 = cScaleUtility::GetHeightFromGain(GAIN_14_DB, bottom, top, height);
        const int h3 = cScaleUtility::GetHeightFromGain(GAIN_3_DB, bottom, top, height);
        // Heights count up from the bottom but stops count down from the top, hence the 1 minus.
        // If +14 dB lies 140 rows up in a bar of 200, p14 is 0.3 and red blends into yellow from
        // 0.25 to 0.35.
        const float p14 = 1.0f - static_cast<float>(h14) / static_cast<float>(height);
        const float p3 = 1.0f - static_cast<float>(h3) / static_cast<float>(height);
        // A gradient ends at 1, and the added margins can pass it: with p3 at 0.95 the green stop
        // would land at 1.05, so it is held at 1.
        auto limit = [](double position) { return std::min(position, 1.0); };
        stops << QGradientStop(0, rgba(255, 0, 0, a))
              << QGradientStop(limit(p14 - 0.05), rgba(255, 0, 0, a))
              << QGradientStop(limit(p14 + 0.05), rgba(255, 255, 0, a))
              << QGradientStop(limit(p3), rgba(255, 255, 0, a))
              << QGradientStop(limit(p3 + 0.1), rgba(0, 255, 0, a))
              << QGradientStop(1, rgba(0, 255, 0, a));
        return stops;
    }
    struct sTwoStops {
        const char* mFamily;
        int mDimmedAlpha;
        QColor mStart;
        QColor mEnd;
    };
    // Searched from the top by the start of the style, and the first match wins. No name here
    // begins with another, so the order is free; a new name that extends an existing one has to
    // stand before it.
    static const sTwoStops families[] = {
        {"HISTOGRAM", 90, QColor(180, 0, 0), QColor(255, 0, 0)},
        {"GR_METER", 90, QColor(180, 0, 0), QColor(255, 0, 0)},
        {"GREY_METER", 90, QColor(90, 90, 90), QColor(120, 120, 120)},
        {"GREY_GR_METER", 90, QColor(90, 90, 90), QColor(120, 120, 120)},
        {"GREY_HISTOGRAM", 90, QColor(90, 90, 90), QColor(120, 120, 120)},
        // The tiny gain-reduction meter is the gain-reduction bar without
        // its scale: the same red (grey when its display is off), lit from
        // the top down by the meter widget.
        {"TINY_GR_METER", 90, QColor(180, 0, 0), QColor(255, 0, 0)},
        {"TINY_GREY_GR_METER", 90, QColor(90, 90, 90), QColor(120, 120, 120)},
        {"PEAK_HOLD_PEAK_BAND_METER", 60, QColor(255, 80, 80), QColor(255, 100, 80)},
        {"PEAK_HOLD_METER", 60, QColor(255, 190, 150), QColor(255, 255, 20)},
    };
    for (const sTwoStops& family : families) {
        if (!style.startsWith(QLatin1String(family.mFamily)))
            continue;
        const int a = inactive ? family.mDimmedAlpha : 255;
        // The colours are copied because the table is shared by all calls; the alpha for this
        // style goes on the copies.
        QColor start = family.mStart, end = family.mEnd;
        start.setAlpha(a);
        end.setAlpha(a);
        stops << QGradientStop(0, start) << QGradientStop(1, end);
        return stops;
    }
    return stops;
}

// The square styles are answered first, as flat fills or solid bands with no rounded outline.
// Other styles go through the stops. A style of no known family gives a null image, which the
// scaled and stereo meters test for before they draw.
QImage cBasicGraphicsFactory::MeterGradient::GetPixmap(QSize size, QString style)
{
    if (style.startsWith(QLatin1String("SQUARE_THREE_COLOUR_METER")))
        return ThreeColourMeter::GetPixmap(size, style);
    const bool inactive = style.contains(QLatin1String("INACTIVE"));
    if (style.startsWith(QLatin1String("SQUARE_GREEN_METER"))) {
        QImage image = NewImage(size);
        if (!image.isNull())
            image.fill(inactive ? METER_GREEN_DIM : METER_GREEN);
        return image;
    }
    if (style.startsWith(QLatin1String("SQUARE_RED_METER"))) {
        QImage image = NewImage(size);
        if (!image.isNull())
            image.fill(inactive ? METER_RED_DIM : METER_RED);
        return image;
    }
    const QGradientStops stops = MeterGradientStops(size, style);
    if (stops.isEmpty()) {
        TRACE_ERR("cBasicGraphicsFactory: trying to get a meter gradient for a non meter-type "
                  "widget! %s",
                  style.toLocal8Bit().constData());
        return QImage();
    }
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    // The black fill below covers this grey inside the outline, so it remains only at the corners
    // that the rounding leaves open.
    if (inactive)
        image.fill(GREY_90);
    // The gradient runs from corner to corner, not straight down. On a narrow bar the slant hardly
    // shows: at 10 by 200, crossing the full width moves the colour position by only about 0.25
    // percent.
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setStops(stops);
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    QPainterPath outline;
    // The outline lies half a pixel outside the image, so the straight sides of its one-pixel
    // stroke fall beyond the edge and only the rounded corners of the stroke reach into the
    // picture.
    outline.addRoundedRect(QRectF(-0.5, -0.5, size.width() + 1, size.height() + 1), 2, 2);
    // Black goes under the gradient because inactive stops are partly transparent. A red of 255
    // with alpha 60 over black comes out at about 60, a dark red, whatever the image held before.
    painter.fillPath(outline, BLACK);
    painter.fillPath(outline, gradient);
    painter.strokePath(outline, QPen(BLACK, 1, Qt::SolidLine));
    return image;
}

QImage cBasicGraphicsFactory::GetThreeColourPixmap(QSize size, QColor low, QColor middle,
                                                   QColor high, int highRows, int lowFirstRow,
                                                   int middleRows, int lowRows)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    // The whole image takes the low colour first, so rows that the bands leave out still belong to
    // the meter and do not stay transparent.
    image.fill(low);
    QPainter painter(&image);
    const int width = size.width();
    painter.fillRect(QRect(0, 0, width, highRows), high);
    painter.fillRect(QRect(0, highRows, width, middleRows), middle);
    painter.fillRect(QRect(0, lowFirstRow, width, lowRows), low);
    return image;
}

// Works out the band limits with a straight line from top to bottom, rather than through
// GetHeightFromGain as the smooth gradient does. Here a is the first yellow row and e the first
// green one, both counted from the top.
QImage cBasicGraphicsFactory::ThreeColourMeter::GetPixmap(QSize size, QString style)
{
    int bottom = 0, top = 0;
    ReadMeterRange(style, bottom, top);
    const int height = size.height();
    const float scale = static_cast<float>(height) / static_cast<float>(top - bottom);
    // Bottom equal to top gives no finite scale: both limits fall to 0 and
    // the whole bar is green.
    const int a = std::clamp(
        cScaleUtility::TruncateToInt(static_cast<float>(top - GAIN_14_DB) * scale), 0,
        std::max(height, 0));
    // std::clamp needs an upper limit no lower than its lower one, so the height is raised to at
    // least 0 before it is used as the limit.
    const int e = std::clamp(
        cScaleUtility::TruncateToInt(static_cast<float>(top - GAIN_3_DB) * scale), 0,
        std::max(height, 0));
    const bool inactive = style.contains(QLatin1String("INACTIVE"));
    // For -15360 to 5120 on 160 rows the scale is 160 / 20480, so a is 1536 / 128 = 12 and e is
    // 4352 / 128 = 34. That gives 12 red rows, 22 yellow rows and 126 green rows.
    return GetThreeColourPixmap(size, inactive ? METER_GREEN_DIM : METER_GREEN,
                                inactive ? METER_YELLOW_DIM : METER_YELLOW,
                                inactive ? METER_RED_DIM : METER_RED, a, e, e - a, height - e);
}

QImage cBasicGraphicsFactory::StereoMeterGradient::GetPixmap(QSize size, QString style)
{
    // One column wider than asked, as for the stereo background: the extra column is cut off at
    // the seam, so the rounded corners stay on the outer side only.
    const QImage wide = MeterGradient::GetPixmap(QSize(size.width() + 1, size.height()), style);
    QImage result = NewImage(size);
    if (result.isNull())
        return result;
    if (style.contains(QLatin1String("INACTIVE")))
        result.fill(GREY_90);
    if (!wide.isNull()) {
        QPainter painter(&result);
        painter.drawImage(style.contains(QLatin1String(" RIGHT ")) ? -1 : 0, 0, wide);
    }
    return result;
}

QImage cBasicGraphicsFactory::ScaledMeter::GetPixmap(QSize size, QString style)
{
    QImage result = NewImage(size);
    if (result.isNull())
        return result;
    // The bar goes down first, since the scale is painted over it. Either part may be null and is
    // then skipped, so a style that neither helper knows gives a blank image of the right size,
    // not a null one.
    const QImage bar = MeterGradient::GetPixmap(size, style);
    const QImage scale = GetMeterScale(size, style);
    QPainter painter(&result);
    if (!bar.isNull())
        painter.drawImage(0, 0, bar);
    if (!scale.isNull())
        painter.drawImage(0, 0, scale);
    return result;
}

QImage cBasicGraphicsFactory::ScaledStereoMeter::GetPixmap(QSize size, QString style)
{
    QImage result = NewImage(size);
    if (result.isNull())
        return result;
    // Both helpers have already cut out the LEFT or RIGHT half, so the two pictures are laid over
    // each other at 0 with no further shift.
    const QImage bar = StereoMeterGradient::GetPixmap(size, style);
    const QImage scale = GetStereoMeterScale(size, style);
    QPainter painter(&result);
    if (!bar.isNull())
        painter.drawImage(0, 0, bar);
    if (!scale.isNull())
        painter.drawImage(0, 0, scale);
    return result;
}

// Adds a line, a box and the digits to one path. A QPainterPath fills by the odd-even rule unless
// told otherwise, so the digits inside the box become holes and the bar shows through them.
void cBasicGraphicsFactory::DrawMeterScaleNumber(QSize size, int height, QString text,
                                                 bool gainReduction, QPainterPath& path)
{
    const QFont font = ScaledFont(nBasicGraphics::SCALE_NUMBER_FONT);
    const sFontSizes sizes = MeasureScaleFont(font);
    const int width = size.width();
    const int textLeft = width / 2 - QFontMetrics(font).horizontalAdvance(text) / 2;
    const int boxHeight = sizes.mHeight + 2;
    if (!gainReduction) {
        // The line is on row y - 1, row y stays clear and the box hangs below. With y 50, ascent 8
        // and descent 2, the line is on row 49, the box fills rows 51 to 63 and the baseline is at
        // 60.
        const int y = static_cast<uint16_t>(size.height() - height);
        path.addRect(QRectF(0, y - 1, width, 1));
        path.addRect(QRectF(0, y + 1, width, boxHeight));
        path.addText(textLeft, y + sizes.mAscent + 2, font, text);
    } else {
        // The mirror image for gain reduction: the box stands above the clear row and the line
        // lies below it. With the same font and y 49, the box fills rows 36 to 48 and the line is
        // on row 50.
        const int y = static_cast<uint16_t>(size.height() - height - 1);
        path.addRect(QRectF(0, y - sizes.mHeight - 2, width, boxHeight));
        path.addText(textLeft, y - sizes.mDescent - 2, font, text);
        path.addRect(QRectF(0, y + 1, width, 1));
    }
}

void cBasicGraphicsFactory::DrawHistogramScaleNumber(QSize size, int height, QString text,
                                                     QPainterPath& path)
{
    const QFont font = ScaledFont(nBasicGraphics::SCALE_NUMBER_FONT);
    const sFontSizes sizes = MeasureScaleFont(font);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    const int y = static_cast<uint16_t>(size.height() - height);
    // Centres the text on the line: ascent 8 and descent 2 put the baseline 11 / 2 - 2 = 3 below
    // y, so the text reaches from y - 5 to y + 5.
    const int baseline = y + sizes.mHeight / 2 - sizes.mDescent;
    // The number 2 px in from either side, the line between the two with
    // 3 px to spare at each end; where they leave no room, no line.
    path.addText(2, baseline, font, text);
    path.addText(size.width() - 2 - textWidth, baseline, font, text);
    // A number 12 pixels wide gives an inset of 17, so an image 100 wide has a line of 66 pixels
    // and one of 34 or less has none.
    const int lineInset = 2 + textWidth + 3;
    if (size.width() > 2 * lineInset)
        path.addRect(QRectF(lineInset, y, size.width() - 2 * lineInset, 1));
}

// Collects every mark in one path and paints it once at the end. Without NUMERICAL_SCALE any style
// gets plain lines; with it, only the known families are accepted and others give a null image.
QImage cBasicGraphicsFactory::GetMeterScale(QSize size, QString style)
{
    int bottom = 0, top = 0;
    ReadMeterRange(style, bottom, top);
    const float bottomDb = static_cast<float>(bottom) / 256.0f;
    const float topDb = static_cast<float>(top) / 256.0f;
    const int width = size.width(), height = size.height();
    // Both ends are excluded, so a mark exactly at the top or bottom of the range is not drawn.
    // Equal ends leave no mark in range.
    auto inRange = [&](int db) { return bottomDb < db && db < topDb; };
    static const int MARKS[] = {10, -10, -20, -40, -60};

    QPainterPath path;
    if (inRange(0)) {
        const int y0 = MeterRow(0, bottom, top, height);
        // The one-row rectangle lies inside the three-row one, so the odd-even fill leaves it open
        // and the 0 dB mark becomes a hollow frame.
        path.addRect(QRectF(0, y0 - 1, width, 3));
        path.addRect(QRectF(1, y0, width - 2, 1));
    }
    if (!style.contains(QLatin1String("NUMERICAL_SCALE"))) {
        for (int mark : MARKS) {
            if (inRange(mark))
                path.addRect(QRectF(0, MeterRow(256 * mark, bottom, top, height), width, 1));
        }
    } else if (IsDefaultFamily(style) || style.startsWith(QLatin1String("GREY_METER"))
               || style.startsWith(QLatin1String("GREY_GR_METER"))
               || style.startsWith(QLatin1String("GR_METER"))) {
        // For stereo styles this width is that of the whole pair, because GetStereoMeterScale asks
        // for twice its own. Below the minimum, the 0 dB frame is the only mark.
        const int minimumWidth =
            style.startsWith(QLatin1String("METER_STEREO_STYLE_DEFAULT")) ? 5 : 7;
        const bool gainReduction = style.startsWith(QLatin1String("GR_METER"))
            || style.startsWith(QLatin1String("GREY_GR_METER"));
        if (width >= minimumWidth) {
            for (int mark : MARKS) {
                if (!inRange(mark))
                    continue;
                const QString text = QString::number(mark < 0 ? -mark : mark);
                DrawMeterScaleNumber(
                    size, cScaleUtility::GetHeightFromGain(256 * mark, bottom, top, height), text,
                    gainReduction, path);
            }
        }
    } else if (style.startsWith(QLatin1String("HISTOGRAM"))
               || style.startsWith(QLatin1String("GREY_HISTOGRAM"))) {
        // The histogram's two marks, -10 dB and -20 dB, are drawn without the inRange test that
        // the other families use.
        DrawHistogramScaleNumber(
            size, cScaleUtility::GetHeightFromGain(-2560, bottom, top, height), QStringLiteral("10"),
            path);
        DrawHistogramScaleNumber(
            size, cScaleUtility::GetHeightFromGain(-5120, bottom, top, height), QStringLiteral("20"),
            path);
    } else {
        TRACE_ERR("cBasicGraphicsFactory: trying to get a meter scale for an unrecognised/non "
                  "meter-type widget! %s",
                  style.toLocal8Bit().constData());
        return QImage();
    }

    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.fillPath(path, BLACK_ALPHA_128);
    return image;
}

// Draws the scale across both channels and cuts it in two, so a number centred on the pair
// continues over the seam. For a half 6 wide the scale is 12 wide, and RIGHT shows its columns 6
// to 11.
QImage cBasicGraphicsFactory::GetStereoMeterScale(QSize size, QString style)
{
    const QImage wide = GetMeterScale(QSize(2 * size.width(), size.height()), style);
    if (wide.isNull())
        return QImage();
    return CopyAt(size, wide,
                  style.contains(QLatin1String(" RIGHT ")) ? -size.width() : 0);
}

QImage cBasicGraphicsFactory::SeparateMeterScale::GetPixmap(QSize size, QString style)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    int bottom = 0, top = 0;
    ReadMeterRange(style, bottom, top);
    // A scale marked LEFT sets its text against its right edge, and any other against its left
    // edge.
    const Qt::Alignment alignment =
        style.contains(QLatin1String("LEFT")) ? Qt::AlignRight : Qt::AlignLeft;
    struct sMark {
        int mGain;
        const char* mText;
    };
    static const sMark marks[] = {{2560, "+10"}, {0, "0"}, {-2560, "-10"}, {-5120, "-20"}};
    const QFont font = ScaledFont(nBasicGraphics::TWELVE_POINT_FONT);
    const int textHeight = QFontMetrics(font).height();
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QPen(WHITE, 1, Qt::SolidLine));
    for (const sMark& mark : marks) {
        // Kept signed, unlike MeterRow, so that a mark above the image shows up as a negative row
        // and can be skipped. Marks exactly on the top or bottom end are kept.
        const int64_t row = static_cast<int64_t>(size.height())
            - cScaleUtility::GetHeightFromGain(mark.mGain, bottom, top, size.height());
        if (row < 0 || row > size.height())
            continue; // the mark is off the scale
        // A line of text centred on the mark's row, moved inside the image
        // at the top and bottom ends so that no label is cut.
        const int y = std::clamp(static_cast<int>(row) - textHeight / 2, 0,
                                 std::max(size.height() - textHeight, 0));
        // With 200 rows and text 16 high, a mark on row 0 is moved from -8 to 0 and one on row 200
        // from 192 to 184.
        painter.drawText(QRect(0, y, size.width(), textHeight), alignment | Qt::AlignVCenter,
                         QString::fromLatin1(mark.mText));
    }
    return image;
}

QImage cBasicGraphicsFactory::CalendarCell::GetPixmap(QSize size, QString style)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    auto use = [&](const QColor& border, const QColor& fill) {
        painter.setPen(QPen(border, CELL_BORDER_WIDTH, Qt::SolidLine));
        painter.setBrush(fill);
    };
    // The first word found decides, so ENABLED wins over SELECTED when a style holds both. With
    // none of the three the painter keeps its default pen and no fill.
    if (style.contains(QLatin1String("DISABLED")))
        use(UNSELECTABLE_CELL_BORDER, UNSELECTABLE_CELL_FILL);
    else if (style.contains(QLatin1String("ENABLED")))
        use(SELECTABLE_CELL_BORDER, SELECTABLE_CELL_FILL);
    else if (style.contains(QLatin1String("SELECTED")))
        use(SELECTED_CELL_BORDER, SELECTED_CELL_FILL);
    painter.drawRect(QRect(0, 0, size.width(), size.height()));
    return image;
}
