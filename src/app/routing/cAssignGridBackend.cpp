/*
 * Builds the assignment matrix from the channel, zone and group backends and turns clicks on it
 * into writes to the assigns hub. SetForMode fills the two axis models, then the channel-to-row
 * and channel-to-column tables and the cells follow from them; these have to agree, so they are
 * rebuilt together. A click, line or box goes through WriteAt to the hub and touches no cell
 * itself: the hub's change signals come back to the *ChangedSlot methods, which look up the row
 * and column and update that one cell. In the combined crosspoint view a write needs a choice of
 * groups first, so a pop-up is returned and gridItemsChosen does the write.
 */
#include "routing/cAssignGridBackend.h"

#include "TBNetTrace.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "cParamHubDrivers.h"
#include "routing/cAssignsHub.h"
#include "routing/cGroupBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "routing/cZoneInputCrossBackend.h"
#include "routing/cZoneZoneCrossBackend.h"
#include "shell/cSystemManager.h"

#include <algorithm>

namespace {
// 0 dB and off as raw fader values.
constexpr UWORD FADER_0DB = 0x8000;
constexpr UWORD FADER_OFF = 0;
} // namespace

// The hub's signals are connected here and nowhere else, so the manager must already have its hub
// when the grid is made. Without one the grid still shows its axes, but its cells stay off and
// writes do nothing.
cAssignGridBackend::cAssignGridBackend(cSystemManager& manager)
    : QObject(&manager),
      mManager(manager),
      mLeftAxis(new QQmlObjectListModel<cIOGridLeftAxisItemBackend>(this)),
      mTopAxis(new QQmlObjectListModel<cIOGridTopAxisItemBackend>(this))
{
    // Single shot, because ScheduleRefresh starts the timer anew for each batch of requests.
    mRefreshTimer.setSingleShot(true);
    mRefreshTimer.setInterval(REFRESH_MS);
    connect(&mRefreshTimer, &QTimer::timeout, this, &cAssignGridBackend::TimerSlotRefreshCurrentMode);
    // Direct connections run the slots inside the hub's emit, so a cell is already up to date when
    // the emitting call goes on. It also means that the hub has to emit on the GUI thread.
    if (cAssignsHub* hub = Hub()) {
        connect(hub, &cAssignsHub::inputToZoneChanged, this, &cAssignGridBackend::inputToZoneChangedSlot,
                Qt::DirectConnection);
        connect(hub, &cAssignsHub::zoneToZoneChanged, this, &cAssignGridBackend::zoneToZoneChangedSlot,
                Qt::DirectConnection);
        connect(hub, &cAssignsHub::inputToGroupChanged, this, &cAssignGridBackend::inputToGroupChangedSlot,
                Qt::DirectConnection);
        connect(hub, &cAssignsHub::zoneToGroupChanged, this, &cAssignGridBackend::zoneToGroupChangedSlot,
                Qt::DirectConnection);
        connect(hub, &cAssignsHub::crosspointToGroupsChanged, this,
                &cAssignGridBackend::crosspointToGroupsChangedSlot, Qt::DirectConnection);
    } else {
        TRACE_ERR("Assign grid made without an assigns hub");
    }
}

cAssignGridBackend::~cAssignGridBackend() = default;

// Asked of the manager at each use and not kept, so callers test the result for null.
cAssignsHub* cAssignGridBackend::Hub() const
{
    return mManager.AssignsHub();
}

QString cAssignGridBackend::GroupName(int group) const
{
    const cGroupBackend* backend = mManager.groupBackend(group);
    return backend ? backend->name() : QString();
}

// ------------------------------------------------------------ showing, modes

void cAssignGridBackend::setShowing(bool showing)
{
    // Changes that arrive while hidden are dropped by the slots and by ScheduleRefresh, so showing
    // has to rebuild from the hub's present state. Setting true again while already showing
    // rebuilds as well.
    mShowing = showing;
    if (mShowing)
        SetForMode();
    emit showingChanged();
}

void cAssignGridBackend::SetMode(int mode)
{
    // The mode is stored before the signals, since allowControls is worked out from mMode when a
    // binding rereads it. While hidden only the mode is kept, and the next show builds the grid
    // for it.
    mMode = mode;
    emit allowControlsChanged();
    mShowText = mode == 4;
    emit showTextChanged();
    if (mShowing)
        SetForMode();
}

