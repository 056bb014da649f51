// The system builder: links in queue order, retries, removals, callbacks,
// lost connections and its caches.
#include "TBNetTestSupport.h"
#include "cContinuousController.h"
#include "cRegistryRouter.h"
#include "cSwitchObject.h"
#include "cSystemBuilder.h"
#include "TestMain.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <time.h>

namespace ZRM_TOPIC
{

namespace {
// Counts the builder's look-up answers.
class cCountingBuilder : public cSystemBuilder
{
public:
    explicit cCountingBuilder(cConnectionTerminatedBehaviourDelegate::eConnectionTerminatedBehaviour
                                  behaviour)
        : cSystemBuilder("Counting Builder", 0, 5, behaviour, nullptr)
    {
    }
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override
    {
        ++mAnswers;
        cSystemBuilder::FoundObject(path, connectionId, handle);
    }
    int mAnswers = 0;
};

// Control drivers with net objects of their own and nothing behind them.
class cTestSwitchDriver : public cSwitchBaseDriver
{
public:
    explicit cTestSwitchDriver(const char* name) : cSwitchBaseDriver(name, false) {}
    UBYTE ReadSwitch() override { return 0; }
    void WriteSwitch(UBYTE) override {}
};

class cTestControllerDriver : public cContinuousControllerDriver
{
public:
    explicit cTestControllerDriver(const char* name) : cContinuousControllerDriver(name, 0, 0xFFFF, false) {}
    UBYTE ReadControllerTouched() override { return 0; }
    UWORD ReadControllerValue() override { return 0; }
    void WriteControllerValue(UWORD) override {}
};

// The registry with a counting builder as gSystemBuilder (deleted with it).
struct sBuilderScope {
    explicit sBuilderScope(cConnectionTerminatedBehaviourDelegate::eConnectionTerminatedBehaviour
                               behaviour =
                                   cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT)
        : mBuilder(new cCountingBuilder(behaviour))
    {
        SetSystemBuilder(mBuilder);
    }
    cRegistryScope mRegistry;
    cCountingBuilder* mBuilder;
};

sParameterLinkingCommand Command(const char* source, UWORD sourceParameter,
                                 const char* destination, UWORD destinationParameter,
                                 bool sync = false, bool remove = false)
{
    sParameterLinkingCommand c;
    c.SetSourcePath(source);
    c.SetDestinationPath(destination);
    c.mSourceParameter = sourceParameter;
    c.mDestinationParameter = destinationParameter;
    c.mSync = sync;
    c.mRemove = remove;
    return c;
}

std::vector<cTBNetMessage> WithMethod(const std::vector<cTBNetMessage>& messages, UWORD method)
{
    std::vector<cTBNetMessage> found;
    for (const auto& m : messages)
        if (m.mMethod == method)
            found.push_back(m);
    return found;
}

void VerifyLinkPayload(const cTBNetMessage& m, UWORD connectionId, UWORD handle,
                       UWORD destinationMethod, UWORD sourceMethod, UBYTE sync)
{
    QCOMPARE(m.GetLength(), LINK_PAYLOAD_LENGTH);
    QCOMPARE(m.GetDataBufferUWORD(0), connectionId);
    QCOMPARE(m.GetDataBufferUWORD(2), handle);
    QCOMPARE(m.GetDataBufferUWORD(4), destinationMethod);
    QCOMPARE(m.GetDataBufferUWORD(6), sourceMethod);
    QCOMPARE(m.GetDataBufferUBYTE(9), sync);
}

// Connection 3 leads to "UnitU", connection 4 to "UnitV"; finds of any host
// go out on connection 3.
void ConnectUnits()
{
    auto& state = RecordingNetwork();
    state.mHostNames = {{3, "UnitU"}, {4, "UnitV"}};
    state.mFindConnectionAnswer = 3;
}

// Calls its action when a message reaches it.
class cTrigger : public cNetObject
{
public:
    explicit cTrigger(std::function<void()> action)
        : cNetObject("Trigger", 0, false, false)
        , mAction(std::move(action))
    {
    }
    ~cTrigger() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage&) override { mAction(); }
    std::function<void()> mAction;
};

// The syscall thread's own CPU time in nanoseconds, read there by a message
// to a trigger object.
qint64 SyscallThreadCPUTime(const cTrigger& clock, std::atomic<qint64>& reading)
{
    reading = -1;
    cTBNetMessage message;
    message.mConnectionId = LOCAL_CONNECTION;
    message.mDestination = clock.GetHandle();
    message.mMethod = NON_PARAMETER_BASE;
    SyscallSendMessage(message);
    QElapsedTimer waited;
    waited.start();
    while (reading.load() < 0 && waited.elapsed() < 60000)
        QTest::qWait(5);
    return reading.load();
}

qint64 ThisThreadCPUTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The registry's tick, as the tick thread posts it.
cTBNetMessage RegistryTick()
{
    cTBNetMessage tick;
    tick.mConnectionId = LOCAL_CONNECTION;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mMethod = M_REG_TICK;
    return tick;
}

// Posts one tick by hand and waits until everything it set off is done.
void TickAndDrain()
{
    cTBNetMessage tick = RegistryTick();
    SyscallSendMessage(tick);
    QTRY_COMPARE_WITH_TIMEOUT(SyscallGetNumberOfMessagesInBuffer(), ULONG(0), 60000);
    cSyscallPollLocker wait; // the delivery in hand ends first
}

// "Unit Object" is the structure's to make, and the structure as told has
// it while gUnitObjectExpected holds.
bool gUnitObjectExpected = true;
sStructureObject TestStructureObject(const char* path)
{
    sStructureObject object;
    if (std::strcmp(path, "Unit Object") == 0) {
        object.mStructural = true;
        object.mExpected = gUnitObjectExpected;
        object.mWords = "Channel 1 test block";
    }
    return object;
}

// One tick, worked at once (no runtime).
void PostTick()
{
    cTBNetMessage tick = RegistryTick();
    PostAndPoll(tick);
}

cTBNetMessage RemoteFound(UWORD handle, UWORD connectionId, UWORD found)
{
    cTBNetMessage m(2);
    m.SetDataBufferUWORD(found, 0);
    m.mConnectionId = connectionId;
    m.mDestination = handle;
    m.mSource = REGISTRY_HANDLE;
    m.mMethod = M_REPLY_OK;
    return m;
}
} // namespace

