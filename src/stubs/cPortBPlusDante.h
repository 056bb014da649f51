#pragma once
// Stand-in for the Dante card driver: notes how it was made and what it is
// handed; programs nothing and makes no net object or storage claim.

#include "expansion/cOptionCardDriverBase.h"

class cEthernetSwitchSetup;
class cPortBSocketType;

class cPortBPlusDante : public cOptionCardDriverBase
{
public:
    cPortBPlusDante(cUSBManager* manager, UBYTE programRegisterAddress, UBYTE cardBusAddress,
                    cEthernetSwitchSetup* ethernetSwitch, cPortBSocketType* socketTypes, bool channels128);
    ~cPortBPlusDante() override;

    void SetupCard() override;
    void CreateNetObjects(cNonVolatileStorageManager& storage) override;
    void SetRecallFilter(bool safe) override;

    bool Is128Channels() const { return m128Channels; }

private:
    bool m128Channels;
};
