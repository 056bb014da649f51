/*
 * Talks to the link FPGA in SPI register commands and publishes what it reads. A transaction
 * method builds the command bytes and writes them to the device file; the matching Rx method then
 * reads the return and keeps the useful byte in an atomic. The status object compares those
 * atomics with its own published copies on each tick and informs other objects of differences,
 * while network sets go back to the owner through the two virtual hooks. Clock control should be
 * read before the receive registers, because their handling depends on the link bits.
 */
#include "cFathomBase.h"

#include "SPITransfer.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cUSBDevice.h"

#include <cstring>

namespace
{
constexpr UBYTE CMD_SINGLE_WRITE = 1;
constexpr UBYTE CMD_BLOCK_READ = 2;
constexpr UBYTE CMD_BLOCK_WRITE = 3;
// The longest command body is the Ethernet header write: 4 command bytes and 28 of data, 32 in
// all. It sizes the packet buffer in WriteCommand, so a longer command needs a larger value here.
constexpr size_t MAX_SPI = 4 + cFathomBase::HEADER_LENGTH;
} // namespace

// cFathomStatus --------------------------------------------------------------

cFathomStatus::cFathomStatus(const char* name, cFathomBase& base)
    : cNetObject(name, NUMBER_OF_PARAMETERS, true, false)
    , mBase(base)
    , mLinkAUp((base.GetClockControl() & 0x01) == 0)
    , mLinkBUp((base.GetClockControl() & 0x02) == 0)
    , mMisc(UBYTE(base.GetMisc() >> 6))
    , mRxState(UBYTE(base.GetRxState()))
    , mTxFormat(UBYTE(base.GetTxFormat()))
    , mMessage(1)
{
}

cFathomStatus::~cFathomStatus()
{
    // Done here rather than left to the base destructor, while the overrides and the members they
    // use still exist.
    Unregister();
}

// The default case stands for the transmit format; callers have already checked that parameter
// lies in 4096 to 4100.
UBYTE cFathomStatus::Value(UWORD parameter) const
{
    switch (parameter) {
    case PARAMETER_LINK_A:
        return mLinkAUp ? 1 : 0;
    case PARAMETER_LINK_B:
        return mLinkBUp ? 1 : 0;
    case PARAMETER_MISC:
        return mMisc;
    case PARAMETER_RX_STATE:
        return mRxState;
    default:
        return mTxFormat;
    }
}

// mMessage is shared with UpdateNewObject, which addresses it to one object, so each field is set
// again here.
void cFathomStatus::Inform(UWORD parameter, UBYTE value)
{
    mMessage.SetLength(1);
    mMessage.SetDataBufferUBYTE(value, 0);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = GetHandle();
    mMessage.mMethod = parameter;
    InformOtherObjects(mMessage);
}

// Each copy is stored before Inform, so a listener that reads the getters back sees the new value.
// The link bits are active low: a clock value of 0x02 means link A up and link B down. Only the
// top two bits of the miscellaneous byte count, so 0xC0 is published as 3.
void cFathomStatus::ActionTick()
{
    const UBYTE clock = mBase.GetClockControl();
    const bool linkA = (clock & 0x01) == 0;
    const bool linkB = (clock & 0x02) == 0;
    const UBYTE misc = UBYTE(mBase.GetMisc() >> 6);
    const UBYTE format = UBYTE(mBase.GetTxFormat());
    const UBYTE rx = UBYTE(mBase.GetRxState());
    if (linkA != mLinkAUp) {
        mLinkAUp = linkA;
        Inform(PARAMETER_LINK_A, linkA ? 1 : 0);
    }
    if (linkB != mLinkBUp) {
        mLinkBUp = linkB;
        Inform(PARAMETER_LINK_B, linkB ? 1 : 0);
    }
    if (misc != mMisc) {
        mMisc = misc;
        Inform(PARAMETER_MISC, misc);
    }
    if (format != mTxFormat) {
        mTxFormat = format;
        Inform(PARAMETER_TX_FORMAT, format);
    }
    if (rx != mRxState) {
        mRxState = rx;
        Inform(PARAMETER_RX_STATE, rx);
    }
}

