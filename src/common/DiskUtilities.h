#pragma once
// File-system helpers of the unit core.

#include <QString>

// Bytes available to this program on the volume holding path; -1 when the
// volume cannot be read.
qint64 DetermineFreeDiskSpace(const QString& path);

// Size of the file system holding path and the bytes available on it to
// this program, read from that file system itself (statvfs), so the figures
// hold in a container or chroot whose root is no mount point. False, both
// left alone, when path cannot be read.
bool DetermineDiskSpace(const QString& path, qint64& totalBytes, qint64& availableBytes);

// Deletes a folder with everything below it, then every parent folder that
// became empty. Symbolic links are removed as links: their targets are
// never entered or touched. An empty path is refused. False when something
// could not be removed (each failure is reported).
bool RecursivelyRemoveDirectory(const QString& path);

// Requests that file-system buffers reach the disk; nothing to do on the
// desktop, where the operating system writes back on its own.
void SyncFS();
