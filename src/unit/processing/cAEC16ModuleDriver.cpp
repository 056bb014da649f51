/*
 * Runs the expansion module as a state machine that the USB manager steps through
 * TransactionsPending and DoNextTransaction. The boot path reads the version byte, reprograms the
 * flash if it differs, starts the module, waits for ready and checks the FPGAs; after that each
 * kicked step adjusts the fan. The steps share one transmit and one receive buffer, and mNextState
 * holds the state to enter after a write enable or a flash wait. A failed transfer or a verify
 * mismatch ends in STATE_FAILED, which no step leaves, while a slow boot is restarted a limited
 * number of times.
 */
#include "cAEC16ModuleDriver.h"

#include "TBNetTrace.h"
#include "cFPGASystemControl.h"
#include "cGenericUSBSPIDriver.h"
#include "system/cMixFPGASensorsDriver.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr UBYTE TARGET_FLASH = 4;
constexpr UBYTE TARGET_MODULE = 5;
constexpr UBYTE FLASH_WRITE_ENABLE = 0x06;
constexpr UBYTE FLASH_READ_STATUS = 0x05;
constexpr UBYTE FLASH_READ = 0x03;
constexpr UBYTE FLASH_PAGE_PROGRAM = 0x02;
constexpr UBYTE FLASH_SECTOR_ERASE = 0x20;
constexpr UBYTE FLASH_BLOCK_ERASE = 0xD8;
constexpr UBYTE CONTROL_BOOT_START = 1;
constexpr UBYTE CONTROL_RUN = 0xFE;
// Must equal the area that FLASH_BLOCK_ERASE clears, since the erase loop advances by it; a larger
// step would leave gaps unerased.
constexpr ULONG BLOCK_SIZE = 0x10000;
constexpr UBYTE STATUS_RESET = 0x40;
constexpr UBYTE STATUS_READY = 0x80;
constexpr UBYTE FAN_STALLED = 255;

// A fixed, non-uniform fill, so that verify and programming tests see
// every byte's position.
std::vector<UBYTE> MakeImage(size_t size, unsigned seed)
{
    std::vector<UBYTE> image(size);
    uint32_t x = seed;
    for (size_t i = 0; i < size; ++i) {
        // The unsigned arithmetic wraps at 32 bits, so a seed gives the same image on each run.
        // Bits 16 to 23 are used because the low bits of such a generator repeat quickly. With
        // seed 1 the first x is 1103527590, which gives the byte 0xC6.
        x = x * 1103515245u + 12345u;
        image[i] = UBYTE(x >> 16);
    }
    return image;
}

} // namespace

// The image is a function static, so it outlives the driver objects and mImage can keep a plain
// pointer to it. The three images use different seeds, so their contents differ as well as their
// sizes.
const std::vector<UBYTE>& cAEC16ModuleDriver::QuickMemoryTestImage()
{
    static const std::vector<UBYTE> image = MakeImage(QUICK_MEMORY_TEST_IMAGE_SIZE, 1);
    return image;
}

const std::vector<UBYTE>& cAEC16ModuleDriver::FlashImage()
{
    static const std::vector<UBYTE> image = MakeImage(FLASH_IMAGE_SIZE, 2);
    return image;
}

const std::vector<UBYTE>& cAEC16ModuleDriver::ThermalStressImage()
{
    static const std::vector<UBYTE> image = MakeImage(THERMAL_STRESS_IMAGE_SIZE, 3);
    return image;
}

