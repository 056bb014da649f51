/*
 * Keeps a local copy of a delay amount and a bypass flag and hands changes on to linked objects.
 * CreateAssignments queues the links by object name; a value that then arrives passes through
 * EntrypointMessage, which stores it before relaying it, and UpdateNewObject answers a newly
 * linked object from the stored copy.
 */
#include "cDelayIntermediate.h"

#include "BlockLinks.h"
#include "ParameterEncodings.h"
#include "ProcessingMessages.h"

using namespace nProcessingMessages;

namespace {
constexpr UWORD P_DELAY = PARAMETER_BASE + 0;
constexpr UWORD P_BYPASS = PARAMETER_BASE + 1;
} // namespace

cDelayIntermediate::cDelayIntermediate(const char* name, const char* sourceName, const char* partnerName)
    : cNetObject(name, 3, false, false)
{
    CreateAssignments(sourceName, partnerName);
}

cDelayIntermediate::~cDelayIntermediate()
{
    // The links were queued under this object's name, so they are ended by that name before the
    // object unregisters.
    EndBlockLinks(GetName());
    Unregister();
}

void cDelayIntermediate::CreateAssignments(const char* sourceName, const char* partnerName)
{
    const char* own = GetName();
    // Without its own name or a source name no link is queued, not even the one to the partner.
    if (!own || !sourceName)
        return;
    QueueBlockLink(sourceName, P_DELAY, own, P_DELAY, true, false, true);
    QueueBlockLink(sourceName, P_BYPASS, own, P_BYPASS, true, false, true);
    if (partnerName) {
        QueueBlockLink(own, P_DELAY, partnerName, P_DELAY, true, false, false);
        QueueBlockLink(own, P_BYPASS, partnerName, P_BYPASS, true, false, false);
    }
}

void cDelayIntermediate::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case P_DELAY:
        // A payload of the wrong length is dropped here, so it is neither cached nor relayed.
        if (!HasLength(*this, message, 2))
            return;
        mDelay = message.GetDataBufferUWORD(0);
        InformOtherObjects(message);
        return;
    case P_BYPASS:
        if (!HasLength(*this, message, 1))
            return;
        mBypass = UBYTEToBool(message.GetDataBufferUBYTE(0));
        InformOtherObjects(message);
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

void cDelayIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                         UWORD sourceMethod)
{
    if (sourceMethod == P_DELAY)
        SendUWORD(*this, mMessage, connectionId, handle, destinationMethod, mDelay);
    else if (sourceMethod == P_BYPASS)
        SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, BoolToUBYTE(mBypass));
    else
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
