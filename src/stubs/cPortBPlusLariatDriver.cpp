/*
 * Passes the link settings to the shared base and then has it create the inputs and outputs; the
 * mapper, bank, slot manager and socket types are not used.
 */
#include "cPortBPlusLariatDriver.h"

cPortBPlusLariatDriver::cPortBPlusLariatDriver(cUSBManager* manager, cNonVolatileStorageManager& storage,
                                               cChannelMapper*, cAudioCoreDM* audioCore, UBYTE,
                                               const char* objectName, const char* analogueFormat,
                                               const char* digitalInputFormat, const char* digitalOutputFormat,
                                               UBYTE busAddress, cPortBPlusManager*, cPortBSocketType*)
    : cLariatLinkDriverStandIn(manager, objectName, audioCore, storage, busAddress)
{
    // This runs once the base is fully built, with its pointer arrays already cleared.
    CreateInputsAndOutputs(storage, analogueFormat, digitalInputFormat, digitalOutputFormat);
}

cPortBPlusLariatDriver::~cPortBPlusLariatDriver() = default;
