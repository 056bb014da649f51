/*
 * Checks that event reports are queued to the logger, numbered, kept and written in order,
 * whichever thread makes them. Some tests hold a logger on the test thread and deliver its queue
 * by hand, which makes each step exact. Others give the logger to a cEventLoggerController, where
 * it works on its own thread, so they wait for signals or delete the controller before they read
 * the log files. The shell command functions are checked here as well.
 */
#include "ShellCommands.h"
#include "TBNetTestSupport.h"
#include "TBNetTrace.h"
#include "cBaseEventLogger.h"
#include "cEventLoggerController.h"
#include "cFileEventLogger.h"
#include "cSyscallThread.h"
#include "TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace ZRM_TOPIC
{

// Drives a base logger on the test thread: reports are queued to the
// logger itself and delivered by Deliver().
class cDirectLogger : public cBaseEventLogger
{
public:
    // Runs the queued calls of this logger right here and leaves other objects' events alone.
    // Until it is called, a report has no effect on the list.
    void Deliver() { QCoreApplication::sendPostedEvents(this, QEvent::MetaCall); }
    // Reads the list without a lock, which works because this logger lives on the test thread.
    QList<sTraceEvent> Events() const { return mEventList; }
};

class tst_EventLogger : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the tests. Queued connections can carry sTraceEvent only once its type is
    // registered.
    void initTestCase() { RegisterTraceEventMetaTypes(); }
    void twoThreadsKeepTheirOrder();
    void fullListDropsOldest();
    void priorListIsACopyAtRequestTime();
    void archiveWithNullPathAsksWithEmptyPath();
    void removeAllRestartsNumbering();
    void shellCommandsAreDesktopStubs();
    void errorTraceOnSyscallThreadReachesMainLogFile();
    void reportsQueuedAtShutdownAreWritten();
};

void tst_EventLogger::twoThreadsKeepTheirOrder()
{
    cEventLoggerController controller(new cBaseEventLogger);
    QList<sTraceEvent> received;
    // With this as the context object the lambda runs on the test thread, so the list needs no
    // lock.
    connect(controller.Logger(), &cBaseEventLogger::EventOccurred, this,
            [&received](const sTraceEvent& e) { received << e; });

    constexpr int PER_THREAD = 300;
    // The text is a temporary that is gone when the call returns, while the logger handles the
    // report later. The logger therefore has to take a copy during the call.
    auto report = [](const char* prefix) {
        for (int i = 0; i < PER_THREAD; ++i)
            cEventLogger::Instance()->EventLoggerReportEvent(
                QByteArray(prefix).append(QByteArray::number(i)).constData());
    };
    QThread* a = QThread::create(report, "a");
    QThread* b = QThread::create(report, "b");
    a->start();
    b->start();
    QVERIFY(a->wait(60000) && b->wait(60000));
    delete a;
    delete b;
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2 * PER_THREAD, 60000);

    // Holds the next number expected from each thread. The two may interleave freely, but "a17"
    // must come after "a16", while the sequence runs from 0 to 599 over both.
    int next[2] = {0, 0};
    for (int i = 0; i < received.size(); ++i) {
        const QByteArray text(received.at(i).mText);
        const int which = text.startsWith('a') ? 0 : 1;
        QCOMPARE(text.mid(1).toInt(), next[which]++);
        QCOMPARE(SLONG(received.at(i).mSequence), i);
        QCOMPARE(int(received.at(i).mLevel), int(EventLogger::EVENT_LOG_DIAGNOSTIC));
        QCOMPARE(received.at(i).mValue, -1);
    }
}

// The list holds 1000 events. With 999 it is not full, the 1000th fills it, and the 1001st pushes
// out the oldest, so texts and sequence numbers then run from 1 to 1000.
void tst_EventLogger::fullListDropsOldest()
{
    cDirectLogger logger;
    for (int i = 0; i < 999; ++i)
        logger.EventLoggerReportHistory(QByteArray::number(i).constData());
    logger.Deliver();
    QVERIFY(!logger.CheckIfMaxReached());
    logger.EventLoggerReportHistory("999");
    logger.Deliver();
    QVERIFY(logger.CheckIfMaxReached());
    logger.EventLoggerReportHistory("1000");
    logger.Deliver();
    QVERIFY(logger.CheckIfMaxReached());
    const QList<sTraceEvent> events = logger.Events();
    QCOMPARE(events.size(), 1000);
    QCOMPARE(QByteArray(events.first().mText), QByteArray("1"));
    QCOMPARE(events.first().mSequence, ULONG(1));
    QCOMPARE(events.last().mSequence, ULONG(1000));
}

