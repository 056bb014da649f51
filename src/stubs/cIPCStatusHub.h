#pragma once
// Stand-in for the wall-controller status hub: made and released per connection by
// the manager object; makes no net object and no link.

#include <QObject>

class cSystemManager;

class cIPCStatusHub : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.10")
public:
    explicit cIPCStatusHub(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }

private:
    cSystemManager& mManager;
};
