#pragma once
// Message helpers shared by the processing blocks' net objects. Every
// block owns one scratch message and sends its informs, sync answers and
// replies through it; all of this runs on the syscall thread.

#include "TBNetTypes.h"
#include "cNetObject.h"

namespace nProcessingMessages {

// Informs parameter method to every subscriber (connection id 0xFFFF, so
// no subscriber is skipped), as coming from object.
void InformUBYTE(cNetObject& object, cTBNetMessage& message, UWORD method, UBYTE value);
void InformUWORD(cNetObject& object, cTBNetMessage& message, UWORD method, UWORD value);
// Level and peak words of a meter parameter.
void InformMeter(cNetObject& object, cTBNetMessage& message, UWORD method, SWORD level, SWORD peak);

// Sends value to (connectionId, handle) with method: a sync-up answer.
void SendUBYTE(cNetObject& object, cTBNetMessage& message, UWORD connectionId, UWORD handle, UWORD method,
               UBYTE value);
void SendUWORD(cNetObject& object, cTBNetMessage& message, UWORD connectionId, UWORD handle, UWORD method,
               UWORD value);

// M_REPLY_OK with length bytes of data to the requester's connection and
// handle; ReplyFail sends M_REPLY_FAIL with no payload.
void Reply(cNetObject& object, cTBNetMessage& message, const cTBNetMessage& request, const UBYTE* data,
           UWORD length);
void ReplyFail(cNetObject& object, cTBNetMessage& message, const cTBNetMessage& request);

// True when the payload holds at least needed bytes; otherwise traces the
// method, the object and both lengths and answers false.
bool HasLength(const cNetObject& object, const cTBNetMessage& message, UWORD needed);

} // namespace nProcessingMessages
