/*
 * Mirrors a driver's switch to other net objects and back, keeping the last known state so that
 * only differences are announced. Ticks read the driver and compare, while arriving messages write
 * to it and pass a state on. Linking works on a path and parameter pair, and a removal first
 * flushes a change no tick has read yet.
 */
#include "cSwitchObject.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSystemBuilder.h"

namespace {
constexpr UWORD M_SWITCH_STATE = PARAMETER_BASE + 0;
constexpr UWORD M_SWITCH_DELTA = PARAMETER_BASE + 1;
} // namespace

cSwitchObject::cSwitchObject(const char* name, cSwitchBaseDriver* driver, bool scanForTick)
    : cNetObject(name, 2, scanForTick, false)
    , mDriver(driver)
{
}

cSwitchObject::~cSwitchObject()
{
    // Done here because, once this body ends, virtual calls no longer reach this class's
    // overrides.
    Unregister();
}

// The first poll only sets the baseline. Readings of 0, 0, 1, 1 therefore send one message,
// carrying 1.
void cSwitchObject::ActionTick()
{
    const UBYTE value = mDriver->ReadSwitch();
    if (mFirstPoll) {
        mFirstPoll = false;
        mValue = value;
    } else if (value != mValue) {
        mValue = value;
        InformOfState();
    }
    if (mDriver->PolledOnRequestOnly())
        IdleUntilTickRequested();
}

void cSwitchObject::SendPendingChange()
{
    // Before the first poll nothing was announced: the link's sync carries
    // the driver's state.
    if (mFirstPoll)
        return;
    const UBYTE value = mDriver->ReadSwitch();
    if (value != mValue) {
        // Storing the value before informing keeps the next tick from announcing the same change
        // again.
        mValue = value;
        InformOfState();
    }
}

void cSwitchObject::InformOfState()
{
    mSystemMessage.SetLength(1);
    mSystemMessage.SetDataBufferUBYTE(mValue, 0);
    mSystemMessage.mConnectionId = INVALID_CONNECTION;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = M_SWITCH_STATE;
    InformOtherObjects(mSystemMessage);
}

void cSwitchObject::EntrypointMessage(cTBNetMessage& message)
{
    // What arrives may move the driver: the next poll compares again.
    RequestTick();
    switch (message.mMethod) {
    case M_SWITCH_STATE:
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("\"%s\" switch state dropped: empty payload", GetName() ? GetName() : "");
            return;
        }
        mDriver->WriteSwitch(message.GetDataBufferUBYTE(0));
        // With the written state stored, a poll that reads the same value back stays silent, so
        // the sender's change is not announced twice.
        mValue = message.GetDataBufferUBYTE(0);
        InformOtherObjects(message);
        return;
    case M_SWITCH_DELTA:
        if (!message.HasBytes(0, 2)) {
            TRACE_ERR("\"%s\" switch delta dropped: payload of %d bytes, 2 needed",
                      GetName() ? GetName() : "", int(message.GetLength()));
            return;
        }
        // mValue stays untouched, so if the delta moves the switch, the next poll sees the
        // difference and announces the resulting state.
        mDriver->WriteSwitchDelta(message.GetDataBufferSWORD(0));
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

// Sends the stored state to one object only, under the method number that object expects, which
// may differ from M_SWITCH_STATE.
void cSwitchObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                    UWORD sourceMethod)
{
    if (sourceMethod != M_SWITCH_STATE) {
        TRACE_ERR("Method undefined at this level");
        return;
    }
    // Never polled (no tick scanning, or before the first tick): the
    // present state becomes the baseline.
    if (mFirstPoll)
        ActionTick();
    mSystemMessage.SetLength(1);
    mSystemMessage.SetDataBufferUBYTE(mValue, 0);
    mSystemMessage.mConnectionId = connectionId;
    mSystemMessage.mDestination = handle;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = destinationMethod;
    SyscallSendMessage(mSystemMessage);
}

// Leaves mFirstPoll alone: before the first poll, that poll still replaces the stored value with
// the driver's reading.
void cSwitchObject::SetValue(UBYTE value)
{
    mDriver->WriteSwitch(value);
    mValue = value;
}

cSwitchBaseDriver::cSwitchBaseDriver(const char* name, bool scanForTick)
{
    // Without a name mNetObject gets no object here, which is why both link methods test it first.
    if (name)
        mNetObject = new cSwitchObject(name, this, scanForTick);
}

cSwitchBaseDriver::~cSwitchBaseDriver()
{
    DestroyAudioObject();
}

void cSwitchBaseDriver::WriteSwitchDelta(SWORD)
{
}

void cSwitchBaseDriver::Link(const char* path, UWORD parameter, UBYTE remove, UBYTE sync,
                             bool bidirectional)
{
    if (!mNetObject) {
        TRACE_ERR("Audio object not created!");
        return;
    }
    // The braces release the lock before the link request is queued.
    if (remove != 0) {
        cSyscallPollLocker lock;
        NetObject()->SendPendingChange();
    }
    QueueParameterLink(path, parameter, mNetObject->GetName(), M_SWITCH_STATE, sync != 0, remove != 0,
                       bidirectional, LinkFailedOption(mDropFailedLinks));
}

void cSwitchBaseDriver::ReverseLink(const char* path, UWORD parameter, UBYTE remove, UBYTE sync,
                                    bool bidirectional)
{
    if (!mNetObject) {
        TRACE_ERR("Audio object not created!");
        return;
    }
    if (remove != 0) {
        cSyscallPollLocker lock;
        NetObject()->SendPendingChange();
    }
    // Same call as in Link with the two ends swapped, making the switch the first pair.
    QueueParameterLink(mNetObject->GetName(), M_SWITCH_STATE, path, parameter, sync != 0, remove != 0,
                       bidirectional, LinkFailedOption(mDropFailedLinks));
}
