/*
 * Keeps the router's channel map, in which a destination slot names the source port, channel and
 * gain coefficient that feed it. Patch tables held in storage choose the audio sources; they
 * arrive one by one in messages or together in a status blob, and entries that differ from the
 * stored ones are resolved through ConfigurePatchBay and UpdateEntry. Fixed routing, monitor and
 * side-chain selections write further slots directly. Changed slots and coefficients are marked
 * dirty under a mutex. Changes to inputs and insert returns also leave link work waiting, which
 * QueueWaitingLinks hands to the system builder, at once or on a later tick.
 */
#include "cChannelMapper.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "cSystemBuilder.h"
#include "processing/cCoeffLookup.h"

#include <cstdio>
#include <cstring>

using RouterStructures::sChannelMap;

cInsertAssignmentListener::~cInsertAssignmentListener() = default;

namespace {

// A table's message method is this base plus the table number, so table 4 is patched and reported
// with method 0x1004.
constexpr UWORD TABLE_BASE = 0x1000;

// Places one patch table in the channel map: entry i feeds the slot at (first slot of mPort) +
// mFirstChannel + i. mFirstChannel counts destination slots within the port's stretch of the
// sequence; it says nothing about the source.
struct sTableLayout {
    int mEntries;
    UBYTE mPort;
    UWORD mFirstChannel;
};

// The table number indexes this array, the message methods and the status blob alike, so
// reordering rows changes all three. Rows on one port must not overlap each other or the slots
// written elsewhere: on INPUT_PROCESSOR_PORT the tables take 128-191, 512-575 and 896-959, delay
// returns 0-63, and side chains 256-319, 384-447, 640-703 and 768-831.
const sTableLayout TABLES[cChannelMapper::NUMBER_OF_TABLES] = {
    {64, cChannelMapper::INPUT_PROCESSOR_PORT, 128},  {64, cChannelMapper::INPUT_PROCESSOR_PORT, 512},
    {64, cChannelMapper::INPUT_PROCESSOR_PORT, 896},  {64, cChannelMapper::MIX_PROCESSOR_PORT, 192},
    {12, cChannelMapper::UNIT_OUTPUTS_PORT, 0},       {4, cChannelMapper::SERIAL_IO_PORT, 0},
    {128, cChannelMapper::IO_MODULE_PORT, 0},         {128, cChannelMapper::SB_PORT, 0},
    {256, cChannelMapper::AEC_PORT, 0}};

// Coefficient pairs: gain, then its negative.
constexpr int LOCAL_INPUT_COEFFICIENTS = 2;
// The ranges adjoin: pair 0 is unity, the 12 local inputs use coefficients 2 to 25, the 128 tandem
// inputs 26 to 281 and the 128 IO port inputs 282 to 537. A change to one count moves the bases
// after it.
constexpr int TANDEM_INPUT_COEFFICIENTS = 26;
constexpr int IO_PORT_INPUT_COEFFICIENTS = 282;

// Makes an entry at unity gain: coefficient 0 holds plus one, and the gain setters below start at
// pair 1, so they do not disturb it.
sChannelMap Entry(UBYTE port, UWORD channel, bool mute = false)
{
    sChannelMap e;
    e.mCoefficientIndex = 0;
    e.mMute = mute;
    e.mInvert = false;
    e.mSourcePort = port;
    e.mSourceChannel = channel;
    return e;
}

} // namespace

// The order decides the slot numbers: UNIT_OUTPUTS_PORT starts at slot 0, SERIAL_IO_PORT at 18,
// INPUT_PROCESSOR_PORT at 22 and MIXER_PORT at 1046. The two MIXER_PORT blocks must stay adjacent,
// because ConfigureMixerInputs reaches the second one at 256 past the first. Together the blocks
// need 2774 slots.
const sSequenceRAMEntry cChannelMapper::mSequenceRAMDefinition[SEQUENCE_BLOCKS] = {
    {UNIT_OUTPUTS_PORT, 0, 18, 1},       {SERIAL_IO_PORT, 0, 4, 1},      {INPUT_PROCESSOR_PORT, 0, 1024, 1},
    {MIXER_PORT, 0, 256, 1},             {MIXER_PORT, 256, 256, 1},      {SB_PORT, 0, 128, 1},
    {IO_MODULE_PORT, 0, 128, 1},         {MIX_PROCESSOR_PORT, 0, 384, 1}, {DELAY_UNIT_PORT, 0, 256, 1},
    {MONITOR_PROCESSOR_PORT, 0, 64, 1},  {AEC_PORT, 0, 256, 1}};

// A number outside the tables has size 0, so a loop bounded by it does nothing.
int cChannelMapper::TableSize(int table)
{
    return table >= 0 && table < NUMBER_OF_TABLES ? TABLES[table].mEntries : 0;
}

// Adds up the wire sizes of the tables before this one. Byte 0 of the status blob is its version,
// so table 0 starts at 1 and table 2 at 1 + (64 + 64) x WIRE_SIZE. A number past the last table
// gives the length of the whole blob.
int cChannelMapper::TableOffset(int table)
{
    int offset = 1;
    for (int t = 0; t < table && t < NUMBER_OF_TABLES; ++t)
        offset += TABLES[t].mEntries * sAudioSource::WIRE_SIZE;
    return offset;
}

