/*
 * Drives an event log server and a logger on one thread and checks the messages a client gets
 * back. init() builds registry, logger, server and client afresh for each data row. A test fills
 * or triggers the logger, asks through Link() or Send(), calls Deliver() to run queued calls and
 * message polling, and reads the answers out of mClient->mReceived. Events queued for a link also
 * need ActionTick() or a clear before they go out.
 */
#include "TBNetTestSupport.h"
#include "FullVolume.h"
#include "cBaseEventLogger.h"
#include "cEventLogServer.h"
#include "cFileEventLogger.h"
#include "TestMain.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace ZRM_TOPIC
{

using namespace nEventLogMethods;

// The process logger, run on the test thread. Its archive step writes a
// file of mArchiveSize bytes (none when negative) where the server asks.
class cServerTestLogger : public cBaseEventLogger
{
public:
    cServerTestLogger() { SetBaseEventLoggerInstance(this); }
    ~cServerTestLogger() override { ClearBaseEventLoggerInstance(this); }
    // Puts events straight into mEventList, past the report methods, so that sequence numbers and
    // text lengths are known exactly. Numbers run from 0 and the letters repeat after 26 events:
    // event 27 holds 'b' throughout.
    void Fill(int count, int textLength)
    {
        for (int i = 0; i < count; ++i) {
            sTraceEvent event;
            event.SetText(QByteArray(textLength, char('a' + i % 26)));
            event.mSequence = ULONG(i);
            mEventList.append(event);
        }
    }
    // Negative makes the archive step report failure; 0 makes it report success with an empty
    // file, which is a case of its own.
    qint64 mArchiveSize = -1;
    QStringList mArchivePaths;

protected:
    void ArchiveEventLogsSlot(QString path) override
    {
        mArchivePaths << path;
        if (mArchiveSize >= 0) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(int(mArchiveSize), 'z'));
        }
        emit EventLogsArchived(mArchiveSize >= 0);
    }
};

class tst_EventLogServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void priorEventsInParts_data();
    void priorEventsInParts();
    void newEventsInOrder();
    void markerComesBack();
    void clearFollowsQueuedEvents();
    void archiveTransfer_data();
    void archiveTransfer();
    void secondArchiveRequestWhileOutstandingFails();
    void archiveOnFullDiskIsAnsweredFail_data();
    void archiveOnFullDiskIsAnsweredFail();

private:
    // Works off chains of queued calls and messages without a running event loop. An answer may
    // lead to another queued call, hence four rounds; a longer chain would need more.
    void Deliver()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            Poll();
        }
    }
    // Makes mClient a listener on one server parameter. The same number is used on both sides, so
    // Received() can look answers up by the server's own method number. With sync set, a link to
    // M_PRIOR_EVENTS is by itself enough to bring the stored events.
    void Link(UWORD parameterMethod, bool sync)
    {
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mServer->GetHandle(), 0,
                                    mClient->GetHandle(), parameterMethod, parameterMethod, 0,
                                    sync ? 1 : 0));
    }
    void Send(UWORD method)
    {
        cTBNetMessage message(0);
        message.mConnectionId = 0;
        message.mDestination = mServer->GetHandle();
        message.mSource = mClient->GetHandle();
        message.mMethod = method;
        PostAndPoll(message);
    }
    std::vector<cTBNetMessage> Received(UWORD method) const
    {
        std::vector<cTBNetMessage> found;
        for (const cTBNetMessage& m : mClient->mReceived)
            if (m.mMethod == method)
                found.push_back(m);
        return found;
    }
    // Keeps an event only if it ends exactly at the message's length. A cut or overlong message is
    // dropped here and shows up in the tests as a missing event.
    QList<sTraceEvent> NewEvents() const
    {
        QList<sTraceEvent> events;
        for (const cTBNetMessage& m : Received(M_NEW_EVENT)) {
            sTraceEvent event;
            if (event.UnpackTBNetMessage(m, 0) == m.GetLength())
                events << event;
        }
        return events;
    }

    cRegistryScope* mRegistry = nullptr;
    cServerTestLogger* mLogger = nullptr;
    cEventLogServer* mServer = nullptr;
    cProbeObject* mClient = nullptr;
};

