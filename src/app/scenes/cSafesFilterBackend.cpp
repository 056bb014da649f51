/*
 * Flattens a column tree and a row tree into two lists and keeps one cell for each pair of their
 * nodes. The state proper lives in the leaf cells: a click or a fill call ends in setStatusAt,
 * which writes leaf cells, and the aggregates are worked out from them. Which cells show is a
 * separate matter, following from the nodes' expansion flags. A creator builds the grid, calls
 * SetLeafState for its flags and then LeafInitCompleted; until that last call the aggregates do
 * not follow the leaves.
 */
#include "cSafesFilterBackend.h"

#include "TBNetTrace.h"

#include <algorithm>

// ------------------------------------------------------------- axis node

cCheckBoxGridAxisNode::cCheckBoxGridAxisNode(const QString& label, const QList<cCheckBoxGridAxisNode*>& children,
                                             bool childrenVisible)
    : QObject(nullptr), mChildrenVisible(childrenVisible), mLabel(label), mLeafIndex(-1), mChildren(children)
{
}

cCheckBoxGridAxisNode::cCheckBoxGridAxisNode(const QString& label, int leafIndex)
    : QObject(nullptr), mChildrenVisible(false), mLabel(label), mLeafIndex(leafIndex)
{
}

// Works bottom up, so a node's list is complete once its children's are. It must run once per
// tree, since a second run would append the same indices again.
void cCheckBoxGridAxisNode::ObtainLeafIndices()
{
    if (isLeaf()) {
        // An inner node made with no children stands for no leaf at all.
        if (mLeafIndex >= 0)
            mLeafPositions.append(mLeafIndex);
        return;
    }
    for (cCheckBoxGridAxisNode* child : mChildren) {
        child->ObtainLeafIndices();
        mLeafPositions += child->mLeafPositions;
    }
}

void cCheckBoxGridAxisNode::SetDepth(int depth)
{
    mDepth = depth;
    for (cCheckBoxGridAxisNode* child : mChildren)
        child->SetDepth(depth + 1);
}

// The node goes in before its children, which makes cell 0 the pair of both roots, the one
// rootCell returns.
void cCheckBoxGridAxisNode::Flatten(QList<cCheckBoxGridAxisNode*>& list)
{
    list.append(this);
    for (cCheckBoxGridAxisNode* child : mChildren)
        child->Flatten(list);
}

// Inner nodes carry -1 and cannot raise the result. A tree without leaves gives -1, for which
// BuildLeafMap makes an empty map.
int cCheckBoxGridAxisNode::MaxLeafIndex() const
{
    int result = mLeafIndex;
    for (const cCheckBoxGridAxisNode* child : mChildren)
        result = std::max(result, child->MaxLeafIndex());
    return result;
}

// Replaces the creator's numbers by list positions in place, so it must not run twice. Example: a
// root over leaves numbered 0 and 5, at positions 1 and 2, has the map 1, -1, -1, -1, -1, 2, and
// its list {0, 5} becomes {1, 2}.
void cCheckBoxGridAxisNode::RemapLeafIndices(const QVector<int>& map)
{
    for (int& entry : mLeafPositions)
        entry = map.value(entry, -1);
    mLeafPositions.removeAll(-1);
    for (cCheckBoxGridAxisNode* child : mChildren)
        child->RemapLeafIndices(map);
}

// Goes down the whole subtree even if this node's own flag stays the same, because its expansion
// flag may be what changed. Expansion flags are left alone, so a collapsed subtree reopens as it
// was.
void cCheckBoxGridAxisNode::RecalculateVisibility(bool visible)
{
    if (mVisible != visible) {
        mVisible = visible;
        emit visibleChanged();
    }
    for (cCheckBoxGridAxisNode* child : mChildren)
        child->RecalculateVisibility(visible && mChildrenVisible);
}

// Changes the flag alone; the caller has to run RecalculateVisibility and then
// RecalculateCellVisibilities, as ToggleOpen does.
void cCheckBoxGridAxisNode::setChildrenVisible(bool visible)
{
    if (mChildrenVisible == visible)
        return;
    mChildrenVisible = visible;
    emit childrenVisibleChanged();
}

void cCheckBoxGridAxisNode::clicked()
{
    if (isLeaf())
        return;
    mChildrenVisible = !mChildrenVisible;
    emit childrenVisibleChanged();
    // A shown node stays shown; its subtree follows the new flag.
    RecalculateVisibility(mVisible);
    // Cells take their visibility from both axes, so the grid redoes them after the nodes. mGrid
    // is null until BuildLeafMap has set it.
    if (mGrid)
        mGrid->RecalculateCellVisibilities();
}

// ------------------------------------------------------------------ cell

cCheckBoxGridCell::cCheckBoxGridCell(cSafesFilterBackend& grid, int x, int y)
    : QObject(nullptr), mGrid(grid), mX(x), mY(y)
{
}

void cCheckBoxGridCell::setVisible(bool visible)
{
    if (mVisible == visible)
        return;
    mVisible = visible;
    emit visibleChanged();
}

