// "Scheduled Events Manager" on the in-process unit with a clock set by
// the test and ticks given by hand: events firing on their days and
// times, once events, ties, clock changes, tracks, the message and status
// forms, refusals, and the events kept across a restart or lost with
// damaged storage.

#include "ParamWriteWatch.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "scenes/cScheduledEventManager.h"
#include "scenes/cUnitSceneManager.h"
#include "TestMain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace
{
// Event i is set and subscribed to at EVENT + i, with i from 0 to 49.
constexpr UWORD EVENT = cScheduledEventManager::EVENT_BASE;
// Probe parameters the tests subscribe on.
constexpr UWORD GOT_SCENE = 0x1000;
constexpr UWORD GOT_TRACK = 0x1001;
// statusRoundTrip also uses GOT_EVENT + 1, so a new probe parameter must not take 0x1002 + 1.
constexpr UWORD GOT_EVENT = 0x1002;
// A Monday.
const QDate MONDAY(2026, 12, 14);

// Polls until the system builder is idle, with a poll before and after for messages that are still
// queued. The loop gives up after 20000 rounds without reporting it, and the null check allows a
// call while no builder exists.
void Settle()
{
    Poll();
    for (int i = 0; i < 20000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
        Poll();
    Poll();
}

// "Mo Tu ..." or "all" to day flags.
cScheduledEvent Event(bool once, int type, int number, const QString& days, const QTime& at, int channel = 0)
{
    // The order is that of mDays, Monday at index 0. Days are found as substrings, so "MoWeSu"
    // sets flags 0, 2 and 6 and needs no separators.
    static const char* const NAMES[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    cScheduledEvent e;
    e.mActive = true;
    e.mOnce = once;
    e.mType = ULONG(type);
    e.mNumber = UWORD(number);
    e.mChannel = channel;
    for (int d = 0; d < 7; ++d)
        e.mDays[d] = days == "all" || days.contains(NAMES[d]);
    e.mHour = UBYTE(at.hour());
    e.mMinute = UBYTE(at.minute());
    e.mSecond = UBYTE(at.second());
    return e;
}

// The event's own packer makes the bytes, so expected payloads and sent messages share one layout:
// version at byte 0, type at 3, channel at 6, hour, minute and second at 14 to 16.
QByteArray Form(const cScheduledEvent& e)
{
    cTBNetMessage m;
    e.SetLengthAndPackMessage(m);
    return Payload(m);
}

// The 17-byte form with chosen bytes replaced.
QByteArray Patched(const cScheduledEvent& e, int offset, char value)
{
    QByteArray bytes = Form(e);
    bytes[offset] = value;
    return bytes;
}

// Day 0 is MONDAY and day 7 the Monday after. The format follows the text because
// QTime::fromString gives an invalid time when milliseconds are present in only one of the two.
QDateTime On(int dayOffset, const QString& time)
{
    return QDateTime(MONDAY.addDays(dayOffset), QTime::fromString(time, time.contains('.') ? "hh:mm:ss.zzz" : "hh:mm:ss"));
}
} // namespace

// Each test runs on a freshly built box. Messages go in through Send, time moves only when mNow is
// assigned and ticks are given, and what the manager sends out is collected by probe objects and
// read back with Got.
class tst_ScheduledEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recallReachesTheSceneManager();
    void schedules_data();
    void schedules();
    void onceEventTellsEverySubscriber();
    void trackEventStartsPlayback();
    void messageVersions();
    void statusRoundTrip();
    void refusals_data();
    void refusals();
    void restartKeepsTheEvents();
    void damagedStorageResetsTheEvents();

private:
    void Build();
    void Destroy();
    cScheduledEventManager* Events() const { return mBox->GetScheduledEventManager(); }
    void Send(UWORD method, const QByteArray& payload);
    // Subscribes the probe's parameter to (object, sourceMethod).
    void Watch(cProbeObject& probe, const char* object, UWORD sourceMethod, UWORD probeMethod, bool sync = false);
    // Sets the clock and runs one check (25 ticks).
    void CheckAt(const QDateTime& now);
    void Tick(int ticks);
    QList<QByteArray> Got(const cProbeObject& probe, UWORD method) const;

    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<cRegistryScope> mScope;
    std::unique_ptr<cKVBox> mBox;
    // Sender of every message posted through Send, and subscriber to the scene recalls.
    std::unique_ptr<cProbeObject> mClient;
    std::unique_ptr<cRecordingLogger> mLogger;
    // The manager's clock reads this member at each call, so assigning it is enough to change the
    // time.
    QDateTime mNow;
};

void tst_ScheduledEvents::initTestCase()
{
    // Every expected weekday in these tests counts from this date, so a wrong one is caught before
    // any test runs.
    QCOMPARE(MONDAY.dayOfWeek(), 1);
    mData.reset(new QTemporaryDir());
    QVERIFY(mData->isValid());
    cFileLocations::SetUnitDataRoot(mData->path());
}

void tst_ScheduledEvents::init()
{
    // Events stored by the previous test would otherwise be loaded by the new box, and tests such
    // as refusals compare against default events.
    QDir(cFileLocations::DataDirectory()).removeRecursively();
    QDir(cFileLocations::PersistentDataDirectory()).removeRecursively();
    mLogger.reset(new cRecordingLogger());
    mScope.reset(new cRegistryScope(true));
    // Set before Build, because the clock installed there returns this value as soon as it is
    // asked.
    mNow = On(0, "06:00:00");
    Build();
}

void tst_ScheduledEvents::cleanup()
{
    // Takes down the reverse of init: the box and client go while the registry scope and the
    // logger still exist.
    Destroy();
    mScope.reset();
    mLogger.reset();
}

void tst_ScheduledEvents::Build()
{
    {
        cSyscallPollLocker lock;
        mBox.reset(new cKVBox(nullptr));
        mClient.reset(new cProbeObject("Event Test Client", 64));
        // The clock captures this fixture and not a time, so a manager made by a later Build
        // follows the same mNow.
        Events()->SetClock([this] { return mNow; });
    }
    Settle();
    // Destroy discards the client along with the box, so the subscription has to be made again on
    // every Build.
    Watch(*mClient, "Scheduled Events Manager", cScheduledEventManager::SCENE_RECALL_OUT, GOT_SCENE);
}

// Leaves the data folders alone; only init empties them. Destroy followed by Build is therefore a
// restart with the stored events in place.
void tst_ScheduledEvents::Destroy()
{
    cSyscallPollLocker lock;
    mClient.reset();
    mBox.reset();
    Settle();
}

// The message carries mClient as its source, so replies come back to mClient and it counts as the
// sender of the change. Settling first lets the caller check results at once.
void tst_ScheduledEvents::Send(UWORD method, const QByteArray& payload)
{
    PostAndPoll(Message(Events()->GetHandle(), mClient->GetHandle(), method, payload));
    Settle();
}

// With sync set the source also sends its present value on subscribing, as messageVersions
// expects. Without it the probe hears only of later changes, so counts start at zero.
void tst_ScheduledEvents::Watch(cProbeObject& probe, const char* object, UWORD sourceMethod, UWORD probeMethod,
                                bool sync)
{
    cNetObject* source = gRegistryRouter->FindObjectByName(object);
    QVERIFY2(source, object);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, source->GetHandle(), 0, probe.GetHandle(), probeMethod,
                                sourceMethod, 0, sync ? 1 : 0));
    Settle();
}

