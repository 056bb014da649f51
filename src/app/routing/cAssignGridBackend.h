#pragma once
// The assignment matrix of one connection, over the assigns hub. Modes:
//   0  inputs  x the 32 control groups   input-to-group flags
//   1  zones   x the 32 control groups   zone-to-group flags
//   2  inputs  x zones                   input-to-zone flags (fader/mute cells)
//   3  zones   x zones (from x to)       zone-to-zone flags (fader/mute cells)
//   4  inputs  x zones                   crosspoint control groups: one group,
//                                        or all of them combined (group -1)
// Right halves of stereo pairs get no row or column. The grid is built only
// while showing: a mode change or a refresh request rebuilds it over the
// same cell objects, updated in place (refreshes
// coalesced over 50 ms), a single change reported by the assigns hub
// updates one cell in place. Row and column positions from QML are checked
// against the grid; outside it nothing is read or written.
//
// Pending lines and boxes for the combined crosspoint view keep the
// (input, zone) pairs they were made for, so a rebuild between opening the
// group pop-up and its result cannot retarget the write.
//
// Threads: GUI thread only (the hub's signals are direct connections).

#include "QQmlObjectListModel.h"
#include "routing/cIOGridItemBackends.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QVector>

class cAssignsHub;
class cGridSelectionTabsBackend;
class cSystemManager;

class cAssignGridBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModel<cIOGridLeftAxisItemBackend>* leftAxis READ leftAxis NOTIFY leftAxisChanged)
    Q_PROPERTY(QQmlObjectListModel<cIOGridTopAxisItemBackend>* topAxis READ topAxis NOTIFY topAxisChanged)
    Q_PROPERTY(QList<QObject*> cells READ cells NOTIFY cellsChanged)
    Q_PROPERTY(int crosspointGroup READ crosspointGroup NOTIFY crosspointGroupChanged)
    Q_PROPERTY(bool showing READ showing WRITE setShowing NOTIFY showingChanged)
    Q_PROPERTY(bool allowControls READ allowControls NOTIFY allowControlsChanged)
    Q_PROPERTY(bool showText READ showText NOTIFY showTextChanged)
public:
    static constexpr int INPUTS = 64;
    static constexpr int ZONES = 64;
    static constexpr int GROUPS = 32;
    // Grid types of the group pop-ups: a single crosspoint is input*64+zone.
    static constexpr int LINE_GRID = 4096;
    static constexpr int BOX_GRID = 4097;
    static constexpr int REFRESH_MS = 50;

    explicit cAssignGridBackend(cSystemManager& manager);
    ~cAssignGridBackend() override;

    QQmlObjectListModel<cIOGridLeftAxisItemBackend>* leftAxis() const { return mLeftAxis; }
    QQmlObjectListModel<cIOGridTopAxisItemBackend>* topAxis() const { return mTopAxis; }
    QList<QObject*> cells() const { return mCells; }
    int crosspointGroup() const { return mCrosspointGroup; }
    bool showing() const { return mShowing; }
    void setShowing(bool showing);
    bool allowControls() const { return mMode == 2 || mMode == 3; }
    bool showText() const { return mShowText; }
    int Mode() const { return mMode; }
    int Rows() const { return mRows; }
    int Columns() const { return mColumns; }

    void ScheduleRefresh();
    void UnregisterAndDeleteLater() { deleteLater(); }

    Q_INVOKABLE bool valueAt(int Row, int Column) const;
    Q_INVOKABLE QString textAt(int Row, int Column) const;
    Q_INVOKABLE bool clicked(int Row, int Column);
    Q_INVOKABLE void set0dB(int Row, int Column);
    Q_INVOKABLE void setMInfdB(int Row, int Column);
    Q_INVOKABLE void toggleMute(int Row, int Column);
    Q_INVOKABLE void setForInputToZone();
    Q_INVOKABLE void setForZoneToZone();
    Q_INVOKABLE void setForInputToGroup();
    Q_INVOKABLE void setForZoneToGroup();
    Q_INVOKABLE void setForCrosspointGroup();
    Q_INVOKABLE cGridSelectionTabsBackend* clickedGridSelection(int Row, int Column);
    Q_INVOKABLE void gridItemsChosen(int GridType, QList<int> Items);
    Q_INVOKABLE cGridSelectionTabsBackend* createCrosspointGroupSelectionGrid();
    Q_INVOKABLE void gridItemChosen(int GridType, int Param1, int Param2);
    Q_INVOKABLE int getLineColour(QVector<int> Rows, QVector<int> Columns) const;
    Q_INVOKABLE cGridSelectionTabsBackend* shiftLineClick(QVector<int> Rows, QVector<int> Columns);
    Q_INVOKABLE bool shiftLineForbidRowDupes() const { return false; }
    Q_INVOKABLE bool shiftLineForbidColumnDupes() const { return false; }
    Q_INVOKABLE bool shiftBoxPermitted() const { return true; }
    Q_INVOKABLE int getBoxColour(int MinRow, int MinColumn, int Rows, int Columns) const;
    Q_INVOKABLE cGridSelectionTabsBackend* shiftBoxClick(int MinRow, int MinColumn, int Rows, int Columns);