// Builds the sequence and an empty map, then obtains the tables, then resolves them into the map.
// Resolving reads mPortFirstIndex, the table contents and the output polarity, so it has to follow
// all three. QueueWaitingLinks comes last because resolving the input table marks its
// gain-tracking links as waiting.
cChannelMapper::cChannelMapper(cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration,
                               cInsertAssignmentListener* audioCore)
    // Ticked only while link work waits (RequestTick).
    : cNetObject("Channel Mapper", NUMBER_OF_TABLES, true, false)
    , mConfiguration(configuration)
    , mAudioCore(audioCore)
{
    // The sequence: each used slot is ((port x 2048) + channel) with bit 15
    // set; the rest of the sequence memory holds 0.
    std::memset(mSequence, 0, sizeof mSequence);
    // 0xFFFF marks a port that has no slots; GetChannelMapIndex tests for it.
    for (auto& first : mPortFirstIndex)
        first = 0xFFFF;
    int slot = 0;
    for (const sSequenceRAMEntry& block : mSequenceRAMDefinition) {
        // Only the first block of a port sets its start, so later blocks of the same port are
        // reached by an offset from there.
        if (mPortFirstIndex[block.mPortNumber] == 0xFFFF)
            mPortFirstIndex[block.mPortNumber] = UWORD(slot);
        for (int k = 0; k < block.mNumberOfElements; ++k, ++slot) {
            if (slot >= MAP_SIZE) {
                TRACE_ERR("ChannelMap size exceeded!");
                continue;
            }
            const int channel = block.mStartChannel + k * block.mStep;
            // Port 2, channel 5 gives 2 x 2048 + 5 = 4101, and with bit 15 set 36869. The
            // exclusive-or sets that bit only while the port number stays below 16 and the channel
            // below 2048.
            mSequence[slot] = UWORD(((block.mPortNumber * 2048) + channel) ^ 0x8000);
        }
    }
    for (int i = 0; i < MAP_SIZE; ++i) {
        mChannelMap[i] = sChannelMap();
        mEntryDirty[i] = false;
    }
    for (int i = 0; i < NUMBER_OF_COEFFICIENTS; ++i) {
        mCoefficients[i] = (i & 1) ? COEFFICIENT_MINUS_ONE : COEFFICIENT_PLUS_ONE;
        // Coefficients start dirty, whereas a map entry becomes dirty only once a value different
        // from the empty entry is written to it.
        mCoefficientDirty[i] = true;
    }
    mCoefficientsDirty = true;

    // The sentinels are allocated first and last so that they enclose the tables in allocation
    // order; a table added later belongs between them.
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    for (int t = 0; t < NUMBER_OF_TABLES; ++t)
        mTables[t] = static_cast<sAudioSource*>(storage.AllocateBBSRAM(TABLES[t].mEntries * sizeof(sAudioSource)));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));

    mOutputPolarity = new cOutputPolarity("Output Socket Polarity", storage, this);

    if (!storage.AreSentinelsCorrect(mBeginSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END,
                                     "Channel Mapper")) {
        // The defaults are written before the sentinels, so a stop before the sentinel writes
        // leaves them wrong and the defaults are made again at the next start.
        ConfigureDefaultMap();
        *mBeginSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    }
    for (int t = 0; t < NUMBER_OF_TABLES; ++t)
        ResolveTable(t);
    ConfigureFixedRouting();
    QueueWaitingLinks();
}

cChannelMapper::~cChannelMapper()
{
    Unregister();
    delete mOutputPolarity;
}

// ---------------------------------------------------------------------------
// Router image

UWORD cChannelMapper::GetChannelMapIndex(UBYTE port) const
{
    // For an unknown port the result is MAP_SIZE. Callers add their offset to it, and UpdateEntry
    // then drops the write because the index is out of range.
    if (port <= DEFAULT_PORT && mPortFirstIndex[port] != 0xFFFF)
        return mPortFirstIndex[port];
    TRACE_ERR("ChannelMapperPort %d, Not found!", int(port));
    return MAP_SIZE;
}

// Writes a slot only if its value differs, so repeating the same routing does not mark it dirty
// again. The entry and its marks change under mMapMutex, which GetChannelMap and IsEntryDirty also
// take, so neither can read a half-written slot.
void cChannelMapper::UpdateEntry(UWORD index, const sChannelMap& entry)
{
    if (index >= MAP_SIZE)
        return;
    // Only this thread writes entries, so the comparison needs no lock.
    if (mChannelMap[index] == entry)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMapMutex);
    mChannelMap[index] = entry;
    mEntryDirty[index] = true;
    mMapDirty = true;
}

void cChannelMapper::SetChannelMap(UWORD index, const sChannelMap& entry)
{
    UpdateEntry(index, entry);
}

