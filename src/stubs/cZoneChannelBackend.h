#pragma once
// Stand-in for a zone strip's backend: made per connection by the manager
// object (64, right halves partnered with their left), keeps what the
// manager sets and reads back; makes no net object and no link. Its links
// count as made on the first becameVisible and as complete when a test says
// so.

#include <QObject>
#include <QStringList>

class cSystemManager;

class cZoneChannelBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.6")
    Q_PROPERTY(int zoneNumber READ ZoneNumber CONSTANT)
    Q_PROPERTY(bool isStereoLHS READ IsStereoLHS NOTIFY stereoChanged)
    Q_PROPERTY(bool isStereoRHS READ IsStereoRHS NOTIFY stereoChanged)
    Q_PROPERTY(QStringList zoneOutputs READ zoneOutputs NOTIFY zoneOutputsChanged)
public:
    cZoneChannelBackend(cSystemManager& manager, int index, cZoneChannelBackend* leftPartner)
        : mManager(manager), mIndex(index), mLeftPartner(leftPartner)
    {
    }
    cSystemManager& Manager() const { return mManager; }
    cZoneChannelBackend* LeftPartner() const { return mLeftPartner; }

    void SetCrosspointBackends() { mCrosspointsSet = true; }
    void SetActiveStatusAndXOvers(bool active, int ways, bool stereo)
    {
        mActive = active;
        mXOverWays = ways;
        mStereoLHS = stereo && (mIndex % 2) == 0;
        mStereoRHS = stereo && (mIndex % 2) == 1;
        emit stereoChanged();
    }
    void OutputChangedNotification() { emit zoneOutputsChanged(); }
    void NotifyInsertsChanged() {}
    Q_INVOKABLE void becameVisible(bool) { mLinksMade = true; }

    int ZoneNumber() const { return mIndex; }
    bool IsStereoLHS() const { return mStereoLHS; }
    bool IsStereoRHS() const { return mStereoRHS; }
    int NumberOfXOverWays() const { return mXOverWays; }
    bool IsActive() const { return mActive; }
    QStringList zoneOutputs() const { return QStringList(); }
    bool AreLinksMade() const { return mLinksMade; }
    bool IsInitialLinkingComplete() const { return mLinkingComplete; }

    bool CrosspointsSet() const { return mCrosspointsSet; }
    void SetLinkingComplete(bool complete) { mLinkingComplete = complete; }
    // What the mixer configuration would give it, for tests.
    void SetStereoForTest(bool lhs, bool rhs, int ways)
    {
        mStereoLHS = lhs;
        mStereoRHS = rhs;
        mXOverWays = ways;
    }

signals:
    void stereoChanged();
    void zoneOutputsChanged();

private:
    cSystemManager& mManager;
    int mIndex;
    cZoneChannelBackend* mLeftPartner;
    bool mCrosspointsSet = false;
    bool mActive = false;
    bool mStereoLHS = false;
    bool mStereoRHS = false;
    int mXOverWays = 0;
    bool mLinksMade = false;
    bool mLinkingComplete = false;
};
