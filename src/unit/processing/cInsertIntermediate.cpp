/*
 * Caches an insert's three parameters as messages arrive and relays each accepted message to the
 * linked objects. The constructor queues the links, EntrypointMessage fills the cache, and
 * UpdateNewObject answers a newly linked object from that cache without asking the source. Before
 * any message has come in, the answers are unassigned, not bypassed and level mode 0.
 */
#include "cInsertIntermediate.h"

#include "BlockLinks.h"
#include "ParameterEncodings.h"
#include "ProcessingMessages.h"

#include <initializer_list>

using namespace nProcessingMessages;

namespace {
// Keep these numbers equal to those in cInsertNetObject: each link joins a parameter to the same
// number at its other end.
constexpr UWORD P_ASSIGNED = PARAMETER_BASE + 0;
constexpr UWORD P_BYPASS = PARAMETER_BASE + 1;
constexpr UWORD P_LEVEL_MODE = PARAMETER_BASE + 2;
} // namespace

cInsertIntermediate::cInsertIntermediate(const char* name, const char* sourceName, const char* partnerName)
    : cNetObject(name, 3, false, false)
{
    CreateAssignments(sourceName, partnerName);
}

cInsertIntermediate::~cInsertIntermediate()
{
    // The links were queued under this object's name, so they are ended by that name before the
    // object unregisters.
    EndBlockLinks(GetName());
    Unregister();
}

void cInsertIntermediate::CreateAssignments(const char* sourceName, const char* partnerName)
{
    const char* own = GetName();
    if (!own || !sourceName)
        return;
    for (UWORD p : {P_ASSIGNED, P_BYPASS, P_LEVEL_MODE})
        QueueBlockLink(sourceName, p, own, p, true, false, true);
    if (partnerName)
        for (UWORD p : {P_BYPASS, P_LEVEL_MODE})
            QueueBlockLink(own, p, partnerName, p, true, false, false);
}

void cInsertIntermediate::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case P_ASSIGNED:
    case P_BYPASS:
    case P_LEVEL_MODE:
        break;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
    // A message that fails the length check is neither cached nor relayed, so the cache and the
    // followers stay in step.
    if (!HasLength(*this, message, 1))
        return;
    const UBYTE value = message.GetDataBufferUBYTE(0);
    if (message.mMethod == P_ASSIGNED)
        mAssigned = UBYTEToBool(value);
    else if (message.mMethod == P_BYPASS)
        mBypass = UBYTEToBool(value);
    else
        mLevelMode = value;
    InformOtherObjects(message);
}

void cInsertIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                          UWORD sourceMethod)
{
    switch (sourceMethod) {
    case P_ASSIGNED:
        SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, BoolToUBYTE(mAssigned));
        return;
    case P_BYPASS:
        SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, BoolToUBYTE(mBypass));
        return;
    case P_LEVEL_MODE:
        // Narrowing loses nothing, as the cached mode came from a single byte.
        SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, UBYTE(mLevelMode));
        return;
    default:
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
}
