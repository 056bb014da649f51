#pragma once
// Programs one FPGA with a configuration image through the USB
// microcontroller. Built on the stack for one image: the constructor runs
// the whole programming inside the USB manager's exchange loop (under its
// mutex, on the constructing thread); the owner reads GetSuccess and lets
// it go. The image is opaque; the loader never looks inside it.
//
// Register mode (every user): the program, ready (init) and done signals
// are bits of a control/status register of a bus device. Pin mode: they are
// port pins of the microcontroller.

#include "cUSBDriverBase.h"

class cFPGALoader : public cUSBDriverBase
{
public:
    // Reads of the ready signal before the programming is given up; the
    // FPGA clears its configuration memory in milliseconds.
    static constexpr int MAX_READY_POLLS = 2000;
    static constexpr ULONG FIRST_PACKET_PAYLOAD = 512;
    static constexpr ULONG PACKET_PAYLOAD = 512;

    cFPGALoader(cUSBManager* manager, UBYTE busAddress, const UBYTE* image, ULONG size, bool prefix,
                UBYTE prefixByte, bool registerMode, UBYTE writeDevice, UBYTE readDevice,
                UBYTE writeLength, UBYTE readLength, UBYTE programMask, UBYTE readyMask, UBYTE doneMask,
                UBYTE firstDataByte, UWORD dataRegister, UWORD controlRegister, UBYTE idleValue);
    ~cFPGALoader() override;

    bool USBSetup() override;
    void USBReturn() override;
    bool GetSuccess() const { return mSuccess; }

private:
    enum eState : SLONG {
        STATE_PROGRAM_ASSERT = 0,
        STATE_PROGRAM_RELEASE = 2,
        STATE_WAIT_READY = 3,
        STATE_SEND_IMAGE = 4,
        STATE_READ_DONE = 5,
        STATE_FINISHED = 6
    };
    void SendFPGAData();
    void WriteControlRegister(UBYTE value);
    void ReadStatusRegister();
    // The status byte of a register read: the last byte of the answer.
    bool ReadStatusByte(UBYTE& status);
    void ProgramByPins();

    UBYTE mBusAddress;
    const UBYTE* mImage;
    ULONG mSize;
    ULONG mRemaining;
    bool mPrefix;
    UBYTE mPrefixByte;
    bool mRegisterMode;
    UBYTE mWriteDevice;
    UBYTE mReadDevice;
    UBYTE mWriteLength;
    UBYTE mReadLength;
    UBYTE mProgramMask;
    UBYTE mReadyMask;
    UBYTE mDoneMask;
    UBYTE mFirstDataByte;
    UWORD mDataRegister;
    UWORD mControlRegister;
    UBYTE mIdleValue;
    SLONG mState = STATE_PROGRAM_ASSERT;
    bool mFirstPacket = true;
    ULONG mImagePosition = 0;
    int mReadyPolls = 0;
    bool mSuccess = false;
};
