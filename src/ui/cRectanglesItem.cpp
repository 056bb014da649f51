#include "cRectanglesItem.h"

#include "cRectangleNodes.h"

#include <QQuickWindow>
#include <QSGNode>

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
    cRectangleNodes nodes(*shownIn, *root);
    PlaceRectangles(nodes);
    return root;
}

void cRectanglesItem::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChanged(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}