cAEC16ModuleDriver::cAEC16ModuleDriver(cUSBManager* manager, tClock clock, std::function<void(int)> sleep)
    : mManager(manager)
    , mClock(std::move(clock))
    , mSleep(std::move(sleep))
{
    if (!mClock)
        mClock = []() {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    if (!mSleep)
        mSleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    // The state, boot clock and fan byte are set before the SPI driver receives this, so a step
    // called from then on finds them ready. The boot time limit therefore counts from
    // construction, not from the first transfer.
    mState = STATE_BOOT_START;
    mBootStart = mClock();
    mFanPercent = 100;
    mFanByte = 255;
    mSPI.reset(new cGenericUSBSPIDriver(manager, this, 0x1400, 44, 21, USB_INTERLEAVE, 0, nullptr, false));
    for (int i = 0; i < NUMBER_OF_AEC_FPGAS; ++i) {
        const UBYTE prefix = UBYTE(i);
        mSystemControl[i].reset(new cFPGASystemControl(UBYTE(i + 1), manager, 44, 2, 1, &prefix));
    }
    mSPI->USBStart();
    for (int i = 0; i < NUMBER_OF_AEC_FPGAS; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "AEC FPGA %d", i);
        // The FPGA index rides as the first extra byte, ahead of the sensor
        // frame, as the module's bridge expects.
        mSensors[i].reset(new cMixFPGASensorsDriver(manager, 44, 64, name, PRINT_CONTROL_NONE, false, true,
                                                    UBYTE(i), false, 0));
    }
    // Set last: until then GetDeviceCoreTemperature answers 0 and RunningStep does nothing.
    mSensorsReady = true;
}

cAEC16ModuleDriver::~cAEC16ModuleDriver()
{
    for (auto& s : mSensors)
        s.reset();
    mSPI.reset();
    for (auto& c : mSystemControl)
        c.reset();
}

// During boot this answers true without a kick, so the steps follow one another at once. Once
// running, each kick allows one step, and after a failure the driver asks for no more transfers.
bool cAEC16ModuleDriver::TransactionsPending(bool kicked)
{
    if (mState == STATE_FAILED)
        return false;
    if (mState == STATE_RUNNING)
        return kicked;
    return true;
}

// Below the minimum the fan goes to full speed rather than to the minimum. Other values scale to a
// byte, rounding down: 50 percent gives 50 * 255 / 100 = 127. The byte reaches the module with the
// next module command. mFanPercent stays as it was, so in STATE_RUNNING the next fan calculation
// replaces this setting.
void cAEC16ModuleDriver::SetFanSpeedPercent(UBYTE percent)
{
    if (percent < MIN_FAN_PERCENT) {
        TRACE_ERR("Expansion module minimum fan speed is %d%%", MIN_FAN_PERCENT);
        mFanByte = 255;
    } else if (percent > 99) {
        mFanByte = 255;
    } else {
        mFanByte = UBYTE(percent * 255 / 100);
    }
}

// A result of 0 can also mean a bad index or sensors that are not set up yet, so check the
// validity of the readings separately, as RunningStep does.
float cAEC16ModuleDriver::GetDeviceCoreTemperature(int fpga) const
{
    if (!mSensorsReady || fpga < 0 || fpga >= NUMBER_OF_AEC_FPGAS || !mSensors[fpga])
        return 0.0f;
    return mSensors[fpga]->GetCoreTemperature();
}

// Sends the first length bytes of mTransmit; length must not exceed BUFFER_SIZE, which is 5 header
// bytes plus a 256-byte page. On failure the state is already STATE_FAILED, so callers may set a
// new state only when this returns true, or they would undo the failure.
bool cAEC16ModuleDriver::Send(size_t length, bool read)
{
    if (mSPI->Transaction(mTransmit, length, read, mReceive))
        return true;
    Fail();
    return false;
}

void cAEC16ModuleDriver::Fail()
{
    ++mSPIFailures;
    TRACE_ERR("Expansion module SPI transaction failure, aborting");
    mState = STATE_FAILED;
}

// Writes 24 bits, high byte first, as the flash commands expect: 0x3FFFFF becomes 3F FF FF. Higher
// address bits are dropped.
void cAEC16ModuleDriver::PutAddress(UBYTE* p, ULONG address) const
{
    p[0] = UBYTE(address >> 16);
    p[1] = UBYTE(address >> 8);
    p[2] = UBYTE(address);
}

// Sends nothing itself. The next steps poll the flash status until the busy bit clears and then go
// on to next, by way of a write enable if next erases or programs.
void cAEC16ModuleDriver::WaitThen(UBYTE next)
{
    mNextState = next;
    mState = STATE_WAIT_READY;
}

