// The application's view of the unit's clock, against the real unit clock
// object (offline, no device) and a recording stand-in where the replies
// must be steered.
#include "AppTestSupport.h"
#include "TBNetTestSupport.h"
#include "audio/cUSBManager.h"
#include "clock/cDateTimeUIManager.h"
#include "system/cDateTimeManager.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {

void Settle()
{
    // One message can lead to another, and to posted Qt events, so polling and event delivery take
    // turns for five rounds instead of running once.
    for (int i = 0; i < 5; ++i) {
        Poll();
        QCoreApplication::sendPostedEvents();
    }
}

// "Date Time Manager" that keeps what it is sent and answers 257 only
// when told to.
class cClockStandIn : public cNetObject
{
public:
    // The registry name is the one the real clock uses in realUnitClock, so the view finds either
    // object in the same way.
    cClockStandIn() : cNetObject("Date Time Manager", 0, false, false) {}
    // Unregistered in this destructor's body, while the override and the lists it fills still
    // exist, so that no message is dispatched to a partly destroyed object.
    ~cClockStandIn() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        // Kept whole and not just by method: Reply needs the sender's handle later, and the cases
        // compare the payload.
        mReceived.push_back(message);
        mMethods << message.mMethod;
    }
    // Answers the message received last, whatever its method was. At least one message must have
    // been received, as back() on an empty vector is undefined.
    void Reply(const QByteArray& payload)
    {
        // This reference is used up before PostAndPoll, which can deliver a further request and so
        // move the vector's elements.
        const cTBNetMessage& request = mReceived.back();
        cTBNetMessage reply(UWORD(payload.size()));
        memcpy(reply.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        reply.mConnectionId = 0;
        reply.mDestination = request.mSource;
        reply.mSource = mHandle;
        reply.mMethod = M_REPLY_OK;
        PostAndPoll(reply);
        QCoreApplication::sendPostedEvents();
    }
    std::vector<cTBNetMessage> mReceived;
    QList<int> mMethods;
};

// The clock's seven-byte payload: the year in two bytes, high byte first, then one byte for each
// other part. 2026 is 0x07EA, so it starts with 07 EA.
QByteArray DateTime(int year, int month, int day, int hour, int minute, int second)
{
    QByteArray b;
    b.append(char(year >> 8)).append(char(year & 0xFF));
    for (int v : {month, day, hour, minute, second})
        b.append(char(v));
    return b;
}

} // namespace

class tst_DateTimeManager : public QObject
{
    Q_OBJECT
private slots:
    void firstReplyChecksThenRepliesEndBusy();
    void setSendsSetThenGet();
    void adjustCrossesTheYear();
    void refusedSets_data();
    void refusedSets();
    void liveUpdates();
    void realUnitClock();
};

void tst_DateTimeManager::firstReplyChecksThenRepliesEndBusy()
{
    cRegistryScope registry;
    cOfflineManagerServices services;
    cClockStandIn unit;
    cDateTimeUIManager view(services);
    Settle();
    QCOMPARE(unit.mMethods, QList<int>({257}));
    QVERIFY(view.IsUnitObjectFound());

    QSignalSpy changed(&view, &cDateTimeUIManager::timeChanged);
    unit.Reply(DateTime(2026, 3, 4, 5, 6, 7));
    QCOMPARE(changed.count(), 1);
    // The first accepted reply is journalled as "check" and not as "idle"; the later one below
    // ends with "idle".
    QCOMPARE(services.mJournal, QStringList({"check"}));
    QCOMPARE(view.year(), 2026);
    QCOMPARE(view.second(), 7);

    // Not asked for: dropped.
    unit.Reply(DateTime(2027, 1, 1, 0, 0, 0));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(view.year(), 2026);

    view.requestUpdatedTime();
    Poll();
    // Too short: dropped, still awaited.
    unit.Reply(DateTime(2027, 1, 1, 0, 0, 0).left(6));
    // Without its seventh byte, the seconds, the reply is ignored but the request stays open, so
    // the full reply that follows is accepted without asking again.
    QCOMPARE(changed.count(), 1);
    unit.Reply(DateTime(2028, 2, 29, 1, 2, 3));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(view.day(), 29);
    QCOMPARE(services.mJournal, QStringList({"check", "idle"}));
}

void tst_DateTimeManager::setSendsSetThenGet()
{
    cRegistryScope registry;
    cOfflineManagerServices services;
    cClockStandIn unit;
    cDateTimeUIManager view(services);
    Settle();
    // This empties the list of methods but not mReceived, which still holds the first 257 at index
    // 0. The set is therefore found at index 1.
    unit.mMethods.clear();
    view.setUnitDateTime(2026, 12, 31, 23, 59, 30);
    Settle();
    QCOMPARE(unit.mMethods, QList<int>({256, 257}));
    const cTBNetMessage& set = unit.mReceived[1];
    QCOMPARE(set.GetLength(), UWORD(7));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(set.GetDataBuffer()), 7), DateTime(2026, 12, 31, 23, 59, 30));
    QCOMPARE(services.mJournal, QStringList({"busy"}));
}