// All ticks see the same mNow. Messages they cause are delivered by the Settle after the locked
// block, so a probe has them when this returns.
void tst_ScheduledEvents::Tick(int ticks)
{
    {
        cSyscallPollLocker lock;
        for (int i = 0; i < ticks; ++i)
            Events()->ActionTick();
    }
    Settle();
}

void tst_ScheduledEvents::CheckAt(const QDateTime& now)
{
    mNow = now;
    // A full check's worth of ticks keeps the manager's count aligned for the next call. A test
    // that gives fewer has to make up the rest, as recallReachesTheSceneManager does with 24 and
    // then 1.
    Tick(cScheduledEventManager::TICKS_PER_CHECK);
}

// Payloads come in order of arrival and stay in the probe, so counts add up over a test until
// mReceived is cleared.
QList<QByteArray> tst_ScheduledEvents::Got(const cProbeObject& probe, UWORD method) const
{
    QList<QByteArray> got;
    for (const cTBNetMessage& m : probe.mReceived)
        if (m.mMethod == method)
            got << Payload(m);
    return got;
}

// A repeating Monday event, through the real link: the scene manager
// recalls it and logs the recall, once per Monday and on no other day.
void tst_ScheduledEvents::recallReachesTheSceneManager()
{
    Send(EVENT + 5, Form(Event(false, 1, 11, "Mo", QTime(8, 0, 0))));
    CheckAt(On(0, "07:59:59"));
    mNow = On(0, "08:00:00.300");
    // One tick short of a check: the event is already due by the clock, yet nothing may be
    // recalled until the last tick.
    Tick(cScheduledEventManager::TICKS_PER_CHECK - 1);
    QCOMPARE(mLogger->Count("Preset Recall: "), 0);
    Tick(1);
    QCOMPARE(mBox->GetUnitSceneManager()->GetLastRecalledScene(), UWORD(11));
    QCOMPARE(mLogger->Count("Preset Recall: "), 1);
    // The log counts presets from 1, so scene 11 appears as 12.
    QVERIFY(mLogger->Contains("Preset Recall: 12"));
    // Days 1 to 6 are Tuesday to Sunday and add no recall. Day 7 is Monday again and adds one,
    // although two of its checks come after 08:00:00, which makes 2 in all.
    for (int day = 1; day <= 7; ++day) {
        CheckAt(On(day, "07:59:59"));
        CheckAt(On(day, "08:00:00.200"));
        CheckAt(On(day, "08:00:02"));
    }
    QCOMPARE(mLogger->Count("Preset Recall: "), 2);
}

