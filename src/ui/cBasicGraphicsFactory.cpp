// The control graphics of cBasicGraphicsFactory: value boxes, list
// controls, pan box, fader, tabs, buttons, panels, rotaries and indicators.
// w and h are the requested width and height; halves of integers are
// integer quotients.

#include "cBasicGraphicsFactory.h"

#include "BasicGraphicsSupport.h"
#include "TBNetTrace.h"
#include "cDrawingUtility.h"
#include "cScreenScaling.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace nPalette;
using nBasicGraphics::NewImage;
using nBasicGraphics::ScaledFont;

const unsigned char cBasicGraphicsFactory::CELL_BORDER_WIDTH = 2;
// The nPalette qualifier is needed on these lines: the initialiser of a static member is looked up
// in class scope first, so the bare name would mean the member itself.
const QColor cBasicGraphicsFactory::UNSELECTABLE_CELL_BORDER = nPalette::UNSELECTABLE_CELL_BORDER;
const QColor cBasicGraphicsFactory::UNSELECTABLE_CELL_FILL = nPalette::UNSELECTABLE_CELL_FILL;
const QColor cBasicGraphicsFactory::SELECTABLE_CELL_BORDER = nPalette::SELECTABLE_CELL_BORDER;
const QColor cBasicGraphicsFactory::SELECTABLE_CELL_FILL = nPalette::SELECTABLE_CELL_FILL;
const QColor cBasicGraphicsFactory::SELECTED_CELL_BORDER = nPalette::SELECTED_CELL_BORDER;
const QColor cBasicGraphicsFactory::SELECTED_CELL_FILL = nPalette::SELECTED_CELL_FILL;

namespace {

// A case-sensitive substring test with no word boundaries, so a short word is also found inside a
// longer one. Code that reads a style must test the longer word first or use a marked form: *ON*
// is not found in BUTTON, while ON would be.
bool Has(const QString& style, const char* word)
{
    return style.contains(QLatin1String(word));
}

QPen SolidPen(const QColor& colour, double width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Border colour and first fill of the value and pan boxes by state;
// "INACTIVE" is tested before "ACTIVE", which it contains.
struct sBoxState {
    QColor mBorder;
    QBrush mFill;
};

sBoxState BoxState(const QString& style)
{
    if (Has(style, "INACTIVE"))
        return {GREY_189, QBrush(GREY_30)};
    if (Has(style, "ACTIVE"))
        return {ORANGE, QBrush(ORANGE)};
    if (Has(style, "DISABLED"))
        return {GREY_189, QBrush(BLACK_ALPHA_128)};
    // Without a state word the default brush paints nothing, so the caller's first fill has no
    // effect.
    return {QColor(), QBrush()};
}

// A translucent layer painted over the first fill, so an active box shows its orange through it. A
// disabled box gets one flat tone; otherwise the shade changes down to 60 percent of the height
// and stays constant below, so at a height of 50 the change ends at y = 30.
QBrush BoxShade(const QString& style, QSize size)
{
    if (Has(style, "DISABLED"))
        return QBrush(GREY_70_ALPHA_190);
    QLinearGradient shade(size.width() / 2, 0, size.width() / 2, size.height());
    shade.setColorAt(0, GREY_70_ALPHA_190);
    shade.setColorAt(0.6, BLACK_ALPHA_128);
    shade.setColorAt(1, BLACK_ALPHA_128);
    return QBrush(shade);
}

// The inset of 0.75 is half the 1.5-pixel border pen: in a box 100 wide the path runs from 0.75 to
// 99.25 and the stroke from 0 to 100, so it is not cut off. Change the inset and the pen width
// together.
QPainterPath ValueBoxPath(QSize size)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0.75, 0.75, size.width() - 1.5, size.height() - 1.5), 5, 5);
    return path;
}

// The first run of non-blank text between bars, where the colour options
// live; empty when there is none.
QString ColourOptionsPart(const QString& style)
{
    // The match is greedy and may contain bars itself, so it runs on to the last bar before the
    // next blank: several options separated by bars come back as one string. A single bar gives no
    // match.
    const QRegularExpression bars(QStringLiteral("\\|[\\S]*\\|"));
    const QRegularExpressionMatch match = bars.match(style);
    return match.hasMatch() ? match.captured(0) : QString();
}

// Each flag says whether its colour was found, so callers keep their own default for a colour the
// style does not set.
struct sColourOptions {
    QColor mBackground;
    QColor mForeground;
    bool mHasBackground = false;
    bool mHasForeground = false;
};

sColourOptions ReadColourOptions(const QString& style)
{
    sColourOptions options;
    const QString part = ColourOptionsPart(style);
    if (part.isEmpty())
        return options;
    // Each alternative consumes both its hyphens, so neighbouring options need a hyphen each:
    // -BGCOLOUR:#102030--FGCOLOUR:#FFFFFF- gives two matches. The lazy *? ends a colour at the
    // first hyphen after it.
    const QRegularExpression option(
        QStringLiteral("-BGCOLOUR:(?<bgcolour>#[\\S]*?)-|-FGCOLOUR:(?<fgcolour>#[\\S]*?)-|"
                       "-BGPATTERN:(?<bgpattern>[\\S]*?)-"));
    QRegularExpressionMatchIterator it = option.globalMatch(part);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString background = match.captured(QStringLiteral("bgcolour"));
        const QString foreground = match.captured(QStringLiteral("fgcolour"));
        // A match fills the group of one alternative and leaves the others empty, hence the tests.
        // When an option is repeated, the last one wins.
        if (!background.isEmpty()) {
            options.mBackground = QColor(background);
            options.mHasBackground = true;
        }
        if (!foreground.isEmpty()) {
            options.mForeground = QColor(foreground);
            options.mHasForeground = true;
        }
    }
    return options;
}