// A link flag set from the network changes only the published copy; the next tick compares it with
// the clock-control byte again and publishes the hardware's state if they differ.
void cFathomStatus::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method < PARAMETER_LINK_A || method > PARAMETER_TX_FORMAT) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (message.GetLength() < 1) {
        TRACE_ERR("Empty set of parameter %d refused", int(method));
        return;
    }
    const UBYTE value = message.GetDataBufferUBYTE(0);
    bool changed = false;
    switch (method) {
    case PARAMETER_LINK_A:
        changed = mLinkAUp != (value != 0);
        mLinkAUp = value != 0;
        break;
    case PARAMETER_LINK_B:
        changed = mLinkBUp != (value != 0);
        mLinkBUp = value != 0;
        break;
    case PARAMETER_RX_STATE:
        changed = value != mRxState;
        if (changed) {
            mRxState = value;
            // The value reaches mBase only through the hook, whose base version is empty. An
            // override has to store it with SetStoredRxState, or the next tick finds the old state
            // there and publishes that again.
            mBase.ReceivedRxStateChanged(SLONG(value));
        }
        break;
    case PARAMETER_TX_FORMAT:
        changed = value != mTxFormat;
        if (changed) {
            mTxFormat = value;
            // How a user asks the card for a transmit format.
            mBase.ReceivedTxFormatChanged(eFathomTxFormat(value));
        }
        break;
    default:
        // The miscellaneous bits are read-only.
        return;
    }
    // A set of the value already held ends here, so objects that inform each other do not keep
    // passing it round.
    if (changed)
        InformOtherObjects(message);
}

// Answers one newly connected object directly: sourceMethod picks the value, destinationMethod is
// the method it arrives under.
void cFathomStatus::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod < PARAMETER_LINK_A || sourceMethod > PARAMETER_TX_FORMAT) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mMessage.SetLength(1);
    mMessage.SetDataBufferUBYTE(Value(sourceMethod), 0);
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = GetHandle();
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}

// cFathomBase ----------------------------------------------------------------

cFathomBase::cFathomBase(const char* statusName, bool formatDetection)
    : mFormatDetection(formatDetection)
{
    // Made in the body, when the atomics are already initialised, because the status constructor
    // reads its first values from them.
    mStatus = new cFathomStatus(statusName, *this);
}

cFathomBase::~cFathomBase()
{
    // The status object holds a reference to this one, so it goes first, while the values are
    // still alive.
    delete mStatus;
    mStatus = nullptr;
}

void cFathomBase::ReceivedRxStateChanged(SLONG) {}

void cFathomBase::ReceivedTxFormatChanged(eFathomTxFormat) {}

// count must not exceed MAX_SPI. A short write is traced and not repeated.
void cFathomBase::WriteCommand(cUSBDevice* file, UBYTE bus, UWORD setting, const UBYTE* spi, size_t count,
                               const char* operation)
{
    if (!file)
        return;
    UBYTE packet[nSPITransfer::HEADER_LENGTH + MAX_SPI];
    const size_t length = nSPITransfer::Build(packet, bus, setting, spi, count);
    if (file->Write(packet, length) != length)
        TRACE_ERR("Error Tx File %s", operation);
}

void cFathomBase::ReadReturn(cUSBDevice* file, UBYTE* buffer, size_t count)
{
    if (file)
        file->Read(buffer, count);
}

