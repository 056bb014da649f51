#pragma once
// The one way to the unit's hardware that is not on the LAN: the device
// file of the USB microcontroller. The manager checks the microcontroller's
// version, keeps the table of drivers in priority order, runs the request
// and reply exchanges, counts the drivers' poll periods and sets and reads
// the microcontroller's port pins.
//
// Without a device path ("Dummy") there is no device: nothing is written,
// every pin reads false, and drivers work on their own state only.
//
// Every exchange on the device happens under the manager's recursive mutex
// (drivers call the pin operations from inside USBSetup/USBReturn, which run
// under it). Lock order: this mutex, then a driver's own mutex. The table is
// changed only while the unit core is built or torn down; AddDriver,
// RemoveDriver and KickerTick take the mutex all the same, so a tick on the
// tick thread never races an exchange run on another thread.

#include "TBNetTypes.h"

#include <cstdio>
#include <memory>
#include <mutex>

class cUSBDevice;
class cUSBDriverBase;

class cUSBManager
{
public:
    static constexpr int MAX_DRIVERS = 64;
    static constexpr UBYTE FREE_PRIORITY = 255;
    // How often a refused firmware block is sent again before giving up.
    static constexpr int FIRMWARE_BLOCK_ATTEMPTS = 8;

    // devicePath null: no device. With device (tests), that stream is used
    // in place of opening devicePath; it is not owned and must outlive the
    // manager.
    cUSBManager(const char* devicePath, const char* expectedVersion, cUSBDevice* device = nullptr);
    virtual ~cUSBManager();

    // False when the table is full (traced) or driver is null.
    bool AddDriver(cUSBDriverBase* driver, UBYTE priority, UBYTE period);
    void RemoveDriver(cUSBDriverBase* driver);
    // Runs exchanges, highest priority first, until no driver has a request.
    // Any thread.
    void USBStart();
    // Counts every driver's period down (setting its kicked flag when it
    // runs out), then runs the exchanges. Once per tick of the unit.
    void KickerTick();

    bool USBGetPortPin(UBYTE pin);
    void USBSetPortPin(UBYTE pin, bool state);

    // Sends a new firmware to the microcontroller; false when there is no
    // device, the file is empty or unreadable, or a block is refused
    // FIRMWARE_BLOCK_ATTEMPTS times.
    bool UpdateFirmware(FILE* firmware);

    cUSBDevice* GetDevice() const { return mDevice; }
    bool HasDevice() const { return mDevice != nullptr; }
    // A device handed in at construction (a test's), not a device file
    // opened by path.
    bool IsDeviceInjected() const { return mDevice != nullptr && !mOwnedDevice; }
    bool GetHardwareFailure() const { return mHardwareFailure; }
    bool GetTransferFailed() const { return mTransferFailed; }
    const char* GetVersion() const { return mVersion; }
    const char* GetDeviceName() const { return mDeviceName; }
    UBYTE GetNumberOfDrivers() const { return mNumberOfDrivers; }
    // Driver at table position index (0 the highest priority), or null.
    cUSBDriverBase* GetDriver(int index) const;
    std::recursive_mutex& Mutex() { return mMutex; }

private:
    struct sDriverEntry {
        cUSBDriverBase* mDriver;
        UBYTE mPriority;
        UBYTE mPeriod;
        UBYTE mCountdown;
    };

    // Writes one packet and flushes; reports with the given texts.
    bool WriteAndFlush(const UBYTE* packet, size_t length);

    char mDeviceName[256];
    std::unique_ptr<cUSBDevice> mOwnedDevice;
    cUSBDevice* mDevice = nullptr;
    bool mHardwareFailure = false;
    bool mTransferFailed = false;
    sDriverEntry mTable[MAX_DRIVERS];
    UBYTE mNumberOfDrivers = 0;
    std::recursive_mutex mMutex;
    char mVersion[16];

    cUSBManager(const cUSBManager&) = delete;
    cUSBManager& operator=(const cUSBManager&) = delete;
};
