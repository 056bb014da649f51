// Devices on a Tandem link: random discovery replies, confirmations and
// status replies (device, hub and stagebox status) served by a small link
// that answers the device manager's transactions, so devices are admitted,
// configured, polled and updated from what the input says.
//
// Input: records of an op byte, a length byte and that many bytes (at most
// 22 are used). op % 4: 0 a discovery reply with the record as payload;
// 1 a status reply (command 17, 26 or 29 by op / 4) answering the last
// request sent; 2 a confirmation of the last request sent; 3 op / 4 extra
// ticks. Every record is followed by five ticks (one receive poll).
// Each record is also handed, as it stands (any length, so short ones
// too), to an expander status manager as the record of device op % 10,
// and so are the 31-byte records the link publishes for its slots; the
// manager's router queries then run over what it kept.
#include "FuzzSupport.h"
#include "audio/cUSBDevice.h"
#include "audio/cUSBManager.h"
#include "cLariatStatusManager.h"
#include "cNonVolatileStorageManager.h"
#include "expansion/cLariatDeviceManager.h"
#include "expansion/cLariatDriverBase.h"
#include "expansion/cLariatNetObject.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

char gRoot[] = "/tmp/fuzz_lariatdevices_XXXXXX";

__attribute__((constructor(101))) void UseScratchHome()
{
    fuzz::UseScratchHome(gRoot);
}

constexpr UBYTE BUS = 43;

// Decodes the register commands of each packet: a single read of the
// receive register answers the first queued message's count, a block read
// of the receive buffer answers that message, a block write of the
// transmit buffer is remembered as the last request.
class cFuzzLink : public cUSBDevice
{
public:
    size_t Write(const UBYTE* p, size_t count) override
    {
        static const char version[12] = "Version 1.1";
        if (count >= 3 && p[2] == 0x01) {
            mRead.insert(mRead.end(), version, version + sizeof version);
            return count;
        }
        if (count < 14 || p[2] != 0x02)
            return count;
        const size_t n = (size_t(p[3]) << 24) | (size_t(p[4]) << 16) | (size_t(p[5]) << 8) | size_t(p[6]);
        if (n < 4 || 10 + n > count)
            return count;
        const bool writeOnly = p[8] & 0x01;
        std::vector<UBYTE> back(writeOnly ? 0 : n, 0);
        const UBYTE* spi = p + 10;
        if (p[7] == BUS) {
            if (spi[0] == 0 && !back.empty() && !mMessages.empty())
                back[3] = mMessages.front()[0];
            else if (spi[0] == 2 && !back.empty() && !mMessages.empty()) {
                const std::vector<UBYTE> m = mMessages.front();
                mMessages.pop_front();
                for (size_t i = 0; i < m.size() && 4 + i < back.size(); ++i)
                    back[4 + i] = m[i];
            } else if (spi[0] == 3 && n >= 8) {
                mLastSequence = spi[6];
                mLastDestination = spi[5];
            }
        }
        mRead.insert(mRead.end(), back.begin(), back.end());
        return count;
    }
    bool Flush() override { return true; }
    size_t Read(UBYTE* data, size_t count) override
    {
        size_t n = 0;
        while (n < count && !mRead.empty()) {
            data[n++] = mRead.front();
            mRead.pop_front();
        }
        return n;
    }
    void Queue(UBYTE destination, UBYTE sequence, UBYTE command, const uint8_t* payload, size_t length)
    {
        std::vector<UBYTE> m = {UBYTE(3 + length), destination, sequence, command};
        m.insert(m.end(), payload, payload + length);
        mMessages.push_back(m);
    }

    std::deque<UBYTE> mRead;
    std::deque<std::vector<UBYTE>> mMessages;
    UBYTE mLastSequence = 0;
    UBYTE mLastDestination = 0;
};

