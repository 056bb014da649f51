/*
 * Folds the root cells of several filter grids into one three-way state and writes a single state
 * back to all of them. A root change in a grid is passed on as statusAllChanged, and the state is
 * worked out afresh at each read, so there is no cached value to keep in step.
 */
#include "cCombinedSafesFiltersBackend.h"

cCombinedSafesFiltersBackend::cCombinedSafesFiltersBackend(QObject* parent, const QList<cSafesFilterBackend*>& grids)
    : QObject(parent), mGrids(new QQmlObjectListModel<cSafesFilterBackend>(this))
{
    // The grids keep their creator as QObject parent; the model only refers
    // to them.
    mGrids->append(grids);
    for (cSafesFilterBackend* grid : grids) {
        mHeld.append(grid);
        connect(grid, &cSafesFilterBackend::rootCellStatusChanged, this, &cCombinedSafesFiltersBackend::statusAllChanged);
    }
}

cCombinedSafesFiltersBackend::~cCombinedSafesFiltersBackend()
{
    // Grids without a parent of their own belong to the model and go with it.
    for (const QPointer<cSafesFilterBackend>& grid : mHeld) {
        // The QPointer is null when a grid has already been destroyed elsewhere.
        if (grid && grid->parent() != mGrids)
            grid->deleteLater();
    }
    delete mGrids;
}

int cCombinedSafesFiltersBackend::statusAll() const
{
    const QList<cSafesFilterBackend*>& grids = mGrids->toList();
    if (grids.isEmpty())
        return CELL_CHECKED;
    bool allChecked = true;
    bool allUnchecked = true;
    for (const cSafesFilterBackend* grid : grids) {
        switch (grid->rootCell()->Status()) {
        case CELL_PARTIAL:
            return CELL_PARTIAL;
        case CELL_CHECKED:
            allUnchecked = false;
            break;
        case CELL_UNCHECKED:
            allChecked = false;
            break;
        }
    }
    // One checked and one unchecked grid clear both flags, which gives partial.
    if (allChecked)
        return CELL_CHECKED;
    return allUnchecked ? CELL_UNCHECKED : CELL_PARTIAL;
}

void cCombinedSafesFiltersBackend::statusAllClick()
{
    // Decided once before the loop, since each grid written may change the combined state. A
    // partial state checks everything.
    const bool check = statusAll() != CELL_CHECKED;
    for (cSafesFilterBackend* grid : mGrids->toList())
        grid->setStatusAt(0, 0, check);
}
