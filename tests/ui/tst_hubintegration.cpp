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
    void moveAfterRetargetReachesOnlyTheNewObject();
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

// A view moved from one object to another (a GEQ from way 1 to way 2)
// while the builder still holds the unlink from the first: the user's next
// move reaches the second object only, once its link is made.
void tst_HubIntegration::moveAfterRetargetReachesOnlyTheNewObject()
{
    constexpr UWORD BAND = PARAMETER_BASE + 3;
    cRecordingLogger logger;
    cRuntimeScope runtime;
    cTickCounter* ticks;
    cMixerStandIn* way1;
    cMixerStandIn* way2;
    cParamHub* hub;
    {
        cSyscallPollLocker lock;
        ticks = new cTickCounter;
        way1 = new cMixerStandIn("Way 1 Intermediate", 8);
        way2 = new cMixerStandIn("Way 2 Intermediate", 8);
        hub = new cParamHub("SM Way Hub", "Way 1 Intermediate", 8);
    }
    way1->mValues[3] = 0x1111;
    way2->mValues[3] = 0x2222;
    way1->mWatchedSender = hub->GetHandle();
    way2->mWatchedSender = hub->GetHandle();
    cParamHubCCDriver* band = hub->CCDriverForParam(BAND, 0, 0xFFFF, false, false);
    runtime.Start();
    QTRY_COMPARE_WITH_TIMEOUT(band->valueUWORD(), 0x1111, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!gSystemBuilder->IsBusy(), 60000);

    // The builder waits at a link whose end does not exist yet; the way 2
    // links, and the way 1 unlinks before them, queue behind it.
    QVERIFY(QueueParameterLink("Test Link Blocker", PARAMETER_BASE, "Way 1 Intermediate", PARAMETER_BASE,
                               false, false, false));
    {
        cSyscallPollLocker lock;
        hub->Retarget("Way 2 Intermediate", false);
    }
    band->setValueUWORD(0x3333);
    const long moved = gTicks.load();
    QTRY_VERIFY_WITH_TIMEOUT(gTicks.load() >= moved + 10, 60000);
    QCOMPARE(way1->mFromWatched.load(), 0);

    cProbeObject* blocker;
    {
        cSyscallPollLocker lock;
        blocker = new cProbeObject("Test Link Blocker");
    }
    QTRY_COMPARE_WITH_TIMEOUT(way2->mValues[3].load(), UWORD(0x3333), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!gSystemBuilder->IsBusy(), 60000);
    const long settled = gTicks.load();
    QTRY_VERIFY_WITH_TIMEOUT(gTicks.load() >= settled + 4, 60000);
    QCOMPARE(band->valueUWORD(), 0x3333);
    QCOMPARE(way1->mFromWatched.load(), 0);
    QCOMPARE(way1->mValues[3].load(), UWORD(0x1111));
    {
        cSyscallPollLocker lock;
        QCOMPARE(way1->GetNumberOfInformListItems(BAND), UWORD(0));
    }

    runtime.Stop();
    {
        cSyscallPollLocker lock;
        hub->UnregisterAndDeleteLater();
        delete blocker;
        delete way2;
        delete way1;
        delete ticks;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ZRM_TEST_GUILESS_MAIN(tst_HubIntegration)

} // namespace ZRM_TOPIC

#include "tst_hubintegration.moc"
