// The parameter hub against an in-process registry: what one tick sends,
// how payloads are encoded and decoded, that network values are never
// sent back, and that a user's value outlasts the target's older ones.
#include "UiTestSupport.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {
constexpr UWORD P0 = PARAMETER_BASE;

struct sHub {
    explicit sHub(const char* target = nullptr, UWORD n = 256)
        : mHub(new cParamHub("SM Test Hub", target, n))
    {
    }
    ~sHub() { delete mHub; }
    cParamHub* operator->() const { return mHub; }
    UWORD Handle() const { return mHub->GetHandle(); }
    cParamHub* mHub;
};

// A target whose link syncs can be held back: each holds the value the
// target had when the link was made, and arrives when released, as one
// still on its way from a unit would.
class cHeldSyncTarget : public cProbeObject
{
public:
    explicit cHeldSyncTarget(const char* name)
        : cProbeObject(name, 0x20)
    {
    }
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override
    {
        if (!mHold) {
            cProbeObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
            return;
        }
        cTBNetMessage sync(2);
        sync.SetDataBufferUWORD(mValues[size_t(sourceMethod - PARAMETER_BASE)], 0);
        sync.mConnectionId = connectionId;
        sync.mDestination = handle;
        sync.mSource = GetHandle();
        sync.mMethod = destinationMethod;
        mHeld.push_back(sync);
    }
    void Release()
    {
        mHold = false;
        for (cTBNetMessage& sync : mHeld)
            SyscallSendMessage(sync);
        mHeld.clear();
    }
    bool mHold = false;
    std::vector<cTBNetMessage> mHeld;
};

constexpr const char* HELD_TARGET = "Held Mixer";
constexpr int TARGET_INDEX = 3;
constexpr UWORD TARGET_PARAM = P0 + TARGET_INDEX;
constexpr UWORD OLD = 0x1111;
constexpr UWORD USER = 0x2222;
constexpr UWORD ELSEWHERE = 0x3333;

// The registry with the builder and a held-sync target holding OLD; with
// blocked, a link queued first waits for an object that does not exist
// yet, and the hub's links queue behind it until Unblock.
struct sHeldTargetNet {
    explicit sHeldTargetNet(bool blocked)
    {
        mTarget.mValues[TARGET_INDEX] = OLD;
        if (blocked)
            mQueued = QueueParameterLink("Test Link Blocker", P0, HELD_TARGET, P0, false, false,
                                         false);
    }
    void Unblock() { mBlocker.reset(new cProbeObject("Test Link Blocker")); }
    cUiNetFixture mNet{0x200, true};
    cHeldSyncTarget mTarget{HELD_TARGET};
    bool mQueued = false;
    std::unique_ptr<cProbeObject> mBlocker;
};

} // namespace

class tst_ParamHub : public QObject
{
    Q_OBJECT
private slots:
    void writesBetweenTicksSendOnceInMarkOrder();
    void idleHubPostsNothing();
    void sentPayloads();
    void receivedPayloads();
    void receivedValueIsNotSentBack();
    void shortPayloadsDropped_data();
    void shortPayloadsDropped();
    void firstMessageRequest();
    void kindConflictsAndInvalidParams();
    void clearedParamSendsAndTakesNothing();
    void outOfRangeLinkManagementIgnored();
    void untargetedHubLinksOnRetarget();
    void retargetUnlinksThenLinks();
    void linkWithSyncBringsTargetValue();
    void refreshClearAndSyncLinks();
    void userValueOutlastsOlderTargetValues_data();
    void userValueOutlastsOlderTargetValues();
    void userValueStaysWithItsTarget();
    void untargetedMoveLeavesLaterChange_data();
    void untargetedMoveLeavesLaterChange();
    void rangeSetAtOpenLeavesTargetValue_data();
    void rangeSetAtOpenLeavesTargetValue();
    void leftObjectTakesNoLaterMove_data();
    void leftObjectTakesNoLaterMove();
};

void tst_ParamHub::writesBetweenTicksSendOnceInMarkOrder()
{
    cUiNetFixture net;
    sHub hub;
    net.SubscribeTarget(hub.Handle(), P0);
    net.SubscribeTarget(hub.Handle(), P0 + 4);
    cParamHubCCDriver* fader = hub->CCDriverForParam(P0, 0, 0xFFFF, false, false);
    cParamHubCCDriver* other = hub->CCDriverForParam(P0 + 4, 0, 0xFFFF, false, false);

    for (int i = 1; i <= 9; ++i)
        fader->setValueUWORD(UWORD(0x1000 + i));
    fader->setValueUWORD(0x1234);
    net.Tick();
    auto sent = net.TakeParameterMessages();
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(sent[0].mMethod, P0);
    QCOMPARE(cUiNetFixture::Payload(sent[0]), QByteArray("\x12\x34", 2));

    other->setValueUWORD(7);
    fader->setValueUWORD(8);
    net.Tick();
    sent = net.TakeParameterMessages();
    QCOMPARE(int(sent.size()), 2);
    QCOMPARE(sent[0].mMethod, UWORD(P0 + 4));
    QCOMPARE(sent[1].mMethod, P0);

    net.Tick();
    QVERIFY(net.TakeParameterMessages().empty());
}

