#include "cFileEventLogger.h"

#include "ShellCommands.h"
#include "TBNetTrace.h"
#include "cArchiveManager.h"
#include "ParameterEncodings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimerEvent>

namespace {

// The stagebox updater's logs on a unit; absent on the desktop, where the
// copy then copies nothing.
const char* const STAGEBOX_LOG_DIRECTORY = "/home/tamarind/PersistentData/StageBoxUpdater/EventLogs";
const char* const STAGEBOX_EXPORT_FOLDER = "StageBoxUpdater";
const char* const UNIT_EXPORT_TAR = "/www/StageBoxEventLogs.tar";
const char* const DIAGNOSTICS_SCRIPT = "/bin/diagnostics.sh";

QTextStream& Utf8(QTextStream& stream)
{
    stream.setCodec("UTF-8");
    return stream;
}

} // namespace

cFileEventLogger::cFileEventLogger(const QDir& logDirectory, const QString& logFileName,
                                   const QDir& exportDirectory)
    : mLogDirectory(logDirectory)
    , mLogFileName(logFileName)
    , mExportDirectory(exportDirectory)
    , mLogFileInfo(logDirectory, logFileName)
{
}

cFileEventLogger::~cFileEventLogger()
{
    WasMarkedStopping();
    if (!mFilesReleased) {
        // Reports still queued when the thread ended are taken in and
        // written rather than dropped with the logger.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        CloseForGood();
    }
    delete mLogFile;
}

void cFileEventLogger::CloseForGood()
{
    if (mTimerId) {
        killTimer(mTimerId);
        mTimerId = 0;
    }
    if (mEventsPending) {
        Flush();
        Rotate();
    }
    if (mLogFile)
        mLogFile->close();
    mFilesReleased = true;
}

void cFileEventLogger::InitOnThread()
{
    mLogFile = new QFile(mLogFileInfo.absoluteFilePath());
    StartLoggerTimer();
    if (!mLogDirectory.exists())
        QDir().mkpath(mLogDirectory.absolutePath());
    Rotate();
    ReadLogFiles();
    connect(this, &cFileEventLogger::RequestingReleaseFiles, this, &cFileEventLogger::ReleaseFile,
            Qt::QueuedConnection);
    CompleteInit();
}

bool cFileEventLogger::Rotate()
{
    if (!mLogFile)
        return false;
    if (!mLogFile->isOpen())
        mLogFile->open(QIODevice::ReadOnly);
    mLogFile->flush();
    if (mLogFile->size() < ROTATE_SIZE)
        return false;
    mLogFile->close();
    RotateFile(0, MAX_ROTATE_DEPTH);
    return true;
}

QString cFileEventLogger::RotateFile(short depth, short maxDepth)
{
    QString name = mLogFileInfo.absoluteFilePath();
    if (depth > 0)
        name += QLatin1Char('.') + QString::number(depth);
    if (QFileInfo::exists(name)) {
        if (depth < maxDepth) {
            const QString next = RotateFile(short(depth + 1), maxDepth);
            if (!QFile::rename(name, next))
                TRACE_ERR("Failed to move file while rotating event logs");
        } else {
            QFile::remove(name);
        }
    }
    return name;
}

QFileInfoList cFileEventLogger::ListLogFiles() const
{
    return mLogDirectory.entryInfoList({mLogFileName + QLatin1Char('*')},
                                       QDir::AllEntries | QDir::Hidden | QDir::System
                                           | QDir::NoDotAndDotDot,
                                       QDir::Name | QDir::Reversed);
}

void cFileEventLogger::ReadLogFiles()
{
    if (mLogFile && mLogFile->isOpen())
        mLogFile->close();
    const QFileInfoList files = ListLogFiles();
    mReadingLogFiles = true;
    mEventList.clear();
    mWrittenCount = 0;

    // The listing is sorted by name, descending: the last two entries are
    // the newest rotated file and the main file, in that order.
    for (int i = qMax(0, files.size() - 2); i < files.size(); ++i) {
        QFile file(files.at(i).absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            TRACE_ERR("Could not open file %s", file.fileName().toLocal8Bit().constData());
            continue;
        }
        QTextStream in(&file);
        Utf8(in);
        while (!in.atEnd()) {
            sTraceEvent event;
            in >> event;
            InsertEventToList(event);
        }
    }

    const int count = mEventList.size();
    mWrittenCount = count;
    if (mNextSequence > count)
        mNextSequence = count;
    for (int i = 0; i < count; ++i)
        mEventList[i].mSequence = ULONG(SLONG(i - count));

    OpenMainLogFileForWriting();
    mReadingLogFiles = false;
}

