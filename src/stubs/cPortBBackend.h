#pragma once
// Stand-in for the Port B option-card page backend: made and released per connection by
// the manager object; makes no net object and no link.

#include <QObject>

class cSystemManager;

class cPortBBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "expansion I/O and firmware update")
public:
    explicit cPortBBackend(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }
    // Queues the real backend's links; the stand-in only counts the calls.
    void Link() { ++mLinkCalls; }
    int mLinkCalls = 0;
    // Every Port B input and output counts as present.
    bool IsInputConnected(unsigned char) const { return true; }
    bool IsOutputConnected(unsigned char) const { return true; }

private:
    cSystemManager& mManager;
};