void tst_ParamHub::idleHubPostsNothing()
{
    cUiNetFixture net;
    sHub hub;
    hub->CCDriverForParam(P0, 0, 100, false, false);
    QSignalSpy ticks(hub.mHub, &cParamHub::actionTickSignal);
    net.Tick();
    net.Tick();
    QCOMPARE(ticks.count(), 0);
}

void tst_ParamHub::sentPayloads()
{
    cUiNetFixture net;
    sHub hub;
    for (UWORD p = P0; p < P0 + 5; ++p)
        net.SubscribeTarget(hub.Handle(), p);
    hub->BoolDriverForParam(P0, true)->setValue(true);
    hub->MultiSWORDDriverForParam(P0 + 1, 0)->setValue({-2, 0x1234});
    hub->StringDriverForParam(P0 + 2)->setValue(QString::fromLatin1("Caf\xe9"));
    hub->UBYTEDriverForParam(P0 + 3)->setValue(0xAB);
    hub->RangeDriverForParam(P0 + 4);
    hub->setDirty(4); // a Range parameter is never sent, even when marked
    net.Tick();

    const auto sent = net.TakeParameterMessages();
    QCOMPARE(int(sent.size()), 4);
    QCOMPARE(cUiNetFixture::Payload(sent[0]), QByteArray("\x00", 1));
    QCOMPARE(cUiNetFixture::Payload(sent[1]), QByteArray("\xFF\xFE\x12\x34", 4));
    QCOMPARE(cUiNetFixture::Payload(sent[2]), QByteArray("Caf\xE9\x00", 5));
    QCOMPARE(cUiNetFixture::Payload(sent[3]), QByteArray("\xAB", 1));
}

void tst_ParamHub::receivedPayloads()
{
    cUiNetFixture net;
    sHub hub;
    cParamHubBoolDriver* inverted = hub->BoolDriverForParam(P0, true);
    cParamHubMultiValDriver* words = hub->MultiSWORDDriverForParam(P0 + 1, 0);
    cParamHubMultiValDriver* bytes = hub->MultiUBYTEDriverForParam(P0 + 2, 0);
    cParamHubStringDriver* name = hub->StringDriverForParam(P0 + 3);
    cParamHubRangeDriver* range = hub->RangeDriverForParam(P0 + 4);
    cParamHubCCDriver* cc = hub->CCDriverForParam(P0 + 5, 0, 0xFFFF, false, false);

    net.Send(hub.Handle(), P0, QByteArray("\x00", 1));
    QCOMPARE(inverted->value(), true);
    net.Send(hub.Handle(), P0 + 1, QByteArray("\xFF\xFE\x00\x02\x80\x00\x07", 7));
    QCOMPARE(words->value(), (QList<int>{-2, 2, -32768}));
    net.Send(hub.Handle(), P0 + 2, QByteArray("\xFF\x01", 2));
    QCOMPARE(bytes->value(), (QList<int>{255, 1}));
    net.Send(hub.Handle(), P0 + 3, QByteArray("Caf\xE9", 4)); // no zero byte: read to its end
    QCOMPARE(name->value(), QString::fromLatin1("Caf\xe9"));
    net.Send(hub.Handle(), P0 + 3, QByteArray("Caf\xC3\xA9\x00junk", 10));
    QCOMPARE(name->value(), QString::fromUtf8("Caf\xC3\xA9"));
    QSignalSpy rangeSpy(range, &cParamHubRangeDriver::rangeChanged);
    net.Send(hub.Handle(), P0 + 4, QByteArray("\x01\x02\x03\x04\x01", 5));
    net.Send(hub.Handle(), P0 + 4, QByteArray("\x01\x02\x03\x04\x01", 5));
    QCOMPARE(rangeSpy.count(), 2); // every message, changed or not
    QCOMPARE(range->min(), UWORD(0x0102));
    QCOMPARE(range->max(), UWORD(0x0304));
    QCOMPARE(range->zeroAtMin(), true);
    net.Send(hub.Handle(), P0 + 5, QByteArray("\x12\x34", 2));
    QCOMPARE(cc->valueUWORD(), 0x1234);
}

