#include "cDigitalInput.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cInputDriverBase.h"
#include "cNonVolatileStorageManager.h"
#include "processing/ProcessingMessages.h"

cDigitalInput::cDigitalInput(cNonVolatileStorageManager& storage, cInputDriverBase* driver, UWORD pair,
                             const char* name)
    : cNetObject(name, 1, false, false)
    , mPair(pair)
    , mDriver(driver)
{
    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mBypass = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END, name)) {
        *mBypass = 0;
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mSentinelEnd = SENTINEL_END;
    }
    // The driver keeps the value until a device holding the pair is found.
    if (mDriver)
        mDriver->SetSRCBypass(mPair, *mBypass != 0);
}

cDigitalInput::~cDigitalInput()
{
    Unregister();
}

void cDigitalInput::Apply(bool bypass)
{
    *mBypass = bypass ? 1 : 0;
    if (mDriver)
        mDriver->SetSRCBypass(mPair, bypass);
}

void cDigitalInput::InformBypass()
{
    nProcessingMessages::InformUBYTE(*this, mMessage, PARAMETER_SRC_BYPASS, *mBypass ? 1 : 0);
}

void cDigitalInput::GetStatus(const cTBNetMessage& request)
{
    const UBYTE status[STATUS_LENGTH] = {STATUS_VERSION, UBYTE(*mBypass ? 1 : 0)};
    nProcessingMessages::Reply(*this, mMessage, request, status, STATUS_LENGTH);
}

void cDigitalInput::ResetStatus()
{
    Apply(false);
    mChanged = true;
    InformBypass();
}

void cDigitalInput::SetTrackingChanges(const cTBNetMessage& message)
{
    if (!nProcessingMessages::HasLength(*this, message, 1))
        return;
    mTracking = message.GetDataBufferUBYTE(0) != 0;
    mChanged = false;
}

void cDigitalInput::UpdateCurrentStore(const cTBNetMessage& request)
{
    if (!mTracking || mChanged)
        GetStatus(request);
    else
        nProcessingMessages::ReplyFail(*this, mMessage, request);
}

void cDigitalInput::SetStatus(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("%s: status of %d bytes ignored, %d needed", GetName(), int(message.GetLength()), STATUS_LENGTH);
        return;
    }
    if (message.GetDataBufferUBYTE(0) != STATUS_VERSION) {
        TRACE_ERR("Mismatched version numbers");
        return;
    }
    // A recall of the value already held is no change.
    const bool bypass = message.GetDataBufferUBYTE(1) != 0;
    if (bypass == (*mBypass != 0))
        return;
    Apply(bypass);
    InformBypass();
    mChanged = true;
}

void cDigitalInput::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE: ResetStatus(); return;
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mSafe)
            SetStatus(message);
        return;
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE: UpdateCurrentStore(message); return;
    case M_CURRENT_STORE_TRACKING_CHANGES: SetTrackingChanges(message); return;
    case PARAMETER_SRC_BYPASS:
        if (!nProcessingMessages::HasLength(*this, message, 1))
            return;
        mChanged = true;
        Apply(message.GetDataBufferUBYTE(0) != 0);
        InformOtherObjects(message);
        return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

void cDigitalInput::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod == PARAMETER_SRC_BYPASS)
        nProcessingMessages::SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, *mBypass ? 1 : 0);
    else
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
