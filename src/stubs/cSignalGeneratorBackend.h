#pragma once
// Stand-in for the signal-generator page backend: made and released per connection by
// the manager object; makes no net object and no link.

#include <QObject>

class cSystemManager;

class cSignalGeneratorBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "audio backends")
public:
    explicit cSignalGeneratorBackend(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }

private:
    cSystemManager& mManager;
};
