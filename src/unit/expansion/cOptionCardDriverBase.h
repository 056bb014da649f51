#pragma once
// Base of every option-slot card driver. The slot manager makes the driver
// of the card it identified, with the bus address of the slot's program
// register and of the card, calls SetupCard (which programs the card's FPGA
// before it returns) and later CreateNetObjects and SetRecallFilter. A
// driver that fails to program its FPGA sets hardware-failure code 4.

#include "audio/cUSBDriverBase.h"

class cNetObject;
class cNonVolatileStorageManager;

class cOptionCardDriverBase : public cUSBDriverBase
{
public:
    static constexpr ULONG HARDWARE_FAILURE_FPGA = 4;
    // Every card driver's place in the USB manager's poll table.
    static constexpr UBYTE POLL_PRIORITY = 21;

    cOptionCardDriverBase(cUSBManager* manager, UBYTE programRegisterAddress, UBYTE cardBusAddress);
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
    // Programs the card's FPGA through the slot's program register
    // (nOptionCard::ProgramFPGA: imageSize bytes, idleValue the register's
    // resting value) and answers whether the card reported done. A failure
    // is traced with failureText and sets HARDWARE_FAILURE_FPGA.
    bool ProgramCardFPGA(ULONG imageSize, UBYTE idleValue, const char* failureText);

    UBYTE mProgramRegisterAddress;
    UBYTE mCardBusAddress;
    ULONG mHardwareFailure = 0;
};
