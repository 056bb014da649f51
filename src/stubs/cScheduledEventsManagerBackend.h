#pragma once
// Stand-in for the scheduled-events page backend: made and released per connection by
// the manager object; makes no net object and no link.

#include <QObject>

class cSystemManager;

class cScheduledEventsManagerBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.9")
public:
    explicit cScheduledEventsManagerBackend(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }

private:
    cSystemManager& mManager;
};
