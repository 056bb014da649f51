/*
 * Checks how an event-log client puts together the events and archives a server sends it. Most
 * tests run without a server: they build messages by hand, pass them straight to the client's
 * EntrypointMessage and compare the signals or the written file with what is expected. Events are
 * told apart by their sequence numbers, which decide order, duplicates and what is dropped. The
 * last test links a real file logger, server and client on the syscall thread and follows the
 * events across a removal of all logs.
 */
#include "TBNetTestSupport.h"
#include "FullVolume.h"
#include "log/cEventLogClient.h"
#include "cEventLogServer.h"
#include "cFileEventLogger.h"
#include "cSyscallThread.h"
#include "TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

using namespace nEventLogMethods;

class tst_EventLogClient : public QObject
{
    Q_OBJECT

private slots:
    void deliversOnceAndInOrder_data();
    void deliversOnceAndInOrder();
    void eventsHeldForAnAbsentReplyAreCapped();
    void archiveParts();
    void archiveNotWrittenKeepsTheEarlierFile_data();
    void archiveNotWrittenKeepsTheEarlierFile();
    void mirrorsServerAcrossRemoveAll();
};

// Time and text are fixed by the number, so equal numbers give equal events. Negative numbers wrap
// round in the unsigned field, and the tests cast them back to SLONG to read them.
static sTraceEvent Event(int sequence)
{
    sTraceEvent event;
    event.mTime = QDateTime(QDate(2026, 1, 1), QTime(1, 2, 3));
    event.SetText(QByteArray("e") + QByteArray::number(sequence));
    event.mSequence = ULONG(sequence);
    return event;
}

static QList<int> Numbers(const QString& list)
{
    QList<int> numbers;
    // Skipping empty parts turns an empty text into an empty list, as "P1:" needs; otherwise it
    // would yield the number 0.
    for (const QString& n : list.split(',', Qt::SkipEmptyParts))
        numbers << n.toInt();
    return numbers;
}

// One step of a script: "P1:4,5" a prior part (last-part flag 1) with
// events 4 and 5, "N:6" a new event, "C" logs cleared, "T:4" a prior part
// whose payload ends inside its last event.
static cTBNetMessage Step(const QString& step)
{
    const QString kind = step.left(1);
    const QString body = step.section(':', 1);
    cTBNetMessage message;
    if (kind == "N") {
        const sTraceEvent event = Event(body.toInt());
        message.SetLength(event.PackTBNetMessageLength());
        event.PackTBNetMessage(message, 0);
        message.mMethod = M_NEW_EVENT;
    } else if (kind == "P" || kind == "T") {
        QList<sTraceEvent> events;
        // The whole size is added up first, since the message gets its length before anything is
        // packed into it.
        int size = PRIOR_PART_HEAD_BYTES;
        for (int n : Numbers(body)) {
            events << Event(n);
            size += events.last().PackTBNetMessageLength();
        }
        message.SetLength(UWORD(size));
        // The head is the last-part flag in byte 0 and the event count from byte 1. A "T" step
        // always carries the flag 1.
        message.SetDataBufferUBYTE(kind == "T" ? 1 : UBYTE(step.mid(1, 1).toInt()), 0);
        message.SetDataBufferUWORD(UWORD(events.size()), 1);
        UWORD offset = PRIOR_PART_HEAD_BYTES;
        // Packing returns the offset behind the event, which is where the next one starts.
        for (const sTraceEvent& e : events)
            offset = e.PackTBNetMessage(message, offset);
        // Cuts the last two bytes after packing. The count in the head still includes the last
        // event, which now runs past the end.
        if (kind == "T")
            message.SetLength(UWORD(size - 2));
        message.mMethod = M_PRIOR_EVENTS;
    } else if (kind == "C") {
        message.SetLength(0);
        message.mMethod = M_LOGS_CLEARED;
    }
    message.mConnectionId = 0;
    message.mSource = 1;
    return message;
}

