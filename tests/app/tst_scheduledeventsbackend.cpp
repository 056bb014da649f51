// The scheduled-events backend offline on the in-process unit: the rows
// fill from the links' sync, an edit reaches the unit's "Scheduled Events
// Manager" and a change there reaches the row, the row texts, and scene
// names kept current.
#include "PageTestSupport.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "cKVBox.h"
#include "scenes/cScheduledEventManager.h"
#include "scenes/cScheduledEventsManagerBackend.h"
#include "scenes/cSceneManagerBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <memory>

namespace ZRM_TOPIC
{

namespace
{
// Upper limit for each wait, 60000 ms being one minute. The QTRY macros poll while running the Qt
// event loop and go on as soon as their condition holds, so a passing run does not spend this
// time.
constexpr int WAIT_MS = 60000;

// Builds the expected record in the unit's own form. Type 1 recalls a scene and type 2 a track, as
// the edits below show. The days are two-letter names in one string, so "MoFr" sets mDays[0] and
// mDays[4], and an empty string sets no day.
cScheduledEvent Event(bool active, bool once, int type, int number, int channel, const QString& days, int h, int m,
                      int s)
{
    // The order fixes the meaning of the mDays index: Monday is 0 and Sunday is 6.
    static const char* const NAMES[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    cScheduledEvent e;
    e.mActive = active;
    e.mOnce = once;
    e.mType = ULONG(type);
    e.mNumber = UWORD(number);
    e.mChannel = channel;
    for (int d = 0; d < 7; ++d)
        e.mDays[d] = days.contains(NAMES[d]);
    e.mHour = UBYTE(h);
    e.mMinute = UBYTE(m);
    e.mSecond = UBYTE(s);
    return e;
}

// The row as an event record, for comparing with the unit's.
cScheduledEvent RowEvent(const cScheduledEventBackend& row)
{
    return row.Event();
}
} // namespace

// The slots share one system manager and one unit, and QtTest runs them in the order declared
// here. Events are cleared only at the start and the end, so each test keeps to its own event
// numbers: 0 and 49, 3, 11, then 20 and 21. SendToUnit() plays the other client, updateEvent()
// plays the page, and UnitEvent() and Row() read the two sides that have to agree.
class tst_ScheduledEventsBackend : public QObject
{
    Q_OBJECT
public:
    explicit tst_ScheduledEventsBackend(cSystemStartup& startup) : mStartup(startup) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rowsFillFromTheSync();
    void editsTravelBothWays();
    void editsOfNoTarget_data();
    void editsOfNoTarget();
    void texts_data();
    void texts();
    void renamedSceneRefreshesItsRows();

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    // Asked of the manager on each use and not stored, because a reconnect can bring a new
    // backend. For the same reason a Row() pointer must not be kept across Connect().
    cScheduledEventsManagerBackend* Backend() const { return Manager()->scheduledEventsManager(); }
    cScheduledEventBackend* Row(int i) const { return Backend()->events()->at(i); }
    cScheduledEvent UnitEvent(int i) const
    {
        // The lock is held until the event has been copied into the return value, so the caller
        // compares a copy after the lock is released.
        cSyscallPollLocker lock;
        return Manager()->UnitCore()->GetScheduledEventManager()->GetEvent(i);
    }
    // Sends event i to the unit's manager as another client would.
    void SendToUnit(int i, const cScheduledEvent& event);
    void Connect();
    // Every event empty on the unit, and inactive without a target in the
    // rows (a row keeps the number and channel of a type-0 event).
    void ResetEvents();

