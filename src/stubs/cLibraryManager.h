#pragma once
// Stand-in for the preset-library backend: made and released per connection by
// the manager object; makes no net object and no link.

#include <QObject>

class cSystemManager;

class cLibraryManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.8")
public:
    explicit cLibraryManager(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }

private:
    cSystemManager& mManager;
};
