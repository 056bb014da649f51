/*
 * Draws a stack of equal horizontal lines: the setters store a value and announce it when it
 * changed, and PlaceRectangles turns the stored values into one rectangle per line.
 */
#include "cLinesItem.h"

#include "cRectangleNodes.h"

#include <QQmlEngine>

#include <algorithm>

void cLinesItem::RegisterType()
{
    qmlRegisterType<cLinesItem>("Tamarind", 1, 0, "LinesItem");
}

void cLinesItem::setCount(int count)
{
    if (Change(mCount, std::max(count, 0)))
        emit linesChanged();
}

void cLinesItem::setLineHeight(qreal height)
{
    if (Change(mLineHeight, height))
        emit linesChanged();
}

void cLinesItem::setLineGap(qreal gap)
{
    if (Change(mLineGap, gap))
        emit linesChanged();
}

void cLinesItem::setOverhang(qreal overhang)
{
    if (Change(mOverhang, overhang))
        emit linesChanged();
}

void cLinesItem::setColour(const QColor& colour)
{
    if (Change(mColour, colour))
        emit linesChanged();
}

void cLinesItem::PlaceRectangles(cRectangleNodes& nodes) const
{
    // A gap is counted between lines only. Three lines of 2 with gaps of 5 make 16, so on a height
    // of 40 they start at 12, 19 and 26.
    const qreal total = mCount * mLineHeight + std::max(mCount - 1, 0) * mLineGap;
    const qreal first = (height() - total) / 2;
    for (int i = 0; i < mCount; ++i) {
        const qreal top = first + i * (mLineHeight + mLineGap);
        nodes.Place(QRectF(QPointF(-mOverhang, top), QPointF(width() + mOverhang, top + mLineHeight)), mColour);
    }
}
