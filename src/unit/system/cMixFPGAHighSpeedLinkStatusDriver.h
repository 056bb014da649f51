#pragma once
// The mixing FPGA's high-speed link: every 250 kicker ticks reads the link
// status, and on the kick after a new LED mask was set writes the mask.

#include "audio/cUSBDriverBase.h"

class cMixFPGAHighSpeedLinkStatusDriver : public cUSBDriverBase
{
public:
    explicit cMixFPGAHighSpeedLinkStatusDriver(cUSBManager* manager);
    ~cMixFPGAHighSpeedLinkStatusDriver() override;

    // Any thread. The mask byte is m shifted left by 3 with bit 0 set.
    void SetMaskByte(UBYTE mask);
    UBYTE GetMaskByte();

    bool USBSetup() override;
    void USBReturn() override;

private:
    enum eState : UBYTE { STATE_WRITE_MASK = 0, STATE_READ_STATUS = 1 };
    UBYTE mState = STATE_READ_STATUS;
    UBYTE mMaskByte = 1;
    bool mMaskPending = false;
};
