/*
 * Runs the file logger against real files in a temporary folder and checks rotation at start-up,
 * reading back old lines, writing pending events, deletion, copying and archiving. A report call
 * queues an event, Deliver runs the queued calls on the test thread so that the event enters the
 * list, and Flush or an overfull list writes it to logs/Sys.log. A logger must be started before
 * it is used, and files prepared on disk must be there before Start if they are to be rotated or
 * read back. With no timer running, a test decides itself when lines reach the disk. The work
 * folder and the trace recorder are new for each test, so no test sees the files or traces of
 * another.
 */
#include "TBNetTestSupport.h"
#include "FullVolume.h"
#include "cArchiveManager.h"
#include "cFileEventLogger.h"
#include "TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

namespace ZRM_TOPIC
{

// A file logger driven on the test thread: Start runs its start-up without
// the once-a-second timer, Deliver hands it what was reported.
class cTestFileLogger : public cFileEventLogger
{
public:
    using cFileEventLogger::cFileEventLogger;
    using cFileEventLogger::Flush;
    void Start()
    {
        // The start-up creates the timer, so it can only be killed afterwards. Left running, it
        // could write pending events in the middle of a test that expects them to be unwritten.
        InitOnThread();
        killTimer(mTimerId);
        mTimerId = 0;
    }
    // Runs the calls queued for this object at once and in order, without an event loop; events of
    // other types or for other objects stay queued.
    void Deliver() { QCoreApplication::sendPostedEvents(this, QEvent::MetaCall); }
    QList<sTraceEvent> Events() const { return mEventList; }
    // Counts the written events that are still in the list, so dropping a written event lowers it.
    int Written() const { return mWrittenCount; }
};

class tst_LogFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rotatesLargeMainFileAtStart();
    void rotation_data();
    void rotation();
    void readsBackNewestThousand();
    void writesUnwrittenEventsBeforeDropping();
    void linesRefusedByAFullDiskStayPending();
    void removeAllDeletesLogsAndDumps();
    void copyOverExistingFileFails();
    void copyAndArchive();
    void archiveWithoutExportFolder();

private:
    QString Logs() const { return mWork->filePath("logs"); }
    QString Main() const { return Logs() + "/Sys.log"; }
    // The caller owns the logger. Neither folder is created here, so a test can check what the
    // logger does when the export folder is missing.
    cTestFileLogger* MakeLogger()
    {
        return new cTestFileLogger(QDir(Logs()), "Sys.log", QDir(mWork->filePath("export")));
    }

    QTemporaryDir* mWork = nullptr;
    cRecordingLogger* mTraces = nullptr;
};

// Creates the parent folder if needed and appends, so a second call on the same path adds lines
// instead of replacing them.
static void WriteLines(const QString& path, const QStringList& lines)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    for (const QString& line : lines)
        file.write(line.toUtf8() + '\n');
}

// Builds a log line as the logger stores it: time, text, kind and a last field of -1. The time is
// n seconds after 05:06:07, so Line(-1) is one second older than Line(0). In the tests below, kind
// 0 comes from history reports, 2 from error reports and 3 from plain events.
static QString Line(int n)
{
    return QLocale().toString(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)).addSecs(n),
                              "ddd MMM d yyyy hh:mm:ss.zzz")
        + " :: line " + QString::number(n) + " :: 1 :: -1";
}

// The sort is by character, so "Sys.log.10" comes before "Sys.log.2" and "Sys.log" before
// "other.txt". Expected lists must use this order.
static QStringList FileNames(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    return names;
}

void tst_LogFiles::init()
{
    mWork = new QTemporaryDir;
    mTraces = new cRecordingLogger;
}

// The loggers are scoped to the test functions, so they are gone before their folder is removed
// here.
void tst_LogFiles::cleanup()
{
    delete mTraces;
    delete mWork;
}

void tst_LogFiles::rotatesLargeMainFileAtStart()
{
    QStringList lines;
    // The joined size leaves out the last newline, so the file ends up at least one byte larger
    // than this limit. That takes about 500 lines, well below the 1000 that are read back.
    while (lines.join('\n').size() < 25001)
        lines << Line(lines.size());
    WriteLines(Main(), lines);
    const qint64 oldSize = QFileInfo(Main()).size();
    QVERIFY(oldSize >= 25001);

    QScopedPointer<cTestFileLogger> logger(MakeLogger());
    logger->Start();
    QCOMPARE(FileNames(Logs()), QStringList({"Sys.log", "Sys.log.1"}));
    QCOMPARE(QFileInfo(Main() + ".1").size(), oldSize);
    QCOMPARE(QFileInfo(Main()).size(), 0);
    // The main file is empty by now, so these events were read from Sys.log.1.
    QCOMPARE(logger->Events().size(), lines.size());
}

