/*
 * Runs a short sequence with at most one packet per kick: a register write, a read of the module's
 * identity, and a write whose value depends on the answer. USBSetup moves on from the writes
 * itself, while the read step waits for USBReturn to set state 2. State 3 is the end and sends
 * nothing.
 */
#include "cModMiniTestDriver.h"

#include "TBNetTrace.h"

namespace {
constexpr UBYTE TEST_MODULE_ID = 0x21;
}

cModMiniTestDriver::cModMiniTestDriver(cUSBManager* manager)
    : cUSBDriverBase(manager, "ModMiniTest")
{
    AddDriver(37, 50);
}

cModMiniTestDriver::~cModMiniTestDriver()
{
    RemoveDriver();
}

void cModMiniTestDriver::WriteMessage(UBYTE reg, UBYTE value)
{
    const UBYTE packet[] = {0x00, 0x0B, 0x02, 0x00, 0x00, 0x00, 0x01, reg, 0x1D, 0x00, value};
    WritePacket(packet, sizeof packet, "Error fwrite");
}

void cModMiniTestDriver::ReadStatusMessage(UBYTE reg)
{
    const UBYTE packet[] = {0x00, 0x0B, 0x02, 0x00, 0x00, 0x00, 0x01, reg, 0x1C, 0x00, 0x00};
    WritePacket(packet, sizeof packet, "Error fwrite");
}

bool cModMiniTestDriver::USBSetup()
{
    if (!mKicked)
        return false;
    mKicked = false;
    switch (mState) {
    case 0:
        WriteMessage(0x2C, 0x36);
        mState = 1;
        return true;
    case 1:
        ReadStatusMessage(0x12);
        mReplyPending = true;
        return true;
    case 2:
        WriteMessage(0x12, mTestModuleAnswered ? 0x1B : 0x00);
        mState = 3;
        return true;
    case 3:
        return false;
    default:
        TRACE_ERR("Unhandled State %d", int(mState));
        return false;
    }
}

void cModMiniTestDriver::USBReturn()
{
    // Only the read step has a reply to judge; without this flag the return of a write would
    // change the state.
    if (!mReplyPending)
        return;
    mReplyPending = false;
    UBYTE reply = 0;
    // A failed read leaves the answer false, so the last write carries 0x00.
    if (ReadReply(&reply, 1) == 1)
        mTestModuleAnswered = (reply & 0x3F) == TEST_MODULE_ID;
    mState = 2;
}
