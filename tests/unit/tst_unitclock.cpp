// The unit's clock object and its real-time-clock driver.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cUSBManager.h"
#include "system/cDateTimeManager.h"
#include "system/cDateTimeUSBDriver.h"
#include "TestMain.h"

#include <QDateTime>
#include <QtTest>

#include <ctime>

namespace ZRM_TOPIC
{

namespace {

// Records what would have set the system clock.
class cRecordingClock : public cSystemClock
{
public:
    // The list stays the caller's and must outlive this object. The fixture below ensures that by
    // declaring its list ahead of the clock manager.
    explicit cRecordingClock(QList<QDateTime>* set) : mSet(set) {}
    bool SetSystemTime(const QDateTime& localTime) override
    {
        mSet->append(localTime);
        return true;
    }
    QList<QDateTime>* mSet;
};

// Copies the payload as it stands, without checking length or contents, so that refusedSetTime can
// send malformed commands through the same path as valid ones.
cTBNetMessage SetTime(UWORD destination, const QByteArray& payload)
{
    cTBNetMessage message(UWORD(payload.size()));
    memcpy(message.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    message.mConnectionId = 0;
    message.mDestination = destination;
    message.mSource = 1;
    message.mMethod = cDateTimeManager::M_SET_DATE_TIME;
    return message;
}

// Packs the seven-byte payload with the year high byte first: 2026 is 0x07EA, so it starts 07 EA.
// Out-of-range parts such as month 13 pass through unchanged.
QByteArray DateTimeBytes(int year, int month, int day, int hour, int minute, int second)
{
    return Bytes({year >> 8, year & 0xFF, month, day, hour, minute, second});
}

} // namespace

class tst_UnitClock : public QObject
{
    Q_OBJECT
private slots:
    void answersTimeRequest();
    void setTimeWritesClock();
    void desktopClockLeavesHostAlone();
    void refusedSetTime_data();
    void refusedSetTime();
    void readRequestAndReply();
};

// The member order matters, because members are built top down and destroyed bottom up. The
// manager takes the device's address, and the clock takes the manager and the list. The logger
// comes before the clock so that it catches what the clock logs while it is being built.
struct sClockFixture {
    cRegistryScope mRegistry;
    cFakeUSBDevice mDevice;
    cUSBManager mManager{"/dev/fake", "Version 1.1", &mDevice};
    QList<QDateTime> mSet;
    cRecordingLogger mLogger;
    cDateTimeManager mClock{"Date Time Manager", &mManager, new cRecordingClock(&mSet)};
    cProbeObject mRequester{"Requester", 1};
};

void tst_UnitClock::answersTimeRequest()
{
    sClockFixture f;
    QVERIFY(f.mLogger.Contains("RTC system time is "));
    // Building the clock has already set the system time once. Later checks count from this one
    // entry.
    QCOMPARE(f.mSet.size(), 1);

    cTBNetMessage request(0);
    request.mConnectionId = 0;
    request.mDestination = f.mClock.GetHandle();
    request.mSource = f.mRequester.GetHandle();
    request.mMethod = cDateTimeManager::M_GET_DATE_TIME;
    // The reply carries whole seconds, so at 12:00:05.800 it may say 12:00:05. A second of slack
    // on either side absorbs that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    PostAndPoll(request);

    QCOMPARE(int(f.mRequester.mReceived.size()), 1);
    const cTBNetMessage& reply = f.mRequester.mReceived.front();
    QCOMPARE(reply.mMethod, UWORD(M_REPLY_OK));
    // Two bytes of year and one each for month, day, hour, minute and second.
    QCOMPARE(reply.GetLength(), UWORD(7));
    QCOMPARE(reply.mSource, f.mClock.GetHandle());
    const QDateTime told(QDate(reply.GetDataBufferUWORD(0), reply.GetDataBufferUBYTE(2), reply.GetDataBufferUBYTE(3)),
                         QTime(reply.GetDataBufferUBYTE(4), reply.GetDataBufferUBYTE(5), reply.GetDataBufferUBYTE(6)));
    QVERIFY(told >= before && told <= QDateTime::currentDateTime().addSecs(1));
}

void tst_UnitClock::setTimeWritesClock()
{
    sClockFixture f;
    // Forgets the packets recorded so far, so that the count below covers the set command alone.
    f.mDevice.ClearPackets();
    PostAndPoll(SetTime(f.mClock.GetHandle(), DateTimeBytes(2026, 12, 31, 23, 59, 30)));

    const QList<QByteArray> packets = f.mDevice.Packets(cDateTimeUSBDriver::RTC_COMMAND);
    QCOMPARE(packets.size(), 1);
    // Time and date go out low byte first: 1E 3B 17 is 30 s, 59 min, 23 h, and 1F 0C EA 07 is day
    // 31, month 12, year 0x07EA = 2026. The fourth byte is 0 here and 1 in a read request.
    QCOMPARE(packets.first(), Bytes({0x00, 0x0C, 0x12, 0x00, 0x1E, 0x3B, 0x17, 0x00, 0x1F, 0x0C, 0xEA, 0x07}));
    QCOMPARE(f.mSet.last(), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 30), Qt::LocalTime));
    QVERIFY(f.mLogger.Contains("Set new system time: 31/12/2026 23:59:30 "));
    // The fixture starts with a read pending, as readRequestAndReply shows. After the set the
    // driver is idle, and the write was the one clock packet sent.
    QCOMPARE(f.mClock.GetDriver()->GetRequestState(), int(cDateTimeUSBDriver::IDLE));
}

