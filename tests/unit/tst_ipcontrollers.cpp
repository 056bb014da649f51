// Controller slots on the in-process unit: the holder's parameters and
// status, the connection to a device (its replies posted by hand as they
// would arrive over connection DEVICE, the requests read back from the
// recording network), firmware upload, the wall-controller manager's
// settings, brightness and status, the screen manager, the continuous-control
// arithmetic, the continuous controls' timed selections and value display, a
// preset-recall LED following a scene rename, the GPIO interface's recall
// filter and the reachability test over loopback. Ticks are posted by hand.
#include "IPControllerNames.h"
#include "ParamWriteWatch.h"
#include "ProcessingTestSupport.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "cBaseEventLogger.h"
#include "cConnectionBaseQt.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cMainframeSceneHeaderGetter.h"
#include "cRegistryRouter.h"
#include "SystemBuilderLink.h"
#include "cSystemBuilder.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "controllers/cGPIOUnitManager.h"
#include "controllers/cIPCtlrLCDScreenManager.h"
#include "controllers/cIPCtlrManager.h"
#include "controllers/cIPCtlrManagerHolderBase.h"
#include "controllers/cIPCtlrSoftCCSettingManager.h"
#include "controllers/cTestDottedIPAddress.h"
#include "audio/cFaderLookup.h"
#include "TestMain.h"

#include <QDir>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace ZRM_TOPIC
{

namespace
{
constexpr UWORD DEVICE = 5;          // connection id of the device
// The find replies in the tests spell this same handle as the two payload bytes 00 42, high byte
// first, so a change here has to be made in those replies too.
constexpr UWORD IDENTITY = 0x0042;   // handle of its identity object

// Records reports as "level:text" lines so that a test can ask afterwards whether one was made. It
// installs itself as the event logger on construction and takes itself out on destruction, so it
// has to live as long as reports are expected. The mutex lets a report come from another thread
// while a test is reading.
class cControllerLogger : public cBaseEventLogger
{
public:
    cControllerLogger() { SetBaseEventLoggerInstance(this); }
    ~cControllerLogger() override { ClearBaseEventLoggerInstance(this); }
    void EventLoggerReportEvent(const char* text) override { Add("event", text); }
    void EventLoggerReportHistory(const char* text) override { Add("history", text); }
    void EventLoggerReportNotification(const char* text) override { Add("notification", text); }
    void EventLoggerReportErrorEvent(const char* text) override { Add("error", text); }
    void EventLoggerReportExplicitErrorEvent(const char* text) override { Add("explicit", text); }
    // Matches a whole stored line, level included and case-sensitive; part of a text does not
    // count. A test therefore has to spell out the full "event:..." or "explicit:..." line.
    bool Contains(const QString& line) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines.contains(line);
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.clear();
    }

private:
    void Add(const char* level, const char* text)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines << QString("%1:%2").arg(level, text);
    }
    mutable std::mutex mMutex;
    QStringList mLines;
};

// Polls until the system builder has no more work. The first Poll lets messages already posted
// reach the builder, so that it can become busy before the loop looks at it, and the last one
// delivers what its final step posted. After 20000 rounds the helper gives up without failing the
// test, so the caller's own checks have to notice a builder that never finishes.
void Settle()
{
    Poll();
    for (int i = 0; i < 20000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
        Poll();
    Poll();
}

cNetObject* Find(const char* name)
{
    return gRegistryRouter->FindObjectByName(name);
}

// Builds a message as if it had come in over the given connection. The buffer takes its size from
// the payload length as a UWORD, so a payload has to fit that count. An empty one gives a message
// without data and skips the copy.
cTBNetMessage Message(UWORD connection, UWORD destination, UWORD source, UWORD method, const QByteArray& payload)
{
    cTBNetMessage m(UWORD(payload.size()));
    if (!payload.isEmpty())
        std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    m.mConnectionId = connection;
    m.mDestination = destination;
    m.mSource = source;
    m.mMethod = method;
    return m;
}

// Keeps the terminating NUL, because names and versions travel as NUL-terminated text: Text("wc1")
// is 4 bytes, and Text of 300 characters is 301. It stops at the first NUL in its argument. Rows
// that want the NUL left out use a plain QByteArray instead.
QByteArray Text(const char* text)
{
    return QByteArray(text, int(std::strlen(text)) + 1);
}

// A settings reply of the full 13 bytes. The "12-byte settings" row cuts off the last one to get a
// reply that is just too short.
QByteArray Settings()
{
    return QByteArray::fromHex("01c0a80005ffffff00c0a80001");
}
} // namespace

// The tests and their rows share one unit, built in initTestCase, and so one set of controller
// slots. init() empties only the targets most tests use; whatever else a test changes, such as
// recall filters, layers or assignments, it has to put back itself or keep to a slot that no later
// test depends on.
class tst_IPControllers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void nameRule_data();
    void nameRule();
    void holderTargetsAndStatus();
    void holderRefusals_data();
    void holderRefusals();
    void connectionSequence();
    void hostileReplies_data();
    void hostileReplies();
    void wrongUnitType();
    void firmwareUpdate_data();
    void firmwareUpdate();
    void firmwareBlockRefused();
    void renameFollowsTarget();
    void brightnessAndLayer();
    void settingsAndRecallSafe();
    void screenManager();
    void continuousControlArithmetic_data();
    void continuousControlArithmetic();
    void audioTaper();
    void timedSelections_data();
    void timedSelections();
    void presetRecallLEDFollowsRename();
    void gpioRecallFilter();
    void reachability();

private:
    void Tick(int count);
    void ToHolder(UWORD method, const QByteArray& payload);
    void ToManager(cNetObject* manager, UWORD method, const QByteArray& payload);
    // Device requests of method to the identity object, in order.
    QList<QByteArray> Requests(UWORD method) const;
    QList<UWORD> RequestMethods() const;
    void Reply(cNetObject* manager, UWORD method, const QByteArray& payload, UWORD source = IDENTITY,
               UWORD connection = DEVICE);
    // Targets WC6 slot 0 at host and connects it through the name request.
    cIPCtlrManager* ConnectWC6(const char* host, int unitType, const char* version);
    void WriteFile(const QString& path, const QByteArray& bytes);
    // What a new subscriber gets for a manager parameter.
    QByteArray ParameterOf(cIPCtlrManager* manager, UWORD parameter);

    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<QTemporaryDir> mFirmware;
    std::unique_ptr<cRegistryScope> mScope;
    std::unique_ptr<cControllerLogger> mLogger;
    std::unique_ptr<cKVBox> mBox;
    std::unique_ptr<cProbeObject> mClient;
    // Not owned: it points at an object found in the registry once the box is built, and must not
    // be used after mBox is reset.
    cIPCtlrManagerHolderBase* mHolder = nullptr;
};

// The order matters. The data and firmware folders are redirected to temporary ones before the box
// exists, so that the unit works on those, and the registry scope comes first of the objects
// because the box and the client register in it. The Poll after building handles the messages
// posted during start-up before the holder is looked up.
void tst_IPControllers::initTestCase()
{
    mData.reset(new QTemporaryDir());
    mFirmware.reset(new QTemporaryDir());
    QVERIFY(mData->isValid() && mFirmware->isValid());
    cFileLocations::SetUnitDataRoot(mData->path());
    cFileLocations::SetPackagedFirmwareDirectory(mFirmware->path());
    mScope.reset(new cRegistryScope(true));
    mLogger.reset(new cControllerLogger());
    {
        cSyscallPollLocker lock;
        mBox.reset(new cKVBox(nullptr, nullptr));
    }
    Poll();
    mClient.reset(new cProbeObject("Controller Client", 4));
    mHolder = dynamic_cast<cIPCtlrManagerHolderBase*>(Find("IP Controller Holder"));
    QVERIFY(mHolder);
}

// Takes things down in the reverse order of initTestCase. Queued links go first, so that none is
// worked on while its ends disappear, and the registry scope goes last because the other objects
// are registered in it.
void tst_IPControllers::cleanupTestCase()
{
    AbortSystemBuilderLinks();
    mClient.reset();
    {
        cSyscallPollLocker lock;
        mBox.reset();
    }
    Poll();
    mLogger.reset();
    mScope.reset();
}

