/*
 * Reports volume sizes through statvfs and deletes folder trees. Deletion recurses between two
 * functions: RecursivelyRemoveDirectory lists a folder and hands each entry to RemoveEntry, which
 * removes files and links itself and passes real folders back.
 */
#include "DiskUtilities.h"

#include "TBNetTrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

bool DetermineDiskSpace(const QString& path, qint64& totalBytes, qint64& availableBytes)
{
    if (path.isEmpty())
        return false;
    struct statvfs volume {};
    // The outputs are written only after this call has succeeded.
    if (statvfs(QFile::encodeName(path).constData(), &volume) != 0)
        return false;
    // Blocks are counted in fragments of f_frsize bytes; f_bavail leaves out
    // what only the superuser may use.
    const qint64 fragment = qint64(volume.f_frsize ? volume.f_frsize : volume.f_bsize);
    totalBytes = qint64(volume.f_blocks) * fragment;
    availableBytes = qint64(volume.f_bavail) * fragment;
    return true;
}

qint64 DetermineFreeDiskSpace(const QString& path)
{
    qint64 total = 0;
    qint64 available = 0;
    if (!DetermineDiskSpace(path, total, available))
        return -1;
    return available;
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
    // Tested before exists(), which follows the link and would report a dangling one as absent,
    // leaving it in place.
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
    // The folder may already be gone: rmpath also removes emptied parents, so deleting the only
    // subfolder a/b takes a with it. Without the existence test that would be reported as an
    // error.
    if (QFileInfo::exists(path) && !QDir().rmpath(path)) {
        TRACE_ERR("Unable to remove directory: %s", qPrintable(path));
        return false;
    }
    return ok;
}

void SyncFS()
{
}
