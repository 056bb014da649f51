#pragma once
// The unit's audio clock: the net object "Audio Clock Source" keeps the
// chosen source (0 internal, 1 and 2 the external references) in
// non-volatile storage; the driver tells the microcontroller, polls the
// PLL's lock state every 25 kicker ticks while an external source is
// chosen, and drives the lock indicator (pin 32).
//
// The net object runs on the syscall thread, USBSetup/USBReturn in the
// exchange loop: the bytes both sides touch are atomics.

#include "cNetObject.h"
#include "cSwitchObject.h"
#include "cUSBDriverBase.h"

#include <atomic>

class cNonVolatileStorageManager;
class cClockSourceSelectorDriver;

enum eClockSource : ULONG { CLOCK_SOURCE_INTERNAL = 0, CLOCK_SOURCE_EXTERNAL_1 = 1, CLOCK_SOURCE_EXTERNAL_2 = 2 };

// The stagebox's sync-source numbering follows the clock source's.
typedef UBYTE eStageBoxSyncSource;
eStageBoxSyncSource GetStageBoxClockSourceFromeClockSource(eClockSource source);

class cClockSourceSelector : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 23097;
    static constexpr UWORD SENTINEL_END = 47885;
    static constexpr UBYTE STATUS_VERSION = 1;

    cClockSourceSelector(cNonVolatileStorageManager& storage, cClockSourceSelectorDriver* driver);
    ~cClockSourceSelector() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    ULONG GetClockSource() const { return *mClockSource; }

private:
    void Reply(const cTBNetMessage& request, UWORD method);

    cClockSourceSelectorDriver* mDriver;
    UWORD* mSentinelBeginning;
    ULONG* mClockSource;
    UWORD* mSentinelEnd;
};

// The read-only switch "PLL Locked": 1 while the PLL is locked (or the
// internal clock runs), polled on every tick.
class cPLLStatusDriver : public cSwitchBaseDriver
{
public:
    explicit cPLLStatusDriver(cClockSourceSelectorDriver* driver);
    ~cPLLStatusDriver() override;

    UBYTE ReadSwitch() override;
    void WriteSwitch(UBYTE value) override;

private:
    cClockSourceSelectorDriver* mDriver;
    UBYTE mValue = 1;
};

class cClockSourceSelectorDriver : public cUSBDriverBase
{
public:
    static constexpr UBYTE PLL_LOCKED = 3;
    static constexpr UBYTE PIN_PLL_LOCKED = 32;
    static constexpr UBYTE PIN_SELECT_A = 88;
    static constexpr UBYTE PIN_SELECT_B = 89;
    static constexpr UBYTE PIN_CONFIGURE = 90;

    cClockSourceSelectorDriver(cUSBManager* manager, cNonVolatileStorageManager& storage);
    ~cClockSourceSelectorDriver() override;

    // Selects the source (invalid values run as the internal clock) and
    // leaves the configuration write to the next pass of the loop.
    void SetClkConfigByte(ULONG source);
    bool GetPLLLocked() const { return mPLLStatus.load() == PLL_LOCKED; }
    cClockSourceSelector* GetSelector() const { return mSelector; }
    cPLLStatusDriver* GetPLLStatusDriver() const { return mPLLStatusDriver; }

    bool USBSetup() override;
    void USBReturn() override;

private:
    cClockSourceSelector* mSelector = nullptr;
    cPLLStatusDriver* mPLLStatusDriver = nullptr;
    std::atomic<UBYTE> mPLLStatus{0};
    std::atomic<bool> mInternalClock{true};
    std::atomic<bool> mConfigPending{false};
    bool mReplyAwaited = false;
};