// Outer and inner outline of a pane or panel between inclusive edges. The
// tab pane's inner outline is one pixel wider than the panel's (innerWidth
// is right - left there, right - left - 1 for the panel).
void PaneOutlines(const QString& style, int left, int top, int right, int bottom, int radius,
                  int innerWidth, QPainterPath& outer, QPainterPath& inner)
{
    // Right and bottom are the last pixels inside, so the size needs + 1. For a panel 100 wide (0
    // to 99) the outer outline spans 0 to 100 and the inner 1 to 99, a one-pixel rim on both
    // sides. With the tab pane's innerWidth of 99 the inner one reaches 100 and covers the rim on
    // the right.
    const QRectF outerRect(left, top, right - left + 1, bottom - top + 1);
    const QRectF innerRect(left + 1, top + 1, innerWidth, bottom - top - 1);
    if (Has(style, "TITLEBAR")) {
        cDrawingUtility::DrawMajorMinorRoundedRect(outer, outerRect, 3, 10, false, true, false,
                                                   true);
        cDrawingUtility::DrawMajorMinorRoundedRect(inner, innerRect, 2, 9, false, true, false,
                                                   true);
    } else {
        // The inner radius is one less than the outer, so the rim keeps its width round the
        // corners. A TITLEBAR style uses the fixed radii above and ignores radius.
        outer.addRoundedRect(outerRect, radius, radius);
        inner.addRoundedRect(innerRect, radius - 1, radius - 1);
    }
}

// Edges moved for a tab bar: top and left inward, right and bottom outward
// (off the image), 32 pixels each.
void TabBarEdges(const QString& style, QSize size, int& left, int& top, int& right, int& bottom)
{
    // The side tests are separate, so a style can move several edges. An edge moved inward leaves
    // a 32-pixel strip unpainted beside it; one moved outward, such as right = 131 for a width of
    // 100, puts that side's rim and corners beyond the image, where they are clipped.
    left = 0;
    top = 0;
    right = size.width() - 1;
    bottom = size.height() - 1;
    if (!Has(style, "TABBAR"))
        return;
    if (Has(style, "TOP"))
        top = 32;
    if (Has(style, "LEFT"))
        left = 32;
    if (Has(style, "RIGHT"))
        right = size.width() - 1 + 32;
    if (Has(style, "BOTTOM"))
        bottom = size.height() - 1 + 32;
}

// Horizontal shade from (left + 1, top + 1) to (end, top + 1).
QBrush NorthGradient(const QColor& colour, int left, int top, int end)
{
    // Both ends share one y, so the shade does not vary with height. Callers pass an end one pixel
    // short of their inner outline's right side: right for the tab pane, right - 1 for the panel.
    QLinearGradient gradient(left + 1, top + 1, end, top + 1);
    gradient.setColorAt(0, cDrawingUtility::TransformColour(colour, -15, -60, -60, 0));
    gradient.setColorAt(1, cDrawingUtility::TransformColour(colour, 0, -100, 160, 0));
    return QBrush(gradient);
}

// The centred square of an image: side min(w, h), offset |w - h| / 2 along
// the longer side.
QRect CentredSquare(QSize size)
{
    const int w = size.width(), h = size.height();
    const int side = std::min(w, h);
    // An image 100 by 40 gives the square (30, 0, 40, 40). With an odd difference the integer
    // quotient leaves the spare pixel on the right or at the bottom.
    const int offset = std::abs(w - h) / 2;
    return w >= h ? QRect(offset, 0, side, side) : QRect(0, offset, side, side);
}

// Disc with a 1-px black edge in the colour, then the gloss over it.
QImage GlossyDisc(QSize size, const QColor& colour)
{
    QImage image = NewImage(size);
    // A QPainter cannot start on a null image, so this check has to come before the painter is
    // made.
    if (image.isNull())
        return image;
    const int w = size.width(), h = size.height();
    // Two pixels less than the shorter side leave room for the half of the pen that lies outside
    // the disc. For 20 by 20, d is 18 and the disc runs from 1 to 19.
    const int d = std::min(w, h) - 2;
    const QRectF disc(w / 2 - d / 2, h / 2 - d / 2, d, d);
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.setPen(SolidPen(BLACK, 1));
    painter.setBrush(colour);
    painter.drawEllipse(disc);
    // Centred just below the image's bottom left corner, so the light is strongest there. Beyond
    // radius d the gradient keeps its last colour, so the far side of the disc still gets the weak
    // white.
    QRadialGradient gloss(3, h + 3, d);
    gloss.setColorAt(0, WHITE_ALPHA_200);
    gloss.setColorAt(1, WHITE_ALPHA_50);
    QPainterPath discPath;
    discPath.addEllipse(disc);
    painter.fillPath(discPath, gloss);
    return image;
}

QColor DarkerHalfAlpha(const QColor& colour)
{
    // darker(200) halves the brightness but keeps the alpha, so the alpha is halved separately:
    // 255 becomes 127.
    QColor result = colour.darker(200);
    result.setAlpha(colour.alpha() / 2);
    return result;
}

} // namespace

QColor cBasicGraphicsFactory::GetBlockingLayerColour()
{
    return GREY_50_ALPHA_180;
}

QImage cBasicGraphicsFactory::ValueWidgetBase::GetPixmap(QSize size, QString style)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    const sBoxState state = BoxState(style);
    const QPainterPath path = ValueBoxPath(size);
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    // Three layers in order: the state's fill, the translucent shade that tints it, and the
    // border, which drawPath strokes after filling and so stays unshaded.
    painter.fillPath(path, state.mFill);
    painter.setPen(SolidPen(state.mBorder, 1.5));
    painter.setBrush(BoxShade(style, size));
    painter.drawPath(path);
    return image;
}

