#pragma once
// Register access to one FPGA of the echo-canceller module over its
// control bus, carried by SPI transfers whose one-byte prefix selects the
// FPGA. Frames (multi-byte fields big-endian, w = bytes per word, 1-8):
//
//   byte 0   slave select x 32 + (w - 1) x 4 + kind (1 burst write,
//            3 pattern write, 0 burst read); byte 1 = 0
//   burst write    2-3 start address, then the words (w bytes each)
//   pattern write  per entry a 2-byte address and w data bytes
//   burst read     2-3 start address, filler up to (w + 3) x count + 7
//                  bytes; the reply carries each word from byte 6 on,
//                  after 3 skipped bytes
//
// Used on the USB manager's thread only.

#include "TBNetTypes.h"
#include "cSPIDeviceDriverBase.h"

#include <memory>

class cGenericUSBSPIDriver;
class cUSBManager;
class cFPGASystemControl;

namespace FPGAControlBus {
struct sDataWord {
    uint64_t mValue;
};
struct sAddressDataPair {
    UWORD mAddress;
    sDataWord mData;
};
} // namespace FPGAControlBus

class cFPGASPISlaveDriver : public cSPIDeviceDriverBase
{
public:
    static constexpr size_t MAX_FRAME = 512;

    cFPGASPISlaveDriver(UBYTE slaveSelect, bool option, cFPGASystemControl* owner, cGenericUSBSPIDriver* spi);
    ~cFPGASPISlaveDriver() override;

    bool BurstWrite(UWORD address, UWORD count, UBYTE bytesPerWord, const FPGAControlBus::sDataWord* words);
    bool PatternWrite(UWORD count, UBYTE bytesPerWord, const FPGAControlBus::sAddressDataPair* pairs);
    bool BurstRead(UWORD address, UWORD count, UBYTE bytesPerWord, FPGAControlBus::sDataWord* words);

    bool TransactionsPending(bool kicked) override;
    void DoNextTransaction() override;
    // The driver that carries the frames, made after this object.
    void SetSPIDriver(cGenericUSBSPIDriver* spi) { mSPI = spi; }

private:
    bool CheckWordSize(UBYTE bytesPerWord) const;
    UBYTE Header(UBYTE bytesPerWord, UBYTE kind) const;

    UBYTE mSlaveSelect;
    bool mOption;
    cFPGASystemControl* mOwner;
    cGenericUSBSPIDriver* mSPI;
    UBYTE mFrame[MAX_FRAME];
    UBYTE mReply[MAX_FRAME];
};

class cFPGACoreBase
{
public:
    virtual ~cFPGACoreBase() = default;
    virtual bool TransactionsPending(bool kicked) = 0;
    virtual void DoNextTransaction() = 0;
};

class cFPGASystemControl : public cFPGACoreBase
{
public:
    cFPGASystemControl(UBYTE coreNumber, cUSBManager* manager, UBYTE deviceNumber, UBYTE slaveSelect,
                       UBYTE prefixLength, const UBYTE* prefix);
    ~cFPGASystemControl() override;

    // The 32-bit word at address 0 (0 when the read fails).
    ULONG ReadGPIO();
    bool TransactionsPending(bool) override { return false; }
    void DoNextTransaction() override {}
    cFPGASPISlaveDriver* GetSlave() const { return mSlave.get(); }

private:
    [[maybe_unused]] UBYTE mCoreNumber;
    std::unique_ptr<cGenericUSBSPIDriver> mSPI;
    std::unique_ptr<cFPGASPISlaveDriver> mSlave;
};
