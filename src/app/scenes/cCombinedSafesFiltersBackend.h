#pragma once
// The recall-scope editor of a whole scene: its area grids in a fixed order,
// with an "All Items" state over all of them. It holds its grids: when it
// goes it schedules each for deferred deletion.
//
// Threads: GUI thread only.

#include "QQmlObjectListModel.h"
#include "cSafesFilterBackend.h"

#include <QList>
#include <QObject>
#include <QPointer>

class cCombinedSafesFiltersBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModel<cSafesFilterBackend>* safesFiltersBackends READ safesFiltersBackends CONSTANT)
    Q_PROPERTY(int statusAll READ statusAll NOTIFY statusAllChanged)
public:
    cCombinedSafesFiltersBackend(QObject* parent, const QList<cSafesFilterBackend*>& grids);
    ~cCombinedSafesFiltersBackend() override;

    QQmlObjectListModel<cSafesFilterBackend>* safesFiltersBackends() const { return mGrids; }
    // A CheckBoxGridCellStatus; 0 with no grids.
    int statusAll() const;
    // All checked: unchecks every grid; otherwise checks every grid.
    Q_INVOKABLE void statusAllClick();

    cSafesFilterBackend* Grid(int index) const { return mGrids->at(index); }
    int Count() const { return mGrids->count(); }

signals:
    void statusAllChanged();

private:
    QQmlObjectListModel<cSafesFilterBackend>* mGrids;
    // The grids as handed over, to release those still alive.
    QList<QPointer<cSafesFilterBackend>> mHeld;
};
