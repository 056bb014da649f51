#pragma once
// Brings up and watches the echo-canceller expansion module: checks the
// image version in its boot flash (byte 0x3FFFFF), reprograms and verifies
// the flash when it differs, lets the module start, waits for it to report
// ready, checks each FPGA's control link and memory tests, then steers the
// fan from the hottest FPGA core.
//
// Module commands (the data of one SPI transfer; byte 0 the target):
//   4  flash pass-through: bytes 1 on go to the serial flash (0x06 write
//      enable, 0x05 status with bit 0 busy, 0x03 read, 0x02 page program,
//      0x20 sector erase, 0xD8 64 KB block erase; 3 address bytes)
//   5  module control: fan byte, control code (1 boot start, 0xFE run);
//      a read answers the module status in byte 1 (bit 0 FPGA 0, bit 1 FPGA
//      1, bit 6 on-board reset, bit 7 ready) and the fan status in byte 2
//      (255 stalled)
//
// Every boot state wants a transfer, so the whole boot runs in one exchange
// run of the USB manager, on its thread and under its mutex (the DDR
// calibration wait included); once running, one step per poll period.

#include "TBNetTypes.h"
#include "cSPIDeviceDriverBase.h"

#include <functional>
#include <memory>
#include <vector>

class cFPGASystemControl;
class cGenericUSBSPIDriver;
class cMixFPGASensorsDriver;
class cUSBManager;

class cAEC16ModuleDriver : public cSPIDeviceDriverBase
{
public:
    static constexpr int NUMBER_OF_AEC_FPGAS = 2;
    static constexpr int MAX_BOOT_ATTEMPTS = 5;
    static constexpr int DRAM_TEST_BOOT_TIME_LIMIT_SECONDS = 70;
    static constexpr int BOOT_TIME_LIMIT_SECONDS = 30;
    static constexpr int REBOOT_TEST_BOOT_TIME_LIMIT_SECONDS = 12;
    static constexpr UBYTE QUICK_MEMORY_TEST_FLASH_VERSION = 253;
    static constexpr UBYTE CURRENT_FLASH_VERSION = 7;
    static constexpr UBYTE THERMAL_STRESS_FLASH_VERSION = 254;
    static constexpr int DDR_CALIBRATION_DELAY_MS = 250;
    static constexpr UBYTE SPI_TEST_EXPECTED_BYTE = 23;
    static constexpr float TARGET_CORE_TEMPERATURE_CELCIUS = 65.0f;
    static constexpr float FAN_CONTROL_KP = 1.0f;
    static constexpr UBYTE USB_INTERLEAVE = 250;
    static constexpr int SECONDS_PER_MINUTE = 60;
    static constexpr int MILLISECONDS_PER_SECOND = 1000;
    static constexpr int MIN_FAN_PERCENT = 30;
    static constexpr float MAX_CORE_TEMPERATURE_CELCIUS = 95.0f;
    static constexpr ULONG VERSION_ADDRESS = 0x3FFFFF;
    static constexpr size_t PAGE_SIZE = 256;
    static constexpr size_t BUFFER_SIZE = 261;

    static constexpr size_t QUICK_MEMORY_TEST_IMAGE_SIZE = 1247164;
    static constexpr size_t FLASH_IMAGE_SIZE = 1388624;
    static constexpr size_t THERMAL_STRESS_IMAGE_SIZE = 1364896;

    enum eBootState : UBYTE {
        STATE_READ_VERSION = 0,
        STATE_WRITE_ENABLE = 1,
        STATE_ERASE_VERSION = 2,
        STATE_ERASE_BLOCKS = 3,
        STATE_WAIT_READY = 4,
        STATE_PROGRAM = 5,
        STATE_VERIFY = 6,
        STATE_WRITE_VERSION = 7,
        STATE_RUN_MODULE = 8,
        STATE_BOOT_START = 9,
        STATE_WAIT_MODULE = 10,
        STATE_CALIBRATION_DELAY = 11,
        STATE_CHECK_FPGAS = 13,
        STATE_RUNNING = 14,
        STATE_FAILED = 15
    };

    // Seconds of a monotonic clock.
    using tClock = std::function<double()>;

    // clock null: the steady clock. sleep null: a real sleep of that many
    // milliseconds.
    explicit cAEC16ModuleDriver(cUSBManager* manager, tClock clock = nullptr,
                                std::function<void(int)> sleep = nullptr);
    ~cAEC16ModuleDriver() override;

    bool TransactionsPending(bool kicked) override;
    void DoNextTransaction() override;

    void SetFanSpeedPercent(UBYTE percent);
    float GetDeviceCoreTemperature(int fpga) const;
    float GetHighestCurrentCoreTemperatureCelcius() const { return mHighestTemperature; }

    UBYTE GetState() const { return mState; }
    UBYTE GetFanByte() const { return mFanByte; }
    int GetFanPercent() const { return mFanPercent; }
    bool IsFanStalled() const { return mFanStalled; }
    UWORD GetBootAttempts() const { return mBootAttempts; }
    UWORD GetBootTimeouts() const { return mBootTimeouts; }
    UBYTE GetFPGAStatus(int fpga) const { return mFPGAStatus[fpga & 1]; }

    // The opaque flash images, made on first use: a fixed pattern of the
    // images' sizes (the real images belong to the module's design).
    static const std::vector<UBYTE>& QuickMemoryTestImage();
    static const std::vector<UBYTE>& FlashImage();
    static const std::vector<UBYTE>& ThermalStressImage();

private:
    bool Send(size_t length, bool read);
    void Fail();
    void PutAddress(UBYTE* p, ULONG address) const;
    void WaitThen(UBYTE next);
    void RunningStep();
    void CheckFPGAs();

    [[maybe_unused]] cUSBManager* mManager;
    tClock mClock;
    std::function<void(int)> mSleep;
    UBYTE mState = STATE_BOOT_START;
    UBYTE mNextState = STATE_BOOT_START;
    ULONG mFlashAddress = 0;
    ULONG mLastFlashAddress = 0;
    std::unique_ptr<cGenericUSBSPIDriver> mSPI;
    UBYTE mTransmit[BUFFER_SIZE] = {};
    UBYTE mReceive[BUFFER_SIZE] = {};
    bool mVerifyFailed = false;
    UBYTE mFPGAStatus[NUMBER_OF_AEC_FPGAS] = {};
    bool mOnBoardReset = false;
    std::unique_ptr<cFPGASystemControl> mSystemControl[NUMBER_OF_AEC_FPGAS];
    std::unique_ptr<cMixFPGASensorsDriver> mSensors[NUMBER_OF_AEC_FPGAS];
    bool mSensorsReady = false;
    UBYTE mFanByte = 255;
    int mFanPercent = 100;
    int mPreviousFanPercent = 100;
    float mHighestTemperature = 0.0f;
    UBYTE mFanStatus = 0;
    bool mFanStalled = false;
    const std::vector<UBYTE>* mImage = nullptr;
    UBYTE mImageVersion = QUICK_MEMORY_TEST_FLASH_VERSION;
    double mBootStart = 0;
    UWORD mBootAttempts = 0;
    UWORD mBootTimeouts = 0;
    UWORD mSPIFailures = 0;
};
