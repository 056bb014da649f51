/*
 * Walks the root's existing children while placing rectangles, reusing each node in turn,
 * appending new ones when they run out and deleting the rest in the destructor.
 */
#include "cRectangleNodes.h"

#include <QQuickWindow>
#include <QSGNode>
#include <QSGRectangleNode>

cRectangleNodes::cRectangleNodes(QQuickWindow& window, QSGNode& root, const QPointF& offset)
    : mWindow(window)
    , mRoot(root)
    , mNext(root.firstChild())
    , mOffset(offset)
{
}

cRectangleNodes::~cRectangleNodes()
{
    while (mNext) {
        QSGNode* spare = mNext;
        // The sibling is read before the removal, which unlinks the node.
        mNext = mNext->nextSibling();
        mRoot.removeChildNode(spare);
        delete spare;
    }
}

void cRectangleNodes::Place(const QRectF& exact, const QColor& colour)
{
    const qreal dx = mOffset.x();
    const qreal dy = mOffset.y();
    // Rounds in window coordinates, then converts back: with offset 0.25, a left edge of 10.5
    // rounds from 10.75 to 11 and becomes 10.75 in the item.
    const QRectF rect(QPointF(qRound(exact.left() + dx) - dx, qRound(exact.top() + dy) - dy),
                      QPointF(qRound(exact.right() + dx) - dx, qRound(exact.bottom() + dy) - dy));
    // Returns before a node is taken, so the next rectangle can still use it.
    if (rect.isEmpty())
        return;
    QSGRectangleNode* node = nullptr;
    if (mNext) {
        // The cast relies on root having no children but the rectangle nodes appended here.
        node = static_cast<QSGRectangleNode*>(mNext);
        mNext = mNext->nextSibling();
    } else {
        node = mWindow.createRectangleNode();
        mRoot.appendChildNode(node);
    }
    if (node->rect() != rect)
        node->setRect(rect);
    if (node->color() != colour)
        node->setColor(colour);
}