class tst_SystemBuilder : public QObject
{
    Q_OBJECT
private slots:
    void builderIsHandleOne();
    void localLinkWithSync();
    void bidirectAddsTheReverseSubscription();
    void tooLongPathIsNotQueued();
    void removalWhoseEndIsGoneIsDroppedAfterOneReport();
    void linkFailedCallbackCalledOnceAndNextStarts();
    void driverLinkToAnAbsentEndDropsOnlyWhenAsked_data();
    void driverLinkToAnAbsentEndDropsOnlyWhenAsked();
    void lostUnitDropsItsHeadCommands();
    void endedUnitLinksEndQuietly_data();
    void endedUnitLinksEndQuietly();
    void anotherConnectionToTheUnitHostEndsAlone();
    void removalFromAGoneLocalSourceIsComplete();
    void abortBehaviourEmptiesTheQueue();
    void queueCountHoldsMoreThanSixteenBits();
    void newBurstForgetsCachedHandles();
    void staleLocalReplyAfterLostConnectionIsDropped();
    void sourceCreatedLaterIsLinkedAfterOneReport();
    void linksFromAnotherThreadAreMadeInQueueOrder();
    void absentEndIsSoughtOnTicksWithTheThreadIdle();
    void burstWorkedOffGivesItsMemoryBack();
    void linkFailedWhileTheStructureChangesIsMadeAgainOnlyWhileWanted_data();
    void linkFailedWhileTheStructureChangesIsMadeAgainOnlyWhileWanted();
};

void tst_SystemBuilder::builderIsHandleOne()
{
    cRegistryScope scope(true);
    QVERIFY(gSystemBuilder);
    cNetObject* builder = gRegistryRouter->FindObjectByName("TBNet System Builder");
    QVERIFY(builder);
    QCOMPARE(builder->GetHandle(), UWORD(1));
    QCOMPARE(static_cast<cNetObject*>(gSystemBuilder), builder);
}

void tst_SystemBuilder::localLinkWithSync()
{
    sBuilderScope scope;
    cProbeObject source("Source");
    cProbeObject destination("Destination");
    source.mValues[0] = 42;

    scope.mBuilder->AddLinkCommandToList(Command("Source", 0x1000, "Destination", 0x1002, true),
                                         false);
    QVERIFY(scope.mBuilder->IsBusy());
    Poll();

    QCOMPARE(scope.mBuilder->mAnswers, 2);
    const auto subscriptions = WithMethod(source.mReceived, M_OBJECT_ADD_TO_INFORM_LIST);
    QCOMPARE(subscriptions.size(), size_t(1));
    VerifyLinkPayload(subscriptions[0], 0, destination.GetHandle(), 0x1002, 0x1000, 1);
    QCOMPARE(destination.mReceived.size(), size_t(2));
    QCOMPARE(destination.mReceived[0].mMethod, UWORD(M_OBJECT_ADD_TO_DELETE_LIST));
    QCOMPARE(destination.mReceived[1].mMethod, UWORD(0x1002));
    QCOMPARE(destination.mReceived[1].GetDataBufferUWORD(0), UWORD(42));
    QCOMPARE(scope.mBuilder->GetNumberOfMadeLinks(), ULONG(1));
    QCOMPARE(scope.mBuilder->GetNumberOfQueuedCommands(), ULONG(0));
    QVERIFY(!scope.mBuilder->IsBusy());
}