void cAssignGridBackend::setForInputToGroup()
{
    SetMode(0);
}

void cAssignGridBackend::setForZoneToGroup()
{
    SetMode(1);
}

void cAssignGridBackend::setForInputToZone()
{
    SetMode(2);
}

void cAssignGridBackend::setForZoneToZone()
{
    SetMode(3);
}

void cAssignGridBackend::setForCrosspointGroup()
{
    SetMode(4);
}

void cAssignGridBackend::ScheduleRefresh()
{
    // The first request starts the timer and later ones ride along without restarting it, so a
    // steady stream of requests cannot put the rebuild off beyond the one interval. With requests
    // at 0, 20 and 45 ms there is one rebuild, at about 50 ms.
    if (!mShowing || mRefreshPending)
        return;
    mRefreshPending = true;
    mRefreshTimer.start();
}

void cAssignGridBackend::TimerSlotRefreshCurrentMode()
{
    // Cleared before the rebuild, so that a request raised during it starts a new timer run and is
    // not lost. A grid hidden in the meantime is left alone, as the next show rebuilds it.
    mRefreshPending = false;
    if (mShowing)
        SetForMode();
}

// ------------------------------------------------------------ rebuild

void cAssignGridBackend::SetForMode()
{
    // The models delete the items they own later. Cells are ours and kept
    // for the next mode or show, so a show or a mode change allocates no
    // cells once the largest grid has been shown.
    mLeftAxis->clear();
    mTopAxis->clear();
    // Drops only the pointers: the cell objects stay in mCellPool, owned by this object as their
    // parent.
    mCells.clear();
    mCellTable.clear();
    // Both tables are indexed by channel number and cover the full range, with -1 for a channel
    // that has no row or column. The slots rely on this to ignore changes for channels that are
    // not on the grid.
    mRowOfChannel.fill(-1, mMode == 1 || mMode == 3 ? ZONES : INPUTS);
    mColumnOfChannel.fill(-1, mMode == 0 || mMode == 1 ? GROUPS : ZONES);

    switch (mMode) {
    case 0:
        SetLeftAxisAsInputs();
        SetTopAxisAsGroups();
        break;
    case 1:
        SetLeftAxisAsZones();
        SetTopAxisAsGroups();
        break;
    case 3:
        SetLeftAxisAsZones();
        SetTopAxisAsZones();
        break;
    // Modes 2 and 4 both come here: they have the same axes and differ only in what a cell stands
    // for.
    default:
        SetLeftAxisAsInputs();
        SetTopAxisAsZones();
        break;
    }
    // Taken from the filled axes, since skipped channels make the grid smaller than the channel
    // ranges. The table must have its size before SetCells runs, because SetCellAt writes into it
    // by index.
    mRows = mLeftAxis->count();
    mColumns = mTopAxis->count();
    mCellTable.fill(nullptr, mRows * mColumns);
    SetCells();
    // Sent last, so that QML reads the cell list when axes, tables and cells agree again.
    emit cellsChanged();
}

void cAssignGridBackend::SetLeftAxisAsInputs()
{
    QList<cIOGridLeftAxisItemBackend*> items;
    for (int i = 0; i < INPUTS; ++i) {
        const cInputChannelBackend* input = mManager.inputChannelBackend(i);
        if (!input || input->IsStereoRHS())
            continue;
        const QString label =
            cIOGridAxisItemBase::ChannelLabel(i, input->IsStereoLHS()) + QStringLiteral(": ") + input->name();
        // The count before the append is the row this item gets. If inputs 0 and 1 are a stereo
        // pair, input 0 has row 0, input 1 keeps -1 and input 2 gets row 1, so from there on row
        // and channel number differ.
        mRowOfChannel[i] = items.count();
        items.append(new cIOGridLeftAxisItemBackend(mLeftAxis, mManager, i, label, input->name(), true, input->colour(),
                                                    QString()));
    }
    mLeftAxis->append(items);
}