class cFuzzLinkDriver : public cLariatDriverBase
{
public:
    cFuzzLinkDriver(cUSBManager* usb, cNonVolatileStorageManager& storage)
        : cLariatDriverBase(usb, "Fuzz Link", nullptr, storage, BUS)
    {
        for (UBYTE n = 0; n < NUMBER_OF_LINK_PORTS; ++n)
            SetLinkUp(n, true);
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
    // Both gigabit links up, so hubs and stageboxes are admitted too.
    bool IsFathomLinkUp(UBYTE) override { return true; }
};

struct sTarget {
    sTarget()
    {
        fuzz::StartApplication("fuzz_lariatdevices");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mStorage = new cNonVolatileStorageManager(QString::fromLocal8Bit(gRoot) + "/nv", 1 << 12, true, true);
        mUSB = new cUSBManager("/dev/fuzz", "Version 1.1", &mLink);
        mStatus = new cLariatStatusManager(nullptr, LARIAT_LOCATION_TANDEM_PORT, "Fuzz Lariat Status Manager", 10);
    }
    cFuzzLink mLink;
    cNonVolatileStorageManager* mStorage;
    cUSBManager* mUSB;
    cLariatStatusManager* mStatus;
};

void QueryStatus(const cLariatStatusManager& status)
{
    sAudioSource source;
    source.mSourceType = TANDEM_INPUT_SOURCE;
    for (UWORD n = 0; n < 256; n += 3) {
        source.mSourceNumber = n;
        status.IsDeviceConnected(source);
        status.IsAnalogueInputCard(source);
        status.IsDigitalInputCard(source);
        status.IsOutputConnected(UBYTE(n));
        status.GetDeviceStatusForInputPortNumber(UBYTE(n));
    }
    status.GetIsSBPresent();
    status.AreAnyLariatDevicesPresent();
    status.AreAnyRivetDevicesPresent();
    status.IsDualMasterDevicePresent();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    target.mLink.mRead.clear();
    target.mLink.mMessages.clear();
    target.mStorage->SetNextFreeOffset(0);
    std::unique_ptr<cFuzzLinkDriver> driver(new cFuzzLinkDriver(target.mUSB, *target.mStorage));
    cLariatDeviceManager& manager = *driver->GetDeviceManager();
    // Alternate between the 100 Mbit and the gigabit rules.
    manager.SetGigabitMode(size & 1);

    static const UBYTE STATUS[] = {LARIAT_DEVICE_STATUS, LARIAT_RB_HUB_STATUS, LARIAT_GET_SB_STATUS};
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        const uint8_t* record = data + at;
        at += length;
        const size_t used = length > 22 ? 22 : length;
        cFuzzLink& link = target.mLink;
        switch (op % 4) {
        case 0: link.Queue(0xFF, 0, LARIAT_DISCOVERY_REPLY, record, used); break;
        case 1: link.Queue(0, link.mLastSequence, STATUS[(op / 4) % 3], record, used); break;
        case 2: link.Queue(0, link.mLastSequence, LARIAT_CONFIRMATION, record, used); break;
        default:
            for (int i = 0; i < op / 4; ++i)
                target.mUSB->KickerTick();
            break;
        }
        for (int i = 0; i < 5; ++i)
            target.mUSB->KickerTick();
        // Settings from the other side of the driver, as message dispatch
        // makes them.
        if (length)
            driver->SetGain(UWORD(record[0] & 0x7F), GAIN(record[0] * 64));
        target.mStatus->DeviceStatusMessageRecieved(UBYTE(op % 10), record, UWORD(length));
        UBYTE published[cLariatNetObject::DEVICE_RECORD_LENGTH];
        for (UBYTE slot = 0; slot < 10; ++slot) {
            cLariatNetObject::BuildDeviceStatusMessage(slot, driver->GetDeviceDetails(slot), published);
            target.mStatus->DeviceStatusMessageRecieved(slot, published, sizeof published);
        }
        QueryStatus(*target.mStatus);
    }
    gRegistryRouter->SyscallPoll();
    return 0;
}