void tst_DateTimeManager::adjustCrossesTheYear()
{
    cRegistryScope registry;
    cOfflineManagerServices services;
    cClockStandIn unit;
    cDateTimeUIManager view(services);
    Settle();
    // The view needs a known time to add the hour to: 23:30 on 31 December 2026 becomes 00:30 on 1
    // January 2027.
    unit.Reply(DateTime(2026, 12, 31, 23, 30, 0));
    // Here the messages themselves are cleared, so the set is at index 0 and Reply then answers
    // the 257 after it.
    unit.mReceived.clear();
    view.adjustUnitTimeByHours(1);
    Settle();
    QCOMPARE(int(unit.mReceived.size()), 2);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(unit.mReceived[0].GetDataBuffer()), 7),
             DateTime(2027, 1, 1, 0, 30, 0));
    unit.Reply(DateTime(2027, 1, 1, 0, 30, 0));
    QCOMPARE(services.mJournal, QStringList({"check", "busy", "idle"}));
}

void tst_DateTimeManager::refusedSets_data()
{
    QTest::addColumn<bool>("unitPresent");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::newRow("object not found") << false << 6 << 1;
    QTest::newRow("30 February") << true << 2 << 30;
    QTest::newRow("month 13") << true << 13 << 1;
}

void tst_DateTimeManager::refusedSets()
{
    QFETCH(bool, unitPresent);
    QFETCH(int, month);
    QFETCH(int, day);
    cRegistryScope registry;
    cOfflineManagerServices services;
    // Null for the row without a unit object, so the uses of it below are guarded.
    std::unique_ptr<cClockStandIn> unit(unitPresent ? new cClockStandIn : nullptr);
    cRecordingLogger logger;
    cDateTimeUIManager view(services);
    Settle();
    QCOMPARE(view.IsUnitObjectFound(), unitPresent);
    if (unit)
        unit->mMethods.clear();
    view.setUnitDateTime(2026, month, day, 12, 0, 0);
    Settle();
    if (unit)
        QVERIFY(unit->mMethods.isEmpty());
    // A refused set still goes busy and then idle, which leaves the services free again. There is
    // no "check", since no reply was given.
    QCOMPARE(services.mJournal, QStringList({"busy", "idle"}));
    QVERIFY(!services.mBusy);
}

void tst_DateTimeManager::liveUpdates()
{
    cRegistryScope registry;
    cOfflineManagerServices services;
    cClockStandIn unit;
    cDateTimeUIManager view(services);
    Settle();
    QSignalSpy changed(&view, &cDateTimeUIManager::liveUpdatesActiveChanged);
    view.setLiveUpdatesActive(true);
    // Setting the same value again must not signal, hence one change after two calls.
    view.setLiveUpdatesActive(true);
    QCOMPARE(changed.count(), 1);
    QVERIFY(view.liveUpdatesActive());
    // The timer asks again.
    QTRY_VERIFY_WITH_TIMEOUT((Poll(), unit.mMethods.count(257) >= 2), 60000);
    view.setLiveUpdatesActive(false);
    QCOMPARE(changed.count(), 2);
}

void tst_DateTimeManager::realUnitClock()
{
    cRegistryScope registry;
    cOfflineManagerServices services;
    // Declared before the clock that holds its address, so it is destroyed after it.
    cUSBManager usb(nullptr, "Version 1.1");
    cRecordingLogger logger;
    cDateTimeManager unit("Date Time Manager", &usb);
    cDateTimeUIManager view(services);
    Settle();
    QCOMPARE(services.mJournal, QStringList({"check"}));
    QVERIFY(qAbs(QDateTime::fromString(view.unitTimeString(), Qt::TextDate)
                     .secsTo(QDateTime::currentDateTime())) < 5);
    // A date far from the present, so that a clock which did take it would fail the five-second
    // comparison below.
    view.setUnitDateTime(2025, 1, 2, 3, 4, 5);
    Settle();
    QCOMPARE(services.mJournal, QStringList({"check", "busy", "idle"}));
    // The desktop's unit keeps the computer's time (the page then reports
    // it kept), and its log says so rather than that a time was set.
    QVERIFY(qAbs(QDateTime::fromString(view.unitTimeString(), Qt::TextDate)
                     .secsTo(QDateTime::currentDateTime())) < 5);
    QVERIFY(!logger.Contains("Set new system time"));
    QVERIFY(logger.Contains("System time kept: 02/01/2025 03:04:05 not set"));
}

ZRM_TEST_GUILESS_MAIN(tst_DateTimeManager)

} // namespace ZRM_TOPIC

#include "tst_datetimemanager.moc"
