#pragma once
// Stand-in for the group-assigns hub: made and released per connection by
// the manager object; makes no net object and no link.

#include <QObject>

class cSystemManager;

class cAssignsHub : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.6")
public:
    explicit cAssignsHub(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }

private:
    cSystemManager& mManager;
};
