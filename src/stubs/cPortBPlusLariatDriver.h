#pragma once
// Stand-in for the driver of a Tandem card in the option slot ("Port B Plus
// Lariat Option Card"), built on the real link driver base.

#include "cLariatLinkDriverStandIn.h"

class cChannelMapper;
class cPortBPlusManager;
class cPortBSocketType;

class cPortBPlusLariatDriver : public cLariatLinkDriverStandIn
{
public:
    cPortBPlusLariatDriver(cUSBManager* manager, cNonVolatileStorageManager& storage, cChannelMapper* mapper,
                           cAudioCoreDM* audioCore, UBYTE bank, const char* objectName,
                           const char* analogueFormat, const char* digitalInputFormat,
                           const char* digitalOutputFormat, UBYTE busAddress, cPortBPlusManager* slotManager,
                           cPortBSocketType* socketTypes);
    ~cPortBPlusLariatDriver() override;
};