// Brings the shared unit to a known start before each test and each data row. Inhibiting comes
// first, as it drops connected slots and keeps the target changes from starting a connection. The
// recordings are cleared last, because those very steps can send requests (a connected device gets
// 0x1008) and inform the client.
void tst_IPControllers::init()
{
    ToHolder(cIPCtlrManagerHolderBase::INHIBIT, QByteArray(1, '\1'));
    // Empties the targets 0x1000 to 0x100F only. A test that sets targets in another range, such
    // as 0x1020, has to empty them itself.
    for (int slot = 0; slot < 16; ++slot)
        ToHolder(UWORD(0x1000 + slot), QByteArray(1, '\0'));
    ToHolder(0x1060, QByteArray(1, '\0'));
    AbortSystemBuilderLinks();
    Poll();
    RecordingNetwork().Reset();
    // Set after Reset so that the answer holds for the test: the network reports connection DEVICE
    // when a manager looks for its host.
    RecordingNetwork().mFindConnectionAnswer = DEVICE;
    mClient->mReceived.clear();
    mLogger->Clear();
}

void tst_IPControllers::cleanup()
{
    AbortSystemBuilderLinks();
    Poll();
}

// Posts registry ticks one by one and lets each be handled before the next is posted. Time in
// these tests is therefore a count of ticks and not the clock: 250 ticks stand for 5 seconds of
// the unit at 20 ms each, however fast the machine runs.
void tst_IPControllers::Tick(int count)
{
    for (int i = 0; i < count; ++i) {
        cTBNetMessage tick;
        tick.mConnectionId = LOCAL_CONNECTION;
        tick.mDestination = REGISTRY_HANDLE;
        tick.mMethod = M_REG_TICK;
        PostAndPoll(tick);
    }
}

void tst_IPControllers::ToHolder(UWORD method, const QByteArray& payload)
{
    PostAndPoll(Message(LOCAL_CONNECTION, mHolder->GetHandle(), mClient->GetHandle(), method, payload));
}

void tst_IPControllers::ToManager(cNetObject* manager, UWORD method, const QByteArray& payload)
{
    PostAndPoll(Message(LOCAL_CONNECTION, manager->GetHandle(), mClient->GetHandle(), method, payload));
}

// Reads the payloads back from the recording network, from its last Reset on. Only messages to the
// identity object on the device's connection count, so the find request, which goes out before the
// identity's handle is known, is not among them.
QList<QByteArray> tst_IPControllers::Requests(UWORD method) const
{
    QList<QByteArray> found;
    for (const cTBNetMessage& m : RecordingNetwork().mSentMessages)
        if (m.mConnectionId == DEVICE && m.mDestination == IDENTITY && m.mMethod == method)
            found << Payload(m);
    return found;
}

// Gives the methods in the order they were sent, so one comparison checks both which requests went
// out and their sequence.
QList<UWORD> tst_IPControllers::RequestMethods() const
{
    QList<UWORD> methods;
    for (const cTBNetMessage& m : RecordingNetwork().mSentMessages)
        if (m.mConnectionId == DEVICE && m.mDestination == IDENTITY)
            methods << m.mMethod;
    return methods;
}

// Posts a device's answer to the manager. A reply does not say which request it answers: the
// manager goes by the step it is at, the source and the connection. The defaults suit the identity
// object; the answer to the find needs REGISTRY_HANDLE as its source.
void tst_IPControllers::Reply(cNetObject* manager, UWORD method, const QByteArray& payload, UWORD source,
                              UWORD connection)
{
    PostAndPoll(Message(connection, manager->GetHandle(), source, method, payload));
}

// A failed check here marks the test as failed but returns only from this helper, so the calling
// test still runs on to its next statement.
void tst_IPControllers::WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Plays the device's side up to the version reply. What follows depends on that version: normally
// the name request is out and the caller continues with the name and settings replies, but a
// version that differs from the firmware file can start an update instead. Call it only after
// init(), as it relies on an inhibited holder and an empty recording.
cIPCtlrManager* tst_IPControllers::ConnectWC6(const char* host, int unitType, const char* version)
{
    cIPCtlrManager* manager = mHolder->GetWallController(IPC_MANAGER_WC6, 0);
    ToHolder(0x1000, Text(host));
    ToHolder(cIPCtlrManagerHolderBase::INHIBIT, QByteArray(1, '\0'));
    // The wait before a find runs for 250 ticks from the moment the inhibit is lifted, so this is
    // the smallest count that gets the find sent.
    Tick(250);
    // The find is answered by the device's registry with the handle of the identity object, and
    // later requests go to that handle.
    Reply(manager, M_REPLY_OK, QByteArray::fromHex("0042"), REGISTRY_HANDLE);
    Reply(manager, M_REPLY_OK, QByteArray(1, char(unitType)));
    // A refused unit type ends the sequence, so a version reply would answer nothing. The caller
    // gets the manager in its error state.
    if (manager->GetErrorState())
        return manager;
    Reply(manager, M_REPLY_OK, Text(version));
    return manager;
}

// Empties the client's list first, so the last message afterwards can only come from this request
// or from something else the Poll delivered to the client. If nothing came the result is empty,
// which a caller comparing with real bytes sees as a mismatch.
QByteArray tst_IPControllers::ParameterOf(cIPCtlrManager* manager, UWORD parameter)
{
    mClient->mReceived.clear();
    manager->UpdateNewObject(LOCAL_CONNECTION, mClient->GetHandle(), 0x1000, parameter);
    Poll();
    return mClient->mReceived.empty() ? QByteArray() : Payload(mClient->mReceived.back());
}

// The limit is 16 characters, which with the NUL fills the 17-byte entries of the holder's blob. A
// dotted address passes the same rule as a name, because a target may be either of them.
void tst_IPControllers::nameRule_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << QByteArray("Lobby WC") << true;
    QTest::newRow("16 characters") << QByteArray(16, 'x') << true;
    QTest::newRow("17 characters") << QByteArray(17, 'x') << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("slash") << QByteArray("a/b") << false;
    QTest::newRow("backslash") << QByteArray("a\\b") << false;
    QTest::newRow("dotted address") << QByteArray("192.168.0.5") << true;
}

// Checks the plain-text and the QString form of the rule against the same row, so the two cannot
// drift apart unnoticed.
void tst_IPControllers::nameRule()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, valid);
    QCOMPARE(IsIPControllerNameValid(name.constData()), valid);
    QCOMPARE(IsIPControllerNameValid(QString::fromLatin1(name)), valid);
}

// Follows three targets into the stored blob and back. The blob is a version byte and then entries
// of 17 bytes, not in parameter order: 0x1020 is entry 0 at offset 1, 0x1000 is entry 64 at 1 + 64
// * 17 = 1089, and 0x1060 is entry 96 at 1 + 96 * 17 = 1633.
void tst_IPControllers::holderTargetsAndStatus()
{
    ToHolder(0x1020, Text("10.0.0.5"));
    ToHolder(0x1000, Text("Lobby"));
    ToHolder(0x1060, Text("Doors"));
    PostAndPoll(Message(LOCAL_CONNECTION, mHolder->GetHandle(), mClient->GetHandle(), M_ALL_GET_CURRENT_STORE, {}));
    QVERIFY(!mClient->mReceived.empty());
    const QByteArray blob = Payload(mClient->mReceived.back());
    QCOMPARE(mClient->mReceived.back().mMethod, UWORD(M_REPLY_OK));
    // One version byte and 104 entries of 17 bytes: 1 + 104 * 17 = 1769. A change in the number of
    // slots or in the name length changes this size, and with it the form of what has been stored.
    QCOMPARE(blob.size(), 1769);
    QCOMPARE(blob.at(0), '\1');
    QCOMPARE(blob.mid(1, 9), Text("10.0.0.5"));
    QCOMPARE(blob.mid(1089, 6), Text("Lobby"));
    QCOMPARE(blob.mid(1633, 6), Text("Doors"));

    // Applying it back with WC1 slot 1 changed targets that slot.
    QByteArray changed = blob;
    // Entry 1 starts at 1 + 17 = 18. The 4 bytes put in ("wc1" and its NUL) replace exactly 4, so
    // the blob keeps its length and the entries behind stay where they are.
    changed.replace(1 + 17, 4, Text("wc1"));
    PostAndPoll(Message(LOCAL_CONNECTION, mHolder->GetHandle(), mClient->GetHandle(), M_ALL_SET_CURRENT_STORE,
                        changed));
    QCOMPARE(QByteArray(mHolder->GetManager(IPC_MANAGER_WC1, 1)->GetTargetHostName()), QByteArray("wc1"));
    QCOMPARE(QByteArray(mHolder->GetManager(IPC_MANAGER_WC6, 0)->GetTargetHostName()), QByteArray("Lobby"));
    // Slots 0x1020 and 0x1021 lie outside the range init() empties. Left set, they would go on
    // looking for their hosts in later tests.
    ToHolder(0x1020, QByteArray(1, '\0'));
    ToHolder(0x1021, QByteArray(1, '\0'));
}