void tst_ParamHub::receivedValueIsNotSentBack()
{
    cUiNetFixture net;
    sHub hub;
    net.SubscribeTarget(hub.Handle(), P0);
    cParamHubCCDriver* cc = hub->CCDriverForParam(P0, 0, 1000, false, false);
    QSignalSpy changed(cc, &cParamHubCCDriver::valueChanged);
    net.Send(hub.Handle(), P0, QByteArray("\x01\xF4", 2));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(cc->valueUWORD(), 500);
    QCOMPARE(cc->value(), 0.5f);
    net.Send(hub.Handle(), P0, QByteArray("\x01\xF4", 2));
    QCOMPARE(changed.count(), 1);
    net.Tick();
    net.Tick();
    QVERIFY(net.TakeParameterMessages().empty());
}

void tst_ParamHub::shortPayloadsDropped_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("empty Bool") << int(cParamHub::PARAM_HUB_BOOL) << QByteArray();
    QTest::newRow("empty UBYTE") << int(cParamHub::PARAM_HUB_UBYTE) << QByteArray();
    QTest::newRow("1-byte CC") << int(cParamHub::PARAM_HUB_CC) << QByteArray("\x12", 1);
    QTest::newRow("4-byte Range") << int(cParamHub::PARAM_HUB_RANGE)
                                  << QByteArray("\x00\x01\x00\x02", 4);
}

void tst_ParamHub::shortPayloadsDropped()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, payload);
    cUiNetFixture net;
    sHub hub;
    QObject* driver = nullptr;
    switch (kind) {
    case cParamHub::PARAM_HUB_BOOL:
        driver = hub->BoolDriverForParam(P0, false);
        break;
    case cParamHub::PARAM_HUB_UBYTE:
        driver = hub->UBYTEDriverForParam(P0);
        break;
    case cParamHub::PARAM_HUB_CC:
        driver = hub->CCDriverForParam(P0, 0, 0xFFFF, false, false);
        break;
    default:
        driver = hub->RangeDriverForParam(P0);
        break;
    }
    hub->RequestSignalOnFirstMessage(P0);
    QSignalSpy first(hub.mHub, &cParamHub::firstMessageReceivedSignal);
    const QVariant before = driver->property(kind == cParamHub::PARAM_HUB_RANGE ? "max" : "value");
    QSignalSpy changed(driver, kind == cParamHub::PARAM_HUB_RANGE
                                   ? SIGNAL(rangeChanged(int, int, bool))
                                   : SIGNAL(valueChanged()));

    net.Send(hub.Handle(), P0, payload);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(driver->property(kind == cParamHub::PARAM_HUB_RANGE ? "max" : "value"), before);
    QVERIFY(net.mLogger.Contains("payload of " + std::to_string(payload.size()) + " bytes"));
    QCOMPARE(first.count(), 1); // an armed request still fires
}

void tst_ParamHub::firstMessageRequest()
{
    cUiNetFixture net;
    sHub hub;
    QSignalSpy first(hub.mHub, &cParamHub::firstMessageReceivedSignal);
    hub->RequestSignalOnFirstMessage(P0 + 2);
    net.Send(hub.Handle(), P0 + 1, QByteArray("\x01", 1));
    QCOMPARE(first.count(), 0);
    net.Send(hub.Handle(), P0 + 2, QByteArray("\x01", 1)); // no driver there
    QCOMPARE(first.count(), 1);
    net.Send(hub.Handle(), P0 + 2, QByteArray("\x01", 1));
    QCOMPARE(first.count(), 1);

    hub->RequestSignalOnFirstMessage(0);
    hub->RequestSignalOnFirstMessage(0);
    net.Send(hub.Handle(), P0 + 7, QByteArray("\x01", 1));
    net.Send(hub.Handle(), P0 + 8, QByteArray("\x01", 1));
    QCOMPARE(first.count(), 2);
}

