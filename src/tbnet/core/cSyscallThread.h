#pragma once
// The thread that delivers every message waiting in the registry's buffer,
// one at a time under the dispatch lock, and sleeps on gSyscallWaitCondition
// while the buffer is empty. Every EntrypointMessage, ActionTick and
// ActionTock of every net object runs on it.
//
// Made after InitialiseSyscall and destroyed before UninitialiseSyscall,
// both on the main thread. Destruction stops delivery (messages still queued
// stay undelivered), joins the thread and aborts the system builder's
// pending links.

#include <QMutex>
#include <QThread>

#include <atomic>

class QWaitCondition;

class cSyscallThread : public QThread
{
public:
    cSyscallThread();
    ~cSyscallThread() override;

    // Starts delivery at NormalPriority; a second call does nothing.
    void StartSyscall();
    // The stop sequence of the destructor, leaving the wait pair in place
    // (StartSyscall may follow).
    void QuitSyscallAndWait();

protected:
    void run() override;

private:
    // Held while checking the buffer and waiting; the process's
    // gSyscallWaitMutex while this thread exists.
    QMutex mWaitMutex;
    QWaitCondition* mWaitCondition;
    std::atomic<bool> mRunning{false};
    // Stored (release) as run() ends and loaded (acquire) after wait():
    // QThread::wait orders the two threads through Qt's futex-based mutex,
    // which race checkers do not see; this pair states the same ordering in
    // a form they do.
    std::atomic<bool> mRunEnded{false};

    cSyscallThread(const cSyscallThread&) = delete;
    cSyscallThread& operator=(const cSyscallThread&) = delete;
};