void tst_IPControllers::holderRefusals_data()
{
    QTest::addColumn<UWORD>("method");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("slash in target") << UWORD(0x1000) << Text("a/b");
    QTest::newRow("17-character target") << UWORD(0x1000) << Text("abcdefghijklmnopq");
    QTest::newRow("target without NUL") << UWORD(0x1000) << QByteArray(40, 'x');
    // This blob has the right size, 1 + 1768 = 1769, so only its version byte can get it refused.
    // The next row is the reverse: the right version, but only 101 bytes.
    QTest::newRow("version-2 blob") << UWORD(M_ALL_SET_CURRENT_STORE) << (QByteArray(1, '\2') + QByteArray(1768, 'x'));
    QTest::newRow("short blob") << UWORD(M_ALL_SET_CURRENT_STORE) << (QByteArray(1, '\1') + QByteArray(100, 'x'));
}

// The target "Kept" is set beforehand so that a refused message can be told from one that was
// accepted or that emptied the slot. WC1 slot 0 is the first entry of a blob, so its empty target
// shows that a refused blob was not applied in part either.
void tst_IPControllers::holderRefusals()
{
    QFETCH(UWORD, method);
    QFETCH(QByteArray, payload);
    ToHolder(0x1000, Text("Kept"));
    ToHolder(method, payload);
    QCOMPARE(QByteArray(mHolder->GetManager(IPC_MANAGER_WC6, 0)->GetTargetHostName()), QByteArray("Kept"));
    QCOMPARE(QByteArray(mHolder->GetManager(IPC_MANAGER_WC1, 0)->GetTargetHostName()), QByteArray());
}

// Walks one slot from inhibited to connected and back. The manager sends one request at a time,
// and each accepted reply moves its machine state up by one and brings out the next request, so
// the order of the replies below is part of the test.
void tst_IPControllers::connectionSequence()
{
    cIPCtlrManager* manager = mHolder->GetWallController(IPC_MANAGER_WC6, 0);
    ToHolder(0x1000, Text("wcsix"));
    Tick(300);
    // Inhibited: nothing is found.
    QVERIFY(RecordingNetwork().mFindConnectionHosts.empty());
    ToHolder(cIPCtlrManagerHolderBase::INHIBIT, QByteArray(1, '\0'));
    // The 300 ticks spent inhibited do not count towards the wait. After the inhibit is lifted the
    // full 250 are needed: 249 still find nothing and one more starts the connection.
    Tick(249);
    QVERIFY(RecordingNetwork().mFindConnectionHosts.empty());
    Tick(1);
    QCOMPARE(manager->GetConnectionState(), IPC_CONNECTING);
    QCOMPARE(RecordingNetwork().mFindConnectionHosts, std::vector<std::string>{"wcsix"});
    // The find for the identity object goes to the device's registry, so Requests() does not see
    // it; the loop looks through everything that was sent.
    bool forwarded = false;
    for (const cTBNetMessage& m : RecordingNetwork().mSentMessages)
        forwarded |= m.mMethod == M_REG_FIND_OBJECT && Payload(m) == Text("IP Controller Identity");
    QVERIFY(forwarded);

    Reply(manager, M_REPLY_OK, QByteArray::fromHex("0042"), REGISTRY_HANDLE);
    Reply(manager, M_REPLY_OK, QByteArray(1, '\1'));
    Reply(manager, M_REPLY_OK, Text("V1.00"));
    // The slot counts as connected once the version is accepted, before the device's name and
    // settings have arrived.
    QCOMPARE(manager->GetConnectionState(), IPC_CONNECTED);
    Reply(manager, M_REPLY_OK, Text("wcsix"));
    Reply(manager, M_REPLY_OK, Settings());
    // Unit type, version, name and settings are asked for in this order, each after the reply
    // before it.
    QCOMPARE(RequestMethods(), (QList<UWORD>{0x1000, 0x1001, 0x1004, 0x1006}));
    // Five replies were accepted: the find, the unit type, the version, the name and the settings.
    QCOMPARE(manager->GetMachineState(), 5);
    QCOMPARE(QByteArray(manager->GetUnitName()), QByteArray("wcsix"));

    // The holder publishes the status; a new subscriber gets 03 00.
    mClient->mReceived.clear();
    mHolder->UpdateNewObject(LOCAL_CONNECTION, mClient->GetHandle(), 0x1000, 0x1068);
    Poll();
    QVERIFY(!mClient->mReceived.empty());
    QCOMPARE(Payload(mClient->mReceived.back()), QByteArray::fromHex("0300"));

    // The same target again keeps the connection; inhibiting restarts the
    // device and drops the slot.
    ToHolder(0x1000, Text("wcsix"));
    QCOMPARE(manager->GetConnectionState(), IPC_CONNECTED);
    ToHolder(cIPCtlrManagerHolderBase::INHIBIT, QByteArray(1, '\1'));
    // Request 0x1008 has to leave while the connection still exists, that is before the slot is
    // dropped; it is sent exactly once.
    QCOMPARE(Requests(0x1008).size(), 1);
    QCOMPARE(manager->GetConnectionState(), IPC_NOT_CONNECTED);
    QCOMPARE(manager->GetMachineState(), 0);
}

// The find reply counts as the first step. At step 1 the manager waits for the unit type, at 2 for
// the version, at 3 for the name and at 4 for the settings. In each row the expected state equals
// the step, because a reply that does not fit is ignored: it neither advances the sequence nor
// ends it.
void tst_IPControllers::hostileReplies_data()
{
    QTest::addColumn<int>("step");          // replies given before the hostile one
    QTest::addColumn<UWORD>("source");
    QTest::addColumn<UWORD>("connection");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("state");         // machine state after it
    QTest::newRow("another object's unit type") << 1 << UWORD(0x43) << DEVICE << QByteArray(1, '\1') << 1;
    QTest::newRow("unit type from another connection") << 1 << IDENTITY << UWORD(6) << QByteArray(1, '\1') << 1;
    QTest::newRow("short unit type") << 1 << IDENTITY << DEVICE << QByteArray() << 1;
    QTest::newRow("long unit type") << 1 << IDENTITY << DEVICE << QByteArray(2, '\1') << 1;
    QTest::newRow("300-byte version") << 2 << IDENTITY << DEVICE << Text(QByteArray(300, 'V')) << 2;
    QTest::newRow("version without NUL") << 2 << IDENTITY << DEVICE << QByteArray("V1.00") << 2;
    QTest::newRow("300-byte name") << 3 << IDENTITY << DEVICE << Text(QByteArray(300, 'n')) << 3;
    QTest::newRow("name with slash") << 3 << IDENTITY << DEVICE << Text("a/b") << 3;
    // The source is what gives this reply away: it comes over the right connection, but from the
    // registry and not from the identity object the manager is now talking to.
    QTest::newRow("stale find answer during name") << 3 << UWORD(REGISTRY_HANDLE) << DEVICE
                                                   << QByteArray::fromHex("0042") << 3;
    QTest::newRow("12-byte settings") << 4 << IDENTITY << DEVICE << Settings().left(12) << 4;
}

// Brings the manager to the row's step with good replies, posts the odd one and checks that
// nothing moved.
void tst_IPControllers::hostileReplies()
{
    QFETCH(int, step);
    QFETCH(UWORD, source);
    QFETCH(UWORD, connection);
    QFETCH(QByteArray, payload);
    QFETCH(int, state);
    cIPCtlrManager* manager = mHolder->GetWallController(IPC_MANAGER_WC6, 0);
    ToHolder(0x1000, Text("wcsix"));
    ToHolder(cIPCtlrManagerHolderBase::INHIBIT, QByteArray(1, '\0'));
    Tick(250);
    Reply(manager, M_REPLY_OK, QByteArray::fromHex("0042"), REGISTRY_HANDLE);
    const QList<QByteArray> good = {QByteArray(1, '\1'), Text("V1.00"), Text("wcsix")};
    // The find reply above is step 1, so step - 1 good replies remain: none for step 1, and all
    // three for step 4.
    for (int i = 0; i < step - 1; ++i)
        Reply(manager, M_REPLY_OK, good[i]);
    QCOMPARE(manager->GetMachineState(), step);
    const int requests = RequestMethods().size();
    Reply(manager, M_REPLY_OK, payload, source, connection);
    QCOMPARE(manager->GetMachineState(), state);
    // An ignored reply must not bring out the next request, nor make the manager repeat the
    // current one.
    QCOMPARE(RequestMethods().size(), requests);
    QVERIFY(!manager->GetErrorState());
    QVERIFY(QByteArray(manager->GetUnitName()).size() <= 16);
}

