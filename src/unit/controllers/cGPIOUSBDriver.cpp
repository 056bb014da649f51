#include "cGPIOUSBDriver.h"

#include "audio/cUSBManager.h"
#include "cGPIOManager.h"

cGPIOUSBDriver::cGPIOUSBDriver(cUSBManager* manager, cNonVolatileStorageManager& storage)
    : cUSBDriverBase(manager, "GPIO")
{
    AddDriver(21, 1);
    USBStart(); // the first exchange sets the outputs before they are enabled
    mGPIOManager = new cGPIOManager("GPIO Manager", storage);
}

cGPIOUSBDriver::~cGPIOUSBDriver()
{
    delete mGPIOManager;
    RemoveDriver();
}

bool cGPIOUSBDriver::GetSwitchState(UBYTE input) const
{
    return input < NUMBER_OF_INPUTS && (mInputByte.load() & (1u << input)) == 0;
}

void cGPIOUSBDriver::SetGPOState(UBYTE output, bool on)
{
    if (output >= NUMBER_OF_OUTPUTS)
        return;
    const UBYTE bit = UBYTE(1u << output);
    if (on)
        mOutputByte.fetch_or(bit);
    else
        mOutputByte.fetch_and(UBYTE(~bit));
}

void cGPIOUSBDriver::SetSceneFilters(const bool* inputFlags, const bool* outputFlags)
{
    mGPIOManager->SetSceneFilters(inputFlags, outputFlags);
}

void cGPIOUSBDriver::WriteExchange()
{
    const UBYTE packet[] = {0x00, 0x0B, 0x02, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x1C, 0x00, mOutputByte.load()};
    WritePacket(packet, sizeof packet);
}

bool cGPIOUSBDriver::USBSetup()
{
    switch (mState) {
    case STATE_FIRST_EXCHANGE:
        WriteExchange();
        mState = STATE_ENABLE_OUTPUTS;
        return true;
    case STATE_ENABLE_OUTPUTS:
        mUSBManager->USBSetPortPin(PIN_OUTPUTS_ENABLE, false);
        mState = STATE_RUNNING;
        return false;
    default:
        if (!mKicked)
            return false;
        mKicked = false;
        WriteExchange();
        return true;
    }
}

void cGPIOUSBDriver::USBReturn()
{
    UBYTE input = 0;
    if (ReadReply(&input, 1) == 1)
        mInputByte = input;
}