void tst_UnitClock::desktopClockLeavesHostAlone()
{
    cRegistryScope registry;
    cUSBManager manager(nullptr, "Version 1.1");
    cRecordingLogger logger;
    // No system clock object is passed, unlike in the fixture, so the manager's default applies.
    cDateTimeManager clock("Date Time Manager", &manager);
    const time_t before = time(nullptr);
    PostAndPoll(SetTime(clock.GetHandle(), DateTimeBytes(2001, 1, 1, 0, 0, 0)));
    // The unit keeps its time, and logs no new one.
    QVERIFY(!logger.Contains("Set new system time"));
    QVERIFY(logger.Contains("System time kept: 01/01/2001 00:00:00 not set"));
    // Had the host been set to 2001, the time would now lie before the earlier sample.
    QVERIFY(time(nullptr) >= before);
    QVERIFY(QDate::currentDate().year() > 2001);
}

void tst_UnitClock::refusedSetTime_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("3 bytes") << Bytes({0x07, 0xEA, 12});
    // Each part fits its usual range on its own, so the date must be checked as a whole.
    QTest::newRow("30 February") << DateTimeBytes(2026, 2, 30, 12, 0, 0);
    QTest::newRow("hour 24") << DateTimeBytes(2026, 1, 1, 24, 0, 0);
    QTest::newRow("month 13") << DateTimeBytes(2026, 13, 1, 0, 0, 0);
}

void tst_UnitClock::refusedSetTime()
{
    QFETCH(QByteArray, payload);
    sClockFixture f;
    f.mDevice.ClearPackets();
    PostAndPoll(SetTime(f.mClock.GetHandle(), payload));
    // A refused time reaches neither clock: no packet goes to the device and no entry is added to
    // the list.
    QVERIFY(f.mDevice.Packets(cDateTimeUSBDriver::RTC_COMMAND).isEmpty());
    QCOMPARE(f.mSet.size(), 1); // only the one at start
    QVERIFY(!f.mLogger.Contains("Set new system time"));

    // Still answers.
    cTBNetMessage request(0);
    request.mConnectionId = 0;
    request.mDestination = f.mClock.GetHandle();
    request.mSource = f.mRequester.GetHandle();
    request.mMethod = cDateTimeManager::M_GET_DATE_TIME;
    PostAndPoll(request);
    QCOMPARE(int(f.mRequester.mReceived.size()), 1);
    QCOMPARE(f.mRequester.mReceived.front().GetLength(), UWORD(7));
}

void tst_UnitClock::readRequestAndReply()
{
    // The read marked at start goes out with the next exchange; its reply
    // fills the two words.
    sClockFixture f;
    QCOMPARE(f.mClock.GetDriver()->GetRequestState(), int(cDateTimeUSBDriver::READ_REQUESTED));
    // The reply must be queued before USBStart, because the exchange that sends the request also
    // collects the answer.
    f.mDevice.QueueReply(cDateTimeUSBDriver::RTC_COMMAND, Bytes({0x1E, 0x3B, 0x17, 0x00, 0x1F, 0x0C, 0xEA, 0x07}));
    f.mManager.USBStart();
    const QList<QByteArray> packets = f.mDevice.Packets(cDateTimeUSBDriver::RTC_COMMAND);
    QCOMPARE(packets.size(), 1);
    // The same twelve-byte layout as a set, with the eight time and date bytes left zero.
    QCOMPARE(packets.first(), Bytes({0x00, 0x0C, 0x12, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The bytes 1E 3B 17 00 are read low byte first, which gives 0x00173B1E. The date word is
    // built the same way from the next four.
    QCOMPARE(f.mClock.GetDriver()->GetTimeWord(), ULONG(0x00173B1E));
    QCOMPARE(f.mClock.GetDriver()->GetDateWord(), ULONG(0x07EA0C1F));
    QCOMPARE(f.mClock.GetDriver()->GetRequestState(), int(cDateTimeUSBDriver::IDLE));
}

ZRM_TEST_GUILESS_MAIN(tst_UnitClock)

} // namespace ZRM_TOPIC

#include "tst_unitclock.moc"
