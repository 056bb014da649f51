#pragma once
// Painting helpers shared by the graphics factory and the widget library.
// Every helper is static and keeps no state and runs on any thread (the
// factory calls them on the QML image-loading thread). Update, built with
// the widget library, checks and repaints on the widget's own thread; the
// widget must not be deleted while the call is being made.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QSize>

class QPainter;
class QWidget;

class cDrawingUtility
{
public:
    // Quadrants of a circle on screen (y grows downwards).
    // A fixed type: a caller's stray value stays a value the draw calls can refuse.
    enum eEllipseSector : int {
        SECTOR_TOP_LEFT = 0,
        SECTOR_TOP_RIGHT = 1,
        SECTOR_BOTTOM_RIGHT = 2,
        SECTOR_BOTTOM_LEFT = 3,
    };

    virtual ~cDrawingUtility() = default;

    // gDrawingUtility, or null with an error trace when main has not made it.
    static cDrawingUtility* Instance();

    static void ShrinkRect(QRect& rect, int d);
    static QRect ShrunkRect(const QRect rect, int d);
    static void ShrinkRectF(QRectF& rect, double d);
    static QRectF ShrunkRectF(const QRectF rect, double d);

    static void SetHighQuality(QPainter& painter);

    // Moves rect, size kept, so that it is centred on outer. The integer
    // form truncates the half difference toward zero.
    static void CentreRectInRect(QRectF& rect, const QRectF outer);
    static void CentreRectInRect(QRect& rect, const QRect outer);

    // Appends a quarter circle of the radius that starts at the path's
    // current position.
    static void DrawClockwiseQuarterEllipse(QPainterPath& path, eEllipseSector sector, int radius);
    static void DrawAntiClockwiseQuarterEllipse(QPainterPath& path, eEllipseSector sector,
                                                int radius);

    // A closed rounded rectangle, clockwise from the top-left corner. Each
    // minor flag (top-left, top-right, bottom-right, bottom-left) gives its
    // corner the minor radius, else the major one. The eight-flag form first
    // says per corner whether it is rounded at all.
    static void DrawMajorMinorRoundedRect(QPainterPath& path, QRectF rect, double majorRadius,
                                          double minorRadius, bool minorTopLeft,
                                          bool minorTopRight, bool minorBottomRight,
                                          bool minorBottomLeft);
    static void DrawMajorMinorRoundedRect(QPainterPath& path, QRectF rect, double majorRadius,
                                          double minorRadius, bool roundTopLeft,
                                          bool roundTopRight, bool roundBottomRight,
                                          bool roundBottomLeft, bool minorTopLeft,
                                          bool minorTopRight, bool minorBottomRight,
                                          bool minorBottomLeft);

    // A circular arc of the angle (radians), symmetric about its top, whose
    // highest point lies at inset / 2 + top; inset is 8 px times the screen
    // scale (cScreenScaling).
    static void DrawEyeBrowOutline(QPainterPath& path, QSize size, double angle, double top);

    // Repaints a shown widget with a valid geometry when updates are allowed.
    // Any thread: the checks and the repaint are queued to the widget's
    // thread (done at once on it). Defined by the widget library.
    static void Update(QWidget* widget);
    static bool mAllowUpdates;

    // Gives every pixel that is not fully transparent the alpha, colour kept.
    static void ApplyAlpha(QImage& image, unsigned char alpha);

    // HSV shift: the hue wraps into 0..359, the others clamp to 0..255.
    static QColor TransformColour(const QColor colour, int hueChange, int saturationChange,
                                  int valueChange, int alphaChange);

    static void RotateByDegrees(QPixmap& pixmap, double degrees);
};

extern cDrawingUtility* gDrawingUtility;