void cAssignGridBackend::SetLeftAxisAsZones()
{
    QList<cIOGridLeftAxisItemBackend*> items;
    // Held to ZONES because mRowOfChannel has just that many entries in this mode.
    const int zones = std::min(mManager.numberOfZones(), int(ZONES));
    for (int z = 0; z < zones; ++z) {
        const cZoneChannelBackend* zone = mManager.zoneChannelBackend(z);
        if (!zone || zone->IsStereoRHS())
            continue;
        const QString label =
            cIOGridAxisItemBase::ChannelLabel(z, zone->IsStereoLHS()) + QStringLiteral(": ") + zone->name();
        // As for the inputs, the row is the position among the zones that were not skipped.
        mRowOfChannel[z] = items.count();
        items.append(new cIOGridLeftAxisItemBackend(mLeftAxis, mManager, z, label, zone->name(), true, zone->colour(),
                                                    QString()));
    }
    mLeftAxis->append(items);
}

void cAssignGridBackend::SetTopAxisAsGroups()
{
    QList<cIOGridTopAxisItemBackend*> items;
    for (int g = 0; g < GROUPS; ++g) {
        const cGroupBackend* group = mManager.groupBackend(g);
        // Groups are not skipped, even when their backend is missing; such a column just has no
        // name or colour. Column and group number are therefore the same, and the group slots use
        // the group directly as the column.
        mColumnOfChannel[g] = g;
        items.append(new cIOGridTopAxisItemBackend(mTopAxis, mManager, g, QString(), group ? group->name() : QString(), true,
                                                   group ? group->colour() : QColor()));
    }
    mTopAxis->append(items);
}

void cAssignGridBackend::SetTopAxisAsZones()
{
    QList<cIOGridTopAxisItemBackend*> items;
    const int zones = std::min(mManager.numberOfZones(), int(ZONES));
    for (int z = 0; z < zones; ++z) {
        const cZoneChannelBackend* zone = mManager.zoneChannelBackend(z);
        if (!zone || zone->IsStereoRHS())
            continue;
        // Columns close up over skipped zones, in the same way as rows do, so a zone's column has
        // to be looked up in this table.
        mColumnOfChannel[z] = items.count();
        items.append(new cIOGridTopAxisItemBackend(mTopAxis, mManager, z,
                                                   cIOGridAxisItemBase::ChannelLabel(z, zone->IsStereoLHS()),
                                                   zone->name(), true, zone->colour()));
    }
    mTopAxis->append(items);
}

int cAssignGridBackend::RowChannel(int row) const
{
    // The way back from mRowOfChannel: the axis item remembers which channel it was made for. A
    // row without an item gives -1.
    const cIOGridLeftAxisItemBackend* item = mLeftAxis->at(row);
    return item ? item->Index() : -1;
}

int cAssignGridBackend::ColumnChannel(int column) const
{
    const cIOGridTopAxisItemBackend* item = mTopAxis->at(column);
    return item ? item->Index() : -1;
}

// Reads the state from the hub, not from the cells. Left is the source channel and top the zone or
// group it feeds.
bool cAssignGridBackend::CellValue(int row, int column) const
{
    const cAssignsHub* hub = Hub();
    if (!hub)
        return false;
    const int left = RowChannel(row);
    const int top = ColumnChannel(column);
    switch (mMode) {
    case 0:
        return hub->inputToGroup(left, top);
    case 1:
        return hub->zoneToGroup(left, top);
    case 2:
        return hub->inputToZone(left, top);
    case 3:
        return hub->zoneToZone(left, top);
    case 4:
        // With one group chosen the cell shows that group's flag; with -1 it shows the hub's
        // combined answer for the crosspoint.
        return mCrosspointGroup >= 0 ? hub->crosspointToGroup(left, top, mCrosspointGroup)
                                     : hub->crosspointToGroups(left, top);
    default:
        return false;
    }
}

QString cAssignGridBackend::CrosspointText(int input, int zone) const
{
    const cAssignsHub* hub = Hub();
    if (!hub)
        return QString();
    // The text is a group number, counted from 1, and only when exactly one group is set. With
    // just flag 4 set it is "5"; with flags 4 and 9, or with none, it is empty.
    const QVector<bool> flags = hub->crosspointToGroupsVector(input, zone);
    int only = -1;
    for (int g = 0; g < flags.size(); ++g) {
        if (!flags.at(g))
            continue;
        // A second group settles the result, so the remaining flags need not be looked at.
        if (only >= 0)
            return QString();
        only = g;
    }
    return only >= 0 ? QString::number(only + 1) : QString();
}

