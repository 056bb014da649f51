// The returns of a Tandem link: random return bytes and counts straight
// into the device manager, and random bytes served by the device to the
// receive-count reads, message reads and flushes of the transaction loop,
// with requests waiting for their replies.
//
// Input: records of an op byte, a length byte and that many bytes. op % 4:
// 0 the record as one return (count = length), marked as whatever the
// manager expects next; 1 the record as the device's next read bytes, then
// one tick; 2 requests queued (poke, discovery, assign id, status of the
// first byte's id) then one tick; 3 op / 4 further ticks without new bytes.
#include "FuzzSupport.h"
#include "audio/cUSBDevice.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "expansion/cLariatDeviceManager.h"
#include "expansion/cLariatDriverBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>

namespace {

char gRoot[] = "/tmp/fuzz_lariatreturns_XXXXXX";

__attribute__((constructor(101))) void UseScratchHome()
{
    fuzz::UseScratchHome(gRoot);
}

// Answers the version request, takes every other write, and reads from the
// bytes the input supplies.
class cFuzzDevice : public cUSBDevice
{
public:
    size_t Write(const UBYTE* data, size_t count) override
    {
        static const char version[12] = "Version 1.1";
        if (count >= 3 && data[2] == 0x01)
            mBytes.insert(mBytes.end(), version, version + sizeof version);
        return count;
    }
    bool Flush() override { return true; }
    size_t Read(UBYTE* data, size_t count) override
    {
        size_t n = 0;
        while (n < count && !mBytes.empty()) {
            data[n++] = mBytes.front();
            mBytes.pop_front();
        }
        return n;
    }
    std::deque<UBYTE> mBytes;
};

class cFuzzLinkDriver : public cLariatDriverBase
{
public:
    cFuzzLinkDriver(cUSBManager* usb, cNonVolatileStorageManager& storage)
        : cLariatDriverBase(usb, "Fuzz Link", nullptr, storage, 43)
    {
        mDeviceManager->SetParent(this);
        AddDriver(33, 1);
    }
    ~cFuzzLinkDriver() override { RemoveDriver(); }
    bool USBSetup() override
    {
        const bool tick = mKicked;
        mKicked = false;
        return mDeviceManager->SetupUSBMessageIfRequired(tick);
    }
    void USBReturn() override
    {
        if (!IsReadPending())
            return;
        UBYTE bytes[MAX_BLOCK + 4];
        const size_t n = ReadTransactionReturn(bytes);
        mDeviceManager->ProcessLariatReturnBytes(bytes, UBYTE(n));
    }
    void UpdateDigitalGain(UWORD) override {}
};

struct sTarget {
    sTarget()
    {
        fuzz::StartApplication("fuzz_lariatreturns");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mStorage = new cNonVolatileStorageManager(QString::fromLocal8Bit(gRoot) + "/nv", 1 << 12, true, true);
        mUSB = new cUSBManager("/dev/fuzz", "Version 1.1", &mDevice);
    }
    cFuzzDevice mDevice;
    cNonVolatileStorageManager* mStorage;
    cUSBManager* mUSB;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    target.mDevice.mBytes.clear();
    // Every input claims the same block again.
    target.mStorage->SetNextFreeOffset(0);
    std::unique_ptr<cFuzzLinkDriver> driver(new cFuzzLinkDriver(target.mUSB, *target.mStorage));
    cLariatDeviceManager& manager = *driver->GetDeviceManager();

    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        const uint8_t* record = data + at;
        at += length;
        switch (op % 4) {
        case 0: {
            // The copy lies in a buffer of exactly the record's size, so any
            // read past it is caught.
            std::unique_ptr<UBYTE[]> bytes(new UBYTE[length ? length : 1]);
            if (length)
                std::memcpy(bytes.get(), record, length);
            manager.ProcessLariatReturnBytes(bytes.get(), UBYTE(length));
            break;
        }
        case 1:
            target.mDevice.mBytes.insert(target.mDevice.mBytes.end(), record, record + length);
            target.mUSB->KickerTick();
            break;
        case 2: {
            manager.AddDevicePokeMessage();
            manager.AddDiscoveryMessage();
            const UBYTE mac[6] = {1, 2, 3, 4, 5, 6};
            manager.AddAssignIDMessage(mac, length ? UBYTE(record[0] % 10) : 0);
            manager.AddGetDeviceStatusMessage(length ? record[0] : 1);
            target.mUSB->KickerTick();
            break;
        }
        default:
            for (int i = 0; i < op / 4; ++i)
                target.mUSB->KickerTick();
            break;
        }
    }
    gRegistryRouter->SyscallPoll();
    return 0;
}
