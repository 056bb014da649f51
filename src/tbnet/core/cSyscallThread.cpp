#include "cSyscallThread.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cRegistryRouter.h"
#include "SystemBuilderLink.h"

#include <QMutexLocker>
#include <QWaitCondition>

cSyscallThread::cSyscallThread()
    : mWaitCondition(new QWaitCondition)
{
    setObjectName("SyscallThread");
    SyscallSetWaitPair(mWaitCondition, &mWaitMutex);
}

cSyscallThread::~cSyscallThread()
{
    QuitSyscallAndWait();
    AbortSystemBuilderLinks();
    SyscallSetWaitPair(nullptr, nullptr);
    delete mWaitCondition;
}

void cSyscallThread::StartSyscall()
{
    if (mRunning)
        return;
    if (!gRegistryRouter) {
        TRACE_ERR("Syscall thread started without a registry");
        return;
    }
    // A previous QuitSyscallAndWait left polling switched off.
    gRegistryRouter->SetSyscallPollCanRun(true);
    mRunning = true;
    start(QThread::NormalPriority);
}

void cSyscallThread::QuitSyscallAndWait()
{
    mRunning = false;
    if (gRegistryRouter)
        gRegistryRouter->SetSyscallPollCanRun(false);
    {
        // Under the mutex: the thread either has not checked mRunning yet
        // or is already waiting, so this wake reaches it.
        QMutexLocker locker(&mWaitMutex);
        mWaitCondition->wakeAll();
    }
    wait();
    mRunEnded.load(std::memory_order_acquire);
}

void cSyscallThread::run()
{
    while (mRunning) {
        gRegistryRouter->SyscallPoll();
        QMutexLocker locker(&mWaitMutex);
        // Posts wake under this mutex after queueing, so a message queued
        // since the poll is seen here or wakes the wait below.
        if (mRunning && gRegistryRouter->GetNumberOfMessagesInBuffer() == 0)
            mWaitCondition->wait(&mWaitMutex);
    }
    mRunEnded.store(true, std::memory_order_release);
}