// Does at most one module or flash transfer per call. Some steps only change the state, such as
// the one that finds the last page done.
void cAEC16ModuleDriver::DoNextTransaction()
{
    if (mState != STATE_RUNNING && mState != STATE_FAILED) {
        const double now = mClock();
        // The limit covers a whole boot attempt, including flash programming, and also ends a wait
        // for a flash or module that never becomes ready. Each timeout starts again from
        // STATE_BOOT_START with a fresh clock; the fifth one gives up.
        if (now - mBootStart > DRAM_TEST_BOOT_TIME_LIMIT_SECONDS) {
            ++mBootTimeouts;
            ++mBootAttempts;
            mBootStart = now;
            if (mBootAttempts >= MAX_BOOT_ATTEMPTS) {
                TRACE_ERR("Expansion module boot failed after %d attempts", MAX_BOOT_ATTEMPTS);
                mState = STATE_FAILED;
                return;
            }
            mState = STATE_BOOT_START;
        }
    }
    // Clears what the previous step left behind, so that the bytes clocked out during a read are
    // zero rather than old page data.
    std::memset(mTransmit, 0, sizeof(mTransmit));
    switch (mState) {
    case STATE_BOOT_START:
        mTransmit[0] = TARGET_MODULE;
        mTransmit[1] = mFanByte;
        mTransmit[2] = CONTROL_BOOT_START;
        if (Send(3, false))
            mState = STATE_READ_VERSION;
        break;
    case STATE_READ_VERSION: {
        mTransmit[0] = TARGET_FLASH;
        mTransmit[1] = FLASH_READ;
        PutAddress(mTransmit + 2, VERSION_ADDRESS);
        if (!Send(6, true))
            break;
        TRACE_DIAG("AEC16 card quick memory test mode enabled. AEC will not work.");
        // The image, its version and its last address belong together: erase, program, verify and
        // the version write all rely on them matching.
        mImage = &QuickMemoryTestImage();
        mImageVersion = QUICK_MEMORY_TEST_FLASH_VERSION;
        mLastFlashAddress = ULONG(mImage->size() - 1);
        // The reply lines up with the bytes sent: one target byte, one opcode and three address
        // bytes come first, so the flash data starts at index 5.
        if (mReceive[5] == mImageVersion) {
            mState = STATE_RUN_MODULE;
        } else {
            mNextState = STATE_ERASE_VERSION;
            mState = STATE_WRITE_ENABLE;
        }
        break;
    }
    case STATE_WRITE_ENABLE:
        mTransmit[0] = TARGET_FLASH;
        mTransmit[1] = FLASH_WRITE_ENABLE;
        if (Send(2, false))
            mState = mNextState;
        break;
    // The version byte is erased before anything else and written only after a full verify. If
    // programming is interrupted, the next boot finds no matching version and programs again.
    case STATE_ERASE_VERSION:
        mTransmit[0] = TARGET_FLASH;
        mTransmit[1] = FLASH_SECTOR_ERASE;
        PutAddress(mTransmit + 2, VERSION_ADDRESS);
        if (Send(5, false)) {
            mFlashAddress = 0;
            WaitThen(STATE_ERASE_BLOCKS);
        }
        break;
    case STATE_ERASE_BLOCKS:
        // The last address is inclusive. For the 1247164-byte image it is 0x1307BB, so the blocks
        // at 0 to 0x130000 are erased, 20 in all, well below the version byte.
        if (mFlashAddress > mLastFlashAddress) {
            mFlashAddress = 0;
            WaitThen(STATE_PROGRAM);
            break;
        }
        mTransmit[0] = TARGET_FLASH;
        mTransmit[1] = FLASH_BLOCK_ERASE;
        PutAddress(mTransmit + 2, mFlashAddress);
        if (Send(5, false)) {
            mFlashAddress += BLOCK_SIZE;
            WaitThen(STATE_ERASE_BLOCKS);
        }
        break;
    case STATE_WAIT_READY:
        mTransmit[0] = TARGET_FLASH;
        mTransmit[1] = FLASH_READ_STATUS;
        if (!Send(3, true))
            break;
        // Still busy: the state is kept, so the next call polls again.
        if (mReceive[2] & 1)
            break;
        // Serial flash drops its write enable after each erase or program, so each block and each
        // page needs a new one.
        if (mNextState == STATE_ERASE_BLOCKS || mNextState == STATE_PROGRAM)
            mState = STATE_WRITE_ENABLE;
        else
            mState = mNextState;
        break;
    case STATE_PROGRAM: {
        if (mFlashAddress > mLastFlashAddress) {
            mVerifyFailed = false;
            mFlashAddress = 0;
            WaitThen(STATE_VERIFY);
            break;
        }
        // The last page may be short: the 1247164-byte image fills 4871 pages and leaves 188
        // bytes. The flash address stays a multiple of 256, so no write crosses a page boundary.
        const size_t n = std::min<size_t>(PAGE_SIZE, mLastFlashAddress - mFlashAddress + 1);
        mTransmit[0] = TARGET_FLASH;
        mTransmit[1] = FLASH_PAGE_PROGRAM;
        PutAddress(mTransmit + 2, mFlashAddress);
        std::memcpy(mTransmit + 5, mImage->data() + mFlashAddress, n);
        if (Send(5 + n, false)) {
            mFlashAddress += ULONG(n);
            WaitThen(STATE_PROGRAM);
        }
        break;
    }
    case STATE_VERIFY: {
        // A mismatch found in the previous step ends the boot here, before the version byte could
        // be written.
        if (mVerifyFailed) {
            TRACE_ERR("Expansion module programming operation failed");
            mFlashAddress = 0;
            mState = STATE_FAILED;
            break;
        }
        if (mFlashAddress > mLastFlashAddress) {
            mFlashAddress = 0;
            mNextState = STATE_WRITE_VERSION;
            mState = STATE_WRITE_ENABLE;
            break;
        }
        const size_t n = std::min<size_t>(PAGE_SIZE, mLastFlashAddress - mFlashAddress + 1);
        mTransmit[0] = TARGET_FLASH;
        mTransmit[1] = FLASH_READ;
        PutAddress(mTransmit + 2, mFlashAddress);
        // Always reads a full page, but only the n bytes that belong to the image are compared.
        if (!Send(BUFFER_SIZE, true))
            break;
        for (size_t i = 0; i < n; ++i)
            if (mReceive[5 + i] != (*mImage)[mFlashAddress + i]) {
                TRACE_ERR("Expansion module program verify failed, address 0x%06x, aborting",
                          unsigned(mFlashAddress + i));
                mVerifyFailed = true;
                break;
            }
        mFlashAddress += ULONG(n);
        break;
    }
    case STATE_WRITE_VERSION:
        mTransmit[0] = TARGET_FLASH;
        mTransmit[1] = FLASH_PAGE_PROGRAM;
        PutAddress(mTransmit + 2, VERSION_ADDRESS);
        mTransmit[5] = mImageVersion;
        if (Send(6, false))
            WaitThen(STATE_RUN_MODULE);
        break;
    case STATE_RUN_MODULE:
        mTransmit[0] = TARGET_MODULE;
        mTransmit[1] = mFanByte;
        mTransmit[2] = CONTROL_RUN;
        if (Send(3, false))
            mState = STATE_WAIT_MODULE;
        break;
    case STATE_WAIT_MODULE: {
        mTransmit[0] = TARGET_MODULE;
        mTransmit[1] = mFanByte;
        mTransmit[2] = CONTROL_RUN;
        if (!Send(3, true))
            break;
        // For example, 0x83 means both FPGA bits set, no reset, and ready.
        const UBYTE status = mReceive[1];
        for (int i = 0; i < NUMBER_OF_AEC_FPGAS; ++i)
            mFPGAStatus[i] = UBYTE((status >> i) & 1);
        const bool reset = (status & STATUS_RESET) != 0;
        // Traced only when the reset first appears, not on each poll while it lasts.
        if (reset && !mOnBoardReset)
            TRACE_ERR("Expansion module on-board reset asserted");
        mOnBoardReset = reset;
        if (status & STATUS_READY)
            mState = STATE_CALIBRATION_DELAY;
        break;
    }
    case STATE_CALIBRATION_DELAY:
        // Held under the USB manager's mutex, as the module's DDR
        // calibration needs the bus quiet.
        mSleep(DDR_CALIBRATION_DELAY_MS);
        mState = STATE_CHECK_FPGAS;
        break;
    case STATE_CHECK_FPGAS:
        CheckFPGAs();
        mState = STATE_RUNNING;
        break;
    case STATE_RUNNING:
        RunningStep();
        break;
    default:
        break;
    }
}

