/*
 * Helpers shared by the widgets: they format numbers and key labels, place paired texts, measure
 * how far a point lies from a rectangle, alter or empty widgets and turn touches into mouse
 * events. They keep no state between calls, so their order does not matter. Bad input mostly ends
 * in an early return with null, false or no action, in some cases with a trace. cTwinTextLayout
 * relies on LayoutTwinTextDisplays for its whole geometry.
 */
#include "cUIUtility.h"

#include "ColourPalette.h"
#include "TBNetTrace.h"
#include "cLabeledComponent.h"
#include "cTextDisplay.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QStringList>
#include <QTouchEvent>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

QString cUIUtility::PadNumberString(QString number, int width, bool truncate)
{
    // Only the digits before the point and after the minus sign are padded, so the sign does not
    // count towards the width: "-7.5" at width 3 becomes "-007.5". With truncate, longer digits
    // keep their leading part: "1234" becomes "123".
    QStringList parts = number.split(QLatin1Char('.'));
    QStringList integerParts = parts.first().split(QLatin1Char('-'));
    integerParts.last() = integerParts.last().rightJustified(width, QLatin1Char('0'), truncate);
    parts.first() = integerParts.join(QLatin1Char('-'));
    return parts.join(QLatin1Char('.'));
}

QString cUIUtility::GetKeyboardButtonLabel(unsigned keyCode)
{
    switch (keyCode) {
    case Qt::Key_Tab:
        return QCoreApplication::translate("QCoreApplication", "Tab", "Keyboard");
    case Qt::Key_Backspace:
        return QCoreApplication::translate("QCoreApplication", "Backspace", "Keyboard");
    case Qt::Key_Return:
        return QCoreApplication::translate("QCoreApplication", "Return", "Keyboard");
    case Qt::Key_Shift:
        return QCoreApplication::translate("QCoreApplication", "Shift", "Keyboard");
    case Qt::Key_Control:
        return QCoreApplication::translate("QCoreApplication", "Ctrl", "Keyboard");
    case Qt::Key_Alt:
        return QCoreApplication::translate("QCoreApplication", "Alt", "Keyboard");
    case Qt::Key_CapsLock:
        return QCoreApplication::translate("QCoreApplication", "Caps", "Keyboard");
    default:
        break;
    }
    // In this range Qt's key codes equal the ASCII codes, so the character itself is the text to
    // translate: 65 gives "A".
    if (keyCode >= 32 && keyCode <= 126)
        return QCoreApplication::translate(
            "QCoreApplication", QString(QChar(static_cast<ushort>(keyCode))).toLatin1().constData(),
            "Keyboard");
    TRACE_ERR("%d is an unknown key Id", static_cast<int>(keyCode));
    return QString();
}

cLabeledComponent* cUIUtility::Label(QWidget* widget, QString text, const sFontStyle& style)
{
    if (!widget)
        return nullptr;
    auto* labelled = new cLabeledComponent(widget->parentWidget());
    // The wrapper takes over the widget's place, so the geometry is read before Init gets the
    // widget.
    labelled->setGeometry(widget->geometry());
    labelled->Init(text, style, widget, 2, LABEL_ABOVE);
    return labelled;
}

cLabeledComponent* cUIUtility::Label(QWidget* widget, QString text, const sFontStyle& style,
                                     QSize size)
{
    if (!widget)
        return nullptr;
    // Fixing the size first resizes the widget, so the wrapper made below starts from the new
    // geometry.
    widget->setFixedSize(size);
    return Label(widget, text, style);
}

void cUIUtility::LayoutTwinTextDisplays(QRect area, cTextDisplay* first, cTextDisplay* second,
                                        eAlignment alignment)
{
    const QSize firstSize = first ? first->sizeHint() : QSize(0, 0);
    const QSize secondSize = second ? second->sizeHint() : QSize(0, 0);
    const int width = firstSize.width() + secondSize.width();
    int x = 0;
    switch (alignment) {
    case ALIGN_LEFT:
        x = area.left();
        break;
    case ALIGN_CENTRE:
        // Both texts are centred as one block: an area from 10, 100 wide, with texts of 30 and 12
        // puts the first at 10 + (100 - 42) / 2 = 39 and the second at 69. A block wider than the
        // area sticks out on both sides.
        x = area.left() + (area.width() - width) / 2;
        break;
    case ALIGN_RIGHT:
        x = area.left() + area.width() - width;
        break;
    default:
        TRACE_ERR("Unhandled enum value");
        break;
    }
    const int centredHeight = first ? firstSize.height() : secondSize.height();
    int firstY = area.top() + (area.height() - centredHeight) / 2;
    int secondY = firstY;
    if (first && second) {
        // The text with the smaller ascent moves down until the baselines meet. If both start at y
        // = 10 with ascents 16 and 10, the second moves to 16 and both baselines lie at 26.
        const int firstAscent = first->GetAscent();
        const int secondAscent = second->GetAscent();
        if (firstAscent < secondAscent)
            firstY += secondAscent - firstAscent;
        else
            secondY += firstAscent - secondAscent;
    }
    if (first)
        first->setGeometry(QRect(QPoint(x, firstY), firstSize));
    if (second)
        second->setGeometry(QRect(QPoint(x + firstSize.width(), secondY), secondSize));
}

