#pragma once
// Stand-in for the chromatic-meter page backend: made and released per connection by
// the manager object; makes no net object and no link.

#include <QObject>

class cSystemManager;

class cChromaticMeterBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "audio backends")
public:
    explicit cChromaticMeterBackend(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }

private:
    cSystemManager& mManager;
};