void cAssignGridBackend::SetCells()
{
    // The pool grows to the largest grid needed and does not shrink: a full 64 x 64 grid takes
    // 4096 cells, and a later 64 x 32 grid uses the first 2048 of them.
    const int count = mRows * mColumns;
    mCells.reserve(count);
    while (mCellPool.size() < count)
        mCellPool.append(new cIOGridCellBackend(this));
    // Cells this grid does not use hold no crosspoint.
    for (int i = count; i < mCellPool.size(); ++i) {
        // Cells left over from a larger grid still carry its state, so they are hidden and let go
        // of their drivers.
        mCellPool.at(i)->Hide();
        mCellPool.at(i)->SetDrivers(nullptr, nullptr);
    }
    for (int r = 0; r < mRows; ++r) {
        const int left = RowChannel(r);
        for (int c = 0; c < mColumns; ++c) {
            const int top = ColumnChannel(c);
            cParamHubBoolDriver* mute = nullptr;
            cParamHubCCDriver* fader = nullptr;
            // Only the two fader modes have drivers. The cross backends are looked up with the
            // destination first, so top comes before left here, the other way round from the hub's
            // calls.
            if (mMode == 2) {
                if (const cZoneInputCrossBackend* cross = mManager.zoneInputCrossBackend(top, left)) {
                    mute = cross->muteSwitchDriver();
                    fader = cross->faderDriver();
                }
            } else if (mMode == 3) {
                if (const cZoneZoneCrossBackend* cross = mManager.zoneZoneCrossBackend(top, left)) {
                    mute = cross->muteSwitchDriver();
                    fader = cross->faderDriver();
                }
            }
            cIOGridCellBackend* cell = mCellPool.at(r * mColumns + c);
            // Set in every mode, with null where there is no fader or mute, because a reused cell
            // may still hold the drivers of the crosspoint it served before.
            cell->SetDrivers(mute, fader);
            // The cell has to be in the table first, as SetValueAt finds it through CellAt.
            SetCellAt(r, c, cell);
            SetValueAt(r, c, CellValue(r, c));
            // An empty text is set outside the combined view too, which removes what a reused cell
            // showed before.
            cell->SetText(mMode == 4 && mCrosspointGroup < 0 ? CrosspointText(left, top) : QString());
            mCells.append(cell);
        }
    }
}

bool cAssignGridBackend::Inside(int row, int column) const
{
    return row >= 0 && row < mRows && column >= 0 && column < mColumns;
}

cIOGridCellBackend* cAssignGridBackend::CellAt(int row, int column) const
{
    // Cells lie row by row: with 40 columns, row 2, column 5 is entry 85. The check on both
    // numbers matters, since column 40 of row 2 would otherwise land on column 0 of row 3.
    return Inside(row, column) ? mCellTable.value(row * mColumns + column) : nullptr;
}

void cAssignGridBackend::SetCellAt(int row, int column, cIOGridCellBackend* cell)
{
    if (Inside(row, column))
        mCellTable[row * mColumns + column] = cell;
}

void cAssignGridBackend::SetValueAt(int row, int column, bool on)
{
    // The cell itself holds the on state: an assigned crosspoint is placed at its position, an
    // unassigned one is hidden. valueAt later reads this back through active().
    cIOGridCellBackend* cell = CellAt(row, column);
    if (!cell)
        return;
    if (on)
        cell->Place(row, column);
    else
        cell->Hide();
}

// ------------------------------------------------------------ hub changes

void cAssignGridBackend::inputToGroupChangedSlot(int Input, int Group)
{
    // A change for another mode is dropped, since the tables then describe different axes. The
    // numbers are checked before they are used as indexes.
    if (!mShowing || mMode != 0 || Input < 0 || Input >= mRowOfChannel.size() || Group < 0 || Group >= mColumns)
        return;
    const int row = mRowOfChannel.at(Input);
    // Row -1 means the input has no row of its own, such as the right half of a stereo pair. The
    // value is read from the hub, as the signal only says which assignment changed.
    if (row >= 0 && Hub())
        SetValueAt(row, Group, Hub()->inputToGroup(Input, Group));
}