// The logger registers itself as the process logger in its constructor and is there before the
// server is built. cleanup() deletes in the opposite order.
void tst_EventLogServer::init()
{
    mRegistry = new cRegistryScope;
    mLogger = new cServerTestLogger;
    mServer = new cEventLogServer("Event Log Server");
    mClient = new cProbeObject("Probe Client", NUMBER_OF_PARAMETERS);
}

// Runs after a failed test too. A test that has deleted the server itself leaves mServer null, on
// which delete does nothing.
void tst_EventLogServer::cleanup()
{
    delete mClient;
    delete mServer;
    delete mLogger;
    delete mRegistry;
}

void tst_EventLogServer::priorEventsInParts_data()
{
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("textLength");
    QTest::addColumn<bool>("byLink");
    QTest::addColumn<QList<int>>("counts");

    // A text of 511 bytes makes an event of 535. 65 of them take 34775 bytes and 66 would take
    // 35310, more than a part may hold, so 15 parts carry 975 events and the sixteenth the last
    // 25.
    QList<int> full;
    for (int i = 0; i < 15; ++i)
        full << 65;
    full << 25;
    QTest::newRow("1000 of 535 bytes, linked") << 1000 << 511 << true << full;
    QTest::newRow("1000 of 535 bytes, requested") << 1000 << 511 << false << full;
    // An empty log still brings one part, with a count of 0, so the requester learns that nothing
    // follows.
    QTest::newRow("empty log") << 0 << 0 << false << QList<int>({0});
    QTest::newRow("small log") << 3 << 5 << true << QList<int>({3});
}

void tst_EventLogServer::priorEventsInParts()
{
    QFETCH(int, events);
    QFETCH(int, textLength);
    QFETCH(bool, byLink);
    QFETCH(QList<int>, counts);

    mLogger->Fill(events, textLength);
    if (byLink)
        Link(M_PRIOR_EVENTS, true);
    else
        Send(M_REQUEST_PRIOR_EVENTS);
    Deliver();

    const std::vector<cTBNetMessage> parts = Received(M_PRIOR_EVENTS);
    QCOMPARE(int(parts.size()), counts.size());
    // Runs on across the parts, so a lost, doubled or swapped event fails the sequence check at
    // the first wrong one.
    int next = 0;
    for (size_t p = 0; p < parts.size(); ++p) {
        const cTBNetMessage& part = parts[p];
        QVERIFY(part.GetLength() <= MAX_PRIOR_PART_BYTES);
        QCOMPARE(int(part.mSource), int(mServer->GetHandle()));
        // Byte 0 is 1 in the last part and 0 in those before it. The word behind it is the number
        // of events in the part.
        QCOMPARE(int(part.GetDataBufferUBYTE(0)), p + 1 == parts.size() ? 1 : 0);
        QCOMPARE(int(part.GetDataBufferUWORD(1)), counts.at(int(p)));
        UWORD offset = PRIOR_PART_HEAD_BYTES;
        for (int i = 0; i < counts.at(int(p)); ++i) {
            sTraceEvent event;
            offset = event.UnpackTBNetMessage(part, offset);
            QVERIFY(offset != 0);
            QCOMPARE(SLONG(event.mSequence), next++);
            QCOMPARE(int(strlen(event.mText)), textLength);
        }
        QCOMPARE(int(offset), int(part.GetLength()));
    }
    QCOMPARE(next, events);
    // The whole head of the empty part: 01 for the last part, then a count of 0000.
    if (events == 0)
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(parts[0].GetDataBuffer()), 3).toHex(),
                 QByteArray("010000"));
}

void tst_EventLogServer::newEventsInOrder()
{
    Link(M_NEW_EVENT, false);
    mLogger->EventLoggerReportNotification("first");
    mLogger->EventLoggerReportErrorEvent("second");
    Deliver();
    QVERIFY(NewEvents().isEmpty()); // nothing goes out before the tick
    mServer->ActionTick();
    Deliver();
    const QList<sTraceEvent> events = NewEvents();
    QCOMPARE(events.size(), 2);
    QCOMPARE(QByteArray(events[0].mText), QByteArray("first"));
    QCOMPARE(QByteArray(events[1].mText), QByteArray("second"));
    // The reports are the first two of a new logger, so they are numbered 0 and 1.
    QCOMPARE(events[1].mSequence, ULONG(1));
}