// The request takes its place in the queue between two reports. One Deliver handles all three, yet
// the list sent must hold only "one", although the logger has both at the end.
void tst_EventLogger::priorListIsACopyAtRequestTime()
{
    cDirectLogger logger;
    QList<QList<sTraceEvent>> lists;
    QList<UWORD> addresses;
    connect(&logger, &cBaseEventLogger::SendPriorEventList, this,
            [&](const QList<sTraceEvent>& list, UWORD c, UWORD h, UWORD m) {
                lists << list;
                addresses << c << h << m;
            });
    logger.EventLoggerReportNotification("one");
    // The three numbers must come back unchanged with the list, as they tell where the answer
    // goes.
    logger.RequestPriorEventList(3, 44, 4097);
    logger.EventLoggerReportErrorEvent("two");
    logger.Deliver();
    QCOMPARE(lists.size(), 1);
    QCOMPARE(lists.first().size(), 1);
    QCOMPARE(QByteArray(lists.first().first().mText), QByteArray("one"));
    QCOMPARE(addresses, QList<UWORD>({3, 44, 4097}));
    QCOMPARE(logger.Events().size(), 2);
}

void tst_EventLogger::archiveWithNullPathAsksWithEmptyPath()
{
    cDirectLogger logger;
    QSignalSpy spy(&logger, &cBaseEventLogger::ArchiveEventLogsSignal);
    // The spy is read without a Deliver, so the signal has to be emitted within the call. The null
    // pointer must arrive as an empty string that is not null.
    logger.ArchiveEventLogs(nullptr);
    QCOMPARE(spy.size(), 1);
    const QString path = spy.first().first().toString();
    QVERIFY(path.isEmpty() && !path.isNull());
}

void tst_EventLogger::removeAllRestartsNumbering()
{
    QTemporaryDir work;
    cEventLoggerController controller(
        new cFileEventLogger(QDir(work.filePath("logs")), "Test.log", QDir(work.filePath("export"))));
    cBaseEventLogger* logger = controller.Logger();
    QList<sTraceEvent> received;
    connect(logger, &cBaseEventLogger::EventOccurred, this,
            [&received](const sTraceEvent& e) { received << e; });
    // The logger emits from its own thread: count on this thread through a
    // queued connection rather than a QSignalSpy, whose list the emitting
    // thread would fill while this one reads it.
    int cleared = 0;
    connect(logger, &cBaseEventLogger::EventLogsCleared, this, [&cleared]() { ++cleared; });

    logger->EventLoggerReportHistory("before 0");
    logger->EventLoggerReportHistory("before 1");
    // Queued behind the two reports above, so the clean-up meets them already logged.
    logger->PermanentlyRemoveAllLogs();
    // Waiting here makes sure that "after" is reported once the numbering has started again.
    QTRY_COMPARE_WITH_TIMEOUT(cleared, 1, 60000);
    // The clean-up's own "Removed ... dump files" diagnostic is the first
    // event of the new numbering.
    logger->EventLoggerReportHistory("after");
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty() && QByteArray(received.last().mText) == "after",
                             60000);
    QList<QByteArray> afterClear;
    // Skips what came before the clean-up: collecting starts at the first "Removed " text and then
    // takes each later event. The text is joined with its number, as in "after#1".
    for (const sTraceEvent& e : received)
        if (afterClear.size() || QByteArray(e.mText).startsWith("Removed "))
            afterClear << QByteArray(e.mText) + "#" + QByteArray::number(SLONG(e.mSequence));
    QCOMPARE(afterClear.size(), 2);
    QVERIFY(afterClear.at(0).endsWith("#0"));
    QCOMPARE(afterClear.at(1), QByteArray("after#1"));
}

