#pragma once
// A count of a signal that the syscall thread may emit while the test's
// thread reads it.

#include "Syscall.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>

// Counts a signal that the syscall thread emits as well (a signal spy would
// be appended to there while the test reads it, or after it is gone): the
// connection is made and broken under the dispatch lock, which the syscall
// thread holds while it delivers.
class cSignalCounter
{
public:
    template <typename Sender, typename Signal>
    cSignalCounter(const Sender* sender, Signal signal)
    {
        cSyscallPollLocker lock;
        mConnection = QObject::connect(sender, signal, [this]() { ++mCount; });
    }
    ~cSignalCounter()
    {
        cSyscallPollLocker lock;
        QObject::disconnect(mConnection);
    }
    cSignalCounter(const cSignalCounter&) = delete;
    cSignalCounter& operator=(const cSignalCounter&) = delete;
    int count() const { return mCount.load(); }

private:
    std::atomic<int> mCount{0};
    QMetaObject::Connection mConnection;
};