// Results go to the trace only; the caller enters STATE_RUNNING whatever is found. A word that
// passes has 23 in bits 3 to 7 and the three low bits set, so its low byte is 0xBF.
void cAEC16ModuleDriver::CheckFPGAs()
{
    bool failed = false;
    for (int i = 0; i < NUMBER_OF_AEC_FPGAS; ++i) {
        const ULONG word = mSystemControl[i]->ReadGPIO();
        const UBYTE pattern = UBYTE((word >> 3) & 0x1F);
        if (pattern != SPI_TEST_EXPECTED_BYTE) {
            TRACE_ERR("AEC FPGA %d SPI communication failed (expected 0x%02X. received 0x%02X)", i,
                      unsigned(SPI_TEST_EXPECTED_BYTE), unsigned(pattern));
            failed = true;
            // Without the expected pattern the word says nothing reliable about memory, so its DDR
            // bits are not reported.
            continue;
        }
        if (!(word & 1)) {
            TRACE_ERR("AEC FPGA %d fabric DDR 0 calibration failed.", i);
            failed = true;
        }
        if (!(word & 2)) {
            TRACE_ERR("AEC FPGA %d fabric DDR 1 calibration failed.", i);
            failed = true;
        }
        if (!(word & 4)) {
            TRACE_ERR("AEC FPGA %d PS DDR test failed.", i);
            failed = true;
        }
    }
    if (!failed)
        TRACE_DIAG("AEC16 card all DDR tests passed.");
}

