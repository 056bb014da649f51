#pragma once
// "Meters": reads the signal levels of the three FPGA processors on every
// kicker tick. One stage per USBSetup: the bank toggle of a processor, then
// its read requests; USBReturn reads the replies into the meter table.
//   stage 0: input processor, nine 64-value blocks  -> entries 0-575
//   stage 1: mix processor, ten 64-value blocks     -> entries 576-1215
//   stage 2: monitor processor, seventeen 8-value blocks -> entries 1216-1351
// Entries 1352-1367 are packed by the sources but no block fills them; they
// stay 0 (off).
//
// The stages run on the thread of the USB manager's pass, under its mutex;
// the sources read the table on the syscall thread without a lock, so its
// words are relaxed atomics.

#include "cUSBDriverBase.h"

#include <atomic>
#include <memory>

class cAECMeterSource;
class cMeteringSources;

class cMeteringDriver : public cUSBDriverBase
{
public:
    static constexpr int METER_TABLE_SIZE = 1368;
    static constexpr UBYTE STATE_INPUT = 0;
    static constexpr UBYTE STATE_MIX = 1;
    static constexpr UBYTE STATE_MONITOR = 2;
    static constexpr int NUMBER_OF_INPUT_BLOCKS = 9;
    static constexpr int NUMBER_OF_MIX_BLOCKS = 10;
    static constexpr int NUMBER_OF_MONITOR_BLOCKS = 17;
    static constexpr size_t LARGE_REQUEST_LENGTH = 400;
    static constexpr size_t LARGE_REPLY_LENGTH = 386;
    static constexpr size_t SMALL_REQUEST_LENGTH = 64;
    static constexpr size_t SMALL_REPLY_LENGTH = 50;
    static constexpr UBYTE SELECT_INPUT_READ = 0x68;
    static constexpr UBYTE SELECT_MIX_READ = 0x88;
    static constexpr UBYTE SELECT_MONITOR_READ = 0xC8;
    static constexpr UBYTE SELECT_INPUT_TOGGLE = 0x6D;
    static constexpr UBYTE SELECT_MIX_TOGGLE = 0x8D;
    static constexpr UBYTE SELECT_MONITOR_TOGGLE = 0xCD;
    // The gain-reduction entries of the table, {first, count}: the inputs'
    // gates and compressors, the zones' compressors and limiters. Entries
    // 1344-1351, read at the same scale, are the signal generators' output
    // levels: 0 is silence there.
    static constexpr int REDUCTION_ENTRIES[2][2] = {{448, 128}, {1088, 128}};
    // A gain-reduction entry's value for unity gain (no reduction).
    static constexpr ULONG UNITY_GAIN_METER = 0x800000;

    // aec may be null.
    cMeteringDriver(const char* sourcesName, cUSBManager* manager, const cAECMeterSource* aec);
    ~cMeteringDriver() override;

    bool USBSetup() override;
    void USBReturn() override;

    // Writes the bank toggle of one processor (its toggle select byte).
    void ToggleProcessingBank(UBYTE bank);
    // Decodes count 24-bit values from a reply: 2 bytes skipped, then groups
    // of 6 whose last 3 bytes are the big-endian value.
    static void ExtractFDSPMeterData(const UBYTE* reply, ULONG* values, int count);
    // The echo-canceller controller's 64 meter values, or null.
    const std::atomic<SLONG>* GetMeterAECDataPointer() const;

    // Any thread.
    ULONG GetMeter(int index) const
    {
        return index >= 0 && index < METER_TABLE_SIZE ? mMeterTable[index].load(std::memory_order_relaxed) : 0;
    }
    UBYTE GetMeteringState() const { return mMeteringState; }
    cMeteringSources* GetSources() const { return mSources.get(); }
    // Tests: a state outside 0-2 is reported and changes nothing.
    void SetMeteringState(UBYTE state) { mMeteringState = state; }

private:
    void WriteReadRequest(UBYTE select, UWORD address, bool large);
    void ReadBlocks(int firstEntry, int blocks, bool large);

    UBYTE mMeteringState = STATE_INPUT;
    std::atomic<ULONG> mMeterTable[METER_TABLE_SIZE];
    std::unique_ptr<cMeteringSources> mSources;
    const cAECMeterSource* mAECController;
};
