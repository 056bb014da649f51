#include "cMeteringDriver.h"

#include "TBNetTrace.h"
#include "cAECMeterSource.h"
#include "cMeteringSources.h"

#include <cstring>

namespace {
// Read addresses in the order the blocks sit in the meter table.
const UWORD INPUT_ADDRESSES[cMeteringDriver::NUMBER_OF_INPUT_BLOCKS] = {
    0xE100, 0xE280, 0xE400, 0xE000, 0xE080, 0xE180, 0xE300, 0xE200, 0xE380};
const UWORD MIX_ADDRESSES[cMeteringDriver::NUMBER_OF_MIX_BLOCKS] = {
    0xE000, 0xE080, 0xE180, 0xE200, 0xE380, 0xE400, 0xE500, 0xE280, 0xE300, 0xE480};
constexpr UWORD MONITOR_FIRST_ADDRESS = 0xE000;
constexpr UWORD MONITOR_ADDRESS_STEP = 0x20;
constexpr int LARGE_VALUES = 64;
constexpr int SMALL_VALUES = 8;
constexpr int INPUT_FIRST_ENTRY = 0;
constexpr int MIX_FIRST_ENTRY = 576;
constexpr int MONITOR_FIRST_ENTRY = 1216;

// Bus transfer to the mixing FPGA: length, command 0x02, the count of bytes
// from offset 10 on, target 0x5F, mode (1 write, 0 read), 0, select, 0.
void PutBusHead(UBYTE* packet, size_t length, UBYTE mode, UBYTE select)
{
    PutUWORD(packet, UWORD(length));
    packet[2] = 0x02;
    PutULONG(packet + 3, ULONG(length - 10));
    packet[7] = 0x5F;
    packet[8] = mode;
    packet[9] = 0x00;
    packet[10] = select;
    packet[11] = 0x00;
}
} // namespace

cMeteringDriver::cMeteringDriver(const char* sourcesName, cUSBManager* manager,
                                 const cAECMeterSource* aec)
    : cUSBDriverBase(manager, "Meters")
    , mAECController(aec)
{
    for (auto& entry : mMeterTable)
        entry.store(0, std::memory_order_relaxed);
    // A gain-reduction entry holds the gain applied (full scale 2^23, unity);
    // 0 would read as the deepest reduction. They start at unity, so a meter
    // shows no reduction until the device reports one, and for good without
    // a device (offline, where no audio is processed).
    for (const auto& range : REDUCTION_ENTRIES)
        for (int e = range[0]; e < range[0] + range[1]; ++e)
            mMeterTable[e].store(UNITY_GAIN_METER, std::memory_order_relaxed);
    mSources.reset(new cMeteringSources(sourcesName, *this));
    AddDriver(17, 1);
}

cMeteringDriver::~cMeteringDriver()
{
    RemoveDriver();
    mSources.reset();
}

void cMeteringDriver::ToggleProcessingBank(UBYTE bank)
{
    UBYTE packet[18] = {};
    PutBusHead(packet, sizeof packet, 0x01, bank);
    PutUWORD(packet + 12, 0xE300);
    WritePacket(packet, sizeof packet);
}

void cMeteringDriver::WriteReadRequest(UBYTE select, UWORD address, bool large)
{
    UBYTE packet[LARGE_REQUEST_LENGTH] = {};
    const size_t length = large ? LARGE_REQUEST_LENGTH : SMALL_REQUEST_LENGTH;
    PutBusHead(packet, length, 0x00, select);
    PutUWORD(packet + 12, address);
    WritePacket(packet, length);
}

bool cMeteringDriver::USBSetup()
{
    if (!mKicked)
        return false;
    switch (mMeteringState) {
    case STATE_INPUT:
        ToggleProcessingBank(SELECT_INPUT_TOGGLE);
        for (UWORD address : INPUT_ADDRESSES)
            WriteReadRequest(SELECT_INPUT_READ, address, true);
        break;
    case STATE_MIX:
        ToggleProcessingBank(SELECT_MIX_TOGGLE);
        for (UWORD address : MIX_ADDRESSES)
            WriteReadRequest(SELECT_MIX_READ, address, true);
        break;
    case STATE_MONITOR:
        ToggleProcessingBank(SELECT_MONITOR_TOGGLE);
        for (int k = 0; k < NUMBER_OF_MONITOR_BLOCKS; ++k)
            WriteReadRequest(SELECT_MONITOR_READ, UWORD(MONITOR_FIRST_ADDRESS + MONITOR_ADDRESS_STEP * k), false);
        mKicked = false;
        break;
    default:
        TRACE_ERR("Unhandled metering state, = %d", int(mMeteringState));
        return false;
    }
    return true;
}

void cMeteringDriver::ReadBlocks(int firstEntry, int blocks, bool large)
{
    const size_t replyLength = large ? LARGE_REPLY_LENGTH : SMALL_REPLY_LENGTH;
    const int values = large ? LARGE_VALUES : SMALL_VALUES;
    UBYTE reply[LARGE_REPLY_LENGTH];
    ULONG decoded[LARGE_VALUES];
    for (int b = 0; b < blocks; ++b) {
        // A short reply leaves its block as it was: better a stale meter
        // than one made of missing bytes.
        if (ReadReply(reply, replyLength) != replyLength)
            continue;
        ExtractFDSPMeterData(reply, decoded, values);
        for (int v = 0; v < values; ++v)
            mMeterTable[firstEntry + values * b + v].store(decoded[v], std::memory_order_relaxed);
    }
}

void cMeteringDriver::USBReturn()
{
    switch (mMeteringState) {
    case STATE_INPUT:
        ReadBlocks(INPUT_FIRST_ENTRY, NUMBER_OF_INPUT_BLOCKS, true);
        mMeteringState = STATE_MIX;
        break;
    case STATE_MIX:
        ReadBlocks(MIX_FIRST_ENTRY, NUMBER_OF_MIX_BLOCKS, true);
        mMeteringState = STATE_MONITOR;
        break;
    case STATE_MONITOR:
        ReadBlocks(MONITOR_FIRST_ENTRY, NUMBER_OF_MONITOR_BLOCKS, false);
        mMeteringState = STATE_INPUT;
        break;
    default:
        TRACE_ERR("Unhandled mMeteringState = %d", int(mMeteringState));
        break;
    }
}

void cMeteringDriver::ExtractFDSPMeterData(const UBYTE* reply, ULONG* values, int count)
{
    for (int v = 0; v < count; ++v) {
        const UBYTE* group = reply + 2 + 6 * v + 3;
        values[v] = (ULONG(group[0]) << 16) | (ULONG(group[1]) << 8) | ULONG(group[2]);
    }
}

const std::atomic<SLONG>* cMeteringDriver::GetMeterAECDataPointer() const
{
    return mAECController ? mAECController->GetMeterDataPointer() : nullptr;
}
