/*
 * Turns the driver's raw meter table into dB messages for other net objects. While enabled, each
 * ActionTick offers up to five messages to Send, which skips those without an inform list, has
 * BuildMessage convert the table entries and then informs the listeners. All of them share
 * mMessage, so one must be sent before the next is built.
 */
#include "cMeteringSources.h"

#include "TBNetTrace.h"
#include "cAECMeterSource.h"
#include "cMeterLevelTodBConvertLookup.h"
#include "cMeteringDriver.h"

namespace {
// Levels have full scale 2^21, gain reductions (and a few others) 2^23.
inline SWORD Level(const cMeteringDriver& d, int entry)
{
    // Full scale 2^21 becomes 32768, above 0x7FFF, so it reads 0 dB. Half of it becomes 16384,
    // entry 8192, which holds -1531 or about -6 dB.
    return gMeterTodBLookup.GetdBFromMeter(d.GetMeter(entry) >> 6);
}
inline SWORD Reduction(const cMeteringDriver& d, int entry)
{
    // Unity gain, 0x800000, also becomes 32768 and reads 0 dB, no reduction.
    return gMeterTodBLookup.GetdBFromMeter(d.GetMeter(entry) >> 8);
}
} // namespace

cMeteringSources::cMeteringSources(const char* name, cMeteringDriver& driver)
    : cNetObject(name, NUMBER_OF_PARAMETERS, true, false)
    , mDriver(driver)
    , mMessage(MIX_LENGTH)
{
}

cMeteringSources::~cMeteringSources()
{
    Unregister();
}

void cMeteringSources::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod != PARAMETER_ENABLE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // An empty message leaves mEnabled as it was.
    if (!message.HasBytes(0, 1)) {
        TRACE_ERR("Metering Sources enable ignored: %d bytes", int(message.GetLength()));
        return;
    }
    mEnabled = message.GetDataBufferUBYTE(0) != 0;
}

void cMeteringSources::ActionTick()
{
    if (!mEnabled)
        return;
    Send(PARAMETER_INPUT_1);
    Send(PARAMETER_INPUT_2);
    Send(PARAMETER_MIX);
    Send(PARAMETER_MONITOR);
    if (mDriver.GetMeterAECDataPointer())
        Send(PARAMETER_AEC);
}

void cMeteringSources::Send(UWORD parameter)
{
    // Checked before building, so that no conversion is done for a parameter nobody listens to.
    if (!mInformLists || !mInformLists[parameter - PARAMETER_BASE])
        return;
    BuildMessage(parameter, mMessage);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = parameter;
    InformOtherObjects(mMessage);
}

void cMeteringSources::BuildMessage(UWORD parameter, cTBNetMessage& m) const
{
    const cMeteringDriver& d = mDriver;
    switch (parameter) {
    case PARAMETER_INPUT_1:
        m.SetLength(INPUT_1_LENGTH);
        // Ten bytes per input, one level from each of five blocks: input 3, p 2 is entry 131 at
        // byte 34.
        for (int i = 0; i < 64; ++i)
            for (int p = 0; p < 5; ++p)
                m.SetDataBufferSWORD(Level(d, 64 * p + i), 10 * i + 2 * p);
        // The inputs end at byte 639; the rest must not depend on what the shared buffer held.
        for (int b = 640; b < INPUT_1_LENGTH; ++b)
            m.SetDataBufferUBYTE(0, b);
        break;
    case PARAMETER_INPUT_2:
        m.SetLength(INPUT_2_LENGTH);
        for (int i = 0; i < 64; ++i) {
            m.SetDataBufferSWORD(Level(d, 320 + i), 8 * i);
            m.SetDataBufferSWORD(Level(d, 384 + i), 8 * i + 2);
            m.SetDataBufferSWORD(Reduction(d, 448 + i), 8 * i + 4);
            m.SetDataBufferSWORD(Reduction(d, 512 + i), 8 * i + 6);
        }
        break;
    case PARAMETER_MIX:
        m.SetLength(MIX_LENGTH);
        // Twenty bytes per index, eight levels and then two reductions: i 1, j 2 is entry 705 at
        // byte 24.
        for (int i = 0; i < 64; ++i) {
            for (int j = 0; j < 8; ++j)
                m.SetDataBufferSWORD(Level(d, 576 + 64 * j + i), 20 * i + 2 * j);
            m.SetDataBufferSWORD(Reduction(d, 1088 + i), 20 * i + 16);
            m.SetDataBufferSWORD(Reduction(d, 1152 + i), 20 * i + 18);
        }
        break;
    case PARAMETER_MONITOR: {
        m.SetLength(MONITOR_LENGTH);
        for (int k = 0; k < 8; ++k) {
            m.SetDataBufferSWORD(Reduction(d, 1344 + k), 6 * k);
            m.SetDataBufferSWORD(Level(d, 1352 + k), 6 * k + 2);
            m.SetDataBufferSWORD(Level(d, 1360 + k), 6 * k + 4);
        }
        // Analyser bands: the monitor blocks interleave the two channels of
        // each analyser eight values at a time.
        int offset = 48;
        // An even j writes four values of its own column, four of column j + 1, then twelve from
        // 1248 on; an odd j writes only its twelve. So j 0 fills bytes 48 to 87, j 1 bytes 88 to
        // 111, and the last value ends at byte 303.
        for (int j = 0; j < 8; ++j) {
            if (j % 2 == 0) {
                for (int r = 0; r < 4; ++r, offset += 2)
                    m.SetDataBufferSWORD(Level(d, 1216 + 8 * r + j), offset);
                for (int r = 0; r < 4; ++r, offset += 2)
                    m.SetDataBufferSWORD(Level(d, 1217 + 8 * r + j), offset);
            }
            for (int r = 0; r < 12; ++r, offset += 2)
                m.SetDataBufferSWORD(Level(d, 1248 + 8 * r + j), offset);
        }
        break;
    }
    case PARAMETER_AEC: {
        m.SetLength(AEC_LENGTH);
        const std::atomic<SLONG>* aec = d.GetMeterAECDataPointer();
        // Without a source all 64 values read as off.
        for (int j = 0; j < 64; ++j)
            m.SetDataBufferSWORD(aec ? gMeterTodBLookup.GetdBFromMeter(ULONG(aec[j].load(std::memory_order_relaxed)) >> 8)
                                     : cMeterLevelTodBConvertLookup::METER_OFF,
                                 2 * j);
        break;
    }
    default:
        m.SetLength(0);
        break;
    }
}