// Turns an audio source into a router entry: the switch picks a block of source channels and a
// position within it, silence replaces whatever was picked, and a range check precedes the write.
// Sources that are unavailable become muted entries, but a number outside its block is traced and
// leaves the slot as it was.
void cChannelMapper::ConfigurePatchBay(const sAudioSource& source, UWORD index, UBYTE offset, bool invert)
{
    const ULONG type = source.mSourceType;
    int number = source.mSourceNumber;
    // The offset moves a source along its kind, so mixer output 5 with offset 2 becomes 7. A
    // signal generator number is taken as given.
    if (type != SIGNAL_GENERATOR_SOURCE && type != NO_SOURCE)
        number += offset;

    sRouterSource block{DEFAULT_PORT, 0, 1};
    int within = 0;
    int coefficient = 0;
    bool silent = false;
    // For kinds whose number is directly the position in one block; the other cases work out block
    // and position themselves.
    auto put = [&](UWORD port, UWORD first, UWORD count) {
        block = {port, first, count};
        within = number;
    };

    switch (type) {
    case LOCAL_INPUT_SOURCE:
        if (number > 11) {
            // Two groups of six; a third group does not exist.
            TRACE_ERR("Source number out of range, AudioSource.mSourceType = %d, InputSource.mPortNumber = %d, "
                      "AudioSource.mSourceNumber = %d, InputSource.mNumberOfElements = %d",
                      int(type), int(UNIT_INPUTS_PORT), number, 6);
            return;
        }
        // Local inputs come in groups of six whose first channels lie 8 apart. Number 7 gives
        // start 8 and position 1, so channel 9, with coefficient 2 + 2 x 7 = 16.
        block = {UNIT_INPUTS_PORT, UWORD(number / 6 * 8), 6};
        within = number % 6;
        coefficient = LOCAL_INPUT_COEFFICIENTS + 2 * number;
        break;
    case NO_SOURCE:
        if (number != 0)
            TRACE_NOTIF("Forcing Muted audio source to 0 from %d", number);
        silent = true;
        break;
    case MIXER_OUTPUT_SOURCE: put(MIXER_PORT, 0, 64); break;
    case INPUT_DIRECT_OUT_SOURCE: put(INPUT_PROCESSOR_PORT, 512, 64); break;
    case PLAYBACK_SOURCE: put(SERIAL_IO_PORT, 0, 4); break;
    case SIGNAL_GENERATOR_SOURCE: put(MONITOR_PROCESSOR_PORT, 0, 8); break;
    case AEC_OUTPUT_SOURCE: put(AEC_PORT, 0, 256); break;
    case IO_PORT_INPUT_SOURCE:
        put(IO_MODULE_PORT, 0, 128);
        coefficient = IO_PORT_INPUT_COEFFICIENTS + 2 * number;
        break;
    case TANDEM_INPUT_SOURCE:
        put(SB_PORT, 0, 128);
        coefficient = TANDEM_INPUT_COEFFICIENTS + 2 * number;
        break;
    case ZONE_SOURCE:
        // A zone beyond the present configuration is muted rather than refused. The table keeps
        // the choice, so resolving it again after a configuration change can bring the zone back.
        if (number < mConfiguration.GetNumberOfZones())
            put(MIX_PROCESSOR_PORT, 640, 64);
        else
            silent = true;
        break;
    case XOVER_WAY_SOURCE: {
        // GetSourceForXOver overwrites the number with a mix number, so it gets a copy; the stored
        // table entry has to keep its zone and way.
        sAudioSource way = source;
        way.mSourceNumber = UWORD(number);
        block = GetSourceForXOver(way);
        if (block.mPortNumber == DEFAULT_PORT)
            silent = true;
        else
            within = way.mSourceNumber;
        break;
    }
    case MONITOR_OUT_SOURCE:
        // Even numbers lie in the block at 8 and odd ones in the block at 16: number 2 gives
        // channel 9, number 3 gives channel 17.
        block = {MONITOR_PROCESSOR_PORT, UWORD(number & 1 ? 16 : 8), 8};
        within = number / 2;
        break;
    case INPUT_INSERT_A_SEND_SOURCE: put(INPUT_PROCESSOR_PORT, 256, 64); break;
    case INPUT_INSERT_B_SEND_SOURCE: put(INPUT_PROCESSOR_PORT, 384, 64); break;
    case ZONE_INSERT_SEND_SOURCE: put(MIX_PROCESSOR_PORT, 128, 64); break;
    case NOT_IMPLEMENTED_SOURCE:
        TRACE_NOTIF("Audio Source Type NYI - %d", int(type));
        silent = true;
        break;
    default:
        silent = true;
        break;
    }
    if (silent) {
        // Drops any coefficient chosen above, so a muted entry has the same content whatever
        // source led to it, apart from inversion.
        block = {DEFAULT_PORT, 0, 1};
        within = 0;
        coefficient = 0;
    }
    if (within >= block.mNumberOfElements) {
        TRACE_ERR("Source number out of range, AudioSource.mSourceType = %d, InputSource.mPortNumber = %d, "
                  "AudioSource.mSourceNumber = %d, InputSource.mNumberOfElements = %d",
                  int(type), int(block.mPortNumber), number, int(block.mNumberOfElements));
        return;
    }
    sChannelMap entry;
    // The odd member of a pair holds the negative gain, so inverting means adding 1: local input 7
    // moves from coefficient 16 to 17, and a source without a gain of its own from 0 to 1.
    entry.mCoefficientIndex = UWORD(coefficient + (invert ? 1 : 0));
    entry.mMute = silent;
    entry.mInvert = invert;
    entry.mSourcePort = UBYTE(block.mPortNumber);
    entry.mSourceChannel = UWORD(block.mStartChannel + within);
    UpdateEntry(index, entry);
}

// Source i goes to slot firstIndex + i, with the same offset for the whole run. A null invert
// array means that no entry is inverted.
void cChannelMapper::ConfigurePatchBay(const sAudioSource* sources, int count, UWORD firstIndex, UBYTE offset,
                                       const bool* invert)
{
    for (int i = 0; i < count; ++i)
        ConfigurePatchBay(sources[i], UWORD(firstIndex + i), offset, invert ? invert[i] : false);
}

// On success the source's number becomes the mix number, which the caller uses as the position in
// the returned block. DEFAULT_PORT tells the caller that the zone or way is not configured, and
// the number is then left alone.
sRouterSource cChannelMapper::GetSourceForXOver(sAudioSource& source) const
{
    // The high byte is the zone and the low byte the way, so 0x0201 means zone 2, way 1. The zone
    // is tested first because it indexes mXOverWays.
    const int zone = source.mSourceNumber >> 8;
    const int way = source.mSourceNumber & 0xFF;
    if (zone >= mConfiguration.GetNumberOfZones() || way >= mConfiguration.mXOverWays[zone])
        return {DEFAULT_PORT, 0, 1};
    source.mSourceNumber = mConfiguration.GetMixNumberForXOver(UBYTE(zone), UBYTE(way));
    return {MIX_PROCESSOR_PORT, 640, 64};
}

void cChannelMapper::ConfigureFixedRouting()
{
    ConfigureMixerInputs();
    ConfigureMixChannelInputs();
    ConfigureDelays();
}

void cChannelMapper::ConfigureMixerInputs()
{
    const UWORD mixer = GetChannelMapIndex(MIXER_PORT);
    for (int i = 0; i < 64; ++i)
        for (int k = 0; k < 4; ++k) {
            // A channel fills four neighbouring slots in both mixer blocks: for i = 5,
            // input-processor channel 5 feeds slots 20 to 23 and mix-processor channel 773 feeds
            // slots 276 to 279.
            UpdateEntry(UWORD(mixer + 4 * i + k), Entry(INPUT_PROCESSOR_PORT, UWORD(i)));
            UpdateEntry(UWORD(mixer + 256 + 4 * i + k), Entry(MIX_PROCESSOR_PORT, UWORD(768 + i)));
        }
}

void cChannelMapper::ConfigureMixChannelInputs()
{
    const UWORD mix = GetChannelMapIndex(MIX_PROCESSOR_PORT);
    for (int c = 0; c < 64; ++c)
        UpdateEntry(UWORD(mix + 128 + c), Entry(MIXER_PORT, UWORD(c)));
}