void cCheckBoxGridCell::setStatus(CheckBoxGridCellStatus status)
{
    if (mStatus == status)
        return;
    mStatus = status;
    emit cellStatusChanged();
}

// The cell does not set its own status: the grid writes the leaf cells beneath, and an aggregate's
// status comes back through the recalculation. A partial cell thus becomes checked on the first
// click and unchecked on the second.
void cCheckBoxGridCell::clicked()
{
    mGrid.setStatusAt(mX, mY, mStatus != CELL_CHECKED);
}

// ------------------------------------------------------------------ grid

cSafesFilterBackend::cSafesFilterBackend(QObject* parent, const QString& label, cCheckBoxGridAxisNode* columnRoot,
                                         cCheckBoxGridAxisNode* rowRoot)
    : QObject(parent)
    , mLabel(label)
    , mColumnRoot(columnRoot)
    , mRowRoot(rowRoot)
    , mColumnNodes(new QQmlObjectListModel<cCheckBoxGridAxisNode>(nullptr))
    , mRowNodes(new QQmlObjectListModel<cCheckBoxGridAxisNode>(nullptr))
{
    // The order matters from here on: the lists fix the positions, BuildLeafMap reads the lists,
    // and RemapLeafIndices needs both the gathered leaf indices and the maps.
    mColumnRoot->ObtainLeafIndices();
    mColumnRoot->SetDepth(0);
    mRowRoot->ObtainLeafIndices();
    mRowRoot->SetDepth(0);

    mColumnRoot->Flatten(mColumnList);
    mRowRoot->Flatten(mRowList);
    // The models parent the nodes (none has a parent), so the nodes go with
    // the models, which go with the grid.
    mColumnNodes->append(mColumnList);
    mRowNodes->append(mRowList);

    mColumnLeafMap = BuildLeafMap(mColumnRoot, mColumnList, this);
    mRowLeafMap = BuildLeafMap(mRowRoot, mRowList, this);
    mColumnRoot->RemapLeafIndices(mColumnLeafMap);
    mRowRoot->RemapLeafIndices(mRowLeafMap);

    const int columns = mColumnList.count();
    const int rows = mRowList.count();
    mCells.reserve(columns * rows);
    // Rows are the outer loop so that append order matches the index formula: with 4 columns, cell
    // (1, 2) is entry 9.
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            cCheckBoxGridCell* cell = new cCheckBoxGridCell(*this, x, y);
            cell->setParent(this);
            mCells.append(cell);
        }
    }

    // Both trees must be settled before the cells, which read their visibility from the nodes.
    mColumnRoot->RecalculateVisibility(true);
    mRowRoot->RecalculateVisibility(true);
    RecalculateCellVisibilities();
}

cSafesFilterBackend::~cSafesFilterBackend()
{
    // Cells are children of the grid; the nodes are children of the models.
    delete mColumnNodes;
    delete mRowNodes;
}

// Also gives each node its grid, which a node's clicked needs. Indices must be unique within a
// tree: of two leaves with the same index, the map would keep the later position.
QVector<int> cSafesFilterBackend::BuildLeafMap(cCheckBoxGridAxisNode* root,
                                               const QList<cCheckBoxGridAxisNode*>& list,
                                               cSafesFilterBackend* grid)
{
    QVector<int> map(root->MaxLeafIndex() + 1, -1);
    for (int position = 0; position < list.count(); ++position) {
        cCheckBoxGridAxisNode* node = list.at(position);
        node->SetGrid(grid);
        if (node->isLeaf() && node->LeafIndex() >= 0)
            map[node->LeafIndex()] = position;
    }
    return map;
}

int cSafesFilterBackend::xAxisNodesTotalVisible() const
{
    return int(std::count_if(mColumnList.cbegin(), mColumnList.cend(),
                             [](const cCheckBoxGridAxisNode* node) { return node->visible(); }));
}

int cSafesFilterBackend::yAxisNodesTotalVisible() const
{
    return int(std::count_if(mRowList.cbegin(), mRowList.cend(),
                             [](const cCheckBoxGridAxisNode* node) { return node->visible(); }));
}

void cSafesFilterBackend::SetLeafState(int columnLeafIndex, int rowLeafIndex, bool checked)
{
    // The default of -1 makes an index outside the map look like a gap in it, so one test covers
    // both.
    const int x = mColumnLeafMap.value(columnLeafIndex, -1);
    const int y = mRowLeafMap.value(rowLeafIndex, -1);
    if (x < 0 || y < 0)
        return;
    setStatusAt(x, y, checked);
}

bool cSafesFilterBackend::GetLeafState(int columnLeafIndex, int rowLeafIndex) const
{
    // An index outside the map is traced, while a gap within it is an expected case, such as the
    // right-hand side of a stereo pair, and quietly reads as false.
    if (columnLeafIndex < 0 || columnLeafIndex >= mColumnLeafMap.count() || rowLeafIndex < 0
        || rowLeafIndex >= mRowLeafMap.count()) {
        TRACE_ERR("GetLeafState error, XLeafIndex %d(%d) YLeafIndex %d(%d)", columnLeafIndex,
                  int(mColumnLeafMap.count()), rowLeafIndex, int(mRowLeafMap.count()));
        return false;
    }
    const int x = mColumnLeafMap.at(columnLeafIndex);
    const int y = mRowLeafMap.at(rowLeafIndex);
    if (x < 0 || y < 0)
        return false;
    return LeafStatus(x, y) == CELL_CHECKED;
}