void tst_SystemBuilder::bidirectAddsTheReverseSubscription()
{
    sBuilderScope scope;
    cProbeObject source("Source");
    cProbeObject destination("Destination");
    // The command's own flag is overridden by the queue call's.
    sParameterLinkingCommand command = Command("Source", 0x1000, "Destination", 0x1002, true);
    command.mBidirect = false;
    scope.mBuilder->AddLinkCommandToList(command, true);
    Poll();

    const auto forward = WithMethod(source.mReceived, M_OBJECT_ADD_TO_INFORM_LIST);
    const auto reverse = WithMethod(destination.mReceived, M_OBJECT_ADD_TO_INFORM_LIST);
    QCOMPARE(forward.size(), size_t(1));
    QCOMPARE(reverse.size(), size_t(1));
    VerifyLinkPayload(reverse[0], 0, source.GetHandle(), 0x1000, 0x1002, 0);
    QCOMPARE(destination.GetNumberOfInformListItems(0x1002), UWORD(1));
}

void tst_SystemBuilder::tooLongPathIsNotQueued()
{
    sBuilderScope scope;
    cRecordingLogger logger;
    const std::string longPath(sParameterLinkingCommand::PATH_SIZE, 'x');
    sParameterLinkingCommand command;
    QVERIFY(!command.SetSourcePath(longPath.c_str()));
    QCOMPARE(command.mSourcePath[0], '\0');
    // A caller that fills the field itself, without a terminator.
    memset(command.mSourcePath, 'x', sizeof command.mSourcePath);
    command.SetDestinationPath("Destination");
    scope.mBuilder->AddLinkCommandToList(command, false);
    QCOMPARE(scope.mBuilder->GetNumberOfRequestedLinks(), ULONG(0));
    QVERIFY(!scope.mBuilder->IsBusy());
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(0));
    QVERIFY(logger.Contains("refused"));
}

void tst_SystemBuilder::removalWhoseEndIsGoneIsDroppedAfterOneReport()
{
    sBuilderScope scope;
    cRecordingLogger logger;
    cProbeObject source("Source");
    scope.mBuilder->AddLinkCommandToList(Command("Source", 0x1000, "Gone", 0x1000, false, true),
                                         false);
    Poll();
    QCOMPARE(logger.Count("Can't find = \"Gone\""), 1);
    QCOMPARE(scope.mBuilder->GetNumberOfMadeLinks(), ULONG(1));
    QCOMPARE(scope.mBuilder->GetNumberOfQueuedCommands(), ULONG(0));
    QVERIFY(!scope.mBuilder->IsBusy());
    QVERIFY(WithMethod(source.mReceived, M_OBJECT_REMOVE_FROM_INFORM_LIST).empty());
}

void tst_SystemBuilder::linkFailedCallbackCalledOnceAndNextStarts()
{
    sBuilderScope scope;
    cProbeObject source("Source");
    cProbeObject destination("Destination");
    std::vector<std::string> failed;
    sParameterLinkingCommand lost = Command("Nobody", 0x1000, "Destination", 0x1000);
    lost.mLinkFailedCallback = [&failed](sParameterLinkingCommand* c) {
        failed.push_back(c->mSourcePath);
    };
    scope.mBuilder->AddLinkCommandToList(lost, false);
    scope.mBuilder->AddLinkCommandToList(Command("Source", 0x1000, "Destination", 0x1001), false);
    Poll();
    QCOMPARE(failed, std::vector<std::string>({"Nobody"}));
    QCOMPARE(WithMethod(source.mReceived, M_OBJECT_ADD_TO_INFORM_LIST).size(), size_t(1));
    QCOMPARE(scope.mBuilder->GetNumberOfMadeLinks(), ULONG(2));
    QVERIFY(!scope.mBuilder->IsBusy());
}

void tst_SystemBuilder::lostUnitDropsItsHeadCommands()
{
    sBuilderScope scope;
    ConnectUnits();
    cProbeObject destination("Destination");
    int callbacks = 0;
    auto count = [&callbacks](sParameterLinkingCommand*) { ++callbacks; };
    sParameterLinkingCommand second = Command("UnitU/B", 0x1000, "Destination", 0x1000);
    second.mLinkFailedCallback = count;
    sParameterLinkingCommand third = Command("Destination", 0x1000, "UnitU/C", 0x1000);
    third.mLinkFailedCallback = count;
    scope.mBuilder->AddLinkCommandToList(Command("UnitU/A", 0x1000, "Destination", 0x1000), false);
    scope.mBuilder->AddLinkCommandToList(second, false);
    scope.mBuilder->AddLinkCommandToList(third, false);
    scope.mBuilder->AddLinkCommandToList(Command("UnitV/D", 0x1000, "Destination", 0x1000), false);
    Poll();
    QCOMPARE(RecordingNetwork().mFindConnectionHosts, std::vector<std::string>({"UnitU"}));

    gRegistryRouter->ConnectionTerminated(3, true);
    QCOMPARE(callbacks, 2);
    QCOMPARE(scope.mBuilder->GetNumberOfQueuedCommands(), ULONG(1));
    QCOMPARE(scope.mBuilder->GetNumberOfMadeLinks(), ULONG(3));
    QCOMPARE(QString(scope.mBuilder->GetHead().mSourcePath), QString("UnitV/D"));
    QVERIFY(scope.mBuilder->IsSeeking());
    Poll();
    QCOMPARE(RecordingNetwork().mFindConnectionHosts,
             std::vector<std::string>({"UnitU", "UnitV"}));
    QVERIFY(scope.mBuilder->IsBusy());
}

