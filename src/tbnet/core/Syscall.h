#pragma once
// The free functions through which the program uses the object network:
// the process's registry and system builder, sending, the dispatch lock and
// the start-ticks flag.

#include "TBNetTypes.h"
#include "cConnectionTerminatedBehaviourDelegate.h"

class cRegistryRouter;
class cSystemBuilder;
class cTBNetMessage;
class QMutex;
class QWaitCondition;

extern cRegistryRouter* gRegistryRouter;
extern cSystemBuilder* gSystemBuilder;

// The syscall thread's wait pair, made and deleted by the syscall thread:
// gSyscallWaitCondition is woken by every local post, gSyscallWaitMutex is
// the mutex the waiter holds while it checks the buffer and waits. Posts
// wake while holding that mutex, so no wake-up is lost between the check and
// the wait. Set and read the pair only through these two functions: they
// share one internal lock, so a post from a network thread never touches a
// condition the syscall thread is deleting. Lock order: that internal lock,
// then gSyscallWaitMutex; the waiter takes the registry's buffer lock under
// gSyscallWaitMutex.
extern QWaitCondition* gSyscallWaitCondition;
extern QMutex* gSyscallWaitMutex;
void SyscallSetWaitPair(QWaitCondition* condition, QMutex* mutex);
// Wakes the waiting syscall thread, if there is one. Any thread, any lock
// but the registry's buffer lock.
void SyscallWakeWaiter();

// Makes the registry and, when asked, the system builder "TBNet System
// Builder"; then starts the network layer. Before any net object exists.
void InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::eConnectionTerminatedBehaviour behaviour,
                       bool makeSystemBuilder);
// After the syscall thread stopped and every net object unregistered.
void UninitialiseSyscall();
void SetSystemBuilder(cSystemBuilder* builder);

bool SyscallGetStartTicks();
void SyscallSetStartTicks(bool start);

// Connection id 0 posts locally; any other id goes to the network layer.
// Any thread, with or without the dispatch lock.
void SyscallSendMessage(cTBNetMessage& message);
void SyscallSendDatagramMessage(const cTBNetMessage& message);

// The recursive dispatch lock shared by every subsystem.
void SyscallMessagesPollLock();
void SyscallMessagesPollUnLock();
// True when the dispatch lock was taken (free, or held by this thread
// already); the caller then unlocks it. True without a registry.
bool SyscallMessagesPollTryLock();

extern "C" ULONG SyscallGetNumberOfMessagesInBuffer();

// Holds the dispatch lock for a scope.
class cSyscallPollLocker
{
public:
    cSyscallPollLocker() { SyscallMessagesPollLock(); }
    ~cSyscallPollLocker() { SyscallMessagesPollUnLock(); }
    cSyscallPollLocker(const cSyscallPollLocker&) = delete;
    cSyscallPollLocker& operator=(const cSyscallPollLocker&) = delete;
};
