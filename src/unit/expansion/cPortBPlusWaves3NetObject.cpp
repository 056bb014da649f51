/*
 * Exposes the Waves card's bridge setting as one on/off parameter and as a two-byte status blob.
 * mBridge holds the value, and both ways of changing it, the single parameter and the recalled
 * blob, set it there first and then inform the other objects. Queries and new connections read it
 * back from mBridge, so there is no second copy to keep in step.
 */
#include "cPortBPlusWaves3NetObject.h"

#include "TBNetTrace.h"
#include "processing/ProcessingMessages.h"

cPortBPlusWaves3NetObject::cPortBPlusWaves3NetObject(const char* name, cNonVolatileStorageManager& storage,
                                                     cEthernetSwitchSetup* ethernetSwitch)
    : cNetObject(name, 1, false, false)
    , mBridge(storage, ethernetSwitch, name)
{
}

cPortBPlusWaves3NetObject::~cPortBPlusWaves3NetObject()
{
    Unregister();
}

void cPortBPlusWaves3NetObject::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_ALL_GET_CURRENT_STORE: {
        // The version byte lets SetStatus refuse a blob of another layout.
        const UBYTE status[STATUS_LENGTH] = {VERSION1, UBYTE(mBridge.Get() ? 1 : 0)};
        nProcessingMessages::Reply(*this, mMessage, message, status, STATUS_LENGTH);
        return;
    }
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message);
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mRecallSafe)
            SetStatus(message);
        return;
    case PARAMETER_BRIDGE:
        if (!nProcessingMessages::HasLength(*this, message, 1))
            return;
        // Any byte other than 0 turns the bridge on; the message is then passed on as it came.
        mBridge.Set(message.GetDataBufferUBYTE(0) != 0);
        InformOtherObjects(message);
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

void cPortBPlusWaves3NetObject::SetStatus(const cTBNetMessage& message)
{
    // Both bytes must be present before either is read; a longer blob is accepted.
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("%s: status of %d bytes ignored, %d needed", GetName(), int(message.GetLength()), STATUS_LENGTH);
        return;
    }
    if (message.GetDataBufferUBYTE(0) != VERSION1) {
        TRACE_ERR("Mismatched version numbers");
        return;
    }
    const bool bridged = message.GetDataBufferUBYTE(1) != 0;
    mBridge.Set(bridged);
    // Sent as a new parameter message, because the one received carries a blob.
    nProcessingMessages::InformUBYTE(*this, mMessage, PARAMETER_BRIDGE, bridged ? 1 : 0);
}

void cPortBPlusWaves3NetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                                UWORD sourceMethod)
{
    if (sourceMethod == PARAMETER_BRIDGE) {
        nProcessingMessages::SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod,
                                       mBridge.Get() ? 1 : 0);
        return;
    }
    cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
