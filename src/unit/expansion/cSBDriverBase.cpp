/*
 * Runs the Tandem port's link as a state machine driven by the USB exchange loop. USBSetup starts
 * one register write or read for the current mode and section and answers true, or false when
 * there is nothing to send; USBReturn takes the result and picks the next mode or section. After
 * the Ethernet headers are written the driver rests in message mode, leaving it for a link status
 * pass when one is requested. Such a pass may end in a protocol change, which also selects the
 * message buffers, before messages resume.
 */
#include "cSBDriverBase.h"

#include "TBNetTrace.h"
#include "cLariatDeviceManager.h"
#include "cLariatNetObject.h"

#include <cerrno>
#include <cstring>

// The source MAC is cut to its low 48 bits, the six octets PutMAC writes.
cSBDriverBase::cSBDriverBase(cUSBManager* manager, const char* objectName, cAudioCoreDM* audioCore,
                             cNonVolatileStorageManager& storage, uint64_t sourceMAC, UBYTE busAddress)
    : cLariatDriverBase(manager, objectName, audioCore, storage, busAddress)
    , mSourceMAC(sourceMAC & 0xFFFFFFFFFFFFull)
{
}

cSBDriverBase::~cSBDriverBase()
{
    RemoveDriver();
}

void cSBDriverBase::Initialised()
{
    // The parent is set before the driver enters the poll table, because a poll may go straight to
    // the device manager.
    mDeviceManager->SetParent(this);
    AddDriver(33, 1);
}

bool cSBDriverBase::IsFathomLinkUp(UBYTE)
{
    return mSBLinkUp && GetProtocol() == SNAKE_GIGABIT;
}

bool cSBDriverBase::IsRivetLinkUp()
{
    return mSBLinkUp && GetProtocol() == SNAKE_RIVET;
}

bool cSBDriverBase::IsPortLinkActive()
{
    return mSBLinkUp;
}

bool cSBDriverBase::RequestSnakeProtocolChange(eSnakeProtocol protocol)
{
    // Only records the request: GetProtocol shows the new protocol at once, but the select
    // register is written when the next link status pass ends. Asking again for the same protocol
    // returns true until that write has returned, then false.
    if (protocol == GetProtocol())
        return mProtocolChangePending;
    SetProtocol(protocol);
    mProtocolChangePending = true;
    return true;
}

void cSBDriverBase::WriteHeader(UWORD address, const UBYTE* header, int length)
{
    // Four command bytes and room for 20 header bytes; a longer header would overrun the buffer.
    // The second command byte holds the length less one, so 16 bytes are announced as 15.
    UBYTE spi[4 + 20];
    spi[0] = 3;
    spi[1] = UBYTE(length - 1);
    spi[2] = UBYTE(address);
    spi[3] = UBYTE(address >> 8);
    for (int i = 0; i < length; ++i) {
        // For the 18-byte header, i = 0 to 3 take header bytes 3, 2, 1, 0. At i = 16 the group
        // starts at 16 with size 2, so the last two bytes sent are 17 and 16.
        const int group = i / 4 * 4;
        const int size = length - group < 4 ? length - group : 4;
        spi[4 + i] = header[group + (size - 1 - (i - group))];
    }
    WriteRegisterCommand(spi, size_t(4 + length), false, 0);
}

namespace
{
// A MAC's six octets, first printed octet first.
void PutMAC(UBYTE* to, uint64_t mac)
{
    // The shift runs from 40 down to 0: 0x010203040506 gives 01 first and 06 last.
    for (int i = 0; i < 6; ++i)
        to[i] = UBYTE(mac >> (8 * (5 - i)));
}
} // namespace

void cSBDriverBase::SetLariatEthernetHeaders()
{
    UBYTE header[16] = {};
    PutMAC(header, mDestinationMAC);
    PutMAC(header + 6, mSourceMAC);
    // Bytes 12 and 13 follow the two addresses; bytes 14 and 15 stay zero.
    header[12] = 0x00;
    header[13] = 0xDD;
    WriteHeader(LARIAT_HEADER_REGISTER, header, sizeof header);
}

void cSBDriverBase::SetFathomSnakeEthernetHeaders()
{
    UBYTE header[18] = {};
    PutMAC(header, mDestinationMAC);
    PutMAC(header + 6, mSourceMAC);
    header[12] = 0x04;
    header[13] = 0xEE;
    WriteHeader(FATHOM_SNAKE_HEADER_REGISTER, header, sizeof header);
}

