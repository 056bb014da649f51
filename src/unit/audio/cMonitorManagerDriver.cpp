/*
 * Turns a monitor choice (channel pair, tap point and bus) into selector writes on the input or
 * mix processor, a router setting and two mixer listens. NewMonitorSettings writes the channel
 * selectors first, then sets the router, then the tap selectors, and switches the mixer listens on
 * last; switching a bus off closes its listens and routes silence. The output level takes a
 * separate path, as one coefficient of the monitor processor. Any of the hardware pointers may be
 * null, and the writes meant for it are then left out.
 */
#include "cMonitorManagerDriver.h"

#include "TBNetTrace.h"
#include "cChannelMapper.h"
#include "cFPGAInputProc.h"
#include "cFPGAMixProc.h"
#include "cFPGAMixer.h"
#include "cFPGAMonitorProc.h"
#include "cMonitorManager.h"
#include "processing/cCoeffLookup.h"

using namespace nMonitor;

namespace {

// Listen-point selector words per tap point 1 to 14: input processor, mix
// processor. 0 where the processor has no such tap.
const ULONG LISTEN_POINT_CODES[NUMBER_OF_MONITOR_POINTS][2] = {
    {0, 0},        // off (not written)
    {64, 16},      // post preamp
    {96, 32},      // post trim
    {352, 0},      // post gate
    {240, 0},      // post gate side chain
    {368, 64},     // post insert A
    {912, 608},    // post PEQ
    {1184, 2432},  // post compressor
    {1056, 2288},  // post compressor side chain
    {1200, 0},     // post insert B
    {0, 2128},     // post GEQ/PEQ
    {0, 0},        // post delay
    {16, 0},       // post AMM
    {16, 2464},    // pre/post fader
    {0, 2528},     // post limiter
};

} // namespace

cMonitorManagerDriver::cMonitorManagerDriver(cNonVolatileStorageManager& storage, cFPGAInputProc* inputProcessor,
                                             cFPGAMixProc* mixProcessor, cFPGAAudioProc* /*dynamicsProcessor*/,
                                             cFPGAMixer* mixer, cFPGAMonitorProc* monitorProcessor,
                                             cChannelMapper* channelMapper)
    : mInputProcessor(inputProcessor)
    , mMixProcessor(mixProcessor)
    , mMixer(mixer)
    , mMonitorProcessor(monitorProcessor)
    , mChannelMapper(channelMapper)
{
    // Gives the output a defined level, the coefficient for gain word 0, before the manager
    // exists.
    if (mMonitorProcessor)
        mMonitorProcessor->SetMonitorPFLUtilityCoef(0, MONITOR_LEVEL_COEFFICIENT, COEFF_LOOKUP.GetCoeffS1d23(0));
    // Created last because it receives this driver: the hardware pointers it can reach through it
    // are already set.
    mManager = new cMonitorManager(this, storage);
}

cMonitorManagerDriver::~cMonitorManagerDriver()
{
    // The manager is the only object owned here; the processors, mixer and router belong to the
    // caller.
    delete mManager;
}

ULONG cMonitorManagerDriver::ChannelCode(UBYTE channel)
{
    // The cast drops the bits shifted past the byte, which the right shift brings back at the
    // bottom. Channel 9 gives 32 | 1 = 33, and so the word 528.
    const UBYTE rotated = UBYTE((channel << 5) | (channel >> 3));
    return ULONG(rotated) * 16;
}

bool cMonitorManagerDriver::ListenPointCodes(eMonitorSourcePoint point, ULONG& inputCode, ULONG& mixCode)
{
    // The point is the row number of the table, so the range must be checked before indexing.
    // Point 6 gives 912 for the input and 608 for the mix processor. A processor without the tap
    // gets 0, and the result is still true.
    if (!IsListenPoint(point))
        return false;
    inputCode = LISTEN_POINT_CODES[point][0];
    mixCode = LISTEN_POINT_CODES[point][1];
    return true;
}

