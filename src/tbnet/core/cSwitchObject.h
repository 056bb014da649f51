#pragma once
// A switch as a driver and net-object pair. The net object polls the
// driver's switch on each tick (when made with tick scanning; a driver that
// reports its changes, PolledOnRequestOnly, only on the tick after one) and
// informs only changes; a state that arrives is written to the switch (or
// its lamp) and passed on.
//
// Parameters: 0x1000 switch state (UBYTE); 0x1001 relative change (SWORD),
// handed to the driver, never stored or informed.

#include "cAudioDriver.h"
#include "cNetObject.h"

class cSwitchBaseDriver;

class cSwitchObject : public cNetObject
{
public:
    cSwitchObject(const char* name, cSwitchBaseDriver* driver, bool scanForTick);
    ~cSwitchObject() override;

    void ActionTick() override;
    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    // Writes the switch and stores the state, informing nobody.
    void SetValue(UBYTE value);
    UBYTE GetValue() const { return mValue; }
    // Announces a state the driver holds that no tick has read yet (a
    // change made since the last one), so a link removed right after a
    // change still carries it. Dispatch lock held.
    void SendPendingChange();

private:
    void InformOfState();

    cSwitchBaseDriver* mDriver;
    UBYTE mValue = 0;
    bool mFirstPoll = true;
};

class cSwitchBaseDriver : public cAudioDriver
{
public:
    // No net object without a name.
    cSwitchBaseDriver(const char* name, bool scanForTick);
    ~cSwitchBaseDriver() override;

    // The switch follows (path, parameter).
    virtual void Link(const char* path, UWORD parameter, UBYTE remove, UBYTE sync,
                      bool bidirectional);
    // (path, parameter) follows the switch.
    virtual void ReverseLink(const char* path, UWORD parameter, UBYTE remove, UBYTE sync,
                             bool bidirectional);
    virtual UBYTE ReadSwitch() = 0;
    virtual void WriteSwitch(UBYTE value) = 0;
    virtual void WriteSwitchDelta(SWORD delta);

    cSwitchObject* NetObject() const { return static_cast<cSwitchObject*>(mNetObject); }
};
