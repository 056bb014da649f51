/*
 * Streams a configuration image to an FPGA and then checks that the device reports done. In
 * register mode USBSetup sends the packet that mState calls for and USBReturn picks the next state
 * from the outcome, so mState and mRemaining link the two. In pin mode ProgramByPins works the
 * signals itself around USBStart, and USBSetup only streams the image. mSuccess starts false and
 * is set only from the done signal, so an early exit counts as failure.
 */
#include "cFPGALoader.h"

#include "TBNetTrace.h"
#include "cUSBManager.h"

#include <cstring>
#include <vector>

namespace {
constexpr UBYTE CMD_CONTINUATION = 0x03;
// Added to a register word for a write: the bus transfer's mode byte.
constexpr UWORD WRITE_BIT = 0x0100;
constexpr size_t FIRST_PACKET_LENGTH = 522;
} // namespace

// A write or read length of 0 becomes 1. The packet builders rely on this: with length 0 the value
// in WriteControlRegister would land on byte 9, the low half of the register word.
cFPGALoader::cFPGALoader(cUSBManager* manager, UBYTE busAddress, const UBYTE* image, ULONG size,
                         bool prefix, UBYTE prefixByte, bool registerMode, UBYTE writeDevice,
                         UBYTE readDevice, UBYTE writeLength, UBYTE readLength, UBYTE programMask,
                         UBYTE readyMask, UBYTE doneMask, UBYTE firstDataByte, UWORD dataRegister,
                         UWORD controlRegister, UBYTE idleValue)
    : cUSBDriverBase(manager, "FPGA-Loader")
    , mBusAddress(busAddress)
    , mImage(image)
    , mSize(size)
    , mRemaining(size)
    , mPrefix(prefix)
    , mPrefixByte(prefixByte)
    , mRegisterMode(registerMode)
    , mWriteDevice(writeDevice)
    , mReadDevice(readDevice)
    , mWriteLength(writeLength ? writeLength : 1)
    , mReadLength(readLength ? readLength : 1)
    , mProgramMask(programMask)
    , mReadyMask(readyMask)
    , mDoneMask(doneMask)
    , mFirstDataByte(firstDataByte)
    , mDataRegister(dataRegister)
    , mControlRegister(controlRegister)
    , mIdleValue(idleValue)
{
    AddDriver(16, 0);
    if (!mDevice)
        return; // no device: nothing to program, success stays false
    // The first packet always carries a full payload.
    const ULONG firstImageBytes = FIRST_PACKET_PAYLOAD - (mPrefix ? 1 : 0);
    // SendFPGAData copies a fixed amount for the first packet, so a shorter image would be read
    // past its end and mRemaining would wrap below zero.
    if (!mImage || mSize < firstImageBytes) {
        TRACE_ERR("FPGA image of %u bytes refused: shorter than one first packet (%u bytes)", unsigned(mSize),
                  unsigned(firstImageBytes));
        mState = STATE_FINISHED;
        return;
    }
    if (mRegisterMode)
        USBStart();
    else
        ProgramByPins();
}

cFPGALoader::~cFPGALoader()
{
    RemoveDriver();
}

void cFPGALoader::ProgramByPins()
{
    // USBSetup sends image data in pin mode only in this state, so it must be set before USBStart.
    mState = STATE_SEND_IMAGE;
    mUSBManager->USBSetPortPin(mProgramMask, false);
    mUSBManager->USBSetPortPin(mProgramMask, true);
    int polls = 0;
    while (!mUSBManager->USBGetPortPin(mReadyMask)) {
        if (++polls >= MAX_READY_POLLS) {
            TRACE_ERR("FPGA - not ready after %d polls, programming abandoned", polls);
            mState = STATE_FINISHED;
            return;
        }
    }
    USBStart();
    mState = STATE_FINISHED;
    // The done pin means something only once the whole image has gone, so this relies on USBStart
    // returning after the last packet.
    mSuccess = mUSBManager->USBGetPortPin(mDoneMask);
    if (!mSuccess)
        TRACE_ERR("FPGA - programming failed");
}

bool cFPGALoader::USBSetup()
{
    if (!mRegisterMode) {
        if (mState != STATE_SEND_IMAGE || mRemaining == 0)
            return false;
        SendFPGAData();
        return true;
    }
    switch (mState) {
    case STATE_PROGRAM_ASSERT:
        // The program signal is active low: its bits are cleared here and restored by the next
        // state. With idle value 0xFF and mask 0x01 the register gets 0xFE, then 0xFF.
        WriteControlRegister(UBYTE(mIdleValue & ~mProgramMask));
        return true;
    case STATE_PROGRAM_RELEASE:
        WriteControlRegister(mIdleValue);
        return true;
    case STATE_WAIT_READY:
    case STATE_READ_DONE:
        ReadStatusRegister();
        return true;
    case STATE_SEND_IMAGE:
        if (mRemaining == 0)
            return false;
        SendFPGAData();
        return true;
    case STATE_FINISHED:
        return false;
    default:
        TRACE_ERR("Unknown state");
        return true;
    }
}