// Unit type 4 is not accepted for a WC6 slot, while other tests connect with 1 and 3. The error
// state it leaves stops further attempts until the slot is given another target.
void tst_IPControllers::wrongUnitType()
{
    cIPCtlrManager* manager = ConnectWC6("wcsix", 4, "");
    QVERIFY(manager->GetErrorState());
    QVERIFY(mLogger->Contains("explicit:Invalid IP Controller: MT: 0, UT: 4"));
    // The sequence ends at the unit type: the version is never asked for.
    QCOMPARE(RequestMethods(), QList<UWORD>{0x1000});
    RecordingNetwork().Reset();
    RecordingNetwork().mFindConnectionAnswer = DEVICE;
    // More than two full waits of 250 ticks, so a retry would have shown up by now.
    Tick(600);
    QVERIFY(RecordingNetwork().mFindConnectionHosts.empty());
    // A new target clears the flag and connecting starts again.
    ToHolder(0x1000, Text("other"));
    QVERIFY(!manager->GetErrorState());
    Tick(250);
    QCOMPARE(RecordingNetwork().mFindConnectionHosts, std::vector<std::string>{"other"});
}

// An update needs a version file with text in it, a device version that differs from that text,
// and an image with bytes to send. Blanks around the file's version are ignored, but letter case
// counts. A device reporting V9.99x is left alone although its version differs.
void tst_IPControllers::firmwareUpdate_data()
{
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<QByteArray>("file");   // empty: no version file
    QTest::addColumn<QString>("image");     // "bytes", "none", "empty" or "folder"
    QTest::addColumn<bool>("updates");
    QTest::addColumn<int>("connection");
    QTest::newRow("differs") << QByteArray("V0.01") << QByteArray(" V1.00\n") << "bytes" << true << int(IPC_UPDATING);
    QTest::newRow("same with blanks") << QByteArray("V1.00") << QByteArray("  V1.00 \n") << "bytes" << false
                                      << int(IPC_CONNECTED);
    QTest::newRow("other letter case") << QByteArray("v1.00") << QByteArray("V1.00") << "bytes" << true
                                       << int(IPC_UPDATING);
    QTest::newRow("never updated") << QByteArray("V9.99x") << QByteArray("V1.00") << "bytes" << false
                                   << int(IPC_CONNECTED);
    QTest::newRow("no version file") << QByteArray("V0.01") << QByteArray() << "bytes" << false << int(IPC_CONNECTED);
    QTest::newRow("blank version file") << QByteArray("V0.01") << QByteArray(" \n") << "bytes" << false
                                        << int(IPC_CONNECTED);
    // An image that cannot be sent whole is refused: connected as it is.
    QTest::newRow("no image") << QByteArray("V0.01") << QByteArray("V1.00") << "none" << false << int(IPC_CONNECTED);
    QTest::newRow("empty image") << QByteArray("V0.01") << QByteArray("V1.00") << "empty" << false
                                 << int(IPC_CONNECTED);
    QTest::newRow("folder in the image's place") << QByteArray("V0.01") << QByteArray("V1.00") << "folder" << false
                                                 << int(IPC_CONNECTED);
}

// Prepares the two firmware files for the row, connects and follows what the version reply sets
// off. Rows without an update end early; the others go through the whole upload, block by block.
void tst_IPControllers::firmwareUpdate()
{
    QFETCH(QByteArray, device);
    QFETCH(QByteArray, file);
    QFETCH(QString, image);
    QFETCH(bool, updates);
    QFETCH(int, connection);
    QFile::remove(cFileLocations::WC6FirmwareVersionPath());
    QFile::remove(cFileLocations::WC6FirmwarePath());
    // Removing a file does not remove a folder, so a folder standing at the image's path needs its
    // own call. Otherwise it would block the row that writes a real image there.
    QDir(cFileLocations::WC6FirmwarePath()).removeRecursively();
    // A failed check returns from the test at once, so the folder is cleared by a guard and not by
    // a statement at the end.
    const auto removeFolder =
        qScopeGuard([] { QDir(cFileLocations::WC6FirmwarePath()).removeRecursively(); });
    if (!file.isEmpty())
        WriteFile(cFileLocations::WC6FirmwareVersionPath(), file);
    // 1025 bytes is two blocks of 512 and one byte more, which tests the short last block. The
    // step of 7 runs through all 256 byte values, so bytes above 127 take part in the sum as well.
    QByteArray bytes;
    for (int i = 0; i < 1025; ++i)
        bytes += char((i * 7 + 3) & 0xFF);
    if (image == "bytes")
        WriteFile(cFileLocations::WC6FirmwarePath(), bytes);
    if (image == "empty")
        WriteFile(cFileLocations::WC6FirmwarePath(), QByteArray());
    if (image == "folder")
        QVERIFY(QDir().mkpath(cFileLocations::WC6FirmwarePath()));

    cIPCtlrManager* manager = ConnectWC6("wcsix", 3, device.constData());
    QCOMPARE(int(manager->GetConnectionState()), connection);
    QCOMPARE(Requests(0x1002).size(), updates ? 1 : 0);
    if (!updates) {
        QCOMPARE(Requests(0x1004).size(), connection == IPC_CONNECTED ? 1 : 0);
        QVERIFY(!manager->IsFirmwareImageOpen());
        QVERIFY(!mLogger->Contains("event:Updating IP Controller Firmware to - V1.00"));
        // The failure is logged only when an update was wanted but the image could not be sent. In
        // the rows with a good image no update was due, so nothing may be reported.
        QCOMPARE(mLogger->Contains("explicit:IP Controller firmware update failed"), image != "bytes");
        return;
    }
    QVERIFY(mLogger->Contains("event:Updating IP Controller Firmware to - V1.00"));
    ULONG sum = 0;
    // The cast matters where char is signed: without it, bytes above 127 would be subtracted from
    // the sum instead of added.
    for (char c : bytes)
        sum += UBYTE(c);
    // The header is the byte sum in four bytes, high byte first, then the length in the last
    // bytes. Here four runs through all byte values give 4 * 32640, and the 1025th byte adds 3, so
    // the sum is 130563 or 0x0001FE03. The length 1025 is 0x0401.
    QByteArray header(8, 0);
    for (int i = 0; i < 4; ++i)
        header[i] = char(sum >> (24 - 8 * i));
    header[6] = 0x04;
    header[7] = 0x01;
    QCOMPARE(Requests(0x1002).front(), header);
    QList<int> sizes;
    // The first OK answers the header and brings out block 1; each further OK answers a block and
    // brings out the next. The count is checked on every round, because no block may leave before
    // the previous one was accepted.
    for (int i = 0; i < 3; ++i) {
        Reply(manager, M_REPLY_OK, {});
        sizes << Requests(0x1003).back().size();
        QCOMPARE(Requests(0x1003).size(), i + 1);
    }
    QCOMPARE(sizes, (QList<int>{512, 512, 1}));
    QCOMPARE(Requests(0x1003).join(), bytes);
    // This fourth OK answers the last block. No data is left, so the image is closed and the slot
    // disconnects, then looks for the same host again after the usual 250 ticks.
    Reply(manager, M_REPLY_OK, {});
    QCOMPARE(manager->GetConnectionState(), IPC_NOT_CONNECTED);
    QVERIFY(!manager->IsFirmwareImageOpen());
    QCOMPARE(Requests(0x1003).size(), 3);
    RecordingNetwork().mFindConnectionHosts.clear();
    Tick(250);
    QCOMPARE(RecordingNetwork().mFindConnectionHosts, std::vector<std::string>{"wcsix"});
}

