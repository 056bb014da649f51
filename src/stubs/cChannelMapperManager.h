#pragma once
// Stand-in for the channel-mapper manager: made and released per connection by
// the manager object; makes no net object and no link.

#include <QObject>

class cSystemManager;

class cChannelMapperManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.6")
public:
    explicit cChannelMapperManager(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }

signals:
    void PatchSourceChanged(int PatchType, int IndexNumber, int SourceType, int SourceNumber,
                            int PriorSourceType, int PriorSourceNumber);

private:
    cSystemManager& mManager;
};