void cAssignGridBackend::zoneToGroupChangedSlot(int Zone, int Group)
{
    if (!mShowing || mMode != 1 || Zone < 0 || Zone >= mRowOfChannel.size() || Group < 0 || Group >= mColumns)
        return;
    // Only the zone needs a lookup; the group number is already the column.
    const int row = mRowOfChannel.at(Zone);
    if (row >= 0 && Hub())
        SetValueAt(row, Group, Hub()->zoneToGroup(Zone, Group));
}

void cAssignGridBackend::inputToZoneChangedSlot(int Input, int Zone)
{
    if (!mShowing || mMode != 2 || Input < 0 || Input >= mRowOfChannel.size() || Zone < 0
        || Zone >= mColumnOfChannel.size())
        return;
    // Both axes skip channels, so either lookup can give -1, and then there is no cell to update.
    const int row = mRowOfChannel.at(Input);
    const int column = mColumnOfChannel.at(Zone);
    if (row >= 0 && column >= 0 && Hub())
        SetValueAt(row, column, Hub()->inputToZone(Input, Zone));
}

void cAssignGridBackend::zoneToZoneChangedSlot(int ZoneFrom, int ZoneTo)
{
    if (!mShowing || mMode != 3 || ZoneFrom < 0 || ZoneFrom >= mRowOfChannel.size() || ZoneTo < 0
        || ZoneTo >= mColumnOfChannel.size())
        return;
    // The source zone is the row and the destination zone the column, as SetForMode laid them out.
    const int row = mRowOfChannel.at(ZoneFrom);
    const int column = mColumnOfChannel.at(ZoneTo);
    if (row >= 0 && column >= 0 && Hub())
        SetValueAt(row, column, Hub()->zoneToZone(ZoneFrom, ZoneTo));
}

void cAssignGridBackend::crosspointToGroupsChangedSlot(int Input, int Zone)
{
    if (!mShowing || mMode != 4 || Input < 0 || Input >= mRowOfChannel.size() || Zone < 0
        || Zone >= mColumnOfChannel.size())
        return;
    // The signal names channels, not grid positions, so both are translated before a cell is
    // touched.
    const int row = mRowOfChannel.at(Input);
    const int column = mColumnOfChannel.at(Zone);
    if (row < 0 || column < 0 || !Hub())
        return;
    SetValueAt(row, column, Hub()->crosspointToGroup(Input, Zone, mCrosspointGroup));
    if (mCrosspointGroup < 0)
        if (cIOGridCellBackend* cell = CellAt(row, column))
            cell->SetText(CrosspointText(Input, Zone));
}

// ------------------------------------------------------------ queries, clicks

bool cAssignGridBackend::valueAt(int Row, int Column) const
{
    // Answers from what the grid shows and not from the hub; a position outside the grid counts as
    // off.
    const cIOGridCellBackend* cell = CellAt(Row, Column);
    return cell && cell->active();
}

QString cAssignGridBackend::textAt(int Row, int Column) const
{
    const cIOGridCellBackend* cell = CellAt(Row, Column);
    return cell ? cell->text() : QString();
}

void cAssignGridBackend::WriteAt(int row, int column, bool value)
{
    // The cell is left as it is here. It changes when the hub reports the new value to the
    // matching slot, so the grid follows the hub and not the click.
    cAssignsHub* hub = Hub();
    if (!hub || !Inside(row, column))
        return;
    const int left = RowChannel(row);
    const int top = ColumnChannel(column);
    switch (mMode) {
    case 0:
        hub->setInputToGroup(left, top, value);
        break;
    case 1:
        hub->setZoneToGroup(left, top, value);
        break;
    case 2:
        hub->setInputToZone(left, top, value);
        break;
    case 3:
        hub->setZoneToZone(left, top, value);
        break;
    case 4:
        // In the combined view there is no single group to write to, so nothing is sent;
        // gridItemsChosen does those writes.
        if (mCrosspointGroup >= 0)
            hub->setCrosspointToGroup(left, top, mCrosspointGroup, value);
        break;
    default:
        break;
    }
}

