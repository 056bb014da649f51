#pragma once
// Writes a folder into one tar archive (ustar; no compression, bzip2 or
// gzip) and extracts tar archives of any form libarchive reads.
//
// Extraction is confined to its output folder: it never changes the
// working directory, refuses entry names that are absolute or climb with
// "..", writes only regular files and folders, and lets libarchive refuse
// to write through a symbolic link. Extracted files and folders get this
// process's ordinary modes (read/write, folders searchable, less the umask):
// owners, set-user-id and set-group-id bits, execute bits, ACLs and file
// flags in the archive are not restored. An archive whose entries add up to
// more than the cap, or that holds more entries than the caller's bound, is
// refused at the entry past it, before its data is written. Callers extract
// into a private temporary folder.
//
// Stateless; any thread. Failures are traced and answered with false (an
// extraction's to the console only: its caller tells them).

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
    // Why an extraction was refused, so that the caller can tell what is
    // wrong with the file rather than only that it failed.
    enum eExtractFailure {
        EXTRACT_OK,
        // The file cannot be opened, or its first entry cannot be read.
        EXTRACT_NOT_AN_ARCHIVE,
        // An entry past the first, or an entry's data, cannot be read.
        EXTRACT_DAMAGED,
        // An entry outside the folder, a link or anything but a file or folder.
        EXTRACT_UNSAFE_ENTRY,
        EXTRACT_TOO_LARGE,
        EXTRACT_TOO_MANY_ENTRIES,
        // The output folder did not take what was extracted (a full disk).
        EXTRACT_NOT_WRITTEN
    };

    // The largest archive this application writes is a configuration
    // archive: 500 scene files plus the current settings, each at most a
    // 326-byte header, 26,914 bytes of recall filters, a 4-byte length and
    // 399,999 bytes of scene data (about 214 MB together), and small text
    // files. 512 MiB leaves more than twice that.
    static constexpr qint64 MAX_EXTRACTED_BYTES = qint64(512) * 1024 * 1024;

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
    // still written and the result is false. The archive is written beside
    // archivePath and renamed over it once closed: when a write, the close
    // or the rename fails (a full or refusing disk) the result is false,
    // nothing is left at archivePath and an earlier file there stays whole.
    static bool Archive(const QStringList& inputFilePaths, qint64 totalSize,
                        const QStringList& archiveFilePaths, const QString& archivePath,
                        eCompressionType compression, cArchiveProgressListener* listener = nullptr);
    // Extracts into outputDirectory (created when missing). False at the
    // first unsafe entry, which is traced; what came before it stays. The
    // entries' sizes are added up as their headers are read: the entry that
    // would pass maxTotalBytes is refused before any of its data is written,
    // and so is the entry past maxEntries (any kind; 0 for no bound), which
    // stops a file of countless empty entries before it is read to its end.
    // failure, when given, is set to why (EXTRACT_OK on success).
    static bool Extract(const QString& archivePath, const QString& outputDirectory,
                        qint64 maxTotalBytes = MAX_EXTRACTED_BYTES, int maxEntries = 0,
                        eExtractFailure* failure = nullptr);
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
