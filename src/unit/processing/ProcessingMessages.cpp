/*
 * Builds the small outgoing messages of the processing blocks in a scratch message owned by the
 * caller, then hands them to object's subscribers or to one receiver. The senders share one order:
 * set the length, write the payload, fill in the address fields through Address, then dispatch.
 * The next call overwrites the scratch message, so it can carry only one message at a time.
 * HasLength stands apart: it is the check to make on an incoming payload before reading it.
 */
#include "ProcessingMessages.h"

#include "Syscall.h"
#include "TBNetTrace.h"

#include <cstring>

namespace nProcessingMessages {

namespace {

// Writes all the address fields on each call, because the scratch message still holds those of the
// previous send.
void Address(cNetObject& object, cTBNetMessage& message, UWORD connectionId, UWORD handle, UWORD method)
{
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mSource = object.GetHandle();
    message.mMethod = method;
}

} // namespace

void InformUBYTE(cNetObject& object, cTBNetMessage& message, UWORD method, UBYTE value)
{
    message.SetLength(1);
    message.SetDataBufferUBYTE(value, 0);
    Address(object, message, INVALID_CONNECTION, INVALID_HANDLE, method);
    object.InformOtherObjects(message);
}

void InformUWORD(cNetObject& object, cTBNetMessage& message, UWORD method, UWORD value)
{
    message.SetLength(2);
    message.SetDataBufferUWORD(value, 0);
    Address(object, message, INVALID_CONNECTION, INVALID_HANDLE, method);
    object.InformOtherObjects(message);
}

// Level takes bytes 0 and 1 and peak bytes 2 and 3, hence the length of 4.
void InformMeter(cNetObject& object, cTBNetMessage& message, UWORD method, SWORD level, SWORD peak)
{
    message.SetLength(4);
    message.SetDataBufferSWORD(level, 0);
    message.SetDataBufferSWORD(peak, 2);
    Address(object, message, INVALID_CONNECTION, INVALID_HANDLE, method);
    object.InformOtherObjects(message);
}

void SendUBYTE(cNetObject& object, cTBNetMessage& message, UWORD connectionId, UWORD handle, UWORD method,
               UBYTE value)
{
    message.SetLength(1);
    message.SetDataBufferUBYTE(value, 0);
    Address(object, message, connectionId, handle, method);
    SyscallSendMessage(message);
}

void SendUWORD(cNetObject& object, cTBNetMessage& message, UWORD connectionId, UWORD handle, UWORD method,
               UWORD value)
{
    message.SetLength(2);
    message.SetDataBufferUWORD(value, 0);
    Address(object, message, connectionId, handle, method);
    SyscallSendMessage(message);
}

void Reply(cNetObject& object, cTBNetMessage& message, const cTBNetMessage& request, const UBYTE* data,
           UWORD length)
{
    message.SetLength(length);
    // An empty reply may come with null data, so the copy is skipped.
    if (length)
        std::memcpy(message.GetDataBuffer(), data, length);
    // The request's source becomes the destination, and the reply code takes the place of the
    // method.
    Address(object, message, request.mConnectionId, request.mSource, M_REPLY_OK);
    SyscallSendMessage(message);
}

void ReplyFail(cNetObject& object, cTBNetMessage& message, const cTBNetMessage& request)
{
    message.SetLength(0);
    Address(object, message, request.mConnectionId, request.mSource, M_REPLY_FAIL);
    SyscallSendMessage(message);
}

bool HasLength(const cNetObject& object, const cTBNetMessage& message, UWORD needed)
{
    if (message.GetLength() >= needed)
        return true;
    // A null name is replaced, since %s needs a string.
    TRACE_ERR("Message too short: method 0x%X to %s carries %d bytes, needs %d", unsigned(message.mMethod),
              object.GetName() ? object.GetName() : "(unnamed)", int(message.GetLength()), int(needed));
    return false;
}

} // namespace nProcessingMessages
