#pragma once
// Stand-in for the metering-ballistics page backend: made and released per connection by
// the manager object; makes no net object and no link.

#include <QObject>

class cSystemManager;

class cMeteringBallisticsBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "audio backends")
public:
    explicit cMeteringBallisticsBackend(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }

private:
    cSystemManager& mManager;
};
