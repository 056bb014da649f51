/*
 * Describes archive entries as plain structs in memory, then streams them through libarchive into
 * one compressed tar file. PackageFile and PackageEntry fill single entries, GoodPackage puts them
 * together as a well-formed list, and WriteFirmwarePackage turns a list into headers and data in
 * list order. Names, modes and link targets are passed on here unchecked, so a test can add a bad
 * entry to a good list and have it written as described.
 */
#pragma once
// Firmware packages written at test time ("Firmware.tar.xz" as the unit
// takes them), including entries no good package has: links, devices,
// fifos, names that climb out, set-id bits. Shared by the unit and the
// application tests.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

// The writer uses mContents for FILE alone and mLinkTarget for the two link types alone. The
// helpers below fill the struct by position, so the fields must keep their order.
struct sPackageEntry {
    enum eType { FILE, FOLDER, SYMLINK, HARDLINK, FIFO, DEVICE };
    QByteArray mName;
    eType mType = FILE;
    QByteArray mContents;
    // Permission bits only, where 04755 would add set-user-id to 0755; the file type comes from
    // mType.
    int mMode = 0644;
    QByteArray mLinkTarget;
};

inline sPackageEntry PackageFile(const QByteArray& name, const QByteArray& contents, int mode = 0644)
{
    return sPackageEntry{name, sPackageEntry::FILE, contents, mode, QByteArray()};
}

inline sPackageEntry PackageEntry(const QByteArray& name, sPackageEntry::eType type,
                                  const QByteArray& linkTarget = QByteArray())
{
    return sPackageEntry{name, type, QByteArray(), type == sPackageEntry::FOLDER ? 0755 : 0644, linkTarget};
}

// A good package: the two version files, and padding of random (so
// incompressible) bytes that makes the upload span several messages.
inline QList<sPackageEntry> GoodPackage(const QByteArray& unitVersion = "V1.04 - Rev. 1",
                                        const QByteArray& m4Version = "M4 2.0", int paddingBytes = 120000)
{
    QByteArray padding(paddingBytes, '\0');
    for (char& c : padding)
        c = char(QRandomGenerator::global()->generate() & 0xFF);
    QList<sPackageEntry> entries{PackageEntry("Firmware/", sPackageEntry::FOLDER),
                                 PackageFile("Firmware/TamarindUnitVersion", unitVersion + "\n")};
    // A null version leaves the file out, while an empty but non-null one still writes a file
    // holding just a newline.
    if (!m4Version.isNull())
        entries << PackageFile("Firmware/TamarindM4Version", m4Version + "\n");
    if (paddingBytes > 0)
        entries << PackageFile("Firmware/image.bin", padding);
    return entries;
}

// Writes entries as an xz-compressed pax tar archive at path.
inline bool WriteFirmwarePackage(const QString& path, const QList<sPackageEntry>& entries)
{
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_xz(writer);
    const QByteArray native = QFile::encodeName(path);
    bool ok = archive_write_open_filename(writer, native.constData()) == ARCHIVE_OK;
    for (const sPackageEntry& e : entries) {
        if (!ok)
            break;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.mName.constData());
        archive_entry_set_perm(entry, mode_t(e.mMode));
        switch (e.mType) {
        case sPackageEntry::FILE:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The tar header carries the size, so it must be set before the header is written.
            archive_entry_set_size(entry, e.mContents.size());
            break;
        case sPackageEntry::FOLDER: archive_entry_set_filetype(entry, AE_IFDIR); break;
        case sPackageEntry::SYMLINK:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.mLinkTarget.constData());
            break;
        case sPackageEntry::HARDLINK:
            // A hard link is a regular entry that names its target and carries no data of its own.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.mLinkTarget.constData());
            break;
        case sPackageEntry::FIFO: archive_entry_set_filetype(entry, AE_IFIFO); break;
        case sPackageEntry::DEVICE:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdevmajor(entry, 1);
            archive_entry_set_rdevminor(entry, 3);
            break;
        }
        ok = archive_write_header(writer, entry) == ARCHIVE_OK;
        // A short count or a negative error code both differ from the size, so either ends the
        // loop as a failure.
        if (ok && e.mType == sPackageEntry::FILE && !e.mContents.isEmpty())
            ok = archive_write_data(writer, e.mContents.constData(), size_t(e.mContents.size()))
                 == la_ssize_t(e.mContents.size());
        archive_entry_free(entry);
    }
    // Close stands first in the condition so that it runs even after a failure; it also flushes
    // the compressor, whose errors count too.
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}
