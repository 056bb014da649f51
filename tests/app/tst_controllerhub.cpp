// The controllers page's backends on the offline application against the
// in-process unit: the status hub and the unit's controller holder, the
// slot mirror and the unit's controller managers, and copying settings
// between slots. An observer net object plays another client of the unit.
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "SignalCounter.h"
#include "Syscall.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "cMultiUnitFinder.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "controllers/cCopyPasteSeekObject.h"
#include "controllers/cIPCStatusHub.h"
#include "controllers/cIPCUnitManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"

#include "cNetworkConnection.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace ZRM_TOPIC
{

using nSystemManagerControllers::eControllerType;

namespace
{
// Upper bound of a single wait, two minutes. The waits end as soon as their condition holds, so a
// large value costs time only when a test fails.
constexpr int WAIT_MS = 120000;

// Builds a text parameter as it travels in a message, with its terminating zero counted in.
QByteArray Text(const char* text)
{
    // The +1 takes in the terminator: "Hall" gives 5 bytes, and an empty text gives one zero byte,
    // not an empty payload.
    return QByteArray(text, int(qstrlen(text)) + 1);
}

// Builds a mute setting for comparing and sending. The channel is narrowed to a UBYTE, so only 0
// to 255 come through unchanged.
cSoftControlSetting Mute(cSoftControlSetting::eSoftControlFunction function, int channel,
                         cSoftControlSetting::eMuteType type = cSoftControlSetting::TOGGLE)
{
    cSoftControlSetting setting;
    setting.SetMuteData(function, {UBYTE(channel), 0, type, false});
    return setting;
}

// Builds a paging setting from an input and the zones it pages. The zone numbers index the array
// directly and must lie inside it.
cSoftControlSetting Paging(int input, std::initializer_list<int> zones)
{
    // Zeroing the whole struct first leaves the zones that are not listed switched off.
    cSoftControlSetting::sPagingData data = {};
    data.mInput = UBYTE(input);
    for (int zone : zones)
        data.mZones[zone] = true;
    cSoftControlSetting setting;
    setting.SetPagingData(data);
    return setting;
}

// The bytes a setting has as a message payload. The observer records raw payloads, so comparing
// against this checks the exact encoding and not just the fields.
QByteArray Packed(const cIPCtlrContinuousControllerSetting& setting)
{
    cTBNetMessage message;
    setting.SetLengthAndPackMessage(message);
    // The byte array copies the buffer, so the result stays valid after the local message is gone.
    return QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength());
}

// Same packing for a soft control record, used both as expected payload and as the data another
// client writes.
QByteArray Packed(const cSoftControlSetting& setting)
{
    cTBNetMessage message;
    setting.SetLengthAndPackMessage(message);
    return QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength());
}

// A stand-in for a unit-side controller manager: answers a status request
// with its bytes (or a failure) and records, in a list shared by all, its
// name and the bytes of every status set on it.
class cStatusObject : public cNetObject
{
public:
    // One journal serves several objects, which makes the order of sets across different slots
    // visible. The test reads it while the objects may still append, so both sides take the mutex.
    struct sJournal {
        std::mutex mMutex;
        // Pairs of object name and payload, in order of arrival.
        QList<QPair<QString, QByteArray>> mSets;
    };
    // The journal is kept by reference and must outlive the object. With fail set, the status
    // bytes are ignored and requests are refused.
    cStatusObject(const char* name, sJournal& journal, const QByteArray& status, bool fail = false)
        : cNetObject(name, 0, false, false), mJournal(journal), mStatus(status), mFail(fail)
    {
    }
    // Taken off the net here, while the members that EntrypointMessage uses still exist.
    ~cStatusObject() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        // A set is only recorded: it gets no reply and does not change mStatus, so a later status
        // request still returns the constructor's bytes.
        if (message.mMethod == M_ALL_SET_CURRENT_STORE) {
            std::lock_guard<std::mutex> guard(mJournal.mMutex);
            mJournal.mSets << qMakePair(QString::fromLatin1(GetName()),
                                        QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()),
                                                   message.GetLength()));
        } else if (message.mMethod == M_ALL_GET_CURRENT_STORE) {
            // A refusal carries no payload; a normal reply is sized to the status exactly, since
            // the copier is expected to pass on these bytes and this length.
            cTBNetMessage reply(UWORD(mFail ? 0 : mStatus.size()));
            if (!mFail)
                std::memcpy(reply.GetDataBuffer(), mStatus.constData(), size_t(mStatus.size()));
            // The reply goes back the way the request came: same connection, the asker as
            // destination, this object as source.
            reply.mConnectionId = message.mConnectionId;
            reply.mDestination = message.mSource;
            reply.mSource = GetHandle();
            reply.mMethod = mFail ? M_REPLY_FAIL : M_REPLY_OK;
            SyscallSendMessage(reply);
        }
    }

private:
    sJournal& mJournal;
    QByteArray mStatus;
    bool mFail;
};
} // namespace

