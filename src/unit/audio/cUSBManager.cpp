/*
 * Opens the device, asks for its version and then runs the traffic on it under mMutex. Drivers
 * stand in mTable; USBStart asks them in priority order for a request, flushes it and lets the
 * same driver read the reply. KickerTick marks the drivers whose period has run out, then starts
 * the same loop. Pin and firmware calls build their own packets outside the loop. A failed flush
 * in the loop sets mTransferFailed, which stops all later runs of it.
 */
#include "cUSBManager.h"

#include "ParameterEncodings.h"
#include "TBNetTrace.h"
#include "cUSBDevice.h"
#include "cUSBDriverBase.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {
constexpr UBYTE CMD_VERSION = 0x01;
constexpr UBYTE CMD_GET_PORT_PIN = 0x0A;
constexpr UBYTE CMD_SET_PORT_PIN = 0x0B;
constexpr UBYTE CMD_FIRMWARE_BLOCK = 0x0C;
constexpr size_t VERSION_REPLY_LENGTH = 12;
// Firmware packets: length, command, sequence, checksum, payload.
constexpr size_t FIRMWARE_HEADER = 8;
constexpr size_t FIRMWARE_FIRST_DATA = 496;
constexpr size_t FIRMWARE_DATA = 504;
} // namespace

cUSBManager::cUSBManager(const char* devicePath, const char* expectedVersion, cUSBDevice* device)
{
    std::memset(mDeviceName, 0, sizeof mDeviceName);
    strlcpy(mDeviceName, devicePath ? devicePath : "Dummy", sizeof mDeviceName);
    std::memset(mVersion, 0, sizeof mVersion);
    strlcpy(mVersion, "Unknown", sizeof mVersion);
    for (sDriverEntry& e : mTable)
        e = {nullptr, FREE_PRIORITY, 0, 0};

    // A device handed in is not put in mOwnedDevice, so the destructor closes only a file opened
    // here.
    if (device) {
        mDevice = device;
    } else {
        if (!devicePath)
            return;
        FILE* file = fopen(devicePath, "wb+");
        if (!file) {
            // Saved at once, because tracing may change errno before strerror uses it.
            const int error = errno;
            TRACE_ERR("Unable to open %s", devicePath);
            TRACE_ERR("Error %d - %s", error, strerror(error));
            mHardwareFailure = true;
            return;
        }
        mOwnedDevice.reset(new cUSBFileDevice(file));
        mDevice = mOwnedDevice.get();
    }

    std::lock_guard<std::recursive_mutex> lock(mMutex);
    const UBYTE request[] = {0x00, 0x03, CMD_VERSION};
    if (mDevice->Write(request, sizeof request) != sizeof request)
        TRACE_ERR("Error Tx File - %s - %s", mDeviceName, strerror(errno));
    if (!mDevice->Flush())
        TRACE_ERR("Flush failed - %s", mDeviceName);
    char reply[sizeof mVersion] = {};
    // At most 12 bytes go into 16 zeroed ones, so the text stays terminated. A read that brings
    // nothing leaves an empty string, which fails the test below.
    mDevice->Read(reinterpret_cast<UBYTE*>(reply), VERSION_REPLY_LENGTH);
    if (std::strncmp(reply, "Version", 7) != 0) {
        TRACE_ERR("Failed to get Version = %s - %s", mDeviceName, reply);
        mHardwareFailure = true;
        strlcpy(mVersion, "USB Failed", sizeof mVersion);
        return;
    }
    std::memcpy(mVersion, reply, sizeof mVersion);
    mVersion[sizeof mVersion - 1] = '\0';
    TRACE("%s", mVersion);
    // Only reported: a different version sets no failure flag and the device stays in use.
    if (expectedVersion && std::strcmp(mVersion, expectedVersion) != 0)
        TRACE_ERR("Device version is %s, when it should be %s. System update required.", mVersion,
                  expectedVersion);
}

cUSBManager::~cUSBManager()
{
    // The cast holds because mOwnedDevice is only ever filled with a cUSBFileDevice.
    if (mOwnedDevice && !static_cast<cUSBFileDevice*>(mOwnedDevice.get())->Close())
        TRACE_ERR("Error Closing File - %s - %s", mDeviceName, strerror(errno));
}