QImage cBasicGraphicsFactory::ListSelectionWidgetBase::GetPixmap(QSize size, QString)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    // The radius is more than half the height of the rectangle drawn; Qt limits it to that half,
    // so the ends are full half circles.
    const int radius = size.height() / 2;
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.setPen(SolidPen(GREY_30, 2));
    painter.setBrush(GREY_30);
    painter.drawRoundedRect(QRectF(1, 1, size.width() - 4, size.height() - 4), radius, radius);
    return image;
}

QImage cBasicGraphicsFactory::ListSelectionWidgetHandle::GetPixmap(QSize size, QString style)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.setPen(SolidPen(LIME_GREEN, 2));
    if (Has(style, "INACTIVE")) {
        QLinearGradient fill(size.width() / 2, 0, size.width() / 2, size.height());
        fill.setColorAt(0, PALE_GOLD);
        fill.setColorAt(1, GREY_130);
        painter.setBrush(fill);
    } else {
        painter.setBrush(Qt::NoBrush);
    }
    // The same inset rectangle as the base's, so a handle as high as the base lines up with its
    // edge.
    painter.drawEllipse(QRectF(1, 1, size.width() - 4, size.height() - 4));
    return image;
}

QImage cBasicGraphicsFactory::PanWidgetBase::GetPixmap(QSize size, QString style)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    const int w = size.width(), h = size.height();
    const sBoxState state = BoxState(style);
    const QPainterPath path = ValueBoxPath(size);
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    // Fill and shade come first and the border last of all, so the centre lines and letters lie
    // above the shade and the line ends run under the border.
    painter.fillPath(path, state.mFill);
    painter.fillPath(path, BoxShade(style, size));
    // A one-pixel line is sharp when its centre is at a half: heights 30 and 31 both give 15.5,
    // which covers pixel row 15 exactly.
    const double centreY = std::floor(h * 0.5) + 0.5;
    const double centreX = std::floor(w * 0.5) + 0.5;
    painter.setPen(QPen(WHITE, 1, Qt::DotLine));
    painter.drawLine(QPointF(0, centreY), QPointF(w, centreY));
    painter.setPen(QPen(WHITE, 1, Qt::SolidLine));
    painter.drawLine(QPointF(centreX, 0), QPointF(centreX, h));
    // "L" and "R" in the top corners, 4 px in from their sides, each centred
    // between the border (1.5 px) and the centre line. Placed by the ink of
    // the glyphs, so the letters move with the font's size instead of being
    // clipped to a fixed box.
    const QFont font = ScaledFont(nBasicGraphics::TWELVE_POINT_FONT);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    // tightBoundingRect is relative to the baseline origin, so left() and top() are taken off to
    // place the ink itself; top() is negative for these capitals. With h = 60 the room is 30.5 -
    // 0.5 - 1.5 = 28.5; ink 9 high with top -9 gives a baseline at 1.5 + 9.75 + 9 = 20.25.
    auto letter = [&](const QString& text, bool right) {
        const QRect ink = metrics.tightBoundingRect(text);
        const double x = right ? w - 4 - ink.width() - ink.left() : 4 - ink.left();
        const double room = centreY - 0.5 - 1.5;
        const double y = 1.5 + (room - ink.height()) / 2 - ink.top();
        painter.drawText(QPointF(x, y), text);
    };
    letter(QStringLiteral("L"), false);
    letter(QStringLiteral("R"), true);
    painter.strokePath(path, SolidPen(state.mBorder, 1.5));
    return image;
}

QImage cBasicGraphicsFactory::FaderKnob::GetPixmap(QSize size, QString)
{
    // The cap's colours, made once (thread-safe static initialisation).
    static const QColor EDGE(55, 56, 57);
    static const QColor OUTLINE(102, 102, 102);
    static const QColor CAP_BLACK = BLACK;
    static const QColor CAP_WHITE = WHITE;

    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    const double w = size.width(), h = size.height();
    QPainterPath cap;
    cap.addRoundedRect(QRectF(1, 1, w - 2, h - 2), 5, 5);
    // The gradient runs from y = 2 to h - 2. For a height of 104 that is 100 pixels, so the edge
    // tone reaches black at y = 22 and starts to return at y = 82.
    QLinearGradient fill(w * 0.5, 2, w * 0.5, h - 2);
    fill.setColorAt(0, EDGE);
    fill.setColorAt(0.2, CAP_BLACK);
    fill.setColorAt(0.8, CAP_BLACK);
    fill.setColorAt(1, EDGE);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(cap, fill);
    painter.setPen(SolidPen(CAP_WHITE, 3));
    // The white line spans the full width and must be drawn before the outline, which then covers
    // its ends.
    painter.drawLine(QPointF(0, h * 0.5), QPointF(w, h * 0.5));
    painter.strokePath(cap, SolidPen(OUTLINE, 2));
    return image;
}

QImage cBasicGraphicsFactory::FaderSlot::GetPixmap(QSize size, QString style)
{
    // An unknown style is only traced and the slot is still drawn, whereas TabBackground and
    // ButtonPixmap return a null image.
    if (!style.startsWith(QLatin1String("FADER_STYLE_DEFAULT")))
        TRACE_ERR("Unhandled Fader Style: %s", style.toLocal8Bit().constData());
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    QPainterPath slot;
    slot.addRoundedRect(QRectF(size.width() * 0.5 - 3, 0.5, 6, size.height() - 1), 3, 3);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(slot, BLACK);
    if (!Has(style, "INACTIVE")) {
        // Over the black slot, alpha 170 of 255 keeps two thirds of the orange, so the black fill
        // has to come first.
        QColor orange = ORANGE;
        orange.setAlpha(170);
        painter.fillPath(slot, orange);
    }
    return image;
}

