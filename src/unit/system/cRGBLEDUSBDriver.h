#pragma once
// The front-panel RGB LED and its net object "Front Panel RGB LED"
// (parameters 0x1000-0x1002 red, green, blue as UWORD, 0x1003 all three as
// bytes). The colour is sent on the next pass of the exchange loop after it
// changes; black after every start and after destruction.

#include "audio/cUSBDriverBase.h"
#include "cNetObject.h"

class cRGBLEDUSBDriver;

class cRGBLEDNetObject : public cNetObject
{
public:
    explicit cRGBLEDNetObject(cRGBLEDUSBDriver* driver);
    ~cRGBLEDNetObject() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

private:
    cRGBLEDUSBDriver* mDriver;
    UBYTE mColour[3] = {0, 0, 0}; // red, green, blue
};

class cRGBLEDUSBDriver : public cUSBDriverBase
{
public:
    explicit cRGBLEDUSBDriver(cUSBManager* manager);
    ~cRGBLEDUSBDriver() override;

    // Syscall thread; the exchange loop sends it.
    void SetRGBLED(UBYTE red, UBYTE green, UBYTE blue);
    bool USBSetup() override;
    cRGBLEDNetObject* GetNetObject() const { return mNetObject; }

private:
    cRGBLEDNetObject* mNetObject = nullptr;
    bool mColourPending = false;
    UBYTE mRed = 0;
    UBYTE mGreen = 0;
    UBYTE mBlue = 0;
};
