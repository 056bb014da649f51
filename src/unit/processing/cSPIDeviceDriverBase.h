#pragma once
// A device reached over SPI through the unit's USB microcontroller. Its
// cGenericUSBSPIDriver asks TransactionsPending on every exchange run (kicked
// when the driver's poll period has just elapsed) and, while it answers
// true, calls DoNextTransaction under the USB manager's mutex.

class cSPIDeviceDriverBase
{
public:
    virtual bool TransactionsPending(bool kicked) = 0;
    virtual void DoNextTransaction() = 0;
    virtual ~cSPIDeviceDriverBase() = default;
};
