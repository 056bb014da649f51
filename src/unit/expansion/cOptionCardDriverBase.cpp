#include "cOptionCardDriverBase.h"

cOptionCardDriverBase::cOptionCardDriverBase(cUSBManager* manager, UBYTE cardBusAddress)
    : cUSBDriverBase(manager, "Option card")
    , mCardBusAddress(cardBusAddress)
{
}

cOptionCardDriverBase::~cOptionCardDriverBase() = default;

bool cOptionCardDriverBase::USBSetup()
{
    return false;
}

void cOptionCardDriverBase::USBReturn()
{
}

void cOptionCardDriverBase::SetupCard()
{
}

void cOptionCardDriverBase::CreateNetObjects(cNonVolatileStorageManager&)
{
}

bool cOptionCardDriverBase::IsExternalSPITransactionAllowed()
{
    return false;
}

cNetObject* cOptionCardDriverBase::GetNetObject()
{
    return nullptr;
}

void cOptionCardDriverBase::SetRecallFilter(bool)
{
}
