#pragma once
// The event logger that keeps its log on disk: a main file and up to ten
// rotated files ("<name>.1" newest .. "<name>.10" oldest) of log lines.
// The main file rotates once it reaches ROTATE_SIZE bytes. At start the
// newest two files are read back (numbered -N .. -1) so the log continues
// across runs.
//
// Everything runs on the logger thread (see cBaseEventLogger) except
// PublicReleaseFiles. Pending events are written once a second, and before
// a full list would drop an unwritten event. An event counts as written
// once its line was flushed whole: a line the disk refuses is cut off the
// file again and stays pending for the next second.
//
// A copy or an archive request copies the logs into a temporary folder
// made for that request alone, named like the export folder (only its
// name is used), and packs them from there; no folder outside it is read
// or removed.

#include "cBaseEventLogger.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

class QFile;

class cFileEventLogger : public cBaseEventLogger
{
    Q_OBJECT
public:
    static constexpr qint64 ROTATE_SIZE = 25001;
    static constexpr short MAX_ROTATE_DEPTH = 10;

    // Touches no disk; the files are opened on the logger thread.
    cFileEventLogger(const QDir& logDirectory, const QString& logFileName,
                     const QDir& exportDirectory);
    ~cFileEventLogger() override;

    // From another thread only: writes what is pending and closes the log
    // for good, then returns.
    void PublicReleaseFiles();

    // Copies every folder and file below source into destination, creating
    // folders; fails at the first existing or unwritable file.
    static bool CopyDirectory(const QString& source, const QString& destination,
                              QString& errorText);

signals:
    void RequestingReleaseFiles();

protected slots:
    void InitOnThread() override;
    void PermanentlyRemoveAllLogsSlot() override;
    void CopyEventLogsSlot() override;
    void ArchiveEventLogsSlot(QString EventLogArchiveFilePath) override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void InsertEventToList(const sTraceEvent& event) override;

    bool Rotate();
    QString RotateFile(short depth, short maxDepth);
    void ReadLogFiles();
    void Flush();
    void ReopenMainLogFile();
    QFileInfoList ListLogFiles() const;
    void CleanUpDumpFiles();

    QDir mLogDirectory;
    QString mLogFileName;
    QDir mExportDirectory;
    QFileInfo mLogFileInfo;
    QFile* mLogFile = nullptr;
    int mWrittenCount = 0;
    std::atomic<bool> mFilesReleased{false};
    bool mReadingLogFiles = false;

private slots:
    void ReleaseFile();

private:
    bool OpenMainLogFileForWriting();
    // Writes what is pending, then copies the log folder and the stagebox
    // updater's logs into exportPath; false, traced, when a copy failed.
    bool CopyLogsInto(const QString& exportPath);
    void CloseForGood();
    // A line's flush failed: the file is put back to end bytes and the
    // line, with those after it, stays pending.
    void LineNotWritten(qint64 end);

    bool mFlushFailing = false;
};
