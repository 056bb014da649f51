/*
 * Keeps the source MAC for its getter and leaves all else to the shared link driver base; the
 * channel mapper is not used.
 */
#include "cSBDriver.h"

cSBDriver::cSBDriver(cUSBManager* manager, const char* objectName, cAudioCoreDM* audioCore,
                     cNonVolatileStorageManager& storage, cChannelMapper*, uint64_t sourceMac, UBYTE busAddress,
                     const char* analogueFormat, const char* digitalInputFormat, const char* digitalOutputFormat)
    : cLariatLinkDriverStandIn(manager, objectName, audioCore, storage, busAddress)
    , mSourceMac(sourceMac)
{
    // Without this call every input and output getter would return null.
    CreateInputsAndOutputs(storage, analogueFormat, digitalInputFormat, digitalOutputFormat);
}

cSBDriver::~cSBDriver() = default;
