#include "DiskUtilities.h"

#include "TBNetTrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

qint64 DetermineFreeDiskSpace(const QString& path)
{
    QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

namespace {

bool RemoveEntry(const QFileInfo& entry)
{
    const QString path = entry.absoluteFilePath();
    if (entry.isSymLink() || !entry.isDir()) {
        // QFile::remove on a link removes the link, not its target.
        if (!QFile::remove(path)) {
            TRACE_ERR("Unable to remove file: %s", qPrintable(path));
            return false;
        }
        return true;
    }
    return RecursivelyRemoveDirectory(path);
}

} // namespace

bool RecursivelyRemoveDirectory(const QString& path)
{
    if (path.isEmpty()) {
        TRACE_ERR("RecursivelyRemoveDirectory refused an empty path");
        return false;
    }
    const QFileInfo top(path);
    if (top.isSymLink())
        return RemoveEntry(top);
    if (!top.exists())
        return true;

    bool ok = true;
    const QDir dir(path);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System, QDir::DirsFirst);
    for (const QFileInfo& entry : entries)
        ok = RemoveEntry(entry) && ok;
    if (QFileInfo::exists(path) && !QDir().rmpath(path)) {
        TRACE_ERR("Unable to remove directory: %s", qPrintable(path));
        return false;
    }
    return ok;
}

void SyncFS()
{
}
