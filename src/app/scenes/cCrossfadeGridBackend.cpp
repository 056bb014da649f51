/*
 * Shows and edits a 64 by 64 table of selections and crossfade times through a grid that may have
 * fewer rows and columns. A rebuild lays out both axes, records where each channel and zone
 * landed, creates a cell per position and fills the cells from the two lists. Edits go the other
 * way: a position becomes a list index through the axis items, the list is written and the cell is
 * refreshed from it. Time changes arrive by list index and find their cell through the recorded
 * positions.
 */
#include "cCrossfadeGridBackend.h"

#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"

#include <algorithm>

QString cCrossfadeGridBackend::TimeText(int frames)
{
    // 125 frames give "2.5s"; a single frame rounds to "0.0s".
    return QString::number(frames * 0.02, 'f', 1) + QStringLiteral("s");
}

cCrossfadeGridBackend::cCrossfadeGridBackend(cSystemManager& manager, bool inputsByZones, QVector<bool>& selection,
                                             const QVector<cParamHubCCDriver*>& drivers)
    : QObject(&manager)
    , mManager(manager)
    , mSelection(selection)
    , mDrivers(drivers)
    , mLeftAxis(new QQmlObjectListModel<cIOGridLeftAxisItemBackend>(this))
    , mTopAxis(new QQmlObjectListModel<cIOGridTopAxisItemBackend>(this))
    , mMode(inputsByZones ? 0 : 1)
{
    SetForMode();
}

void cCrossfadeGridBackend::setShowing(bool showing)
{
    // Rebuilding on every show picks up stereo pairings, names and a zone count that changed while
    // the grid was hidden.
    mShowing = showing;
    if (showing)
        SetForMode();
    emit showingChanged();
}

void cCrossfadeGridBackend::SetForMode()
{
    // Items parented to the models and cells parented to the grid go by
    // deferred deletion: QML may still hold them until it rebinds.
    mLeftAxis->clear();
    mTopAxis->clear();
    for (cIOGridCellBackend* cell : mCells)
        cell->deleteLater();
    mCells.clear();
    mCellObjects.clear();
    // Channels that get no row or column keep -1, which is how a time notification for them is
    // dropped.
    mRowOfChannel.fill(-1, CHANNELS);
    mColumnOfZone.fill(-1, CHANNELS);

    if (mMode == 0)
        SetLeftAxisAsInputs();
    else
        SetLeftAxisAsZones();
    SetTopAxisAsZones();
    emit leftAxisChanged();
    emit topAxisChanged();

    // Read only after both axes are filled. The cells are stored row by row, so mColumns is the
    // stride CellAt uses.
    mRows = mLeftAxis->count();
    mColumns = mTopAxis->count();
    mCells.reserve(mRows * mColumns);
    mCellObjects.reserve(mRows * mColumns);
    for (int i = 0; i < mRows * mColumns; ++i) {
        cIOGridCellBackend* cell = new cIOGridCellBackend(this);
        mCells.append(cell);
        mCellObjects.append(cell);
    }
    SetCells();
    emit cellsChanged();
}

void cCrossfadeGridBackend::SetLeftAxisAsInputs()
{
    QList<cIOGridLeftAxisItemBackend*> items;
    for (int i = 0; i < CHANNELS; ++i) {
        const cInputChannelBackend* input = mManager.inputChannelBackend(i);
        if (!input || input->IsStereoRHS())
            continue;
        // The count before the append is the new item's row. With inputs 0 and 1 a pair, input 0
        // gets row 0, input 1 keeps -1 and input 2 gets row 1.
        mRowOfChannel[i] = items.count();
        items.append(new cIOGridLeftAxisItemBackend(mLeftAxis, mManager, i,
                                                    cIOGridAxisItemBase::ChannelLabel(i, input->IsStereoLHS()),
                                                    input->name(), true, input->colour(), QString()));
    }
    mLeftAxis->append(items);
}