void tst_SystemBuilder::endedUnitLinksEndQuietly_data()
{
    QTest::addColumn<bool>("connectionEnds");
    QTest::newRow("its connection ends") << true;
    QTest::newRow("the manager ends it") << false;
}

// The managed unit's end: its links, queued or still to come, end without a
// trace or a look-up (a look-up would open a connection to it again); those
// of another unit go on, and naming the unit again lets its links be made.
void tst_SystemBuilder::endedUnitLinksEndQuietly()
{
    QFETCH(bool, connectionEnds);
    sBuilderScope scope;
    ConnectUnits();
    cRecordingLogger logger;
    cProbeObject destination("Destination");
    int callbacks = 0;
    auto count = [&callbacks](sParameterLinkingCommand*) { ++callbacks; };
    scope.mBuilder->SetUnitHost("UnitU");
    scope.mBuilder->SetUnitConnection(3);
    sParameterLinkingCommand first = Command("UnitU/A", 0x1000, "Destination", 0x1000);
    first.mLinkFailedCallback = count;
    sParameterLinkingCommand second = Command("Destination", 0x1000, "UnitU/C", 0x1000, false, true);
    second.mLinkFailedCallback = count;
    scope.mBuilder->AddLinkCommandToList(first, false);
    scope.mBuilder->AddLinkCommandToList(second, false);
    scope.mBuilder->AddLinkCommandToList(Command("UnitU/B", 0x1000, "Destination", 0x1000), false);
    scope.mBuilder->AddLinkCommandToList(Command("UnitV/D", 0x1000, "Destination", 0x1000), false);
    Poll();
    QCOMPARE(RecordingNetwork().mFindConnectionHosts, std::vector<std::string>({"UnitU"}));

    if (connectionEnds)
        gRegistryRouter->ConnectionTerminated(3, true);
    else
        scope.mBuilder->EndUnitLinks();
    QVERIFY(scope.mBuilder->UnitLinksEnded());
    QCOMPARE(scope.mBuilder->GetNumberOfQueuedCommands(), UWORD(1));
    QCOMPARE(QString(scope.mBuilder->GetHead().mSourcePath), QString("UnitV/D"));
    // Unlinks of the ended connection come after its end: not queued.
    scope.mBuilder->AddLinkCommandToList(second, false);
    scope.mBuilder->AddLinkCommandToList(Command("UnitU/E", 0x1000, "Destination", 0x1000, false, true),
                                         false);
    QCOMPARE(scope.mBuilder->GetNumberOfQueuedCommands(), UWORD(1));
    Poll();
    QCOMPARE(RecordingNetwork().mFindConnectionHosts, std::vector<std::string>({"UnitU", "UnitV"}));
    QCOMPARE(callbacks, 0);
    QCOMPARE(logger.Count("UnitU"), 0);
    scope.mBuilder->AbortAllLinksAndExitbusy();

    // A new connection to the unit.
    scope.mBuilder->SetUnitHost("UnitU");
    QVERIFY(!scope.mBuilder->UnitLinksEnded());
    scope.mBuilder->AddLinkCommandToList(Command("UnitU/F", 0x1000, "Destination", 0x1000), false);
    Poll();
    QCOMPARE(RecordingNetwork().mFindConnectionHosts,
             std::vector<std::string>({"UnitU", "UnitV", "UnitU"}));
    scope.mBuilder->AbortAllLinksAndExitbusy();
}

// A second, short connection to the managed unit's host ends while the
// managed one lives: the unit's later links are still made, and the managed
// connection's own end still ends them.
void tst_SystemBuilder::anotherConnectionToTheUnitHostEndsAlone()
{
    sBuilderScope scope;
    ConnectUnits();
    RecordingNetwork().mHostNames.push_back({5, "UnitU"});
    cProbeObject destination("Destination");
    scope.mBuilder->SetUnitHost("UnitU");
    scope.mBuilder->SetUnitConnection(3);

    gRegistryRouter->ConnectionTerminated(5, false);
    QVERIFY(!scope.mBuilder->UnitLinksEnded());
    scope.mBuilder->AddLinkCommandToList(Command("UnitU/A", 0x1000, "Destination", 0x1000), false);
    QCOMPARE(scope.mBuilder->GetNumberOfQueuedCommands(), ULONG(1));
    Poll();
    QCOMPARE(RecordingNetwork().mFindConnectionHosts, std::vector<std::string>({"UnitU"}));
    gRegistryRouter->PostLocalMessage(RemoteFound(scope.mBuilder->GetHandle(), 3, 50));
    Poll();
    const auto made = WithMethod(RecordingNetwork().mSentMessages, M_OBJECT_ADD_TO_INFORM_LIST);
    QCOMPARE(made.size(), size_t(1));
    QCOMPARE(made[0].mConnectionId, UWORD(3));
    QCOMPARE(made[0].mDestination, UWORD(50));
    QCOMPARE(scope.mBuilder->GetNumberOfMadeLinks(), ULONG(1));

    gRegistryRouter->ConnectionTerminated(3, true);
    QVERIFY(scope.mBuilder->UnitLinksEnded());
}

