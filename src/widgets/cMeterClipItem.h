#pragma once
// A scene-graph item that fills the top (or, inverted, the bottom) part of
// its rectangle up to a clip height with one colour, optionally with rounded
// corners, with a 0.75-pixel soft fringe around the outline. It builds its
// own triangle strip of coloured points, so a meter bar grows by changing
// only clipHeight.
//
// Threads: properties are set on the GUI thread; updatePaintNode runs on the
// render thread while the GUI thread is blocked, reading them unlocked.

#include <QColor>
#include <QQuickItem>
#include <QSGGeometry>

class cMeterClipItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(float radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool invertY READ invertY WRITE setInvertY NOTIFY invertYChanged)
    Q_PROPERTY(float clipHeight READ clipHeight WRITE setClipHeight NOTIFY clipHeightChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit cMeterClipItem(QQuickItem* Parent = nullptr);

    float radius() const { return mRadius; }
    bool invertY() const { return mInvertY; }
    float clipHeight() const { return mClipHeight; }
    QColor color() const { return mColor; }
    bool IsGeometryDirty() const { return mGeometryDirty; }

    // A negative radius is 0.
    void setRadius(float Radius);
    void setInvertY(bool Invert);
    void setClipHeight(float Height);
    void setColor(const QColor& Colour);

    // Fills the geometry for the item's size and properties.
    void RecalculateGeometry(QSGGeometry* Geometry);
    // The fringe point of P between its outline neighbours A and B: 0.75
    // pixel outwards along the bisector, P's colour at alpha 0. Coincident
    // neighbours give no direction: the point then stays on P.
    static QSGGeometry::ColoredPoint2D GetAntialiasPoint(const QSGGeometry::ColoredPoint2D& A,
                                                         const QSGGeometry::ColoredPoint2D& P,
                                                         const QSGGeometry::ColoredPoint2D& B);

    QSGNode* updatePaintNode(QSGNode* Old, UpdatePaintNodeData* Data) override;

signals:
    void radiusChanged();
    void invertYChanged();
    void clipHeightChanged();
    void colorChanged();

private slots:
    void SetGeometryDirty();

private:
    float mRadius = 0.0f;
    bool mInvertY = false;
    float mClipHeight = 0.0f;
    QColor mColor{Qt::white};
    bool mGeometryDirty = true;
};
