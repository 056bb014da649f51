#pragma once
// An LED as a driver and net-object pair, driven only by the messages it
// receives. Parameter 0x1000: LED state (UBYTE). A changed state is passed
// on; every state received is written to the driver, changed or not.

#include "cAudioDriver.h"
#include "cNetObject.h"

class cLEDBaseDriver;

class cLEDObject : public cNetObject
{
public:
    cLEDObject(const char* name, cLEDBaseDriver* driver);
    ~cLEDObject() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    UBYTE GetState() const { return mState; }

private:
    UBYTE mState = 0;
    cLEDBaseDriver* mDriver;
};

class cLEDBaseDriver : public cAudioDriver
{
public:
    explicit cLEDBaseDriver(const char* name);
    ~cLEDBaseDriver() override;

    virtual void WriteLed(UBYTE state) = 0;

    cLEDObject* NetObject() const { return static_cast<cLEDObject*>(mNetObject); }
};
