/*
 * Handles messages, recalls and change tracking for a digital pair with a one-byte value. The
 * derived class owns the value and supplies GetValue, HoldsValue and ApplyValue, while this class
 * decides when to call them, whom to inform and when to set mChanged. The derived constructor has
 * to call ClaimStorage before any message arrives, because the value lives in the claimed storage.
 */
#include "cDigitalPairBase.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"
#include "processing/ProcessingMessages.h"

#include <cstring>

cDigitalPairBase::cDigitalPairBase(const char* name, UWORD pair, UBYTE defaultValue, bool sameRecallChanges)
    : cNetObject(name, 1, false, false)
    , mPair(pair)
    , mDefaultValue(defaultValue)
    , mSameRecallChanges(sameRecallChanges)
{
}

cDigitalPairBase::~cDigitalPairBase() = default;

// Claims sentinel, value and sentinel in that fixed order, which sets the stored layout. Returns a
// pointer to the value inside the storage; the caller's default must be size bytes long.
UBYTE* cDigitalPairBase::ClaimStorage(cNonVolatileStorageManager& storage, const void* defaultValue, size_t size,
                                      const char* name)
{
    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    UBYTE* value = static_cast<UBYTE*>(storage.AllocateBBSRAM(size));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END, name)) {
        // Damaged sentinels mean the value cannot be relied on, so the default replaces it before
        // the sentinels are written again.
        std::memcpy(value, defaultValue, size);
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mSentinelEnd = SENTINEL_END;
    }
    return value;
}

void cDigitalPairBase::InformValue()
{
    nProcessingMessages::InformUBYTE(*this, mMessage, PARAMETER_VALUE, GetValue());
}

void cDigitalPairBase::GetStatus(const cTBNetMessage& request)
{
    const UBYTE status[STATUS_LENGTH] = {STATUS_VERSION, GetValue()};
    nProcessingMessages::Reply(*this, mMessage, request, status, STATUS_LENGTH);
}

void cDigitalPairBase::ResetStatus()
{
    ApplyValue(mDefaultValue);
    // Set even when the default was already held, unlike a recall through SetStatus.
    mChanged = true;
    InformValue();
}

void cDigitalPairBase::SetTrackingChanges(const cTBNetMessage& message)
{
    if (!nProcessingMessages::HasLength(*this, message, 1))
        return;
    mTracking = message.GetDataBufferUBYTE(0) != 0;
    // Switching tracking on or off starts a new period with no change recorded.
    mChanged = false;
}

void cDigitalPairBase::UpdateCurrentStore(const cTBNetMessage& request)
{
    // The status is withheld only when tracking is on and nothing has changed; the requester then
    // gets a failure reply. Answering does not clear mChanged.
    if (!mTracking || mChanged)
        GetStatus(request);
    else
        nProcessingMessages::ReplyFail(*this, mMessage, request);
}

void cDigitalPairBase::SetStatus(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("%s: status of %d bytes ignored, %d needed", GetName(), int(message.GetLength()), STATUS_LENGTH);
        return;
    }
    if (message.GetDataBufferUBYTE(0) != STATUS_VERSION) {
        TRACE_ERR("Mismatched version numbers");
        return;
    }
    const UBYTE value = message.GetDataBufferUBYTE(1);
    // A recall of the held value is neither applied nor announced. With mSameRecallChanges set, as
    // for outputs, it still marks a change.
    if (HoldsValue(value)) {
        if (mSameRecallChanges)
            mChanged = true;
        return;
    }
    // The value is applied first because InformValue sends what GetValue then returns.
    ApplyValue(value);
    InformValue();
    mChanged = true;
}

void cDigitalPairBase::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE: ResetStatus(); return;
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // mSafe blocks only this kind of recall; M_ALL_SET_CURRENT_STORE and direct parameter
        // writes still take effect.
        if (!mSafe)
            SetStatus(message);
        return;
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE: UpdateCurrentStore(message); return;
    case M_CURRENT_STORE_TRACKING_CHANGES: SetTrackingChanges(message); return;
    case PARAMETER_VALUE:
        if (!nProcessingMessages::HasLength(*this, message, 1))
            return;
        mChanged = true;
        ApplyValue(message.GetDataBufferUBYTE(0));
        // Passes on the received message itself, where recalls and resets build a new one through
        // InformValue.
        InformOtherObjects(message);
        return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

// Sends the current value to a newly connected object, so that it need not wait for the next
// change; other source methods go to the base class.
void cDigitalPairBase::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                       UWORD sourceMethod)
{
    if (sourceMethod == PARAMETER_VALUE)
        nProcessingMessages::SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, GetValue());
    else
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
