#pragma once
// A continuous controller that also carries relative movement (an endless
// encoder): parameter 0x1004, a SWORD delta, informed whenever the driver
// reports movement and handed to the driver when one arrives. In slow mode
// a movement goes out at most every second tick, as the 16-bit sum of two
// readings.

#include "cContinuousController.h"

class cContinuousControllerWithDeltaDriver;

class cContinuousControllerWithDelta : public cContinuousController
{
public:
    cContinuousControllerWithDelta(const char* name, cContinuousControllerWithDeltaDriver* driver,
                                   UWORD numberOfParameters);

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;

    void SlowDeltaGeneration();
    bool ContinuousControllerDelta(cTBNetMessage& message);
    void UseSlowDeltaGeneration() { mSlowDeltaGeneration = true; }

protected:
    bool HoldsTickWork() const override { return mDeltaHeld; }

private:
    cContinuousControllerWithDeltaDriver* mDeltaDriver;
    bool mSlowDeltaGeneration = false;
    SWORD mHeldDelta = 0;
    bool mDeltaHeld = false;
};

class cContinuousControllerWithDeltaDriver : public cContinuousControllerDriver
{
public:
    cContinuousControllerWithDeltaDriver(const char* name, UWORD minimum, UWORD maximum,
                                         bool levelType, bool createObject = true);

    // Movement since the last call, 0 when none.
    virtual SWORD ReadControllerDelta() = 0;
    virtual void WriteControllerDelta(SWORD delta) = 0;

    // (path, parameter) follows the control's movement.
    void ReverseLinkDelta(const char* path, UWORD parameter, UBYTE remove, bool bidirectional);
    void UseSlowDeltaGeneration();
};