void cMonitorManagerDriver::NewMonitorSettings(eAudioChannelType type, UBYTE first, UBYTE second,
                                               eMonitorSourcePoint point, UBYTE bus)
{
    // A bus beyond the two would select slots that other listeners own;
    // nothing is written for it.
    if (bus >= NUMBER_OF_BUSES) {
        TRACE_ERR("PAFL Number out of range for listen: %d", int(bus));
        return;
    }
    const UBYTE listenSlots[2] = {UBYTE(2 * bus), UBYTE(2 * bus + 1)};

    // Off skips this block, so its type and channels don't matter; an unknown point skips it too
    // and ends at the error below.
    if (IsListenPoint(point)) {
        // Returns before anything is written, so the bus keeps listening to what it had.
        if (type == AUDIO_CHANNEL_NO_SENDS)
            return;
        if (type == AUDIO_CHANNEL_ZONE) {
            // The first channel goes to the even slot, the second to the odd one: bus 1 with
            // channels 1 and 8 writes 512 to slot 2 and 16 to slot 3.
            if (mMixProcessor) {
                mMixProcessor->WriteConstantsMemoryAsULONG(cFPGAMixProc::GetListenUnitPtr(listenSlots[0]),
                                                           ChannelCode(first));
                mMixProcessor->WriteConstantsMemoryAsULONG(cFPGAMixProc::GetListenUnitPtr(listenSlots[1]),
                                                           ChannelCode(second));
            }
        } else if (type == AUDIO_CHANNEL_INPUT) {
            if (mInputProcessor) {
                mInputProcessor->WriteConstantsMemoryAsULONG(cFPGAInputProc::GetListenUnitPtr(listenSlots[0]),
                                                             ChannelCode(first));
                mInputProcessor->WriteConstantsMemoryAsULONG(cFPGAInputProc::GetListenUnitPtr(listenSlots[1]),
                                                             ChannelCode(second));
            }
        } else {
            TRACE_ERR("Unknown Channel Type %u", unsigned(type));
            // Leaves before the router and mixer are touched, so an unknown type can't switch a
            // listen on.
            return;
        }
    }

    if (point == MONITOR_OFF) {
        ClearFPGAProcessorListenPoints(bus);
        if (mChannelMapper)
            mChannelMapper->MonitorInputsFromSilence();
        return;
    }

    ULONG inputCode = 0;
    ULONG mixCode = 0;
    if (!ListenPointCodes(point, inputCode, mixCode)) {
        TRACE_ERR("Unknown Monitor Select Type %d", int(point));
        return;
    }

    if (type == AUDIO_CHANNEL_ZONE) {
        if (mChannelMapper)
            mChannelMapper->MonitorInputsFromMixProcListens();
        if (mMixProcessor)
            for (UBYTE slot : listenSlots)
                mMixProcessor->WriteConstantsMemoryAsULONG(cFPGAMixProc::GetListenPointPtr(slot), mixCode);
        if (mMixer)
            for (UBYTE slot : listenSlots)
                mMixer->SetListenOn(slot, LISTEN_SOURCE_1);
    } else if (type == AUDIO_CHANNEL_INPUT) {
        if (mChannelMapper)
            mChannelMapper->MonitorInputsFromInputProcListens();
        if (mInputProcessor)
            for (UBYTE slot : listenSlots)
                mInputProcessor->WriteConstantsMemoryAsULONG(cFPGAInputProc::GetListenPointPtr(slot), inputCode);
        if (mMixer)
            for (UBYTE slot : listenSlots)
                mMixer->SetListenOn(slot, LISTEN_SOURCE_0);
    }
}

void cMonitorManagerDriver::ClearFPGAProcessorListenPoints(UBYTE bus)
{
    if (bus >= NUMBER_OF_BUSES) {
        TRACE_ERR("PAFLNumber Out of Range: %d", int(bus));
        return;
    }
    if (!mMixer)
        return;
    // Only the mixer listens close. The selectors in the processors keep their values until the
    // next listen point overwrites them.
    mMixer->SetListenOff(UBYTE(2 * bus));
    mMixer->SetListenOff(UBYTE(2 * bus + 1));
}

void cMonitorManagerDriver::SetMonitorLevel(SWORD level, bool mute)
{
    // Mute and levels at or below GAIN_OFF bypass the lookup and write 0. The level isn't
    // remembered here, so unmuting takes another call with the wanted level.
    const ULONG coefficient = (mute || level <= GAIN_OFF) ? 0 : COEFF_LOOKUP.GetCoeffS1d23(level);
    if (mMonitorProcessor)
        mMonitorProcessor->SetMonitorPFLUtilityCoef(0, MONITOR_LEVEL_COEFFICIENT, coefficient);
}