signals:
    void leftAxisChanged();
    void topAxisChanged();
    void cellsChanged();
    void crosspointGroupChanged();
    void showingChanged();
    void allowControlsChanged();
    void showTextChanged();

public slots:
    void inputToZoneChangedSlot(int Input, int Zone);
    void zoneToZoneChangedSlot(int ZoneFrom, int ZoneTo);
    void inputToGroupChangedSlot(int Input, int Group);
    void zoneToGroupChangedSlot(int Zone, int Group);
    void crosspointToGroupsChangedSlot(int Input, int Zone);
    void TimerSlotRefreshCurrentMode();

private:
    using tCrosspoint = QPair<int, int>; // (input, zone)

    void SetMode(int mode);
    void SetForMode();
    void SetLeftAxisAsInputs();
    void SetLeftAxisAsZones();
    void SetTopAxisAsGroups();
    void SetTopAxisAsZones();
    void SetCells();
    bool CellValue(int row, int column) const;
    QString CrosspointText(int input, int zone) const;
    bool Inside(int row, int column) const;
    cIOGridCellBackend* CellAt(int row, int column) const;
    void SetCellAt(int row, int column, cIOGridCellBackend* cell);
    void SetValueAt(int row, int column, bool on);
    int RowChannel(int row) const;
    int ColumnChannel(int column) const;
    // Colour rule of lines and boxes over a list of positions: 2 combined
    // crosspoint view, 1 some position off (or outside), 0 all on.
    int ColourOf(const QVector<QPair<int, int>>& positions) const;
    // The write of a click, line or box for one position.
    void WriteAt(int row, int column, bool value);
    void WritePositions(const QVector<QPair<int, int>>& positions, bool value);
    QVector<tCrosspoint> CrosspointsOf(const QVector<QPair<int, int>>& positions) const;
    static QVector<QPair<int, int>> LinePositions(const QVector<int>& rows, const QVector<int>& columns);
    static QVector<QPair<int, int>> BoxPositions(int minRow, int minColumn, int rows, int columns);
    cGridSelectionTabsBackend* createCrosspointGroupSelectionGrid(const QString& title, int gridType);
    cGridSelectionTabsBackend* createCrosspointGroupLineSelectionGrid();
    cGridSelectionTabsBackend* createCrosspointGroupBoxSelectionGrid();
    cAssignsHub* Hub() const;
    QString GroupName(int group) const;

    cSystemManager& mManager;
    QQmlObjectListModel<cIOGridLeftAxisItemBackend>* mLeftAxis;
    QQmlObjectListModel<cIOGridTopAxisItemBackend>* mTopAxis;
    QList<QObject*> mCells;
    QVector<cIOGridCellBackend*> mCellTable;
    // Every cell made so far, reused in order by each rebuild; as many as
    // the largest grid shown.
    QVector<cIOGridCellBackend*> mCellPool;
    QVector<int> mRowOfChannel;
    QVector<int> mColumnOfChannel;
    int mMode = 0;
    int mCrosspointGroup = -1;
    int mRows = 0;
    int mColumns = 0;
    bool mShowing = false;
    bool mRefreshPending = false;
    bool mShowText = false;
    QVector<tCrosspoint> mPendingLine;
    QVector<tCrosspoint> mPendingBox;
    QTimer mRefreshTimer;
};
