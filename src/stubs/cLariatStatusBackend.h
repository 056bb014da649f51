#pragma once
// Stand-in for the expander-status backend of one Tandem location: made and
// released per connection by the manager object; makes no net object and
// no link.

#include "sAudioSource.h"

#include <QObject>
#include <QHash>
#include <QSet>
#include <QString>

class cSystemManager;

class cLariatStatusBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "expansion I/O and firmware update")
public:
    cLariatStatusBackend(cSystemManager& manager, int location, const char* name, const char* targetPath)
        : mManager(manager), mLocation(location), mName(QString::fromLatin1(name)),
          mTargetPath(QString::fromLatin1(targetPath))
    {
    }
    cSystemManager& Manager() const { return mManager; }
    int Location() const { return mLocation; }
    QString Name() const { return mName; }
    QString TargetPath() const { return mTargetPath; }
    void UnregisterAndDeleteLater() { deleteLater(); }

    // The real backend's answers about the expander devices; here what a
    // test set (nothing connected by default).
    bool deviceConnected(sAudioSource source) const { return mConnectedInputs.contains(source.mSourceNumber); }
    bool outputConnected(unsigned char output) const { return mConnectedOutputs.contains(output); }
    int audioSourceInputType(sAudioSource source) const
    {
        return deviceConnected(source) ? mInputTypes.value(source.mSourceNumber, 0) : 0;
    }
    void SetInputForTest(int number, bool connected, int inputType)
    {
        if (connected)
            mConnectedInputs.insert(number);
        else
            mConnectedInputs.remove(number);
        mInputTypes.insert(number, inputType);
        emit statusChanged();
    }
    void SetOutputForTest(int output, bool connected)
    {
        if (connected)
            mConnectedOutputs.insert(output);
        else
            mConnectedOutputs.remove(output);
        emit statusChanged();
    }

signals:
    void statusChanged();

private:
    QSet<int> mConnectedInputs;
    QSet<int> mConnectedOutputs;
    QHash<int, int> mInputTypes;
    cSystemManager& mManager;
    int mLocation;
    QString mName;
    QString mTargetPath;
};
