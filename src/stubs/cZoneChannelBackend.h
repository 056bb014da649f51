#pragma once
// Stand-in for a zone strip's backend: made per connection by the manager
// object (64, right halves partnered with their left), keeps what the
// manager sets and reads back; makes no net object and no link. Its links
// count as made on the first becameVisible and as complete when a test says
// so. Its name is the one a test sets (empty otherwise); its crossover-levels
// hub is the one a test sets (null otherwise), never owned here.

#include <QObject>
#include <QString>
#include <QStringList>

class cParamHub;
class cSystemManager;

class cZoneChannelBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "zones, inputs and routing")
    Q_PROPERTY(int zoneNumber READ ZoneNumber CONSTANT)
    Q_PROPERTY(bool isStereoLHS READ IsStereoLHS NOTIFY stereoChanged)
    Q_PROPERTY(bool isStereoRHS READ IsStereoRHS NOTIFY stereoChanged)
    Q_PROPERTY(QStringList zoneOutputs READ zoneOutputs NOTIFY zoneOutputsChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString numberedName READ numberedName NOTIFY nameChanged)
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
    void OutputChangedNotification()
    {
        ++mOutputChangedNotifications;
        emit zoneOutputsChanged();
    }
    void NotifyInsertsChanged() { ++mInsertsChanged; }
    Q_INVOKABLE void becameVisible(bool) { mLinksMade = true; }

    int ZoneNumber() const { return mIndex; }
    QString name() const { return mName; }
    // "n: name", or "n/n+1: name" for the left half of a stereo pair
    // (numbers from 1).
    QString numberedName() const
    {
        if (mStereoLHS)
            return QStringLiteral("%1/%2: %3").arg(mIndex + 1).arg(mIndex + 2).arg(mName);
        return QStringLiteral("%1: %2").arg(mIndex + 1).arg(mName);
    }
    void SetNameForTest(const QString& name)
    {
        mName = name;
        emit nameChanged();
    }
    // "SM XOver Levels %02d": level of way w at parameter 4096 + w.
    cParamHub* XOverLevelsHub() const { return mXOverLevelsHub; }
    void SetXOverLevelsHubForTest(cParamHub* hub) { mXOverLevelsHub = hub; }
    bool IsStereoLHS() const { return mStereoLHS; }
    bool IsStereoRHS() const { return mStereoRHS; }
    int NumberOfXOverWays() const { return mXOverWays; }
    bool IsActive() const { return mActive; }
    QStringList zoneOutputs() const { return mZoneOutputs; }
    bool AreLinksMade() const { return mLinksMade; }
    bool IsInitialLinkingComplete() const { return mLinkingComplete; }

    bool CrosspointsSet() const { return mCrosspointsSet; }
    // The output names a test gives the zone (entry 0 the zone, then its ways).
    void SetZoneOutputsForTest(const QStringList& outputs) { mZoneOutputs = outputs; }
    int OutputChangedNotifications() const { return mOutputChangedNotifications; }
    int InsertsChangedCount() const { return mInsertsChanged; }
    void SetLinkingComplete(bool complete) { mLinkingComplete = complete; }
    // What the mixer configuration would give it, for tests.
    void SetStereoForTest(bool lhs, bool rhs, int ways)
    {
        mStereoLHS = lhs;
        mStereoRHS = rhs;
        mXOverWays = ways;
    }

signals:
    // A control group this channel belongs to changed fader, mute or name.
    void groupGainSummaryChanged();
    void stereoChanged();
    void zoneOutputsChanged();
    void nameChanged();

private:
    cSystemManager& mManager;
    int mIndex;
    cZoneChannelBackend* mLeftPartner;
    bool mCrosspointsSet = false;
    bool mActive = false;
    bool mStereoLHS = false;
    bool mStereoRHS = false;
    int mXOverWays = 0;
    QStringList mZoneOutputs;
    int mOutputChangedNotifications = 0;
    int mInsertsChanged = 0;
    bool mLinksMade = false;
    bool mLinkingComplete = false;
    QString mName;
    cParamHub* mXOverLevelsHub = nullptr;
};
