/*
 * Fills one grid of a pop-up: the constructor fixes the layout, AddItem appends the buttons, and
 * the row count follows from both.
 */
#include "cGridSelectionBackend.h"

#include <algorithm>

// At least one column is kept, since rows() divides by mColumns.
cGridSelectionBackend::cGridSelectionBackend(QObject* parent, const QString& title, int columns,
                                             int itemWidth, int itemHeight,
                                             const QString& emptyInfoString, bool elideLabels)
    : QObject(parent),
      mTitle(title),
      mEmptyInfoString(emptyInfoString),
      mColumns(std::max(1, columns)),
      mItemWidth(itemWidth),
      mItemHeight(itemHeight),
      mElideLabels(elideLabels),
      mItems(new QQmlObjectListModel<cGridSelectionBackendItem>(this))
{
}

int cGridSelectionBackend::rows() const
{
    // Adding mColumns - 1 rounds the division up: 7 items in 3 columns give 9 / 3 = 3 rows, an
    // empty grid gives 0.
    return (mItems->count() + mColumns - 1) / mColumns;
}

cGridSelectionBackendItem* cGridSelectionBackend::AddItem(const QString& text, bool selected,
                                                          bool selectable, bool highlighted,
                                                          bool visible, int param1, int param2,
                                                          int minimumPixelSize)
{
    auto* item = new cGridSelectionBackendItem(this, text, selected, selectable, highlighted,
                                               visible, param1, param2, minimumPixelSize);
    // The order of the calls decides each item's cell.
    mItems->append(item);
    return item;
}