void tst_LogFiles::rotation_data()
{
    QTest::addColumn<QList<int>>("present");
    QTest::addColumn<QStringList>("after");
    // Each present file n (0 = main) holds the text "n"; after maps the
    // names left to the text they hold.
    QTest::newRow("full set")
        << QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
        << QStringList({"Sys.log=", "Sys.log.1=0", "Sys.log.10=9", "Sys.log.2=1", "Sys.log.3=2",
                        "Sys.log.4=3", "Sys.log.5=4", "Sys.log.6=5", "Sys.log.7=6", "Sys.log.8=7",
                        "Sys.log.9=8"});
    // File 1 moves to 2 and the main file to 1. As there was no file 2, nothing has to move onto
    // 3, which keeps its text.
    QTest::newRow("gap stops the shift")
        << QList<int>({0, 1, 3}) << QStringList({"Sys.log=", "Sys.log.1=0", "Sys.log.2=1", "Sys.log.3=3"});
}

void tst_LogFiles::rotation()
{
    QFETCH(QList<int>, present);
    QFETCH(QStringList, after);
    QDir().mkpath(Logs());
    for (int n : present) {
        // The file closes at the end of each pass, so its content is on disk before the logger
        // starts.
        QFile file(n ? Main() + "." + QString::number(n) : Main());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The main file is large enough to rotate at start.
        file.write(n ? QByteArray::number(n) : QByteArray(25001, '\n').prepend('0'));
    }

    QScopedPointer<cTestFileLogger> logger(MakeLogger());
    logger->Start();
    QStringList seen;
    for (const QString& name : FileNames(Logs())) {
        QFile file(Logs() + "/" + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // One character is enough to tell the files apart. The new main file is empty and gives
        // "Sys.log=", and an unmoved file 10 would show "1" where "9" is expected.
        seen << name + "=" + QString::fromLatin1(file.read(1)).remove('\n');
    }
    QCOMPARE(seen, after);
}

void tst_LogFiles::readsBackNewestThousand()
{
    QStringList older, newer;
    // The main file stays below the rotation size.
    for (int n = 0; n < 1100; ++n)
        older << Line(n);
    for (int n = 1100; n < 1500; ++n)
        newer << (n == 1200 ? QString("malformed") : Line(n));
    WriteLines(Main() + ".2", {Line(-1)}); // never read: only .1 and the main file are
    WriteLines(Main() + ".1", older);
    WriteLines(Main(), newer);

    QScopedPointer<cTestFileLogger> logger(MakeLogger());
    logger->Start();
    const QList<sTraceEvent> events = logger->Events();
    QCOMPARE(events.size(), 1000);
    QCOMPARE(logger->Written(), 1000);
    QCOMPARE(QByteArray(events.first().mText), QByteArray("line 500"));
    QCOMPARE(QByteArray(events.last().mText), QByteArray("line 1499"));
    // Read-back events are numbered up to -1, so entry i has sequence i - 1000. The field is
    // unsigned, hence the cast.
    QCOMPARE(SLONG(events.first().mSequence), -1000);
    QCOMPARE(SLONG(events.last().mSequence), -1);
    QCOMPARE(events.at(700).mText[0], '\0');
    QVERIFY(!events.at(700).mTime.isValid());

    // New events continue at 0 and go behind the read-back lines.
    logger->EventLoggerReportEvent("new");
    logger->Deliver();
    QCOMPARE(logger->Events().last().mSequence, ULONG(0));
    logger->Flush();
    QFile file(Main());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> written = file.readAll().split('\n');
    // The 400 old lines, the new one and the empty piece after the last newline. A larger number
    // would mean that read-back lines were written a second time.
    QCOMPARE(written.size(), 400 + 2);
    QVERIFY(written.at(400).contains(" :: new :: 3 :: -1"));
}

// The list holds 1000 events. Filling it writes nothing; event 1001 forces the pending ones to
// disk before the oldest is dropped.
void tst_LogFiles::writesUnwrittenEventsBeforeDropping()
{
    QScopedPointer<cTestFileLogger> logger(MakeLogger());
    logger->Start();
    for (int i = 0; i < 1000; ++i)
        logger->EventLoggerReportHistory(QByteArray("event ").append(QByteArray::number(i)).constData());
    logger->Deliver();
    QCOMPARE(logger->Written(), 0);
    QCOMPARE(QFileInfo(Main()).size(), 0);

    logger->EventLoggerReportHistory("event 1000");
    logger->Deliver();
    // Events 0 to 999 were written, then event 0 left the list and took its count along: 1000 - 1
    // = 999. Event 1000 is still pending.
    QCOMPARE(logger->Written(), 999);
    QCOMPARE(QByteArray(logger->Events().first().mText), QByteArray("event 1"));

    // 1000 lines rotate the main file on the way: read the files oldest first.
    QStringList lines;
    // Higher numbers are older, so counting down to 0 gives the order of writing. Files that don't
    // exist fail to open and are skipped.
    for (int n = 10; n >= 0; --n) {
        QFile file(n ? Main() + "." + QString::number(n) : Main());
        if (file.open(QIODevice::ReadOnly))
            lines << QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QCOMPARE(lines.size(), 1000);
    QVERIFY(lines.first().contains(" :: event 0 :: 0 :: -1"));
    QVERIFY(lines.last().contains(" :: event 999 :: 0 :: -1"));
}

void tst_LogFiles::linesRefusedByAFullDiskStayPending()
{
    // Declared before the logger and so destroyed after it, when the logger no longer uses files
    // on the volume.
    cFullVolume volume(Logs(), 256 * 1024);
    QVERIFY2(volume.Holds(), volume.Why());
    QScopedPointer<cTestFileLogger> logger(MakeLogger());
    logger->Start();
    // The volume is filled after Start, so the start-up itself still has room.
    QVERIFY(volume.Fill(0));
    for (int i = 0; i < 3; ++i)
        logger->EventLoggerReportHistory(QByteArray("refused ").append(QByteArray::number(i)).constData());
    logger->Deliver();
    logger->Flush();
    // Not one line counts as written, and no cut line is left.
    QCOMPARE(logger->Written(), 0);
    QCOMPARE(QFileInfo(Main()).size(), 0);
    // One trace for the failed flush, not one for each of the three lines.
    QCOMPARE(mTraces->Count("Log file " + QDir(Logs()).absoluteFilePath("Sys.log").toStdString()
                            + " not written: "),
             1);

    // With room again the next flush writes each line once, whole.
    volume.Empty();
    logger->Flush();
    QCOMPARE(logger->Written(), 3);
    QFile main(Main());
    QVERIFY(main.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(main.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(lines.at(i).contains(QString(" :: refused %1 :: 0 :: -1").arg(i)), qPrintable(lines.at(i)));
}

// Log files and .dmp files go, other files stay, and an empty main file remains for later events.
void tst_LogFiles::removeAllDeletesLogsAndDumps()
{
    WriteLines(Main(), {Line(1), Line(2)});
    for (int n = 1; n <= 10; ++n)
        WriteLines(Main() + "." + QString::number(n), {Line(n)});
    WriteLines(Logs() + "/crash1.dmp", {"x"});
    WriteLines(Logs() + "/crash2.dmp", {"x"});
    WriteLines(Logs() + "/other.txt", {"kept"});

    QScopedPointer<cTestFileLogger> logger(MakeLogger());
    logger->Start();
    logger->EventLoggerReportHistory("current");
    // "current" is still queued at this point. It must not survive the removal, while "next",
    // reported afterwards, must.
    logger->PermanentlyRemoveAllLogs();
    logger->EventLoggerReportHistory("next");
    logger->Deliver();

    QCOMPARE(FileNames(Logs()), QStringList({"Sys.log", "other.txt"}));
    QCOMPARE(QFileInfo(Main()).size(), 0);
    QCOMPARE(logger->Events().size(), 1);
    QCOMPARE(QByteArray(logger->Events().first().mText), QByteArray("next"));
    // Numbering starts at 0 again, although "current" was reported earlier.
    QCOMPARE(logger->Events().first().mSequence, ULONG(0));
    const std::string expected = "Removed 2 dump files from " + QDir(Logs()).absolutePath().toStdString();
    QCOMPARE(mTraces->Count(expected), 1);
}

void tst_LogFiles::copyOverExistingFileFails()
{
    WriteLines(mWork->filePath("from/sub/a.log"), {"a"});
    WriteLines(mWork->filePath("from/b.log"), {"b"});
    WriteLines(mWork->filePath("to/sub/a.log"), {"already"});
    QString error;
    QVERIFY(!cFileEventLogger::CopyDirectory(mWork->filePath("from"), mWork->filePath("to"), error));
    QVERIFY2(error.startsWith(QString("Failed to copy file '%1' to '%2' ")
                                  .arg(mWork->filePath("from/sub/a.log"), mWork->filePath("to/sub/a.log"))),
             qPrintable(error));
    // With b.log missing, the copy must have entered the subfolder before the files beside it and
    // stopped at the first failure.
    QVERIFY(!QFileInfo::exists(mWork->filePath("to/b.log")));

    error.clear();
    // Neither "fresh" nor "fresh/x" exists, so the copy has to create the whole target path.
    QVERIFY(cFileEventLogger::CopyDirectory(mWork->filePath("from"), mWork->filePath("fresh/x"), error));
    QVERIFY(QFileInfo::exists(mWork->filePath("fresh/x/sub/a.log")));
    QVERIFY(QFileInfo::exists(mWork->filePath("fresh/x/b.log")));
}

// Copies first and archives second with the same logger, to show that each request writes the
// pending events before it takes the files.
void tst_LogFiles::copyAndArchive()
{
    QScopedPointer<cTestFileLogger> logger(MakeLogger());
    logger->Start();
    QSignalSpy copied(logger.data(), &cBaseEventLogger::EventLogsCopied);
    QSignalSpy archived(logger.data(), &cBaseEventLogger::EventLogsArchived);
    logger->EventLoggerReportErrorEvent("pending");
    logger->Deliver();
    // A folder of the export's name is someone else's: neither read nor
    // written nor removed.
    WriteLines(mWork->filePath("export/Sys.log"), {"stale"});

    logger->CopyEventLogs();
    logger->Deliver();
    QCOMPARE(copied.size(), 1);
    QVERIFY(!mTraces->Contains("Failed to copy file '"));
    // The expected trace is the one given where shell commands are unsupported, so this check does
    // not hold on Linux.
    QVERIFY(mTraces->Contains("System diagnostics failed 1 RunShellCommand only supported on Linux"));
    QVERIFY(!QFileInfo::exists("/www"));
    // The pending event was written first.
    QFile main(Main());
    QVERIFY(main.open(QIODevice::ReadOnly));
    QVERIFY(main.readAll().contains(" :: pending :: 2 :: -1"));

    logger->EventLoggerReportErrorEvent("later");
    logger->Deliver();
    const QString archive = mWork->filePath("out/ExportedEventLogs.tar.gz");
    // The converted path lives only until the end of this statement, so the logger cannot rely on
    // the pointer when Deliver runs.
    logger->ArchiveEventLogs(archive.toLocal8Bit().constData());
    logger->Deliver();
    QCOMPARE(archived.size(), 1);
    QCOMPARE(archived.first().first().toBool(), true);
    // The log folder as it is once pending events are written, under the
    // export folder's name; nothing else is left beside the archive.
    QVERIFY(cArchiveManager::Extract(archive, mWork->filePath("unpacked")));
    QFile packed(mWork->filePath("unpacked/export/Sys.log"));
    QVERIFY(packed.open(QIODevice::ReadOnly));
    const QByteArray packedLog = packed.readAll();
    QVERIFY(packedLog.contains(" :: pending :: 2 :: -1"));
    QVERIFY(packedLog.contains(" :: later :: 2 :: -1"));
    QVERIFY(!packedLog.contains("stale"));
    // Hidden entries are listed too, so a leftover temporary file would show up even with a
    // leading dot.
    QCOMPARE(QDir(mWork->filePath("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"ExportedEventLogs.tar.gz"});

    QFile kept(mWork->filePath("export/Sys.log"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("stale\n"));
    QCOMPARE(QDir(mWork->filePath("export")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"Sys.log"});
}

// The name "export" is still used inside the archive when no such folder exists, and the folder is
// not created on disk.
void tst_LogFiles::archiveWithoutExportFolder()
{
    QScopedPointer<cTestFileLogger> logger(MakeLogger());
    logger->Start();
    QSignalSpy archived(logger.data(), &cBaseEventLogger::EventLogsArchived);
    const QString archive = mWork->filePath("out/ExportedEventLogs.tar.gz");
    logger->ArchiveEventLogs(archive.toLocal8Bit().constData());
    // A null path must still produce a signal, with false, so that whoever waits for the result
    // gets an answer. Both requests are queued and answered in order.
    logger->ArchiveEventLogs(nullptr);
    logger->Deliver();
    QCOMPARE(archived.size(), 2);
    QCOMPARE(archived.at(0).first().toBool(), true);
    QVERIFY(cArchiveManager::GetFileList(archive).contains("export/Sys.log"));
    QCOMPARE(archived.at(1).first().toBool(), false);
    QVERIFY(!QFileInfo::exists(mWork->filePath("export")));
    QVERIFY(!QFileInfo::exists("/www"));
}

ZRM_TEST_GUILESS_MAIN(tst_LogFiles)

} // namespace ZRM_TOPIC

#include "tst_logfiles.moc"