// events: "index once type number days hh:mm:ss"; steps: "day hh:mm:ss[.zzz]
// scenes", the scenes the manager sends out at that check ("-" none).
void tst_ScheduledEvents::schedules_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("repeating, Mondays only")
        << QStringList{"0 0 1 4 Mo 08:00:00"}
        << QStringList{"0 07:59:59 -", "0 08:00:00.400 4", "0 08:00:01 -", "0 08:30:00 -", "1 07:59:59 -",
                       "1 08:00:01 -", "3 08:00:01 -", "6 08:00:01 -", "7 07:59:59 -", "7 08:00:00.100 4"};
    QTest::newRow("once fires once")
        << QStringList{"2 1 1 6 Mo 08:00:00"}
        << QStringList{"0 08:00:00.200 6", "0 08:00:03 -", "7 07:59:59 -", "7 08:00:01 -"};
    // Events 3 and 7 are due at the same second. Event 3 sends scene 10, and scene 20 is dropped,
    // not sent by a later check.
    QTest::newRow("tie goes to the lower index")
        << QStringList{"7 0 1 20 Mo 08:00:00", "3 0 1 10 Mo 08:00:00"}
        << QStringList{"0 07:59:00 -", "0 08:00:00 10", "0 08:00:00 -", "0 08:00:05 -"};
    // Going back from 09:00 to 07:00 sends nothing by itself, but 08:00 then comes round a second
    // time and fires again on the same day.
    QTest::newRow("clock set back")
        << QStringList{"0 0 1 4 Mo 08:00:00"}
        << QStringList{"0 08:00:00.200 4", "0 09:00:00 -", "0 07:00:00 -", "0 07:59:59.900 -", "0 08:00:00.300 4"};
    // The clock goes from Monday 07:59:50 straight to Tuesday 09:00:00. Neither Monday's 08:00 nor
    // Tuesday's 08:30 is made up for; the next event sent is Tuesday's 10:00.
    QTest::newRow("jump past midnight")
        << QStringList{"0 0 1 4 Mo 08:00:00", "1 0 1 9 Tu 10:00:00", "2 0 1 7 Tu 08:30:00"}
        << QStringList{"0 07:59:50 -", "1 09:00:00 -", "1 09:59:59 -", "1 10:00:00.100 9"};
    // An ordinary step over midnight, half a second long, must still fire an event set for
    // 00:00:00 of the new day.
    QTest::newRow("midnight of the next day")
        << QStringList{"4 0 1 2 Tu 00:00:00"}
        << QStringList{"0 23:59:59.800 -", "1 00:00:00.300 2", "1 00:00:01 -"};
    // Both 08:00:00 and 08:00:30 lie between the checks at 07:59 and 09:00. Only the earlier is
    // sent, and the check at 09:00:05 does not bring the other.
    QTest::newRow("late check fires the first only")
        << QStringList{"0 0 1 1 Mo 08:00:00", "1 0 1 2 Mo 08:00:30"}
        << QStringList{"0 07:59:00 -", "0 09:00:00 1", "0 09:00:05 -"};
    // A type-0 event is due like any other and sends nothing.
    QTest::newRow("type 0 sends nothing")
        << QStringList{"0 0 0 3 all 08:00:00", "1 0 1 5 Mo 08:00:01"}
        << QStringList{"0 07:00:00 -", "0 08:00:00.200 -", "0 08:00:01.200 5", "1 08:00:01.200 -"};
}

