#include "cRectanglesItem.h"

#include "cRectangleNodes.h"

#include <QQuickWindow>
#include <QSGNode>

#include <cmath>

cRectanglesItem::cRectanglesItem(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

QSGNode* cRectanglesItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    QQuickWindow* shownIn = window();
    if (!shownIn) {
        delete oldNode;
        return nullptr;
    }
    QSGNode* root = oldNode ? oldNode : new QSGNode;
    // Where the item lies between the window's pixels: a list's columns
    // and strips place their items at fractions of a pixel.
    const QPointF origin = mapToScene(QPointF(0, 0));
    cRectangleNodes nodes(*shownIn, *root,
                          QPointF(origin.x() - std::floor(origin.x()), origin.y() - std::floor(origin.y())));
    PlaceRectangles(nodes);
    return root;
}

void cRectanglesItem::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChanged(newGeometry, oldGeometry);
    if (newGeometry != oldGeometry)
        update();
}