cUSBDriverBase* cUSBManager::GetDriver(int index) const
{
    return index >= 0 && index < mNumberOfDrivers ? mTable[index].mDriver : nullptr;
}

bool cUSBManager::AddDriver(cUSBDriverBase* driver, UBYTE priority, UBYTE period)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (!driver)
        return false;
    if (mNumberOfDrivers >= MAX_DRIVERS) {
        TRACE_ERR("%s - No room for USB Driver!", mDeviceName);
        return false;
    }
    // Insert before the first entry of a greater priority: equal
    // priorities keep their order of arrival.
    int slot = 0;
    // With priorities 8, 16 and 32 in the table, a new 16 gets slot 2 and the 32 moves to slot 3.
    // The shift below runs from the end, so no entry is overwritten before it is copied.
    while (slot < mNumberOfDrivers && mTable[slot].mPriority <= priority)
        ++slot;
    for (int i = mNumberOfDrivers; i > slot; --i)
        mTable[i] = mTable[i - 1];
    // The countdown starts at the full period: with period 5 the first kick comes on the fifth
    // tick.
    mTable[slot] = {driver, priority, period, period};
    ++mNumberOfDrivers;
    return true;
}

void cUSBManager::RemoveDriver(cUSBDriverBase* driver)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    int index = 0;
    while (index < mNumberOfDrivers && mTable[index].mDriver != driver)
        ++index;
    if (index == mNumberOfDrivers) {
        TRACE_ERR("%s - USB Driver not in list!", mDeviceName);
        return;
    }
    // Moving the later entries down keeps the table dense and in priority order, as the loops up
    // to mNumberOfDrivers need.
    for (int i = index; i < mNumberOfDrivers - 1; ++i)
        mTable[i] = mTable[i + 1];
    --mNumberOfDrivers;
    mTable[mNumberOfDrivers] = {nullptr, FREE_PRIORITY, 0, 0};
}

void cUSBManager::USBStart()
{
    if (!mDevice)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    bool exchanged = true;
    // Ends after a full pass in which no driver had a request. mTransferFailed is not cleared
    // again, so after one failed flush later calls return without an exchange.
    while (exchanged && !mTransferFailed) {
        exchanged = false;
        // After every exchange the highest-priority driver is asked first.
        for (int i = 0; i < mNumberOfDrivers; ++i) {
            cUSBDriverBase* driver = mTable[i].mDriver;
            if (!driver->USBSetup())
                continue;
            if (!mDevice->Flush()) {
                TRACE_ERR("%s - Flush failed, DriverName = %s", mDeviceName, driver->GetDriverName());
                mTransferFailed = true;
                return;
            }
            driver->USBReturn();
            exchanged = true;
            // Starting over from the top means a driver waits for as long as one before it in the
            // table still has requests.
            break;
        }
    }
}

void cUSBManager::KickerTick()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        for (int i = 0; i < mNumberOfDrivers; ++i) {
            sDriverEntry& e = mTable[i];
            // Period 0 means never kicked; such a driver is still asked for requests in USBStart.
            if (e.mPeriod == 0)
                continue;
            if (e.mCountdown > 0)
                --e.mCountdown;
            if (e.mCountdown == 0) {
                e.mDriver->SetKicked(true);
                e.mCountdown = e.mPeriod;
            }
        }
    }
    // Runs on every tick, whether a driver was kicked or not, so requests queued since the last
    // run go out too.
    USBStart();
}

bool cUSBManager::WriteAndFlush(const UBYTE* packet, size_t length)
{
    bool ok = true;
    if (mDevice->Write(packet, length) != length) {
        TRACE_ERR("%s - Error Tx File - %s", mDeviceName, strerror(errno));
        ok = false;
    }
    if (!mDevice->Flush()) {
        TRACE_ERR("%s - Flush failed", mDeviceName);
        ok = false;
    }
    return ok;
}

