/*
 * Serves one fixed byte to the object network: the card id given at construction goes to each
 * object that connects to the parameter, and attempts to change it stop here.
 */
#include "cOptionCardDiscoveryNetObject.h"

#include "TBNetTrace.h"
#include "processing/ProcessingMessages.h"

cOptionCardDiscoveryNetObject::cOptionCardDiscoveryNetObject(const char* name, UBYTE cardId)
    : cNetObject(name, 1, false, false)
    , mCardId(cardId)
{
}

cOptionCardDiscoveryNetObject::~cOptionCardDiscoveryNetObject()
{
    Unregister();
}

void cOptionCardDiscoveryNetObject::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod == PARAMETER_BASE) {
        TRACE_ERR("Option Card ID cannot be set");
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cOptionCardDiscoveryNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                                    UWORD sourceMethod)
{
    // Other methods keep the base class behaviour; for the id, the reply goes out under the
    // subscriber's own destinationMethod, not under PARAMETER_BASE.
    if (sourceMethod != PARAMETER_BASE) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    nProcessingMessages::SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, mCardId);
}
