/*
 * Keeps one short MIDI string that is stored with a scene and sent out when that scene is
 * recalled. The plain set message and the status blob both end in UnpackMessageData, which
 * finishes its checks before it writes; only an accepted blob goes on to SendMIDIStringMessage.
 * Replies and informs share one member message, so each sender sets its length, payload and
 * addressing afresh.
 */
#include "cSceneCustomMIDI.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSystemBuilder.h"

#include <cstring>

cSceneCustomMIDI::cSceneCustomMIDI(const char* name, const char* target)
    : cNetObject(name, 1, false, false)
{
    CreateAssignments(target);
}

cSceneCustomMIDI::~cSceneCustomMIDI()
{
    Unregister();
}

void cSceneCustomMIDI::CreateAssignments(const char* target)
{
    if (!gSystemBuilder) {
        TRACE_ERR("%s: no system builder for the link to \"%s\"", GetName(), target ? target : "");
        return;
    }
    sParameterLinkingCommand command;
    // A path the command refuses ends the attempt here, with nothing queued and the object left
    // without its link.
    if (!command.SetSourcePath(GetName()) || !command.SetDestinationPath(target))
        return;
    command.mSourceParameter = PARAMETER_BASE;
    command.mDestinationParameter = PARAMETER_BASE;
    command.mSync = false;
    // Captures nothing: the command may outlive this object in the queue.
    // Without it the builder would seek a missing target for ever and hold
    // up every later link.
    command.mLinkFailedCallback = [](sParameterLinkingCommand* failed) {
        if (failed)
            TRACE_ERR("Scene MIDI link \"%s\" to \"%s\" not made", failed->mSourcePath, failed->mDestinationPath);
    };
    gSystemBuilder->AddLinkCommandToList(command, false);
}

void cSceneCustomMIDI::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case SET_STRING:
        UnpackMessageData(message, 0);
        return;
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(message);
        return;
    case M_ALL_SET_CURRENT_STORE:
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        SetStatus(message);
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

// The length byte is checked first, then the bytes it promises. For a blob 1, 3, a, b, c read at
// offset 1, the length is 3 and three bytes must follow from offset 2, so the message needs five
// bytes in all.
bool cSceneCustomMIDI::UnpackMessageData(const cTBNetMessage& message, int offset)
{
    if (!message.HasBytes(offset, 1)) {
        TRACE_ERR("%s: MIDI string without its length", GetName());
        return false;
    }
    const int length = message.GetDataBufferUBYTE(offset);
    if (length > MAX_LENGTH) {
        TRACE_ERR("Length %d greater max allowed MIDI string length", length);
        return false;
    }
    if (!message.HasBytes(offset + 1, length)) {
        TRACE_ERR("MIDI string of length %d longer than its message (%d bytes)", length,
                  int(message.GetLength()));
        return false;
    }
    // Bytes beyond a shorter new string keep their old values; mLength alone says how many count.
    std::memcpy(mBytes, message.GetDataBuffer() + offset + 1, size_t(length));
    mLength = UBYTE(length);
    return true;
}

void cSceneCustomMIDI::GetStatus(const cTBNetMessage& request)
{
    // Two leading bytes, then the string: 3 MIDI bytes make a payload of 5, and an empty string
    // still answers with version and a zero length.
    mMessage.SetLength(UWORD(2 + mLength));
    mMessage.SetDataBufferUBYTE(VERSION, 0);
    mMessage.SetDataBufferUBYTE(mLength, 1);
    if (mLength)
        std::memcpy(mMessage.GetDataBuffer() + 2, mBytes, mLength);
    mMessage.mConnectionId = request.mConnectionId;
    mMessage.mDestination = request.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = M_REPLY_OK;
    SyscallSendMessage(mMessage);
}

void cSceneCustomMIDI::SetStatus(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, 1)) {
        TRACE_ERR("%s: empty status ignored", GetName());
        return;
    }
    const UBYTE version = message.GetDataBufferUBYTE(0);
    if (version != VERSION) {
        TRACE_ERR("Mismatched version numbers: %d", int(version));
        return;
    }
    // The string starts after the version byte. A refused blob sends nothing, so the string kept
    // from before is not sent a second time.
    if (UnpackMessageData(message, 1))
        SendMIDIStringMessage();
}

void cSceneCustomMIDI::SendMIDIStringMessage()
{
    if (mLength == 0)
        return;
    // The payload is the bare MIDI bytes without a length byte; the message's own length carries
    // that.
    mMessage.SetLength(mLength);
    std::memcpy(mMessage.GetDataBuffer(), mBytes, mLength);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = PARAMETER_BASE;
    InformOtherObjects(mMessage);
}