// The MAC goes in with the octets of each pair swapped: 00:11:22:33:44:55 puts 11 00 at bytes 12
// and 13, and 55 44 33 22 at bytes 16 to 19.
void cFathomBase::BuildEthernetHeaders(const cMacAddress& mac, UBYTE* h)
{
    const UBYTE* m = mac.mOctets;
    const UBYTE header[HEADER_LENGTH] = {0x55, 0x55, 0x55, 0x55, 0x55, 0xD5, 0x55, 0x55, 0xFF, 0xFF,
                                         0xFF, 0xFF, m[1], m[0], 0xFF, 0xFF, m[5], m[4], m[3], m[2],
                                         0x00, 0x00, 0xE1, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(h, header, HEADER_LENGTH);
}

void cFathomBase::SetEthernetHeaders(cUSBDevice* file, UBYTE bus, const cMacAddress& mac)
{
    // Block commands carry the length less one, here 27 for 28 bytes, then the register address
    // with its low byte first: 0x0300 goes as 00 03.
    UBYTE spi[4 + HEADER_LENGTH] = {CMD_BLOCK_WRITE, HEADER_LENGTH - 1, UBYTE(HEADER_REGISTER),
                                    UBYTE(HEADER_REGISTER >> 8)};
    BuildEthernetHeaders(mac, spi + 4);
    WriteCommand(file, bus, nSPITransfer::SETTING_WRITE_ONLY, spi, sizeof spi, "SetEthernetHeaders");
}

void cFathomBase::GetRxRegistersTx(cUSBDevice* file, UBYTE bus)
{
    // The zero bytes after the command make the transfer as long as the return, 4 + 14 = 18 bytes.
    UBYTE spi[4 + RX_REGISTERS_LENGTH] = {CMD_BLOCK_READ, RX_REGISTERS_LENGTH - 1, UBYTE(RX_REGISTERS),
                                          UBYTE(RX_REGISTERS >> 8)};
    WriteCommand(file, bus, nSPITransfer::SETTING_READ_BACK, spi, sizeof spi, "GetRxRegistersTx");
}

void cFathomBase::ReadClkCtrlTx(cUSBDevice* file, UBYTE bus)
{
    UBYTE spi[5] = {CMD_BLOCK_READ, 0, UBYTE(CLOCK_CONTROL_REGISTER), UBYTE(CLOCK_CONTROL_REGISTER >> 8), 0};
    WriteCommand(file, bus, nSPITransfer::SETTING_READ_BACK, spi, sizeof spi, "ReadClkCtrlTx");
}

void cFathomBase::GetMiscRegistersTx(cUSBDevice* file, UBYTE bus)
{
    UBYTE spi[4 + MISC_REGISTERS_LENGTH] = {CMD_BLOCK_READ, MISC_REGISTERS_LENGTH - 1, UBYTE(MISC_REGISTERS),
                                            UBYTE(MISC_REGISTERS >> 8)};
    WriteCommand(file, bus, nSPITransfer::SETTING_READ_BACK, spi, sizeof spi, "GetMiscRegistersTx");
}

void cFathomBase::ResetRx(cUSBDevice* file, UBYTE bus)
{
    // A single write has no length byte: command, address low, address high, value.
    const UBYTE spi[4] = {CMD_SINGLE_WRITE, UBYTE(RX_RESET_REGISTER), UBYTE(RX_RESET_REGISTER >> 8), 1};
    WriteCommand(file, bus, nSPITransfer::SETTING_WRITE_ONLY, spi, sizeof spi, "ResetRx");
}

void cFathomBase::SetTX_PAD_0(cUSBDevice* file, UBYTE bus, UBYTE value)
{
    const UBYTE spi[4] = {CMD_SINGLE_WRITE, UBYTE(TX_PAD_0_REGISTER), UBYTE(TX_PAD_0_REGISTER >> 8), value};
    WriteCommand(file, bus, nSPITransfer::SETTING_WRITE_ONLY, spi, sizeof spi, "SetTX_PAD_0");
}

void cFathomBase::SetTxFormat(cUSBDevice* file, UBYTE bus, eFathomTxFormat format)
{
    const UBYTE spi[4] = {CMD_SINGLE_WRITE, UBYTE(TX_FORMAT_REGISTER), UBYTE(TX_FORMAT_REGISTER >> 8),
                          UBYTE(format)};
    WriteCommand(file, bus, nSPITransfer::SETTING_WRITE_ONLY, spi, sizeof spi, "SetTxFormat");
}

void cFathomBase::GetRxRegistersRx(cUSBDevice* file)
{
    // With a null file or a short read, bytes of the previous return are processed again.
    ReadReturn(file, mRxBuffer, sizeof mRxBuffer);
    ProcessRxRegisters(mRxBuffer);
}

// Works out the format first, then the state. With a link up, register values 0 to 5 become states
// 1 to 6; state 0 is kept for both links down. A register value above 5 leaves the stored state
// alone, though the format has been updated by then.
void cFathomBase::ProcessRxRegisters(const UBYTE* rx)
{
    const eFathomTxFormat format =
        !mFormatDetection ? FATHOM_TX_FORMAT_1 : (rx[13] == 1 ? FATHOM_TX_FORMAT_1 : FATHOM_TX_FORMAT_2);
    if (format != GetTxFormat()) {
        mTxFormat = format;
        ReceivedTxFormatChanged(format);
    }
    SLONG state = 0;
    if ((mClockControl.load() & 0x03) == 0x03) {
        // Both links down: the link falls back to format 1.
        mTxFormat = FATHOM_TX_FORMAT_1;
        // Called on each pass while both links are down, not just on a change, so an override must
        // accept repeats.
        ReceivedTxFormatChanged(FATHOM_TX_FORMAT_1);
    } else {
        if (rx[14] > 5)
            return;
        state = SLONG(rx[14]) + 1;
    }
    if (state != mRxState.load()) {
        mRxState = state;
        ReceivedRxStateChanged(state);
    }
}

void cFathomBase::ReadClkCtrlRx(cUSBDevice* file)
{
    ReadReturn(file, mClockBuffer, sizeof mClockBuffer);
    mClockControl = mClockBuffer[4];
}

void cFathomBase::GetMiscRegistersRx(cUSBDevice* file)
{
    ReadReturn(file, mMiscBuffer, sizeof mMiscBuffer);
    // Byte 5 is the second of the three data bytes.
    mMisc = mMiscBuffer[5];
}
