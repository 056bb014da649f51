/*
 * Ties the shared channel code to the channel mapper's SetSBInputGain and fixes the order in which
 * the driver joins and leaves the exchange loop.
 */
#include "cSBDriver.h"

#include "audio/cChannelMapper.h"

cSBDriver::cSBDriver(cUSBManager* manager, const char* objectName, cAudioCoreDM* audioCore,
                     cNonVolatileStorageManager& storage, cChannelMapper* mapper, uint64_t sourceMAC,
                     UBYTE busAddress, const char* analogueFormat, const char* digitalInputFormat,
                     const char* digitalOutputFormat)
    : cLariatChannelDriver(mapper, &cChannelMapper::SetSBInputGain, 0, manager, objectName, audioCore, storage,
                           sourceMAC, busAddress)
{
    MakeChannels(storage, analogueFormat, digitalInputFormat, digitalOutputFormat);
    // Comes last: from here the exchange loop may call the driver, so its channels must exist.
    Initialised();
}

cSBDriver::~cSBDriver()
{
    // Out of the exchange loop before the channel half deletes its objects.
    RemoveDriver();
}

void cSBDriver::SetChannelMapper(cChannelMapper* mapper)
{
    // Keeps the pointer from changing under another holder of this mutex.
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    mChannelMapper = mapper;
}