void cAEC16ModuleDriver::RunningStep()
{
    float temperatures[NUMBER_OF_AEC_FPGAS];
    for (int i = 0; i < NUMBER_OF_AEC_FPGAS; ++i) {
        temperatures[i] = GetDeviceCoreTemperature(i);
        const bool valid = mSensorsReady && mSensors[i] && mSensors[i]->GetReadingsValid();
        // One invalid reading skips the whole step: nothing is sent and the fan keeps its last
        // setting.
        if (!valid)
            return;
    }
    if (mSensorsReady) {
        mHighestTemperature = std::max(0.0f, std::max(temperatures[0], temperatures[1]));
        if (mHighestTemperature > MAX_CORE_TEMPERATURE_CELCIUS)
            TRACE_ERR("AEC16 card core temperature %.1f exceeds maximum!", double(mHighestTemperature));
    }
    mPreviousFanPercent = mFanPercent;
    // The correction adds to the previous percentage, so the fan keeps moving until the hottest
    // core is at the target. From 50 percent, 70 degrees gives 55 percent, which is sent as byte
    // 140. The clamp below also stops the sum from running past the range.
    mFanPercent = int(float(mFanPercent) + FAN_CONTROL_KP * (mHighestTemperature - TARGET_CORE_TEMPERATURE_CELCIUS));
    mFanPercent = std::min(100, std::max(MIN_FAN_PERCENT, mFanPercent));
    mFanByte = mFanPercent > 99 ? UBYTE(255) : UBYTE(mFanPercent * 255 / 100);
    mTransmit[0] = TARGET_MODULE;
    mTransmit[1] = mFanByte;
    // The run code goes along with each fan update, since every module command carries both the
    // fan byte and the control code.
    mTransmit[2] = CONTROL_RUN;
    if (!Send(3, true))
        return;
    mFanStatus = mReceive[2];
    // mFanStalled remembers the last state, so only changes are traced.
    if (mFanStatus == FAN_STALLED && !mFanStalled) {
        TRACE_DIAG("AEC16 Expansion Module fan stalled");
        mFanStalled = true;
    } else if (mFanStatus != FAN_STALLED && mFanStalled) {
        TRACE_DIAG("AEC16 Expansion Module fan no longer stalled");
        mFanStalled = false;
    }
}