// The marker travels like an ordinary event: after the tick the client gets it back as a
// diagnostic event with a fixed text.
void tst_EventLogServer::markerComesBack()
{
    Link(M_NEW_EVENT, false);
    Send(M_SUPPRESSION_MARKER);
    Deliver();
    mServer->ActionTick();
    Deliver();
    const QList<sTraceEvent> events = NewEvents();
    QCOMPARE(events.size(), 1);
    QCOMPARE(QByteArray(events[0].mText), QByteArray("EVENT_LOG_SUPPRESSION_MARKER"));
    QCOMPARE(int(events[0].mLevel), int(EventLogger::EVENT_LOG_DIAGNOSTIC));
}

// ActionTick() is not called here. The clear itself has to push the queued event out ahead of the
// notice, or a client would empty its list and then show an event that is already gone.
void tst_EventLogServer::clearFollowsQueuedEvents()
{
    Link(M_NEW_EVENT, false);
    Link(M_LOGS_CLEARED, false);
    mLogger->EventLoggerReportHistory("old");
    Send(M_REMOVE_ALL);
    Deliver();
    // The 4096 of the event queued before the clear precedes the 4099.
    std::vector<UWORD> order;
    for (const cTBNetMessage& m : mClient->mReceived)
        if (m.mMethod == M_NEW_EVENT || m.mMethod == M_LOGS_CLEARED)
            order.push_back(m.mMethod);
    QCOMPARE(order, std::vector<UWORD>({M_NEW_EVENT, M_LOGS_CLEARED}));
}

void tst_EventLogServer::archiveTransfer_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<int>>("remaining");
    // 34996 bytes fill one part. The list holds what is still to come after each part: 80000 -
    // 34996 = 45004, 45004 - 34996 = 10008, and the last 10008 fit, leaving 0.
    QTest::newRow("one full part") << qint64(34996) << QList<int>({0});
    QTest::newRow("one byte more") << qint64(34997) << QList<int>({1, 0});
    QTest::newRow("three parts") << qint64(80000) << QList<int>({45004, 10008, 0});
    QTest::newRow("no archive") << qint64(-1) << QList<int>();
    // Reported made but empty: the requester gets the failure answer, not
    // silence it would wait on for ever.
    QTest::newRow("empty archive") << qint64(0) << QList<int>();
}

void tst_EventLogServer::archiveTransfer()
{
    QFETCH(qint64, size);
    QFETCH(QList<int>, remaining);
    mLogger->mArchiveSize = size;
    Send(M_ARCHIVE);
    Deliver();

    const std::vector<cTBNetMessage> parts = Received(M_ARCHIVE_PART);
    QCOMPARE(int(parts.size()), remaining.size());
    qint64 total = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        QVERIFY(parts[i].GetLength() <= ARCHIVE_PART_HEAD_BYTES + MAX_ARCHIVE_PIECE_BYTES);
        QCOMPARE(int(parts[i].GetDataBufferULONG(0)), remaining.at(int(i)));
        total += parts[i].GetLength() - ARCHIVE_PART_HEAD_BYTES;
    }
    QCOMPARE(total, qMax<qint64>(size, 0));
    const std::vector<cTBNetMessage> failed = Received(M_ARCHIVE_FAILED);
    // Either parts or a single failure message without data, not both.
    QCOMPARE(int(failed.size()), size <= 0 ? 1 : 0);
    if (size <= 0)
        QCOMPARE(int(failed[0].GetLength()), 0);

    // The archive was built in a private folder that is gone afterwards.
    QCOMPARE(mLogger->mArchivePaths.size(), 1);
    const QFileInfo built(mLogger->mArchivePaths.first());
    QCOMPARE(built.fileName(), QString("ExportedEventLogs.tar.gz"));
    QVERIFY(built.absolutePath() != QDir(QDir::tempPath()).absolutePath());
    QVERIFY(!QFileInfo::exists(built.absolutePath()));
}

