#include "cRectangleNodes.h"

#include <QQuickWindow>
#include <QSGNode>
#include <QSGRectangleNode>

cRectangleNodes::cRectangleNodes(QQuickWindow& window, QSGNode& root)
    : mWindow(window)
    , mRoot(root)
    , mNext(root.firstChild())
{
}

cRectangleNodes::~cRectangleNodes()
{
    while (mNext) {
        QSGNode* spare = mNext;
        mNext = mNext->nextSibling();
        mRoot.removeChildNode(spare);
        delete spare;
    }
}

void cRectangleNodes::Place(const QRectF& exact, const QColor& colour)
{
    const QRectF rect(QPointF(qRound(exact.left()), qRound(exact.top())),
                      QPointF(qRound(exact.right()), qRound(exact.bottom())));
    if (rect.isEmpty())
        return;
    QSGRectangleNode* node = nullptr;
    if (mNext) {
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