// A driver's unlink that comes after the object it was linked from (here
// deleted first) has nothing to undo: its inform list went with it.
void tst_SystemBuilder::removalFromAGoneLocalSourceIsComplete()
{
    sBuilderScope scope;
    cRecordingLogger logger;
    cProbeObject destination("Destination");
    cProbeObject later("Later");
    scope.mBuilder->AddLinkCommandToList(Command("Gone", 0x1000, "Destination", 0x1000, false, true), false);
    scope.mBuilder->AddLinkCommandToList(Command("Later", 0x1000, "Destination", 0x1001), false);
    Poll();
    QCOMPARE(int(logger.Records().size()), 0);
    QCOMPARE(scope.mBuilder->GetNumberOfQueuedCommands(), UWORD(0));
    QVERIFY(!scope.mBuilder->IsBusy());
    QCOMPARE(WithMethod(later.mReceived, M_OBJECT_ADD_TO_INFORM_LIST).size(), size_t(1));
}

void tst_SystemBuilder::driverLinkToAnAbsentEndDropsOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("controller");
    QTest::addColumn<bool>("drop");
    QTest::newRow("switch, by default") << false << false;
    QTest::newRow("switch, dropping") << false << true;
    QTest::newRow("controller, by default") << true << false;
    QTest::newRow("controller, dropping") << true << true;
}

void tst_SystemBuilder::driverLinkToAnAbsentEndDropsOnlyWhenAsked()
{
    QFETCH(bool, controller);
    QFETCH(bool, drop);
    sBuilderScope scope;
    cRecordingLogger logger;
    cProbeObject source("Source");
    cProbeObject destination("Destination");
    std::unique_ptr<cAudioDriver> driver;
    if (controller) {
        auto* c = new cTestControllerDriver("Test Driver");
        driver.reset(c);
        QVERIFY(!c->DropsFailedLinks());
        c->SetDropFailedLinks(drop);
        c->Link("Nobody", 0x1000, 0, true);
    } else {
        auto* s = new cTestSwitchDriver("Test Driver");
        driver.reset(s);
        QVERIFY(!s->DropsFailedLinks());
        s->SetDropFailedLinks(drop);
        s->ReverseLink("Nobody", 0x1000, 0, 1, false);
    }
    scope.mBuilder->AddLinkCommandToList(Command("Source", 0x1000, "Destination", 0x1001), false);
    Poll();
    if (drop) {
        // Told, dropped, and the link behind it made.
        QVERIFY(logger.Contains("\"Nobody\" is not connected to the unit"));
        QCOMPARE(scope.mBuilder->GetNumberOfQueuedCommands(), ULONG(0));
        QCOMPARE(WithMethod(source.mReceived, M_OBJECT_ADD_TO_INFORM_LIST).size(), size_t(1));
    } else {
        // Sought again until it exists, holding up the rest.
        QVERIFY(!logger.Contains("is not connected to the unit"));
        QCOMPARE(scope.mBuilder->GetNumberOfQueuedCommands(), ULONG(2));
        QVERIFY(WithMethod(source.mReceived, M_OBJECT_ADD_TO_INFORM_LIST).empty());
        scope.mBuilder->AbortAllLinksAndExitbusy();
    }
}

void tst_SystemBuilder::abortBehaviourEmptiesTheQueue()
{
    sBuilderScope scope(cConnectionTerminatedBehaviourDelegate::ABORT_ALL_LINKS);
    ConnectUnits();
    int callbacks = 0;
    sParameterLinkingCommand command = Command("UnitU/A", 0x1000, "Elsewhere", 0x1000);
    command.mLinkFailedCallback = [&callbacks](sParameterLinkingCommand*) { ++callbacks; };
    scope.mBuilder->AddLinkCommandToList(command, false);
    scope.mBuilder->AddLinkCommandToList(command, false);
    Poll();

    gRegistryRouter->ConnectionTerminated(4, false);
    QCOMPARE(scope.mBuilder->GetNumberOfQueuedCommands(), ULONG(0));
    QVERIFY(!scope.mBuilder->IsBusy());
    QVERIFY(!scope.mBuilder->IsSeeking());
    QCOMPARE(scope.mBuilder->GetState(), UINT(0));
    QCOMPARE(callbacks, 0);
}

void tst_SystemBuilder::queueCountHoldsMoreThanSixteenBits()
{
    sBuilderScope scope;
    ConnectUnits();
    cProbeObject destination("Destination");
    // A hub's leave takes requested - queued as the commands worked: with
    // every command still waiting behind a head that is not found, none is.
    const ULONG queued = 0x10001;
    for (ULONG i = 0; i < queued; ++i)
        scope.mBuilder->AddLinkCommandToList(Command("UnitU/A", 0x1000, "Destination", 0x1000), false);
    Poll();
    QCOMPARE(scope.mBuilder->GetNumberOfQueuedCommands(), queued);
    QCOMPARE(scope.mBuilder->GetNumberOfRequestedLinks() - scope.mBuilder->GetNumberOfQueuedCommands(),
             ULONG(0));

    scope.mBuilder->AbortAllLinksAndExitbusy();
    QCOMPARE(scope.mBuilder->GetNumberOfQueuedCommands(), ULONG(0));
}