QImage cBasicGraphicsFactory::TabBackground::GetPixmap(QSize size, QString style)
{
    QColor innerColour;
    if (Has(style, "INACTIVE"))
        innerColour = GREY_90;
    else if (Has(style, "ACTIVE"))
        innerColour = STEEL_BLUE;
    else {
        TRACE_ERR("Tab type not recognised! %s", style.toLocal8Bit().constData());
        return QImage();
    }
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    const int w = size.width(), h = size.height();
    QRectF outerRect(0, 0, w, h), innerRect(1, 1, w - 2, h - 2);
    // The rectangles reach 10 pixels past the bottom or the top of the image, so the corners and
    // rim on that side are clipped and the tab is open there. LEFT_EDGE is drawn as TOP_EDGE and
    // RIGHT_EDGE as BOTTOM_EDGE. For a height of 40 the outer outline runs from 0 to 50 in the
    // first case and from -10 to 40 in the second.
    if (Has(style, "TOP_EDGE") || Has(style, "LEFT_EDGE")) {
        outerRect = QRectF(0, 0, w, h + 10);
        innerRect = QRectF(1, 1, w - 2, h + 8);
    } else if (Has(style, "RIGHT_EDGE") || Has(style, "BOTTOM_EDGE")) {
        outerRect = QRectF(0, -10, w, h + 10);
        innerRect = QRectF(1, -9, w - 2, h + 8);
    }
    QPainterPath outer, inner;
    cDrawingUtility::DrawMajorMinorRoundedRect(outer, outerRect, 3, 10, false, true, false, true);
    cDrawingUtility::DrawMajorMinorRoundedRect(inner, innerRect, 2, 9, false, true, false, true);
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.fillPath(outer, STEEL_BLUE);
    painter.fillPath(inner, innerColour);
    // Darkens the open side of an inactive edge tab. The gradient starts at that side and has
    // faded after a fifth of its length: with h = 41 it spans 40 pixels and the shade covers 8. A
    // style with EDGE but no side word leaves shade without a direction, so it is not painted.
    if (Has(style, "INACTIVE") && Has(style, "EDGE")) {
        QLinearGradient shade;
        bool shaded = true;
        if (Has(style, "TOP") || Has(style, "LEFT"))
            shade = QLinearGradient(0, h - 1, 0, 0);
        else if (Has(style, "BOTTOM") || Has(style, "RIGHT"))
            shade = QLinearGradient(0, 0, 0, h - 1);
        else
            shaded = false;
        if (shaded) {
            shade.setColorAt(0, GREY_30);
            shade.setColorAt(0.2, TRANSPARENT);
            painter.fillPath(outer, shade);
        }
    }
    return image;
}

QImage cBasicGraphicsFactory::TabPane::GetPixmap(QSize size, QString style)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    QColor fill = STEEL_BLUE;
    // Without BORDER or a foreground option the brush is empty and the rim stays unpainted. A
    // foreground option gives a rim even when BORDER is absent.
    QBrush border = Has(style, "BORDER") ? QBrush(STEEL_BLUE) : QBrush();
    const sColourOptions options = ReadColourOptions(style);
    if (options.mHasBackground)
        fill = options.mBackground;
    if (options.mHasForeground)
        border = QBrush(options.mForeground);
    if (Has(style, "TRANSPARENT"))
        return image;
    int left, top, right, bottom;
    TabBarEdges(style, size, left, top, right, bottom);
    QPainterPath outer, inner;
    PaneOutlines(style, left, top, right, bottom, Has(style, "MAIN") ? 16 : 8, right - left,
                 outer, inner);
    QBrush fillBrush(fill);
    // The shade is derived from the fill after the options were read, so a style's own background
    // colour is shaded too.
    if (Has(style, "NORTH"))
        fillBrush = NorthGradient(fill, left, top, right);
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.fillPath(outer, border);
    painter.fillPath(inner, fillBrush);
    return image;
}

QImage cBasicGraphicsFactory::TabBar::GetPixmap(QSize size, QString)
{
    return NewImage(size);
}

QImage cBasicGraphicsFactory::ListboxBackground::GetPixmap(QSize size, QString)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.setPen(SolidPen(BLACK, 1));
    painter.setBrush(GREY_90);
    painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 5, 5);
    return image;
}

QImage cBasicGraphicsFactory::ListboxSlider::GetPixmap(QSize size, QString)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    // No stops of its own: black at the top to white at the bottom.
    QLinearGradient fill(size.width() / 2, 0, size.width() / 2, size.height());
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.setPen(SolidPen(BLACK, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), 5, 5);
    return image;
}

QImage cBasicGraphicsFactory::ListboxSliderGroove::GetPixmap(QSize size, QString)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    const int w = size.width(), h = size.height();
    const double r = (w - 2) / 2.0;
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.setBrush(Qt::NoBrush);
    // Each half of the outline is drawn under its own clip, green on the left and grey on the
    // right. With w = 20 the left stroke covers x = 0 to 2 and the right one, shifted by a pixel,
    // 18 to 20.
    painter.setClipRect(QRect(0, 0, w / 2, h));
    painter.setPen(SolidPen(LIME_GREEN, 2));
    painter.drawRoundedRect(QRectF(1, 1, w - 3, h - 2), r, r);
    painter.setClipRect(QRect(w / 2, 0, w, h));
    painter.setPen(SolidPen(GREY_90, 2));
    painter.drawRoundedRect(QRectF(2, 1, w - 3, h - 2), r, r);
    // The clip still covers just the right half and must go before the inside, x = 2 to 18 in the
    // same example, is filled across both halves.
    painter.setClipping(false);
    QPainterPath inside;
    inside.addRoundedRect(QRectF(2, 0, w - 4, h), r, r);
    painter.fillPath(inside, GREY_30);
    return image;
}