    cSystemStartup& mStartup;
    // Its handle is the source of the messages from SendToUnit(), so it must exist before any such
    // call. It is created and destroyed under the poll lock.
    std::unique_ptr<cProbeObject> mClient;
};

void tst_ScheduledEventsBackend::Connect()
{
    Manager()->runOffline();
    // Both waits come before the backend is used: first the connection, then the end of the busy
    // phase.
    QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
    QVERIFY(Backend());
    // The loops over 50 events and the use of 49 as the last index rest on this count.
    QCOMPARE(Backend()->events()->count(), 50);
}

void tst_ScheduledEventsBackend::initTestCase()
{
    QVERIFY(Manager());
    Connect();
    {
        // The block releases the lock before ResetEvents(), which waits with the event loop
        // running.
        cSyscallPollLocker lock;
        mClient.reset(new cProbeObject("Events Test Client", 4));
    }
    ResetEvents();
}

void tst_ScheduledEventsBackend::ResetEvents()
{
    // All events are sent first and waited for afterwards, so the waits overlap.
    for (int i = 0; i < 50; ++i)
        SendToUnit(i, cScheduledEvent());
    // The unit's event must equal a default record, while the row is checked only for being
    // inactive and for negative scene and track numbers, which mean no target.
    for (int i = 0; i < 50; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(UnitEvent(i) == cScheduledEvent() && !Row(i)->isActive() && Row(i)->sceneNumber() < 0
                                     && Row(i)->trackNumber() < 0,
                                 WAIT_MS);
}

void tst_ScheduledEventsBackend::cleanupTestCase()
{
    // The offline unit's events outlive the test: leave them empty.
    ResetEvents();
    {
        cSyscallPollLocker lock;
        mClient.reset();
    }
    Manager()->disconnectFromUnit();
    QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
}

void tst_ScheduledEventsBackend::SendToUnit(int i, const cScheduledEvent& event)
{
    cSyscallPollLocker lock;
    // The event is packed as the message body, then the header is filled in. The method number
    // carries the index, so event 3 goes out as EVENT_BASE + 3. The index is not checked here;
    // callers pass 0 to 49.
    cTBNetMessage m;
    event.SetLengthAndPackMessage(m);
    m.mConnectionId = LOCAL_CONNECTION;
    m.mDestination = Manager()->UnitCore()->GetScheduledEventManager()->GetHandle();
    m.mSource = mClient->GetHandle();
    m.mMethod = UWORD(cScheduledEventManager::EVENT_BASE + i);
    SyscallSendMessage(m);
}

// Events set on the unit while no backend exists show in the rows of the
// next connection's backend without any request from the page.
void tst_ScheduledEventsBackend::rowsFillFromTheSync()
{
    // The first and last index are used, with differing type, channel, days and time, so a row
    // filled from the wrong event would show.
    const cScheduledEvent first = Event(true, false, 1, 12, 0, "MoFr", 7, 30, 0);
    const cScheduledEvent last = Event(true, true, 2, 5, 1, "Su", 22, 0, 59);
    SendToUnit(0, first);
    SendToUnit(49, last);
    // The unit must hold the event before the connection is dropped, or the next sync would have
    // nothing to deliver.
    QTRY_VERIFY_WITH_TIMEOUT(UnitEvent(49) == last, WAIT_MS);
    Manager()->disconnectFromUnit();
    QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    {
        cSyscallPollLocker lock;
        mClient.reset();
    }
    Connect();
    {
        cSyscallPollLocker lock;
        // Made again because later tests call SendToUnit().
        mClient.reset(new cProbeObject("Events Test Client", 4));
    }
    QTRY_VERIFY_WITH_TIMEOUT(RowEvent(*Row(0)) == first, WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(RowEvent(*Row(49)) == last, WAIT_MS);
    for (int i = 0; i < 50; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(RowEvent(*Row(i)) == UnitEvent(i), WAIT_MS);
}

// An edit on the page reaches the unit; a change made on the unit by
// someone else reaches the row. An event number out of range does nothing.
void tst_ScheduledEventsBackend::editsTravelBothWays()
{
    // After the index come active, once, the seven days from Monday, scene, track, channel, hour,
    // minute and second. Scene 4 with track -1 becomes type 1, number 4.
    Backend()->updateEvent(3, true, false, true, false, true, false, false, false, true, 4, -1, 0, 8, 5, 9);
    const cScheduledEvent edited = Event(true, false, 1, 4, 0, "MoWeSu", 8, 5, 9);
    // Checked without waiting: the row takes the edit within the call, and only the unit's copy
    // needs time.
    QVERIFY(RowEvent(*Row(3)) == edited);
    QTRY_VERIFY_WITH_TIMEOUT(UnitEvent(3) == edited, WAIT_MS);

    // Created after the edit, so that the edit's own signal is not counted.
    QSignalSpy changed(Row(3), &cScheduledEventBackend::eventChanged);
    const cScheduledEvent fromUnit = Event(true, true, 2, 7, 1, "Tu", 18, 0, 0);
    SendToUnit(3, fromUnit);
    QTRY_VERIFY_WITH_TIMEOUT(RowEvent(*Row(3)) == fromUnit, WAIT_MS);
    QVERIFY(changed.count() >= 1);
    // Scene and track exclude each other: a type 2 event gives its number as the track and -1 as
    // the scene.
    QCOMPARE(Row(3)->trackNumber(), 7);
    QCOMPARE(Row(3)->sceneNumber(), -1);

    // The values just below and just above the valid range 0 to 49, and one far outside.
    for (int outside : {-1, 50, 1000})
        Backend()->updateEvent(outside, true, true, true, true, true, true, true, true, true, 1, -1, 0, 1, 1, 1);
    QVERIFY(RowEvent(*Row(3)) == fromUnit);
    QTRY_VERIFY_WITH_TIMEOUT(UnitEvent(3) == fromUnit, WAIT_MS);
}

// What the dialog's OK sends with neither scene nor track, and with
// "Disabled".
void tst_ScheduledEventsBackend::editsOfNoTarget_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("once");
    QTest::addColumn<int>("scene");
    QTest::addColumn<int>("track");
    QTest::addColumn<int>("type");
    QTest::newRow("neither scene nor track") << true << false << -1 << -1 << 0;
    QTest::newRow("disabled keeps its scene") << false << false << 20 << -1 << 1;
    QTest::newRow("track on Mono2") << true << true << -1 << 9 << 2;
}

void tst_ScheduledEventsBackend::editsOfNoTarget()
{
    QFETCH(bool, active);
    QFETCH(bool, once);
    QFETCH(int, scene);
    QFETCH(int, track);
    QFETCH(int, type);
    // Starts from a scene event with every day set, and waits for it on the unit, so that a type
    // of 0 found later must come from the second edit.
    Backend()->updateEvent(11, true, true, true, true, true, true, true, true, true, 2, -1, 0, 1, 2, 3);
    QTRY_VERIFY_WITH_TIMEOUT(UnitEvent(11).mType == 1, WAIT_MS);
    Backend()->updateEvent(11, active, once, true, false, false, false, false, false, false, scene, track, 1, 6, 7, 8);
    // The row already holds the edit, so equality means that the unit has caught up.
    QTRY_VERIFY_WITH_TIMEOUT(UnitEvent(11) == RowEvent(*Row(11)), WAIT_MS);
    const cScheduledEvent unit = UnitEvent(11);
    QCOMPARE(int(unit.mType), type);
    QCOMPARE(unit.mActive, active);
    QCOMPARE(unit.mOnce, once);
    QCOMPARE(int(unit.mHour), 6);
    QCOMPARE(Row(11)->trackOrSceneString().isEmpty(), type == 0);
    // The channel follows only a track choice.
    QCOMPARE(int(unit.mChannel), type == 2 ? 1 : 0);
}

void tst_ScheduledEventsBackend::texts_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("once");
    QTest::addColumn<QString>("days");
    QTest::addColumn<int>("scene");
    QTest::addColumn<int>("track");
    QTest::addColumn<QString>("activeText");
    QTest::addColumn<QString>("daysText");
    QTest::addColumn<QString>("targetText");
    const QString all = "MoTuWeThFrSaSu";
    // Inactive wins over once. Scene numbers count from 0 but show from 1, so scene 4 reads
    // "Preset 5", while track 3 stays "Track 3". Seven days or none have texts of their own;
    // otherwise each unset day becomes two hyphens, so "Sa" alone gives ten hyphens, "Sa" and two
    // more.
    QTest::newRow("inactive") << false << true << all << 4 << -1 << "Inactive" << "Every day" << "Preset 5 (Lobby)";
    QTest::newRow("once") << true << true << "" << 5 << -1 << "Once" << "No days" << "Preset 6";
    QTest::newRow("repeat") << true << false << "MoWeSu" << -1 << 3 << "Repeat" << "Mo--We------Su"
                            << "Track 3 (<Track deleted>)";
    QTest::newRow("nothing") << true << false << "Sa" << -1 << -1 << "Repeat" << "----------Sa--" << "";
}

void tst_ScheduledEventsBackend::texts()
{
    QFETCH(bool, active);
    QFETCH(bool, once);
    QFETCH(QString, days);
    QFETCH(int, scene);
    QFETCH(int, track);
    QFETCH(QString, activeText);
    QFETCH(QString, daysText);
    QFETCH(QString, targetText);
    // Scene 4 has data and a name, scene 5 data and none.
    Manager()->sceneManager()->sceneBackends()->at(4)->Update("Lobby", "", false, true, false);
    Manager()->sceneManager()->sceneBackends()->at(5)->Update("", "", false, true, false);
    // A separate row on the stack, not one from events(), so the texts can be compared right after
    // the update without waiting for the unit.
    cScheduledEventBackend row(*Backend(), 0, nullptr);
    row.updateEvent(active, once, days.contains("Mo"), days.contains("Tu"), days.contains("We"), days.contains("Th"),
                    days.contains("Fr"), days.contains("Sa"), days.contains("Su"), scene, track, 0, 8, 5, 9);
    QCOMPARE(row.isActiveString(), activeText);
    // Each part is padded to two digits, and the text starts with a space: 8, 5, 9 gives "
    // 08:05:09".
    QCOMPARE(row.timeString(), QStringLiteral(" 08:05:09"));
    QCOMPARE(row.daysString(), daysText);
    QCOMPARE(row.trackOrSceneString(), targetText);
}

// A new name for scene 4, through the unit, refreshes the rows that recall
// it.
void tst_ScheduledEventsBackend::renamedSceneRefreshesItsRows()
{
    cSceneBackend* scene = Manager()->sceneManager()->sceneBackends()->at(4);
    scene->store();
    QTRY_VERIFY_WITH_TIMEOUT(scene->hasData(), WAIT_MS);
    // Two rows recall the same scene and differ only in the hour, which shows that the refresh
    // does not stop at the first match.
    Backend()->updateEvent(20, true, false, true, true, true, true, true, true, true, 4, -1, 0, 9, 0, 0);
    Backend()->updateEvent(21, true, false, true, true, true, true, true, true, true, 4, -1, 0, 10, 0, 0);
    QSignalSpy first(Row(20), &cScheduledEventBackend::eventChanged);
    QSignalSpy second(Row(21), &cScheduledEventBackend::eventChanged);
    scene->setNameFromUI("Great Hall");
    // The signal counts below are read without another wait, so the rows must have been refreshed
    // by the time the name list shows the new name.
    QTRY_COMPARE_WITH_TIMEOUT(Manager()->sceneManager()->SceneNames()->sceneNameForIndex(4), QString("Great Hall"),
                              WAIT_MS);
    QVERIFY(first.count() >= 1);
    QVERIFY(second.count() >= 1);
    QCOMPARE(Row(20)->trackOrSceneString(), QStringLiteral("Preset 5 (Great Hall)"));
    QCOMPARE(Row(21)->trackOrSceneString(), QStringLiteral("Preset 5 (Great Hall)"));
}

// QTEST_MAIN would default-construct the test class, but this one needs a cSystemStartup, so
// RunOnStartup is used to run it.
ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_ScheduledEventsBackend>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_scheduledeventsbackend.moc"