// Routes input and mix channels out to the delay unit and back. The delay channels are used in
// runs of 32 with gaps of 32 between them, so the upper half of each set of 64 is shifted by 32,
// and the outward and return formulas must change together.
void cChannelMapper::ConfigureDelays()
{
    const UWORD delay = GetChannelMapIndex(DELAY_UNIT_PORT);
    const UWORD input = GetChannelMapIndex(INPUT_PROCESSOR_PORT);
    const UWORD mix = GetChannelMapIndex(MIX_PROCESSOR_PORT);
    for (int c = 0; c < 32; ++c)
        UpdateEntry(UWORD(delay + c), Entry(INPUT_PROCESSOR_PORT, UWORD(128 + c)));
    for (int c = 64; c < 96; ++c)
        UpdateEntry(UWORD(delay + c), Entry(INPUT_PROCESSOR_PORT, UWORD(160 + (c - 64))));
    // The return path of the two loops above. Input-processor channel 168 feeds delay 72, and slot
    // 40 reads delay 40 + 32 = 72.
    for (int c = 0; c < 64; ++c)
        UpdateEntry(UWORD(input + c), Entry(DELAY_UNIT_PORT, UWORD(c < 32 ? c : c + 32)));
    for (int c = 128; c < 160; ++c)
        UpdateEntry(UWORD(delay + c), Entry(MIX_PROCESSOR_PORT, UWORD(c - 128)));
    // Mix channel 40 feeds delay 200, since 200 - 160 = 40, and the loop below has mix slot 40
    // read delay 160 + 40 = 200.
    for (int c = 192; c < 224; ++c)
        UpdateEntry(UWORD(delay + c), Entry(MIX_PROCESSOR_PORT, UWORD(c - 160)));
    for (int c = 0; c < 64; ++c)
        UpdateEntry(UWORD(mix + c), Entry(DELAY_UNIT_PORT, UWORD(c < 32 ? 128 + c : 160 + c)));
}

// Left goes to monitor slots 16, 0 and 1, right to 24, 2 and 3, so changing the monitor source
// always replaces all six.
void cChannelMapper::SetMonitorInputs(const sChannelMap& left, const sChannelMap& right)
{
    const UWORD monitor = GetChannelMapIndex(MONITOR_PROCESSOR_PORT);
    for (int channel : {16, 0, 1})
        UpdateEntry(UWORD(monitor + channel), left);
    for (int channel : {24, 2, 3})
        UpdateEntry(UWORD(monitor + channel), right);
}

void cChannelMapper::MonitorInputsFromInputProcListens()
{
    SetMonitorInputs(Entry(INPUT_PROCESSOR_PORT, 96), Entry(INPUT_PROCESSOR_PORT, 224));
}

void cChannelMapper::MonitorInputsFromMixProcListens()
{
    SetMonitorInputs(Entry(MIX_PROCESSOR_PORT, 64), Entry(MIX_PROCESSOR_PORT, 192));
}

void cChannelMapper::MonitorInputsFromSilence()
{
    // The mute flag makes the silence; the port and channel merely complete the entry.
    SetMonitorInputs(Entry(MIXER_PORT, 0, true), Entry(MIXER_PORT, 0, true));
}

// Feeds the left and right key slots of one channel from a source channel. For the compressor of
// input 3 keyed from stereo zone 10, slots 643 and 771 of the input processor take mix-processor
// channels 778 and 779. A mono source feeds the same channel to both keys.
bool cChannelMapper::SetSideChainSelect(bool compressor, eAudioChannelType channelType, UBYTE channel,
                                        eAudioChannelType sourceType, UBYTE sourceChannel)
{
    UBYTE port;
    UWORD base;
    bool stereo;
    if (sourceType == AUDIO_CHANNEL_INPUT) {
        port = INPUT_PROCESSOR_PORT;
        base = 0;
        // The mask keeps this lookup within 64 channels, because sourceChannel is range-checked
        // only further down, ahead of the first write.
        stereo = mConfiguration.IsInputStereo(sourceChannel & 63);
    } else if (sourceType == AUDIO_CHANNEL_ZONE) {
        if (sourceChannel >= mConfiguration.GetNumberOfZones())
            return false;
        port = MIX_PROCESSOR_PORT;
        base = 768;
        stereo = mConfiguration.IsZoneStereo(sourceChannel & 63);
    } else {
        TRACE_ERR("SetSideChainSelect called using source eAudioChannelType of %d, which is unsupported as a "
                  "sidechain",
                  int(sourceType));
        return false;
    }

    if ((channelType == AUDIO_CHANNEL_INPUT || channelType == AUDIO_CHANNEL_ZONE) && channel >= 64) {
        // Every kind with keys has 64 channels; there is no slot past them.
        TRACE_ERR("SetSideChainSelect: channel %d of eAudioChannelType %d out of range", int(channel),
                  int(channelType));
        return false;
    }
    UWORD left;
    UWORD right;
    if (channelType == AUDIO_CHANNEL_INPUT) {
        const UWORD first = GetChannelMapIndex(INPUT_PROCESSOR_PORT);
        left = UWORD(first + (compressor ? 640 : 256) + channel);
        right = UWORD(first + (compressor ? 768 : 384) + channel);
    } else if (channelType == AUDIO_CHANNEL_ZONE) {
        if (!compressor) {
            TRACE_ERR("Attempting to set gate sidechain in Mix Channel. Compressor: %d", 0);
            return false;
        }
        const UWORD first = GetChannelMapIndex(MIX_PROCESSOR_PORT);
        // The two key runs for zones follow directly on the zone insert returns, which occupy 192
        // to 255 of this port.
        left = UWORD(first + 256 + channel);
        right = UWORD(first + 320 + channel);
    } else {
        TRACE_ERR("SetSideChainSelect called using eAudioChannelType of %d, which has no sidechain-related "
                  "functionality",
                  int(channelType));
        return false;
    }

    if (sourceChannel >= 64) {
        TRACE_ERR("Source number out of range, InputSource.mPortNumber = %d, SourceChannelNumber = %d, "
                  "InputSource.mNumberOfElements = %d",
                  int(port), int(sourceChannel), 64);
        return false;
    }
    UpdateEntry(left, Entry(port, UWORD(base + sourceChannel)));
    if (stereo) {
        if (sourceChannel > 62) {
            TRACE_ERR("Source number out of range, InputSource.mPortNumber = %d, SourceChannelNumber = %d, "
                      "InputSource.mNumberOfElements = %d",
                      int(port), int(sourceChannel), 64);
            return false;
        }
        // The right key takes the channel after the given one, so the caller has to name the left
        // channel of a stereo pair.
        UpdateEntry(right, Entry(port, UWORD(base + sourceChannel + 1)));
    } else {
        UpdateEntry(right, Entry(port, UWORD(base + sourceChannel)));
    }
    return true;
}

