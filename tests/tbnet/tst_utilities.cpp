// Duration formatting, the profiling entry, and quitting on termination
// signals.
#include "TBNetTestSupport.h"
#include "cHeavyProfile.h"
#include "cUnixSignalManager.h"
#include "TestMain.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/ioctl.h>

namespace ZRM_TOPIC
{

// Compares durations as text, drives single profile entries and the shared profile instance by
// hand, and raises real signals in its own process. The two formatters are checked through data
// tables. Misuse of an entry is seen through a recording logger, which has to exist before the
// entry's End is called. The signal test looks first at the bytes waiting in the manager's
// descriptor, then lets an event loop act on them.
class tst_Utilities : public QObject
{
    Q_OBJECT
private slots:
    void longTimeToString_data();
    void longTimeToString();
    void nanoSecondTimeToString_data();
    void nanoSecondTimeToString();
    void entryEndWithoutStartOnlyTraces();
    void entryTimesAndOverlaps();
    void mainThreadIsTheFirstOneSet();
    // Last: it leaves the process's signal handlers installed.
    void terminationSignalQuitsAndUser1IsSwallowed();
};

void tst_Utilities::longTimeToString_data()
{
    QTest::addColumn<qlonglong>("milliseconds");
    QTest::addColumn<QString>("text");
    // 86400000 + 3600000 + 60000 + 1000 + 1. The LL suffix matters in these tables: QTest requires
    // the value's type to match the qlonglong column.
    QTest::newRow("day, hour, minute, second, ms") << 90061001LL << "1days 1hours 1min 1sec 1ms";
    QTest::newRow("below a second") << 999LL << "999ms";
    // The milliseconds are written even when they are 0, while larger parts that are 0 are left
    // out.
    QTest::newRow("one second") << 1000LL << "1sec 0ms";
    QTest::newRow("zero") << 0LL << "0ms";
    QTest::newRow("weeks, gaps skipped") << 2LL * 604800000 + 60000 << "2weeks 1min 0ms";
}

void tst_Utilities::longTimeToString()
{
    QFETCH(qlonglong, milliseconds);
    QFETCH(QString, text);
    QCOMPARE(cHeavyProfile::ConvertLongTimeToString(long(milliseconds)), text);
}

void tst_Utilities::nanoSecondTimeToString_data()
{
    QTest::addColumn<qlonglong>("nanoseconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("us and ns") << 1500LL << "1us 500ns";
    QTest::newRow("below a us") << 999LL << "999ns";
    // 60 s + 1 s + 1 ms + 1 us + 1 ns, counted in nanoseconds.
    QTest::newRow("every part") << 61001001001LL << "1min 1sec 1ms 1us 1ns";
    // 7200 s: minutes are the largest unit here, so they run past 59.
    QTest::newRow("hours stay minutes") << 7200000000000LL << "120min 0ns";
}

void tst_Utilities::nanoSecondTimeToString()
{
    QFETCH(qlonglong, nanoseconds);
    QFETCH(QString, text);
    QCOMPARE(cHeavyProfile::ConvertNanoSecondTimeToString(nanoseconds), text);
}

void tst_Utilities::entryEndWithoutStartOnlyTraces()
{
    cRecordingLogger logger;
    cHeavyProfile::cHeavyProfileEntry entry;
    entry.End(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(logger.Contains("End called before start"));
    QCOMPARE(entry.GetTotal(), qint64(0));
    QCOMPARE(entry.GetMaximum(), qint64(0));
    QCOMPARE(entry.GetStarts(), qint64(0));
}

void tst_Utilities::entryTimesAndOverlaps()
{
    cRecordingLogger logger;
    cHeavyProfile::cHeavyProfileEntry entry;
    QVERIFY(entry.Start());
    QVERIFY(!entry.Start()); // still open: an overlapping start
    QCOMPARE(entry.GetOverlappingStarts(), qint64(1));
    // End takes the end time as an argument, so an end 5 s ahead gives a long interval without
    // waiting for it.
    const qint64 later = QDateTime::currentMSecsSinceEpoch() + 5000;
    entry.End(later);
    QVERIFY(entry.GetLast() >= 5000);
    // One interval has been measured, so last, total and minimum are the same number.
    QCOMPARE(entry.GetTotal(), entry.GetLast());
    QCOMPARE(entry.GetMinimum(), entry.GetLast());
    // One start time per thread: the second End has none left.
    entry.End(later);
    QVERIFY(logger.Contains("End called before start"));
    // The overlapping start counts as a start too, though it returned false.
    QCOMPARE(entry.GetStarts(), qint64(2));
}

void tst_Utilities::mainThreadIsTheFirstOneSet()
{
    cHeavyProfile* profile = cHeavyProfile::Instance();
    QCOMPARE(cHeavyProfile::Instance(), profile);
    profile->SetMainThread();
    // Starts as true, so the check below fails if the other thread never stored its answer.
    bool otherIsMain = true;
    QThread* other = QThread::create([&]() {
        profile->SetMainThread();
        otherIsMain = profile->IsMainThread();
    });
    other->start();
    // Once wait returns the lambda has ended, so the plain bool can be read without a lock.
    other->wait();
    delete other;
    QVERIFY(!otherIsMain);
    QVERIFY(profile->IsMainThread());
    QVERIFY(!profile->Start("Section"));
    QCOMPARE(profile->RecordConstructor("cClass"), QString("cClass"));
    cHeavyProfile::DeleteInstance();
}

void tst_Utilities::terminationSignalQuitsAndUser1IsSwallowed()
{
    cUnixSignalManager manager;
    QCOMPARE(cUnixSignalManager::SetUpUnixHandler(), 0);

    // The handler runs before raise returns.
    raise(SIGUSR1);
    // FIONREAD gives the number of unread bytes. Starting from -1 shows that the 0 came from
    // ioctl.
    int waiting = -1;
    QCOMPARE(ioctl(cUnixSignalManager::SignalFileDescriptor[1], FIONREAD, &waiting), 0);
    QCOMPARE(waiting, 0);

    raise(SIGTERM);
    QCOMPARE(ioctl(cUnixSignalManager::SignalFileDescriptor[1], FIONREAD, &waiting), 0);
    // One int is queued and stays unread until an event loop runs, so the signal isn't lost
    // although it came before the loop.
    QCOMPARE(waiting, int(sizeof(int)));
    QEventLoop loop;
    // Ends the loop with 1 if no quit comes within 10 s, which sets that case apart from the 0
    // that quit gives.
    QTimer::singleShot(10000, &loop, [&loop]() { loop.exit(1); });
    QCOMPARE(loop.exec(), 0); // left through QCoreApplication::quit
}

ZRM_TEST_GUILESS_MAIN(tst_Utilities)

} // namespace ZRM_TOPIC

#include "tst_utilities.moc"