void tst_ParamHub::kindConflictsAndInvalidParams()
{
    cUiNetFixture net;
    sHub hub(nullptr, 16);
    cParamHubBoolDriver* mute = hub->BoolDriverForParam(P0 + 3, false);
    QVERIFY(mute);
    QVERIFY(!hub->CCDriverForParam(P0 + 3, 0, 10, false, false));
    QVERIFY(net.mLogger.Contains("Requested CC driver for param 4099 but Boolw driver already in use"));
    QCOMPARE(hub->BoolDriverForParam(P0 + 3, false), mute);
    QCOMPARE(hub->BoolDriverForParam(P0 + 3, true), mute);
    QVERIFY(net.mLogger.Contains("Bool driver requested with different param"));
    QCOMPARE(mute->Invert(), false);

    cParamHubCCDriver* cc = hub->GainDriverForParam(P0 + 4, 0x4400, 0x8A00, true);
    QCOMPARE(hub->CCDriverForParam(P0 + 4, 0, 10, true, false), cc);
    QVERIFY(net.mLogger.Contains("but with different range or zero behaviour"));
    QCOMPARE(cc->max(), 0x8A00);

    cParamHubMultiValDriver* list = hub->MultiUBYTEDriverForParam(P0 + 5, 3);
    QCOMPARE(list->value(), (QList<int>{0, 0, 0}));
    QCOMPARE(hub->MultiSWORDDriverForParam(P0 + 5, 9), list);
    QVERIFY(net.mLogger.Contains("differing underlying sign"));
    QVERIFY(net.mLogger.Contains("differing underlying item size"));
    QVERIFY(!hub->MultiValDriverForParam(P0 + 6, false, 0, 1));

    QVERIFY(!hub->UBYTEDriverForParam(P0 + 16));
    QVERIFY(net.mLogger.Contains("Invalid param 4112 requested"));
    QVERIFY(!hub->StringDriverForParam(P0 - 1));
    QVERIFY(net.mLogger.Contains("Invalid param 4095 requested"));
    QCOMPARE(QString(cParamHub::NameForType(6)), QString("Range"));
    QCOMPARE(QString(cParamHub::NameForType(7)), QString("Unknown"));
}

void tst_ParamHub::clearedParamSendsAndTakesNothing()
{
    cUiNetFixture net;
    sHub hub;
    net.SubscribeTarget(hub.Handle(), P0 + 1);
    QPointer<cParamHubCCDriver> cc = hub->CCDriverForParam(P0 + 1, 0, 0xFFFF, false, false);
    cc->setValueUWORD(99);
    hub->ClearParam(P0 + 1);
    QSignalSpy values(hub.mHub, &cParamHub::setValueForCCFromNWSignal);
    net.Tick();
    QVERIFY(net.TakeParameterMessages().empty());
    QVERIFY(cc.isNull()); // deleted by the event loop
    net.Send(hub.Handle(), P0 + 1, QByteArray("\x00\x05", 2));
    QCOMPARE(values.count(), 0);

    // A new driver on the parameter starts clean: nothing left to send.
    hub->UBYTEDriverForParam(P0 + 1);
    net.Tick();
    QVERIFY(net.TakeParameterMessages().empty());
}

void tst_ParamHub::outOfRangeLinkManagementIgnored()
{
    cUiNetFixture net;
    sHub hub("Mixer", 4);
    hub->RefreshLink(P0 + 4);
    hub->ClearParam(P0 + 9);
    hub->SetSyncForParam(0x0FFF, false);
    QCOMPARE(net.mLogger.Count("outside hub SM Test Hub"), 3);
}

void tst_ParamHub::untargetedHubLinksOnRetarget()
{
    cUiNetFixture net(0x200, true);
    sHub hub;
    hub->BoolDriverForParam(P0, false);
    hub->CCDriverForParam(P0 + 3, 0, 10, false, false);
    net.Settle();
    QVERIFY(cUiNetFixture::TakeLinkRequests(*net.mTarget).isEmpty());
    QVERIFY(!hub->IsTargeted());

    hub->Retarget("Mixer", true);
    net.Settle();
    QCOMPARE(cUiNetFixture::TakeLinkRequests(*net.mTarget),
             (QStringList{"link 4096 1", "link 4099 1"}));
    // Requests after targeting link at once.
    hub->UBYTEDriverForParam(P0 + 9);
    net.Settle();
    QCOMPARE(cUiNetFixture::TakeLinkRequests(*net.mTarget), QStringList{"link 4105 1"});
}

void tst_ParamHub::retargetUnlinksThenLinks()
{
    cUiNetFixture net(0x200, true);
    cProbeObject other("Mix Mixer", 0x200);
    QStringList journal;
    net.mTarget->mJournal = &journal;
    other.mJournal = &journal;
    sHub hub("Mixer");
    hub->BoolDriverForParam(P0, false);
    hub->BoolDriverForParam(P0 + 104, false);
    net.Settle();
    cUiNetFixture::TakeLinkRequests(*net.mTarget);
    journal.clear();

    hub->Retarget("Mix Mixer", false);
    net.Settle();
    QCOMPARE(cUiNetFixture::TakeLinkRequests(*net.mTarget), (QStringList{"unlink 4096", "unlink 4200"}));
    QCOMPARE(cUiNetFixture::TakeLinkRequests(other), (QStringList{"link 4096 1", "link 4200 1"}));
    QVERIFY(journal.indexOf("Mix Mixer:msg") > journal.lastIndexOf("Mixer:msg"));
    QCOMPARE(net.mTarget->GetNumberOfInformListItems(P0), UWORD(0));
    QCOMPARE(other.GetNumberOfInformListItems(P0 + 104), UWORD(1));

    // A null path unlinks and leaves the hub untargeted.
    hub->Retarget(nullptr, false);
    net.Settle();
    QCOMPARE(cUiNetFixture::TakeLinkRequests(other), (QStringList{"unlink 4096", "unlink 4200"}));
    QVERIFY(!hub->IsTargeted());
    net.mTarget->mJournal = nullptr;
    other.mJournal = nullptr;
}

