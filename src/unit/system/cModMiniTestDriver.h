#pragma once
// A test module in the expansion slot: one register step every 50 kicker
// ticks, ending with a write that tells the module whether it answered.

#include "audio/cUSBDriverBase.h"

class cModMiniTestDriver : public cUSBDriverBase
{
public:
    explicit cModMiniTestDriver(cUSBManager* manager);
    ~cModMiniTestDriver() override;

    void WriteMessage(UBYTE reg, UBYTE value);
    void ReadStatusMessage(UBYTE reg);

    bool USBSetup() override;
    void USBReturn() override;
    bool GetTestModuleAnswered() const { return mTestModuleAnswered; }
    UBYTE GetState() const { return mState; }

private:
    UBYTE mState = 0;
    bool mTestModuleAnswered = false;
    bool mReplyPending = false;
};
