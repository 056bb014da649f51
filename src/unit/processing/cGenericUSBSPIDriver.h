#pragma once
// One SPI transfer as packets on the USB device file. Every multi-byte
// field is big-endian.
//
//   first packet   0-1 packet length (10 + prefix + data, at most 522)
//                  2 command 2, 3-4 zero, 5-6 transfer length (prefix +
//                  data), 7 device number, 8-9 settings word (+ 0x100 for a
//                  write-only transfer), then the prefix and as much data as
//                  fits (512 bytes of prefix and data)
//   continuation   0-1 packet length (4 + data, at most 516), 2 command 3,
//                  3 zero, then up to 512 further data bytes
//   reply (reads)  the prefix's echo (discarded), then the data (with the
//                  skip flag four bytes fewer, stored from the fifth byte)
//
// Transfers run on the USB manager's thread under its mutex.

#include "TBNetTypes.h"
#include "audio/cUSBDriverBase.h"

#include <vector>

class cSPIDeviceDriverBase;

class cGenericUSBSPIDriver : public cUSBDriverBase
{
public:
    static constexpr size_t PACKET_SIZE = 522;
    static constexpr size_t FIRST_HEADER = 10;
    static constexpr size_t CONTINUATION_HEADER = 4;
    static constexpr size_t MAX_TRANSFER = 65535;
    static constexpr size_t MAX_READ = 512;
    static constexpr UBYTE CMD_SPI_FIRST = 2;
    static constexpr UBYTE CMD_SPI_CONTINUE = 3;
    static constexpr UWORD WRITE_ONLY = 0x100;

    cGenericUSBSPIDriver(cUSBManager* manager, cSPIDeviceDriverBase* device, UWORD settings, UBYTE deviceNumber,
                         UBYTE priority, UBYTE period, UBYTE prefixLength, const UBYTE* prefix, bool skip);
    ~cGenericUSBSPIDriver() override;

    bool USBSetup() override;
    void USBReturn() override;

    // One transfer; read stores the reply into reply. False (traced) when
    // refused or the device fails. Without a device: true, nothing sent.
    bool Transaction(const UBYTE* data, size_t length, bool read, UBYTE* reply);
    bool Write(const UBYTE* data, size_t length) { return Transaction(data, length, false, nullptr); }

private:
    cSPIDeviceDriverBase* mSPIDevice;
    UWORD mSettings;
    UBYTE mDeviceNumber;
    std::vector<UBYTE> mPrefix;
    bool mSkip;
    UBYTE mPacket[PACKET_SIZE];
    std::vector<UBYTE> mPrefixEcho;
};