// The configured zones that are not right halves of stereo pairs, as
// headers of either axis; positionOf[zone] becomes the zone's position.
template <class tItem>
void cCrossfadeGridBackend::AppendZones(QQmlObjectListModel<tItem>* model, QVector<int>& positionOf)
{
    QList<tItem*> items;
    // positionOf has CHANNELS entries, so a larger zone count is cut to fit it.
    const int zones = std::min(mManager.numberOfZones(), CHANNELS);
    for (int z = 0; z < zones; ++z) {
        const cZoneChannelBackend* zone = mManager.zoneChannelBackend(z);
        if (!zone || zone->IsStereoRHS())
            continue;
        positionOf[z] = items.count();
        items.append(new tItem(model, mManager, z, cIOGridAxisItemBase::ChannelLabel(z, zone->IsStereoLHS()),
                               zone->name(), true, zone->colour()));
    }
    model->append(items);
}

void cCrossfadeGridBackend::SetLeftAxisAsZones()
{
    AppendZones(mLeftAxis, mRowOfChannel);
}

void cCrossfadeGridBackend::SetTopAxisAsZones()
{
    AppendZones(mTopAxis, mColumnOfZone);
}

void cCrossfadeGridBackend::SetCells()
{
    for (int r = 0; r < mRows; ++r) {
        for (int c = 0; c < mColumns; ++c)
            RefreshAt(r, c);
    }
}

int cCrossfadeGridBackend::IndexAt(int row, int column) const
{
    if (row < 0 || row >= mRows || column < 0 || column >= mColumns)
        return -1;
    // Rows and columns skip right halves, so the index is built from the channel numbers held by
    // the axis items. Input 2 in row 1 against zone 5 gives 2 * 64 + 5 = 133.
    const int index = mLeftAxis->at(row)->Index() * CHANNELS + mTopAxis->at(column)->Index();
    // Checked against both lists, so a caller may use any result from 0 up in either of them.
    return index >= 0 && index < mSelection.count() && index < mDrivers.count() ? index : -1;
}

cIOGridCellBackend* cCrossfadeGridBackend::CellAt(int row, int column) const
{
    if (row < 0 || row >= mRows || column < 0 || column >= mColumns)
        return nullptr;
    return mCells.value(row * mColumns + column);
}

void cCrossfadeGridBackend::RefreshAt(int row, int column)
{
    cIOGridCellBackend* cell = CellAt(row, column);
    const int index = IndexAt(row, column);
    if (!cell || index < 0)
        return;
    const bool selected = mSelection[index];
    const cParamHubCCDriver* driver = mDrivers[index];
    const int time = driver ? driver->valueUWORD() : 0;
    // A crosspoint is hidden only when it is neither selected nor timed. One with a time but no
    // selection stays displayed and inactive, and a missing driver counts as time 0.
    if (!selected && time == 0) {
        cell->SetActive(false);
        cell->SetDisplayed(false);
        return;
    }
    cell->SetActive(selected);
    cell->SetDisplayed(true);
    cell->SetPosition(row, column);
    cell->SetText(time ? TimeText(time) : QString());
}

void cCrossfadeGridBackend::SetValueAt(int row, int column, bool selected)
{
    const int index = IndexAt(row, column);
    if (index < 0)
        return;
    // The list is written first because RefreshAt reads the state back from it.
    mSelection[index] = selected;
    RefreshAt(row, column);
}

void cCrossfadeGridBackend::SetValueAndCrossfadeTimeAt(int row, int column, bool selected, UWORD time)
{
    const int index = IndexAt(row, column);
    if (index < 0)
        return;
    mSelection[index] = selected;
    if (mDrivers[index])
        mDrivers[index]->setValueUWORD(time);
    RefreshAt(row, column);
}

void cCrossfadeGridBackend::CrossfadeTimeNotificationSlot(int index)
{
    if (index < 0 || index >= CHANNELS * CHANNELS)
        return;
    // The reverse of IndexAt: 133 splits into channel 2 and zone 5, and the two maps turn these
    // into a row and a column.
    const int row = mRowOfChannel.value(index / CHANNELS, -1);
    const int column = mColumnOfZone.value(index % CHANNELS, -1);
    if (row >= 0 && column >= 0)
        RefreshAt(row, column);
}