// Stores the gain at first and its negative at first + 1, so first must be the even start of a
// pair. Comparing one value is enough because the other is derived from it. Both change under a
// single lock, together with their dirty marks.
void cChannelMapper::SetInputGainPair(int first, GAIN gain)
{
    std::lock_guard<std::recursive_mutex> lock(mCoefficientMutex);
    const ULONG value = COEFF_LOOKUP.GetCoeffS4d27(gain);
    if (mCoefficients[first] == value)
        return;
    mCoefficients[first] = value;
    mCoefficients[first + 1] = ULONG(-SLONG(value));
    mCoefficientDirty[first] = true;
    mCoefficientDirty[first + 1] = true;
    mCoefficientsDirty = true;
}

void cChannelMapper::SetUnitInputGain(UBYTE input, GAIN gain)
{
    if (input >= 12) {
        TRACE_ERR("SetUnitInputGain: input %d out of range", int(input));
        return;
    }
    // This must give the index that ConfigurePatchBay chooses: input 3 has coefficients 8 and 9.
    // Entries refer to the coefficient by index, so a gain change needs no new map entry.
    SetInputGainPair(LOCAL_INPUT_COEFFICIENTS + 2 * input, gain);
}

void cChannelMapper::SetSBInputGain(UBYTE input, GAIN gain)
{
    if (input >= 128) {
        TRACE_ERR("SetSBInputGain: input %d out of range", int(input));
        return;
    }
    // Tandem input 5 has coefficients 36 and 37, again as chosen in ConfigurePatchBay.
    SetInputGainPair(TANDEM_INPUT_COEFFICIENTS + 2 * input, gain);
}

void cChannelMapper::SetPortBLariatInputGain(UBYTE, GAIN)
{
    TRACE("SetPortBLariatInputGain(...) - NYI");
}

// Returns a copy made under the lock, so the caller's value stays fixed while the map changes. An
// index past the end wraps round.
sChannelMap cChannelMapper::GetChannelMap(UWORD index) const
{
    std::lock_guard<std::recursive_mutex> lock(mMapMutex);
    return mChannelMap[index % MAP_SIZE];
}

bool cChannelMapper::IsEntryDirty(UWORD index) const
{
    std::lock_guard<std::recursive_mutex> lock(mMapMutex);
    return mEntryDirty[index % MAP_SIZE];
}

ULONG cChannelMapper::GetCoefficient(int index) const
{
    std::lock_guard<std::recursive_mutex> lock(mCoefficientMutex);
    return mCoefficients[index % NUMBER_OF_COEFFICIENTS];
}

// ---------------------------------------------------------------------------
// Patch tables

bool cChannelMapper::Inverted(int table, int entry) const
{
    if (!mOutputPolarity)
        return false;
    // The polarity flags form one run: local outputs, then tandem outputs, then IO port outputs.
    // The remaining tables are not inverted.
    switch (table) {
    case LOCAL_OUTPUTS: return mOutputPolarity->GetFlag(entry);
    case TANDEM_OUTPUTS: return mOutputPolarity->GetFlag(cOutputPolarity::LOCAL_OUTPUTS + entry);
    case IO_PORT_OUTPUTS:
        return mOutputPolarity->GetFlag(cOutputPolarity::LOCAL_OUTPUTS + cOutputPolarity::TANDEM_OUTPUTS + entry);
    default: return false;
    }
}

// Recomputes one slot from the stored entry, its polarity and the current configuration; it does
// not alter the table. For inputs it only marks link work as waiting, so a caller that can reach
// the input table must see that QueueWaitingLinks runs afterwards.
void cChannelMapper::ResolveTableEntry(int table, int entry)
{
    const sTableLayout& t = TABLES[table];
    ConfigurePatchBay(mTables[table][entry], UWORD(GetChannelMapIndex(t.mPort) + t.mFirstChannel + entry), 0,
                      Inverted(table, entry));
    if (table == INPUT_SOURCES)
        mLinkWorkWaiting[INPUT_SOURCES] = true;
}

void cChannelMapper::ResolveTable(int table)
{
    for (int i = 0; i < TABLES[table].mEntries; ++i)
        ResolveTableEntry(table, i);
}

// Takes over the entries that differ and resolves just those. The caller must have checked that
// records holds the whole table. The result tells whether anything changed, which SetStatus uses
// to decide whether to inform other objects.
bool cChannelMapper::ApplyTable(int table, const UBYTE* records)
{
    bool changed = false;
    for (int i = 0; i < TABLES[table].mEntries; ++i) {
        const sAudioSource received = sAudioSource::FromWire(records + sAudioSource::WIRE_SIZE * i);
        sAudioSource& stored = mTables[table][i];
        if (received == stored)
            continue;
        stored.mSourceType = received.mSourceType;
        stored.mSourceNumber = received.mSourceNumber;
        changed = true;
        ResolveTableEntry(table, i);
    }
    // Done once after the loop, when the table is complete, rather than once per changed entry.
    if (changed)
        InsertFollowUp(table);
    return changed;
}

// Tables other than the insert returns are ignored, which lets FixPair call this for the input
// table too.
void cChannelMapper::AssignInsert(int table, int entry, bool assigned)
{
    if (!mAudioCore)
        return;
    switch (table) {
    case INSERT_A_RETURNS: mAudioCore->AssignInputInsert1(UBYTE(entry), assigned); break;
    case INSERT_B_RETURNS: mAudioCore->AssignInputInsert2(UBYTE(entry), assigned); break;
    case ZONE_INSERT_RETURNS: mAudioCore->AssignZoneInsert(UBYTE(entry), assigned); break;
    default: break;
    }
}

void cChannelMapper::InsertFollowUp(int table)
{
    if (table != INSERT_A_RETURNS && table != INSERT_B_RETURNS && table != ZONE_INSERT_RETURNS)
        return;
    // Reports each entry of the table, changed or not: an insert counts as assigned when its
    // return has a source.
    for (int i = 0; i < TABLES[table].mEntries; ++i)
        AssignInsert(table, i, mTables[table][i].mSourceType != NO_SOURCE);
    mLinkWorkWaiting[table] = true;
}