void tst_ScheduledEvents::schedules()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, steps);
    // Gives the manager an earlier check on the same Monday while no event is stored. Rows whose
    // first step is already past 08:00:00 need it to have a time to count from.
    CheckAt(On(0, "00:00:10"));
    for (const QString& line : events) {
        const QStringList f = line.split(' ');
        cScheduledEvent e = Event(f[1] == "1", f[2].toInt(), f[3].toInt(), f[4], QTime::fromString(f[5], "hh:mm:ss"));
        Send(UWORD(EVENT + f[0].toInt()), Form(e));
    }
    for (const QString& step : steps) {
        const QStringList f = step.split(' ');
        // Cleared at each step so that a scene sent at one check is not counted again at the next.
        mClient->mReceived.clear();
        CheckAt(On(f[0].toInt(), f[1]));
        QStringList sent;
        // The scene number is sent high byte first: bytes 00 14 read as 20.
        for (const QByteArray& p : Got(*mClient, GOT_SCENE))
            sent << QString::number((uchar(p[0]) << 8) | uchar(p[1]));
        // Joining makes a surplus recall fail too: "1,2" does not equal the expected "1".
        QCOMPARE(sent.join(','), f[2] == "-" ? QString() : f[2]);
    }
}

// A once event fires, turns inactive in storage and tells every mirror
// of its parameter, then never fires again.
void tst_ScheduledEvents::onceEventTellsEverySubscriber()
{
    cProbeObject other("Event Test Mirror", 4);
    Watch(*mClient, "Scheduled Events Manager", EVENT + 9, GOT_EVENT);
    Watch(other, "Scheduled Events Manager", EVENT + 9, GOT_EVENT);
    const cScheduledEvent once = Event(true, 1, 30, "Mo", QTime(8, 0, 0));
    Send(EVENT + 9, Form(once));
    // The sender is not told back its own change; the other mirror is.
    QCOMPARE(Got(*mClient, GOT_EVENT).size(), 0);
    QCOMPARE(Got(other, GOT_EVENT), QList<QByteArray>{Form(once)});
    other.mReceived.clear();
    CheckAt(On(0, "08:00:00.250"));
    cScheduledEvent inactive = once;
    inactive.mActive = false;
    // This change is the manager's own, so the client that set the event is told as well. Only the
    // active flag differs; days and time are kept.
    QCOMPARE(Got(*mClient, GOT_EVENT), QList<QByteArray>{Form(inactive)});
    QCOMPARE(Got(other, GOT_EVENT), QList<QByteArray>{Form(inactive)});
    QVERIFY(Events()->GetEvent(9) == inactive);
    QCOMPARE(Got(*mClient, GOT_SCENE).size(), 1);
    CheckAt(On(7, "07:00:00"));
    CheckAt(On(7, "08:00:01"));
    QCOMPARE(Got(*mClient, GOT_SCENE).size(), 1);
    // The probe is a local while the box lives on until cleanup, so it is unregistered before it
    // goes out of scope.
    cSyscallPollLocker lock;
    other.Unregister();
}

void tst_ScheduledEvents::trackEventStartsPlayback()
{
    Watch(*mClient, "Playback Manager", 0x1006, GOT_TRACK);
    Send(EVENT + 0, Form(Event(false, 2, 0x0203, "Mo", QTime(8, 0, 0), 1)));
    CheckAt(On(0, "08:00:00.100"));
    // The payload is the channel, 01, then the track number 0x0203 high byte first. No scene
    // recall may go out with it.
    QCOMPARE(Got(*mClient, GOT_TRACK), QList<QByteArray>{QByteArray::fromHex("010203")});
    QCOMPARE(Got(*mClient, GOT_SCENE).size(), 0);
}