bool cCrossfadeGridBackend::valueAt(int Row, int Column) const
{
    const cIOGridCellBackend* cell = CellAt(Row, Column);
    return cell && cell->active();
}

QString cCrossfadeGridBackend::textAt(int Row, int Column) const
{
    const cIOGridCellBackend* cell = CellAt(Row, Column);
    return cell ? cell->text() : QString();
}

bool cCrossfadeGridBackend::clicked(int Row, int Column)
{
    const int index = IndexAt(Row, Column);
    if (index >= 0)
        SetValueAt(Row, Column, !mSelection[index]);
    return false;
}

cCrossfadeGridBackend::Positions cCrossfadeGridBackend::LinePositions(const QVector<int>& rows,
                                                                      const QVector<int>& columns)
{
    Positions positions;
    // Rows and columns pair up one to one and the longer list's surplus is dropped: rows 1, 2, 3
    // with columns 4, 5 give (1, 4) and (2, 5).
    const int count = std::min(rows.count(), columns.count());
    for (int i = 0; i < count; ++i)
        positions.append({rows[i], columns[i]});
    return positions;
}

cCrossfadeGridBackend::Positions cCrossfadeGridBackend::BoxPositions(int minRow, int minColumn, int rows, int columns)
{
    Positions positions;
    for (int r = minRow; r < minRow + rows; ++r) {
        for (int c = minColumn; c < minColumn + columns; ++c)
            positions.append({r, c});
    }
    return positions;
}

int cCrossfadeGridBackend::ColourOf(const Positions& positions) const
{
    // One unselected position is enough for 1, and a position off the grid reads as unselected. An
    // empty list gives 0.
    for (const auto& position : positions) {
        if (!valueAt(position.first, position.second))
            return 1;
    }
    return 0;
}

void cCrossfadeGridBackend::Write(const Positions& positions)
{
    if (positions.isEmpty())
        return;
    // Settled for the whole set before the first write, as each write changes what ColourOf would
    // see. A mixed set is selected whole; only a fully selected one is cleared.
    const bool select = ColourOf(positions) != 0;
    for (const auto& position : positions)
        SetValueAt(position.first, position.second, select);
}

int cCrossfadeGridBackend::getLineColour(QVector<int> Rows, QVector<int> Columns) const
{
    return ColourOf(LinePositions(Rows, Columns));
}

int cCrossfadeGridBackend::getBoxColour(int MinRow, int MinColumn, int Rows, int Columns) const
{
    // Columns needs no check of its own: zero or less makes an empty box, for which ColourOf also
    // gives 0.
    if (Rows <= 0)
        return 0;
    return ColourOf(BoxPositions(MinRow, MinColumn, Rows, Columns));
}

void cCrossfadeGridBackend::shiftLineClick(QVector<int> Rows, QVector<int> Columns)
{
    Write(LinePositions(Rows, Columns));
}

void cCrossfadeGridBackend::shiftBoxClick(int MinRow, int MinColumn, int Rows, int Columns)
{
    if (Rows <= 0)
        return;
    Write(BoxPositions(MinRow, MinColumn, Rows, Columns));
}

void cCrossfadeGridBackend::setCrossfades(int Time)
{
    const UWORD time = UWORD(Time);
    for (int r = 0; r < mRows; ++r) {
        for (int c = 0; c < mColumns; ++c) {
            const cIOGridCellBackend* cell = CellAt(r, c);
            const int index = IndexAt(r, c);
            // Only crosspoints with a cell are reached, so a selected one behind a right half or
            // past the zone count keeps its time. The cell text is not touched here; it follows
            // when CrossfadeTimeNotificationSlot is called for the index.
            if (cell && index >= 0 && cell->displayed() && cell->active() && mDrivers[index])
                mDrivers[index]->setValueUWORD(time);
        }
    }
}

void cCrossfadeGridBackend::selectAll()
{
    // Unlike setCrossfades, this covers the whole list, including crosspoints that have no cell.
    mSelection.fill(true);
    SetCells();
}

void cCrossfadeGridBackend::deselectAll()
{
    mSelection.fill(false);
    SetCells();
}