void cSafesFilterBackend::LeafInitCompleted()
{
    mLeafInitComplete = true;
    RecalculateNonLeafStatuses();
}

void cSafesFilterBackend::setStatusAt(int X, int Y, bool Checked)
{
    if (X < 0 || X >= mColumnList.count() || Y < 0 || Y >= mRowList.count())
        return;
    const CheckBoxGridCellStatus status = Checked ? CELL_CHECKED : CELL_UNCHECKED;
    const int columns = mColumnList.count();
    // A leaf's list holds just its own position, so the same loops serve leaf and aggregate cells.
    // Example with 5 columns: a column node over positions 2 and 3 and a leaf row at 1 write
    // entries 7 and 8.
    const QVector<int>& rowsUnder = mRowList.at(Y)->LeafPositions();
    for (int c : mColumnList.at(X)->LeafPositions()) {
        for (int r : rowsUnder)
            mCells[r * columns + c]->setStatus(status);
    }
    // During the fill phase the aggregates stay stale, since updating them for each flag would
    // cost a pass over the whole grid every time.
    if (!mLeafInitComplete)
        return;
    RecalculateNonLeafStatuses();
}

// Reads leaf cells and no other aggregate, so the order in which aggregates are recomputed does
// not matter.
void cSafesFilterBackend::RecalculateNonLeafStatusAt(int x, int y)
{
    const cCheckBoxGridAxisNode* column = mColumnList.at(x);
    const cCheckBoxGridAxisNode* row = mRowList.at(y);
    if (column->isLeaf() && row->isLeaf())
        return;
    // An aggregate over no leaf (an empty block) keeps its status.
    if (column->LeafPositions().isEmpty() || row->LeafPositions().isEmpty())
        return;
    bool allChecked = true;
    bool allUnchecked = true;
    for (int c : column->LeafPositions()) {
        for (int r : row->LeafPositions()) {
            if (LeafStatus(c, r) == CELL_CHECKED)
                allUnchecked = false;
            else
                allChecked = false;
            // One checked and one unchecked leaf settle the result, so the rest need not be read.
            if (!allChecked && !allUnchecked) {
                mCells[y * mColumnList.count() + x]->setStatus(CELL_PARTIAL);
                return;
            }
        }
    }
    // At least one leaf cell was read, so exactly one of the two flags still holds here.
    mCells[y * mColumnList.count() + x]->setStatus(allChecked ? CELL_CHECKED : CELL_UNCHECKED);
}

void cSafesFilterBackend::RecalculateAllAggregates()
{
    for (int x = 0; x < mColumnList.count(); ++x) {
        for (int y = 0; y < mRowList.count(); ++y)
            RecalculateNonLeafStatusAt(x, y);
    }
}

void cSafesFilterBackend::RecalculateNonLeafStatuses()
{
    RecalculateAllAggregates();
    // Sent after each pass, even if the root cell's status came out the same.
    emit rootCellStatusChanged();
}

// Rebuilds the visible list row by row without gaps, so it holds visible rows times visible
// columns entries. The signals wait until the loops are done, when the list and the cells' flags
// agree.
void cSafesFilterBackend::RecalculateCellVisibilities()
{
    const int columns = mColumnList.count();
    mVisibleCells.clear();
    for (int y = 0; y < mRowList.count(); ++y) {
        const bool rowVisible = mRowList.at(y)->visible();
        for (int x = 0; x < columns; ++x) {
            cCheckBoxGridCell* cell = mCells[y * columns + x];
            const bool visible = rowVisible && mColumnList.at(x)->visible();
            cell->setVisible(visible);
            if (visible)
                mVisibleCells.append(cell);
        }
    }
    emit axisNodesTotalVisibleChanged();
    emit cellsChanged();
}

cCheckBoxGridCell* cSafesFilterBackend::CellAt(int x, int y) const
{
    if (x < 0 || x >= mColumnList.count() || y < 0 || y >= mRowList.count())
        return nullptr;
    return mCells[y * mColumnList.count() + x];
}

// A hidden node passes its hidden state down, so toggling it changes the flag without showing its
// subtree.
void cSafesFilterBackend::ToggleOpen(cCheckBoxGridAxisNode* node)
{
    node->setChildrenVisible(!node->childrenVisible());
    node->RecalculateVisibility(node->visible());
    RecalculateCellVisibilities();
}

void cSafesFilterBackend::toggleOpenX(int X)
{
    if (X < 0 || X >= mColumnList.count())
        return;
    ToggleOpen(mColumnList.at(X));
}

void cSafesFilterBackend::toggleOpenY(int Y)
{
    if (Y < 0 || Y >= mRowList.count())
        return;
    ToggleOpen(mRowList.at(Y));
}
