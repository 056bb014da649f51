#pragma once
// While one lives, a process running as root (as the tests do in CI) acts
// with the rights of an ordinary account, so that a folder's mode bits
// hold it back as they would any user: root writes through them. glibc
// changes the effective user of every thread of the process; the saved
// user stays root, so the destructor takes root's rights back.

#include <sys/types.h>
#include <unistd.h>

class cWithoutRoot
{
public:
    // 65534 is "nobody" on Debian; any account but root would do.
    cWithoutRoot() : mDropped(::geteuid() == 0 && ::seteuid(65534) == 0) {}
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

private:
    const bool mDropped;
};
