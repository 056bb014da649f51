#pragma once
// Static helpers of the QWidget controls: number padding, key labels, hit
// tests near an edge, distances, a point's place relative to a rectangle,
// transparency, child deletion, object paths, pastel colours and touch to
// mouse translation. GUI thread.

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

struct sFontStyle;
class cLabeledComponent;
class cTextDisplay;
class QMouseEvent;
class QObject;
class QTouchEvent;
class QWidget;

class cUIUtility
{
public:
    enum eAlignment {
        ALIGN_LEFT = 0,
        ALIGN_CENTRE = 1,
        ALIGN_RIGHT = 2,
    };

    // How far a point lies outside a rectangle, and the nearest point of the
    // rectangle relative to its top-left corner.
    struct sLocationDelta {
        int mDistance;
        int mNearestX;
        int mNearestY;
    };

    // Right-justifies the digits of the integer part to width with '0',
    // keeping a leading minus in front; truncate cuts longer digits.
    static QString PadNumberString(QString number, int width, bool truncate);

    static QString GetKeyboardButtonLabel(unsigned keyCode);

    // A labelled component made in the widget's place: a child of the
    // widget's parent at the widget's geometry, with the text above the
    // widget (spacing 2). The second form first fixes the widget's size.
    static cLabeledComponent* Label(QWidget* widget, QString text, const sFontStyle& style);
    static cLabeledComponent* Label(QWidget* widget, QString text, const sFontStyle& style,
                                    QSize size);

    // Places two text displays side by side, each at its size hint, on one
    // text baseline: the first is centred vertically in area and the one of
    // the smaller ascent moves down by the difference. The pair starts at
    // area's left edge, is centred, or ends at its right edge. A null
    // display is not placed.
    static void LayoutTwinTextDisplays(QRect area, cTextDisplay* first, cTextDisplay* second,
                                       eAlignment alignment);

    static bool IsNearBounds(QRect rect, const QPoint& point, int margin);
    static bool IsNearBounds(QWidget* widget, QMouseEvent* event);

    static double Distance(double x1, double y1, double x2, double y2);
    static int DistanceInt(int x1, int y1, int x2, int y2);

    static sLocationDelta GetFullLocationDelta(const QPoint& point, QRect rect);
    static sLocationDelta GetLocationDelta(const QPoint& point, QRect rect);

    static void SetTransparent(QWidget* widget);
    static void DeleteAllChildren(QWidget* widget);
    static QString PrintObjectParentPath(QObject* object);
    static QColor GetPastel(QColor& colour, int amount);

    // A new mouse event that the caller owns; null for a non-touch event.
    static QMouseEvent* SynthesiseMouseEvent(QTouchEvent* event);
};
