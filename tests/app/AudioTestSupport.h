#pragma once
// The manager as the unit utility backends see it, offline (bare object
// paths), with channel page backends a test fills in: names, stereo halves
// and which zones serve as crossover ways.

#include "TBNetTypes.h"
#include "audio/cAudioBackendServices.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

class cFakeChannelBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER mName CONSTANT)
    Q_PROPERTY(QString numberedName MEMBER mNumberedName CONSTANT)
    Q_PROPERTY(QObject* meterDriver MEMBER mMeterDriver CONSTANT)
    Q_PROPERTY(int channelNumber MEMBER mChannelNumber CONSTANT)
    Q_PROPERTY(bool isStereoLHS MEMBER mStereoLHS CONSTANT)
    Q_PROPERTY(bool isStereoRHS MEMBER mStereoRHS CONSTANT)
public:
    cFakeChannelBackend(const QString& numberedName, int channel, QObject* parent)
        : QObject(parent), mNumberedName(numberedName), mChannelNumber(channel)
    {
    }
    QString mName;
    QString mNumberedName;
    QObject* mMeterDriver = nullptr;
    int mChannelNumber;
    bool mStereoLHS = false;
    bool mStereoRHS = false;
};

class cFakeAudioServices : public QObject, public cAudioBackendServices
{
    Q_OBJECT
public:
    // 64 inputs "In 1".. and 64 zones "Zone 1"..; numberOfZones zones.
    explicit cFakeAudioServices(int numberOfZones = 8);

    // The object's own name, or "host/name" once mUnitHost is set.
    void SetConnectedUnitPath(char* destination, const char* objectName) override;
    void SetIsBusy(bool) override {}
    void CheckUnitTimeAutoSync() override {}
    QObject* ManagerObject() override { return this; }
    int NumberOfZones() const override { return mNumberOfZones; }
    QObject* InputChannelBackendObject(int index) const override;
    QObject* ZoneChannelBackendObject(int index) const override;
    bool ZoneIsXOverWay(int index, int* zone, int* way) const override;

    void SetNumberOfZones(int zones);
    void SetInputStereo(int leftChannel);
    void SetZoneStereo(int leftZone);

    int mNumberOfZones;
    QByteArray mUnitHost;
    QVector<cFakeChannelBackend*> mInputs;
    QVector<cFakeChannelBackend*> mZones;
    // zone index -> (owner zone, way)
    QMap<int, QPair<int, int>> mXOverWays;

signals:
    void numberOfZonesChanged();
};

class cNetObject;
class cProbeObject;

// Delivers everything queued and runs the queued GUI slots, until quiet.
void AudioSettle();
// One action tick (the registry's tick walk), then AudioSettle.
void AudioTick();
// A message from (source's handle) to target's handle with the payload,
// delivered at once.
void Deliver(const cNetObject& source, const cNetObject& target, UWORD method, const QByteArray& payload);
// Parameter messages (methods 0x1000 up) the probe received with that
// method, removed from its record.
QList<QByteArray> TakeMethod(cProbeObject& probe, UWORD method);
// Subscriptions (method 6) the probe received for its parameter `param`.
int CountLinks(const cProbeObject& probe, UWORD param);
