/*
 * Sends one packet per kick, normally a status read, or a mask write when SetMaskByte has left a
 * mask pending. USBSetup sends the packet for the current state and USBReturn chooses the next
 * state, so a pending mask goes out on the kick after a read has returned.
 */
#include "cMixFPGAHighSpeedLinkStatusDriver.h"

cMixFPGAHighSpeedLinkStatusDriver::cMixFPGAHighSpeedLinkStatusDriver(cUSBManager* manager)
    : cUSBDriverBase(manager, "HSL Status")
{
    AddDriver(21, 250);
}

cMixFPGAHighSpeedLinkStatusDriver::~cMixFPGAHighSpeedLinkStatusDriver()
{
    RemoveDriver();
}

void cMixFPGAHighSpeedLinkStatusDriver::SetMaskByte(UBYTE mask)
{
    auto lock = LockManager();
    // Only bits 0 to 4 of the mask survive the cast to a byte; a mask of 5 becomes 0x29.
    mMaskByte = UBYTE((mask << 3) | 1);
    mMaskPending = true;
}

UBYTE cMixFPGAHighSpeedLinkStatusDriver::GetMaskByte()
{
    auto lock = LockManager();
    return mMaskByte;
}

bool cMixFPGAHighSpeedLinkStatusDriver::USBSetup()
{
    if (!mKicked)
        return false;
    mKicked = false;
    if (mState == STATE_READ_STATUS) {
        static const UBYTE read[24] = {0x00, 0x18, 0x02, 0x00, 0x00, 0x00, 0x0E, 0x5F, 0x00, 0x00,
                                       0xE0, 0x00, 0x80, 0x00};
        WritePacket(read, sizeof read);
    } else {
        const UBYTE write[15] = {0x00, 0x0F, 0x02, 0x00, 0x00, 0x00, 0x05, 0x5F,
                                 0x01, 0x00, 0xE1, 0x00, 0x80, 0x00, mMaskByte};
        WritePacket(write, sizeof write);
    }
    return true;
}

void cMixFPGAHighSpeedLinkStatusDriver::USBReturn()
{
    if (mState == STATE_READ_STATUS) {
        UBYTE status[10];
        ReadReply(status, sizeof status); // not interpreted further
        if (mMaskPending)
            mState = STATE_WRITE_MASK;
    } else {
        // Back to reading after a single write, until another mask is set.
        mState = STATE_READ_STATUS;
        mMaskPending = false;
    }
}
