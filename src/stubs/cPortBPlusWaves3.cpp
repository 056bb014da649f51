/*
 * Records the driver's creation and each later card call under one fixed prefix, and adds no state
 * to its base.
 */
#include "cPortBPlusWaves3.h"

#include "StandInSupport.h"

#include <string>

cPortBPlusWaves3::cPortBPlusWaves3(cUSBManager* manager, UBYTE programRegisterAddress, UBYTE cardBusAddress,
                                   cEthernetSwitchSetup* ethernetSwitch)
    : cOptionCardDriverBase(manager, cardBusAddress)
{
    // The switch pointer is only tested for null, not kept: register 3, card 5 and null end the
    // text with "register 3, card 5, no switch".
    nStandInCalls::Record("Port B Waves3: made, register " + std::to_string(programRegisterAddress) + ", card " +
                          std::to_string(cardBusAddress) + (ethernetSwitch ? ", switch" : ", no switch"));
}

cPortBPlusWaves3::~cPortBPlusWaves3() = default;

void cPortBPlusWaves3::SetupCard()
{
    nStandInCalls::Record("Port B Waves3: SetupCard");
}

void cPortBPlusWaves3::CreateNetObjects(cNonVolatileStorageManager&)
{
    nStandInCalls::Record("Port B Waves3: CreateNetObjects");
}

void cPortBPlusWaves3::SetRecallFilter(bool safe)
{
    // Starting from a std::string makes the + join text; a literal and a character pointer would
    // not compile.
    nStandInCalls::Record(std::string("Port B Waves3: SetRecallFilter ") + (safe ? "1" : "0"));
}