// Relies on Send() leaving the first request open until Deliver() runs the queued calls. The
// second request is refused before that and does not reach the logger, as the single archive path
// shows.
void tst_EventLogServer::secondArchiveRequestWhileOutstandingFails()
{
    // 10 bytes fit in one part, so the number of parts equals the number of requests served.
    mLogger->mArchiveSize = 10;
    Send(M_ARCHIVE);
    Send(M_ARCHIVE); // the first is still with the logger
    QCOMPARE(int(Received(M_ARCHIVE_FAILED).size()), 1);
    Deliver();
    QCOMPARE(int(Received(M_ARCHIVE_PART).size()), 1);
    QCOMPARE(mLogger->mArchivePaths.size(), 1);
    // Once answered, a new request is served.
    Send(M_ARCHIVE);
    Deliver();
    QCOMPARE(int(Received(M_ARCHIVE_PART).size()), 2);
    QCOMPARE(int(Received(M_ARCHIVE_FAILED).size()), 1);
}

void tst_EventLogServer::archiveOnFullDiskIsAnsweredFail_data()
{
    QTest::addColumn<qint64>("freeBytes");
    // No room at all: the small archive fails only at its close.
    QTest::newRow("full") << qint64(0);
    // Room for a part of it: the data writes fail part way.
    QTest::newRow("full part way") << qint64(48 * 1024);
}

void tst_EventLogServer::archiveOnFullDiskIsAnsweredFail()
{
    QFETCH(qint64, freeBytes);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The log folder holds logs that do not compress.
    QVERIFY(QDir().mkpath(work.filePath("logs")));
    QByteArray noise(256 * 1024, '\0');
    // A fixed seed gives the same bytes in each run. The range is filled in 4-byte words, hence
    // 65536 words for 262144 bytes, far more than the 49152 bytes free in the second row.
    QRandomGenerator generator(11);
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    QFile log(work.filePath("logs/Sys.log"));
    // flush() belongs to the check because write() may only fill QFile's buffer, and a later
    // failure would go unseen.
    QVERIFY(log.open(QIODevice::WriteOnly) && log.write(noise) == noise.size() && log.flush());
    log.close();

    // The server builds the archive, and the logger its copy of the logs,
    // in a folder of its own below the temporary folder, here a small
    // volume that is full.
    cFullVolume volume(work.filePath("tmp"), 1024 * 1024);
    QVERIFY2(volume.Holds(), volume.Why());
    QVERIFY(volume.Fill(freeBytes));
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(volume.Folder()));
    // Puts TMPDIR back when the function is left, also when a QVERIFY returns early, so that later
    // tests do not use the volume.
    struct sRestore {
        QByteArray mValue;
        ~sRestore() { qputenv("TMPDIR", mValue); }
    } restore{oldTemp};

    // The old server goes while the test logger is still the process logger. Its successor is
    // built after the swap.
    delete mServer;
    mServer = nullptr;
    // The file logger's own archive step, run on the test thread as the
    // process logger.
    cFileEventLogger logger(QDir(work.filePath("logs")), "Sys.log", QDir(work.filePath("export")));
    cBaseEventLogger::SetBaseEventLoggerInstance(&logger);
    mServer = new cEventLogServer("Event Log Server");
    Send(M_ARCHIVE);
    Deliver();

    QCOMPARE(int(Received(M_ARCHIVE_PART).size()), 0);
    QCOMPARE(int(Received(M_ARCHIVE_FAILED).size()), 1);
    // Nothing is left behind on the volume.
    QCOMPARE(QDir(volume.Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({".filler"}));
    // The server has to go before the file logger, a local that ends with this function. The null
    // pointer keeps cleanup() from deleting the server twice.
    delete mServer;
    mServer = nullptr;
}

ZRM_TEST_GUILESS_MAIN(tst_EventLogServer)

} // namespace ZRM_TOPIC

#include "tst_eventlogserver.moc"
