/*
 * Exchanges one byte of outputs for one byte of inputs with the GPIO hardware over USB. USBSetup
 * writes the output byte and USBReturn stores the input byte that comes back; the switch and LED
 * objects touch only these two bytes and never the bus. The driver also owns the GPIO manager,
 * which links to those objects by name.
 */
#include "cGPIOUSBDriver.h"

#include "ParameterEncodings.h"
#include "audio/cUSBManager.h"
#include "controllers/cGPIOManager.h"

#include <cstdio>

cGPIOUSBDriver::cGPIOUSBDriver(cUSBManager* manager, cNonVolatileStorageManager& storage)
    : cUSBDriverBase(manager, "GPIO")
{
    AddDriver(21, 1);
    USBStart(); // the first exchange sets the outputs before they are enabled
    char name[16];
    for (UBYTE i = 0; i < NUMBER_OF_INPUTS; ++i) {
        snprintf(name, sizeof name, "GPI %02d", i + 1);
        mInputs[i] = new cGPIOSwitchDriver(name, this, i);
    }
    for (UBYTE i = 0; i < NUMBER_OF_OUTPUTS; ++i) {
        snprintf(name, sizeof name, "GPO %02d", i + 1);
        mOutputs[i] = new cGPODriver(name, this, i);
    }
    // Built after the pin objects, whose names its links ask for, and deleted before them.
    mGPIOManager = new cGPIOManager("GPIO Manager", storage);
}

cGPIOUSBDriver::~cGPIOUSBDriver()
{
    delete mGPIOManager;
    for (cGPIOSwitchDriver* d : mInputs)
        delete d;
    for (cGPODriver* d : mOutputs)
        delete d;
    RemoveDriver();
}

cGPIOSwitchDriver::cGPIOSwitchDriver(const char* name, cGPIOUSBDriver* gpio, UBYTE input)
    : cSwitchBaseDriver(name, true)
    , mGPIO(gpio)
    , mInput(input)
    , mValue(BoolToUBYTE(gpio->GetSwitchState(input)))
{
}

UBYTE cGPIOSwitchDriver::ReadSwitch()
{
    return BoolToUBYTE(mGPIO->GetSwitchState(mInput));
}

cGPODriver::cGPODriver(const char* name, cGPIOUSBDriver* gpio, UBYTE output)
    : cLEDBaseDriver(name)
    , mGPIO(gpio)
    , mOutput(output)
{
}

void cGPODriver::WriteLed(UBYTE state)
{
    mState = state;
    mGPIO->SetGPOState(mOutput, state != 0);
}

bool cGPIOUSBDriver::GetSwitchState(UBYTE input) const
{
    // An input is on when its bit is 0: with the byte at 0x02, input 0 is on and input 1 is off.
    // An input out of range reads as off.
    return input < NUMBER_OF_INPUTS && (mInputByte.load() & (1u << input)) == 0;
}

void cGPIOUSBDriver::SetGPOState(UBYTE output, bool on)
{
    if (output >= NUMBER_OF_OUTPUTS)
        return;
    // Each output changes only its own bit, in one atomic step, so changes to the two outputs
    // cannot undo each other. Output 1 uses 0x02 and is cleared with the mask 0xFD. The pin
    // follows at a later exchange.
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

// Returns true when an exchange was written and false when there was nothing to send. The first
// two states are passed once; after that an exchange goes out only after a kick, and several kicks
// before the next call make one exchange.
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
    // Without a complete byte the last known input state stays in force.
    if (ReadReply(&input, 1) == 1)
        mInputByte = input;
}
