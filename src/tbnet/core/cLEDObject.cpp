/*
 * Connects an LED driver to the network: a state message is checked, passed to other objects if it
 * changes the state, and written through WriteLed. The last state is kept so that UpdateNewObject
 * can send it to an object that asks for it later.
 */
#include "cLEDObject.h"

#include "Syscall.h"
#include "TBNetTrace.h"

namespace {
constexpr UWORD M_LED_STATE = PARAMETER_BASE + 0;
}

cLEDObject::cLEDObject(const char* name, cLEDBaseDriver* driver)
    : cNetObject(name, 1, false, false)
    , mDriver(driver)
{
}

cLEDObject::~cLEDObject()
{
    Unregister();
}

void cLEDObject::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod != M_LED_STATE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!message.HasBytes(0, 1)) {
        TRACE_ERR("\"%s\" LED state dropped: empty payload", GetName() ? GetName() : "");
        return;
    }
    const UBYTE state = message.GetDataBufferUBYTE(0);
    // Only a change is passed on, so repeated states cause no further messages, while the write
    // below still refreshes the LED.
    if (state != mState) {
        InformOtherObjects(message);
        mState = state;
    }
    mDriver->WriteLed(state);
}

void cLEDObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                 UWORD sourceMethod)
{
    if (sourceMethod != M_LED_STATE) {
        TRACE_ERR("Method undefined at this level");
        return;
    }
    mSystemMessage.SetLength(1);
    mSystemMessage.SetDataBufferUBYTE(mState, 0);
    mSystemMessage.mConnectionId = connectionId;
    mSystemMessage.mDestination = handle;
    mSystemMessage.mSource = mHandle;
    // The receiver's own method number is used, which may differ from the LED's.
    mSystemMessage.mMethod = destinationMethod;
    SyscallSendMessage(mSystemMessage);
}

cLEDBaseDriver::cLEDBaseDriver(const char* name)
{
    // WriteLed is pure virtual, so no state message may be delivered before the derived
    // constructor has run.
    mNetObject = new cLEDObject(name, this);
}

cLEDBaseDriver::~cLEDBaseDriver()
{
    DestroyAudioObject();
}
