/*
 * Routes sends, dispatch locking and the buffer count to the process's registry, or a send to the
 * network layer when the message names another connection. InitialiseSyscall creates the registry
 * and UninitialiseSyscall removes it; while there is none, local sends are dropped, the poll lock
 * calls do nothing and the count is 0. The wait pair and the tick flag each have a mutex of their
 * own.
 */
#include "Syscall.h"

#include "SystemBuilderLink.h"
#include "TBNetNetwork.h"
#include "TBNetTrace.h"
#include "cRegistryRouter.h"

#include <QMutex>
#include <QWaitCondition>

#include <mutex>

cRegistryRouter* gRegistryRouter = nullptr;
cSystemBuilder* gSystemBuilder = nullptr;
QWaitCondition* gSyscallWaitCondition = nullptr;
QMutex* gSyscallWaitMutex = nullptr;

namespace {
std::recursive_mutex& StartTicksMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
bool gStartTicks = false;

// Guards the two wait-pair pointers; never destroyed, so usable at any
// point of start-up and shutdown.
std::mutex& WaitPairMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}
} // namespace

void SyscallSetWaitPair(QWaitCondition* condition, QMutex* mutex)
{
    std::lock_guard<std::mutex> guard(WaitPairMutex());
    gSyscallWaitCondition = condition;
    gSyscallWaitMutex = mutex;
}

void SyscallWakeWaiter()
{
    // Held until wakeAll is done, so once SyscallSetWaitPair has returned, no wake still uses the
    // pair it replaced and the owner can delete it.
    std::lock_guard<std::mutex> guard(WaitPairMutex());
    if (!gSyscallWaitCondition)
        return;
    if (gSyscallWaitMutex) {
        QMutexLocker locker(gSyscallWaitMutex);
        gSyscallWaitCondition->wakeAll();
    } else {
        gSyscallWaitCondition->wakeAll();
    }
}

void InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::eConnectionTerminatedBehaviour behaviour,
                       bool makeSystemBuilder)
{
    gRegistryRouter = new cRegistryRouter;
    if (makeSystemBuilder)
        gSystemBuilder = CreateSystemBuilder(behaviour);
    // Runs last, so the registry exists before the network layer can post to it.
    NetworkInitialise();
}

void SetSystemBuilder(cSystemBuilder* builder)
{
    // The first builder stays and a second is refused, so the caller keeps it. An accepted one is
    // handed to DeleteSystemBuilder in UninitialiseSyscall.
    if (gSystemBuilder) {
        TRACE_ERR("SystemBuilder allready set!");
        return;
    }
    gSystemBuilder = builder;
}

void UninitialiseSyscall()
{
    // The builder goes before the registry, the reverse of the order in which InitialiseSyscall
    // makes them.
    if (gSystemBuilder) {
        DeleteSystemBuilder(gSystemBuilder);
        gSystemBuilder = nullptr;
    }
    delete gRegistryRouter;
    gRegistryRouter = nullptr;
}

bool SyscallGetStartTicks()
{
    std::lock_guard<std::recursive_mutex> guard(StartTicksMutex());
    return gStartTicks;
}

void SyscallSetStartTicks(bool start)
{
    std::lock_guard<std::recursive_mutex> guard(StartTicksMutex());
    gStartTicks = start;
}

void SyscallSendMessage(cTBNetMessage& message)
{
    if (message.mConnectionId != LOCAL_CONNECTION) {
        SendNetworkMessage(message);
        return;
    }
    if (gRegistryRouter)
        gRegistryRouter->PostLocalMessage(message);
}

void SyscallSendDatagramMessage(const cTBNetMessage& message)
{
    // The datagram choice matters only for remote ids; a local message takes the same path as in
    // SyscallSendMessage.
    if (message.mConnectionId != LOCAL_CONNECTION) {
        SendNetworkDatagramMessage(message);
        return;
    }
    if (gRegistryRouter)
        gRegistryRouter->PostLocalMessage(message);
}

void SyscallMessagesPollLock()
{
    if (gRegistryRouter)
        gRegistryRouter->MessagesPollLock();
}

void SyscallMessagesPollUnLock()
{
    if (gRegistryRouter)
        gRegistryRouter->MessagesPollUnLock();
}

bool SyscallMessagesPollTryLock()
{
    // Without a registry the caller still gets true, and its matching unlock is then a no-op.
    return !gRegistryRouter || gRegistryRouter->MessagesPollTryLock();
}

extern "C" ULONG SyscallGetNumberOfMessagesInBuffer()
{
    return gRegistryRouter ? gRegistryRouter->GetNumberOfMessagesInBuffer() : 0;
}