void cSBDriverBase::WriteRegisterValue(UWORD address, UBYTE value)
{
    const UBYTE spi[] = {1, UBYTE(address), UBYTE(address >> 8), value};
    WriteRegisterCommand(spi, sizeof spi, false, 0);
}

void cSBDriverBase::PHYMDIRequestRead(UBYTE phyRegister)
{
    // The link FPGA takes this exact form: count byte 5 for two data bytes.
    const UBYTE spi[] = {3, 5, UBYTE(PHY_REQUEST_REGISTER), UBYTE(PHY_REQUEST_REGISTER >> 8), 0x40, phyRegister};
    WriteRegisterCommand(spi, sizeof spi, false, 0);
}

void cSBDriverBase::SetLinkState(bool up)
{
    // The flag changes before the net object is told, so a listener that asks for the link state
    // sees the new one.
    mSBLinkUp = up;
    SetLinkUp(0, up);
    if (mLariatNetObject)
        mLariatNetObject->LariatLocalStatusChanged();
}

bool cSBDriverBase::USBSetup()
{
    switch (mSetupMode) {
    case MODE_ETHERNET_HEADERS:
        switch (mEthernetHeadersSection) {
        case 0: SetLariatEthernetHeaders(); return true;
        case 1: SetFathomSnakeEthernetHeaders(); return true;
        case 2: WriteRegisterValue(PROTOCOL_SELECT_REGISTER, 2); return true;
        default: TRACE_ERR("Unhandled mEthernetHeadersSection %d", int(mEthernetHeadersSection)); return false;
        }
    case MODE_MESSAGES: {
        if (!mDeviceManager)
            return false;
        // The kick is used up here, so one kick gives the device manager one tick, however often
        // the loop calls again.
        const bool tick = mKicked;
        mKicked = false;
        return mDeviceManager->SetupUSBMessageIfRequired(tick);
    }
    case MODE_LINK_STATUS:
        if (mWaitForKick) {
            if (!mKicked)
                return false;
            mWaitForKick = false;
        }
        switch (mStatusSection) {
        case 0:
            PHYMDIRequestRead(PHY_STATUS_REGISTER_NUMBER);
            // Moves on here because USBReturn leaves link status sections alone when no read is
            // pending, as after this plain write. The same holds for section 3.
            mStatusSection = 1;
            return true;
        // Sections 1 and 4 poll the same done bit, first after the read request and then after the
        // acknowledge.
        case 1:
        case 4: ReadLocalStatus(PHY_STATUS_REGISTER, 3); return true;
        case 2: ReadLocalStatus(PHY_VALUE_REGISTER, 2); return true;
        case 3:
            WriteRegisterValue(PHY_ACKNOWLEDGE_REGISTER, 1);
            mStatusSection = 4;
            return true;
        default: TRACE_ERR("Unhandled mStatusSection %d", int(mStatusSection)); return false;
        }
    case MODE_PROTOCOL_CHANGE:
        switch (GetProtocol()) {
        case SNAKE_RIVET: WriteRegisterValue(PROTOCOL_SELECT_REGISTER, 6); return true;
        case SNAKE_LARIAT: WriteRegisterValue(PROTOCOL_SELECT_REGISTER, 2); return true;
        case SNAKE_GIGABIT: WriteRegisterValue(PROTOCOL_SELECT_REGISTER, 3); return true;
        default: TRACE_ERR("Unhandled mNewSnakeProtocol %d", int(GetProtocol())); return false;
        }
    case MODE_GIGABIT_ENABLE: WriteRegisterValue(GIGABIT_ENABLE_REGISTER, 1); return true;
    default: TRACE_ERR("Unhandled mUSBSetupMode %d", int(mSetupMode)); return false;
    }
}