bool cUSBManager::USBGetPortPin(UBYTE pin)
{
    if (!mDevice)
        return false;
    // Held from request to reply, so no other exchange can take the answer byte.
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    const UBYTE request[] = {0x00, 0x04, CMD_GET_PORT_PIN, pin};
    WriteAndFlush(request, sizeof request);
    UBYTE state = 0;
    // A missing reply gives the same false as a pin that reads false; the caller cannot tell them
    // apart.
    if (mDevice->Read(&state, 1) != 1)
        return false;
    return UBYTEToBool(state);
}

void cUSBManager::USBSetPortPin(UBYTE pin, bool state)
{
    if (!mDevice)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    const UBYTE request[] = {0x00, 0x05, CMD_SET_PORT_PIN, pin, UBYTE(state ? 1 : 0)};
    if (mDevice->Write(request, sizeof request) != sizeof request)
        TRACE_ERR("%s - Error Tx File - %s", mDeviceName, strerror(errno));
    if (!mDevice->Flush())
        TRACE_ERR("Flush failed, %s, %s", mDeviceName, strerror(errno));
}

bool cUSBManager::UpdateFirmware(FILE* firmware)
{
    if (!mDevice || !firmware)
        return false;
    // Size and byte sum of the whole file first; then stream it.
    std::vector<UBYTE> image;
    UBYTE chunk[4096];
    rewind(firmware);
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, firmware)) > 0)
        image.insert(image.end(), chunk, chunk + n);
    // The size travels in 32 bits, which sets the upper limit. An empty image would skip the send
    // loop and count as success, so it is refused here.
    if (ferror(firmware) || image.empty() || image.size() > 0xFFFFFFFFu)
        return false;
    rewind(firmware);
    ULONG sum = 0;
    for (UBYTE b : image)
        sum += b;

    // Held over all blocks, so no driver exchange falls between them.
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    size_t position = 0;
    bool first = true;
    UBYTE packet[FIRMWARE_HEADER + FIRMWARE_DATA];
    while (position < image.size()) {
        const size_t remaining = image.size() - position;
        UBYTE* payload = packet + FIRMWARE_HEADER;
        size_t payloadLength;
        size_t dataLength;
        if (first) {
            // Size and sum take 8 payload bytes in the first packet, hence 496 data bytes here and
            // 504 later; both make a full packet of 512. An image of 1200 bytes goes as 496, 504
            // and 200 data bytes in packets of 512, 512 and 208.
            dataLength = remaining < FIRMWARE_FIRST_DATA ? remaining : FIRMWARE_FIRST_DATA;
            PutULONG(payload, ULONG(image.size()));
            PutULONG(payload + 4, sum);
            std::memcpy(payload + 8, image.data() + position, dataLength);
            payloadLength = dataLength + 8;
        } else {
            dataLength = remaining < FIRMWARE_DATA ? remaining : FIRMWARE_DATA;
            std::memcpy(payload, image.data() + position, dataLength);
            payloadLength = dataLength;
        }
        ULONG checksum = 0;
        // Covers the payload only, which in the first packet includes the size and the sum.
        for (size_t i = 0; i < payloadLength; ++i)
            checksum += payload[i];
        PutUWORD(packet, UWORD(payloadLength + FIRMWARE_HEADER));
        packet[2] = CMD_FIRMWARE_BLOCK;
        // Tells the first packet from the later ones; it is not a running count.
        packet[3] = first ? 0 : 1;
        PutULONG(packet + 4, checksum);

        bool accepted = false;
        for (int attempt = 0; attempt < FIRMWARE_BLOCK_ATTEMPTS && !accepted; ++attempt) {
            WriteAndFlush(packet, payloadLength + FIRMWARE_HEADER);
            UBYTE reply = 0xFF;
            // Only a reply byte of 0 accepts the block. Another value or no reply sends the same
            // packet again, up to 8 times in all.
            accepted = mDevice->Read(&reply, 1) == 1 && reply == 0;
        }
        if (!accepted) {
            TRACE_ERR("%s - Firmware block at %u refused %d times, update abandoned", mDeviceName,
                      unsigned(position), FIRMWARE_BLOCK_ATTEMPTS);
            return false;
        }
        // Advances by the image bytes alone; payloadLength would skip 8 of them after the first
        // packet.
        position += dataLength;
        first = false;
    }
    return true;
}