void tst_ParamHub::linkWithSyncBringsTargetValue()
{
    cUiNetFixture net(0x200, true);
    net.mTarget->mValues[3] = 0x6700;
    sHub hub("Mixer");
    cParamHubCCDriver* cc = hub->GainDriverForParam(P0 + 3, 0x4400, 0x8A00, true);
    net.Settle();
    QCOMPARE(cc->valueUWORD(), 0x6700);
    QCOMPARE(cc->value(), 0.5f);

    // Both directions: a write reaches the target, a change there comes back.
    cc->setValue(1.0f);
    net.Tick();
    QCOMPARE(net.mTarget->mValues[3], UWORD(0x8A00));
    net.mTarget->Change(3, 0x4400);
    net.Settle();
    QCOMPARE(cc->valueUWORD(), 0x4400);
}

void tst_ParamHub::refreshClearAndSyncLinks()
{
    cUiNetFixture net(0x200, true);
    sHub hub("Mixer");
    hub->SetSyncForParam(P0 + 1, false);
    hub->StringDriverForParam(P0 + 1);
    hub->StringDriverForParam(P0 + 2);
    net.Settle();
    QCOMPARE(cUiNetFixture::TakeLinkRequests(*net.mTarget), (QStringList{"link 4097 0", "link 4098 1"}));

    hub->RefreshLink(P0 + 2);
    hub->RefreshLink(P0 + 5); // no driver: nothing
    hub->ClearParam(P0 + 1);
    net.Settle();
    QCOMPARE(cUiNetFixture::TakeLinkRequests(*net.mTarget),
             (QStringList{"unlink 4098", "link 4098 1", "unlink 4097"}));
}

// When the user's value is written against the link's progress.
enum eWriteMoment {
    WRITE_WHILE_LINK_QUEUED,     // behind a link whose end does not exist yet
    WRITE_THEN_HIDE_SHOW_QUEUED, // the same, links removed and made again
    WRITE_BEFORE_TARGETED,       // on an untargeted hub, then Retarget
    WRITE_WHILE_SYNC_ON_ITS_WAY, // link made, its sync not yet arrived
    WRITE_AFTER_TARGET_CHANGE,   // the target's change sent, the hub not yet ticked
    WRITE_THEN_RETARGET_SAME,    // links remade to the same target
    WRITE_THEN_REFRESH,          // one parameter's link remade
    WRITE_THEN_RETARGET_HELD     // links remade, their syncs on their way
};

void tst_ParamHub::userValueOutlastsOlderTargetValues_data()
{
    QTest::addColumn<int>("moment");
    QTest::newRow("link still queued") << int(WRITE_WHILE_LINK_QUEUED);
    QTest::newRow("link still queued, hidden and shown") << int(WRITE_THEN_HIDE_SHOW_QUEUED);
    QTest::newRow("hub not yet targeted") << int(WRITE_BEFORE_TARGETED);
    QTest::newRow("link made, sync on its way") << int(WRITE_WHILE_SYNC_ON_ITS_WAY);
    QTest::newRow("target's change before the tick") << int(WRITE_AFTER_TARGET_CHANGE);
    QTest::newRow("retarget to the same target") << int(WRITE_THEN_RETARGET_SAME);
    QTest::newRow("link refreshed") << int(WRITE_THEN_REFRESH);
    QTest::newRow("retarget, syncs on their way") << int(WRITE_THEN_RETARGET_HELD);
}

