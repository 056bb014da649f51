/*
 * Writes a line to the call record when the driver is made and at each call of its card methods,
 * so the record shows their order. Of its own state it keeps only the channel choice.
 */
#include "cPortBPlusDante.h"

#include "StandInSupport.h"

#include <string>

cPortBPlusDante::cPortBPlusDante(cUSBManager* manager, UBYTE programRegisterAddress, UBYTE cardBusAddress,
                                 cEthernetSwitchSetup* ethernetSwitch, cPortBSocketType* socketTypes,
                                 bool channels128)
    : cOptionCardDriverBase(manager, cardBusAddress)
    , m128Channels(channels128)
{
    // The two pointers are only tested for null. With channels128 false, register 3, card 5 and
    // both null, the text ends "made 64 channels, register 3, card 5, no switch, no socket types".
    nStandInCalls::Record("Port B Dante: made " + std::to_string(channels128 ? 128 : 64) + " channels, register " +
                          std::to_string(programRegisterAddress) + ", card " + std::to_string(cardBusAddress) +
                          (ethernetSwitch ? ", switch" : ", no switch") +
                          (socketTypes ? ", socket types" : ", no socket types"));
}

cPortBPlusDante::~cPortBPlusDante() = default;

void cPortBPlusDante::SetupCard()
{
    nStandInCalls::Record("Port B Dante: SetupCard");
}

void cPortBPlusDante::CreateNetObjects(cNonVolatileStorageManager&)
{
    nStandInCalls::Record("Port B Dante: CreateNetObjects");
}

void cPortBPlusDante::SetRecallFilter(bool safe)
{
    // The std::string wrapper is needed because two character pointers cannot be added.
    nStandInCalls::Record(std::string("Port B Dante: SetRecallFilter ") + (safe ? "1" : "0"));
}