void cChannelMapper::LinkInsertMicPres(int table)
{
    for (int i = 0; i < TABLES[table].mEntries; ++i) {
        const sAudioSource& source = mTables[table][i];
        if (source.mSourceType == NO_SOURCE)
            continue;
        // Linked with sync and at once unlinked: the input's mic-pre
        // parameters take the zero-dB object's values once.
        LinkMicPreToZerodB(source, false);
        LinkMicPreToZerodB(source, true);
    }
}

void cChannelMapper::NoteLinksQueued(int table)
{
    if (!gSystemBuilder)
        return;
    // Taken after the table's commands were added, so the count includes them. They have all left
    // the queue once the number of departed commands reaches this ticket.
    mLinksTicket[table] = gSystemBuilder->GetNumberOfRequestedLinks();
    mLinksQueued[table] = true;
}

bool cChannelMapper::LinksStillQueued(int table) const
{
    // Commands leave the builder's queue in order (made, dropped or
    // aborted): requested - queued of them have gone. On the syscall thread
    // under the dispatch lock the two counts stand still.
    if (!mLinksQueued[table] || !gSystemBuilder)
        return false;
    const ULONG gone = gSystemBuilder->GetNumberOfRequestedLinks()
                       - ULONG(gSystemBuilder->GetNumberOfQueuedCommands());
    // With ticket 10, 12 requested and 5 queued, 7 have gone and 7 - 10 = -3 means still queued;
    // with 2 queued, 10 have gone and the result is 0. The signed difference keeps this right when
    // the counter wraps.
    return SLONG(gone - mLinksTicket[table]) < 0;
}

bool cChannelMapper::IsLinkWorkWaiting() const
{
    for (bool waiting : mLinkWorkWaiting)
        if (waiting)
            return true;
    return false;
}

// Hands waiting link work to the system builder, at most one batch per table in its queue. Since
// the waiting mark is a single flag and the work reads the tables as they are now, several changes
// made during a wait end in one batch for the latest state.
void cChannelMapper::QueueWaitingLinks()
{
    bool stillWaiting = false;
    for (int table : {INPUT_SOURCES, INSERT_A_RETURNS, INSERT_B_RETURNS, ZONE_INSERT_RETURNS}) {
        if (!mLinkWorkWaiting[table])
            continue;
        if (LinksStillQueued(table)) {
            stillWaiting = true;
            continue;
        }
        // Cleared before the work, which uses the present table contents; a later change sets it
        // again.
        mLinkWorkWaiting[table] = false;
        // Comparing the count before and after shows whether this table really added commands.
        const ULONG before = gSystemBuilder ? gSystemBuilder->GetNumberOfRequestedLinks() : 0;
        if (table == INPUT_SOURCES) {
            for (int channel = 0; channel < TABLES[INPUT_SOURCES].mEntries; ++channel)
                UpdateGainTrackingLink(channel);
        } else {
            LinkInsertMicPres(table);
        }
        // A kind that queued nothing holds nothing back.
        if (gSystemBuilder && gSystemBuilder->GetNumberOfRequestedLinks() != before)
            NoteLinksQueued(table);
    }
    if (stillWaiting)
        RequestTick();
}

void cChannelMapper::ActionTick()
{
    QueueWaitingLinks();
    // Ticks go on until no table waits; QueueWaitingLinks asks for them again when it has to hold
    // something back.
    if (!IsLinkWorkWaiting())
        IdleUntilTickRequested();
}

// Builds the name that serves as a link path for an analogue input. It returns false, with name
// untouched, for other source kinds and for numbers beyond their range.
bool cChannelMapper::GetAnalogueInputName(const sAudioSource& source, char* name, size_t size)
{
    const char* format = nullptr;
    if (source.mSourceType == LOCAL_INPUT_SOURCE && source.mSourceNumber <= 11)
        format = "Unit Analogue Input, Number %02d";
    else if (source.mSourceType == IO_PORT_INPUT_SOURCE && source.mSourceNumber <= 127)
        format = "Port B Analogue Input, Number %02d";
    else if (source.mSourceType == TANDEM_INPUT_SOURCE && source.mSourceNumber <= 127)
        format = "Unit Tandem Analogue Input, Number %02d";
    if (!format)
        return false;
    // Numbers count from 0 but names from 1, so source 0 becomes 01 and source 127 becomes 128.
    std::snprintf(name, size, format, int(source.mSourceNumber) + 1);
    return true;
}