// Version 1 has no channel byte and keeps the stored channel; version 2
// sets it. A new subscriber gets the event's 17-byte form.
void tst_ScheduledEvents::messageVersions()
{
    const cScheduledEvent v2 = Event(false, 2, 17, "MoWeSu", QTime(13, 14, 15), 1);
    Send(EVENT + 3, Form(v2));
    QVERIFY(Events()->GetEvent(3) == v2);
    // Packed with channel 0, then cut down to version 1 by removing byte 6. The expected channel 1
    // can therefore come only from the version-2 event stored before.
    QByteArray v1 = Form(Event(true, 2, 18, "Tu", QTime(1, 2, 3), 0));
    v1.remove(6, 1);
    v1[0] = 1;
    QCOMPARE(v1.size(), 16);
    Send(EVENT + 3, v1);
    cScheduledEvent expected = Event(true, 2, 18, "Tu", QTime(1, 2, 3), 1);
    QVERIFY(Events()->GetEvent(3) == expected);
    Watch(*mClient, "Scheduled Events Manager", EVENT + 3, GOT_EVENT, true);
    QCOMPARE(Got(*mClient, GOT_EVENT), QList<QByteArray>{Form(expected)});
}

// Method 11 answers 851 bytes, version 1 and each event in its version-2
// form; method 10 takes it back and tells the mirrors only of events that
// differ.
void tst_ScheduledEvents::statusRoundTrip()
{
    Send(EVENT + 49, Form(Event(false, 1, 499, "Fr", QTime(23, 59, 59))));
    Send(M_ALL_GET_CURRENT_STORE, QByteArray());
    const QList<QByteArray> replies = Got(*mClient, M_REPLY_OK);
    QCOMPARE(replies.size(), 1);
    const QByteArray status = replies[0];
    // One version byte and 50 events of 17 bytes: 1 + 50 * 17 = 851. Event 49 is thus the last 17
    // bytes.
    QCOMPARE(status.size(), 851);
    QCOMPARE(status.left(2), QByteArray::fromHex("0102"));
    QCOMPARE(status.right(17), Form(Event(false, 1, 499, "Fr", QTime(23, 59, 59))));

    Watch(*mClient, "Scheduled Events Manager", EVENT + 0, GOT_EVENT);
    // A parameter of its own keeps event 49's messages apart from event 0's.
    Watch(*mClient, "Scheduled Events Manager", EVENT + 49, GOT_EVENT + 1);
    QByteArray changed = status;
    changed.replace(1, 17, Form(Event(true, 1, 2, "all", QTime(6, 0, 0))));
    Send(M_ALL_SET_CURRENT_STORE, changed);
    QVERIFY(Events()->GetEvent(0) == Event(true, 1, 2, "all", QTime(6, 0, 0)));
    // Unlike a single event message, a status is reported to its sender too: mClient sent it and
    // still hears of event 0. Event 49 came back unchanged and stays silent.
    QCOMPARE(Got(*mClient, GOT_EVENT).size(), 1);
    QCOMPARE(Got(*mClient, GOT_EVENT + 1).size(), 0);
}

// Each row is sent as a status (method 10) or as event 0's message; the
// events afterwards are compared with what was stored before.
void tst_ScheduledEvents::refusals_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("payload");
    // How many events from the start of a status are stored before the bad one stops it. A refused
    // single event stores none.
    QTest::addColumn<int>("eventsTaken");
    const cScheduledEvent e = Event(true, 1, 7, "Th", QTime(9, 30, 0));
    QByteArray good = QByteArray(1, 1);
    for (int i = 0; i < 50; ++i)
        good += Form(e);
    QByteArray middle = good;
    // Offset 1 + 17 * 2 = 35 is the version byte of the third event, so the first two are taken.
    middle[1 + 17 * 2] = 7;
    QTest::newRow("status: empty") << int(M_ALL_SET_CURRENT_STORE) << QByteArray() << 0;
    QTest::newRow("status: version 2") << int(M_ALL_SET_CURRENT_STORE) << QByteArray(good).replace(0, 1, "\x02") << 0;
    QTest::newRow("status: cut in the first event") << int(M_ALL_SET_CURRENT_STORE) << good.left(10) << 0;
    // 1 + 17 * 3 + 16 = 68 bytes hold three whole events and a fourth that lacks its last byte.
    QTest::newRow("status: cut in the fourth event") << int(M_ALL_SET_CURRENT_STORE) << good.left(1 + 17 * 3 + 16)
                                                     << 3;
    QTest::newRow("status: unknown version in the middle") << int(M_ALL_SET_CURRENT_STORE) << middle << 2;
    QTest::newRow("status: hour 25 in the second event")
        << int(M_ALL_SET_CURRENT_STORE) << QByteArray(good).replace(1 + 17, 17, Patched(e, 14, 25)) << 1;
    QTest::newRow("event: hour 25") << int(EVENT) << Patched(e, 14, 25) << 0;
    QTest::newRow("event: minute 60") << int(EVENT) << Patched(e, 15, 60) << 0;
    QTest::newRow("event: second 60") << int(EVENT) << Patched(e, 16, 60) << 0;
    QTest::newRow("event: type 3") << int(EVENT) << Patched(e, 3, 3) << 0;
    QTest::newRow("event: version 3") << int(EVENT) << Patched(e, 0, 3) << 0;
    // One byte short for its version: version 2 needs 17 bytes, version 1 needs 16.
    QTest::newRow("event: 16 bytes of version 2") << int(EVENT) << Form(e).left(16) << 0;
    QTest::newRow("event: 15 bytes of version 1") << int(EVENT) << Patched(e, 0, 1).left(15) << 0;
    QTest::newRow("event: empty") << int(EVENT) << QByteArray() << 0;
}

