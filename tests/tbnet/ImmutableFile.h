#pragma once
// While one lives, a file carries the immutable attribute (as `chattr +i`
// sets it): nobody, root included, may write it, replace it by a rename or
// remove it, so that a store meets a file it cannot change. Setting the
// attribute needs root and a file system that keeps it (ext4 does; tmpfs
// before Linux 6.0 does not); where it cannot be set Holds() is false, and
// the test that needs it must fail, not skip. The destructor clears it, so
// that the test's scratch folder can be removed.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

class cImmutableFile
{
public:
    explicit cImmutableFile(const QString& path) : mPath(path) { mHolds = Set(true); }
    ~cImmutableFile()
    {
        if (mHolds)
            Set(false);
    }
    cImmutableFile(const cImmutableFile&) = delete;
    cImmutableFile& operator=(const cImmutableFile&) = delete;

    bool Holds() const { return mHolds; }

private:
    bool Set(bool on) const
    {
        const int fd = ::open(QFile::encodeName(mPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString mPath;
    bool mHolds = false;
};