void tst_EventLogger::shellCommandsAreDesktopStubs()
{
    // The starting values differ from the expected ones, so the checks show that the call really
    // sets the exit code and clears the old output.
    int exitCode = 0;
    QString output = "stale", error;
    QVERIFY(!RunShellCommand("reboot", &exitCode, &output, &error));
    QCOMPARE(exitCode, 1);
    QVERIFY(output.isEmpty());
    QCOMPARE(error, QString("RunShellCommand only supported on Linux"));
    QVERIFY(!RunShellCommand("reboot"));

    exitCode = 0;
    error.clear();
    QVERIFY(!GetShellCommandOutput(&exitCode, &output, &error, 3));
    QCOMPARE(exitCode, 1);
    QCOMPARE(error, QString("RunShellCommand only supported on Linux"));
    QVERIFY(!CheckShellCommand(3, false));
    QVERIFY(StartRunShellCommandChildProcess());
}

// Follows an error trace from a tick on the syscall thread through the logger thread into the
// file, and checks the whole line as written.
void tst_EventLogger::errorTraceOnSyscallThreadReachesMainLogFile()
{
    QTemporaryDir work;
    const QString logs = work.filePath("logs");
    {
        // Made with new so that the test can choose when it ends: after the runtime has stopped
        // and the probe is gone, but before the file is read.
        auto* controller = new cEventLoggerController(
            new cFileEventLogger(QDir(logs), "Main.log", QDir(work.filePath("export"))));
        cRuntimeScope runtime;
        cProbeObject* probe = nullptr;
        QAtomicInt traced = 0;
        {
            cSyscallPollLocker lock;
            probe = new cProbeObject("Tracing Probe", 1, true);
            probe->mOnTick = [&traced] {
                // The probe may tick many times; the atomic exchange from 0 to 1 lets only the
                // first tick trace.
                if (traced.testAndSetOrdered(0, 1))
                    TRACE_ERR("disk %s is full", "D7");
            };
        }
        runtime.Start();
        QTRY_COMPARE_WITH_TIMEOUT(int(traced), 1, 60000);
        // Stops the ticks before the probe is deleted, as its lambda refers to a local variable.
        runtime.Stop();
        {
            cSyscallPollLocker lock;
            delete probe;
        }
        // Ends the logger thread, which writes what is pending.
        delete controller;
    }
    QFile file(logs + "/Main.log");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    // A line holds the date, the time to the millisecond, the level and text, a tab, the source
    // position as a file link, and two numbers. The multiline option lets ^ and $ match at each
    // line, since the log may hold other entries.
    const QRegularExpression line(
        "^\\w+ \\w+ \\d+ \\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3} :: ERROR: disk D7 is full\\t\\(file:///"
        "[^\\n]*tst_eventlogger\\.cpp:\\d+:\\) :: 2 :: -1$",
        QRegularExpression::MultilineOption);
    QVERIFY2(line.match(content).hasMatch(), qPrintable(content));
}

// The controller is deleted while many of the 3000 reports may still be queued. Its destructor
// must let the logger write them before the thread ends, and Instance must be null afterwards.
void tst_EventLogger::reportsQueuedAtShutdownAreWritten()
{
    QTemporaryDir work;
    auto* controller = new cEventLoggerController(
        new cFileEventLogger(QDir(work.filePath("logs")), "Main.log", QDir(work.filePath("export"))));
    for (int i = 0; i < 3000; ++i)
        cEventLogger::Instance()->EventLoggerReportHistory("late");
    delete controller;
    QVERIFY(!cEventLogger::Instance());

    int lines = 0;
    // Adds up the matches over the files in the folder, so the count does not depend on the
    // reports being in a single file.
    for (const QString& name : QDir(work.filePath("logs")).entryList(QDir::Files)) {
        QFile file(work.filePath("logs/" + name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The pattern runs to the line end, so an entry that was cut short is not counted.
        lines += file.readAll().count(" :: late :: 0 :: -1\n");
    }
    QCOMPARE(lines, 3000);
}

ZRM_TEST_GUILESS_MAIN(tst_EventLogger)

} // namespace ZRM_TOPIC

#include "tst_eventlogger.moc"
