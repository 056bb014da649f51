/*
 * Builds the control bus frames for register access to an FPGA and sends them through an SPI
 * driver. cFPGASPISlaveDriver checks the word size and frame length, fills its frame buffer and
 * hands it over; a read also decodes the reply buffer. Both buffers are members reused by every
 * transfer, so calls must not overlap. cFPGASystemControl owns the slave and the SPI driver and
 * ties the two together.
 */
#include "cFPGASystemControl.h"

#include "TBNetTrace.h"
#include "cGenericUSBSPIDriver.h"

#include <cstring>

namespace {
constexpr UBYTE KIND_BURST_READ = 0;
constexpr UBYTE KIND_BURST_WRITE = 1;
constexpr UBYTE KIND_PATTERN_WRITE = 3;

// Writes the lowest bytes of the value, most significant first: 0x1234 in three bytes becomes 00
// 12 34. With at most eight bytes the shift stays at or below 56.
void PutWord(UBYTE* p, uint64_t value, UBYTE bytes)
{
    for (UBYTE b = 0; b < bytes; ++b)
        p[b] = UBYTE(value >> (8 * (bytes - 1 - b)));
}
} // namespace

cFPGASPISlaveDriver::cFPGASPISlaveDriver(UBYTE slaveSelect, bool option, cFPGASystemControl* owner,
                                         cGenericUSBSPIDriver* spi)
    : mSlaveSelect(UBYTE(slaveSelect & 7))
    , mOption(option)
    , mOwner(owner)
    , mSPI(spi)
{
}

cFPGASPISlaveDriver::~cFPGASPISlaveDriver() = default;

bool cFPGASPISlaveDriver::CheckWordSize(UBYTE bytesPerWord) const
{
    if (bytesPerWord == 0) {
        TRACE_ERR("BytesPerWord must be at least 1.");
        return false;
    }
    if (bytesPerWord > 8) {
        TRACE_ERR("BytesPerWord must be at most 8.");
        return false;
    }
    return true;
}

// The three parts occupy separate bits because the select is masked to 0-7 and CheckWordSize has
// limited the word size to 1-8. Select 2 with 4-byte words and a burst read gives 64 + 12 + 0 =
// 76.
UBYTE cFPGASPISlaveDriver::Header(UBYTE bytesPerWord, UBYTE kind) const
{
    return UBYTE(mSlaveSelect * 32 + (bytesPerWord - 1) * 4 + kind);
}

bool cFPGASPISlaveDriver::BurstWrite(UWORD address, UWORD count, UBYTE bytesPerWord,
                                     const FPGAControlBus::sDataWord* words)
{
    if (!CheckWordSize(bytesPerWord) || !mSPI)
        return false;
    const size_t length = size_t(bytesPerWord) * count + 4;
    // The length is tested before anything is written, as mFrame holds 512 bytes; with 4-byte
    // words that allows (512 - 4) / 4 = 127 words.
    if (length > MAX_FRAME) {
        TRACE_ERR("Control bus frame of %d bytes refused", int(length));
        return false;
    }
    mFrame[0] = Header(bytesPerWord, KIND_BURST_WRITE);
    mFrame[1] = mOption ? 1 : 0;
    PutUWORD(mFrame + 2, address);
    for (UWORD i = 0; i < count; ++i)
        PutWord(mFrame + 4 + size_t(i) * bytesPerWord, words[i].mValue, bytesPerWord);
    return mSPI->Write(mFrame, length);
}

bool cFPGASPISlaveDriver::PatternWrite(UWORD count, UBYTE bytesPerWord, const FPGAControlBus::sAddressDataPair* pairs)
{
    if (!CheckWordSize(bytesPerWord) || !mSPI)
        return false;
    // There is no common start address, so the entries follow the two leading bytes directly. With
    // 4-byte words each takes 6 bytes and 85 of them fit.
    const size_t length = size_t(bytesPerWord + 2) * count + 2;
    if (length > MAX_FRAME) {
        TRACE_ERR("Control bus frame of %d bytes refused", int(length));
        return false;
    }
    mFrame[0] = Header(bytesPerWord, KIND_PATTERN_WRITE);
    mFrame[1] = mOption ? 1 : 0;
    for (UWORD i = 0; i < count; ++i) {
        UBYTE* p = mFrame + 2 + size_t(i) * (bytesPerWord + 2);
        PutUWORD(p, pairs[i].mAddress);
        PutWord(p + 2, pairs[i].mData.mValue, bytesPerWord);
    }
    return mSPI->Write(mFrame, length);
}

bool cFPGASPISlaveDriver::BurstRead(UWORD address, UWORD count, UBYTE bytesPerWord, FPGAControlBus::sDataWord* words)
{
    if (!CheckWordSize(bytesPerWord) || !mSPI)
        return false;
    const size_t length = size_t(bytesPerWord + 3) * count + 7;
    if (length > MAX_FRAME) {
        TRACE_ERR("Control bus frame of %d bytes refused", int(length));
        return false;
    }
    // Clearing the frame keeps bytes of an earlier transfer out of the filler.
    std::memset(mFrame, 0, length);
    mFrame[0] = Header(bytesPerWord, KIND_BURST_READ);
    mFrame[1] = mOption ? 1 : 0;
    PutUWORD(mFrame + 2, address);
    // On a failed transfer the caller's words are left as they were.
    if (!mSPI->Transaction(mFrame, length, true, mReply))
        return false;
    for (UWORD i = 0; i < count; ++i) {
        // For a single 4-byte word the frame is 14 bytes long and the value is taken from reply
        // bytes 9 to 12.
        const UBYTE* p = mReply + 6 + size_t(i) * (bytesPerWord + 3) + 3;
        uint64_t value = 0;
        for (UBYTE b = 0; b < bytesPerWord; ++b)
            value = (value << 8) | p[b];
        words[i].mValue = value;
    }
    return true;
}

bool cFPGASPISlaveDriver::TransactionsPending(bool kicked)
{
    return mOwner ? mOwner->TransactionsPending(kicked) : false;
}

void cFPGASPISlaveDriver::DoNextTransaction()
{
    if (mOwner)
        mOwner->DoNextTransaction();
}

cFPGASystemControl::cFPGASystemControl(UBYTE coreNumber, cUSBManager* manager, UBYTE deviceNumber,
                                       UBYTE slaveSelect, UBYTE prefixLength, const UBYTE* prefix)
    : mCoreNumber(coreNumber)
{
    // Slave and SPI driver each need a pointer to the other, so the slave starts with a null
    // driver and receives the real one afterwards. Until then its transfers return false.
    mSlave.reset(new cFPGASPISlaveDriver(slaveSelect, false, this, nullptr));
    mSPI.reset(new cGenericUSBSPIDriver(manager, mSlave.get(), 0x1800, deviceNumber, 21, 0, prefixLength, prefix,
                                        false));
    mSlave->SetSPIDriver(mSPI.get());
}

cFPGASystemControl::~cFPGASystemControl()
{
    // The SPI driver holds a pointer to the slave and therefore goes first. Left to the member
    // order, the slave would be destroyed before it.
    mSPI.reset();
    mSlave.reset();
}

ULONG cFPGASystemControl::ReadGPIO()
{
    FPGAControlBus::sDataWord word{0};
    if (!mSlave->BurstRead(0, 1, 4, &word))
        return 0;
    return ULONG(word.mValue);
}
