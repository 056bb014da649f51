#pragma once
// Stand-in for the assign grid's backend: made and released per connection by the
// manager object; makes no net object and no link. It counts the refreshes
// it is asked for.

#include <QObject>

class cSystemManager;

class cAssignGridBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.6")
public:
    explicit cAssignGridBackend(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }
    void ScheduleRefresh() { ++mRefreshes; }
    int Refreshes() const { return mRefreshes; }
    void UnregisterAndDeleteLater() { deleteLater(); }

private:
    cSystemManager& mManager;
    int mRefreshes = 0;
};
