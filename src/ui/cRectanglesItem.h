#pragma once
// An item that draws itself as plain rectangles (cRectangleNodes), edges on
// the window's pixels: a subclass places this frame's rectangles, in
// drawing order, and redraws through Change when one of its drawing
// properties changes; a new size or place redraws as well (a parent's move
// does not: the edges follow it on the next redraw).
//
// Threads: GUI thread; PlaceRectangles in updatePaintNode, on the render
// thread while the GUI thread waits.

#include <QQuickItem>

class cRectangleNodes;

class cRectanglesItem : public QQuickItem
{
    Q_OBJECT
public:
    explicit cRectanglesItem(QQuickItem* parent = nullptr);

protected:
    virtual void PlaceRectangles(cRectangleNodes& nodes) const = 0;

    // Sets field; true (and a redraw) when it changed.
    template <typename tValue> bool Change(tValue& field, const tValue& value)
    {
        if (field == value)
            return false;
        field = value;
        update();
        return true;
    }

    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) final;
    void geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) override;
};
