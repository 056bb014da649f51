#include "cLinesItem.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRectangleNode>

#include <algorithm>

cLinesItem::cLinesItem(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void cLinesItem::RegisterType()
{
    qmlRegisterType<cLinesItem>("Tamarind", 1, 0, "LinesItem");
}

void cLinesItem::Set(qreal& field, qreal value)
{
    if (field == value)
        return;
    field = value;
    emit linesChanged();
    update();
}

void cLinesItem::setCount(int count)
{
    count = std::max(count, 0);
    if (mCount == count)
        return;
    mCount = count;
    emit linesChanged();
    update();
}

void cLinesItem::setColour(const QColor& colour)
{
    if (mColour == colour)
        return;
    mColour = colour;
    emit linesChanged();
    update();
}

qreal cLinesItem::LineTop(int index) const
{
    const qreal total = mCount * mLineHeight + std::max(mCount - 1, 0) * mLineGap;
    return (height() - total) / 2 + index * (mLineHeight + mLineGap);
}

void cLinesItem::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChanged(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* cLinesItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    QQuickWindow* shownIn = window();
    if (!shownIn) {
        delete oldNode;
        return nullptr;
    }
    // One rectangle node per line, reused in order; the ones left over go.
    QSGNode* root = oldNode ? oldNode : new QSGNode;
    QSGNode* next = root->firstChild();
    for (int i = 0; i < mCount; ++i) {
        // Edges on whole pixels, rounded as an aliased fill rounds them.
        const qreal top = LineTop(i);
        const QRectF rect(QPointF(qRound(-mOverhang), qRound(top)),
                          QPointF(qRound(width() + mOverhang), qRound(top + mLineHeight)));
        QSGRectangleNode* node = nullptr;
        if (next) {
            node = static_cast<QSGRectangleNode*>(next);
            next = next->nextSibling();
        } else {
            node = shownIn->createRectangleNode();
            root->appendChildNode(node);
        }
        if (node->rect() != rect)
            node->setRect(rect);
        if (node->color() != mColour)
            node->setColor(mColour);
    }
    while (next) {
        QSGNode* spare = next;
        next = next->nextSibling();
        root->removeChildNode(spare);
        delete spare;
    }
    return root;
}
