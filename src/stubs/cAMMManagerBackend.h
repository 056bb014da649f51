#pragma once
// Stand-in for the automatic-mixing page backend: made and released per connection by
// the manager object; makes no net object and no link.

#include <QObject>

class cSystemManager;

class cAMMManagerBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.8")
public:
    explicit cAMMManagerBackend(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }

private:
    cSystemManager& mManager;
};
