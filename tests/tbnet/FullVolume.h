#pragma once
// A small volume of its own at a folder: a tmpfs of a given size mounted
// over it while one lives, so that a store in that folder meets a full disk
// (ENOSPC) for real, at whatever step it reaches it. Filling it to a given
// free room (Fill) makes a store fail part way through a write.
//
// The mount is made in the test program's own mount namespace: the test
// programs' main (tests/TestMain.cpp) takes one, with every mount private,
// before any thread starts, so every thread of the program sees the volume
// and nothing outside the program does, and the volume ends with the
// program. Without that namespace nothing is mounted: Holds() is false,
// Why() says why, and the test that needs the volume must fail, not skip.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "TestMain.h"

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>

// <sys/mount.h> defines BLOCK_SIZE, a name the code uses for its own
// constants; the test programs are built as unity files, so it would reach
// sources included after this one.
#ifdef BLOCK_SIZE
#undef BLOCK_SIZE
#endif

class cFullVolume
{
public:
    // A volume of sizeBytes (rounded up to whole pages by the kernel) over
    // folder, which is made if missing. Whatever folder held is hidden
    // while the volume is mounted.
    cFullVolume(const QString& folder, qint64 sizeBytes) : mFolder(QDir(folder).absolutePath())
    {
        QDir().mkpath(mFolder);
        if (const char* refused = nTestMain::NoOwnMounts()) {
            mWhy = refused;
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0755";
        mMounted = ::mount("zrm-full-volume", QFile::encodeName(mFolder).constData(), "tmpfs",
                           MS_NOSUID | MS_NODEV, options.constData())
                   == 0;
        if (!mMounted) {
            const int error = errno;
            mWhy = "cannot mount a volume at " + QFile::encodeName(mFolder) + ": "
                   + QByteArray(std::strerror(error));
        }
    }
    ~cFullVolume()
    {
        if (mMounted)
            ::umount2(QFile::encodeName(mFolder).constData(), MNT_DETACH);
    }
    cFullVolume(const cFullVolume&) = delete;
    cFullVolume& operator=(const cFullVolume&) = delete;

    bool Holds() const { return mMounted; }
    // Why the volume is not mounted, for the failing test's message.
    const char* Why() const { return mWhy.constData(); }
    QString Folder() const { return mFolder; }

    // Writes a filler file until no more than freeBytes are left (to a
    // page); true when the volume is then that full.
    bool Fill(qint64 freeBytes = 0)
    {
        QFile filler(mFolder + "/.filler");
        if (!filler.open(QIODevice::Append))
            return false;
        const QByteArray page(4096, '\0');
        const QByteArray byte(1, '\0');
        while (Free() > freeBytes) {
            const bool large = Free() - freeBytes >= page.size();
            if (filler.write(large ? page : byte) < 0 || !filler.flush())
                break;
        }
        filler.close();
        return Free() <= freeBytes + 4096;
    }

    // Frees the filler again.
    void Empty() { QFile::remove(mFolder + "/.filler"); }

    qint64 Free() const;

private:
    QString mFolder;
    QByteArray mWhy;
    bool mMounted = false;
};

#include <sys/statvfs.h>

inline qint64 cFullVolume::Free() const
{
    struct statvfs info;
    if (::statvfs(QFile::encodeName(mFolder).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}
