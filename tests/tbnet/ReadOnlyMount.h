#pragma once
// While one lives, a file or a folder is read-only to the whole test
// program, root included: it is bound over itself and that binding is made
// read-only. That needs no root, only the program's own mount namespace
// (tests/TestMain.cpp; root of a user namespace may take one), in which the
// binding is made, so that nothing outside the program sees it and it ends
// with the program however the program ends (a crash or a killed test
// leaves nothing behind that would keep its scratch folder from being
// removed).
//
// A file so held refuses a write (EROFS), a rename over it and its removal
// (EBUSY: it is a mount point) and can still be read: a store meets a file
// it can neither change nor replace.
//
// A folder so held refuses a new entry, a rename and a removal in it (EROFS)
// as a folder whose mode lets nobody write holds back the account that owns
// it and its files. Those files stay writable, as they would to that
// account: each is bound writable before the folder's binding is made
// read-only, so that a store that falls back on writing its older file in
// place is caught doing so. The refusal is EROFS, where a folder's mode
// gives EACCES: a fallback that only EACCES sets off (QSaveFile's direct
// write fallback) is not set off here.
//
// Where the binding cannot be made Holds() is false and Why() says why; the
// test that needs it must fail, not skip.

#include "TestMain.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/statvfs.h>

// <sys/mount.h> defines BLOCK_SIZE, a name the code uses for its own
// constants; the test programs are built as unity files, so it would reach
// sources included after this one.
#ifdef BLOCK_SIZE
#undef BLOCK_SIZE
#endif

class cReadOnlyMount
{
public:
    explicit cReadOnlyMount(const QString& path)
        : mPath(QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath())))
    {
        if (const char* refused = nTestMain::NoOwnMounts()) {
            mWhy = refused;
            return;
        }
        if (!Bind(mPath))
            return;
        mBound = true;
        if (QFileInfo(path).isDir()) {
            const QFileInfoList files = QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QFileInfo& file : files)
                if (!Bind(QFile::encodeName(file.absoluteFilePath())))
                    return;
        }
        mHolds = MakeReadOnly();
    }
    ~cReadOnlyMount() { Release(); }
    cReadOnlyMount(const cReadOnlyMount&) = delete;
    cReadOnlyMount& operator=(const cReadOnlyMount&) = delete;

    bool Holds() const { return mHolds; }
    // Why the path is not held, for the failing test's message.
    const char* Why() const { return mWhy.constData(); }

    // The path is writable again (the destructor does this too); the
    // bindings of a folder's files go with the folder's.
    void Release()
    {
        if (mBound)
            ::umount2(mPath.constData(), MNT_DETACH);
        mBound = false;
        mHolds = false;
    }

private:
    bool Bind(const QByteArray& path)
    {
        if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0)
            return true;
        const int error = errno;
        Refused("cannot bind " + path + " over itself", error);
        return false;
    }

    // Only the binding of mPath becomes read-only. Every other flag it has
    // is given again: in a user namespace the flags a mount came with from
    // outside it (nosuid, nodev, noexec, the access-time rule) cannot be
    // dropped, and a remount that leaves them out is refused.
    bool MakeReadOnly()
    {
        struct statvfs info;
        if (::statvfs(mPath.constData(), &info) != 0) {
            const int error = errno;
            Refused("cannot read the mount flags of " + mPath, error);
            return false;
        }
        unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
        if (info.f_flag & ST_NOSUID)
            flags |= MS_NOSUID;
        if (info.f_flag & ST_NODEV)
            flags |= MS_NODEV;
        if (info.f_flag & ST_NOEXEC)
            flags |= MS_NOEXEC;
        if (info.f_flag & ST_NODIRATIME)
            flags |= MS_NODIRATIME;
        if (info.f_flag & ST_NOATIME)
            flags |= MS_NOATIME;
        else if (info.f_flag & ST_RELATIME)
            flags |= MS_RELATIME;
        else
            flags |= MS_STRICTATIME;
        if (::mount(nullptr, mPath.constData(), nullptr, flags, nullptr) == 0)
            return true;
        const int error = errno;
        Refused("cannot make the binding of " + mPath + " read-only", error);
        return false;
    }

    void Refused(const QByteArray& what, int error) { mWhy = what + ": " + QByteArray(std::strerror(error)); }

    QByteArray mPath;
    QByteArray mWhy;
    bool mBound = false;
    bool mHolds = false;
};