// True tells the caller that nothing was written because the groups have to be chosen first, for
// which clickedGridSelection makes the pop-up. False covers both a toggle that was sent and a
// position outside the grid.
bool cAssignGridBackend::clicked(int Row, int Column)
{
    if (!Inside(Row, Column))
        return false;
    if (mMode == 4 && mCrosspointGroup < 0)
        return true;
    WriteAt(Row, Column, !valueAt(Row, Column));
    return false;
}

void cAssignGridBackend::set0dB(int Row, int Column)
{
    // Cells that are off are found too, so the fader of an unassigned crosspoint can be set. A
    // cell whose cross backend was missing at the rebuild has no driver and is passed over.
    const cIOGridCellBackend* cell = (mMode == 2 || mMode == 3) ? CellAt(Row, Column) : nullptr;
    if (cell && cell->faderDriver())
        cell->faderDriver()->setValueUWORD(FADER_0DB);
}

void cAssignGridBackend::setMInfdB(int Row, int Column)
{
    const cIOGridCellBackend* cell = (mMode == 2 || mMode == 3) ? CellAt(Row, Column) : nullptr;
    if (cell && cell->faderDriver())
        cell->faderDriver()->setValueUWORD(FADER_OFF);
}

void cAssignGridBackend::toggleMute(int Row, int Column)
{
    // Toggles from the driver's present value, independent of whether the crosspoint is assigned.
    const cIOGridCellBackend* cell = (mMode == 2 || mMode == 3) ? CellAt(Row, Column) : nullptr;
    if (cell && cell->muteSwitchDriver())
        cell->muteSwitchDriver()->setValue(!cell->muteSwitchDriver()->value());
}

// ------------------------------------------------------------ lines, boxes

QVector<QPair<int, int>> cAssignGridBackend::LinePositions(const QVector<int>& rows, const QVector<int>& columns)
{
    // Lists of unequal length pair up as far as the shorter one goes.
    const int count = std::min(rows.size(), columns.size());
    // Entries with the same index belong together: rows 3, 4, 5 with columns 7, 8 give (3,7) and
    // (4,8), and row 5 is dropped.
    QVector<QPair<int, int>> positions;
    positions.reserve(count);
    for (int k = 0; k < count; ++k)
        positions.append(qMakePair(rows.at(k), columns.at(k)));
    return positions;
}

QVector<QPair<int, int>> cAssignGridBackend::BoxPositions(int minRow, int minColumn, int rows, int columns)
{
    QVector<QPair<int, int>> positions;
    // An empty box gives no positions, which ColourOf treats as all on and shiftBoxClick as
    // nothing to do.
    if (rows <= 0 || columns <= 0)
        return positions;
    // Positions are only listed up to the largest grid, so an absurd box
    // from QML cannot make a huge list.
    const int lastRow = int(std::min<qint64>(qint64(minRow) + rows - 1, INPUTS + ZONES));
    const int lastColumn = int(std::min<qint64>(qint64(minColumn) + columns - 1, INPUTS + ZONES));
    // The ends are inclusive: minRow 2 with 3 rows gives rows 2 to 4. The start is held at -1, not
    // 0, so a box that reaches out of the grid keeps an outside position and still counts as
    // partly off. The sums above are made in 64 bits, so large numbers from QML cannot overflow.
    // At most 130 x 130 positions result.
    for (int r = std::max(minRow, -1); r <= lastRow; ++r)
        for (int c = std::max(minColumn, -1); c <= lastColumn; ++c)
            positions.append(qMakePair(r, c));
    return positions;
}

int cAssignGridBackend::ColourOf(const QVector<QPair<int, int>>& positions) const
{
    if (mMode == 4 && mCrosspointGroup < 0)
        return 2;
    // One position that is off, or outside the grid, is enough for 1. An empty list falls through
    // to 0.
    for (const auto& position : positions)
        if (!valueAt(position.first, position.second))
            return 1;
    return 0;
}

