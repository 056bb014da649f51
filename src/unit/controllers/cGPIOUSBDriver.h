#pragma once
// The unit's GPIO connector: two inputs and two outputs, exchanged with the
// microcontroller on every kicker tick (the output byte goes out, the input
// byte comes back). An input is active when its bit is 0. Owns the
// "GPIO Manager" that gives the inputs and outputs their functions.
//
// The input byte is written in the exchange loop and read on the syscall
// thread, the output byte the other way round: both are atomics.

#include "audio/cUSBDriverBase.h"
#include "cLEDObject.h"
#include "cSwitchObject.h"

#include <atomic>

class cGPIOManager;
class cGPIOUSBDriver;
class cNonVolatileStorageManager;

// An input as a switch ("GPI 01", "GPI 02"), polled on every tick: 1 while
// the input is active. It cannot be driven.
class cGPIOSwitchDriver : public cSwitchBaseDriver
{
public:
    cGPIOSwitchDriver(const char* name, cGPIOUSBDriver* gpio, UBYTE input);
    UBYTE ReadSwitch() override;
    void WriteSwitch(UBYTE value) override { mValue = value; }

private:
    cGPIOUSBDriver* mGPIO;
    UBYTE mInput;
    UBYTE mValue = 0;
};

// An output as an LED ("GPO 01", "GPO 02").
class cGPODriver : public cLEDBaseDriver
{
public:
    cGPODriver(const char* name, cGPIOUSBDriver* gpio, UBYTE output);
    void WriteLed(UBYTE state) override;

private:
    cGPIOUSBDriver* mGPIO;
    UBYTE mOutput;
    UBYTE mState = 0;
};

class cGPIOUSBDriver : public cUSBDriverBase
{
public:
    static constexpr UBYTE NUMBER_OF_INPUTS = 2;
    static constexpr UBYTE NUMBER_OF_OUTPUTS = 2;
    static constexpr UBYTE PIN_OUTPUTS_ENABLE = 27;

    cGPIOUSBDriver(cUSBManager* manager, cNonVolatileStorageManager& storage);
    ~cGPIOUSBDriver() override;

    // True when the input is active (its bit is 0). Any thread.
    bool GetSwitchState(UBYTE input) const;
    // Sets or clears the output's bit; the next exchange sends it. Any thread.
    void SetGPOState(UBYTE output, bool on);
    void SetSceneFilters(const bool* inputFlags, const bool* outputFlags);

    bool USBSetup() override;
    void USBReturn() override;

    UBYTE GetInputByte() const { return mInputByte.load(); }
    UBYTE GetOutputByte() const { return mOutputByte.load(); }
    cGPIOManager* GetGPIOManager() const { return mGPIOManager; }

private:
    enum eState : UBYTE { STATE_FIRST_EXCHANGE = 0, STATE_ENABLE_OUTPUTS = 1, STATE_RUNNING = 2 };
    void WriteExchange();

    UBYTE mState = STATE_FIRST_EXCHANGE;
    // Inactive (all bits 1) until an exchange returns the port's byte, so a
    // unit without its device never presses its inputs.
    std::atomic<UBYTE> mInputByte{0xFF};
    std::atomic<UBYTE> mOutputByte{0};
    cGPIOSwitchDriver* mInputs[NUMBER_OF_INPUTS] = {};
    cGPODriver* mOutputs[NUMBER_OF_OUTPUTS] = {};
    cGPIOManager* mGPIOManager = nullptr;
};