bool cFileEventLogger::OpenMainLogFileForWriting()
{
    if (!mLogFile)
        return false;
    if (!mLogFile->open(QIODevice::ReadWrite | QIODevice::Text)) {
        TRACE_ERR("Failed to open log file: %s\n%s", mLogFile->errorString().toLocal8Bit().constData(),
                  mLogFile->fileName().toLocal8Bit().constData());
        return false;
    }
    mLogFile->seek(mLogFile->size());
    return true;
}

void cFileEventLogger::ReopenMainLogFile()
{
    if (mLogFile && mLogFile->isOpen())
        mLogFile->close();
    OpenMainLogFileForWriting();
}

void cFileEventLogger::Flush()
{
    if (mReadingLogFiles || !mLogFile || !mLogFile->isOpen())
        return;
    bool rotated = false;
    while (mWrittenCount < mEventList.size()) {
        // A line counts as written once the file took it whole; a line the
        // disk refused is cut off again and stays pending for the next try.
        const qint64 end = mLogFile->size();
        {
            QTextStream out(mLogFile);
            Utf8(out) << mEventList.at(mWrittenCount);
        }
        if (!mLogFile->flush()) {
            LineNotWritten(end);
            if (rotated)
                ReopenMainLogFile();
            return;
        }
        if (mFlushFailing) {
            mFlushFailing = false;
            TRACE_DIAG("Log file %s written again", mLogFile->fileName().toLocal8Bit().constData());
        }
        // The size is checked every tenth line rather than on each one.
        if (mWrittenCount % 10 == 0 && Rotate()) {
            if (!mLogFile->open(QIODevice::ReadWrite | QIODevice::Text))
                TRACE_ERR("Failed to open log file");
            else
                mLogFile->seek(mLogFile->size());
            rotated = true;
        }
        ++mWrittenCount;
        if (!mLogFile->isOpen())
            break;
    }
    mEventsPending = mWrittenCount < mEventList.size();
    if (rotated)
        ReopenMainLogFile();
}

void cFileEventLogger::LineNotWritten(qint64 end)
{
    // Closing drops what the file's buffer still holds; the part of the
    // line that reached the disk is cut off so that no line is ever cut.
    const QString name = mLogFile->fileName();
    const QString error = mLogFile->errorString();
    mLogFile->close();
    if (QFileInfo(name).size() > end)
        QFile::resize(name, end);
    OpenMainLogFileForWriting();
    mEventsPending = true;
    if (!mFlushFailing) {
        // Once per spell: this report is itself a line that waits.
        mFlushFailing = true;
        TRACE_ERR("Log file %s not written: %s", name.toLocal8Bit().constData(),
                  error.toLocal8Bit().constData());
    }
}

void cFileEventLogger::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mTimerId)
        return;
    if (!mEventsPending)
        return;
    Flush();
    if (Rotate())
        ReopenMainLogFile();
}

void cFileEventLogger::InsertEventToList(const sTraceEvent& event)
{
    if (CheckIfMaxReached()) {
        if (mWrittenCount == 0 && !mReadingLogFiles)
            Flush();
        if (mWrittenCount > 0)
            --mWrittenCount;
    }
    cBaseEventLogger::InsertEventToList(event);
}

void cFileEventLogger::CleanUpDumpFiles()
{
    const QStringList dumps = mLogDirectory.entryList({QStringLiteral("*.dmp")}, QDir::Files | QDir::Hidden);
    for (const QString& dump : dumps)
        QFile::remove(mLogDirectory.filePath(dump));
    TRACE_DIAG("Removed %d dump files from %s", int(dumps.size()),
               mLogDirectory.absolutePath().toLocal8Bit().constData());
}

void cFileEventLogger::PermanentlyRemoveAllLogsSlot()
{
    if (mLogFile && mLogFile->isOpen())
        mLogFile->close();
    for (const QFileInfo& file : ListLogFiles())
        QFile::remove(file.absoluteFilePath());
    CleanUpDumpFiles();
    cBaseEventLogger::PermanentlyRemoveAllLogsSlot();
    ReadLogFiles();
}

