/*
 * Keeps a reset request and a look-up answer in step, whichever comes first. Link forgets the old
 * address and starts a seek, FoundObject stores the new one, and SendResetMessage either sends at
 * once or leaves a flag for FoundObject to act on.
 */
#include "editors/cResetSeekObject.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cTBNetMessage.h"

cResetSeekObject::cResetSeekObject(const char* name) : cSeekObject(name, 0, false, 0) {}

cResetSeekObject::~cResetSeekObject()
{
    cSyscallPollLocker lock;
    Unregister();
}

void cResetSeekObject::Link(const char* path)
{
    cSyscallPollLocker lock;
    // mResetPending is left as it is, so a reset still waiting goes to the newly linked object
    // once that is found.
    mFound = false;
    mFoundConnectionId = INVALID_CONNECTION;
    mFoundHandle = INVALID_HANDLE;
    // A look-up still under way names the old object: its answer must not
    // count for the new one.
    if (IsSeeking())
        AbandonSeek();
    // With a null path nothing is sought, and requests stay pending until a later Link succeeds.
    if (path)
        SeekObject(path);
}

void cResetSeekObject::FoundObject(const char* path, UWORD connectionId, UWORD handle)
{
    cSyscallPollLocker lock;
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE) {
        TRACE_ERR("%s: %s not found, resets stay pending", GetName(), path ? path : "");
        return;
    }
    mFoundConnectionId = connectionId;
    mFoundHandle = handle;
    mFound = true;
    if (mResetPending) {
        mResetPending = false;
        SendReset();
    }
}

void cResetSeekObject::SendResetMessage()
{
    cSyscallPollLocker lock;
    if (!mFound) {
        mResetPending = true;
        return;
    }
    SendReset();
}

// Both callers hold the dispatch lock and have mFound set, so the connection id and handle belong
// to the same answer.
void cResetSeekObject::SendReset()
{
    cTBNetMessage message;
    message.SetLength(0);
    message.mConnectionId = mFoundConnectionId;
    message.mDestination = mFoundHandle;
    message.mSource = GetHandle();
    message.mMethod = M_ALL_COPY_DEFAULT_TO_CURRENT_STORE;
    SyscallSendMessage(message);
}

bool cResetSeekObject::IsFound() const
{
    cSyscallPollLocker lock;
    return mFound;
}

bool cResetSeekObject::IsResetPending() const
{
    cSyscallPollLocker lock;
    return mResetPending;
}