void tst_EventLogClient::deliversOnceAndInOrder_data()
{
    // Entries in the last column start with p for a prior event, n for a new one and c for cleared
    // logs.
    QTest::addColumn<bool>("takeOld");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("delivered");

    // Events 2 and 3 arrive before the last part and are held. That part brings 2 itself, so the
    // held copy is dropped and 3 follows as new.
    QTest::newRow("event between parts comes after the last part unless held")
        << true << QStringList({"P0:0,1", "N:2", "N:3", "P1:2"})
        << QStringList({"p0", "p1", "p2", "n3"});
    QTest::newRow("held 5 and new 5 once")
        << true << QStringList({"P1:4,5", "N:5", "N:6"}) << QStringList({"p4", "p5", "n6"});
    // The skipped part still completes the prior events, so event 0 is passed on at once.
    QTest::newRow("old events skipped, 0 delivered")
        << false << QStringList({"P1:-3,-2,-1", "N:0"}) << QStringList({"n0"});
    QTest::newRow("old events taken")
        << true << QStringList({"P1:-3,-2,-1", "N:0"}) << QStringList({"p-3", "p-2", "p-1", "n0"});
    QTest::newRow("empty prior reply, then event 0")
        << true << QStringList({"P1:", "N:0"}) << QStringList({"n0"});
    QTest::newRow("prior part after completion ignored")
        << true << QStringList({"P1:1", "P1:2", "N:3"}) << QStringList({"p1", "n3"});
    // After the clear, 0 and 1 count as new although those numbers were delivered before.
    QTest::newRow("new numbering after remove-all")
        << true << QStringList({"P1:0,1,2", "N:3", "C", "N:0", "N:1"})
        << QStringList({"p0", "p1", "p2", "n3", "c", "n0", "n1"});
    // Event 7 is intact but dropped with the rest. The flag of the broken part does not count
    // either, as the next part is still accepted.
    QTest::newRow("overrunning part dropped whole")
        << true << QStringList({"T:7,8", "P1:1", "N:2"}) << QStringList({"p1", "n2"});
}

void tst_EventLogClient::deliversOnceAndInOrder()
{
    QFETCH(bool, takeOld);
    QFETCH(QStringList, script);
    QFETCH(QStringList, delivered);

    cRegistryScope registry;
    cRecordingLogger traces;
    cEventLogClient client("Client");
    // No builder here: only the take-old flag is set.
    client.LinkToServer("Event Log Server", takeOld, false);
    QStringList seen;
    // The messages are handled on this thread and the handlers run directly, so the list is
    // complete when the loop ends.
    connect(&client, &cEventLogClient::PriorEventsOccurred, this,
            [&seen](const QList<sTraceEvent>& events, bool) {
                for (const sTraceEvent& e : events)
                    seen << "p" + QString::number(SLONG(e.mSequence));
            });
    connect(&client, &cEventLogClient::EventOccurred, this,
            [&seen](const sTraceEvent& e) { seen << "n" + QString::number(SLONG(e.mSequence)); });
    connect(&client, &cEventLogClient::EventLogsCleared, this, [&seen] { seen << "c"; });

    for (const QString& step : script) {
        cTBNetMessage message = Step(step);
        client.EntrypointMessage(message);
    }
    QCOMPARE(seen, delivered);
    QVERIFY(client.PriorEventsComplete());
}

// A server that never answers the prior-event request: the client holds the
// newest events up to its cap and says once that it drops the rest; a late
// reply then delivers exactly those, in order.
void tst_EventLogClient::eventsHeldForAnAbsentReplyAreCapped()
{
    // With 25 events over the cap, 0 to 24 are dropped. The first one delivered is then number 25
    // and the last is CAP + 24.
    constexpr int CAP = cEventLogClient::MAX_PENDING_EVENTS;
    constexpr int EXTRA = 25;
    cRegistryScope registry;
    cRecordingLogger traces;
    cEventLogClient client("Client");
    client.LinkToServer("Event Log Server", true, false);
    QList<int> seen;
    connect(&client, &cEventLogClient::EventOccurred, this,
            [&seen](const sTraceEvent& e) { seen << int(e.mSequence); });

    for (int n = 0; n < CAP + EXTRA; ++n) {
        cTBNetMessage message = Step("N:" + QString::number(n));
        client.EntrypointMessage(message);
    }
    QCOMPARE(client.PendingEventCount(), CAP);
    QCOMPARE(traces.Count("the oldest are dropped"), 1);
    QVERIFY(seen.isEmpty());

    // An empty last part: it brings no events of its own and just releases the held ones.
    cTBNetMessage reply = Step("P1:");
    client.EntrypointMessage(reply);
    QCOMPARE(client.PendingEventCount(), 0);
    QCOMPARE(seen.size(), CAP);
    QCOMPARE(seen.first(), EXTRA);
    QCOMPARE(seen.last(), CAP + EXTRA - 1);
    QVERIFY(traces.Contains(QString("%1 new events dropped").arg(EXTRA).toStdString()));
}

