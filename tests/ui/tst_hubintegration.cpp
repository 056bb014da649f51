// A hub on the real runtime (syscall thread, 20 ms action tick, system
// builder) against a stand-in "Mixer" that stores what it is sent and
// informs its other subscribers, as the unit's mixer does. The test thread
// is the GUI thread.
#include "TBNetTestSupport.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cSystemBuilder.h"
#include "TestMain.h"

#include <QtTest>

#include <atomic>
#include <memory>

namespace ZRM_TOPIC
{

namespace {
constexpr UWORD ZONE_4_GAIN = 0x7103;
constexpr UWORD MIXER_PARAMETERS = 33440;

std::atomic<long> gTicks{0};

class cTickCounter : public cNetObject
{
public:
    cTickCounter()
        : cNetObject("Test Tick Counter", 0, true, false)
    {
    }
    ~cTickCounter() override { Unregister(); }
    void ActionTick() override { gTicks.fetch_add(1); }
};

// Stores parameter values (syscall thread), remembers at which tick and
// from whom, informs the other subscribers and answers sync-ups.
class cMixerStandIn : public cNetObject
{
public:
    cMixerStandIn(const char* name, UWORD parameters)
        : cNetObject(name, parameters, false, false)
        , mValues(new std::atomic<UWORD>[parameters])
    {
        for (UWORD i = 0; i < parameters; ++i)
            mValues[i] = 0;
    }
    ~cMixerStandIn() override { Unregister(); }

    void EntrypointMessage(cTBNetMessage& message) override
    {
        const int index = int(message.mMethod) - int(PARAMETER_BASE);
        if (index < 0) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        if (index >= int(GetNumberOfParameters()) || message.GetLength() < 2)
            return;
        mValues[index] = message.GetDataBufferUWORD(0);
        mStoredAtTick = gTicks.load();
        if (message.mSource == mWatchedSender.load())
            mFromWatched.fetch_add(1);
        InformOtherObjects(message);
    }

    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override
    {
        mSystemMessage.SetLength(2);
        mSystemMessage.SetDataBufferUWORD(mValues[sourceMethod - PARAMETER_BASE].load(), 0);
        mSystemMessage.mConnectionId = connectionId;
        mSystemMessage.mDestination = handle;
        mSystemMessage.mSource = GetHandle();
        mSystemMessage.mMethod = destinationMethod;
        SyscallSendMessage(mSystemMessage);
    }

    std::unique_ptr<std::atomic<UWORD>[]> mValues;
    std::atomic<long> mStoredAtTick{-1};
    std::atomic<UWORD> mWatchedSender{INVALID_HANDLE};
    std::atomic<int> mFromWatched{0};
};

// Another client of the mixer: sees the mixer's changes on its parameter.
class cOtherClient : public cNetObject
{
public:
    cOtherClient()
        : cNetObject("SM Other Client", 1, false, false)
    {
    }
    ~cOtherClient() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod == PARAMETER_BASE) {
            if (message.GetLength() >= 2)
                mValue = message.GetDataBufferUWORD(0);
            return;
        }
        cNetObject::EntrypointMessage(message);
    }
    std::atomic<UWORD> mValue{0};
};
} // namespace

class tst_HubIntegration : public QObject
{
    Q_OBJECT
private slots:
    void faderWriteReachesMixerAndChangesComeBack();
};

void tst_HubIntegration::faderWriteReachesMixerAndChangesComeBack()
{
    cRecordingLogger logger;
    cRuntimeScope runtime;
    cTickCounter* ticks;
    cMixerStandIn* mixer;
    cOtherClient* other;
    cParamHub* hub;
    {
        cSyscallPollLocker lock;
        ticks = new cTickCounter;
        mixer = new cMixerStandIn("Mixer", MIXER_PARAMETERS);
        other = new cOtherClient;
        hub = new cParamHub("SM Mixer Hub", "Mixer", MIXER_PARAMETERS);
    }
    mixer->mWatchedSender = hub->GetHandle();
    sParameterLinkingCommand follow;
    follow.SetSourcePath("Mixer");
    follow.SetDestinationPath("SM Other Client");
    follow.mSourceParameter = ZONE_4_GAIN;
    follow.mDestinationParameter = PARAMETER_BASE;
    gSystemBuilder->AddLinkCommandToList(follow, false);
    cParamHubCCDriver* fader = hub->GainDriverForParam(ZONE_4_GAIN, 0x4400, 0x8A00, true);
    QVERIFY(fader);
    runtime.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!gSystemBuilder->IsBusy(), 60000);
    // Let the sync-up of the new link reach the fader first.
    const long linked = gTicks.load();
    QTRY_VERIFY_WITH_TIMEOUT(gTicks.load() >= linked + 2, 60000);

    const long written = gTicks.load();
    fader->setProperty("value", 0.5f);
    QTRY_COMPARE_WITH_TIMEOUT(mixer->mValues[ZONE_4_GAIN - PARAMETER_BASE].load(), UWORD(0x6700),
                              60000);
    QVERIFY2(mixer->mStoredAtTick.load() - written <= 2,
             qPrintable(QString("stored %1 ticks after the write")
                            .arg(mixer->mStoredAtTick.load() - written)));
    QTRY_COMPARE_WITH_TIMEOUT(other->mValue.load(), UWORD(0x6700), 60000);
    const int fromHub = mixer->mFromWatched.load();
    QCOMPARE(fromHub, 1);

    // Another client turns the zone down: the fader follows, and the hub
    // sends nothing back.
    cTBNetMessage change(2);
    change.SetDataBufferUWORD(0x5000, 0);
    change.mConnectionId = LOCAL_CONNECTION;
    change.mDestination = mixer->GetHandle();
    change.mSource = other->GetHandle();
    change.mMethod = ZONE_4_GAIN;
    SyscallSendMessage(change);
    QTRY_COMPARE_WITH_TIMEOUT(fader->valueUWORD(), 0x5000, 60000);
    const long seen = gTicks.load();
    QTRY_VERIFY_WITH_TIMEOUT(gTicks.load() >= seen + 4, 60000);
    QCOMPARE(mixer->mFromWatched.load(), fromHub);
    QCOMPARE(other->mValue.load(), UWORD(0x6700)); // the sender is not echoed

    runtime.Stop();
    {
        cSyscallPollLocker lock;
        hub->UnregisterAndDeleteLater();
        delete other;
        delete mixer;
        delete ticks;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ZRM_TEST_GUILESS_MAIN(tst_HubIntegration)

} // namespace ZRM_TOPIC

#include "tst_hubintegration.moc"
