#include "cDigitalOutput.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cOutputDriverBase.h"
#include "cNonVolatileStorageManager.h"
#include "processing/ProcessingMessages.h"

#include <cstring>

cDigitalOutput::cDigitalOutput(cNonVolatileStorageManager& storage, cOutputDriverBase* driver, UWORD pair,
                               const char* name)
    : cNetObject(name, 1, false, false)
    , mPair(pair)
    , mDriver(driver)
{
    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // Stored unaligned: read and written through memcpy.
    mRate = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizeof(ULONG)));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END, name)) {
        const ULONG rate = DEFAULT_SAMPLE_RATE;
        std::memcpy(mRate, &rate, sizeof rate);
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mSentinelEnd = SENTINEL_END;
    }
    // The driver keeps the value until a device holding the pair is found.
    if (mDriver)
        mDriver->SetSampleRate(mPair, eDigitalOutputSampleRate(GetSampleRate()));
}

cDigitalOutput::~cDigitalOutput()
{
    Unregister();
}

ULONG cDigitalOutput::GetSampleRate() const
{
    ULONG rate;
    std::memcpy(&rate, mRate, sizeof rate);
    return rate;
}

void cDigitalOutput::Apply(ULONG rate)
{
    std::memcpy(mRate, &rate, sizeof rate);
    if (mDriver)
        mDriver->SetSampleRate(mPair, eDigitalOutputSampleRate(rate));
}

void cDigitalOutput::InformRate()
{
    nProcessingMessages::InformUBYTE(*this, mMessage, PARAMETER_SAMPLE_RATE, UBYTE(GetSampleRate()));
}

void cDigitalOutput::GetStatus(const cTBNetMessage& request)
{
    const UBYTE status[STATUS_LENGTH] = {STATUS_VERSION, UBYTE(GetSampleRate())};
    nProcessingMessages::Reply(*this, mMessage, request, status, STATUS_LENGTH);
}

void cDigitalOutput::ResetStatus()
{
    Apply(DEFAULT_SAMPLE_RATE);
    mChanged = true;
    InformRate();
}

void cDigitalOutput::SetTrackingChanges(const cTBNetMessage& message)
{
    if (!nProcessingMessages::HasLength(*this, message, 1))
        return;
    mTracking = message.GetDataBufferUBYTE(0) != 0;
    mChanged = false;
}

void cDigitalOutput::UpdateCurrentStore(const cTBNetMessage& request)
{
    if (!mTracking || mChanged)
        GetStatus(request);
    else
        nProcessingMessages::ReplyFail(*this, mMessage, request);
}

void cDigitalOutput::SetStatus(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("%s: status of %d bytes ignored, %d needed", GetName(), int(message.GetLength()), STATUS_LENGTH);
        return;
    }
    if (message.GetDataBufferUBYTE(0) != STATUS_VERSION) {
        TRACE_ERR("Mismatched version numbers");
        return;
    }
    // Unlike the input, a recall of the same rate still counts as a change
    // for the scene tracking.
    const ULONG rate = message.GetDataBufferUBYTE(1);
    if (rate != GetSampleRate()) {
        Apply(rate);
        InformRate();
    }
    mChanged = true;
}

void cDigitalOutput::EntrypointMessage(cTBNetMessage& message)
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
    case PARAMETER_SAMPLE_RATE:
        if (!nProcessingMessages::HasLength(*this, message, 1))
            return;
        mChanged = true;
        Apply(message.GetDataBufferUBYTE(0));
        InformOtherObjects(message);
        return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

void cDigitalOutput::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod == PARAMETER_SAMPLE_RATE)
        nProcessingMessages::SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod,
                                       UBYTE(GetSampleRate()));
    else
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