void tst_EventLogClient::archiveParts()
{
    cRegistryScope registry;
    cRecordingLogger traces;
    cEventLogClient client("Client");
    QSignalSpy received(&client, &cEventLogClient::EventLogsReceived);

    // The first four bytes say how much is still to come after this part. "abc" with 3 remaining
    // and "def" with 0 make up one archive of six bytes.
    auto part = [](ULONG remaining, const QByteArray& data) {
        cTBNetMessage message{UWORD(ARCHIVE_PART_HEAD_BYTES + data.size())};
        message.SetDataBufferULONG(remaining, 0);
        memcpy(message.GetDataBuffer() + ARCHIVE_PART_HEAD_BYTES, data.constData(), size_t(data.size()));
        message.mMethod = M_ARCHIVE_PART;
        return message;
    };

    // No archive was asked for yet, so the part is reported in the log and gives no result signal.
    cTBNetMessage stray = part(0, "zz");
    client.EntrypointMessage(stray);
    QCoreApplication::sendPostedEvents();
    QVERIFY(traces.Contains("Received unexpected event log data"));
    QCOMPARE(received.size(), 0);

    QTemporaryDir work;
    const QString target = work.filePath("logs.tar.gz");
    client.GetEventLogs(target);
    for (cTBNetMessage m : {part(3, "abc"), part(0, "def")})
        client.EntrypointMessage(m);
    // The result arrives as a posted event, so it has to be delivered by hand before the count is
    // read.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().first().toBool(), true);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("abcdef"));

    cTBNetMessage failed(0);
    failed.mMethod = M_ARCHIVE_FAILED;
    // The result of a failure answer is there at once, without sending posted events, even though
    // the transfer before it had ended well.
    client.EntrypointMessage(failed);
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.last().first().toBool(), false);
}

void tst_EventLogClient::archiveNotWrittenKeepsTheEarlierFile_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("failAfterPart");
    // In the first two rows a complete archive arrives and cannot be put in place. In the third
    // the place is fine, but the server gives up halfway.
    QTest::newRow("full volume") << "volume" << false;
    QTest::newRow("folder in its place") << "folder" << false;
    QTest::newRow("failure answer after a part") << "file" << true;
}

void tst_EventLogClient::archiveNotWrittenKeepsTheEarlierFile()
{
    QFETCH(QString, place);
    QFETCH(bool, failAfterPart);
    cRegistryScope registry;
    cRecordingLogger traces;
    cEventLogClient client("Client");
    QSignalSpy received(&client, &cEventLogClient::EventLogsReceived);
    QTemporaryDir work;
    const QString folder = work.filePath("saved");
    const QString target = folder + "/logs.tar.gz";
    std::unique_ptr<cFullVolume> volume;
    if (place == "volume") {
        volume = std::make_unique<cFullVolume>(folder, 64 * 1024);
        QVERIFY2(volume->Holds(), volume->Why());
    }
    QVERIFY(QDir().mkpath(folder));
    if (place == "folder") {
        // The folder has something inside, so it cannot simply be removed or replaced by a file.
        QVERIFY(QDir().mkpath(target + "/inside"));
    } else {
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7 && earlier.flush());
    }
    // Filled after the earlier file was written, which needs room itself.
    if (volume)
        QVERIFY(volume->Fill(0));
    // Hidden entries are listed too, so a leftover temporary file would be noticed.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    client.GetEventLogs(target);
    const QByteArray data(3000, 'd');
    cTBNetMessage part{UWORD(ARCHIVE_PART_HEAD_BYTES + data.size())};
    // With 100 bytes outstanding the transfer stays open until the failure answer; with 0 this one
    // part completes it and the saving itself has to fail.
    part.SetDataBufferULONG(failAfterPart ? 100 : 0, 0);
    memcpy(part.GetDataBuffer() + ARCHIVE_PART_HEAD_BYTES, data.constData(), size_t(data.size()));
    part.mMethod = M_ARCHIVE_PART;
    client.EntrypointMessage(part);
    QCoreApplication::sendPostedEvents();
    if (failAfterPart) {
        QCOMPARE(received.size(), 0);
        cTBNetMessage failed(0);
        failed.mMethod = M_ARCHIVE_FAILED;
        client.EntrypointMessage(failed);
        QCoreApplication::sendPostedEvents();
    }
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().first().toBool(), false);
    // Nothing cut beside it, and the earlier file or folder as it was.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    if (place == "folder") {
        QVERIFY(QFileInfo(target + "/inside").isDir());
    } else {
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
    }
}

