#pragma once
// "Option Card Discovery": the id of the card found in the option slot at
// start-up, parameter 0x1000 as one UBYTE (0 without a device, 63 for an
// empty slot). Read only: a set is traced and refused.

#include "cNetObject.h"

class cOptionCardDiscoveryNetObject : public cNetObject
{
public:
    cOptionCardDiscoveryNetObject(const char* name, UBYTE cardId);
    ~cOptionCardDiscoveryNetObject() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    UBYTE GetCardId() const { return mCardId; }

private:
    UBYTE mCardId;
    cTBNetMessage mMessage;
};