bool cUIUtility::IsNearBounds(QRect rect, const QPoint& point, int margin)
{
    return rect.adjusted(-margin, -margin, margin, margin).contains(point);
}

bool cUIUtility::IsNearBounds(QWidget* widget, QMouseEvent* event)
{
    if (!widget || !event)
        return false;
    // localPos is relative to the widget, so it is compared with rect() and not with geometry(),
    // which is relative to the parent.
    return IsNearBounds(widget->rect(), event->localPos().toPoint(), 20);
}

double cUIUtility::Distance(double x1, double y1, double x2, double y2)
{
    return std::hypot(x2 - x1, y2 - y1);
}

int cUIUtility::DistanceInt(int x1, int y1, int x2, int y2)
{
    // Rounds to the nearest integer: an offset of (2, 2) is 2.83 and gives 3, while (1, 1) is 1.41
    // and gives 1.
    return static_cast<int>(std::floor(Distance(x1, y1, x2, y2) + 0.5));
}

cUIUtility::sLocationDelta cUIUtility::GetFullLocationDelta(const QPoint& point, QRect rect)
{
    const int w = rect.width(), h = rect.height();
    // An empty rectangle reports the largest distance, so it loses any comparison for the nearest
    // one.
    if (w <= 0 || h <= 0)
        return {INT_MAX, INT_MAX, INT_MAX};
    const int dx = point.x() - rect.left();
    const int dy = point.y() - rect.top();
    // Distance outside on each axis, to the left/top edge or to the line
    // just past the right/bottom edge.
    const int outX = dx < 0 ? -dx : (dx > w ? dx - w : 0);
    const int outY = dy < 0 ? -dy : (dy > h ? dy - h : 0);
    int distance = 0;
    // The root is needed only when the point is outside on both axes. For a 10x10 rectangle at the
    // origin, (13, 14) is 3 and 4 away and gives 5, while (13, 5) gives simply 3.
    if (outX && outY)
        distance = DistanceInt(0, 0, outX, outY);
    else
        distance = outX + outY;
    // The last two values are the nearest position inside, relative to the top left corner; (13,
    // 14) in that example becomes (9, 9).
    return {distance, std::clamp(dx, 0, w - 1), std::clamp(dy, 0, h - 1)};
}

cUIUtility::sLocationDelta cUIUtility::GetLocationDelta(const QPoint& point, QRect rect)
{
    return GetFullLocationDelta(point, rect);
}

void cUIUtility::SetTransparent(QWidget* widget)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(nPalette::TRANSPARENT));
    widget->setPalette(palette);
}

void cUIUtility::DeleteAllChildren(QWidget* widget)
{
    if (!widget)
        return;
    // A deleted child removes itself from the list, so the list is fetched anew on each pass
    // instead of being iterated. A layout is a child too and goes with the rest.
    while (!widget->children().isEmpty())
        delete widget->children().first();
}

QString cUIUtility::PrintObjectParentPath(QObject* object)
{
    QStringList names;
    for (QObject* at = object; at; at = at->parent()) {
        if (at->objectName().isEmpty())
            TRACE_ERR("Invalid Object Path: Empty object name in path");
        // The walk runs from the object up to its root, so prepending puts the root first, as in
        // "Root.Panel.Button". An unnamed object leaves an empty part, "Root..Button".
        names.prepend(at->objectName());
    }
    return names.join(QLatin1Char('.'));
}

QColor cUIUtility::GetPastel(QColor& colour, int amount)
{
    // Only the upper end is limited, so amount must not push a channel below 0: (200, 100, 50)
    // with 80 gives (255, 180, 130). The result is opaque whatever the alpha of the input.
    return QColor(std::min(colour.red() + amount, 255), std::min(colour.green() + amount, 255),
                  std::min(colour.blue() + amount, 255), 255);
}

QMouseEvent* cUIUtility::SynthesiseMouseEvent(QTouchEvent* event)
{
    if (!event || event->touchPoints().isEmpty()) {
        TRACE_ERR("Not a touch event");
        return nullptr;
    }
    // Only the first touch point counts; further fingers are ignored. The event returned below is
    // allocated with new and has no owner, so the caller must delete it or hand it over.
    const QPointF position = event->touchPoints().first().pos();
    switch (event->type()) {
    case QEvent::TouchBegin:
        return new QMouseEvent(QEvent::MouseButtonPress, position, Qt::LeftButton, Qt::LeftButton,
                               event->modifiers());
    case QEvent::TouchUpdate:
        // A move has no button that changed, but the left one is still held. The release below is
        // the reverse: left changed and none remains down.
        return new QMouseEvent(QEvent::MouseMove, position, Qt::NoButton, Qt::LeftButton,
                               event->modifiers());
    case QEvent::TouchEnd:
        return new QMouseEvent(QEvent::MouseButtonRelease, position, Qt::LeftButton,
                               Qt::NoButton, event->modifiers());
    default:
        TRACE_ERR("Not a touch event");
        return nullptr;
    }
}
