#pragma once
// The expanders behind a Tandem card in the option slot ("Port B Plus
// Lariat Option Card"): the channel half (their 128 analogue inputs, 64
// digital input and 64 digital output pairs, and the digital trims, which
// go to the channel mapper's Port B inputs) on the card's link driver. It
// also publishes the socket type of every Port B channel from the cards of
// the devices it finds.
//
// Threads: as the channel half; NewDeviceStatus runs on the syscall thread
// (the link status object's tick). Detach takes the driver out of the poll
// table and lets go of the channel mapper, the slot manager and the
// socket-type object before the audio core deletes them.

#include "cLariatChannelDriver.h"
#include "cPortBPlusLariatDriverBase.h"

class cPortBSocketType;

extern template class cLariatChannelDriver<cPortBPlusLariatDriverBase>;

class cPortBPlusLariatDriver : public cLariatChannelDriver<cPortBPlusLariatDriverBase>
{
public:
    cPortBPlusLariatDriver(cUSBManager* manager, cNonVolatileStorageManager& storage, cChannelMapper* mapper,
                           cAudioCoreDM* audioCore, UBYTE bank, const char* objectName,
                           const char* analogueFormat, const char* digitalInputFormat,
                           const char* digitalOutputFormat, UBYTE busAddress, cPortBPlusManager* slotManager,
                           cPortBSocketType* socketTypes);
    ~cPortBPlusLariatDriver() override;

    void NewDeviceStatus(const sDiscoveredSnakeDevice& device) override;

    void Detach();
    // Writes the socket types of the channels of one device's cards.
    void UpdatePortBSocketTypes(const sDiscoveredSnakeDevice& device);

private:
    cPortBSocketType* mSocketTypes;
};