void tst_SystemBuilder::newBurstForgetsCachedHandles()
{
    sBuilderScope scope;
    cProbeObject destination("Destination");
    auto* source = new cProbeObject("Source");
    scope.mBuilder->AddLinkCommandToList(Command("Source", 0x1000, "Destination", 0x1000), false);
    Poll();
    delete source;
    Poll();

    cProbeObject placeholder("Placeholder"); // the new object gets a new handle
    cProbeObject renewed("Source");
    scope.mBuilder->AddLinkCommandToList(Command("Source", 0x1000, "Destination", 0x1001), false);
    Poll();
    QCOMPARE(WithMethod(renewed.mReceived, M_OBJECT_ADD_TO_INFORM_LIST).size(), size_t(1));
    QCOMPARE(renewed.GetNumberOfInformListItems(0x1000), UWORD(1));
}

void tst_SystemBuilder::staleLocalReplyAfterLostConnectionIsDropped()
{
    sBuilderScope scope;
    ConnectUnits();
    cProbeObject localEnd("Local End");
    cProbeObject source("Source");
    cProbeObject destination("Destination");
    cTrigger lose([]() { gRegistryRouter->ConnectionTerminated(3, true); });
    scope.mBuilder->AddLinkCommandToList(Command("UnitU/X", 0x1000, "Local End", 0x1000), false);
    scope.mBuilder->AddLinkCommandToList(Command("Source", 0x1000, "Destination", 0x1000), false);
    Poll();

    // The unit answers; the builder then seeks "Local End" here, and the
    // connection ends while that find waits in the buffer.
    gRegistryRouter->PostLocalMessage(RemoteFound(scope.mBuilder->GetHandle(), 3, 50));
    cTBNetMessage trigger;
    trigger.mConnectionId = LOCAL_CONNECTION;
    trigger.mDestination = lose.GetHandle();
    trigger.mMethod = NON_PARAMETER_BASE;
    PostAndPoll(trigger);

    QVERIFY(WithMethod(localEnd.mReceived, M_OBJECT_ADD_TO_INFORM_LIST).empty());
    const auto made = WithMethod(source.mReceived, M_OBJECT_ADD_TO_INFORM_LIST);
    QCOMPARE(made.size(), size_t(1));
    VerifyLinkPayload(made[0], 0, destination.GetHandle(), 0x1000, 0x1000, 0);
    QCOMPARE(scope.mBuilder->GetNumberOfMadeLinks(), ULONG(2));
    QVERIFY(!scope.mBuilder->IsBusy());
}

void tst_SystemBuilder::sourceCreatedLaterIsLinkedAfterOneReport()
{
    cRuntimeScope runtime;
    cRecordingLogger logger;
    auto* destination = new cProbeObject("Destination");
    auto* early = new cProbeObject("Early");
    runtime.Start();
    gSystemBuilder->AddLinkCommandToList(Command("Later", 0x1000, "Destination", 0x1000), false);
    gSystemBuilder->AddLinkCommandToList(Command("Early", 0x1000, "Destination", 0x1001), false);
    QTRY_VERIFY_WITH_TIMEOUT(logger.Contains("Can't find = \"Later\""), 60000);
    QCOMPARE(gSystemBuilder->GetNumberOfMadeLinks(), ULONG(0));

    cProbeObject* later = nullptr;
    {
        cSyscallPollLocker lock;
        later = new cProbeObject("Later");
    }
    QTRY_COMPARE_WITH_TIMEOUT(gSystemBuilder->GetNumberOfMadeLinks(), ULONG(2), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!gSystemBuilder->IsBusy(), 60000);
    QCOMPARE(logger.Count("Can't find = \"Later\""), 1);

    cSyscallPollLocker lock;
    // Made in queue order: the delete-list notices reached Destination so.
    const auto notices = WithMethod(destination->mReceived, M_OBJECT_ADD_TO_DELETE_LIST);
    QCOMPARE(notices.size(), size_t(2));
    QCOMPARE(notices[0].mSource, later->GetHandle());
    QCOMPARE(notices[1].mSource, early->GetHandle());
    delete later;
    delete early;
    delete destination;
}

void tst_SystemBuilder::linksFromAnotherThreadAreMadeInQueueOrder()
{
    constexpr int LINKS = 1000;
    cRuntimeScope runtime;
    auto* source = new cProbeObject("Source", 1);
    auto* destination = new cProbeObject("Destination", 1);
    runtime.Start();

    std::thread queuer([]() {
        for (int i = 0; i < LINKS; ++i)
            gSystemBuilder->AddLinkCommandToList(
                Command("Source", 0x1000, "Destination", UWORD(0x2000 + i)), false);
    });
    queuer.join();
    QTRY_COMPARE_WITH_TIMEOUT(gSystemBuilder->GetNumberOfMadeLinks(), ULONG(LINKS), 60000);

    cSyscallPollLocker lock;
    const auto subscriptions = WithMethod(source->mReceived, M_OBJECT_ADD_TO_INFORM_LIST);
    QCOMPARE(subscriptions.size(), size_t(LINKS));
    for (int i = 0; i < LINKS; ++i)
        QCOMPARE(subscriptions[size_t(i)].GetDataBufferUWORD(4), UWORD(0x2000 + i));
    QCOMPARE(gSystemBuilder->GetNumberOfRequestedLinks(), ULONG(LINKS));
    delete source;
    delete destination;
}