void cChannelMapper::LinkMicPreToZerodB(const sAudioSource& source, bool remove)
{
    char name[sParameterLinkingCommand::PATH_SIZE];
    if (!gSystemBuilder || !GetAnalogueInputName(source, name, sizeof name))
        return;
    // Pairs of source and destination parameter. The second and third numbers differ between the
    // two sides, so neither column can be derived from the other by a fixed step.
    static const UWORD LINKS[3][2] = {{0x1000, 0x1001}, {0x1001, 0x1003}, {0x1002, 0x1004}};
    for (const auto& link : LINKS) {
        sParameterLinkingCommand command;
        command.SetSourcePath("Zero dB Mic-Pre");
        command.SetDestinationPath(name);
        command.mSourceParameter = link[0];
        command.mDestinationParameter = link[1];
        command.mSync = true;
        command.mRemove = remove;
        // A Port B or Tandem input exists only with its card or expander.
        command.mLinkFailedCallback = TraceAndDropUnmadeLink;
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
}

// Brings the link of one channel into line with its table entry. mGainTrackingSources remembers
// what was last requested, so an unchanged source queues nothing and a changed one has its old
// link removed before the new one is made.
void cChannelMapper::UpdateGainTrackingLink(int channel)
{
    if (channel < 0 || channel >= 64 || !gSystemBuilder)
        return;
    char name[sParameterLinkingCommand::PATH_SIZE];
    sAudioSource wanted = mTables[INPUT_SOURCES][channel];
    // A source that is not an analogue input counts as none, so moving a channel from a local
    // input to a zone only removes the old link.
    if (!GetAnalogueInputName(wanted, name, sizeof name))
        wanted = sAudioSource();
    sAudioSource& linked = mGainTrackingSources[channel];
    if (wanted == linked)
        return;
    if (linked.mSourceType != NO_SOURCE)
        LinkGainTracking(linked, channel, true);
    linked = wanted;
    if (wanted.mSourceType != NO_SOURCE)
        LinkGainTracking(wanted, channel, false);
}

void cChannelMapper::LinkGainTracking(const sAudioSource& source, int channel, bool remove)
{
    // The analogue input's 0x1005 carries the SWORD delta of its whole-dB
    // gain; it is only ever sent, so the link does not sync.
    static constexpr UWORD GAIN_TRACKING_DELTA = 0x1005;
    static constexpr UWORD ATTENUATOR_GAIN_TRACKING = 256;
    char input[sParameterLinkingCommand::PATH_SIZE];
    char attenuator[sParameterLinkingCommand::PATH_SIZE];
    if (!GetAnalogueInputName(source, input, sizeof input))
        return;
    // Channel 0 is named 01, as with the inputs, so the number in the path is one more than the
    // table entry.
    std::snprintf(attenuator, sizeof attenuator, "Digital Attenuator Input Channel %02d", channel + 1);
    sParameterLinkingCommand command;
    command.SetSourcePath(input);
    command.SetDestinationPath(attenuator);
    command.mSourceParameter = GAIN_TRACKING_DELTA;
    command.mDestinationParameter = ATTENUATOR_GAIN_TRACKING;
    command.mSync = false;
    command.mRemove = remove;
    // Captures nothing: the command may outlive the mapper in the queue.
    command.mLinkFailedCallback = [](sParameterLinkingCommand* failed) {
        if (failed && !failed->mRemove)
            TRACE_ERR("Gain tracking link \"%s\" to \"%s\" not made", failed->mSourcePath,
                      failed->mDestinationPath);
    };
    gSystemBuilder->AddLinkCommandToList(command, false);
}

// Writes the table in wire form from the given byte offset. The message must already have its full
// length; the callers set it first.
void cChannelMapper::FillTable(int table, cTBNetMessage& message, int offset) const
{
    UBYTE* p = message.GetDataBuffer() + offset;
    for (int i = 0; i < TABLES[table].mEntries; ++i)
        mTables[table][i].ToWire(p + sAudioSource::WIRE_SIZE * i);
}

void cChannelMapper::InformTable(int table)
{
    const UWORD method = UWORD(TABLE_BASE + table);
    // Without a list for this method there is nobody to inform, so the message is not built.
    if (!mInformLists || !mInformLists[method - PARAMETER_BASE])
        return;
    // mMessage is shared with UpdateNewObject and GetStatus, so length, contents and addressing
    // are all set anew for each use.
    mMessage.SetLength(UWORD(TABLES[table].mEntries * sAudioSource::WIRE_SIZE));
    FillTable(table, mMessage, 0);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = method;
    InformOtherObjects(mMessage);
}

void cChannelMapper::ConfigureDefaultMap()
{
    for (int t = 0; t < NUMBER_OF_TABLES; ++t)
        for (int i = 0; i < TABLES[t].mEntries; ++i) {
            sAudioSource s;
            if (t == INPUT_SOURCES) {
                s.mSourceType = LOCAL_INPUT_SOURCE;
                // The 64 channels cycle through the 12 local inputs: channel 11 gets input 11 and
                // channel 12 input 0 again. Local output i gets zone i.
                s.mSourceNumber = UWORD(i % 12);
            } else if (t == LOCAL_OUTPUTS) {
                s.mSourceType = ZONE_SOURCE;
                s.mSourceNumber = UWORD(i);
            }
            mTables[t][i] = s;
        }
}

// ---------------------------------------------------------------------------
// Stereo rules

bool cChannelMapper::FixPair(int table, int pair)
{
    // Pair 3 is entries 6 and 7. Only the stored table is corrected here; callers resolve and
    // report the table when the result is true.
    sAudioSource& left = mTables[table][2 * pair];
    sAudioSource& right = mTables[table][2 * pair + 1];
    if (left.mSourceType == right.mSourceType) {
        if (left.mSourceType == NO_SOURCE)
            return false;
        // Both sides may share one generator number, since that is the same signal left and right.
        if (left.mSourceType == SIGNAL_GENERATOR_SOURCE && left.mSourceNumber == right.mSourceNumber)
            return false;
        // Otherwise the left source must be even and the right one next to it: 4 and 5 pass, 5 and
        // 6 do not.
        if ((left.mSourceNumber & 1) == 0 && right.mSourceNumber == left.mSourceNumber + 1)
            return false;
    }
    // A pair that breaks the rules loses both sources, not just the right one, and its inserts are
    // reported as unassigned.
    left = sAudioSource();
    right = sAudioSource();
    AssignInsert(table, 2 * pair, false);
    AssignInsert(table, 2 * pair + 1, false);
    return true;
}

// Checks the pairs marked stereo in the configuration, and resolves and reports a table once after
// all its pairs are fixed. It leaves the link work waiting, so the caller has to run
// QueueWaitingLinks.
void cChannelMapper::ValidateInputChannelSourcesForStereoRules()
{
    for (int table : {INPUT_SOURCES, INSERT_A_RETURNS, INSERT_B_RETURNS}) {
        bool changed = false;
        for (int k = 0; k < 32; ++k)
            if (mConfiguration.mInputStereoPairs[k] && FixPair(table, k))
                changed = true;
        if (changed) {
            ResolveTable(table);
            InformTable(table);
        }
    }
}

void cChannelMapper::ValidateZoneChannelSourcesForStereoRules()
{
    bool changed = false;
    for (int k = 0; k < 32; ++k)
        if (mConfiguration.mZoneStereoPairs[k] && FixPair(ZONE_INSERT_RETURNS, k))
            changed = true;
    if (changed) {
        ResolveTable(ZONE_INSERT_RETURNS);
        InformTable(ZONE_INSERT_RETURNS);
    }
}

void cChannelMapper::InputsStereoed(UBYTE pair)
{
    if (pair >= 32)
        return;
    for (int table : {INPUT_SOURCES, INSERT_A_RETURNS, INSERT_B_RETURNS})
        if (FixPair(table, pair)) {
            ResolveTable(table);
            InformTable(table);
        }
    // Resolving the input table has marked its gain-tracking links as waiting. ZonesStereoed needs
    // no such call, as clearing zone insert returns marks nothing.
    QueueWaitingLinks();
}

void cChannelMapper::ZonesStereoed(UBYTE pair)
{
    if (pair >= 32)
        return;
    if (FixPair(ZONE_INSERT_RETURNS, pair)) {
        ResolveTable(ZONE_INSERT_RETURNS);
        InformTable(ZONE_INSERT_RETURNS);
    }
}

// Repeats the insert state of all three return tables to the audio core from the stored tables,
// without changing routing or links.
void cChannelMapper::SetInsertAssignments()
{
    for (int i = 0; i < 64; ++i) {
        AssignInsert(INSERT_A_RETURNS, i, mTables[INSERT_A_RETURNS][i].mSourceType != NO_SOURCE);
        AssignInsert(INSERT_B_RETURNS, i, mTables[INSERT_B_RETURNS][i].mSourceType != NO_SOURCE);
    }
    for (int z = 0; z < 64; ++z)
        AssignInsert(ZONE_INSERT_RETURNS, z, mTables[ZONE_INSERT_RETURNS][z].mSourceType != NO_SOURCE);
}

// Zone and crossover sources resolve differently when the zones change, so the output tables are
// worked out again from unchanged entries. The zone inserts are then checked against the new
// stereo pairs.
void cChannelMapper::NewMixerConfiguration()
{
    for (int table : {LOCAL_OUTPUTS, IMX6_INPUTS, IO_PORT_OUTPUTS, TANDEM_OUTPUTS, AEC_INPUTS})
        ResolveTable(table);
    ValidateZoneChannelSourcesForStereoRules();
}

// The new state is not taken from the argument: resolving reads the flag from mOutputPolarity,
// which must already hold it. The same goes for the two methods below.
void cChannelMapper::NewLocalOutputPolarity(UBYTE output, bool)
{
    if (output < TABLES[LOCAL_OUTPUTS].mEntries)
        ResolveTableEntry(LOCAL_OUTPUTS, output);
}

void cChannelMapper::NewTandemPolarity(UBYTE output, bool)
{
    if (output < TABLES[TANDEM_OUTPUTS].mEntries)
        ResolveTableEntry(TANDEM_OUTPUTS, output);
}

void cChannelMapper::NewPortBPolarity(UBYTE output, bool)
{
    if (output < TABLES[IO_PORT_OUTPUTS].mEntries)
        ResolveTableEntry(IO_PORT_OUTPUTS, output);
}

// ---------------------------------------------------------------------------
// Messages

void cChannelMapper::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method >= TABLE_BASE && method < TABLE_BASE + NUMBER_OF_TABLES) {
        const int table = method - TABLE_BASE;
        const int needed = TABLES[table].mEntries * sAudioSource::WIRE_SIZE;
        // The length is checked before anything is applied, so a short message changes nothing.
        if (!message.HasBytes(0, needed)) {
            TRACE_ERR("Channel Mapper patch 0x%X refused: %d bytes, %d needed", unsigned(method),
                      int(message.GetLength()), needed);
            return;
        }
        // Applied as received, stereo rules or not.
        ApplyTable(table, message.GetDataBuffer());
        // The received message itself is passed on, even if no entry changed.
        InformOtherObjects(message);
        QueueWaitingLinks();
        return;
    }
    switch (method) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message, true); break;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message, false); break;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