QVector<cAssignGridBackend::tCrosspoint>
cAssignGridBackend::CrosspointsOf(const QVector<QPair<int, int>>& positions) const
{
    // Turns grid positions into channel pairs and drops those outside. The pairs stay valid when a
    // rebuild moves rows and columns; an empty result also tells the click methods that a line or
    // box misses the grid altogether.
    QVector<tCrosspoint> crosspoints;
    for (const auto& position : positions)
        if (Inside(position.first, position.second))
            crosspoints.append(qMakePair(RowChannel(position.first), ColumnChannel(position.second)));
    return crosspoints;
}

void cAssignGridBackend::WritePositions(const QVector<QPair<int, int>>& positions, bool value)
{
    // Positions outside the grid are passed over by WriteAt.
    for (const auto& position : positions)
        WriteAt(position.first, position.second, value);
}

int cAssignGridBackend::getLineColour(QVector<int> Rows, QVector<int> Columns) const
{
    return ColourOf(LinePositions(Rows, Columns));
}

int cAssignGridBackend::getBoxColour(int MinRow, int MinColumn, int Rows, int Columns) const
{
    // No rows means nothing is selected, and this holds in the combined view too, where ColourOf
    // would give 2.
    if (Rows <= 0)
        return 0;
    return ColourOf(BoxPositions(MinRow, MinColumn, Rows, Columns));
}

cGridSelectionTabsBackend* cAssignGridBackend::shiftLineClick(QVector<int> Rows, QVector<int> Columns)
{
    const QVector<QPair<int, int>> positions = LinePositions(Rows, Columns);
    if (CrosspointsOf(positions).isEmpty())
        return nullptr;
    if (mMode == 4 && mCrosspointGroup < 0) {
        // Stored before the pop-up is made, as its preselection is worked out from mPendingLine. A
        // new line replaces the one before.
        mPendingLine = CrosspointsOf(positions);
        return createCrosspointGroupLineSelectionGrid();
    }
    // The colour is worked out once, before the first write, so that all positions get the same
    // value although cells may change during the writes. With three of four cells on, the colour
    // is 1 and all are turned on; with all four on it is 0 and all are turned off.
    WritePositions(positions, ColourOf(positions) != 0);
    return nullptr;
}

cGridSelectionTabsBackend* cAssignGridBackend::shiftBoxClick(int MinRow, int MinColumn, int Rows, int Columns)
{
    if (Rows <= 0)
        return nullptr;
    const QVector<QPair<int, int>> positions = BoxPositions(MinRow, MinColumn, Rows, Columns);
    if (CrosspointsOf(positions).isEmpty())
        return nullptr;
    if (mMode == 4 && mCrosspointGroup < 0) {
        // Kept apart from mPendingLine, so that a line and a box do not overwrite each other; the
        // grid type tells gridItemsChosen which one to use.
        mPendingBox = CrosspointsOf(positions);
        return createCrosspointGroupBoxSelectionGrid();
    }
    // The combined view has returned above, so the colour is 0 or 1 here and this is the same rule
    // as for a line: switch on unless all are on.
    WritePositions(positions, ColourOf(positions) == 1);
    return nullptr;
}

// ------------------------------------------------------------ group pop-ups

cGridSelectionTabsBackend* cAssignGridBackend::clickedGridSelection(int Row, int Column)
{
    if (!Inside(Row, Column))
        return nullptr;
    const int input = RowChannel(Row);
    const int zone = ColumnChannel(Column);
    const QString title = QStringLiteral("Select Control Groups affecting crosspoint for Input %1 to Zone %2")
                              .arg(input + 1)
                              .arg(zone + 1);
    // The crosspoint travels in the grid type, so no pending list is needed. Input 2, zone 5 gives
    // 2 * 64 + 5 = 133, and 133 / 64 and 133 % 64 give 2 and 5 back. The largest, 63 * 64 + 63 =
    // 4095, stays just below LINE_GRID.
    return createCrosspointGroupSelectionGrid(title, input * ZONES + zone);
}

cGridSelectionTabsBackend* cAssignGridBackend::createCrosspointGroupLineSelectionGrid()
{
    return createCrosspointGroupSelectionGrid(QStringLiteral("Select Control Groups to use for selected cells"),
                                              LINE_GRID);
}

cGridSelectionTabsBackend* cAssignGridBackend::createCrosspointGroupBoxSelectionGrid()
{
    return createCrosspointGroupSelectionGrid(QStringLiteral("Select Control Groups to use for selected cells"),
                                              BOX_GRID);
}