// Here the OK accepts the header and the FAIL refuses the first block of 512 bytes. The upload has
// to stop there, close the image and report the failure, and then wait the full 250 ticks before
// another attempt.
void tst_IPControllers::firmwareBlockRefused()
{
    WriteFile(cFileLocations::WC6FirmwareVersionPath(), "V1.00");
    WriteFile(cFileLocations::WC6FirmwarePath(), QByteArray(1025, 'f'));
    cIPCtlrManager* manager = ConnectWC6("wcsix", 3, "V0.01");
    QCOMPARE(manager->GetConnectionState(), IPC_UPDATING);
    Reply(manager, M_REPLY_OK, {});
    Reply(manager, M_REPLY_FAIL, {});
    QCOMPARE(manager->GetConnectionState(), IPC_NOT_CONNECTED);
    QVERIFY(!manager->IsFirmwareImageOpen());
    QVERIFY(mLogger->Contains("explicit:IP Controller firmware update failed"));
    RecordingNetwork().mFindConnectionHosts.clear();
    Tick(249);
    QVERIFY(RecordingNetwork().mFindConnectionHosts.empty());
    Tick(1);
    QCOMPARE(RecordingNetwork().mFindConnectionHosts.size(), size_t(1));
}

void tst_IPControllers::renameFollowsTarget()
{
    // V1.00 is also the version an earlier firmware test leaves in the version file, so connecting
    // cannot turn into an update here.
    cIPCtlrManager* manager = ConnectWC6("wcsix", 1, "V1.00");
    Reply(manager, M_REPLY_OK, Text("wcsix"));
    Reply(manager, M_REPLY_OK, Settings());
    QCOMPARE(manager->GetConnectionState(), IPC_CONNECTED);
    // A name that breaks the rule is dropped before it gets to the device.
    ToManager(manager, 0x1000, Text("a/b"));
    QVERIFY(Requests(0x1005).isEmpty());
    ToManager(manager, 0x1000, Text("Foyer"));
    // The new name goes to the device, and the slot's target changes with it. The connection is
    // then given up, because from now on the device has to be found under the new name.
    QCOMPARE(Requests(0x1005), QList<QByteArray>{Text("Foyer")});
    QCOMPARE(QByteArray(manager->GetTargetHostName()), QByteArray("Foyer"));
    QCOMPARE(manager->GetConnectionState(), IPC_NOT_CONNECTED);
}

// Each press moves the brightness one level up and wraps from 4 to 0; the release changes nothing,
// or five pairs would not give 0, 1, 2, 3, 4. The test starts from level 4, so it needs a slot
// whose brightness no earlier test has moved, and it ends at 4 again.
void tst_IPControllers::brightnessAndLayer()
{
    cIPCtlrManager* manager = mHolder->GetWallController(IPC_MANAGER_WC6, 1);
    QCOMPARE(manager->GetBrightness(), UWORD(4));
    QList<int> levels;
    for (int i = 0; i < 5; ++i) {
        ToManager(manager, cIPCtlrManager::BRIGHTNESS_SWITCH, QByteArray(1, '\1'));
        ToManager(manager, cIPCtlrManager::BRIGHTNESS_SWITCH, QByteArray(1, '\0'));
        levels << manager->GetBrightness();
    }
    QCOMPARE(levels, (QList<int>{0, 1, 2, 3, 4}));
    // Layers run from 0 to 5. A 6 is refused and leaves the current layer as it was.
    ToManager(manager, cIPCtlrManager::LAYER, QByteArray(1, '\6'));
    QCOMPARE(manager->GetLayer(), UBYTE(0));
    ToManager(manager, cIPCtlrManager::LAYER, QByteArray(1, '\5'));
    QCOMPARE(manager->GetLayer(), UBYTE(5));
    ToManager(manager, cIPCtlrManager::LAYER, QByteArray(1, '\0'));
}

// Uses slot 2 throughout, and the index set in the recall filter further down has to be the same
// slot, or the filter would protect another controller.
void tst_IPControllers::settingsAndRecallSafe()
{
    cIPCtlrManager* manager = mHolder->GetWallController(IPC_MANAGER_WC6, 2);
    cSoftControlSetting mute;
    mute.SetMuteData(cSoftControlSetting::ZONE_MUTE, {1, 0, cSoftControlSetting::eMuteType(0), false});
    cTBNetMessage packed;
    mute.SetLengthAndPackMessage(packed);
    // The same setting twice remakes its control once.
    const int before = manager->GetSoftControlRemakes();
    ToManager(manager, 0x105C, Payload(packed));
    ToManager(manager, 0x105C, Payload(packed));
    QCOMPARE(manager->GetSoftControlRemakes() - before, 1);
    QVERIFY(manager->GetPressSetting(0, 0) == mute);

    // LED 7 as a zone mute drives the south widget of screen 1.
    ToManager(manager, UWORD(0x1140 + 6), Payload(packed));
    QCOMPARE(manager->GetScreen(0)->GetSouthType(), UBYTE(LCD_SOUTH_BUTTON));
    QCOMPARE(QByteArray(manager->GetScreen(0)->GetSouthText()), QByteArray("Mute"));

    // Status round trip, then a recall with the slot safe changes nothing.
    cTBNetMessage blob;
    manager->PackStatus(blob);
    const QByteArray saved = Payload(blob);
    // Sets the press back to unused after the status was saved. Without this the setting would
    // already equal the saved one, and a recall that was held back would look the same as one that
    // was applied.
    ToManager(manager, 0x105C, Payload([] {
                  cTBNetMessage m;
                  cSoftControlSetting().SetLengthAndPackMessage(m);
                  return m;
              }()));
    QVERIFY(manager->GetPressSetting(0, 0) != mute);
    sIPControllersSceneSafeRecallFilter safe;
    std::fill(std::begin(safe.mFlags), std::end(safe.mFlags), false);
    safe.mFlags[2] = true;
    mHolder->SetRecallFilters(safe);
    // This form of the recall asks the filter and is held back for the flagged slot. The plain
    // form below ignores the filter and restores the mute.
    ToManager(manager, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, saved);
    QVERIFY(manager->GetPressSetting(0, 0) != mute);
    ToManager(manager, M_ALL_SET_CURRENT_STORE, saved);
    QVERIFY(manager->GetPressSetting(0, 0) == mute);
    // The filter belongs to the shared holder, so the flag is taken back for the tests that
    // follow.
    safe.mFlags[2] = false;
    mHolder->SetRecallFilters(safe);

    // Rotary 2's second control "Unused" makes it non-latching.
    cIPCtlrContinuousControllerSetting level(CC_INPUT_LEVEL, 0, 0, 0, 0xFFFF, false, 0, false, false);
    cTBNetMessage cc;
    level.SetLengthAndPackMessage(cc);
    const UWORD second = UWORD(0x11B2 + 6 + 1);
    ToManager(manager, second, Payload(cc));
    mClient->mReceived.clear();
    manager->UpdateNewObject(LOCAL_CONNECTION, mClient->GetHandle(), 0x1000, 0x1033);
    Poll();
    QCOMPARE(Payload(mClient->mReceived.back()), QByteArray(1, '\1'));
    cIPCtlrContinuousControllerSetting().SetLengthAndPackMessage(cc);
    ToManager(manager, second, Payload(cc));
    manager->UpdateNewObject(LOCAL_CONNECTION, mClient->GetHandle(), 0x1000, 0x1033);
    Poll();
    QCOMPARE(Payload(mClient->mReceived.back()), QByteArray(1, '\0'));
}