QImage cBasicGraphicsFactory::ListboxItemBackground::GetPixmap(QSize size, QString)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    const int w = size.width(), h = size.height();
    QPainterPath outer;
    outer.addRoundedRect(QRectF(0, 0, w, h), 5, 5);
    // No stops of its own: black at the left to white at the right.
    QLinearGradient fill(0, h / 2, w, h / 2);
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.fillPath(outer, fill);
    painter.setPen(SolidPen(GREY_189, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2-pixel pen centred 3 pixels in covers 2 to 4, so a 2-pixel margin of the gradient stays
    // visible outside the frame.
    painter.drawRoundedRect(QRectF(3, 3, w - 6, h - 6), 3, 3);
    return image;
}

QImage cBasicGraphicsFactory::ListboxItemOverlay::GetPixmap(QSize size, QString style)
{
    QColor colour;
    // The first match decides: a style with both ACTIVE and HIGHLIGHTED gets the half-transparent
    // orange.
    if (Has(style, "INACTIVE"))
        colour = WHITE_ALPHA_100;
    else if (Has(style, "ACTIVE")) {
        colour = ORANGE;
        colour.setAlpha(128);
    } else if (Has(style, "HIGHLIGHTED"))
        colour = WHITE_ALPHA_100;
    else {
        TRACE_ERR("Unhandled GraphicsType: %s", style.toLocal8Bit().constData());
        return QImage();
    }
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, size.width(), size.height()), 5, 5);
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.fillPath(path, colour);
    return image;
}

QImage cBasicGraphicsFactory::PageControlBackground::GetPixmap(QSize size, QString)
{
    QImage image = NewImage(size);
    if (!image.isNull())
        image.fill(BLACK);
    return image;
}

QImage cBasicGraphicsFactory::PageControlPip::GetPixmap(QSize size, QString style)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Has(style, "OFF") ? GREY_90 : GREY_189);
    painter.drawEllipse(QRectF(0, 0, size.width(), size.height()));
    return image;
}

QImage cBasicGraphicsFactory::ButtonPixmap::GetPixmap(QSize size, QString style)
{
    struct sFamily {
        const char* mPrefix;
        const QColor* mColour;
    };
    static const sFamily families[] = {
        {"BASIC_GREY_RECT_BUTTON", &GREY_130}, {"BASIC_YELLOW_RECT_BUTTON", &LEMON_YELLOW},
        {"BASIC_RED_RECT_BUTTON", &RED},       {"BASIC_BLUE_RECT_BUTTON", &STEEL_BLUE},
        {"BASIC_GREEN_RECT_BUTTON", &GREEN},
    };
    for (const sFamily& family : families) {
        // The family name must open the style; marks such as *DOWN* or *OFF* have to follow it, or
        // the prefix test fails.
        if (style.startsWith(QLatin1String(family.mPrefix)))
            return CreateBasicButtonPixmap(size, style, *family.mColour);
    }
    TRACE_ERR("Unhandled Switch Style: %s", style.toLocal8Bit().constData());
    return QImage();
}