// Sends the current contents of one table to a single object, under the method that object asked
// for, so that it starts from the present state.
void cChannelMapper::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                     UWORD sourceMethod)
{
    if (sourceMethod < TABLE_BASE || sourceMethod >= TABLE_BASE + NUMBER_OF_TABLES) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    const int table = sourceMethod - TABLE_BASE;
    mMessage.SetLength(UWORD(TABLES[table].mEntries * sAudioSource::WIRE_SIZE));
    FillTable(table, mMessage, 0);
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}

void cChannelMapper::GetStatus(const cTBNetMessage& request)
{
    mMessage.SetLength(STATUS_LENGTH);
    // Version byte, which SetStatus compares with 1; the tables follow at their TableOffset.
    mMessage.GetDataBuffer()[0] = 1;
    for (int t = 0; t < NUMBER_OF_TABLES; ++t)
        FillTable(t, mMessage, TableOffset(t));
    mMessage.mConnectionId = request.mConnectionId;
    mMessage.mDestination = request.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = M_REPLY_OK;
    SyscallSendMessage(mMessage);
}

// Applies a status blob in the layout that GetStatus writes. Length and version are checked first,
// so a refused blob changes nothing. With ignoreSafes false, a set recall flag keeps its tables as
// they are; tables that changed are reported to other objects.
void cChannelMapper::SetStatus(const cTBNetMessage& message, bool ignoreSafes)
{
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("Channel Mapper status refused: %d bytes, %d needed", int(message.GetLength()), STATUS_LENGTH);
        return;
    }
    const UBYTE* blob = message.GetDataBuffer();
    if (blob[0] != 1) {
        TRACE_ERR("Mismatch version numbers");
        return;
    }
    const bool honour = !ignoreSafes;
    auto apply = [this, blob](int table) {
        if (ApplyTable(table, blob + TableOffset(table)))
            InformTable(table);
    };
    if (!(honour && mRecallFilter.mFlags[sChannelMapperSceneSafeRecallFilter::INPUT_PATCHBAY]))
        apply(INPUT_SOURCES);
    // One flag covers all three insert return tables, the zone one further down included.
    const bool insertsSafe = honour && mRecallFilter.mFlags[sChannelMapperSceneSafeRecallFilter::INSERT_PATCHBAY];
    if (!insertsSafe) {
        apply(INSERT_A_RETURNS);
        apply(INSERT_B_RETURNS);
    }
    // Runs after the input and insert tables are in place, since it judges whole pairs. It also
    // covers tables kept by a safe.
    ValidateInputChannelSourcesForStereoRules();
    if (!insertsSafe)
        apply(ZONE_INSERT_RETURNS);
    ValidateZoneChannelSourcesForStereoRules();
    if (!(honour && mRecallFilter.mFlags[sChannelMapperSceneSafeRecallFilter::OUTPUT_PATCHBAY]))
        for (int table : {LOCAL_OUTPUTS, IMX6_INPUTS, IO_PORT_OUTPUTS, TANDEM_OUTPUTS, AEC_INPUTS})
            apply(table);
    // Called once at the end, so the links follow the tables as the recall and the stereo rules
    // leave them.
    QueueWaitingLinks();
}