// Compares what a linked screen is sent at the moment of a change with what a later subscriber
// gets from the stored state. The two are not the same for every part, and both forms are fixed
// here byte for byte.
void tst_IPControllers::screenManager()
{
    cIPCtlrLCDScreenManager screen("Test Screen Manager");
    cProbeObject live("Live Screen", 16);
    // A linked screen: subscribe by hand as the link handshake would.
    for (UWORD p = 0x1000; p <= 0x100C; ++p)
        screen.AddObjectToInformList(MakeLinkMessage(6, screen.GetHandle(), LOCAL_CONNECTION, live.GetHandle(), p, p,
                                                     0, 0));
    Poll();
    // Drops the values sent because of the subscriptions, so that only the four changes below are
    // counted.
    live.mReceived.clear();
    screen.SetMidAreaText1("fifteen chars!!");
    screen.SetNorthWidget(LCD_NORTH_BUTTON, "Mute", LCD_RED, 5);
    screen.SetSouthWidget(LCD_SOUTH_GAIN, 0, "", LCD_GREEN, 0);
    screen.SetSouthWidget(LCD_SOUTH_TEXT, TEXT_HALIGN_LEFT, "Left", LCD_GREEN, 0);
    Poll();
    QCOMPARE(live.mReceived.size(), size_t(4));
    QCOMPARE(Payload(live.mReceived[0]), Text("fifteen chars!!"));
    // Compare the fourth byte here, the 05 given in the call, with the stored form below, where it
    // is 01.
    QCOMPARE(Payload(live.mReceived[1]), QByteArray::fromHex("010001054d75746500"));
    QCOMPARE(Payload(live.mReceived[2]), QByteArray(1, '\2'));
    QCOMPARE(Payload(live.mReceived[3]), QByteArray::fromHex("00014c65667400"));

    // A later screen gets the stored forms.
    live.mReceived.clear();
    screen.UpdateNewObject(LOCAL_CONNECTION, live.GetHandle(), 0x1004, 0x1004);
    screen.UpdateNewObject(LOCAL_CONNECTION, live.GetHandle(), 0x1002, 0x1002);
    screen.UpdateNewObject(LOCAL_CONNECTION, live.GetHandle(), 0x1009, 0x1009);
    screen.UpdateNewObject(LOCAL_CONNECTION, live.GetHandle(), 0x1001, 0x1001);
    Poll();
    QCOMPARE(live.mReceived.size(), size_t(4));
    // The stored text is cut to 11 characters, while the linked screen was sent all 15.
    QCOMPARE(Payload(live.mReceived[0]), Text("fifteen cha"));
    QCOMPARE(Payload(live.mReceived[1]), QByteArray::fromHex("010001014d75746500"));
    QCOMPARE(Payload(live.mReceived[2]), QByteArray::fromHex("00014c65667400"));
    QCOMPARE(Payload(live.mReceived[3]), QByteArray(1, '\0'));
}

// A level has 256 steps to the dB, with 0 dB at 0x8000. So +10 dB is 0x8000 + 2560 = 0x8A00 and
// -59 dB is 32768 - 15104 = 17664; the value 0 is off. The top, 0xFFFF, is 127.996 dB and shows as
// 127.9, cut and not rounded. The texts are five characters wide, padded with blanks.
void tst_IPControllers::continuousControlArithmetic_data()
{
    QTest::addColumn<UWORD>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("fader");
    QTest::newRow("off") << UWORD(0) << QByteArray("-Inf ") << 0;
    QTest::newRow("0 dB") << UWORD(0x8000) << QByteArray("  0.0") << 218;
    QTest::newRow("just below 0 dB") << UWORD(0x8000 - 40) << QByteArray("  0.0") << 217;
    QTest::newRow("-0.2 dB") << UWORD(0x8000 - 52) << QByteArray(" -0.2") << 217;
    QTest::newRow("+10 dB") << UWORD(0x8A00) << QByteArray(" 10.0") << 255;
    QTest::newRow("top of the scale") << UWORD(0xFFFF) << QByteArray("127.9") << 255;
    QTest::newRow("-59 dB") << UWORD(17664) << QByteArray("-59.0") << 0;
}

void tst_IPControllers::continuousControlArithmetic()
{
    QFETCH(UWORD, value);
    QFETCH(QByteArray, text);
    QFETCH(int, fader);
    QCOMPARE(QByteArray(cIPCtlrSoftCCSettingManager::ValueText(value).c_str()), text);
    QCOMPARE(int(cIPCtlrSoftCCSettingManager::FaderBar(value)), fader);
    // The meter takes a signed level and does not depend on the row. It is empty at -20481, one
    // step below -80 * 256, and already full at 0, so a higher level changes nothing.
    QCOMPARE(int(cIPCtlrSoftCCSettingManager::MeterBar(SWORD(-20481))), 0);
    QCOMPARE(int(cIPCtlrSoftCCSettingManager::MeterBar(0)), 255);
    QCOMPARE(int(cIPCtlrSoftCCSettingManager::MeterBar(2560)), 255);
}

// Checks the tapered control in both directions: position 196 gives 0 dB, and a level of +10 dB
// coming back gives position 255. The position is not that of the plain fader bar, which stands at
// 218 for 0 dB.
void tst_IPControllers::audioTaper()
{
    cIPCtlrManager* manager = mHolder->GetWallController(IPC_MANAGER_WC8, 0);
    cIPCtlrContinuousControllerSetting taper(CC_INPUT_LEVEL, 0, 0, 0, 0xFFFF, false, 0, true, true);
    manager->NewContinuousControllerSetting(0, 0, taper);
    // Lets the links the new setting asks for be made before the probe is attached, so that their
    // traffic does not mix with what is read below.
    Settle();
    cIPCtlrSoftCCSettingManager* control = manager->GetAssignment(0);
    QVERIFY(control);
    cProbeObject probe("Taper Probe", 4);
    control->AddObjectToInformList(MakeLinkMessage(6, control->GetHandle(), LOCAL_CONNECTION, probe.GetHandle(),
                                                   0x1000, 0x1000, 0, 0));
    Poll();
    probe.mReceived.clear();
    control->ContinuousControllerValueChanged(196);
    Poll();
    QVERIFY(!probe.mReceived.empty());
    QCOMPARE(Payload(probe.mReceived.back()), QByteArray::fromHex("8000"));
    QCOMPARE(QByteArray(manager->GetScreen(0)->GetMiddleText2()), QByteArray("  0.0"));
    // The level +10 dB moves the control to position 255.
    mClient->mReceived.clear();
    // The level arrives as it would from the far end of the control's link, and the manager's
    // value parameter must follow it.
    PostAndPoll(Message(LOCAL_CONNECTION, control->GetHandle(), mClient->GetHandle(), 0x1000,
                        QByteArray::fromHex("8a00")));
    manager->UpdateNewObject(LOCAL_CONNECTION, mClient->GetHandle(), 0x1000, 0x1034);
    Poll();
    QCOMPARE(Payload(mClient->mReceived.back()), QByteArray::fromHex("00ff"));
    manager->NewContinuousControllerSetting(0, 0, cIPCtlrContinuousControllerSetting());
}

