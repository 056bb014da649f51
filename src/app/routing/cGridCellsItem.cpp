#include "routing/cGridCellsItem.h"

#include "cRectangleNodes.h"
#include "routing/cIOGridItemBackends.h"

#include <algorithm>
#include <cmath>

const QColor cGridCellsItem::LINE_COLOUR(Qt::white);

cGridCellsItem::cGridCellsItem(QQuickItem* parent) : cRectanglesItem(parent) {}

QList<QObject*> cGridCellsItem::cells() const
{
    QList<QObject*> list;
    list.reserve(mCells.size());
    for (const QPointer<cIOGridCellBackend>& cell : mCells)
        list.append(cell.data());
    return list;
}

void cGridCellsItem::setCells(const QList<QObject*>& cells)
{
    for (const QPointer<cIOGridCellBackend>& cell : qAsConst(mCells))
        if (cell)
            disconnect(cell.data(), nullptr, this, nullptr);
    mCells.clear();
    mCells.reserve(cells.size());
    for (QObject* object : cells) {
        auto* cell = qobject_cast<cIOGridCellBackend*>(object);
        if (!cell)
            continue;
        mCells.append(cell);
        // The lines do not depend on the cells.
        if (!mDrawLines)
            connect(cell, &cIOGridCellBackend::appearanceChanged, this, &cGridCellsItem::CellsMoved);
    }
    emit cellsChanged();
    CellsMoved();
}

void cGridCellsItem::setDrawLines(bool drawLines)
{
    if (drawLines == mDrawLines)
        return;
    mDrawLines = drawLines;
    emit drawLinesChanged();
    // Connections follow the layer.
    setCells(cells());
}

void cGridCellsItem::setCellWidth(int cellWidth)
{
    if (cellWidth == mCellWidth)
        return;
    mCellWidth = cellWidth;
    emit cellWidthChanged();
    CellsMoved();
}

void cGridCellsItem::setOffsetX(qreal offset)
{
    if (offset == mOffsetX)
        return;
    mOffsetX = offset;
    emit offsetXChanged();
    CellsMoved();
}

void cGridCellsItem::setOffsetY(qreal offset)
{
    if (offset == mOffsetY)
        return;
    mOffsetY = offset;
    emit offsetYChanged();
    CellsMoved();
}

void cGridCellsItem::setGridScale(qreal scale)
{
    if (scale == mGridScale)
        return;
    mGridScale = scale;
    emit gridScaleChanged();
    CellsMoved();
}

void cGridCellsItem::setRows(int rows)
{
    if (rows == mRows)
        return;
    mRows = rows;
    emit rowsChanged();
    update();
}

void cGridCellsItem::setColumns(int columns)
{
    if (columns == mColumns)
        return;
    mColumns = columns;
    emit columnsChanged();
    update();
}

void cGridCellsItem::setShowText(bool showText)
{
    if (showText == mShowText)
        return;
    mShowText = showText;
    emit showTextChanged();
    CellsMoved();
}

void cGridCellsItem::setListInView(bool listInView)
{
    if (listInView == mListInView)
        return;
    mListInView = listInView;
    emit listInViewChanged();
    // Texts hide under the controls.
    CellsMoved();
}

void cGridCellsItem::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    cRectanglesItem::geometryChanged(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        CellsMoved();
}

void cGridCellsItem::CellsMoved()
{
    update();
    if (mListInView || mShowText || !mCellsInView.isEmpty() || !mTextCellsInView.isEmpty())
        polish();
}

QRectF cGridCellsItem::CellRect(const cIOGridCellBackend& cell) const
{
    const qreal side = mCellWidth * mGridScale;
    return QRectF((cell.column() * mCellWidth - mOffsetX) * mGridScale,
                  (cell.row() * mCellWidth - mOffsetY) * mGridScale, side, side);
}

bool cGridCellsItem::InView(const cIOGridCellBackend& cell) const
{
    return cell.displayed() && CellRect(cell).intersects(QRectF(0, 0, width(), height()));
}

void cGridCellsItem::updatePolish()
{
    QList<QObject*> inView;
    QList<QObject*> textsInView;
    const bool texts = mShowText && !mListInView;
    if (mListInView || texts) {
        for (const QPointer<cIOGridCellBackend>& cell : qAsConst(mCells)) {
            if (!cell || !InView(*cell))
                continue;
            if (mListInView)
                inView.append(cell.data());
            else if (!cell->text().isEmpty())
                textsInView.append(cell.data());
        }
    }
    if (inView != mCellsInView) {
        mCellsInView = inView;
        emit cellsInViewChanged();
    }
    if (textsInView != mTextCellsInView) {
        mTextCellsInView = textsInView;
        emit textCellsInViewChanged();
    }
}

template <typename tPlace> void cGridCellsItem::PlaceCells(tPlace&& place) const
{
    for (const QPointer<cIOGridCellBackend>& cell : mCells)
        if (cell && InView(*cell))
            place(CellRect(*cell), cell->colour());
}

template <typename tPlace> void cGridCellsItem::PlaceLines(tPlace&& place) const
{
    const qreal w = width();
    const qreal h = height();
    const qreal step = mCellWidth * mGridScale;
    if (step <= 0)
        return;
    // Lines stop at the end of the grid, or at the item's edge.
    const qreal columnLineLength = std::min(h, (mRows * mCellWidth - mOffsetY) * mGridScale);
    const qreal rowLineLength = std::min(w, (mColumns * mCellWidth - mOffsetX) * mGridScale);
    if (columnLineLength > 0) {
        for (int c = std::max(0, int(std::floor(mOffsetX / mCellWidth))); c <= mColumns; ++c) {
            const qreal x = (c * mCellWidth - mOffsetX) * mGridScale;
            if (x >= w)
                break;
            place(QRectF(x, 0, 1, columnLineLength), LINE_COLOUR);
        }
    }
    if (rowLineLength > 0) {
        for (int r = std::max(0, int(std::floor(mOffsetY / mCellWidth))); r <= mRows; ++r) {
            const qreal y = (r * mCellWidth - mOffsetY) * mGridScale;
            if (y >= h)
                break;
            place(QRectF(0, y, rowLineLength, 1), LINE_COLOUR);
        }
    }
}

void cGridCellsItem::PlaceRectangles(cRectangleNodes& nodes) const
{
    auto place = [&nodes](const QRectF& exact, const QColor& colour) { nodes.Place(exact, colour); };
    if (mDrawLines)
        PlaceLines(place);
    else
        PlaceCells(place);
}