// The real pieces together on the syscall thread: a file logger driven on
// the test thread, the server and a client linked through the builder.
class cDrivenFileLogger : public cFileEventLogger
{
public:
    using cFileEventLogger::cFileEventLogger;
    // Runs the logger on the calling thread and stops its timer, so nothing happens on a timer's
    // beat during the test. The timer has to be killed on the thread that started it, and the id
    // is zeroed because it no longer belongs to this object.
    void Start()
    {
        SetBaseEventLoggerInstance(this);
        InitOnThread();
        killTimer(mTimerId);
        mTimerId = 0;
    }
};

void tst_EventLogClient::mirrorsServerAcrossRemoveAll()
{
    QTemporaryDir work;
    cDrivenFileLogger logger(QDir(work.filePath("logs")), "Sys.log", QDir(work.filePath("export")));
    logger.Start();
    // Logged before the server exists, so the client can get these two just as prior events,
    // numbered 0 and 1.
    logger.EventLoggerReportHistory("before 0");
    logger.EventLoggerReportHistory("before 1");
    QCoreApplication::sendPostedEvents();

    cRuntimeScope runtime;
    cEventLogServer* server = nullptr;
    cEventLogClient* client = nullptr;
    {
        cSyscallPollLocker lock;
        server = new cEventLogServer("Event Log Server");
        client = new cEventLogClient("SM Local Event Log Client");
    }
    QStringList seen;
    connect(client, &cEventLogClient::PriorEventsOccurred, this,
            [&seen](const QList<sTraceEvent>& events, bool) {
                for (const sTraceEvent& e : events)
                    seen << QString::fromUtf8(e.mText) + "#" + QString::number(SLONG(e.mSequence));
            });
    connect(client, &cEventLogClient::EventOccurred, this, [&seen](const sTraceEvent& e) {
        seen << QString::fromUtf8(e.mText) + "#" + QString::number(SLONG(e.mSequence));
    });
    connect(client, &cEventLogClient::EventLogsCleared, this, [&seen] { seen << "cleared"; });
    runtime.Start();
    // Linked after the signals are connected, so that no event is missed.
    client->LinkToServer("Event Log Server", true, true);
    QTRY_VERIFY_WITH_TIMEOUT(client->PriorEventsComplete(), 60000);
    // The events reach the GUI thread through a queued signal, which may
    // come after the flag.
    QTRY_COMPARE_WITH_TIMEOUT(seen, QStringList({"before 0#0", "before 1#1"}), 60000);

    // With ticks held back, the event before the clear, the clear and the
    // events after it all wait for the same tick.
    SyscallSetStartTicks(false);
    QSignalSpy cleared(&logger, &cBaseEventLogger::EventLogsCleared);
    logger.EventLoggerReportHistory("old 2");
    client->RemoveAllEvents();
    // Waits until the logger has really cleared, so that "fresh" is logged after the clear and not
    // before it.
    QTRY_COMPARE_WITH_TIMEOUT(cleared.size(), 1, 60000);
    logger.EventLoggerReportHistory("fresh");
    QCoreApplication::sendPostedEvents();
    SyscallSetStartTicks(true);
    QTRY_VERIFY_WITH_TIMEOUT(seen.last() == "fresh#1", 60000);
    const QString removed = "Removed 0 dump files from " + QDir(work.filePath("logs")).absolutePath();
    // Skips the two prior events. Numbering restarts after the clear, and the logger's own report
    // of the removal takes 0, which leaves 1 for "fresh".
    QCOMPARE(seen.mid(2), QStringList({"old 2#2", "cleared", removed + "#0", "fresh#1"}));

    // The runtime is stopped first, so no message can be on its way to the two objects while they
    // are deleted.
    runtime.Stop();
    {
        cSyscallPollLocker lock;
        delete client;
        delete server;
    }
}

ZRM_TEST_GUILESS_MAIN(tst_EventLogClient)

} // namespace ZRM_TOPIC

#include "tst_eventlogclient.moc"
