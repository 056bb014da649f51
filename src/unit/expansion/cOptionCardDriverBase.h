#pragma once
// Base of every option-slot card driver. The slot manager makes the driver
// of the card it identified, calls SetupCard (which programs the card's
// FPGA before it returns) and later CreateNetObjects and SetRecallFilter.
// A driver that fails to program its FPGA sets hardware-failure code 4.

#include "audio/cUSBDriverBase.h"

class cNetObject;
class cNonVolatileStorageManager;

class cOptionCardDriverBase : public cUSBDriverBase
{
public:
    static constexpr ULONG HARDWARE_FAILURE_FPGA = 4;

    cOptionCardDriverBase(cUSBManager* manager, UBYTE cardBusAddress);
    ~cOptionCardDriverBase() override;

    bool USBSetup() override;
    void USBReturn() override;
    virtual void SetupCard();
    virtual void CreateNetObjects(cNonVolatileStorageManager& storage);
    virtual bool IsExternalSPITransactionAllowed();
    virtual cNetObject* GetNetObject();
    virtual void SetRecallFilter(bool safe);

    ULONG GetHardwareFailure() const { return mHardwareFailure; }
    UBYTE GetCardBusAddress() const { return mCardBusAddress; }

protected:
    UBYTE mCardBusAddress;
    ULONG mHardwareFailure = 0;
};
