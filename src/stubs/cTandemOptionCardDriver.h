#pragma once
// Stand-in for the Tandem card driver: notes how it was made and what it is
// handed; programs nothing and makes no net object or storage claim.

#include "expansion/cOptionCardDriverBase.h"

#include <string>

class cTandemOptionCardDriver : public cOptionCardDriverBase
{
public:
    cTandemOptionCardDriver(cUSBManager* manager, UBYTE programRegisterAddress, UBYTE cardBusAddress,
                            const char* name);
    ~cTandemOptionCardDriver() override;

    void SetupCard() override;
    void CreateNetObjects(cNonVolatileStorageManager& storage) override;
    void SetRecallFilter(bool safe) override;

private:
    std::string mName;
};