// A link whose source does not exist: the builder looks again once a tick,
// so the syscall thread stays idle; the link behind waits; "Can't find" is
// traced once and a reminder naming both paths while it waits; once the
// source exists both links are made, in order, on the next tick.
void tst_SystemBuilder::absentEndIsSoughtOnTicksWithTheThreadIdle()
{
    cRuntimeScope runtime;
    cRecordingLogger logger;
    gSystemBuilder->SetReminderInterval(std::chrono::milliseconds(200));
    auto* destination = new cProbeObject("Destination");
    auto* early = new cProbeObject("Early");
    std::atomic<qint64> reading{-1};
    auto* clock = new cTrigger([&reading]() { reading = ThisThreadCPUTime(); });
    runtime.Start();
    gSystemBuilder->AddLinkCommandToList(Command("Later", 0x1000, "Destination", 0x1000), false);
    gSystemBuilder->AddLinkCommandToList(Command("Early", 0x1000, "Destination", 0x1001), false);
    QTRY_VERIFY_WITH_TIMEOUT(gSystemBuilder->IsWaitingForEnd(), 60000);

    // Two seconds of ticks: well under 5 % of a core (a find after every
    // answer kept it at 100 %).
    const qint64 before = SyscallThreadCPUTime(*clock, reading);
    QElapsedTimer window;
    window.start();
    while (window.elapsed() < 2000)
        QTest::qWait(50);
    const qint64 after = SyscallThreadCPUTime(*clock, reading);
    const qint64 windowNs = window.elapsed() * 1000000;
    QVERIFY(before >= 0 && after >= before);
    QVERIFY2(after - before < windowNs / 20,
             qPrintable(QString("syscall thread used %1 ms in %2 ms").arg((after - before) / 1000000).arg(windowNs / 1000000)));
    QCOMPARE(gSystemBuilder->GetNumberOfMadeLinks(), ULONG(0));
    QTRY_VERIFY_WITH_TIMEOUT(logger.Contains("still waiting: mSourcePath = Later, mDestinationPath = Destination"),
                             60000);

    // Ticks by hand from here: the source appears, and one tick links both.
    SyscallSetStartTicks(false);
    QTRY_COMPARE_WITH_TIMEOUT(SyscallGetNumberOfMessagesInBuffer(), ULONG(0), 60000);
    cProbeObject* later = nullptr;
    {
        cSyscallPollLocker lock;
        later = new cProbeObject("Later");
    }
    for (int tick = 0; tick < 2 && gSystemBuilder->GetNumberOfMadeLinks() < 2; ++tick)
        TickAndDrain();
    QCOMPARE(gSystemBuilder->GetNumberOfMadeLinks(), ULONG(2));
    QVERIFY(!gSystemBuilder->IsBusy());
    QCOMPARE(logger.Count("Can't find = \"Later\""), 1);

    cSyscallPollLocker lock;
    const auto notices = WithMethod(destination->mReceived, M_OBJECT_ADD_TO_DELETE_LIST);
    QCOMPARE(notices.size(), size_t(2));
    QCOMPARE(notices[0].mSource, later->GetHandle());
    QCOMPARE(notices[1].mSource, early->GetHandle());
    delete later;
    delete early;
    delete destination;
    delete clock;
}

// A large burst of commands worked off: what its commands took goes back to
// the system, though a block allocated during the burst outlives it above
// them on the heap (so freeing them alone shrinks nothing).
void tst_SystemBuilder::burstWorkedOffGivesItsMemoryBack()
{
    constexpr ULONG COMMANDS = 100000;
    constexpr qint64 MB = 1024 * 1024;
    sBuilderScope scope;
    const qint64 before = ResidentBytes();
    // Removals from a local source that does not exist: each is found
    // missing and complete without a word.
    for (ULONG i = 0; i < COMMANDS; ++i)
        scope.mBuilder->AddLinkCommandToList(Command("Gone", 0x1000, "Destination", 0x1000, false, true), false);
    const std::unique_ptr<char[]> outlives(new char[64]);
    const qint64 held = ResidentBytes();
    for (int i = 0; i < 100 && scope.mBuilder->IsBusy(); ++i)
        Poll();
    QVERIFY(!scope.mBuilder->IsBusy());
    QCOMPARE(scope.mBuilder->GetNumberOfMadeLinks(), COMMANDS);
    PostTick();
    const qint64 after = ResidentBytes();
    qInfo("resident: %lld MB before, %lld MB with the burst queued, %lld MB after", before / MB, held / MB, after / MB);
    // A sanitizer's allocator keeps what is freed in quarantine.
    if (!SANITIZED_BUILD) {
        QVERIFY2(held - before > 20 * MB, qPrintable(QString::number(held - before)));
        QVERIFY2(after - before < 5 * MB, qPrintable(QString::number(after - before)));
    }
}