void cSBDriverBase::USBReturn()
{
    switch (mSetupMode) {
    case MODE_ETHERNET_HEADERS:
        // Counts 0, 1, 2 and enters message mode once the protocol select write of section 2 has
        // returned.
        if (mEthernetHeadersSection < 2)
            ++mEthernetHeadersSection;
        else
            mSetupMode = MODE_MESSAGES;
        break;
    case MODE_MESSAGES:
        if (IsReadPending()) {
            const size_t expected = GetReturnLength();
            UBYTE bytes[MAX_BLOCK + 4];
            const size_t n = ReadTransactionReturn(bytes);
            // A short read gives up this message and skips the status check below, so a pending
            // status request waits for a later return.
            if (n < expected) {
                TRACE_ERR("SBDriverBase %s", std::strerror(errno ? errno : EIO));
                return;
            }
            if (mDeviceManager)
                mDeviceManager->ProcessLariatReturnBytes(bytes, UBYTE(n));
        }
        // A status request is taken up only between messages, so a link status pass does not split
        // a message exchange.
        if (mLocalStatusRequested) {
            mLocalStatusRequested = 0;
            mStatusSection = 0;
            mSetupMode = MODE_LINK_STATUS;
        }
        break;
    case MODE_LINK_STATUS: {
        if (!IsReadPending())
            break;
        UBYTE bytes[MAX_BLOCK + 4] = {};
        const size_t n = ReadTransactionReturn(bytes);
        switch (mStatusSection) {
        case 1:
            // The first data byte is at index 4, so at least five bytes are needed; a shorter read
            // counts as not done and is tried again.
            if (n >= 5 && (bytes[4] & 0x08))
                mStatusSection = 2;
            else
                mWaitForKick = true;
            break;
        case 2: {
            // A short read gives 0 and so counts as link down. For example 0x88 has bit 3 set and
            // 0x88 >> 6 = 2, a 1000 Mbit link; 0x48 gives speed 1, 100 Mbit.
            const UBYTE value = n >= 6 ? bytes[5] : 0;
            const bool link = value & 0x08;
            const int speed = value >> 6;
            if (!link) {
                // Acts only on the change from up to down, so repeated reads of a dead link do not
                // report it again.
                if (mSBLinkUp) {
                    SetLinkState(false);
                    if (mDeviceManager)
                        mDeviceManager->LinkDown();
                    SetProtocol(SNAKE_RIVET);
                    mProtocolChangePending = true;
                }
            } else if (speed == 0) {
                TRACE_DIAG("Ignoring 10Mbps Link");
                if (mSBLinkUp)
                    SetLinkState(false);
            } else if (speed == 1 && !mSBLinkUp) {
                // Reached only when the link was down: a later status read on a running link must
                // not undo a protocol chosen since then by a device request.
                SetLinkState(true);
                SetProtocol(SNAKE_RIVET);
                mProtocolChangePending = true;
            } else if (speed == 2 && !mSBLinkUp) {
                SetLinkState(true);
                SetProtocol(SNAKE_GIGABIT);
                mProtocolChangePending = true;
            }
            mStatusSection = 3;
            break;
        }
        case 4:
            if (n >= 5 && (bytes[4] & 0x08)) {
                mStatusSection = 0;
                // A pending protocol is written before messages resume, so they do not go on under
                // the old setting.
                mSetupMode = mProtocolChangePending ? MODE_PROTOCOL_CHANGE : MODE_MESSAGES;
            } else {
                mWaitForKick = true;
            }
            break;
        default: TRACE_ERR("Unhandled mStatusSection %d", int(mStatusSection)); break;
        }
        break;
    }
    case MODE_PROTOCOL_CHANGE:
        mProtocolChangePending = false;
        // The buffer registers change only after the select write has returned. Gigabit needs one
        // more write, the enable, before messages; the other protocols go straight back to them.
        if (GetProtocol() == SNAKE_GIGABIT) {
            mTransmitRegister = GIGABIT_TRANSMIT_REGISTER;
            mReceiveRegister = GIGABIT_RECEIVE_REGISTER;
            if (mDeviceManager)
                mDeviceManager->SetGigabitMode(true);
            mSetupMode = MODE_GIGABIT_ENABLE;
        } else {
            mTransmitRegister = TRANSMIT_REGISTER;
            mReceiveRegister = RECEIVE_REGISTER;
            if (mDeviceManager)
                mDeviceManager->SetGigabitMode(false);
            mSetupMode = MODE_MESSAGES;
        }
        break;
    case MODE_GIGABIT_ENABLE: mSetupMode = MODE_MESSAGES; break;
    default: break;
    }
    // No read is left pending (a short message read returned above, its
    // flag already cleared by ReadTransactionReturn).
    mReadFlag = 0;
}
