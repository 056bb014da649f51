/*
 * Turns driver calls into text lines in the shared call record, each prefixed with the name given
 * at construction, so that their order can be read back.
 */
#include "cTandemOptionCardDriver.h"

#include "StandInSupport.h"

cTandemOptionCardDriver::cTandemOptionCardDriver(cUSBManager* manager, UBYTE programRegisterAddress,
                                                 UBYTE cardBusAddress, const char* name)
    : cOptionCardDriverBase(manager, cardBusAddress)
    , mName(name ? name : "")
{
    // std::to_string writes the byte addresses as decimal numbers, not characters: register 0x10
    // and card 2 give "register 16, card 2".
    nStandInCalls::Record(mName + ": made, register " + std::to_string(programRegisterAddress) + ", card " +
                          std::to_string(cardBusAddress));
}

cTandemOptionCardDriver::~cTandemOptionCardDriver() = default;

void cTandemOptionCardDriver::SetupCard()
{
    nStandInCalls::Record(mName + ": SetupCard");
}

void cTandemOptionCardDriver::CreateNetObjects(cNonVolatileStorageManager&)
{
    nStandInCalls::Record(mName + ": CreateNetObjects");
}

void cTandemOptionCardDriver::SetRecallFilter(bool safe)
{
    nStandInCalls::Record(mName + ": SetRecallFilter " + (safe ? "1" : "0"));
}
