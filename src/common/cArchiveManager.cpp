/*
 * Packs files and folders into ustar archives and unpacks archives through libarchive.
 * ArchiveDirectory and ArchiveFile only prepare matching lists of disk paths and entry names;
 * Archive does the writing, through a temporary file that replaces the destination at the end.
 * Extract reads one header at a time and checks name, type and size before it lets libarchive
 * write that entry. No state is kept between calls: each call owns its libarchive handle and must
 * release it on every way out.
 */
#include "cArchiveManager.h"

#include "TBNetTrace.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#include <archive.h>
#include <archive_entry.h>

namespace {

const char* const TAR_SUFFIX = "tar";
const char* const BZIP2_SUFFIX = "bz2";
const char* const GZIP_SUFFIX = "gz";

// The archive path is handed to libarchive as a C string of at most 1023
// bytes; longer ones are refused before anything is opened.
constexpr int MAX_ARCHIVE_PATH_BYTES = 1024;
// Compared with the QString length, so it counts UTF-16 units, while the archive path limit above
// counts encoded bytes.
constexpr int MAX_ENTRY_NAME_LENGTH = 1024;
constexpr qint64 COPY_CHUNK_BYTES = 8192;
constexpr size_t READ_BLOCK_BYTES = 10240;

// The same values as libarchive's AE_IFREG, AE_IFLNK and AE_IFDIR, so that what GetFileType
// returns can go into an entry unchanged.
constexpr int FILE_TYPE_REGULAR = 0x8000;
constexpr int FILE_TYPE_LINK = 0xA000;
constexpr int FILE_TYPE_DIRECTORY = 0x4000;

// Times only, plus the two checks that keep every write below the output
// folder: no ".." in a path and no write through a symbolic link on the
// way. Owners, permission bits, ACLs and file flags from an archive are not
// restored: an archive comes from outside.
constexpr int EXTRACT_FLAGS = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT
    | ARCHIVE_EXTRACT_SECURE_SYMLINKS;
// Modes given to what is extracted, before the umask.
constexpr mode_t EXTRACTED_FILE_MODE = 0666;
constexpr mode_t EXTRACTED_FOLDER_MODE = 0777;

// Takes the path already encoded, because a character outside ASCII can need several bytes: 600
// two-byte letters make 1200 bytes and are refused.
bool ArchivePathFits(const QByteArray& path)
{
    if (path.size() < MAX_ARCHIVE_PATH_BYTES)
        return true;
    TRACE_ERR("Archive path of %d bytes is too long", path.size());
    return false;
}

// An entry name that is absolute or has a ".." component would place the
// entry outside the output folder.
bool IsSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    // Whole components are compared, so "a/../b" is refused while "a..b" passes. An empty name is
    // turned down above, since it would stand for the output folder itself.
    const QStringList parts = name.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

// Gives 0, the epoch, for a time the file system does not record; the birth time is often such a
// one.
time_t Seconds(const QDateTime& time)
{
    return time.isValid() ? time_t(time.toSecsSinceEpoch()) : 0;
}

// Closes and frees the reader on each return of Extract once it is constructed. It owns the
// handle, so nothing else may free it and the struct must not be copied.
struct sReaderCloser {
    archive* mReader;
    ~sReaderCloser()
    {
        archive_read_close(mReader);
        archive_read_free(mReader);
    }
};

} // namespace

QString cArchiveManager::GetCompleteSuffix(eCompressionType compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return QLatin1String(TAR_SUFFIX);
    case COMPRESSION_BZIP2:
        return QLatin1String(TAR_SUFFIX) + QLatin1Char('.') + QLatin1String(BZIP2_SUFFIX);
    case COMPRESSION_GZIP:
        return QLatin1String(TAR_SUFFIX) + QLatin1Char('.') + QLatin1String(GZIP_SUFFIX);
    }
    return QString();
}

