/*
 * Installs a firmware package in stages, each relying on the one before having accepted it.
 * CheckPackage walks the archive without writing, cArchiveManager::Extract unpacks it into a
 * temporary folder, CheckStagedTree inspects what landed on disk, and a single rename puts the
 * result in place. Failures pass through Fail into the caller's status and text, and an early
 * return lets QTemporaryDir delete the staging folder with its contents.
 */
#include "FirmwareStaging.h"

#include "TBNetTrace.h"
#include "cArchiveManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

namespace
{
constexpr size_t READ_BLOCK_BYTES = 10240;

// Owns the libarchive handle, so CheckPackage can return from inside its loop without releasing it
// by hand.
struct sReader {
    archive* mArchive = archive_read_new();
    ~sReader()
    {
        archive_read_close(mArchive);
        archive_read_free(mArchive);
    }
};

// Either output pointer may be null, and each is tested on its own. StageFirmwarePackage also uses
// this to preset the outputs to success.
void Fail(int status, const QString& text, int* statusOut, QString* textOut)
{
    if (statusOut)
        *statusOut = status;
    if (textOut)
        *textOut = text;
}

// The text belongs to the reader, so it is copied into a QString before the reader is freed.
// libarchive gives null when it has no message, hence the fallback.
QString ArchiveErrorText(archive* reader)
{
    const char* text = archive_error_string(reader);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("Unknown archive error");
}

// Reads every header and every byte of data once, so that a name, a type
// or a damaged stream refuses the package before anything is written.
bool CheckPackage(const QString& archivePath, int* status, QString* errorText)
{
    sReader reader;
    // Only the tar format is enabled, while every compression filter is, so other container
    // formats fail with libarchive's own status.
    archive_read_support_format_tar(reader.mArchive);
    archive_read_support_filter_all(reader.mArchive);
    const QByteArray path = QFile::encodeName(archivePath);
    int result = archive_read_open_filename(reader.mArchive, path.constData(), READ_BLOCK_BYTES);
    if (result != ARCHIVE_OK) {
        Fail(result, ArchiveErrorText(reader.mArchive), status, errorText);
        return false;
    }
    for (;;) {
        archive_entry* entry = nullptr;
        result = archive_read_next_header(reader.mArchive, &entry);
        // The end of the archive is the only successful exit. An archive without entries gets here
        // at once and passes.
        if (result == ARCHIVE_EOF)
            return true;
        // Anything but ARCHIVE_OK refuses the package, so a mere ARCHIVE_WARN does too.
        if (result != ARCHIVE_OK) {
            Fail(result, ArchiveErrorText(reader.mArchive), status, errorText);
            return false;
        }
        const char* rawName = archive_entry_pathname(entry);
        // A missing name becomes an empty one, which fails both the root test and the normalised
        // name test below.
        const QString name = rawName ? QString::fromLocal8Bit(rawName) : QString();
        const QString normalised = nFirmwareStaging::NormalisedPackageEntryName(name);
        const mode_t type = archive_entry_filetype(entry);
        const bool isFolder = type == AE_IFDIR;
        // A tar hard link can report the type of a regular file, so the link targets are tested as
        // well as the type.
        const bool isFile = type == AE_IFREG && !archive_entry_hardlink(entry) && !archive_entry_symlink(entry);
        // The archive's own root entry ("./") carries nothing.
        const bool root = normalised.isEmpty() && isFolder && !name.isEmpty() && !name.startsWith(QLatin1Char('/'))
                          && !name.contains(QStringLiteral(".."));
        // "Firmware" itself must be a folder, while names below it may be folders or files. So
        // "./Firmware/a.bin" passes as a regular file, but a regular file named "Firmware" is
        // refused.
        const bool acceptable = root
                                || (!normalised.isEmpty()
                                    && (normalised == nFirmwareStaging::FIRMWARE_FOLDER ? isFolder
                                                                                         : (isFolder || isFile)));
        if (!acceptable) {
            Fail(nFirmwareStaging::REFUSED_STATUS, QStringLiteral("Refused archive entry %1").arg(name), status,
                 errorText);
            return false;
        }
        result = archive_read_data_skip(reader.mArchive);
        if (result != ARCHIVE_OK) {
            Fail(result, ArchiveErrorText(reader.mArchive), status, errorText);
            return false;
        }
    }
}

// What Extract wrote is checked again (nothing but files and folders, all
// below "Firmware") and every set-id and sticky bit cleared.
bool CheckStagedTree(const QString& stagingRoot, int* status, QString* errorText)
{
    const QDir root(stagingRoot);
    // Hidden and System make the listing include dot files, broken links and special files, which
    // would otherwise go unnoticed.
    const QStringList top = root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : top) {
        if (name != nFirmwareStaging::FIRMWARE_FOLDER) {
            Fail(nFirmwareStaging::REFUSED_STATUS, QStringLiteral("Refused archive entry %1").arg(name), status,
                 errorText);
            return false;
        }
    }
    // The paths are gathered before any mode is changed. The iterator does not report its starting
    // folder, so that one is added by hand.
    QStringList paths;
    if (!top.isEmpty()) {
        paths << root.filePath(nFirmwareStaging::FIRMWARE_FOLDER);
        QDirIterator it(root.filePath(nFirmwareStaging::FIRMWARE_FOLDER),
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
    }
    for (const QString& path : paths) {
        struct stat info;
        const QByteArray native = QFile::encodeName(path);
        // lstat looks at the entry itself; stat would follow a link and report the type of its
        // target.
        if (::lstat(native.constData(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
            Fail(nFirmwareStaging::REFUSED_STATUS,
                 QStringLiteral("Refused archive entry %1").arg(root.relativeFilePath(path)), status, errorText);
            return false;
        }
        // Keeps only the read, write and execute bits. A mode of 04755 gives 0755, which differs
        // and leads to a chmod, while 0644 is already plain and is left alone.
        const mode_t plain = info.st_mode & 0777;
        if ((info.st_mode & 07777) != plain && ::chmod(native.constData(), plain) != 0) {
            Fail(ARCHIVE_FATAL, QStringLiteral("Could not clear the mode of %1").arg(root.relativeFilePath(path)),
                 status, errorText);
            return false;
        }
    }
    return true;
}

} // namespace

// Rebuilds the name from its parts, dropping empty ones and ".", so "./Firmware//a/./b" becomes
// "Firmware/a/b". Absolute names give an empty text.
QString nFirmwareStaging::NormalisedPackageEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return QString();
    QStringList kept;
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        // Refused wherever it stands, even if the path would stay inside the folder, as in
        // "Firmware/a/../b".
        if (part == QLatin1String(".."))
            return QString();
        kept << part;
    }
    // The whole first part must match, including case, so "Firmware2/x" is refused.
    if (kept.isEmpty() || kept.first() != FIRMWARE_FOLDER)
        return QString();
    return kept.join(QLatin1Char('/'));
}

