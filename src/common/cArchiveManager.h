#pragma once
// Writes a folder into one tar archive (ustar; no compression, bzip2 or
// gzip) and extracts tar archives of any form libarchive reads.
//
// Extraction is confined to its output folder: it never changes the
// working directory, refuses entry names that are absolute or climb with
// "..", writes only regular files and folders, and lets libarchive refuse
// to write through a symbolic link. Callers extract into a private
// temporary folder.
//
// Stateless; any thread. Failures are traced and answered with false.

#include <QString>
#include <QStringList>

// Observer of Archive: progress in bytes, then completion.
class cArchiveProgressListener
{
public:
    virtual ~cArchiveProgressListener() = default;
    virtual void ArchiveProgress(qint64 bytesWritten, qint64 totalBytes) = 0;
    virtual void ArchiveComplete() = 0;
};

class cArchiveManager
{
public:
    enum eCompressionType { COMPRESSION_NONE = 0, COMPRESSION_BZIP2 = 1, COMPRESSION_GZIP = 2 };

    cArchiveManager() = delete;

    // Everything below inputDirectory (not the folder's own entry, no
    // hidden files) under names "<folder name>/...". The archive path gets
    // the compression's complete suffix: "a.tar" with gzip becomes
    // "a.tar.gz". A missing destination folder is created.
    static bool ArchiveDirectory(const QString& inputDirectory, const QString& archivePath,
                                 eCompressionType compression,
                                 cArchiveProgressListener* listener = nullptr);
    // One file into an archive beside it, named after it with the suffix.
    static bool ArchiveFile(const QString& filePath, eCompressionType compression);
    // inputFilePaths[i] under the name archiveFilePaths[i], at archivePath
    // as given. A file that cannot be read keeps its header; the rest is
    // still written and the result is false.
    static bool Archive(const QStringList& inputFilePaths, qint64 totalSize,
                        const QStringList& archiveFilePaths, const QString& archivePath,
                        eCompressionType compression, cArchiveProgressListener* listener = nullptr);
    // Extracts into outputDirectory (created when missing). False at the
    // first unsafe entry, which is traced; what came before it stays.
    static bool Extract(const QString& archivePath, const QString& outputDirectory);
    // Entry names of an archive (Latin-1).
    static QStringList GetFileList(const QString& archivePath);

    static QStringList GetRecursiveFilePathList(const QString& directory, qint64& totalSize);
    static QStringList GetArchiveFilePathList(const QStringList& paths, QString basePath);
    static QString GetCompleteSuffix(eCompressionType compression);
    // rwx of the current user, the group and others as POSIX mode bits.
    static int GetFilePermissions(const QString& path);
    // 0x8000 file (also a link to one), 0xA000 link, 0x4000 folder, else file.
    static int GetFileType(const QString& path);
    // archivePath with the compression's complete suffix in place of its own.
    static QString WithCompleteSuffix(const QString& archivePath, eCompressionType compression);
};