bool cFileEventLogger::CopyDirectory(const QString& source, const QString& destination,
                                     QString& errorText)
{
    const QDir from(source);
    for (const QString& folder : from.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!CopyDirectory(source + QDir::separator() + folder,
                           destination + QDir::separator() + folder, errorText))
            return false;
    }
    if (!QFileInfo::exists(destination) && !QDir().mkpath(destination)) {
        errorText = QStringLiteral("Failed to create directory '%1'").arg(destination);
        return false;
    }
    for (const QString& name : from.entryList(QDir::Files | QDir::Hidden)) {
        QFile file(source + QDir::separator() + name);
        const QString target = destination + QDir::separator() + name;
        if (!file.copy(target)) {
            errorText = QStringLiteral("Failed to copy file '%1' to '%2' %3")
                            .arg(file.fileName(), target, file.errorString());
            return false;
        }
    }
    return true;
}

bool cFileEventLogger::CopyLogsInto(const QString& exportPath)
{
    if (mEventsPending)
        Flush();

    bool copied = true;
    QString error;
    if (!CopyDirectory(mLogDirectory.absolutePath(), exportPath, error)) {
        TRACE_ERR("%s", error.toLocal8Bit().constData());
        copied = false;
    }
    error.clear();
    if (!CopyDirectory(QLatin1String(STAGEBOX_LOG_DIRECTORY),
                       exportPath + QDir::separator() + QLatin1String(STAGEBOX_EXPORT_FOLDER)
                           + QDir::separator(),
                       error)) {
        TRACE_ERR("%s", error.toLocal8Bit().constData());
        copied = false;
    }
    return copied;
}

void cFileEventLogger::CopyEventLogsSlot()
{
    // Staged in a folder of this request's own: a folder of the export
    // name in the home folder is the user's, and peers may ask for a copy.
    QTemporaryDir staging;
    const QString exportPath = staging.filePath(mExportDirectory.dirName());
    if (!staging.isValid())
        TRACE_ERR("No temporary folder for the event log copy: %s",
                  staging.errorString().toLocal8Bit().constData());
    else
        CopyLogsInto(exportPath);

    // The unit's web folder does not exist on the desktop and is not made
    // here: neither the old tar file is removed nor a new one written.
    TRACE_ERR("Skipped removing %s: no unit web folder on this platform", UNIT_EXPORT_TAR);

    int exitCode = 0;
    QString errorOutput;
    if (!RunShellCommand(QLatin1String(DIAGNOSTICS_SCRIPT), &exitCode, nullptr, &errorOutput))
        TRACE_ERR("System diagnostics failed %d %s", exitCode,
                  errorOutput.toLocal8Bit().constData());

    TRACE_ERR("Skipped archiving %s into %s: no unit web folder on this platform",
              exportPath.toLocal8Bit().constData(), UNIT_EXPORT_TAR);
    // staging goes here, with the copy.

    CleanUpDumpFiles();
    emit EventLogsCopied();
}

void cFileEventLogger::ArchiveEventLogsSlot(QString EventLogArchiveFilePath)
{
    // An empty path would name a file in the working directory.
    if (EventLogArchiveFilePath.isEmpty()) {
        TRACE_ERR("No path for the event log archive");
        emit EventLogsArchived(false);
        return;
    }
    // The logs are copied into a private folder beside the archive, made
    // for this request alone, and packed from there under the export
    // folder's name; a folder of that name in the home folder is the
    // user's and is neither read nor removed.
    const QString archiveFolder = QFileInfo(EventLogArchiveFilePath).absolutePath();
    if (!QDir().mkpath(archiveFolder)) {
        TRACE_ERR("Archive destination %s could not be made", archiveFolder.toLocal8Bit().constData());
        emit EventLogsArchived(false);
        return;
    }
    QTemporaryDir staging(archiveFolder + QStringLiteral("/logs-XXXXXX"));
    if (!staging.isValid()) {
        TRACE_ERR("No temporary folder for the event log archive: %s",
                  staging.errorString().toLocal8Bit().constData());
        emit EventLogsArchived(false);
        return;
    }
    const QString exportPath = staging.filePath(mExportDirectory.dirName());
    // A copy cut short (a full volume) is no archive of the logs.
    if (!CopyLogsInto(exportPath)) {
        emit EventLogsArchived(false);
        return;
    }
    // Made only when written whole: a cut archive is never handed on.
    const bool archived = cArchiveManager::ArchiveDirectory(exportPath, EventLogArchiveFilePath,
                                                            cArchiveManager::COMPRESSION_GZIP);
    emit EventLogsArchived(archived && QFileInfo(EventLogArchiveFilePath).isFile());
}

void cFileEventLogger::PublicReleaseFiles()
{
    emit RequestingReleaseFiles();
    while (!mFilesReleased)
        Wait(1);
}

void cFileEventLogger::ReleaseFile()
{
    if (!mFilesReleased)
        CloseForGood();
}