QImage cBasicGraphicsFactory::CreateBasicButtonPixmap(QSize size, QString style, QColor colour)
{
    // The two marks are handled by recursion: strip the mark from this copy of the style, have
    // GetPixmap draw the rest, then alter that image. BASIC_RED_RECT_BUTTON*DOWN**DISABLED* is
    // drawn plain, then disabled, then passed to CreateDownFromUp. remove() takes out every
    // occurrence, which ends the recursion. Each mark needs its own two asterisks, since removing
    // one mark takes both of its own.
    if (Has(style, "*DOWN*")) {
        style.remove(QStringLiteral("*DOWN*"));
        return CreateDownFromUp(ButtonPixmap::GetPixmap(size, style), 0.95f);
    }
    if (Has(style, "*DISABLED*")) {
        style.remove(QStringLiteral("*DISABLED*"));
        return CreateDisabledFromUp(ButtonPixmap::GetPixmap(size, style));
    }
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    const int w = size.width(), h = size.height();

    QColor under;
    QLinearGradient body;
    // Off: darker(450) divides the brightness by 4.5 and the lower end is divided by a further 5,
    // both at alpha 128 because darker keeps the alpha, so the black underneath shows through. On:
    // the body starts opaque at the top left and falls to half brightness at the bottom right.
    if (Has(style, "*OFF*")) {
        under = BLACK;
        QColor start = colour.darker(450);
        start.setAlpha(128);
        body = QLinearGradient(w / 2, 0, w / 2, h);
        body.setColorAt(0, start);
        body.setColorAt(1, start.darker(500));
    } else {
        under = WHITE_ALPHA_190;
        QColor start = colour;
        start.setAlpha(255);
        body = QLinearGradient(0, 0, w, h);
        body.setColorAt(0, start);
        body.setColorAt(1, colour.darker(200));
    }

    QPainterPath shape;
    const QRectF rect(0.5, 0.5, w - 1, h - 1);
    if (Has(style, "_RECT_"))
        shape.addRoundedRect(rect, h / 5, h / 5);
    else if (Has(style, "_OVAL_"))
        shape.addEllipse(rect);

    // The gloss weakens from the top to the middle; below that the gradient keeps its last colour,
    // so the lower half carries an even, fainter white.
    QLinearGradient gloss(w / 2, 0, w / 2, h / 2);
    gloss.setColorAt(0, WHITE_ALPHA_180);
    gloss.setColorAt(1, WHITE_ALPHA_90);

    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.fillPath(shape, under);
    // The pen takes the body's gradient here instead of being left out, so the button keeps the
    // outer size of one with a black border.
    if (Has(style, "_NO_BORDER_"))
        painter.setPen(QPen(QBrush(body), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    else
        painter.setPen(SolidPen(BLACK, 1));
    painter.setBrush(body);
    painter.drawPath(shape);
    painter.fillPath(shape, gloss);
    return image;
}

QImage cBasicGraphicsFactory::CreateDownFromUp(QImage up, float scale)
{
    QImage image = NewImage(up.size());
    if (image.isNull() || up.isNull())
        return image;
    const int w = up.width(), h = up.height();
    const int scaledWidth = static_cast<int>(std::lround(w * scale));
    const int scaledHeight = static_cast<int>(std::lround(h * scale));
    QPainter painter(&image);
    painter.drawImage(w / 2 - scaledWidth / 2, h / 2 - scaledHeight / 2, up);
    return image;
}

QImage cBasicGraphicsFactory::CreateDisabledFromUp(QImage up)
{
    QImage mask = NewImage(up.size());
    if (mask.isNull() || up.isNull())
        return mask;
    {
        // SourceIn keeps the grey only where the button has been drawn and multiplies its alpha by
        // the button's, so clear pixels stay clear and a half-covered edge pixel gets half the
        // grey. The block ends this painter before mask is read as a source.
        QPainter painter(&mask);
        painter.drawImage(0, 0, up);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(mask.rect(), GREY_50_ALPHA_180);
    }
    QImage result = NewImage(up.size());
    QPainter painter(&result);
    painter.drawImage(0, 0, up);
    painter.drawImage(0, 0, mask);
    return result;
}

QImage cBasicGraphicsFactory::Panel::GetPixmap(QSize size, QString style)
{
    QImage image = CreatePanelBackground(size, style);
    // TITLE is also found in TITLEBAR, so a style with that word gets both the title-bar corners
    // and the bar on top. A TRANSPARENT background comes back unpainted but not null, so the bar
    // is still added to it.
    if (image.isNull() || !Has(style, "TITLE"))
        return image;
    const QImage titleBar = CreatePanelTitleBar(size, style);
    QPainter painter(&image);
    painter.drawImage(0, 0, titleBar);
    return image;
}

QImage cBasicGraphicsFactory::CreatePanelBackground(QSize size, QString style)
{
    QBrush background(GREY_30);
    QBrush foreground(STEEL_BLUE);
    const sColourOptions options = ReadColourOptions(style);
    if (options.mHasBackground)
        background = QBrush(options.mBackground);
    if (options.mHasForeground)
        foreground = QBrush(options.mForeground);
    const int radius = Has(style, "MAIN") ? 16 : 8;

    QImage image = NewImage(size);
    if (image.isNull() || Has(style, "TRANSPARENT"))
        return image;
    int left, top, right, bottom;
    TabBarEdges(style, size, left, top, right, bottom);
    QPainterPath outer, inner;
    PaneOutlines(style, left, top, right, bottom, radius, right - left - 1, outer, inner);
    if (Has(style, "NORTH"))
        background = NorthGradient(background.color(), left, top, right - 1);
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    // Unlike the tab pane, a panel has a rim by default: STEEL_BLUE unless the style gives a
    // foreground colour.
    painter.fillPath(outer, foreground);
    painter.fillPath(inner, background);
    return image;
}

QImage cBasicGraphicsFactory::CreatePanelTitleBar(QSize size, QString style)
{
    // Only the width comes from the panel; the height is fixed at 40, and a lower panel cuts the
    // bar off when it is drawn there.
    const QSize barSize(size.width(), 40);
    QImage image = NewImage(barSize);
    if (image.isNull())
        return image;
    QColor foreground = STEEL_BLUE;
    const QString part = ColourOptionsPart(style);
    if (!part.isEmpty()) {
        // Reads the foreground alone: the bar's rim can follow the panel's, while its inside stays
        // GREY_30 whatever background the style gives.
        const QRegularExpression option(QStringLiteral("-FGCOLOUR:(?<fgcolour>#[\\S]*?)-"));
        QRegularExpressionMatchIterator it = option.globalMatch(part);
        while (it.hasNext()) {
            const QString text = it.next().captured(QStringLiteral("fgcolour"));
            if (!text.isEmpty())
                foreground = QColor(text);
        }
    }
    const int w = size.width();
    QPainterPath outer, inner;
    cDrawingUtility::DrawMajorMinorRoundedRect(outer, QRectF(0, 0, w, 40), 3, 10, false, true,
                                               false, true);
    cDrawingUtility::DrawMajorMinorRoundedRect(inner, QRectF(1, 1, w - 2, 38), 2, 9, false, true,
                                               false, true);
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.fillPath(outer, foreground);
    painter.fillPath(inner, GREY_30);
    return image;
}

QImage cBasicGraphicsFactory::Rotary::GetPixmap(QSize size, QString style)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    QColor outerColour = GREY_30, innerColour = GREY_90;
    // *DISABLED* takes precedence over the colour words, but *ON* is tested on its own afterwards
    // and so turns the ring orange on a disabled rotary too.
    if (Has(style, "*DISABLED*")) {
        outerColour = BLACK;
        innerColour = GREY_30;
    } else if (Has(style, "YELLOW"))
        innerColour = LEMON_YELLOW;
    else if (Has(style, "RED"))
        innerColour = RED;
    else if (Has(style, "BLUE"))
        innerColour = STEEL_BLUE;
    else if (Has(style, "GREEN"))
        innerColour = GREEN;
    if (Has(style, "*ON*"))
        outerColour = ORANGE;
    const QRectF square(CentredSquare(size));
    QPainterPath outer, inner;
    outer.addEllipse(square);
    inner.addEllipse(cDrawingUtility::ShrunkRectF(square, 2));
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.fillPath(outer, outerColour);
    painter.fillPath(inner, innerColour);
    return image;
}

QImage cBasicGraphicsFactory::RotaryDial::GetPixmap(QSize size, QString)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    const QRect square = CentredSquare(size);
    const int x = square.x(), y = square.y(), s = square.width();
    QPainterPath clip;
    // The same shrunk circle as Rotary's inner disc, so a pointer drawn over a rotary of equal
    // size stops at the ring.
    clip.addEllipse(cDrawingUtility::ShrunkRectF(QRectF(square), 2));
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.setClipPath(clip);
    painter.setPen(SolidPen(BLACK, 2));
    // The length comes from the image height, not from the square: an image 60 by 40 has its
    // square at x = 10, and the line goes from (30, 0) to (30, 14), less what the clip removes.
    painter.drawLine(QPointF(x + s / 2, y), QPointF(x + s / 2, y + 0.35 * size.height()));
    return image;
}

