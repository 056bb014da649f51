/*
 * Checks payload lengths and fills message headers; the three Prepare functions set only the
 * length and header fields, so the caller writes the payload itself.
 */
#include "BlockMessages.h"

#include "TBNetTrace.h"

bool PayloadFits(const cTBNetMessage& message, int needed, const char* object)
{
    if (message.HasBytes(0, needed))
        return true;
    // A null object name is traced as "?".
    TRACE_ERR("%s: method 0x%X of %d bytes refused, %d needed", object ? object : "?",
              unsigned(message.mMethod), int(message.GetLength()), needed);
    return false;
}

void PrepareInform(cTBNetMessage& message, UWORD source, UWORD method, UWORD length)
{
    message.SetLength(length);
    message.mConnectionId = INVALID_CONNECTION;
    message.mDestination = INVALID_HANDLE;
    message.mSource = source;
    message.mMethod = method;
}

void PrepareReply(cTBNetMessage& message, const cTBNetMessage& request, UWORD source, UWORD length)
{
    message.SetLength(length);
    message.mConnectionId = request.mConnectionId;
    // The requester's handle is read before mSource is overwritten, so the header still comes out
    // right if message and request are the same object.
    message.mDestination = request.mSource;
    message.mSource = source;
    message.mMethod = M_REPLY_OK;
}

void PrepareAnswer(cTBNetMessage& message, UWORD connectionId, UWORD handle, UWORD method,
                   UWORD source, UWORD length)
{
    message.SetLength(length);
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mSource = source;
    message.mMethod = method;
}
