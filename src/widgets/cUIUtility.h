#pragma once
// Static helpers of the QWidget controls: number padding, key labels, hit
// tests near an edge, distances, a point's place relative to a rectangle,
// transparency, child deletion, object paths, pastel colours and touch to
// mouse translation. GUI thread.

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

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