// The tests share one offline unit, one observer and one emulated device, set up in initTestCase,
// and QtTest runs them in the order of their declaration. State carries over: deviceGrid, for
// example, expects WC1 slot 0 unassigned, which assignAndUnassign leaves behind. A test that
// changes a slot used later has to put it back.
class tst_ControllerHub : public QObject
{
    Q_OBJECT
public:
    explicit tst_ControllerHub(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cIPCStatusHub* Hub() const { return Manager()->ipcHub(); }
    // The mirror follows the slot selected in the hub, so what it holds depends on the last
    // Select.
    cIPCUnitManager* Mirror() const { return Hub()->selectedUnitManager(); }
    // Judged once: the unit's controller objects queue links from the
    // syscall thread, so a second look right after an idle one can find
    // new work.
    void WaitForBuilder() { QVERIFY(WaitForBuilderIdle(WAIT_MS)); }
    // Selects a slot and returns once the mirror has taken over the settings of the unit's object
    // for it. Tests that edit right afterwards depend on this, because a late sync would undo
    // their edit. A failed check in here leaves only this helper, not the test that called it.
    void Select(eControllerType type, int slot)
    {
        Hub()->ipcManagerSelectionChanged(type, slot);
        WaitForBuilder();
        // The builder is idle once its link requests are sent; the unit's
        // object answers them with the syncs of its settings, which can
        // still be on their way and would overwrite a change made now. A
        // status request to that object comes back behind them, and the
        // mirror's queued updates are then handled.
        static const char* const NAMES[] = {"WC6 Manager %02d", "WC8 Manager %02d", "WC1 Manager %02d",
                                            "WCGPIO Manager %02d", "GPIO Manager",
                                            "level Sensing Soft Switch Manager"};
        // The type value indexes the table, so the names must stay in the order of
        // eControllerType. A type outside the table gets no further waiting.
        if (int(type) < 0 || int(type) >= int(sizeof(NAMES) / sizeof(NAMES[0])))
            return;
        char name[64];
        // Slots count from 0 and names from 1: slot 0 of the first type gives "WC6 Manager 01".
        // The last two names have no placeholder, and snprintf ignores the spare argument.
        std::snprintf(name, sizeof name, NAMES[type], slot + 1);
        QVERIFY2(!StatusOf(name).isEmpty(), name);
        QCoreApplication::processEvents();
        // The status reply can still overtake the syncs of a long link
        // list. The mirror links the switches, then the LEDs, in order: a
        // marker written at the unit into the last LED reaches the mirror
        // through the last of those links, after every earlier sync.
        cIPCUnitManager::sLayout layout;
        // Without LEDs there is no last LED link to send a marker through, so the status reply
        // above has to do.
        if (!cIPCUnitManager::LayoutOf(int(type), layout) || layout.mLEDs == 0 || layout.mLayers == 0)
            return;
        // The mirror addresses the last LED by layer and index, while the unit numbers its LEDs in
        // one run, layer after layer. Base + layers * LEDs - 1 is the same LED on the unit's side.
        const UWORD lastLayer = UWORD(layout.mLayers - 1);
        const UWORD lastLED = UWORD(layout.mLEDs - 1);
        const UWORD unitMethod = UWORD(layout.mUnitLEDBase + layout.mLayers * layout.mLEDs - 1);
        const cSoftControlSetting marker = Mute(cSoftControlSetting::INPUT_MUTE, 7);
        // Written to the unit's object and not to the mirror, so that the value has to travel over
        // the link being waited for.
        mObserver->setParameter(QString::fromLatin1(name), unitMethod, Packed(marker));
        QTRY_COMPARE_WITH_TIMEOUT(Mirror()->GetSoftLEDSetting(lastLayer, lastLED), marker, WAIT_MS);
        // The marker is taken out again the same way, and its removal awaited. The last LED of the
        // slot therefore ends up empty whatever it held before, so no test should keep a setting
        // there across a Select.
        mObserver->setParameter(QString::fromLatin1(name), unitMethod, Packed(cSoftControlSetting()));
        QTRY_COMPARE_WITH_TIMEOUT(Mirror()->GetSoftLEDSetting(lastLayer, lastLED), cSoftControlSetting(), WAIT_MS);
    }
    // Makes the observer listen to one parameter of a unit object. The link is built by the system
    // builder, so a change made before the builder is idle could be missed.
    void Subscribe(const char* object, int param)
    {
        mObserver->subscribe(QString::fromLatin1(object), param);
        WaitForBuilder();
    }
    // The status blob of a local unit object, empty when none came.
    QByteArray StatusOf(const char* object)
    {
        // The count is read before the request goes out; read afterwards, it could already include
        // the reply, and the wait would run to its end.
        const int before = mObserver->statusReplies();
        mObserver->requestStatus(QString::fromLatin1(object));
        // Any new reply ends the wait, as replies are not matched to an object. Requests must
        // therefore be made one at a time, as here.
        if (!QTest::qWaitFor([&] { return mObserver->statusReplies() > before; }, WAIT_MS))
            return QByteArray();
        return mObserver->lastStatus();
    }
    // The holder's target of a slot: its blob holds 17-byte fields after a
    // version byte, WC1 slots first, then WC6, WC8, WCGPIO.
    QString HolderTarget(eControllerType type, int slot)
    {
        // First field of each type, indexed by the type value. WC6 slot 0 is field 64 and starts
        // at byte 1 + 17 * 64 = 1089; WC1 slot 0 starts at byte 1. Only the four types listed have
        // fields here.
        const int firsts[] = {64, 80, 0, 96};
        const QByteArray blob = StatusOf("IP Controller Holder");
        const int at = 1 + 17 * (firsts[type] + slot);
        // A missing or short status gives a text that no test expects, so it cannot pass for an
        // unassigned slot, which reads as empty.
        if (blob.size() < at + 17)
            return QStringLiteral("<no status>");
        // Reading stops at the first zero, so the padding of a short name is dropped. A 17-byte
        // field holds 16 characters and the terminator.
        return QString::fromLatin1(blob.mid(at, 17).constData());
    }
    // Hands made-up devices straight to the finder, with no network traffic. The find string says
    // which type of device they are.
    void Announce(const QString& findString, const QStringList& names)
    {
        int address = 10;
        for (const QString& name : names) {
            sUnit unit;
            unit.mAddress = QHostAddress(QStringLiteral("10.9.0.%1").arg(address++));
            unit.mName = name;
            unit.mFindString = findString;
            gMultiUnitFinder->UnitSeen(unit);
        }
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void statusManagerRules();
    void assignAndUnassign();
    void duplicateName_data();
    void duplicateName();
    void deviceGrid_data();
    void deviceGrid();
    void announcedNamesChecked();

    void retargetRemovesOldLinksFirst();
    void equalRecordSendsNothing();
    void pagingPress();
    void lastControlOfWC8();
    void deviceSettings();

    void copyOrderAndBytes();
    void copyFailures_data();
    void copyFailures();
    void copyToSlots();

    void emulatedDeviceConnects();

private:
    cSystemStartup& mStartup;
    // Plays the other client. It is a net object, so it is created and destroyed under the poll
    // lock.
    std::unique_ptr<cPEQObserver> mObserver;
    // An emulated WC1 ("zrm-host emulate-controller") on 127.0.0.2 at a
    // free port; this process's outgoing TBNet port is set to it.
    QProcess mDevice;
    // Stays 0 until the device has reported its port, which initTestCase uses as its loop
    // condition.
    quint16 mDevicePort = 0;
};

// The order matters: the device must report its port before the outgoing port can be set, and the
// unit must run before the observer can link to it.
void tst_ControllerHub::initTestCase()
{
    // Port 0 lets the system pick a free port, so the real number has to be read from the device's
    // output.
    mDevice.start(QString::fromUtf8(ZRM_HOST_PROGRAM), {"emulate-controller", "--type", "5", "--listen", "127.0.0.2",
                                                     "--port", "0", "--name", "Desk"});
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    // Ends when the port is known, the time is up or the process has stopped, so a device that
    // fails to start does not hold the run for the full two minutes.
    while (mDevicePort == 0 && timer.elapsed() < WAIT_MS && mDevice.state() != QProcess::NotRunning) {
        mDevice.waitForReadyRead(100);
        // Output can arrive in pieces, so it is collected and searched again from the start each
        // time. The port is the third tab-separated field of the READY line; a missing field
        // converts to 0 and the loop goes on.
        output += mDevice.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n'))
            if (line.startsWith("READY\t"))
                mDevicePort = quint16(line.split('\t').value(2).trimmed().toUInt());
    }
    // On failure the message shows whatever the device printed, which is the only hint at why it
    // did not start.
    QVERIFY2(mDevicePort != 0, output.constData());
    // Its lines are not read from here on.
    mDevice.setStandardOutputFile(QProcess::nullDevice());
    QVERIFY(cNetworkConnection::Instance());
    cNetworkConnection::Instance()->SetTCPPort(mDevicePort);

    Manager()->runOffline();
    // Being connected is not enough: the start-up work must also be over before the hub and the
    // mirror are used.
    QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
    QVERIFY(Hub());
    QVERIFY(Mirror());
    QVERIFY(gMultiUnitFinder);
    {
        // The lock keeps message handling out while the observer registers itself.
        cSyscallPollLocker lock;
        mObserver = std::make_unique<cPEQObserver>("Controller Test Observer");
    }
    WaitForBuilder();
    // The holder's Sync answers reach the hub's lists: offline the unit
    // starts with connections inhibited.
    QTRY_VERIFY_WITH_TIMEOUT(Hub()->connectionsInhibited(), WAIT_MS);
}

// Takes things down in reverse: the observer goes while the unit still runs, then the unit, then
// the device process.
void tst_ControllerHub::cleanupTestCase()
{
    {
        cSyscallPollLocker lock;
        mObserver.reset();
    }
    Manager()->disconnectFromUnit();
    QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    if (mDevice.state() != QProcess::NotRunning) {
        mDevice.kill();
        // Waits for the process to end, as QProcess must not be destroyed while its program is
        // running.
        mDevice.waitForFinished(WAIT_MS);
    }
}

// ---------------------------------------------------------------- status hub

void tst_ControllerHub::statusManagerRules()
{
    // A status manager on its own, without hub or unit, so its signals can be counted exactly.
    cIPCStatusManager status;
    QSignalSpy assigned(&status, &cIPCStatusManager::unitAssignedChanged);
    QSignalSpy named(&status, &cIPCStatusManager::unitNameChanged);
    QSignalSpy state(&status, &cIPCStatusManager::unitStateChanged);
    QSignalSpy error(&status, &cIPCStatusManager::unitErrorChanged);

    status.AssignName("Lobby");
    status.AssignName("Lobby");
    status.AssignName("Bar");
    QVERIFY(status.unitAssigned());
    // Of the three names, only the first changes "assigned" from false to true. The name changes
    // twice, to Lobby and to Bar, as the repeated Lobby is no change.
    QCOMPARE(assigned.count(), 1);
    QCOMPARE(named.count(), 2);
    // An empty name is what unassigns a slot.
    status.AssignName(QString());
    QVERIFY(!status.unitAssigned());
    QCOMPARE(assigned.count(), 2);

    status.UpdateStatus(IPC_CONNECTED, false);
    QVERIFY(status.unitConnected());
    // The same status again must stay silent, which leaves the state signal at one.
    status.UpdateStatus(IPC_CONNECTED, false);
    QCOMPARE(state.count(), 1);
    QCOMPARE(error.count(), 0);
    // Only the error flag differs here, so only its signal may fire.
    status.UpdateStatus(IPC_CONNECTED, true);
    QCOMPARE(state.count(), 1);
    QCOMPARE(error.count(), 1);
}

void tst_ControllerHub::assignAndUnassign()
{
    Select(nSystemManagerControllers::WC_1_TYPE, 0);
    cIPCStatusManager* slot = Hub()->StatusManager(nSystemManagerControllers::WC_1_TYPE, 0);
    QVERIFY(slot);
    // The hub has no slot argument here: the name goes to the slot selected last.
    Hub()->setDevice(QStringLiteral("127.0.0.2"));
    QVERIFY(slot->unitAssigned());
    QCOMPARE(slot->unitName(), QStringLiteral("127.0.0.2"));
    // The slot shows the name at once, but the holder learns of it by message, so its side is
    // polled.
    QTRY_COMPARE_WITH_TIMEOUT(HolderTarget(nSystemManagerControllers::WC_1_TYPE, 0), QStringLiteral("127.0.0.2"),
                              WAIT_MS);
    // The current assignment leads the list, followed by the entry that clears it.
    QCOMPARE(Hub()->ipcAvailableDevices().mid(0, 2),
             (QStringList{QStringLiteral("127.0.0.2"), QStringLiteral("<unassigned>")}));

    // This entry is a choice and not a name: the slot must end up empty instead of holding the
    // text.
    Hub()->setDevice(QStringLiteral("<unassigned>"));
    QVERIFY(!slot->unitAssigned());
    QVERIFY(slot->unitName().isEmpty());
    // The holder's field reads as an empty text; QString compares a null and an empty string as
    // equal.
    QTRY_COMPARE_WITH_TIMEOUT(HolderTarget(nSystemManagerControllers::WC_1_TYPE, 0), QString(), WAIT_MS);

    // A name another client gives the holder reaches the slot.
    mObserver->setParameter(QStringLiteral("IP Controller Holder"), 0x1020 + 5, Text("Hall"));
    // WC1 slots start at holder method 0x1020, so adding 5 addresses slot 5. That slot is not the
    // selected one, which shows that the hub follows all assignments and not just the current
    // slot.
    QTRY_COMPARE_WITH_TIMEOUT(Hub()->GetAssignedDeviceName(nSystemManagerControllers::WC_1_TYPE, 5),
                              QStringLiteral("Hall"), WAIT_MS);
    mObserver->setParameter(QStringLiteral("IP Controller Holder"), 0x1020 + 5, Text(""));
    QTRY_VERIFY_WITH_TIMEOUT(!Hub()->StatusManager(nSystemManagerControllers::WC_1_TYPE, 5)->unitAssigned(), WAIT_MS);
}

// The question is asked only when the name is already used by a slot of the same type. A slot of
// another type may share the name, so that row expects no question and both slots keep it.
void tst_ControllerHub::duplicateName_data()
{
    QTest::addColumn<int>("otherType");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("asks");
    QTest::newRow("same type, OK") << int(nSystemManagerControllers::WC_6_TYPE) << true << true;
    QTest::newRow("same type, Cancel") << int(nSystemManagerControllers::WC_6_TYPE) << false << true;
    QTest::newRow("other type") << int(nSystemManagerControllers::WC_8_TYPE) << true << false;
}

void tst_ControllerHub::duplicateName()
{
    QFETCH(int, otherType);
    QFETCH(bool, accept);
    QFETCH(bool, asks);
    const auto other = eControllerType(otherType);
    const auto wc6 = nSystemManagerControllers::WC_6_TYPE;

    // Slot 3 gets the name directly, not through the grid, so this step cannot raise the question
    // itself.
    Hub()->AssignUnitToSlot(other, 3, QStringLiteral("Lobby"));
    QTRY_COMPARE_WITH_TIMEOUT(HolderTarget(other, 3), QStringLiteral("Lobby"), WAIT_MS);
    Select(wc6, 0);
    QSignalSpy asked(Hub(), &cIPCStatusHub::ipcAlreadyConnected);

    Announce(QStringLiteral("WC 6 Find"), {QStringLiteral("Lobby")});
    // DeviceEntries is read only after the grid has been built, since its indexes are the ones
    // gridItemChosen takes.
    std::unique_ptr<cGridSelectionTabsBackend> grid(Hub()->createIpcAvailableDevicesGrid());
    const int entry = Hub()->DeviceEntries().indexOf(QStringLiteral("Lobby"));
    QVERIFY(entry >= 0);
    Hub()->gridItemChosen(0, entry, 0);
    QCOMPARE(asked.count(), asks ? 1 : 0);
    if (asks) {
        // Nothing is sent before the answer.
        QVERIFY(Hub()->GetAssignedDeviceName(wc6, 0).isEmpty());
        // Accepting moves the name to the selected slot and clears the old one; refusing leaves
        // both as they were.
        Hub()->reassignIPControllerAccepted(accept);
    }
    // The row without a question has accept set to true, so this one flag covers all three rows.
    const bool moved = accept;
    QCOMPARE(Hub()->GetAssignedDeviceName(wc6, 0), moved ? QStringLiteral("Lobby") : QString());
    // The other slot loses the name in one case only: it was asked about and the answer was OK.
    // "Cancel" and "other type" both keep it.
    const bool otherKeeps = !asks || !accept;
    QCOMPARE(Hub()->GetAssignedDeviceName(other, 3), otherKeeps ? QStringLiteral("Lobby") : QString());
    QTRY_COMPARE_WITH_TIMEOUT(HolderTarget(wc6, 0), moved ? QStringLiteral("Lobby") : QString(), WAIT_MS);
    QCOMPARE(HolderTarget(other, 3), otherKeeps ? QStringLiteral("Lobby") : QString());

    // The rows run on the same unit, so both slots are emptied and the holder's side awaited
    // before the next row starts.
    Hub()->AssignUnitToSlot(wc6, 0, QString());
    Hub()->AssignUnitToSlot(other, 3, QString());
    QTRY_COMPARE_WITH_TIMEOUT(HolderTarget(other, 3), QString(), WAIT_MS);
}

// One tab takes 64 devices, so 65 make a second tab with a single item. That tab is still expected
// to have 8 columns, so the width does not follow from its own item count.
void tst_ControllerHub::deviceGrid_data()
{
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("lastTabItems");
    QTest::addColumn<QString>("emptyText");
    QTest::newRow("none") << 0 << 4 << 0 << QStringLiteral("No WC1 devices found");
    QTest::newRow("17") << 17 << 6 << 17 << QString();
    QTest::newRow("65") << 65 << 8 << 1 << QString();
}

void tst_ControllerHub::deviceGrid()
{
    QFETCH(int, found);
    QFETCH(int, columns);
    QFETCH(int, lastTabItems);
    QFETCH(QString, emptyText);
    // Numbers are padded to two digits, so "Panel 02" also sorts before "Panel 10" as text and the
    // expected order is the announced one.
    QStringList names;
    for (int n = 0; n < found; ++n)
        names << QStringLiteral("Panel %1").arg(n, 2, 10, QLatin1Char('0'));
    Select(nSystemManagerControllers::WC_1_TYPE, 0);
    Announce(QStringLiteral("WC 1 Find"), names);
    std::unique_ptr<cGridSelectionTabsBackend> tabs(Hub()->createIpcAvailableDevicesGrid());
    QCOMPARE(tabs->title(), QStringLiteral("Select Device to Assign"));
    QCOMPARE(tabs->topLevelChoice(), QStringLiteral("Unassigned"));
    // Holds because WC1 slot 0 is unassigned at this point.
    QVERIFY(tabs->topLevelChoiceActive());
    QCOMPARE(tabs->grids()->count(), found > 64 ? 2 : 1);
    // The last tab is the one that tells the rows apart; with up to 64 devices it is also the
    // first.
    cGridSelectionBackend* last = tabs->grids()->at(tabs->grids()->count() - 1);
    QCOMPARE(last->columns(), columns);
    QCOMPARE(last->items()->count(), lastTabItems);
    QCOMPARE(last->emptyInfoString(), emptyText);
    QCOMPARE(Hub()->DeviceEntries().mid(0, found), names);
}

// Device names arrive from the network and are checked before they are offered. One has a slash,
// one has 17 characters where 16 fit into the holder's field, and the third, with a space in it,
// is acceptable.
void tst_ControllerHub::announcedNamesChecked()
{
    Select(nSystemManagerControllers::WC_GPIO_TYPE, 0);
    Announce(QStringLiteral("PORT-8 Find"),
             {QStringLiteral("a/b"), QStringLiteral("ABCDEFGHIJKLMNOPQ"), QStringLiteral("Stage Left")});
    const QStringList offered = Hub()->ipcAvailableDevices();
    QVERIFY(offered.contains(QStringLiteral("Stage Left")));
    QVERIFY(!offered.contains(QStringLiteral("a/b")));
    QVERIFY(!offered.contains(QStringLiteral("ABCDEFGHIJKLMNOPQ")));
    std::unique_ptr<cGridSelectionTabsBackend> tabs(Hub()->createIpcAvailableDevicesGrid());
    // The grid must filter like the plain list; both are built from the same announcements.
    QCOMPARE(Hub()->DeviceEntries(), QStringList{QStringLiteral("Stage Left")});
    // A name typed or sent that could not be a path is not assigned.
    Hub()->setDevice(QStringLiteral("a/b"));
    // The same check applies on assignment, so the refused name leaves the slot empty.
    QVERIFY(Hub()->GetAssignedDeviceName(nSystemManagerControllers::WC_GPIO_TYPE, 0).isEmpty());
}

// ---------------------------------------------------------------- slot mirror

void tst_ControllerHub::retargetRemovesOldLinksFirst()
{
    Select(nSystemManagerControllers::WC_8_TYPE, 2);
    std::vector<sParameterLinkingCommand> queued;
    {
        // Held across the retarget: the builder takes nothing off its queue.
        cSyscallPollLocker lock;
        Hub()->ipcManagerSelectionChanged(nSystemManagerControllers::WC_6_TYPE, 0);
        // Only links that end at the mirror count; other commands in the queue are passed over.
        for (const sParameterLinkingCommand& command : gSystemBuilder->GetQueuedCommands())
            if (qstrcmp(command.mDestinationPath, "SM IPC Unit Manager") == 0)
                queued.push_back(command);
    }
    // Name and network, then press, release and LED for each of the 138 WC8 switches, then 48
    // continuous controls: 2 + 414 + 48 = 464.
    const size_t removes = 2 + 3 * 138 + 48;
    // The same for WC6 with 114 switches and 72 controls: 2 + 342 + 72 = 416, so 880 commands are
    // expected in all.
    const size_t adds = 2 + 3 * 114 + 72;
    QCOMPARE(queued.size(), removes + adds);
    for (size_t n = 0; n < queued.size(); ++n) {
        // All removals must come before the first addition. The links work both ways and sync, so
        // with both slots linked at once, settings of one could reach the other.
        const bool remove = n < removes;
        QCOMPARE(queued[n].mRemove, remove);
        QCOMPARE(QByteArray(queued[n].mSourcePath), QByteArray(remove ? "WC8 Manager 03" : "WC6 Manager 01"));
        QVERIFY(queued[n].mSync && queued[n].mBidirect);
    }
    // Name, network, then press and release of each switch in turn.
    QCOMPARE(queued[removes + 2].mSourceParameter, UWORD(4188));
    // On the mirror, presses start at 4099 and releases follow 114 later at 4213. The unit's side
    // is spaced alike, 4188 and 4302.
    QCOMPARE(queued[removes + 2].mDestinationParameter, UWORD(4099));
    QCOMPARE(queued[removes + 3].mSourceParameter, UWORD(4302));
    QCOMPARE(queued[removes + 3].mDestinationParameter, UWORD(4213));
    // After press, release and LED, the controls start at 4099 + 3 * 114 = 4441, and the last of
    // 72 is 71 further on.
    QCOMPARE(queued.back().mDestinationParameter, UWORD(4441 + 71));
    // The lock is released by now, so the builder can work off the queue; before that this wait
    // could not finish.
    WaitForBuilder();
    QCOMPARE(Mirror()->totalLayers(), 6);
    // 6 layers of 19 switches are the 114 used in the sums above.
    QCOMPARE(Mirror()->SwitchesPerLayer(), UWORD(19));
}

void tst_ControllerHub::equalRecordSendsNothing()
{
    Select(nSystemManagerControllers::WC_6_TYPE, 0);
    Subscribe("WC6 Manager 01", 4188);
    Subscribe("WC6 Manager 01", 4189);
    cIPCUnitManager* mirror = Mirror();
    const cSoftControlSetting mute = Mute(cSoftControlSetting::INPUT_MUTE, 4);
    // Compared as a difference, because the subscription may already have brought payloads.
    const int before = mObserver->receivedPayloads(4188).size();
    mirror->SetSoftSwitchSetting(0, 0, true, mute);
    QTRY_COMPARE_WITH_TIMEOUT(mObserver->receivedPayloads(4188).size(), before + 1, WAIT_MS);
    QCOMPARE(mObserver->receivedPayloads(4188).last(), Packed(mute));

    const cSignalCounter refreshed(mirror, &cIPCUnitManager::SwitchSettingChangedInternalSignal);
    mirror->SetSoftSwitchSetting(0, 0, true, mute);
    // Setting an equal record still signals once, so views refresh, though nothing goes to the
    // unit.
    QCOMPARE(refreshed.count(), 1);
    // A later change of the next switch arrives after anything the equal
    // record could have sent.
    mirror->SetSoftSwitchSetting(0, 1, true, Mute(cSoftControlSetting::ZONE_MUTE, 2));
    QTRY_VERIFY_WITH_TIMEOUT(!mObserver->receivedPayloads(4189).isEmpty(), WAIT_MS);
    // Checked after the later change has arrived: checking at once would pass even if a message
    // were still on its way.
    QCOMPARE(mObserver->receivedPayloads(4188).size(), before + 1);

    // An index beyond the counts is refused.
    const cSignalCounter any(mirror, &cIPCUnitManager::SwitchSettingChangedInternalSignal);
    // Valid switches are 0 to 18 and valid layers 0 to 5, so 19 and 6 are the first values out of
    // range. A refused call must not signal either.
    mirror->SetSoftSwitchSetting(0, 19, true, mute);
    mirror->SetSoftLEDSetting(6, 0, mute);
    QCOMPARE(any.count(), 0);
    // Empties both switches again for the tests that use WC6 slot 0 later.
    mirror->SetSoftSwitchSetting(0, 0, true, cSoftControlSetting());
    mirror->SetSoftSwitchSetting(0, 1, true, cSoftControlSetting());
}

// Paging on a press takes over the whole control: the release setting is cleared and the LED of
// the same index shows the paging record. Setting something else on the press clears that LED
// again.
void tst_ControllerHub::pagingPress()
{
    Select(nSystemManagerControllers::WC_GPIO_TYPE, 0);
    cIPCUnitManager* mirror = Mirror();
    const cSoftControlSetting release = Mute(cSoftControlSetting::ZONE_MUTE, 1);
    // The release gets a setting first, so that its clearing below is a real change.
    mirror->SetSoftSwitchSetting(0, 2, false, release);
    QCOMPARE(mirror->GetSoftSwitchSetting(0, 2, false), release);

    const cSoftControlSetting paging = Paging(1, {0, 1});
    mirror->SetSoftSwitchSetting(0, 2, true, paging);
    QCOMPARE(mirror->GetSoftSwitchSetting(0, 2, false), cSoftControlSetting());
    QCOMPARE(mirror->GetSoftLEDSetting(0, 2), paging);

    // Another paging record keeps the new one in the LED. The records the
    // mirror sends on are held back here until both are set: once they go,
    // none may put an older record back into the mirror.
    cIPCUnitManager::sLayout layout;
    QVERIFY(cIPCUnitManager::LayoutOf(int(nSystemManagerControllers::WC_GPIO_TYPE), layout));
    // LED 2 of layer 0 on the unit's side; no layer offset is needed.
    const int unitLED = layout.mUnitLEDBase + 2;
    Subscribe("WCGPIO Manager 01", unitLED);
    const cSoftControlSetting pagingAgain = Paging(3, {5});
    // Optional, because the counter must be created inside the locked block yet be read after it.
    std::optional<cSignalCounter> later;
    {
        cSyscallPollLocker hold;
        mirror->SetSoftSwitchSetting(0, 2, true, Paging(2, {4}));
        mirror->SetSoftSwitchSetting(0, 2, true, pagingAgain);
        // Created after both sets, so their own signals are not counted. What it counts are
        // changes that come back from the unit.
        later.emplace(mirror, &cIPCUnitManager::SwitchSettingChangedInternalSignal);
    }
    QCOMPARE(mirror->GetSoftLEDSetting(0, 2), pagingAgain);
    QTRY_VERIFY_WITH_TIMEOUT(!mObserver->receivedPayloads(unitLED).isEmpty()
                                 && mObserver->receivedPayloads(unitLED).last() == Packed(pagingAgain),
                             WAIT_MS);
    // By now the unit has the newest record, and no echo of the older one has touched the switch.
    QCOMPARE(later->count(), 0);
    QCOMPARE(mirror->GetSoftLEDSetting(0, 2), pagingAgain);

    mirror->SetSoftSwitchSetting(0, 2, true, Mute(cSoftControlSetting::INPUT_MUTE, 1));
    QCOMPARE(mirror->GetSoftLEDSetting(0, 2), cSoftControlSetting());
    // The unit's manager holds what the mirror holds.
    WaitForBuilder();
    // Going to another slot and back makes the mirror load the slot afresh, so the next check sees
    // the unit's copy and not a value left in the mirror.
    Select(nSystemManagerControllers::WC_GPIO_TYPE, 1);
    Select(nSystemManagerControllers::WC_GPIO_TYPE, 0);
    QTRY_COMPARE_WITH_TIMEOUT(Mirror()->GetSoftSwitchSetting(0, 2, true), Mute(cSoftControlSetting::INPUT_MUTE, 1),
                              WAIT_MS);
    Mirror()->SetSoftSwitchSetting(0, 2, true, cSoftControlSetting());
}

// Checks the far end of the numbering, where a wrong layer size or base would show first.
void tst_ControllerHub::lastControlOfWC8()
{
    Select(nSystemManagerControllers::WC_8_TYPE, 0);
    // With 8 controls per layer, control 7 of layer 5 is 5 * 8 + 7 = 47, the last of the 48.
    Subscribe("WC8 Manager 01", 4586 + 47);
    cIPCUnitManager* mirror = Mirror();
    const cIPCtlrContinuousControllerSetting level(CC_ZONE_OUTPUT_LEVEL, 3, 0, 100, 40000, true, 0, true, false);
    mirror->SetContinuousControllerSetting(5, 7, level);
    // Looks for the record among all payloads, as others may arrive on the same parameter.
    QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedPayloads(4586 + 47).contains(Packed(level)), WAIT_MS);

    // Another client's record on mirror method 4560 lands in layer 5,
    // control 7.
    const cIPCtlrContinuousControllerSetting preset(CC_PRESET_SELECT, 0, 0, 0, 900, false, 0, false, false);
    mObserver->setParameter(QStringLiteral("SM IPC Unit Manager"), 4560, Packed(preset));
    // The mirror's WC8 controls start at 4099 + 3 * 138 = 4513, and 4513 + 47 = 4560, the method
    // written above.
    QTRY_COMPARE_WITH_TIMEOUT(mirror->GetContinuousControllerSetting(5, 7), preset, WAIT_MS);
    mirror->SetContinuousControllerSetting(5, 7, cIPCtlrContinuousControllerSetting());
}

void tst_ControllerHub::deviceSettings()
{
    Select(nSystemManagerControllers::WC_6_TYPE, 0);
    Subscribe("SM IPC Unit Manager", 4096);
    Subscribe("SM IPC Unit Manager", 4097);
    cIPCUnitManager* mirror = Mirror();
    QSignalSpy changed(mirror, &cIPCUnitManager::unitConfigChanged);
    mirror->updateUnitConfig(QStringLiteral("ABCDEFGHIJKLMNOPQRST"), true, QStringLiteral("192.168.1.20"),
                             QStringLiteral("255.255.255.0"), QStringLiteral("not an address"));
    // One call that changes several fields signals once, not once per field.
    QCOMPARE(changed.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(mObserver->receivedPayloads(4096).size(), 1, WAIT_MS);
    // The 20 letters are cut to 16, A to P, and sent with their terminator.
    QCOMPARE(mObserver->receivedPayloads(4096).first(), Text("ABCDEFGHIJKLMNOP"));
    QTRY_COMPARE_WITH_TIMEOUT(mObserver->receivedPayloads(4097).size(), 1, WAIT_MS);
    // One byte for DHCP, then address, mask and gateway with four bytes each, high byte first:
    // c0a80114 is 192.168.1.20. Text that is no address is sent as 0.0.0.0.
    QCOMPARE(mObserver->receivedPayloads(4097).first(),
             QByteArray::fromHex("01" "c0a80114" "ffffff00" "00000000"));
    // Nothing differs: nothing is sent.
    mirror->updateUnitConfig(mirror->assignedUnitName(), true, QStringLiteral("192.168.1.20"),
                             QStringLiteral("255.255.255.0"), QStringLiteral("not an address"));
    // The unit's answers come back as the mirror's own values.
    mObserver->setParameter(QStringLiteral("SM IPC Unit Manager"), 4097,
                            QByteArray::fromHex("00" "0a000005" "ff000000" "0a000001"));
    QTRY_COMPARE_WITH_TIMEOUT(mirror->assignedUnitIPAddress(), QStringLiteral("10.0.0.5"), WAIT_MS);
    QVERIFY(!mirror->assignedUnitDHCPEnabled());
    QCOMPARE(mirror->assignedUnitGateway(), QStringLiteral("10.0.0.1"));
    // Still one name payload. It is checked after a later change has come through, so a message
    // from the repeated call would have had time to show.
    QCOMPARE(mObserver->receivedPayloads(4096).size(), 1);
}

// ---------------------------------------------------------------- copy and paste

void tst_ControllerHub::copyOrderAndBytes()
{
    // Declared before the objects, so it is destroyed after them; they hold a reference to it.
    cStatusObject::sJournal journal;
    // The slots must receive exactly these bytes: the copier passes the status on without
    // interpreting it.
    const QByteArray status = QByteArray::fromHex("0102030405060708090a");
    std::unique_ptr<cStatusObject> source, first, second, third;
    std::unique_ptr<cCopyPasteSeekObject> copy;
    {
        // Held over both starts, so the first copy cannot finish in between and the second really
        // meets a busy object.
        cSyscallPollLocker lock;
        source.reset(new cStatusObject("Copy Test Source", journal, status));
        first.reset(new cStatusObject("Copy Test Slot 2", journal, QByteArray()));
        second.reset(new cStatusObject("Copy Test Slot 5", journal, QByteArray()));
        third.reset(new cStatusObject("Copy Test Slot 9", journal, QByteArray()));
        copy.reset(new cCopyPasteSeekObject("Copy Test Copy Paste"));
        QVERIFY(copy->StartCopyPaste("Copy Test Source", QStringList{"Copy Test Slot 2", "Copy Test Slot 5",
                                                                     "Copy Test Slot 9"}));
        // A second start while the first runs is ignored.
        QVERIFY(!copy->StartCopyPaste("Copy Test Slot 2", "Copy Test Source"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(copy->IsIdle(), WAIT_MS);
    // The copy reads idle once its last set is sent; the slot journals it
    // when it arrives.
    const auto sets = [&journal] {
        std::lock_guard<std::mutex> guard(journal.mMutex);
        return int(journal.mSets.size());
    };
    QTRY_COMPARE_WITH_TIMEOUT(sets(), 3, WAIT_MS);
    {
        std::lock_guard<std::mutex> guard(journal.mMutex);
        QCOMPARE(journal.mSets.size(), 3);
        // The destinations are written from the end of the list: given 2, 5, 9, the sets arrive as
        // 9, 5, 2.
        QCOMPARE(journal.mSets[0], qMakePair(QStringLiteral("Copy Test Slot 9"), status));
        QCOMPARE(journal.mSets[1], qMakePair(QStringLiteral("Copy Test Slot 5"), status));
        QCOMPARE(journal.mSets[2], qMakePair(QStringLiteral("Copy Test Slot 2"), status));
    }
    // Idle again: the next copy runs.
    {
        cSyscallPollLocker lock;
        // A single destination is given as a plain name here, which must add one set and no more.
        QVERIFY(copy->StartCopyPaste("Copy Test Source", "Copy Test Slot 5"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(copy->IsIdle(), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(sets(), 4, WAIT_MS);
    std::lock_guard<std::mutex> guard(journal.mMutex);
    QCOMPARE(journal.mSets.size(), 4);
    cSyscallPollLocker lock;
    copy.reset();
    source.reset();
    first.reset();
    second.reset();
    third.reset();
}

// A source that is missing or refuses stops the copy with nothing written. A missing destination
// is only skipped: the others are still written, last one first. Every row expects one report,
// containing the given text.
void tst_ControllerHub::copyFailures_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("sourceFails");
    QTest::addColumn<QStringList>("destinations");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("reported");
    QTest::newRow("missing source") << "Copy Test Nowhere" << false << QStringList{"Copy Test Slot 2"}
                                    << QStringList() << "Copy Test Nowhere";
    QTest::newRow("source refuses") << "Copy Test Source" << true << QStringList{"Copy Test Slot 2"}
                                    << QStringList() << "refused";
    QTest::newRow("missing destination")
        << "Copy Test Source" << false << QStringList{"Copy Test Slot 2", "Copy Test Missing", "Copy Test Slot 5"}
        << QStringList{"Copy Test Slot 5", "Copy Test Slot 2"} << "Copy Test Missing";
}

void tst_ControllerHub::copyFailures()
{
    QFETCH(QString, source);
    QFETCH(bool, sourceFails);
    QFETCH(QStringList, destinations);
    QFETCH(QStringList, written);
    QFETCH(QString, reported);
    // The report list and its mutex are captured by reference below, and the journal is referenced
    // by the slots, so the objects are reset by hand before the function ends.
    cStatusObject::sJournal journal;
    std::unique_ptr<cStatusObject> sourceObject, slot2, slot5;
    std::unique_ptr<cCopyPasteSeekObject> copy;
    std::mutex reportsMutex;
    QStringList reports;
    {
        cSyscallPollLocker lock;
        sourceObject.reset(new cStatusObject("Copy Test Source", journal, QByteArray("\x01\x02", 2), sourceFails));
        slot2.reset(new cStatusObject("Copy Test Slot 2", journal, QByteArray()));
        slot5.reset(new cStatusObject("Copy Test Slot 5", journal, QByteArray()));
        copy.reset(new cCopyPasteSeekObject("Copy Test Copy Paste"));
        // Installed before the start, so a failure of the first request is reported too. The
        // callback may run while the test is reading, hence the mutex.
        copy->SetErrorReport([&](const QString& text) {
            std::lock_guard<std::mutex> guard(reportsMutex);
            reports << text;
        });
        QVERIFY(copy->StartCopyPaste(source.toLatin1().constData(), destinations));
    }
    QTRY_VERIFY_WITH_TIMEOUT(copy->IsIdle(), WAIT_MS);
    // Idle once the last set is sent; the slots journal the sets on arrival.
    QTRY_COMPARE_WITH_TIMEOUT(
        [&journal] {
            // The lambda is called on the spot, and the macro evaluates it anew on each try, so
            // the mutex is held only for the moment of counting.
            std::lock_guard<std::mutex> guard(journal.mMutex);
            return int(journal.mSets.size());
        }(),
        int(written.size()), WAIT_MS);
    {
        std::lock_guard<std::mutex> guard(journal.mMutex);
        QStringList names;
        for (const auto& set : journal.mSets)
            names << set.first;
        QCOMPARE(names, written);
    }
    {
        std::lock_guard<std::mutex> guard(reportsMutex);
        // Exactly one report per copy, even where two other slots were written successfully.
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.first().contains(reported), qPrintable(reports.first()));
    }
    cSyscallPollLocker lock;
    copy.reset();
    sourceObject.reset();
    slot2.reset();
    slot5.reset();
}

void tst_ControllerHub::copyToSlots()
{
    Select(nSystemManagerControllers::WC_6_TYPE, 0);
    cIPCUnitManager* mirror = Mirror();
    // Taken before the edits, as the mark by which a changed status is recognised.
    const QByteArray before = StatusOf("WC6 Manager 01");
    QVERIFY(!before.isEmpty());
    Subscribe("WC6 Manager 01", 4188 + 5);
    mirror->SetSoftSwitchSetting(0, 5, true, Mute(cSoftControlSetting::INPUT_MUTE, 7, cSoftControlSetting::SET_MUTE_ON));
    // A second kind of record, so the copy is shown to carry continuous controls as well as
    // switches.
    mirror->SetContinuousControllerSetting(
        1, 3, cIPCtlrContinuousControllerSetting(CC_INPUT_LEVEL, 2, 0, 0, 50000, false, 0, true, true));
    // Both edits go out before the first request is answered: once the
    // status has changed, it holds both.
    QTRY_VERIFY_WITH_TIMEOUT(!mObserver->receivedPayloads(4188 + 5).isEmpty(), WAIT_MS);
    QByteArray source;
    // Each try sends a new request and keeps the answer, so source ends up holding the edited
    // status that the copies are compared with.
    QTRY_VERIFY_WITH_TIMEOUT((source = StatusOf("WC6 Manager 01")) != before, WAIT_MS);

    // True builds the "to" grid and false the "from" grid. The slot being mirrored, item 0 here,
    // cannot be chosen as its own target.
    std::unique_ptr<cGridSelectionTabsBackend> tabs(mirror->createIPSlotManagerGridSelection(true));
    QCOMPARE(tabs->title(), QStringLiteral("Copy Settings To Unit Manager Slots"));
    QCOMPARE(tabs->grids()->at(0)->items()->count(), 16);
    QVERIFY(!tabs->grids()->at(0)->items()->at(0)->property("selectable").toBool());

    // Items count from 0 and object names from 1, so 1, 4 and 8 are managers 02, 05 and 09.
    mirror->gridItemsChosen(0, QList<int>{1, 4, 8});
    QVERIFY(mirror->CopyPaste());
    QTRY_VERIFY_WITH_TIMEOUT(mirror->CopyPaste()->IsIdle(), WAIT_MS);
    for (const char* slot : {"WC6 Manager 02", "WC6 Manager 05", "WC6 Manager 09"})
        QTRY_COMPARE_WITH_TIMEOUT(StatusOf(slot), source, WAIT_MS);
    // Manager 03 was not chosen and must still differ; the "from" part below relies on that to be
    // a visible change.
    QVERIFY(StatusOf("WC6 Manager 03") != source);

    // "Copy From": slot 3 (unchanged) onto the mirror's own slot.
    std::unique_ptr<cGridSelectionTabsBackend> from(mirror->createIPSlotManagerGridSelection(false));
    QCOMPARE(from->title(), QStringLiteral("Copy Settings From Unit Manager Slot"));
    // In the "from" grid one item is chosen as the source: item 2 is manager 03, and manager 01 is
    // overwritten with its settings.
    mirror->gridItemChosen(0, 2, 0);
    QTRY_VERIFY_WITH_TIMEOUT(mirror->CopyPaste()->IsIdle(), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(StatusOf("WC6 Manager 01"), StatusOf("WC6 Manager 03"), WAIT_MS);
}

// ---------------------------------------------------------------- end to end

void tst_ControllerHub::emulatedDeviceConnects()
{
    const auto wc1 = nSystemManagerControllers::WC_1_TYPE;
    Select(wc1, 0);
    Hub()->setDevice(QStringLiteral("127.0.0.2"));
    // The holder must know the target before connections are allowed, so that the state change
    // below belongs to this device.
    QTRY_COMPARE_WITH_TIMEOUT(HolderTarget(wc1, 0), QStringLiteral("127.0.0.2"), WAIT_MS);
    cIPCStatusManager* slot = Hub()->StatusManager(wc1, 0);
    // Assigning alone must not connect, since connections are still inhibited from the start.
    QCOMPARE(slot->unitState(), int(IPC_NOT_CONNECTED));
    Hub()->setConnectionsInhibited(false);
    // A real connection to the emulated device, over the port set in initTestCase; the state comes
    // back from the holder through the hub.
    QTRY_COMPARE_WITH_TIMEOUT(slot->unitState(), int(IPC_CONNECTED), WAIT_MS);
    QVERIFY(slot->unitConnected());
    // Restores what initTestCase found: connections inhibited and the slot empty. The state must
    // then fall back by itself.
    Hub()->setConnectionsInhibited(true);
    Hub()->setDevice(QString());
    QTRY_COMPARE_WITH_TIMEOUT(slot->unitState(), int(IPC_NOT_CONNECTED), WAIT_MS);
}

// The test class needs a running startup object in its constructor, so it is started through
// RunOnStartup and not through a stock QtTest main.
ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_ControllerHub>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_controllerhub.moc"
