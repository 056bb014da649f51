#pragma once
// While one lives, a process running as root (as the tests do in CI) acts
// with the rights of an ordinary account, so that a folder's mode bits
// hold it back as they would any user: root writes through them. glibc
// changes the effective user of every thread of the process; the saved
// user stays root, so the destructor takes root's rights back.
//
// The account must own the store a test holds back by its mode and be able
// to reach it (HandOver): an account that permissions refuse everywhere
// would be held back just as well from writing the older file in place,
// and a store that loses it that way would pass.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

class cWithoutRoot
{
public:
    // 65534 is "nobody" on Debian; any account but root would do.
    static constexpr uid_t ACCOUNT = 65534;
    // A folder's mode that lets everyone list and enter it but nobody add,
    // replace or remove a file in it.
    static QFile::Permissions ReadOnlyFolder()
    {
        return QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
               | QFile::ExeOther;
    }

    cWithoutRoot() : mDropped(::geteuid() == 0 && ::seteuid(ACCOUNT) == 0) {}
    ~cWithoutRoot()
    {
        if (mDropped && ::seteuid(0) != 0)
            ::_exit(3); // still without root: nothing after this could be trusted
    }
    cWithoutRoot(const cWithoutRoot&) = delete;
    cWithoutRoot& operator=(const cWithoutRoot&) = delete;

    // Whether the mode bits now hold: the process was not root, or it no
    // longer acts as root.
    bool Holds() const { return mDropped || ::geteuid() != 0; }

    // Called as root (or not at all): folder and the files in it become the
    // account's, and every folder above it inside the temporary folder
    // (QTemporaryDir makes its folder private to its owner) lets every
    // account through, so that only the modes of folder and its files hold
    // the account back. Without root the process owns them already. False
    // when a change failed.
    static bool HandOver(const QString& folder)
    {
        if (::geteuid() != 0)
            return true;
        const QString path = QDir(folder).canonicalPath();
        if (path.isEmpty())
            return false;
        bool done = ::chown(QFile::encodeName(path).constData(), ACCOUNT, gid_t(-1)) == 0;
        for (const QFileInfo& file : QDir(path).entryInfoList(QDir::Files | QDir::Hidden))
            done = ::chown(QFile::encodeName(file.filePath()).constData(), ACCOUNT, gid_t(-1)) == 0 && done;
        const QString scratch = QDir(QDir::tempPath()).canonicalPath();
        for (QString up = QFileInfo(path).path(); up.startsWith(scratch + '/'); up = QFileInfo(up).path())
            done = QFile::setPermissions(up, QFile::permissions(up) | QFile::ExeGroup | QFile::ExeOther) && done;
        return done;
    }

private:
    const bool mDropped;
};