cGridSelectionTabsBackend* cAssignGridBackend::createCrosspointGroupSelectionGrid(const QString& title,
                                                                                   int gridType)
{
    auto* tabs = new cGridSelectionTabsBackend(nullptr, gridType,
                                               cGridSelectionTabsBackend::GRID_SELECTION_MULTIPLE_SINGLE_PARAM, title,
                                               this, 0, QString(), false, -1, -1, 200, 100);
    cGridSelectionBackend* grid = tabs->AddGrid(QString(), 8, 74, 25, QString(), true);

    QVector<tCrosspoint> crosspoints;
    if (gridType >= 0 && gridType < INPUTS * ZONES)
        crosspoints.append(qMakePair(gridType / ZONES, gridType % ZONES));
    else if (gridType == LINE_GRID)
        crosspoints = mPendingLine;
    else if (gridType == BOX_GRID)
        crosspoints = mPendingBox;

    const cAssignsHub* hub = Hub();
    // A group starts out selected when at least one of the crosspoints is in it, so for a line or
    // box the pop-up shows the union of their groups.
    for (int g = 0; g < GROUPS; ++g) {
        bool selected = false;
        for (const tCrosspoint& crosspoint : qAsConst(crosspoints)) {
            if (hub && hub->crosspointToGroup(crosspoint.first, crosspoint.second, g)) {
                selected = true;
                break;
            }
        }
        grid->AddItem(QStringLiteral("%1: %2").arg(g + 1).arg(GroupName(g)), selected, true, false, true, g, 0,
                      10);
    }
    return tabs;
}

void cAssignGridBackend::gridItemsChosen(int GridType, QList<int> Items)
{
    cAssignsHub* hub = Hub();
    if (!hub)
        return;
    // The full set of flags is sent, so a group missing from Items is cleared at the crosspoint,
    // not left as it was. Item numbers outside 0 to 31 are ignored.
    QVector<bool> flags(GROUPS, false);
    for (int item : qAsConst(Items))
        if (item >= 0 && item < GROUPS)
            flags[item] = true;

    // Undoes the packing made in clickedGridSelection.
    if (GridType >= 0 && GridType < INPUTS * ZONES) {
        hub->setCrosspointToGroups(GridType / ZONES, GridType % ZONES, flags);
        return;
    }
    // Works on the stored channel pairs and not on rows and columns, and gives each of them the
    // same set of groups.
    const QVector<tCrosspoint> crosspoints = GridType == LINE_GRID ? mPendingLine : mPendingBox;
    for (const tCrosspoint& crosspoint : crosspoints)
        hub->setCrosspointToGroups(crosspoint.first, crosspoint.second, flags);
}

// The pop-up that picks which group mode 4 shows, in contrast to the overload above, which picks
// the groups of crosspoints. The present choice is marked, "Combined" when no single group is set,
// and the result arrives in gridItemChosen.
cGridSelectionTabsBackend* cAssignGridBackend::createCrosspointGroupSelectionGrid()
{
    auto* tabs = new cGridSelectionTabsBackend(nullptr, 0, cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
                                               QStringLiteral("View Individual Control Group or Combined"), this, 0,
                                               QStringLiteral("Combined"), mCrosspointGroup < 0, -1, 0, 200, 100);
    cGridSelectionBackend* grid = tabs->AddGrid(QString(), 8, 100, 30, QString(), true);
    for (int g = 0; g < GROUPS; ++g)
        grid->AddItem(QStringLiteral("%1: %2").arg(g + 1).arg(GroupName(g)), false, true, g == mCrosspointGroup, true,
                      g, 0, 10);
    return tabs;
}

void cAssignGridBackend::gridItemChosen(int GridType, int Param1, int Param2)
{
    Q_UNUSED(GridType)
    Q_UNUSED(Param2)
    if (Param1 == mCrosspointGroup)
        return;
    // Stored before SetMode, because the rebuild reads it for each cell's value and text. SetMode
    // also switches to mode 4 if another mode was set; choosing the present group again returned
    // above and changes neither.
    mCrosspointGroup = Param1;
    SetMode(4);
    emit crosspointGroupChanged();
}