QString cArchiveManager::WithCompleteSuffix(const QString& archivePath, eCompressionType compression)
{
    QString path = archivePath;
    const QString wanted = GetCompleteSuffix(compression);
    // The complete suffix starts at the first dot of the file name, so all of it is replaced: with
    // gzip "show.v1.2" loses "v1.2" and becomes "show.tar.gz". After "a.tar" is cut to "a." the
    // dot is still there; a plain "a" has nothing to cut and gets its dot added.
    const QString own = QFileInfo(path).completeSuffix();
    if (own != wanted) {
        path.chop(own.size());
        if (!path.endsWith(QLatin1Char('.')))
            path += QLatin1Char('.');
        path += wanted;
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

int cArchiveManager::GetFilePermissions(const QString& path)
{
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    // Translated flag by flag because Qt's permission values are not the POSIX ones. Read and
    // write for the user and read for the others give 0400 + 0200 + 040 + 04 = 0644.
    int mode = 0;
    mode |= p.testFlag(QFileDevice::ReadUser) ? 0400 : 0;
    mode |= p.testFlag(QFileDevice::WriteUser) ? 0200 : 0;
    mode |= p.testFlag(QFileDevice::ExeUser) ? 0100 : 0;
    mode |= p.testFlag(QFileDevice::ReadGroup) ? 040 : 0;
    mode |= p.testFlag(QFileDevice::WriteGroup) ? 020 : 0;
    mode |= p.testFlag(QFileDevice::ExeGroup) ? 010 : 0;
    mode |= p.testFlag(QFileDevice::ReadOther) ? 04 : 0;
    mode |= p.testFlag(QFileDevice::WriteOther) ? 02 : 0;
    mode |= p.testFlag(QFileDevice::ExeOther) ? 01 : 0;
    return mode;
}

int cArchiveManager::GetFileType(const QString& path)
{
    const QFileInfo info(path);
    // The order decides how links are stored. isFile and isDir follow a link, so a link to a file
    // counts as a file and its contents are archived, and isSymLink has to be asked before isDir
    // or a link to a folder would pass as a folder. A broken link also ends up as a link.
    if (info.isFile())
        return FILE_TYPE_REGULAR;
    if (info.isSymLink())
        return FILE_TYPE_LINK;
    if (info.isDir())
        return FILE_TYPE_DIRECTORY;
    return FILE_TYPE_REGULAR;
}

QStringList cArchiveManager::GetRecursiveFilePathList(const QString& directory, qint64& totalSize)
{
    QStringList paths;
    totalSize = 0;
    // Without the FollowSymlinks flag a linked folder is listed but not entered, which also keeps
    // a link back to a parent from looping forever.
    QDirIterator it(directory, QDir::AllEntries | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        paths << info.absoluteFilePath();
        // Only what Archive will copy as data is added up, so that the progress total matches the
        // bytes reported; links to files count with the size of their target.
        if (info.isFile())
            totalSize += info.size();
    }
    return paths;
}

QStringList cArchiveManager::GetArchiveFilePathList(const QStringList& paths, QString basePath)
{
    // The closing slash makes the prefix end at a folder border: with base "/data/show" the path
    // "/data/show2/a" is not cut. With base "/data" the path "/data/show/a" becomes "show/a". A
    // path outside the base keeps its full name.
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    QStringList names;
    names.reserve(paths.size());
    for (const QString& path : paths)
        names << (path.startsWith(basePath) ? path.mid(basePath.size()) : path);
    return names;
}

bool cArchiveManager::ArchiveDirectory(const QString& inputDirectory, const QString& archivePath,
                                       eCompressionType compression,
                                       cArchiveProgressListener* listener)
{
    const QFileInfo input(inputDirectory);
    if (!input.isDir()) {
        TRACE_ERR("Input directory %s does not exist",
                  input.absoluteFilePath().toLocal8Bit().constData());
        return false;
    }
    qint64 totalSize = 0;
    // Listed before the destination is created, so a destination folder newly made inside the
    // input folder does not become an entry. The names are cut at the parent of the input folder,
    // which leaves the folder's own name in front.
    const QStringList paths = GetRecursiveFilePathList(input.absoluteFilePath(), totalSize);
    const QStringList names =
        GetArchiveFilePathList(paths, QFileInfo(input.absoluteFilePath()).absolutePath());

    const QString destination = QFileInfo(archivePath).absolutePath();
    if (!QDir().mkpath(destination)) {
        TRACE_ERR("Archive destination doesn't exist. Failed to created it");
        return false;
    }
    return Archive(paths, totalSize, names, WithCompleteSuffix(archivePath, compression),
                   compression, listener);
}

bool cArchiveManager::ArchiveFile(const QString& filePath, eCompressionType compression)
{
    const QFileInfo info(filePath);
    return Archive({info.absoluteFilePath()}, info.size(), {info.fileName()},
                   WithCompleteSuffix(filePath, compression), compression, nullptr);
}

bool cArchiveManager::Archive(const QStringList& inputFilePaths, qint64 totalSize,
                              const QStringList& archiveFilePaths, const QString& archivePath,
                              eCompressionType compression, cArchiveProgressListener* listener)
{
    // Both lists are read with the same index below, so a shorter name list would be read past its
    // end.
    if (inputFilePaths.size() != archiveFilePaths.size()) {
        TRACE_ERR("InputFilePathList count %d does not match ArchiveFilePathList count %d",
                  int(inputFilePaths.size()), int(archiveFilePaths.size()));
        return false;
    }
    const QByteArray path = archivePath.toLocal8Bit();
    if (!ArchivePathFits(path))
        return false;

    // Filter and format have to be chosen before the writer is opened. From here on the writer
    // must be freed on every return.
    archive* writer = archive_write_new();
    if (compression == COMPRESSION_GZIP)
        archive_write_add_filter_gzip(writer);
    else if (compression == COMPRESSION_BZIP2)
        archive_write_add_filter_bzip2(writer);
    else
        archive_write_add_filter_none(writer);
    archive_write_set_format_ustar(writer);
    // Written beside the archive and renamed over it only once every byte
    // went out: a full or refusing disk leaves no cut archive and keeps an
    // earlier one whole. libarchive writes to the descriptor unbuffered by
    // Qt, so its own results tell whether the bytes were taken.
    QSaveFile target(archivePath);
    // The file is opened first because handle() has no descriptor until then. On failure the
    // QSaveFile drops its temporary file when it goes out of scope, and whatever was at
    // archivePath stays.
    if (!target.open(QIODevice::WriteOnly)
        || archive_write_open_fd(writer, target.handle()) != ARCHIVE_OK) {
        TRACE_ERR("Could not open tar file %s", path.constData());
        archive_write_free(writer);
        return false;
    }
    if (listener)
        listener->ArchiveProgress(0, totalSize);

    // Two levels of failure: error makes the result false but lets the remaining files be written,
    // while writeFailed also ends the loop and discards the archive.
    bool error = false;
    // The writer itself failed (the archive cannot be whole): nothing more
    // is written and nothing is kept.
    bool writeFailed = false;
    qint64 written = 0;
    for (int i = 0; i < inputFilePaths.size() && !writeFailed; ++i) {
        const QString& inputPath = inputFilePaths.at(i);
        const QByteArray name = archiveFilePaths.at(i).toLocal8Bit();
        // A name this long makes the result false, but the entry is still offered to libarchive,
        // which decides about it at the header.
        if (archiveFilePaths.at(i).size() >= MAX_ENTRY_NAME_LENGTH) {
            TRACE_ERR("Path too long '%s'", name.constData());
            error = true;
        }

        const QFileInfo info(inputPath);
        const int type = GetFileType(inputPath);
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.constData());
        // Only a regular file carries data; a folder's or link's size on
        // disk would announce bytes that never follow.
        archive_entry_set_size(entry, type == FILE_TYPE_REGULAR && info.isFile() ? info.size() : 0);
        archive_entry_set_uname(entry, info.owner().toLocal8Bit().constData());
        archive_entry_set_gname(entry, info.group().toLocal8Bit().constData());
        archive_entry_set_atime(entry, Seconds(info.lastRead()), 0);
        archive_entry_set_birthtime(entry, Seconds(info.birthTime()), 0);
        archive_entry_set_ctime(entry, Seconds(info.birthTime()), 0);
        archive_entry_set_mtime(entry, Seconds(info.lastModified()), 0);
        archive_entry_set_filetype(entry, unsigned(type));
        archive_entry_set_perm(entry, mode_t(GetFilePermissions(inputPath)));
        // symLinkTarget gives an absolute path, so a relative link is stored with the full path it
        // had on this machine.
        if (type == FILE_TYPE_LINK)
            archive_entry_set_symlink(entry, info.symLinkTarget().toLocal8Bit().constData());

        const int result = archive_write_header(writer, entry);
        // Any result but ARCHIVE_OK, a warning included, costs this entry its data and makes the
        // result false. Only a fatal one means the writer cannot go on; otherwise the next file
        // gets its turn.
        if (result != ARCHIVE_OK) {
            TRACE_ERR("Error %d writing archive header %s", result, archive_error_string(writer));
            error = true;
            writeFailed = result == ARCHIVE_FATAL;
        }

        if (type != FILE_TYPE_DIRECTORY && type != FILE_TYPE_LINK) {
            QFile file(inputPath);
            if (!file.open(QIODevice::ReadOnly)) {
                TRACE_ERR("Could not open file %s", inputPath.toLocal8Bit().constData());
                error = true;
            } else if (result == ARCHIVE_OK) {
                // Contents go through mappings of at most 8192 bytes, never
                // read whole into memory.
                const qint64 size = file.size();
                // A file of 20,000 bytes goes out as 8192, 8192 and 3616. An empty file never
                // enters the loop, which matters because a mapping of zero bytes would fail.
                for (qint64 offset = 0; offset < size; offset += COPY_CHUNK_BYTES) {
                    const qint64 chunk = qMin(COPY_CHUNK_BYTES, size - offset);
                    uchar* mapped = file.map(offset, chunk);
                    // Ends only this file. The header has already announced the size, and
                    // libarchive fills the missing rest with zeros, so the entries after it stay
                    // readable.
                    if (!mapped) {
                        TRACE_ERR("Could not open file %s", inputPath.toLocal8Bit().constData());
                        error = true;
                        break;
                    }
                    const la_ssize_t taken = archive_write_data(writer, mapped, size_t(chunk));
                    file.unmap(mapped);
                    // A short count or a negative error code ends the whole archive, since the
                    // writer no longer takes the data its header promised.
                    if (taken != chunk) {
                        TRACE_ERR("Error writing archive data of %s: %s",
                                  inputPath.toLocal8Bit().constData(), archive_error_string(writer));
                        error = true;
                        writeFailed = true;
                        break;
                    }
                    written += chunk;
                    if (listener)
                        listener->ArchiveProgress(written, totalSize);
                }
            }
        }
        archive_entry_free(entry);
    }

    // Closing writes the end of the archive and what the compressor still
    // holds: on a full disk this is where a small archive fails.
    if (!writeFailed && archive_write_close(writer) != ARCHIVE_OK) {
        TRACE_ERR("Error closing tar file %s: %s", path.constData(), archive_error_string(writer));
        writeFailed = true;
    }
    // Freed before the commit: libarchive uses the descriptor that the QSaveFile owns, and
    // commit() closes it and renames the file. The writer must therefore be done with it by then.
    archive_write_free(writer);
    // An unreadable input sets only error, so such an archive is still committed and kept although
    // the result is false. cancelWriting throws the temporary file away.
    if (writeFailed) {
        error = true;
        target.cancelWriting();
    } else if (!target.commit()) {
        TRACE_ERR("Could not write tar file %s: %s", path.constData(),
                  target.errorString().toLocal8Bit().constData());
        error = true;
    }
    // Called after a failed write too, so it means the end of the work and not success; the result
    // tells that. The returns before the first progress report do not call it.
    if (listener)
        listener->ArchiveComplete();
    return !error;
}

bool cArchiveManager::Extract(const QString& archivePath, const QString& outputDirectory,
                              qint64 maxTotalBytes, int maxEntries, eExtractFailure* failure)
{
    // Traced to the console only: the caller tells the refusal, in words
    // for its user, and the entry names and paths of a file from elsewhere
    // belong in no Logs row.
    eExtractFailure ignored = EXTRACT_OK;
    // Bound to the local when the caller passes null, so that the code below can set a reason
    // without testing the pointer. It is reset first, so an old value from an earlier call does
    // not survive.
    eExtractFailure& why = failure ? *failure : ignored;
    why = EXTRACT_OK;
    const QByteArray path = archivePath.toLocal8Bit();
    if (!ArchivePathFits(path)) {
        why = EXTRACT_NOT_AN_ARCHIVE;
        return false;
    }
    if (!QDir().mkpath(outputDirectory)) {
        TRACE("Could not make output directory %s", outputDirectory.toLocal8Bit().constData());
        why = EXTRACT_NOT_WRITTEN;
        return false;
    }
    // Canonical, so that the symlink check sees every real component.
    const QString root = QFileInfo(outputDirectory).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist. Going on would make the targets
    // below start at "/".
    if (root.isEmpty()) {
        TRACE("Could not make output directory %s", outputDirectory.toLocal8Bit().constData());
        why = EXTRACT_NOT_WRITTEN;
        return false;
    }

    archive* reader = archive_read_new();
    archive_read_support_format_all(reader);
    archive_read_support_filter_all(reader);
    sReaderCloser closer{reader};
    if (archive_read_open_filename(reader, path.constData(), READ_BLOCK_BYTES) != ARCHIVE_OK) {
        TRACE("Could not open tar file %s", path.constData());
        why = EXTRACT_NOT_AN_ARCHIVE;
        return false;
    }

    qint64 totalBytes = 0;
    qint64 entries = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        int result = archive_read_next_header(reader, &entry);
        // The only successful way out. An archive without entries gets here at once and counts as
        // extracted.
        if (result == ARCHIVE_EOF)
            return true;
        if (result != ARCHIVE_OK) {
            TRACE("Error reading header: %s", archive_error_string(reader));
            // libarchive's codes fall as they get worse, so below ARCHIVE_WARN lie ARCHIVE_FAILED
            // and ARCHIVE_FATAL. After a warning the entry is still used.
            if (result < ARCHIVE_WARN) {
                TRACE("Fatal error");
                // entries does not yet include the header that failed, so 0 means that not even
                // the first one could be read.
                why = entries == 0 ? EXTRACT_NOT_AN_ARCHIVE : EXTRACT_DAMAGED;
                return false;
            }
        }
        // The count comes first in the condition so that it also runs without a bound; the reason
        // chosen above depends on it. With maxEntries 2 the third entry makes 3 > 2 and is
        // refused.
        if (++entries > maxEntries && maxEntries > 0) {
            TRACE("Refused archive %s: it holds more than %d entries", path.constData(), maxEntries);
            why = EXTRACT_TOO_MANY_ENTRIES;
            return false;
        }

        const char* rawName = archive_entry_pathname(entry);
        const QString name = rawName ? QString::fromLocal8Bit(rawName) : QString();
        const mode_t type = archive_entry_filetype(entry);
        if (!IsSafeEntryName(name)) {
            TRACE("Refused archive entry with unsafe name '%s'", rawName ? rawName : "");
            why = EXTRACT_UNSAFE_ENTRY;
            return false;
        }
        // The hard link is asked for separately because such an entry can carry the type of a
        // regular file. Archive itself stores a linked folder as a link, and that is refused here
        // as well.
        if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry)) {
            TRACE("Refused archive entry '%s' that is not a file or folder", rawName);
            why = EXTRACT_UNSAFE_ENTRY;
            return false;
        }
        if (type == AE_IFREG) {
            // A file whose size the header does not give could write any
            // amount; sizes are checked before the data is read.
            const qint64 size = archive_entry_size_is_set(entry) ? qint64(archive_entry_size(entry)) : -1;
            // Compared with what is left rather than by adding, because a huge size from a header
            // could overflow the sum. With a cap of 100 and 70 used, 30 passes and 31 is refused.
            // totalBytes never passes the cap, so for a cap of 0 or more the difference is not
            // negative.
            if (size < 0 || size > maxTotalBytes - totalBytes) {
                TRACE("Refused archive entry '%s': the archive holds more than %lld bytes",
                          rawName, static_cast<long long>(maxTotalBytes));
                why = EXTRACT_TOO_LARGE;
                return false;
            }
            totalBytes += size;
        }
        // Overwrites the mode from the archive in the entry, which is where the extraction takes
        // it from.
        archive_entry_set_perm(entry, type == AE_IFDIR ? EXTRACTED_FOLDER_MODE : EXTRACTED_FILE_MODE);

        const QByteArray target = (root + QLatin1Char('/') + name).toLocal8Bit();
        // libarchive writes to the path in the entry and would resolve a relative one against the
        // working directory, so the full path is put in. The name check has to come before this,
        // as the joined path is absolute in any case.
        archive_entry_set_pathname(entry, target.constData());
        result = archive_read_extract(reader, entry, EXTRACT_FLAGS);
        if (result != ARCHIVE_OK) {
            TRACE("Error reading header: %s", archive_error_string(reader));
            if (result < ARCHIVE_WARN) {
                TRACE("Fatal error");
                // A write the disk refused is no fault of the archive.
                const int error = archive_errno(reader);
                // A full disk, an exhausted quota, a read-only file system and an I/O error are
                // put down to the output folder, any other failure to the archive.
                why = error == ENOSPC || error == EDQUOT || error == EROFS || error == EIO ? EXTRACT_NOT_WRITTEN
                                                                                         : EXTRACT_DAMAGED;
                return false;
            }
        }
    }
}

QStringList cArchiveManager::GetFileList(const QString& archivePath)
{
    QStringList names;
    const QByteArray path = archivePath.toLocal8Bit();
    if (!ArchivePathFits(path))
        return names;
    archive* reader = archive_read_new();
    archive_read_support_format_all(reader);
    archive_read_support_filter_all(reader);
    if (archive_read_open_filename(reader, path.constData(), READ_BLOCK_BYTES) != ARCHIVE_OK) {
        TRACE_ERR("Could not open tar file %s", path.constData());
        archive_read_free(reader);
        return names;
    }
    archive_entry* entry = nullptr;
    // Stops at the first result that is not ARCHIVE_OK, be it the end, a warning or an error. The
    // caller gets the names read up to there and cannot tell these cases apart.
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname(entry);
        // Decoded as Latin-1, while Extract decodes names in the local encoding, so a name with
        // letters outside ASCII can look different here from the file Extract makes.
        names << QString::fromLatin1(name ? name : "");
        archive_read_data_skip(reader);
    }
    archive_read_close(reader);
    if (archive_read_free(reader) != ARCHIVE_OK)
        TRACE_ERR("Could not release tar file %s", path.constData());
    return names;
}
