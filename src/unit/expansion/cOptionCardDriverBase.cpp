/*
 * Gives option card drivers neutral defaults, so that a card overrides just what it needs, and one
 * shared routine that programs the card's FPGA and records a failure.
 */
#include "cOptionCardDriverBase.h"

#include "OptionCardSupport.h"
#include "TBNetTrace.h"

cOptionCardDriverBase::cOptionCardDriverBase(cUSBManager* manager, UBYTE programRegisterAddress,
                                             UBYTE cardBusAddress)
    : cUSBDriverBase(manager, "Option card")
    , mProgramRegisterAddress(programRegisterAddress)
    , mCardBusAddress(cardBusAddress)
{
}

cOptionCardDriverBase::~cOptionCardDriverBase() = default;

bool cOptionCardDriverBase::USBSetup()
{
    // False means that no packet was written, so a driver without its own USBSetup starts no
    // exchange.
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

bool cOptionCardDriverBase::ProgramCardFPGA(ULONG imageSize, UBYTE idleValue, const char* failureText)
{
    if (nOptionCard::ProgramFPGA(mUSBManager, mCardBusAddress, mProgramRegisterAddress, imageSize, idleValue))
        return true;
    TRACE_ERR("%s", failureText);
    // The code stays set: a later successful call returns true without clearing it.
    mHardwareFailure = HARDWARE_FAILURE_FPGA;
    return false;
}
