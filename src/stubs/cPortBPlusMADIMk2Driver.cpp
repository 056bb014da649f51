/*
 * Records the driver's creation and each card call under the name it was given, so that several
 * drivers can be told apart in one call record.
 */
#include "cPortBPlusMADIMk2Driver.h"

#include "StandInSupport.h"

cPortBPlusMADIMk2Driver::cPortBPlusMADIMk2Driver(cUSBManager* manager, UBYTE programRegisterAddress,
                                                 UBYTE cardBusAddress, const char* name)
    : cOptionCardDriverBase(manager, cardBusAddress)
    , mName(name ? name : "")
{
    // mName is already set here, as members are initialised before the body runs. Name "A",
    // register 3 and card 5 give "A: made, register 3, card 5".
    nStandInCalls::Record(mName + ": made, register " + std::to_string(programRegisterAddress) + ", card " +
                          std::to_string(cardBusAddress));
}

cPortBPlusMADIMk2Driver::~cPortBPlusMADIMk2Driver() = default;

void cPortBPlusMADIMk2Driver::SetupCard()
{
    nStandInCalls::Record(mName + ": SetupCard");
}

void cPortBPlusMADIMk2Driver::CreateNetObjects(cNonVolatileStorageManager&)
{
    nStandInCalls::Record(mName + ": CreateNetObjects");
}

void cPortBPlusMADIMk2Driver::SetRecallFilter(bool safe)
{
    nStandInCalls::Record(mName + ": SetRecallFilter " + (safe ? "1" : "0"));
}
