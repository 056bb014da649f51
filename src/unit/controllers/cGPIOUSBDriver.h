#pragma once
// The unit's GPIO connector: two inputs and two outputs, exchanged with the
// microcontroller on every kicker tick (the output byte goes out, the input
// byte comes back). An input is active when its bit is 0. Owns the
// "GPIO Manager" that gives the inputs and outputs their functions.
//
// The input byte is written in the exchange loop and read on the syscall
// thread, the output byte the other way round: both are atomics.

#include "audio/cUSBDriverBase.h"

#include <atomic>

class cGPIOManager;
class cNonVolatileStorageManager;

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
    std::atomic<UBYTE> mInputByte{0};
    std::atomic<UBYTE> mOutputByte{0};
    cGPIOManager* mGPIOManager = nullptr;
};
