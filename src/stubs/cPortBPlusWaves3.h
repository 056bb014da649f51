#pragma once
// Stand-in for the Waves card driver: notes how it was made and what it is
// handed; programs nothing and makes no net object or storage claim.

#include "expansion/cOptionCardDriverBase.h"

class cEthernetSwitchSetup;

class cPortBPlusWaves3 : public cOptionCardDriverBase
{
public:
    cPortBPlusWaves3(cUSBManager* manager, UBYTE programRegisterAddress, UBYTE cardBusAddress,
                     cEthernetSwitchSetup* ethernetSwitch);
    ~cPortBPlusWaves3() override;

    void SetupCard() override;
    void CreateNetObjects(cNonVolatileStorageManager& storage) override;
    void SetRecallFilter(bool safe) override;
};