void tst_ParamHub::userValueOutlastsOlderTargetValues()
{
    QFETCH(int, moment);
    const bool blocked = moment == WRITE_WHILE_LINK_QUEUED || moment == WRITE_THEN_HIDE_SHOW_QUEUED;
    sHeldTargetNet held(blocked);
    QCOMPARE(held.mQueued, blocked);
    cUiNetFixture& net = held.mNet;
    cHeldSyncTarget& target = held.mTarget;
    sHub hub(moment == WRITE_BEFORE_TARGETED ? nullptr : HELD_TARGET);
    target.mHold = moment == WRITE_WHILE_SYNC_ON_ITS_WAY;
    cParamHubCCDriver* cc = hub->CCDriverForParam(TARGET_PARAM, 0, 0xFFFF, false, false);
    net.Tick();
    if (moment >= WRITE_AFTER_TARGET_CHANGE) {
        QCOMPARE(cc->valueUWORD(), int(OLD));
        target.mHold = moment == WRITE_THEN_RETARGET_HELD;
    }
    if (moment == WRITE_AFTER_TARGET_CHANGE)
        target.Change(TARGET_INDEX, ELSEWHERE); // on its way to the hub

    cc->setValueUWORD(USER);
    QList<int> shown;
    connect(cc, &cParamHubCCDriver::valueChanged, cc, [&] { shown << cc->valueUWORD(); });
    switch (moment) {
    case WRITE_THEN_HIDE_SHOW_QUEUED:
        hub->Retarget(nullptr, false);
        hub->Retarget(HELD_TARGET, false);
        Q_FALLTHROUGH();
    case WRITE_WHILE_LINK_QUEUED:
        net.Tick();
        QCOMPARE(target.mValues[TARGET_INDEX], OLD); // nothing linked yet
        held.Unblock();
        break;
    case WRITE_BEFORE_TARGETED:
        net.Tick();
        hub->Retarget(HELD_TARGET, false);
        break;
    case WRITE_WHILE_SYNC_ON_ITS_WAY:
    case WRITE_THEN_RETARGET_HELD:
        if (moment == WRITE_THEN_RETARGET_HELD)
            hub->Retarget(HELD_TARGET, false);
        net.Tick();
        QVERIFY(!target.mHeld.empty());
        target.Release();
        break;
    case WRITE_THEN_RETARGET_SAME:
        hub->Retarget(HELD_TARGET, false);
        break;
    case WRITE_THEN_REFRESH:
        hub->RefreshLink(TARGET_PARAM);
        break;
    default:
        break;
    }
    for (int i = 0; i < 4; ++i)
        net.Tick();

    QCOMPARE(target.mValues[TARGET_INDEX], USER);
    QCOMPARE(cc->valueUWORD(), int(USER));
    QCOMPARE(shown, QList<int>()); // the older values never showed again
    QCOMPARE(hub->GetNumberOfInformListItems(TARGET_PARAM), UWORD(1));

    // The user's value is settled: a later change at the target shows, and
    // the hub sends nothing back.
    cUiNetFixture::TakeParameterMessages(target);
    target.Change(TARGET_INDEX, ELSEWHERE);
    net.Tick();
    net.Tick();
    QCOMPARE(cc->valueUWORD(), int(ELSEWHERE));
    QCOMPARE(target.mValues[TARGET_INDEX], ELSEWHERE);
    QVERIFY(cUiNetFixture::TakeParameterMessages(target).empty());
}

void tst_ParamHub::userValueStaysWithItsTarget()
{
    constexpr UWORD OTHER = 0x4444;
    cUiNetFixture net(0x200, true);
    cHeldSyncTarget first(HELD_TARGET);
    cHeldSyncTarget second("Other Held Mixer");
    first.mValues[TARGET_INDEX] = 0x1111;
    second.mValues[TARGET_INDEX] = OTHER;
    sHub hub(HELD_TARGET);
    cParamHubCCDriver* cc = hub->CCDriverForParam(TARGET_PARAM, 0, 0xFFFF, false, false);
    net.Tick();

    // Another object before the tick: the move goes to the object it was
    // made on, and the new one keeps its own value.
    cc->setValueUWORD(USER);
    hub->Retarget("Other Held Mixer", false);
    for (int i = 0; i < 4; ++i)
        net.Tick();
    QCOMPARE(first.mValues[TARGET_INDEX], USER);
    QCOMPARE(second.mValues[TARGET_INDEX], OTHER);
    QCOMPARE(cc->valueUWORD(), int(OTHER));

    // Hidden before the link for a move is made, then shown on another
    // object: the link kept for the move goes from the object it was made
    // to, and neither object takes the move.
    hub->Retarget(nullptr, false);
    net.Settle();
    QVERIFY(QueueParameterLink("Test Link Blocker", P0, HELD_TARGET, P0, false, false, false));
    hub->Retarget(HELD_TARGET, false);
    cc->setValueUWORD(0x5555);
    hub->Retarget(nullptr, false);
    hub->Retarget("Other Held Mixer", false);
    cProbeObject blocker("Test Link Blocker");
    for (int i = 0; i < 4; ++i)
        net.Tick();
    QCOMPARE(first.GetNumberOfInformListItems(TARGET_PARAM), UWORD(0));
    QCOMPARE(second.GetNumberOfInformListItems(TARGET_PARAM), UWORD(1));
    QCOMPARE(first.mValues[TARGET_INDEX], USER);
    QCOMPARE(second.mValues[TARGET_INDEX], OTHER);
    QCOMPARE(cc->valueUWORD(), int(OTHER));
}

