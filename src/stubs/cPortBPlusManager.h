#pragma once
// Stand-ins for the option slot: "Port B Socket Type" (128 socket types,
// all "no input") and the slot manager, which finds no card: no hardware
// failure, no card net objects, mask byte 0. Neither claims storage.

#include "TBNetTypes.h"
#include "cNetObject.h"

class cEthernetSwitchSetup;
class cNonVolatileStorageManager;
class cUSBManager;

class cPortBSocketType : public cNetObject
{
public:
    static constexpr int NUMBER_OF_CHANNELS = 128;

    explicit cPortBSocketType(const char* name);
    ~cPortBSocketType() override;

    ULONG GetSocketType(int channel) const
    {
        return channel >= 0 && channel < NUMBER_OF_CHANNELS ? mTypes[channel] : 0;
    }

private:
    ULONG mTypes[NUMBER_OF_CHANNELS] = {};
};

class cPortBPlusManager
{
public:
    cPortBPlusManager(cUSBManager* manager, UBYTE slotControlAddress, UBYTE cardIdAddress,
                      UBYTE outputEnableAddress, UBYTE cardBusAddress, UBYTE spiAddress,
                      cPortBSocketType* socketTypes, cEthernetSwitchSetup* ethernetSwitch);
    virtual ~cPortBPlusManager();

    ULONG GetHardwareFailure() const { return 0; }
    void CreateNetObjects(cNonVolatileStorageManager& storage);
    void SetRecallFilter(bool safe) { mSafe = safe; }
    bool GetRecallFilter() const { return mSafe; }
    UBYTE GetMaskByte() const { return mMaskByte; }
    UBYTE GetOptionCardId() const { return 0; }

private:
    cPortBSocketType* mSocketTypes;
    cEthernetSwitchSetup* mEthernetSwitch;
    UBYTE mMaskByte = 0;
    bool mSafe = false;
};