// A driver's link to an object of the unit's structure fails while an
// inform of the structure waits to be told: it is held, and made again
// once the structure has been quiet for a few ticks, or, while informs keep
// coming without a pause, once it has been held for a bound; unless it is
// no longer wanted by then. Told (once, in words) only when it fails again.
void tst_SystemBuilder::linkFailedWhileTheStructureChangesIsMadeAgainOnlyWhileWanted_data()
{
    QTest::addColumn<bool>("changing");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("made");
    QTest::addColumn<int>("told");
    for (const bool changing : {false, true}) {
        const auto row = [changing](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(QString(name) + (changing ? ", informs without a pause" : "")))
                   << changing;
        };
        row("the object is made") << "made" << 1 << 0;
        row("the object stays absent") << "nothing" << 0 << 1;
        row("the structure says it has no such object") << "not expected" << 0 << 0;
        // The object is made too: what the owner asked since counts, not
        // the failure.
        row("the owner unlinks it") << "unlinked" << 0 << 0;
        row("the owner links it again") << "linked again" << 1 << 0;
        row("the owner ends") << "owner ends" << 0 << 0;
    }
}

void tst_SystemBuilder::linkFailedWhileTheStructureChangesIsMadeAgainOnlyWhileWanted()
{
    QFETCH(bool, changing);
    QFETCH(QString, meanwhile);
    QFETCH(int, made);
    QFETCH(int, told);
    sBuilderScope scope;
    cRecordingLogger logger;
    gUnitObjectExpected = true;
    SetStructureObjectOfPath(&TestStructureObject);
    auto* driver = new cTestSwitchDriver("Test Driver");
    std::unique_ptr<cAudioDriver> owner(driver);
    driver->SetDropFailedLinks(true);
    NoteStructureInform();
    QVERIFY(StructureRunPending());
    driver->Link("Unit Object", 0x1000, 0, false, false);
    Poll();
    QCOMPARE(scope.mBuilder->GetNumberOfHeldLinkFailures(), ULONG(1));
    QCOMPARE(scope.mBuilder->GetNumberOfQueuedCommands(), ULONG(0));

    std::unique_ptr<cProbeObject> object;
    if (meanwhile != "nothing" && meanwhile != "not expected")
        object.reset(new cProbeObject("Unit Object"));
    if (meanwhile == "not expected")
        gUnitObjectExpected = false;
    if (meanwhile == "unlinked")
        driver->Link("Unit Object", 0x1000, 1, false, false);
    if (meanwhile == "linked again")
        driver->Link("Unit Object", 0x1000, 0, false, false);
    if (meanwhile == "owner ends")
        owner.reset();
    Poll();
    // Quiet: the telling, then ticks without an inform. Changing: each tick
    // brings the next inform before the run so far is told, so a run is
    // always pending. One tick short of the bound changes nothing yet.
    const int bound = changing ? cSystemBuilder::TELL_HELD_AFTER_TICKS : cSystemBuilder::RETRY_AFTER_QUIET_TICKS;
    const auto tick = [changing] {
        if (changing) {
            NoteStructureInform();
            NoteStructureTold(1);
        }
        PostTick();
    };
    if (!changing)
        NoteStructureTold(1);
    for (int t = 0; t + 1 < bound; ++t)
        tick();
    QCOMPARE(logger.Count("is not connected to the unit"), 0);
    for (int t = 0; t < 2 * bound && (scope.mBuilder->GetNumberOfHeldLinkFailures() > 0 || scope.mBuilder->IsBusy());
         ++t)
        tick();
    QCOMPARE(scope.mBuilder->GetNumberOfHeldLinkFailures(), ULONG(0));
    QVERIFY(!scope.mBuilder->IsBusy());
    QCOMPARE(int(object ? WithMethod(object->mReceived, M_OBJECT_ADD_TO_INFORM_LIST).size() : 0), made);
    QCOMPARE(logger.Count("is not connected to the unit"), told);
    // Told once, whatever comes after.
    for (int t = 0; t < 2 * bound; ++t)
        tick();
    if (changing)
        NoteStructureTold(1);
    for (int t = 0; t < 2 * cSystemBuilder::RETRY_AFTER_QUIET_TICKS; ++t)
        PostTick();
    QCOMPARE(scope.mBuilder->GetNumberOfHeldLinkFailures(), ULONG(0));
    QCOMPARE(logger.Count("is not connected to the unit"), told);
    QCOMPARE(logger.Count("Channel 1 test block is not connected to the unit"), told);
    SetStructureObjectOfPath(nullptr);
    gUnitObjectExpected = true;
}

ZRM_TEST_GUILESS_MAIN(tst_SystemBuilder)

} // namespace ZRM_TOPIC

#include "tst_systembuilder.moc"
