#pragma once
// The crosspoint view of the crossfade page: inputs down and zones across
// (input-to-zone crossfades) or zones down and zones across (zone-to-zone),
// each cell showing whether its crosspoint is selected and its crossfade
// time. The grid is a view of the scene crossfade backend's selection and
// driver lists (4096 each, index channel * 64 + zone); it owns only its
// axis items and cells, and rebuilds them from the lists. Right halves of
// stereo pairs and zones beyond the zone count get no row or column.
//
// Row and column positions from QML are checked against the grid; outside
// it nothing is read or written.
//
// Threads: GUI thread only.

#include "QQmlObjectListModel.h"
#include "cParamHubDrivers.h"
#include "routing/cIOGridItemBackends.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

class cSystemManager;

class cCrossfadeGridBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModel<cIOGridLeftAxisItemBackend>* leftAxis READ leftAxis NOTIFY leftAxisChanged)
    Q_PROPERTY(QQmlObjectListModel<cIOGridTopAxisItemBackend>* topAxis READ topAxis NOTIFY topAxisChanged)
    Q_PROPERTY(QList<QObject*> cells READ cells NOTIFY cellsChanged)
    Q_PROPERTY(bool showing READ showing WRITE setShowing NOTIFY showingChanged)
    Q_PROPERTY(bool allowControls READ allowControls CONSTANT)
    Q_PROPERTY(bool showText READ showText CONSTANT)
public:
    static constexpr int CHANNELS = 64;
    // A time in frames of 20 ms as seconds with one decimal and "s".
    static QString TimeText(int frames);

    // inputsByZones: inputs down (true) or zones down (false). The lists
    // belong to the caller and outlive the grid.
    cCrossfadeGridBackend(cSystemManager& manager, bool inputsByZones, QVector<bool>& selection,
                          const QVector<cParamHubCCDriver*>& drivers);

    QQmlObjectListModel<cIOGridLeftAxisItemBackend>* leftAxis() const { return mLeftAxis; }
    QQmlObjectListModel<cIOGridTopAxisItemBackend>* topAxis() const { return mTopAxis; }
    QList<QObject*> cells() const { return mCellObjects; }
    bool showing() const { return mShowing; }
    void setShowing(bool showing);
    bool allowControls() const { return false; }
    bool showText() const { return true; }

    Q_INVOKABLE bool valueAt(int Row, int Column) const;
    Q_INVOKABLE QString textAt(int Row, int Column) const;
    // Toggles the crosspoint's selection; never opens a pop-up.
    Q_INVOKABLE bool clicked(int Row, int Column);
    Q_INVOKABLE void shiftLineClick(QVector<int> Rows, QVector<int> Columns);
    Q_INVOKABLE bool shiftLineForbidRowDupes() const { return false; }
    Q_INVOKABLE bool shiftLineForbidColumnDupes() const { return false; }
    Q_INVOKABLE bool shiftBoxPermitted() const { return true; }
    Q_INVOKABLE void shiftBoxClick(int MinRow, int MinColumn, int Rows, int Columns);
    // 1 when a click would select, 0 when it would clear.
    Q_INVOKABLE int getLineColour(QVector<int> Rows, QVector<int> Columns) const;
    Q_INVOKABLE int getBoxColour(int MinRow, int MinColumn, int Rows, int Columns) const;
    // The time, in frames, to every selected crosspoint on the grid.
    Q_INVOKABLE void setCrossfades(int Time);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void deselectAll();

    // Rebuilds axes and cells from the lists.
    void SetForMode();
    // Refreshes every cell.
    void SetCells();
    cIOGridCellBackend* CellAt(int row, int column) const;
    void SetValueAt(int row, int column, bool selected);
    void RefreshAt(int row, int column);
    void SetValueAndCrossfadeTimeAt(int row, int column, bool selected, UWORD time);
    // A driver's time changed: refreshes its cell, if it has one.
    void CrossfadeTimeNotificationSlot(int index);

    int Rows() const { return mRows; }
    int Columns() const { return mColumns; }

signals:
    void leftAxisChanged();
    void topAxisChanged();
    void cellsChanged();
    void showingChanged();

private:
    using Positions = QVector<QPair<int, int>>;
    void SetLeftAxisAsInputs();
    void SetLeftAxisAsZones();
    void SetTopAxisAsZones();
    template <class tItem>
    void AppendZones(QQmlObjectListModel<tItem>* model, QVector<int>& positionOf);
    // The crosspoint index of a cell; -1 outside the grid.
    int IndexAt(int row, int column) const;
    static Positions LinePositions(const QVector<int>& rows, const QVector<int>& columns);
    static Positions BoxPositions(int minRow, int minColumn, int rows, int columns);
    int ColourOf(const Positions& positions) const;
    void Write(const Positions& positions);

    cSystemManager& mManager;
    QVector<bool>& mSelection;
    const QVector<cParamHubCCDriver*>& mDrivers;
    QQmlObjectListModel<cIOGridLeftAxisItemBackend>* mLeftAxis;
    QQmlObjectListModel<cIOGridTopAxisItemBackend>* mTopAxis;
    QVector<cIOGridCellBackend*> mCells;
    QList<QObject*> mCellObjects;
    QVector<int> mRowOfChannel;
    QVector<int> mColumnOfZone;
    int mMode;
    int mRows = 0;
    int mColumns = 0;
    bool mShowing = false;
};
