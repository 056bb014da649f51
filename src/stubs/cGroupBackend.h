#pragma once
// Stand-in for a control group's backend: made per connection by the
// manager object (32); makes no net object and no link.

#include <QObject>

class cSystemManager;

class cGroupBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.6")
    Q_PROPERTY(int groupNumber READ GroupNumber CONSTANT)
public:
    cGroupBackend(cSystemManager& manager, int index) : mManager(manager), mIndex(index) {}
    cSystemManager& Manager() const { return mManager; }
    int GroupNumber() const { return mIndex; }

private:
    cSystemManager& mManager;
    int mIndex;
};
