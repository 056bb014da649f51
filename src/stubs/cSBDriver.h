#pragma once
// Stand-in for the unit's own Tandem port driver ("SB Net Object"), built on
// the real link driver base.

#include "cLariatLinkDriverStandIn.h"

#include <cstdint>

class cChannelMapper;

class cSBDriver : public cLariatLinkDriverStandIn
{
public:
    cSBDriver(cUSBManager* manager, const char* objectName, cAudioCoreDM* audioCore,
              cNonVolatileStorageManager& storage, cChannelMapper* mapper, uint64_t sourceMac, UBYTE busAddress,
              const char* analogueFormat, const char* digitalInputFormat, const char* digitalOutputFormat);
    ~cSBDriver() override;

    uint64_t GetSourceMac() const { return mSourceMac; }

private:
    uint64_t mSourceMac;
};
