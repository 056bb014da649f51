#pragma once
// Stand-in for an input channel strip's backend: made per connection by the
// manager object (64, right halves partnered with their left), keeps what
// the manager sets and reads back; makes no net object and no link. Its
// links count as made on the first becameVisible and as complete when a
// test says so. Its name is the one a test sets (empty otherwise).

#include <QObject>
#include <QString>

class cSystemManager;

class cInputChannelBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "zones, inputs and routing")
    Q_PROPERTY(int inputNumber READ InputNumber CONSTANT)
    Q_PROPERTY(bool isStereoLHS READ IsStereoLHS NOTIFY stereoChanged)
    Q_PROPERTY(bool isStereoRHS READ IsStereoRHS NOTIFY stereoChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString numberedName READ numberedName NOTIFY nameChanged)
public:
    cInputChannelBackend(cSystemManager& manager, int index, cInputChannelBackend* leftPartner)
        : mManager(manager), mIndex(index), mLeftPartner(leftPartner)
    {
    }
    cSystemManager& Manager() const { return mManager; }
    cInputChannelBackend* LeftPartner() const { return mLeftPartner; }

    void InitialiseSource() { mSourceInitialised = true; }
    void SetCrosspointBackends() { mCrosspointsSet = true; }
    void SetStereoLHS(bool stereo) { mStereoLHS = stereo; emit stereoChanged(); }
    void SetStereoRHS(bool stereo) { mStereoRHS = stereo; emit stereoChanged(); }
    void SetSourceFromNW(int sourceType, int sourceNumber)
    {
        mSourceType = sourceType;
        mSourceNumber = sourceNumber;
    }
    void NotifyInsertsChanged() { ++mInsertsChanged; }
    Q_INVOKABLE void becameVisible(bool) { mLinksMade = true; }

    int InputNumber() const { return mIndex; }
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
    bool IsStereoLHS() const { return mStereoLHS; }
    bool IsStereoRHS() const { return mStereoRHS; }
    bool AreLinksMade() const { return mLinksMade; }
    bool IsInitialLinkingComplete() const { return mLinkingComplete; }

    bool SourceInitialised() const { return mSourceInitialised; }
    // What the manager last passed on from the unit's patching.
    int SourceTypeFromNW() const { return mSourceType; }
    int SourceNumberFromNW() const { return mSourceNumber; }
    int InsertsChangedCount() const { return mInsertsChanged; }
    bool CrosspointsSet() const { return mCrosspointsSet; }
    void SetLinkingComplete(bool complete) { mLinkingComplete = complete; }

signals:
    // A control group this channel belongs to changed fader, mute or name.
    void groupGainSummaryChanged();
    void stereoChanged();
    void nameChanged();

private:
    cSystemManager& mManager;
    int mIndex;
    cInputChannelBackend* mLeftPartner;
    bool mSourceInitialised = false;
    bool mCrosspointsSet = false;
    bool mStereoLHS = false;
    bool mStereoRHS = false;
    bool mLinksMade = false;
    bool mLinkingComplete = false;
    int mSourceType = -1;
    int mSourceNumber = -1;
    int mInsertsChanged = 0;
    QString mName;
};