void cFPGALoader::USBReturn()
{
    if (!mRegisterMode)
        return;
    UBYTE status = 0;
    switch (mState) {
    case STATE_PROGRAM_ASSERT:
        mState = STATE_PROGRAM_RELEASE;
        break;
    case STATE_PROGRAM_RELEASE:
        mState = STATE_WAIT_READY;
        break;
    case STATE_WAIT_READY:
        // A failed or short read counts as one more poll, just like a clear ready bit, so a silent
        // device also ends at MAX_READY_POLLS.
        if (ReadStatusByte(status) && (status & mReadyMask)) {
            mState = STATE_SEND_IMAGE;
        } else if (++mReadyPolls >= MAX_READY_POLLS) {
            TRACE_ERR("FPGA at %u not ready after %d reads, programming abandoned", unsigned(mBusAddress),
                      mReadyPolls);
            mState = STATE_FINISHED;
        }
        break;
    case STATE_SEND_IMAGE:
        // SendFPGAData has already deducted the packet just sent, so zero here means the whole
        // image is out.
        if (mRemaining == 0)
            mState = STATE_READ_DONE;
        break;
    case STATE_READ_DONE:
        mSuccess = ReadStatusByte(status) && (status & mDoneMask);
        mState = STATE_FINISHED;
        break;
    default:
        // An unknown state has no way on: end the run rather than loop.
        mState = STATE_FINISHED;
        break;
    }
}

void cFPGALoader::WriteControlRegister(UBYTE value)
{
    std::vector<UBYTE> packet(size_t(mWriteLength) + 10, 0);
    PutUWORD(packet.data(), UWORD(packet.size()));
    packet[2] = CMD_BUS_TRANSFER;
    PutULONG(&packet[3], mWriteLength);
    packet[7] = mWriteDevice;
    PutUWORD(&packet[8], UWORD(mControlRegister + WRITE_BIT));
    if (mWriteLength > 1)
        packet[10] = mFirstDataByte;
    // The value goes last, after any padding. With mWriteLength 2 the packet has 12 bytes:
    // mFirstDataByte at 10 and the value at 11.
    packet[size_t(mWriteLength) + 9] = value;
    WritePacket(packet.data(), packet.size());
}

void cFPGALoader::ReadStatusRegister()
{
    std::vector<UBYTE> packet(size_t(mReadLength) + 10, 0);
    PutUWORD(packet.data(), UWORD(packet.size()));
    packet[2] = CMD_BUS_TRANSFER;
    PutULONG(&packet[3], mReadLength);
    packet[7] = mReadDevice;
    PutUWORD(&packet[8], mControlRegister);
    packet[10] = mIdleValue;
    WritePacket(packet.data(), packet.size());
}

bool cFPGALoader::ReadStatusByte(UBYTE& status)
{
    // mReadLength is a byte of at least 1, so 255 is the largest answer and n - 1 below is a valid
    // index.
    UBYTE answer[256];
    const size_t n = ReadReply(answer, mReadLength);
    if (n != mReadLength)
        return false;
    status = answer[n - 1];
    return true;
}

// Sends the next piece of the image and advances the position. The first packet declares the data
// length of the whole transfer, prefix included, while later ones carry only a 4-byte header. An
// image of 1300 bytes with a prefix declares 1301 and goes out as 511, 512 and 277 image bytes.
void cFPGALoader::SendFPGAData()
{
    UBYTE packet[FIRST_PACKET_LENGTH];
    size_t length;
    ULONG carried;
    if (mFirstPacket) {
        mFirstPacket = false;
        PutUWORD(packet, UWORD(FIRST_PACKET_LENGTH));
        packet[2] = CMD_BUS_TRANSFER;
        PutULONG(packet + 3, mPrefix ? mSize + 1 : mSize);
        packet[7] = mBusAddress;
        PutUWORD(packet + 8, UWORD(mDataRegister + WRITE_BIT));
        UBYTE* payload = packet + 10;
        if (mPrefix)
            *payload++ = mPrefixByte;
        carried = FIRST_PACKET_PAYLOAD - (mPrefix ? 1 : 0);
        std::memcpy(payload, mImage + mImagePosition, carried);
        length = FIRST_PACKET_LENGTH;
    } else {
        carried = mRemaining > PACKET_PAYLOAD ? PACKET_PAYLOAD : mRemaining;
        PutUWORD(packet, UWORD(carried + 4));
        packet[2] = CMD_CONTINUATION;
        packet[3] = 0x00;
        std::memcpy(packet + 4, mImage + mImagePosition, carried);
        length = carried + 4;
    }
    WritePacket(packet, length);
    mImagePosition += carried;
    mRemaining -= carried;
}