bool nFirmwareStaging::StageFirmwarePackage(const QString& archivePath, const QString& homeFolder, int* status,
                                            QString* errorText)
{
    // Clears what an earlier call may have left in the outputs, so they read as success unless a
    // later step fails.
    Fail(ARCHIVE_OK, QString(), status, errorText);
    if (!CheckPackage(archivePath, status, errorText))
        return false;

    // Inside the home folder, so the finished tree moves by one rename.
    QTemporaryDir staging(QDir(homeFolder).filePath(QStringLiteral(".staging-XXXXXX")));
    if (!staging.isValid()) {
        Fail(ARCHIVE_FATAL, QStringLiteral("Could not make a staging folder"), status, errorText);
        return false;
    }
    // Extract only answers yes or no here, so the status is a general ARCHIVE_FATAL.
    if (!cArchiveManager::Extract(archivePath, staging.path())) {
        Fail(ARCHIVE_FATAL, QStringLiteral("Extraction failed"), status, errorText);
        return false;
    }
    if (!CheckStagedTree(staging.path(), status, errorText))
        return false;

    const QString staged = QDir(staging.path()).filePath(FIRMWARE_FOLDER);
    // An archive with no entries, or only its root entry, leaves nothing to move; this counts as
    // success and a "Firmware" folder already in the home folder stays as it is.
    if (!QFileInfo::exists(staged))
        return true;
    const QString target = QDir(homeFolder).filePath(FIRMWARE_FOLDER);
    // QDir::rename does not replace an existing target, so a "Firmware" folder already in place
    // makes the staging fail here.
    if (!QDir().rename(staged, target)) {
        Fail(ARCHIVE_FATAL, QStringLiteral("Could not move the staged firmware into place"), status, errorText);
        return false;
    }
    return true;
}
