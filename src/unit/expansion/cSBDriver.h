#pragma once
// The driver of the unit's own Tandem port ("SB Net Object"): the channel
// half (the port's 128 analogue inputs, 64 digital input and 64 digital
// output pairs, and the digital trims, which go to the channel mapper's
// Tandem-port inputs) on the port's link driver.
//
// Threads: as the channel half. The channel mapper is detached (and the
// driver out of the poll table) before the mapper is deleted.

#include "cLariatChannelDriver.h"
#include "cSBDriverBase.h"

extern template class cLariatChannelDriver<cSBDriverBase>;

class cSBDriver : public cLariatChannelDriver<cSBDriverBase>
{
public:
    cSBDriver(cUSBManager* manager, const char* objectName, cAudioCoreDM* audioCore,
              cNonVolatileStorageManager& storage, cChannelMapper* mapper, uint64_t sourceMAC, UBYTE busAddress,
              const char* analogueFormat, const char* digitalInputFormat, const char* digitalOutputFormat);
    ~cSBDriver() override;

    // Null detaches: trims are kept but no longer applied.
    void SetChannelMapper(cChannelMapper* mapper);
};
