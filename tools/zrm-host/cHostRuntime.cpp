/*
 * Brings the object network up in two steps, so that callers can set ports and make their objects
 * before Start sets the syscall thread going.
 */
#include "cHostRuntime.h"

#include "Syscall.h"
#include "cActionTickDriver.h"
#include "cNetworkConnection.h"
#include "cSyscallThread.h"

cHostRuntime::cHostRuntime()
{
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
    if (cNetworkConnection* network = cNetworkConnection::Instance())
        network->InitialiseLostComms();
    mSyscallThread = new cSyscallThread;
    mTickDriver = new cActionTickDriver(nullptr);
    mTickDriver->StartTimer();
}

void cHostRuntime::Start()
{
    mSyscallThread->StartSyscall();
    SyscallSetStartTicks(true);
}

// Also runs without a preceding Start, for example when a unit's name is not found, so the
// teardown must cope with a syscall thread never started.
cHostRuntime::~cHostRuntime()
{
    SyscallSetStartTicks(false);
    delete mTickDriver;
    delete mSyscallThread;
    if (cNetworkConnection* network = cNetworkConnection::Instance())
        network->UninitialiseLostComms();
    cNetworkConnection::DeleteInstance();
    UninitialiseSyscall();
}
