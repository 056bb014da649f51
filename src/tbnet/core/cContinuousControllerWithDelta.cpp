/*
 * Adds relative movement to the polled controller. Each poll takes the movement from the driver
 * and reports it before the base class compares value and touched state; a delta that arrives goes
 * to the driver and is then passed on. A delta is an event, not a state, so it is never compared
 * with an earlier one. In slow mode a first reading is held until the next tick, and HoldsTickWork
 * keeps the object from going idle meanwhile.
 */
#include "cContinuousControllerWithDelta.h"

#include "TBNetTrace.h"
#include "cSystemBuilder.h"

cContinuousControllerWithDelta::cContinuousControllerWithDelta(
    const char* name, cContinuousControllerWithDeltaDriver* driver, UWORD numberOfParameters)
    : cContinuousController(name, driver, numberOfParameters)
    , mDeltaDriver(driver)
{
}

void cContinuousControllerWithDelta::ActionTick()
{
    // Must come first: the base tick ends by asking HoldsTickWork, which has to reflect a delta
    // held in this tick.
    SlowDeltaGeneration();
    cContinuousController::ActionTick();
}

void cContinuousControllerWithDelta::SlowDeltaGeneration()
{
    // Reading uses up the movement, so a non-zero result must be held, added or sent, or it is
    // lost.
    SWORD delta = mDeltaDriver->ReadControllerDelta();
    if (mSlowDeltaGeneration) {
        if (!mDeltaHeld) {
            if (delta != 0) {
                mHeldDelta = delta;
                mDeltaHeld = true;
            }
            return;
        }
        mDeltaHeld = false;
        // In slow mode readings of 3 and then 2 go out as one 5, while 3 and -3 cancel and nothing
        // is sent. The sum wraps at 16 bits: 32767 and 1 give -32768.
        delta = SWORD(UWORD(delta) + UWORD(mHeldDelta));
    }
    if (delta == 0)
        return;
    mSystemMessage.SetLength(2);
    mSystemMessage.SetDataBufferSWORD(delta, 0);
    mSystemMessage.mConnectionId = INVALID_CONNECTION;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = M_CONTINUOUS_CONTROLLER_DELTA;
    InformOtherObjects(mSystemMessage);
}

bool cContinuousControllerWithDelta::ContinuousControllerDelta(cTBNetMessage& message)
{
    if (!PayloadHolds(message, 2))
        return false;
    mDeltaDriver->WriteControllerDelta(message.GetDataBufferSWORD(0));
    return true;
}

void cContinuousControllerWithDelta::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod == M_CONTINUOUS_CONTROLLER_DELTA) {
        if (ContinuousControllerDelta(message))
            InformOtherObjects(message);
        return;
    }
    cContinuousController::EntrypointMessage(message);
}

cContinuousControllerWithDeltaDriver::cContinuousControllerWithDeltaDriver(const char* name,
                                                                           UWORD minimum,
                                                                           UWORD maximum,
                                                                           bool levelType,
                                                                           bool createObject)
    : cContinuousControllerDriver(name, minimum, maximum, levelType, false)
{
    if (!createObject)
        return;
    if (!name) {
        TRACE_ERR("Audio object not created!");
        return;
    }
    // The base constructor was told not to create an object, so this is the only one.
    // UseSlowDeltaGeneration casts mNetObject to this type, so a derived driver that makes its own
    // must use this class or one derived from it.
    mNetObject = new cContinuousControllerWithDelta(name, this, 5);
}

void cContinuousControllerWithDeltaDriver::ReverseLinkDelta(const char* path, UWORD parameter,
                                                            UBYTE remove, bool bidirectional)
{
    QueueParameterLink(OwnName(), M_CONTINUOUS_CONTROLLER_DELTA, path, parameter, false, remove != 0,
              bidirectional);
}

void cContinuousControllerWithDeltaDriver::UseSlowDeltaGeneration()
{
    if (!mNetObject) {
        TRACE_ERR("Audio object not created!");
        return;
    }
    static_cast<cContinuousControllerWithDelta*>(mNetObject)->UseSlowDeltaGeneration();
}