QImage cBasicGraphicsFactory::ProgressBar::GetPixmap(QSize size, QString)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    // Inset by 2 pixels, so a frame of ProgressBarBackground stays visible when both are drawn at
    // the same size.
    painter.fillRect(QRect(2, 2, size.width() - 4, size.height() - 4), SILVER);
    return image;
}

QImage cBasicGraphicsFactory::ProgressBarBackground::GetPixmap(QSize size, QString)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.fillRect(QRect(0, 0, size.width(), size.height()), GREY_29);
    return image;
}

QImage cBasicGraphicsFactory::FlickablePagerDot::GetPixmap(QSize size, QString style)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.setPen(Qt::NoPen);
    // OFF must open the style here, whereas PageControlPip finds it anywhere.
    painter.setBrush(style.startsWith(QLatin1String("OFF")) ? SILVER.darker(200) : SILVER);
    painter.drawEllipse(QRectF(0, 0, size.width(), size.height()));
    return image;
}

QImage cBasicGraphicsFactory::EditorArrow::GetPixmap(QSize size, QString style)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    const double w = size.width(), h = size.height();
    QPainterPath arrow;
    // A style without UP points down. For 20 by 12 that is the triangle (1.5, 1.5), (18.5, 1.5),
    // (10, 10.5); the last lineTo returns to the first point, so the outline has all three sides.
    if (Has(style, "UP")) {
        arrow.moveTo(1.5, h - 1.5);
        arrow.lineTo(w - 1.5, h - 1.5);
        arrow.lineTo(w / 2, 1.5);
        arrow.lineTo(1.5, h - 1.5);
    } else {
        arrow.moveTo(1.5, 1.5);
        arrow.lineTo(w - 1.5, 1.5);
        arrow.lineTo(w / 2, h - 1.5);
        arrow.lineTo(1.5, 1.5);
    }
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.setPen(QPen(QBrush(CERULEAN), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
    // DISABLED does not contain ENABLED, so a disabled arrow keeps the outline only.
    if (Has(style, "ENABLED"))
        painter.fillPath(arrow, CERULEAN);
    return image;
}

QImage cBasicGraphicsFactory::SelectionGlow::GetPixmap(QSize size, QString style)
{
    QImage image = NewImage(size);
    const double w = size.width(), h = size.height();
    if (Has(style, "ROTARY")) {
        if (image.isNull())
            return image;
        const double scale = cScreenScaling::GetScalingFactor();
        // The colours run between two circles about the centre. For a width of 100 and a scale of
        // 1 the inner has radius 50 - 20 = 30 and the outer 50, so the glow fades over 20 pixels,
        // with its middle stop at radius 40.
        QRadialGradient glow(QPointF(w / 2, h / 2), w / 2, QPointF(w / 2, h / 2),
                             w / 2 - 20 * scale);
        glow.setColorAt(0, cDrawingUtility::TransformColour(AMBER, 0, 0, 0, -80));
        glow.setColorAt(0.5, cDrawingUtility::TransformColour(AMBER, 0, 0, 0, -200));
        glow.setColorAt(1, TRANSPARENT);
        QPainter painter(&image);
        cDrawingUtility::SetHighQuality(painter);
        painter.fillRect(QRect(0, 0, size.width(), size.height()), glow);
    } else if (Has(style, "PAN")) {
        // The pan glow picture is not among the resources: a picture that
        // does not load leaves the glow transparent.
        const QImage picture(QStringLiteral("://Buttons/PanGlow.png"));
        if (image.isNull() || picture.isNull())
            return image;
        const double scale = cScreenScaling::GetScalingFactor();
        const QImage scaled =
            picture.scaled(static_cast<int>(scale * picture.width()),
                           static_cast<int>(scale * picture.height()), Qt::IgnoreAspectRatio,
                           Qt::FastTransformation);
        QPainter painter(&image);
        cDrawingUtility::SetHighQuality(painter);
        // A scaled picture larger than the image gets a negative offset and is cropped equally on
        // both sides: 80 in 60 starts at -10.
        painter.drawImage((size.width() - scaled.width()) / 2,
                          (size.height() - scaled.height()) / 2, scaled);
    } else {
        // An unknown style is traced and returns the image unpainted.
        TRACE_ERR("Unkown style \"%s\"", style.toLocal8Bit().constData());
    }
    return image;
}

QImage cBasicGraphicsFactory::LED::GetPixmap(QSize size, QString style)
{
    QColor colour = LED_RED;
    if (Has(style, "GREEN"))
        colour = LED_GREEN;
    else if (Has(style, "YELLOW"))
        colour = LED_YELLOW;
    // The lamp is unlit unless the style says *ON*, the opposite default to RadioButton, which is
    // lit unless the style says *OFF*.
    if (!Has(style, "*ON*"))
        colour = DarkerHalfAlpha(colour);
    return GlossyDisc(size, colour);
}

QImage cBasicGraphicsFactory::RadioButton::GetPixmap(QSize size, QString style)
{
    QColor colour = SKY_BLUE;
    if (Has(style, "*OFF*")) {
        colour = PEWTER_GREY;
        colour.setAlpha(PEWTER_GREY.alpha() / 2);
    }
    return GlossyDisc(size, colour);
}

QImage cBasicGraphicsFactory::Icon::GetPixmap(QSize size, QString)
{
    return NewImage(size);
}

QImage cBasicGraphicsFactory::Cell::GetPixmap(QSize size, QString style)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    const double w = size.width(), h = size.height();
    QPainterPath outer, inner;
    outer.addRoundedRect(QRectF(0, 0, w, h), 4, 4);
    inner.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
    QPainter painter(&image);
    cDrawingUtility::SetHighQuality(painter);
    painter.fillPath(outer, GREY_30);
    painter.fillPath(inner, Has(style, "INACTIVE") ? GREY_37 : GREY_189);
    if (Has(style, "STEREO")) {
        QFont font = ScaledFont(nBasicGraphics::LARGE_BOLD_FONT);
        // The letters grow with the cell: at h = 40 the factor is 0.03 * 40 = 1.2.
        font.setPointSizeF(font.pointSizeF() * 0.03 * h);
        painter.setFont(font);
        painter.setPen(GREY_30);
        // Two equal boxes side by side: w = 81 gives half = 40, with L centred in 0.5 to 40.5 and
        // R in 40.5 to 80.5.
        const double half = (w - 1) / 2;
        painter.drawText(QRectF(0.5, 0.5, half, h - 1), Qt::AlignCenter, QStringLiteral("L"));
        painter.drawText(QRectF(0.5 + half, 0.5, half, h - 1), Qt::AlignCenter,
                         QStringLiteral("R"));
    }
    return image;
}

