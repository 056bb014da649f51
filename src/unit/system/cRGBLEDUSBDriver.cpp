/*
 * Turns colour messages from the net into a packet for the LED. The net object keeps the last
 * colour it was given and hands all three components to the driver, which notes them under the
 * manager's lock. USBSetup later sends what was noted, so a message never writes to USB itself.
 */
#include "cRGBLEDUSBDriver.h"

#include "Syscall.h"
#include "TBNetTrace.h"

cRGBLEDNetObject::cRGBLEDNetObject(cRGBLEDUSBDriver* driver)
    : cNetObject("Front Panel RGB LED", 4, false, false)
    , mDriver(driver)
{
    // Marks black as pending, so the first USBSetup has a colour to send even if no message has
    // come.
    mDriver->SetRGBLED(0, 0, 0);
}

cRGBLEDNetObject::~cRGBLEDNetObject()
{
    Unregister();
}

void cRGBLEDNetObject::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method >= PARAMETER_BASE && method <= PARAMETER_BASE + 2) {
        if (!message.HasBytes(0, 2)) {
            TRACE_ERR("%s: parameter 0x%X needs 2 bytes", GetName(), unsigned(method));
            return;
        }
        // Only the low byte is kept: 0x0123 sent to PARAMETER_BASE + 1 sets green to 0x23.
        mColour[method - PARAMETER_BASE] = UBYTE(message.GetDataBufferUWORD(0));
    } else if (method == PARAMETER_BASE + 3) {
        if (!message.HasBytes(0, 3)) {
            TRACE_ERR("%s: parameter 0x%X needs 3 bytes", GetName(), unsigned(method));
            return;
        }
        for (int i = 0; i < 3; ++i)
            mColour[i] = message.GetDataBufferUBYTE(i);
    } else {
        cNetObject::EntrypointMessage(message);
        return;
    }
    mDriver->SetRGBLED(mColour[0], mColour[1], mColour[2]);
    InformOtherObjects(message);
}

void cRGBLEDNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                       UWORD sourceMethod)
{
    if (sourceMethod < PARAMETER_BASE || sourceMethod > PARAMETER_BASE + 2) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mSystemMessage.SetLength(2);
    mSystemMessage.SetDataBufferUWORD(mColour[sourceMethod - PARAMETER_BASE], 0);
    mSystemMessage.mConnectionId = connectionId;
    mSystemMessage.mDestination = handle;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = destinationMethod;
    SyscallSendMessage(mSystemMessage);
}

cRGBLEDUSBDriver::cRGBLEDUSBDriver(cUSBManager* manager)
    : cUSBDriverBase(manager, "RGB LED")
{
    mNetObject = new cRGBLEDNetObject(this);
    AddDriver(21, 0);
    USBStart();
}

cRGBLEDUSBDriver::~cRGBLEDUSBDriver()
{
    // The net object goes first, so that no message can replace the black set below.
    delete mNetObject;
    mNetObject = nullptr;
    SetRGBLED(0, 0, 0);
    USBStart(); // the LED goes dark
    RemoveDriver();
}

void cRGBLEDUSBDriver::SetRGBLED(UBYTE red, UBYTE green, UBYTE blue)
{
    auto lock = LockManager();
    mRed = red;
    mGreen = green;
    mBlue = blue;
    mColourPending = true;
}

bool cRGBLEDUSBDriver::USBSetup()
{
    // The flag is cleared on sending, so a colour goes out once. Of two changes between passes
    // only the later is sent.
    if (!mColourPending)
        return false;
    mColourPending = false;
    const UBYTE packet[] = {0x00, 0x06, 0x0D, mRed, mGreen, mBlue};
    WritePacket(packet, sizeof packet);
    return true;
}