void tst_ScheduledEvents::refusals()
{
    QFETCH(int, method);
    QFETCH(QByteArray, payload);
    QFETCH(int, eventsTaken);
    cProbeObject other("Event Test Mirror", 4);
    Watch(other, "Scheduled Events Manager", EVENT + 0, GOT_EVENT);
    Send(UWORD(method), payload);
    const cScheduledEvent e = Event(true, 1, 7, "Th", QTime(9, 30, 0));
    // Checks both sides of the cut: events before the bad one equal the sent event, and those from
    // it onwards do not.
    for (int i = 0; i < 50; ++i)
        QVERIFY2((Events()->GetEvent(i) == e) == (i < eventsTaken), qPrintable(QString::number(i)));
    // A refused event is not passed on to the other mirrors.
    QCOMPARE(Got(other, GOT_EVENT).size(), eventsTaken > 0 ? 1 : 0);
    cSyscallPollLocker lock;
    other.Unregister();
}

void tst_ScheduledEvents::restartKeepsTheEvents()
{
    const cScheduledEvent e = Event(false, 2, 40, "SaSu", QTime(20, 15, 0), 1);
    Send(EVENT + 27, Form(e));
    Destroy();
    Build();
    QVERIFY(Events()->GetEvent(27) == e);
    // The neighbour must still be a default event, which shows that the stored one came back at
    // its own index.
    QVERIFY(Events()->GetEvent(26) == cScheduledEvent());
}

// The manager alone on a storage file of its own: a broken sentinel after
// a restart resets all 50 events; intact ones keep them.
void tst_ScheduledEvents::damagedStorageResetsTheEvents()
{
    // The box has a manager of the same name, so it goes before the standalone one is made.
    Destroy();
    QTemporaryDir dir;
    const cScheduledEvent e = Event(true, 1, 3, "all", QTime(12, 0, 0));
    // Three passes over one file: the first stores the events, the second finds them intact and
    // then damages the file, the third finds defaults. The end of each pass destroys manager and
    // storage, in that order, and so acts as the restart.
    for (int damage = 0; damage < 3; ++damage) {
        cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, damage == 0, false);
        cSyscallPollLocker lock;
        cScheduledEventManager events("Scheduled Events Manager", storage);
        if (damage == 0) {
            for (int i = 0; i < 50; ++i) {
                cTBNetMessage m;
                e.SetLengthAndPackMessage(m);
                m.mMethod = UWORD(EVENT + i);
                m.mConnectionId = 0;
                m.mSource = 1;
                // Handed straight to the manager, as there is no box here to deliver posted
                // messages.
                events.EntrypointMessage(m);
            }
            continue;
        }
        if (damage == 1) {
            // Intact: every event is back.
            for (int i = 0; i < 50; ++i)
                QVERIFY(events.GetEvent(i) == e);
            // The end sentinel follows the begin word and the 50 records.
            UBYTE* raw = const_cast<UBYTE*>(storage.GetStartAddress());
            // The begin word takes 2 bytes and each stored record 28, so the sentinel starts at 2
            // + 50 * 28 = 1402. Flipping every bit changes the byte whatever it held.
            raw[2 + 50 * 28] ^= 0xFF;
            continue;
        }
        for (int i = 0; i < 50; ++i)
            QVERIFY(events.GetEvent(i) == cScheduledEvent());
    }
    // Restores the box that init made, so cleanup starts from its usual state.
    Build();
}

ZRM_TEST_GUILESS_MAIN(tst_ScheduledEvents)

} // namespace ZRM_TOPIC

#include "tst_scheduledevents.moc"