// A continuous control's selections and value display against the unit's
// ticks (posted by hand, one per 20 ms of the unit): each row sets the
// first control of a WC6 (upper rotary 1), plays its steps as the
// controller would send them ("press", "release", "turn N", "ticks N") and
// reads what the control informed, its switch, value and range on the
// manager, and its screen. Replacing the setting afterwards takes down the
// link it made.
void tst_IPControllers::timedSelections_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<bool>("showValues");
    // A value of -1 in this column or the next means that the message is not sent to the control
    // at all.
    QTest::addColumn<int>("sources");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QList<int>>("recalled");
    QTest::addColumn<QList<int>>("sourcesSet");
    // In this column and the three after it a null QByteArray() means "not checked", while
    // QByteArray("") asks for an empty text. Swapping one for the other turns a check off without
    // any failure showing.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QByteArray>("north");
    QTest::addColumn<QByteArray>("middle2");
    QTest::addColumn<QString>("removedLink");

    // Scenes 5 to 20.
    const QByteArray presets = QByteArray::fromHex("01f407d000");
    // Preset positions are a hundred to the scene, so the range 500 to 2000 covers scenes 5 to 20,
    // and 1234 recalls 1234 / 100 = 12, the rest being dropped. The %1 is filled with the
    // control's name when the link is compared.
    const QString presetLink = "%1 0x102a > Unit Scene Manager 0x1000 remove";
    QTest::newRow("preset select still open after 499 ticks")
        << int(CC_PRESET_SELECT) << 500 << 2000 << false << -1 << -1 << QStringList{"press", "ticks 499"} << true
        << QList<int>{} << QList<int>{} << QByteArray() << presets << QByteArray("Preset Sel") << QByteArray()
        << presetLink;
    QTest::newRow("preset select left 500 ticks closes, recalling nothing")
        << int(CC_PRESET_SELECT) << 500 << 2000 << false << -1 << -1 << QStringList{"press", "ticks 500"} << false
        << QList<int>{} << QList<int>{} << QByteArray() << presets << QByteArray("") << QByteArray() << presetLink;
    // 400 and 499 ticks make 899 since the press, well past 500. The selection is still open only
    // because the turn started the count again.
    QTest::newRow("preset select turned starts its 500 ticks again")
        << int(CC_PRESET_SELECT) << 500 << 2000 << false << -1 << -1
        << QStringList{"press", "ticks 400", "turn 1234", "ticks 499"} << true << QList<int>{} << QList<int>{}
        << QByteArray() << presets << QByteArray("Preset Sel") << QByteArray() << presetLink;
    QTest::newRow("preset select turned to 1234 and released recalls 12")
        << int(CC_PRESET_SELECT) << 500 << 2000 << false << -1 << -1 << QStringList{"press", "turn 1234", "release"}
        << false << QList<int>{12} << QList<int>{} << QByteArray() << presets << QByteArray("") << QByteArray()
        << presetLink;

    // Sources get 256 positions each, whatever range the setting holds: four of them give 0 to
    // 1023 (0x03FF). Position 700 (0x02BC) falls in source 700 / 256 = 2, counted from 0, and the
    // current source 1 stands at 256 (0x0100).
    const QString sourceLink = "Source Select Controller 03 0x103f > %1 0x100 sync remove";
    const QByteArray fourSources = QByteArray::fromHex("000003ff00");
    QTest::newRow("source select of 4 sources turned to 700 and released selects 2")
        << int(CC_ZONE_SOURCE_SELECT) << 0 << 0xFFFF << false << 4 << 1 << QStringList{"press", "turn 700", "release"}
        << false << QList<int>{} << QList<int>{2} << QByteArray::fromHex("02bc") << fourSources << QByteArray("")
        << QByteArray() << sourceLink;
    QTest::newRow("source select still open after 499 ticks")
        << int(CC_ZONE_SOURCE_SELECT) << 0 << 0xFFFF << false << 4 << 1
        << QStringList{"press", "turn 700", "ticks 499"} << true << QList<int>{} << QList<int>{}
        << QByteArray::fromHex("02bc") << fourSources << QByteArray("Source Sel") << QByteArray() << sourceLink;
    // On running out of time the value goes back to the start of source 1, and nothing is sent as
    // a choice.
    QTest::newRow("source select left 500 ticks goes back to the current source")
        << int(CC_ZONE_SOURCE_SELECT) << 0 << 0xFFFF << false << 4 << 1
        << QStringList{"press", "turn 700", "ticks 500"} << false << QList<int>{} << QList<int>{}
        << QByteArray::fromHex("0100") << fourSources << QByteArray("") << QByteArray() << sourceLink;

    // A turned level shows its value for 75 ticks, 1.5 seconds of the unit, and then the channel
    // name again. The two rows stand on either side of that limit.
    const QString levelLink = "Mixer 0x7000 > %1 0x1000 sync both remove";
    QTest::newRow("shown value held for 74 ticks")
        << int(CC_INPUT_LEVEL) << 0x4500 << 0x8A00 << true << -1 << -1 << QStringList{"turn 0", "ticks 74"} << false
        << QList<int>{} << QList<int>{} << QByteArray() << QByteArray() << QByteArray() << QByteArray("-Inf ")
        << levelLink;
    QTest::newRow("shown value gives way to the channel name after 75 ticks")
        << int(CC_INPUT_LEVEL) << 0x4500 << 0x8A00 << true << -1 << -1 << QStringList{"turn 0", "ticks 75"} << false
        << QList<int>{} << QList<int>{} << QByteArray() << QByteArray() << QByteArray() << QByteArray("Lectern")
        << levelLink;
}

void tst_IPControllers::timedSelections()
{
    QFETCH(int, function);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(bool, showValues);
    QFETCH(int, sources);
    QFETCH(int, current);
    QFETCH(QStringList, steps);
    QFETCH(bool, open);
    QFETCH(QList<int>, recalled);
    QFETCH(QList<int>, sourcesSet);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, range);
    QFETCH(QByteArray, north);
    QFETCH(QByteArray, middle2);
    QFETCH(QString, removedLink);

    cIPCtlrManager* manager = mHolder->GetWallController(IPC_MANAGER_WC6, 3);
    const cIPCtlrManager::sModel& model = manager->GetModel();
    // Parameter bases as the manager lays them out.
    const UWORD valueBase = UWORD(cIPCtlrManager::SWITCH_STATE + model.mSwitches + model.mLEDs + 2 * model.mRotaries);
    const UWORD rangeBase = UWORD(valueBase + 2 * model.mControls);
    const UWORD rotarySwitch = UWORD(valueBase - 2 * model.mRotaries);
    const int zone = 2;
    // The links the setting queues are dropped before the builder makes
    // any: this unit's own source selectors and scene manager stay out of
    // it, and what the control informs goes to probes instead.
    manager->NewContinuousControllerSetting(
        0, 0,
        cIPCtlrContinuousControllerSetting(eIPCtlrContinuousControllerFunction(function), 0, 0, UWORD(low),
                                           UWORD(high), false, UBYTE(zone), false, showValues));
    AbortSystemBuilderLinks();
    cIPCtlrSoftCCSettingManager* control = manager->GetAssignment(0);
    QVERIFY(control);
    // Hands the message to the control directly instead of posting it. No Poll runs in between, so
    // links the message may queue are dropped before the builder can start on them.
    const auto toControl = [&](UWORD method, const QByteArray& payload) {
        cTBNetMessage message = Message(LOCAL_CONNECTION, control->GetHandle(), mClient->GetHandle(), method, payload);
        control->EntrypointMessage(message);
        AbortSystemBuilderLinks();
    };
    if (sources >= 0)
        toControl(cIPCtlrSoftCCSettingManager::NUMBER_OF_SOURCES, QByteArray(1, char(sources)));
    if (current >= 0)
        toControl(cIPCtlrSoftCCSettingManager::CURRENT_SOURCE, QByteArray(1, char(current)));
    toControl(cIPCtlrSoftCCSettingManager::CHANNEL_NAME, Text("Lectern"));
    cProbeObject probe("Selection Probe", 4);
    // Both subscribing and unsubscribing go through this, so that the removal names exactly the
    // same ends and parameter as the addition did.
    const auto subscription = [&](UWORD method, UWORD parameter) {
        return MakeLinkMessage(method, control->GetHandle(), LOCAL_CONNECTION, probe.GetHandle(), parameter, parameter,
                               0, 0);
    };
    const UWORD informed[] = {cIPCtlrSoftCCSettingManager::RECALL, cIPCtlrSoftCCSettingManager::CURRENT_SOURCE};
    for (UWORD parameter : informed)
        control->AddObjectToInformList(subscription(M_OBJECT_ADD_TO_INFORM_LIST, parameter));
    // Whatever the row's outcome, the next row finds the control unused,
    // unwatched and its switch released.
    const auto restore = qScopeGuard([&] {
        manager->SetCCSwitchState(0, false);
        for (UWORD parameter : informed)
            control->RemoveObjectFromInformList(subscription(M_OBJECT_REMOVE_FROM_INFORM_LIST, parameter));
        manager->NewContinuousControllerSetting(0, 0, cIPCtlrContinuousControllerSetting());
        AbortSystemBuilderLinks();
        Poll();
    });
    // Subscribing can send current values to the probe. They are delivered and thrown away here,
    // so that what is counted later comes from the steps alone.
    Poll();
    probe.mReceived.clear();
    QVERIFY(!control->GetRotarySwitchState());

    // Plays the row's steps in order. A press or release goes to the rotary's switch, a turn sets
    // the position as an absolute value, and ticks let time pass. An unknown word fails the row,
    // so a misspelt step cannot pass as one that does nothing.
    for (const QString& step : steps) {
        const QStringList words = step.split(' ');
        if (words[0] == "press" || words[0] == "release")
            ToManager(manager, rotarySwitch, Byte(words[0] == "press" ? 1 : 0));
        else if (words[0] == "turn")
            ToManager(manager, valueBase, Word(words[1].toInt()));
        else if (words[0] == "ticks")
            Tick(words[1].toInt());
        else
            QFAIL(qPrintable("no such step: " + step));
    }
    Poll();

    QCOMPARE(control->GetRotarySwitchState(), open);
    QList<int> recalls;
    QList<int> chosen;
    // Both watched parameters report to the same probe, so the messages are sorted by method: a
    // recall carries a two-byte scene number, a chosen source a single byte.
    for (const cTBNetMessage& m : probe.mReceived) {
        if (m.mMethod == cIPCtlrSoftCCSettingManager::RECALL)
            recalls << m.GetDataBufferUWORD(0);
        else if (m.mMethod == cIPCtlrSoftCCSettingManager::CURRENT_SOURCE)
            chosen << m.GetDataBufferUBYTE(0);
    }
    QCOMPARE(recalls, recalled);
    QCOMPARE(chosen, sourcesSet);
    if (!value.isNull())
        QCOMPARE(ParameterOf(manager, valueBase), value);
    if (!range.isNull())
        QCOMPARE(ParameterOf(manager, rangeBase), range);
    if (!north.isNull())
        QCOMPARE(QByteArray(manager->GetScreen(0)->GetNorthText()), north);
    if (!middle2.isNull())
        QCOMPARE(QByteArray(manager->GetScreen(0)->GetMiddleText2()), middle2);

    manager->NewContinuousControllerSetting(0, 0, cIPCtlrContinuousControllerSetting());
    // Read without a Poll after the setting was replaced, while the removal is still waiting in
    // the builder's queue. On failure the whole queue is printed.
    QVERIFY2(QueuedLinks().contains(removedLink.arg(control->GetName())), qPrintable(QueuedLinks().join('\n')));
}