// Where the link stands when the hub loses it right after the user's move.
enum eLinkAtUntarget {
    UNTARGET_LINKED,      // link made, its sync in
    UNTARGET_SYNC_AWAITED, // link made, its sync still on its way
    UNTARGET_LINK_QUEUED  // behind a link whose end does not exist yet
};

void tst_ParamHub::untargetedMoveLeavesLaterChange_data()
{
    QTest::addColumn<int>("link");
    QTest::newRow("link made") << int(UNTARGET_LINKED);
    QTest::newRow("link made, sync on its way") << int(UNTARGET_SYNC_AWAITED);
    QTest::newRow("link still queued") << int(UNTARGET_LINK_QUEUED);
}

void tst_ParamHub::untargetedMoveLeavesLaterChange()
{
    QFETCH(int, link);
    sHeldTargetNet held(link == UNTARGET_LINK_QUEUED);
    QCOMPARE(held.mQueued, link == UNTARGET_LINK_QUEUED);
    cUiNetFixture& net = held.mNet;
    cHeldSyncTarget& target = held.mTarget;
    target.mHold = link == UNTARGET_SYNC_AWAITED;
    sHub hub(HELD_TARGET);
    cParamHubCCDriver* cc = hub->CCDriverForParam(TARGET_PARAM, 0, 0xFFFF, false, false);
    net.Tick();

    // The view hides within the tick of the user's move.
    cc->setValueUWORD(USER);
    hub->Retarget(nullptr, false);
    net.Tick();
    if (link == UNTARGET_LINK_QUEUED) {
        QCOMPARE(target.mValues[TARGET_INDEX], OLD);
        held.Unblock();
    }
    for (int i = 0; i < 4; ++i)
        net.Tick();
    target.Release(); // a sync still on its way arrives after all
    net.Tick();
    // The move reached the unit, and the hub's link is gone.
    QCOMPARE(target.mValues[TARGET_INDEX], USER);
    QCOMPARE(target.GetNumberOfInformListItems(TARGET_PARAM), UWORD(0));
    QCOMPARE(hub->GetNumberOfInformListItems(TARGET_PARAM), UWORD(0));

    // A scene recall (or another manager) changes it while hidden; shown
    // again, the control has the unit's value and the unit keeps it.
    cUiNetFixture::TakeParameterMessages(target);
    target.Change(TARGET_INDEX, ELSEWHERE);
    hub->Retarget(HELD_TARGET, false);
    for (int i = 0; i < 4; ++i)
        net.Tick();
    QCOMPARE(target.mValues[TARGET_INDEX], ELSEWHERE);
    QCOMPARE(cc->valueUWORD(), int(ELSEWHERE));
    QVERIFY(cUiNetFixture::TakeParameterMessages(target).empty());
    QCOMPARE(hub->GetNumberOfInformListItems(TARGET_PARAM), UWORD(1));
}

void tst_ParamHub::rangeSetAtOpenLeavesTargetValue_data()
{
    QTest::addColumn<bool>("syncOnItsWay");
    QTest::newRow("link still queued") << false;
    QTest::newRow("link made, sync on its way") << true;
}

void tst_ParamHub::rangeSetAtOpenLeavesTargetValue()
{
    QFETCH(bool, syncOnItsWay);
    constexpr UWORD UNIT = 0x6700;
    cUiNetFixture net(0x200, true);
    cHeldSyncTarget target(HELD_TARGET);
    target.mValues[TARGET_INDEX] = UNIT;
    target.mHold = syncOnItsWay;
    if (!syncOnItsWay)
        QVERIFY(QueueParameterLink("Test Link Blocker", P0, HELD_TARGET, P0, false, false, false));
    sHub hub(HELD_TARGET);
    // A page opens: its gain control gets the driver and sets its range
    // before the unit's value is in.
    cParamHubCCDriver* gain = hub->GainDriverForParam(TARGET_PARAM, 0x4400, 0x8A00, true);
    net.Settle();
    gain->setRange(0x4400, 0x8C00, true);
    net.Tick();
    std::unique_ptr<cProbeObject> blocker;
    if (syncOnItsWay)
        target.Release();
    else
        blocker.reset(new cProbeObject("Test Link Blocker"));
    for (int i = 0; i < 4; ++i)
        net.Tick();

    QCOMPARE(target.mValues[TARGET_INDEX], UNIT);
    QCOMPARE(gain->valueUWORD(), int(UNIT));
    QCOMPARE(gain->max(), 0x8C00);
    // Once the unit's value is known, a new range sends it again.
    cUiNetFixture::TakeParameterMessages(target);
    gain->setRange(0x4400, 0x8A00, true);
    net.Tick();
    const auto sent = cUiNetFixture::TakeParameterMessages(target);
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(cUiNetFixture::Payload(sent[0]), QByteArray("\x67\x00", 2));
}