QImage cBasicGraphicsFactory::FaderBackground::GetPixmap(QSize size, QString style)
{
    QImage image = NewImage(size);
    if (image.isNull())
        return image;
    image.fill(BLACK);
    if (!style.startsWith(QLatin1String("FADER_STYLE_EDITOR_FADER")) || !Has(style, "SCALE"))
        return image;

    const QStringList sections = style.split(QLatin1String("**"));
    // The numbers stand between double asterisks after the name: in
    // FADER_STYLE_EDITOR_FADER_SCALE**0.5**0**40, section 1 gives s = 0.5 and section 3 gives t =
    // 40. A missing or unreadable section counts as 0.
    auto number = [&](int index) {
        return index < sections.size() ? sections.at(index).trimmed().toDouble() : 0.0;
    };
    const double s = number(1);
    const double t = number(3);
    QFont font = ScaledFont(nBasicGraphics::LARGE_FONT);
    int pixelSize = static_cast<int>(32 * s);
    // QFont does not accept a pixel size of zero or less, so a missing or tiny s falls back to 10;
    // s = 0.5 gives 16.
    if (pixelSize < 1)
        pixelSize = 10;
    font.setPixelSize(pixelSize);
    const int d = pixelSize;
    // Made after setPixelSize, because the metrics describe the font as it is at this moment.
    const QFontMetrics metrics(font);
    auto width = [&](const char* text) {
        return metrics.horizontalAdvance(QString::fromLatin1(text));
    };
    // Half of t is kept free at the top and half at the bottom. With a height of 390 and t = 40, n
    // is 350 and top is 20, so a seventh is 50 pixels: 10 lies at 20, 0 at 70, -20 at 170 and -40
    // at 270.
    const double n = size.height() - t;
    const double top = t / 2;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    painter.setPen(QPen(WHITE, 1));
    // The box reaches d above and below y, which centres the text on its mark.
    auto label = [&](const char* text, double y, int boxWidth) {
        painter.drawText(QRectF(0, y - d, boxWidth, 2 * d), Qt::AlignCenter,
                         QString::fromLatin1(text));
    };
    const double y10 = top, y0 = top + n / 7, y20 = top + 3 * n / 7, y40 = top + 5 * n / 7;
    label("10", y10, width("10"));
    // Uses the width of 10, so that the 0 is centred beneath it.
    label("0", y0, width("10"));
    label("-20", y20, width("-20"));
    label("-40", y40, width("-40"));
    auto tick = [&](double fromX, double toX, double y) {
        painter.drawLine(QPointF(fromX, y), QPointF(toX, y));
    };
    tick(width("10") + 5 * s, 55 * s, y10);
    // A 0 centred in the width of 10 ends at the mean of the two widths: with 10 and 20 that is
    // 15, and the tick starts 5 * s beyond it like the other labelled ones.
    tick((width("0") + width("10")) / 2 + 5 * s, 55 * s, y0);
    tick(width("-20") + 5 * s, 55 * s, y20);
    tick(width("-40") + 5 * s, 55 * s, y40);
    // Shorter ticks without labels for the steps between: in the example above 2, 4 and 6 sevenths
    // fall at 120, 220 and 320, which are -10, -30 and -50 on the scale.
    for (int k : {2, 4, 6})
        tick(width("-40") + 12 * s, 48 * s, top + k * n / 7);
    return image;
}