// A "Preset Recall" LED shows its scene's name, and a rename on the unit's
// scene manager reaches the screen through the scene-header getter.
void tst_IPControllers::presetRecallLEDFollowsRename()
{
    auto* getter = dynamic_cast<cMainframeSceneHeaderGetter*>(Find("Scene Header Getter"));
    cNetObject* scenes = Find("Unit Scene Manager");
    QVERIFY(getter && scenes);
    // The getter's link from the scene manager, made again: each test
    // starts with the builder's queue dropped.
    getter->CreateAssignments();
    Settle();
    // The getter collects the scene headers over many polls. A rename sent before it is done could
    // be mixed up with that first fill, so the test waits, within a limit, and fails if the fill
    // does not complete.
    for (int i = 0; i < 20000 && !getter->IsFillComplete(); ++i)
        Poll();
    QVERIFY(getter->IsFillComplete());

    // The payload is the scene number in two bytes, high byte first, and then the name with its
    // NUL: scene 30 starts with 00 1E. The extra polls give the new name time to pass from the
    // scene manager through the getter to the screen.
    const auto rename = [&](UWORD scene, const char* name) {
        QByteArray payload(2, '\0');
        payload[0] = char(scene >> 8);
        payload[1] = char(scene & 0xFF);
        payload += Text(name);
        PostAndPoll(Message(LOCAL_CONNECTION, scenes->GetHandle(), mClient->GetHandle(), 268, payload));
        for (int i = 0; i < 100; ++i)
            Poll();
    };
    rename(30, "Foyer");
    cIPCtlrManager* manager = mHolder->GetWallController(IPC_MANAGER_WC6, 3);
    cSoftControlSetting recall;
    recall.SetSceneRecallData({30});
    manager->NewSoftLEDSetting(0, 0, recall);
    cIPCtlrLCDScreenManager* screen = manager->GetScreen(0);
    QCOMPARE(screen->GetNorthType(), UBYTE(LCD_NORTH_BUTTON));
    QCOMPARE(QByteArray(screen->GetNorthText()), QByteArray("Foyer"));

    // The LED's setting is not touched again, so the screen can only change by following the
    // rename.
    rename(30, "Lobby");
    QCOMPARE(QByteArray(screen->GetNorthText()), QByteArray("Lobby"));
    // Gives the LED up again, as the slot and its screen are shared with other tests.
    manager->NewSoftLEDSetting(0, 0, cSoftControlSetting());
}

// Recalls one blob with and without the filter. Each flag covers one input, its press as well as
// its release setting.
void tst_IPControllers::gpioRecallFilter()
{
    cGPIOUnitManager* gpio = mHolder->GetGPIOManager(0);
    QVERIFY(gpio);
    cSoftControlSetting mute;
    mute.SetMuteData(cSoftControlSetting::INPUT_MUTE, {2, 0, cSoftControlSetting::eMuteType(0), false});
    cTBNetMessage all;
    {
        // A blob with every press and release setting a mute.
        cGPIOUnitManager* other = gpio;
        cTBNetMessage packed;
        mute.SetLengthAndPackMessage(packed);
        for (int i = 0; i < 8; ++i) {
            ToManager(other, UWORD(0x1012 + i), Payload(packed));
            ToManager(other, UWORD(0x101A + i), Payload(packed));
        }
        other->PackStatus(all);
        // Once the blob is packed, the settings are put back to unused. A mute found after the
        // recall must then have come from the blob.
        cTBNetMessage unused;
        cSoftControlSetting().SetLengthAndPackMessage(unused);
        for (int i = 0; i < 8; ++i) {
            ToManager(other, UWORD(0x1012 + i), Payload(unused));
            ToManager(other, UWORD(0x101A + i), Payload(unused));
        }
    }
    sGPIOControllerSceneSafeRecallFilter filter;
    std::fill(std::begin(filter.mFlags), std::end(filter.mFlags), false);
    filter.mFlags[3] = true;
    mHolder->SetRecallFilters(0, filter);
    ToManager(gpio, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Payload(all));
    for (int i = 0; i < 8; ++i) {
        // Input 3 is the flagged one and stays unused; the other seven take the mute from the
        // blob.
        QCOMPARE(gpio->GetSetting(0, i) == mute, i != 3);
        QCOMPARE(gpio->GetSetting(1, i) == mute, i != 3);
    }
    // The plain store does not ask the filter, so input 3 gets its mute now.
    ToManager(gpio, M_ALL_SET_CURRENT_STORE, Payload(all));
    QVERIFY(gpio->GetSetting(0, 3) == mute);
    // Output state asked by a new subscriber is 0 or 1.
    mClient->mReceived.clear();
    gpio->UpdateNewObject(LOCAL_CONNECTION, mClient->GetHandle(), 0x1000, 0x100A);
    Poll();
    QVERIFY(!mClient->mReceived.empty());
    const QByteArray state = Payload(mClient->mReceived.back());
    QVERIFY(state == QByteArray(1, '\0') || state == QByteArray(1, '\1'));
    filter.mFlags[3] = false;
    mHolder->SetRecallFilters(0, filter);
}

// Uses real sockets on the local machine, so unlike the tick-driven tests it depends on the clock.
// The 60-second limits only keep a stuck run from hanging and are not expected times.
void tst_IPControllers::reachability()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    auto* tester = new cTestDottedIPAddress("127.0.0.1", server.serverPort());
    // Also ends when the tester finishes without having connected. The check of the peer below
    // then fails at once instead of after a minute.
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections() || tester->IsFinished(), 60000);
    QTcpSocket* peer = server.nextPendingConnection();
    QVERIFY(peer);
    QTRY_VERIFY_WITH_TIMEOUT(tester->IsFinished(), 60000);
    QVERIFY(tester->IsReached());
    QByteArray seen;
    // The comma expression reads before it looks at the state, on each try, so bytes arriving in
    // several pieces are collected. The read after the loop picks up whatever was still buffered.
    QTRY_VERIFY_WITH_TIMEOUT((seen += peer->readAll(), peer->state() == QAbstractSocket::UnconnectedState), 60000);
    seen += peer->readAll();
    // The tester may send nothing but the goodbye message before it closes, so the device at the
    // other end sees an orderly end of the connection.
    QCOMPARE(seen, cConnectionBaseQt::GetByeMessage());
    tester->deleteLater();

    // Nothing listens: finished at the time-out, not reached. The port is
    // held by a bound socket that never listens, so no other program on the
    // machine can take it meanwhile.
    server.close();
    QTcpSocket holder;
    // Port 0 lets the system choose a free one, and binding without sharing keeps it for this
    // socket until the test returns.
    QVERIFY(holder.bind(QHostAddress(QHostAddress::LocalHost), quint16(0), QAbstractSocket::DontShareAddress));
    const quint16 closed = holder.localPort();
    QElapsedTimer timer;
    timer.start();
    auto* silent = new cTestDottedIPAddress("127.0.0.1", closed);
    QTRY_VERIFY_WITH_TIMEOUT(silent->IsFinished(), 60000);
    QVERIFY(!silent->IsReached());
    // A connection to a port without a listener is commonly refused at once. The lower bound shows
    // that the tester still waits out its time before it reports the address as not reached.
    QVERIFY2(timer.elapsed() >= 3900, qPrintable(QString::number(timer.elapsed())));
    silent->deleteLater();
    // deleteLater() waits for the event loop. Sending the pending deletions here removes both
    // testers before the test returns, so they do not live on into the cleanup.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ZRM_TEST_GUILESS_MAIN(tst_IPControllers)

} // namespace ZRM_TOPIC

#include "tst_ipcontrollers.moc"