// How the hub leaves its object, and where the builder stands then.
enum eLeave {
    LEAVE_UNLINK_QUEUED,       // linked; the retarget's unlink waits in the builder
    LEAVE_LINK_MADE_AFTER,     // its link still queued at the retarget, made since
    LEAVE_HIDDEN,              // linked; hidden, no new object; the unlink waits
    LEAVE_HIDDEN_WITH_DEFERRED // hidden before a move found its link
};

void tst_ParamHub::leftObjectTakesNoLaterMove_data()
{
    QTest::addColumn<int>("leave");
    QTest::newRow("retarget, unlink queued") << int(LEAVE_UNLINK_QUEUED);
    QTest::newRow("retarget, old link made after it") << int(LEAVE_LINK_MADE_AFTER);
    QTest::newRow("hidden, unlink queued") << int(LEAVE_HIDDEN);
    QTest::newRow("hidden with a move on its way") << int(LEAVE_HIDDEN_WITH_DEFERRED);
}

// Once the hub has left an object, the user's next move never reaches it,
// though the builder has not yet removed the hub's links to it; a move made
// before the hub left still does.
void tst_ParamHub::leftObjectTakesNoLaterMove()
{
    QFETCH(int, leave);
    constexpr UWORD OTHER = 0x4444;
    constexpr UWORD MOVE = 0x5555;
    const bool hidden = leave == LEAVE_HIDDEN || leave == LEAVE_HIDDEN_WITH_DEFERRED;
    const bool linkQueued = leave == LEAVE_LINK_MADE_AFTER || leave == LEAVE_HIDDEN_WITH_DEFERRED;
    cUiNetFixture net(0x200, true);
    cHeldSyncTarget left(HELD_TARGET);
    cHeldSyncTarget next("Other Held Mixer");
    left.mValues[TARGET_INDEX] = OLD;
    next.mValues[TARGET_INDEX] = OTHER;
    // Each blocker holds the builder at a link whose end does not exist.
    if (linkQueued)
        QVERIFY(QueueParameterLink("Test Link Blocker", P0, HELD_TARGET, P0, false, false, false));
    sHub hub(HELD_TARGET);
    cParamHubCCDriver* cc = hub->CCDriverForParam(TARGET_PARAM, 0, 0xFFFF, false, false);
    net.Tick();
    if (leave == LEAVE_HIDDEN_WITH_DEFERRED)
        cc->setValueUWORD(USER);
    QVERIFY(QueueParameterLink("Second Link Blocker", P0, HELD_TARGET, P0, false, false, false));
    hub->Retarget(hidden ? nullptr : "Other Held Mixer", false);
    std::unique_ptr<cProbeObject> firstBlocker;
    if (linkQueued) {
        firstBlocker.reset(new cProbeObject("Test Link Blocker"));
        net.Tick();
    }
    QCOMPARE(hub->GetNumberOfInformListItems(TARGET_PARAM), UWORD(1)); // the left object's link

    const auto tookMove = [](cProbeObject& target) {
        for (const cTBNetMessage& m : cUiNetFixture::TakeParameterMessages(target))
            if (cUiNetFixture::Payload(m) == QByteArray("\x55\x55", 2))
                return true;
        return false;
    };
    cc->setValueUWORD(MOVE);
    for (int i = 0; i < 4; ++i)
        net.Tick();
    QVERIFY(!tookMove(left));
    cProbeObject secondBlocker("Second Link Blocker");
    for (int i = 0; i < 6; ++i)
        net.Tick();

    QVERIFY(!tookMove(left));
    // The move before the hub left reached the object it was made on.
    QCOMPARE(left.mValues[TARGET_INDEX], leave == LEAVE_HIDDEN_WITH_DEFERRED ? USER : OLD);
    QCOMPARE(left.GetNumberOfInformListItems(TARGET_PARAM), UWORD(0));
    if (hidden) {
        QCOMPARE(hub->GetNumberOfInformListItems(TARGET_PARAM), UWORD(0));
    } else {
        // The move is the user's on the object shown now.
        QCOMPARE(next.mValues[TARGET_INDEX], MOVE);
        QCOMPARE(cc->valueUWORD(), int(MOVE));
        QCOMPARE(hub->GetNumberOfInformListItems(TARGET_PARAM), UWORD(1));
    }
}

ZRM_TEST_GUILESS_MAIN(tst_ParamHub)

} // namespace ZRM_TOPIC

#include "tst_paramhub.moc"
