/*
 * Keeps the flags of a scene safe or recall filter and moves them to and from bytes. The PARTS
 * table drives both codecs: each entry pairs a length with a put and a take function, and the
 * entries run in table order. The message functions go through AddParts and GetParts, which check
 * the length before a byte moves, while Write and Read put a version byte before the same flag
 * bytes and an end marker after them. Changing the order or length of a part therefore changes the
 * message and the stream together.
 */
#include "cUnitSceneSafesOrRecallFilter.h"

#include "DeviceBlocks.h"
#include "TBNetTrace.h"
#include "cMixerConfiguration.h"
#include "cTBNetMessage.h"

#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <cstring>

// The array comes by reference, so its length is part of its type: a section that gains a flag is
// reset in full with no change here, and a bare pointer does not compile.
template <typename T, size_t N>
static void SetAll(T (&flags)[N])
{
    std::fill(flags, flags + N, true);
}

// A reset section has its flags true, not false, so AreAnyFiltersSet gives true straight after a
// Reset.
void sInputSceneSafeRecallFilter::Reset() { SetAll(mFlags); }
void sMixSceneSafeRecallFilter::Reset() { SetAll(mFlags); }
void sGroupSceneSafeRecallFilter::Reset() { SetAll(mFlags); }
void sIPControllersSceneSafeRecallFilter::Reset() { SetAll(mFlags); }
void sGPIOControllerSceneSafeRecallFilter::Reset() { SetAll(mFlags); }
void sChannelMapperSceneSafeRecallFilter::Reset() { SetAll(mFlags); }
void sOtherSceneSafeRecallFilter::Reset() { SetAll(mFlags); }

template <typename T, size_t N>
static bool AnySet(const T (&flags)[N])
{
    return std::any_of(flags, flags + N, [](bool f) { return f; });
}

// STEREO_IMAGE counts only for the first input of a stereo pair. With firstOfStereoPair false, a
// section whose one set flag is STEREO_IMAGE gives false.
bool sInputSceneSafeRecallFilter::AreAnyFiltersSet(bool firstOfStereoPair) const
{
    for (int f = 0; f < NUMBER_OF_FLAGS; ++f) {
        if (f == STEREO_IMAGE && !firstOfStereoPair)
            continue;
        if (mFlags[f])
            return true;
    }
    return false;
}

bool sMixSceneSafeRecallFilter::AreAnyFiltersSet() const { return AnySet(mFlags); }
bool sGroupSceneSafeRecallFilter::AreAnyFiltersSet() const { return AnySet(mFlags); }
bool sIPControllersSceneSafeRecallFilter::AreAnyFiltersSet() const { return AnySet(mFlags); }
bool sGPIOControllerSceneSafeRecallFilter::AreAnyFiltersSet() const { return AnySet(mFlags); }
bool sChannelMapperSceneSafeRecallFilter::AreAnyFiltersSet() const { return AnySet(mFlags); }
bool sOtherSceneSafeRecallFilter::AreAnyFiltersSet() const { return AnySet(mFlags); }

cUnitSceneSafesOrRecallFilter::~cUnitSceneSafesOrRecallFilter() = default;

// Works on the whole arrays whatever the mixer configuration, so zones that are not in use are set
// as well.
void cUnitSceneSafesOrRecallFilter::Reset()
{
    for (auto& r : mInputs)
        r.Reset();
    for (auto& r : mZones)
        r.Reset();
    for (auto& r : mGroups)
        r.Reset();
    SetAll(mUnitMicPres);
    SetAll(mTandemIO);
    SetAll(mPortBIO);
    mIPControllers.Reset();
    for (auto& r : mGPIOControllers)
        r.Reset();
    mChannelMapper.Reset();
    mOther.Reset();
    SetAll(mANC);
}

// The sections add up to the whole set, in flag order.
static_assert(cUnitSceneSafesOrRecallFilter::NUMBER_OF_INPUTS * sInputSceneSafeRecallFilter::NUMBER_OF_FLAGS == 13056, "");
// Each line starts from the total of the line before, and these totals are also the part offsets
// in the byte form. Zones start at 13056, and 64 of them with 206 flags each bring the total to
// 26240, where the groups start. A new flag in one section shifts every later number.
static_assert(13056 + 64 * sMixSceneSafeRecallFilter::NUMBER_OF_FLAGS == 26240, "");
static_assert(26240 + 32 * sGroupSceneSafeRecallFilter::NUMBER_OF_FLAGS == 26336, "");
// Mic pres, Tandem I/O and Port B I/O are plain numbers here; the PartsLength check further down
// uses their named constants.
static_assert(26336 + 12 + 128 + 128 == 26604, "");
static_assert(26604 + sIPControllersSceneSafeRecallFilter::NUMBER_OF_FLAGS == 26700, "");
static_assert(26700 + 8 * sGPIOControllerSceneSafeRecallFilter::NUMBER_OF_FLAGS == 26828, "");
static_assert(26828 + sChannelMapperSceneSafeRecallFilter::NUMBER_OF_FLAGS == 26831, "");
static_assert(26831 + sOtherSceneSafeRecallFilter::NUMBER_OF_FLAGS == 26850, "");
static_assert(26850 + cUnitSceneSafesOrRecallFilter::NUMBER_OF_ANC == cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS, "");

// Judges only what the configuration makes relevant: a flag set solely on the second half of a
// stereo pair, or on a zone past the configured number, does not count. The remaining sections are
// judged in full.
bool cUnitSceneSafesOrRecallFilter::AreAnyFiltersSet(const cMixerConfigurationBase& configuration) const
{
    for (int input = 0; input < NUMBER_OF_INPUTS;) {
        // A stereo pair is judged once, by its first input, which alone
        // carries the pair's stereo image.
        const bool pair = configuration.IsInputLeftHalf(input);
        // For an input that starts no pair this passes false, so its stereo image flag is ignored.
        if (mInputs[input].AreAnyFiltersSet(pair))
            return true;
        // If inputs 4 and 5 are a pair, input 4 is judged and the loop goes on at 6.
        input += pair ? 2 : 1;
    }
    // The smaller count keeps the index inside mZones even if the configuration reports more zones
    // than the array holds.
    const int zones = std::min<int>(configuration.GetNumberOfZones(), NUMBER_OF_ZONES);
    for (int zone = 0; zone < zones;) {
        if (mZones[zone].AreAnyFiltersSet())
            return true;
        zone += configuration.IsZoneLeftHalf(zone) ? 2 : 1;
    }
    for (const auto& group : mGroups)
        if (group.AreAnyFiltersSet())
            return true;
    if (AnySet(mUnitMicPres) || AnySet(mTandemIO) || AnySet(mPortBIO) || mIPControllers.AreAnyFiltersSet())
        return true;
    for (const auto& gpio : mGPIOControllers)
        if (gpio.AreAnyFiltersSet())
            return true;
    return mChannelMapper.AreAnyFiltersSet() || mOther.AreAnyFiltersSet() || AnySet(mANC);
}

// ---- Byte form --------------------------------------------------------
//
// Each part of the set has a fixed length in the message form and a pair of
// functions that put it into, or take it from, that many bytes. The message
// and stream codecs are the parts in order.

namespace
{
using tFilter = cUnitSceneSafesOrRecallFilter;

// The reading cursor of the byte form. Any non-zero byte sets its flag.
struct sTaker {
    // Moves on as parts are taken. It knows no end, so whoever creates one must already hold all
    // the bytes of the parts to be read.
    const UBYTE* mIn;
};

// Writes exactly N bytes, each 0 or 1, and leaves out at the start of the next part.
template <size_t N> void PutFlags(const bool (&flags)[N], UBYTE*& out)
{
    for (size_t i = 0; i < N; ++i)
        out[i] = flags[i] ? 1 : 0;
    out += N;
}

template <size_t N> void TakeFlags(bool (&flags)[N], sTaker& in)
{
    const UBYTE* bytes = in.mIn;
    // Comparing with 0 makes a proper bool of any byte. Copying the bytes into the flags could
    // leave a bool holding some other value, which is undefined to read.
    for (size_t i = 0; i < N; ++i)
        flags[i] = bytes[i] != 0;
    in.mIn += N;
}

constexpr int SEND_ZONES = 64;

// Input and zone sections: their own flags, then per destination zone the
// send level, on and mute flags together.
template <typename tSection> void PutSendSection(const tSection& section, UBYTE*& out)
{
    const bool* flags = section.mFlags;
    for (int f = 0; f < tSection::SEND_LEVEL; ++f)
        out[f] = flags[f] ? 1 : 0;
    // In memory the sends are three runs of 64: levels, ons, mutes. In bytes they are grouped by
    // zone, so zone 2 has its level, on and mute at sends[6], [7] and [8], taken from flags
    // SEND_LEVEL + 2, + 66 and + 130.
    UBYTE* sends = out + tSection::SEND_LEVEL;
    for (int z = 0; z < SEND_ZONES; ++z) {
        sends[3 * z] = flags[tSection::SEND_LEVEL + z] ? 1 : 0;
        sends[3 * z + 1] = flags[tSection::SEND_ON + z] ? 1 : 0;
        sends[3 * z + 2] = flags[tSection::SEND_MUTE + z] ? 1 : 0;
    }
    out += tSection::NUMBER_OF_FLAGS;
}

// The exact inverse of PutSendSection; the two must change together or a set will not survive a
// round trip.
template <typename tSection> void TakeSendSection(tSection& section, sTaker& in)
{
    const UBYTE* bytes = in.mIn;
    bool* flags = section.mFlags;
    for (int f = 0; f < tSection::SEND_LEVEL; ++f)
        flags[f] = bytes[f] != 0;
    const UBYTE* sends = bytes + tSection::SEND_LEVEL;
    for (int z = 0; z < SEND_ZONES; ++z) {
        flags[tSection::SEND_LEVEL + z] = sends[3 * z] != 0;
        flags[tSection::SEND_ON + z] = sends[3 * z + 1] != 0;
        flags[tSection::SEND_MUTE + z] = sends[3 * z + 2] != 0;
    }
    in.mIn += tSection::NUMBER_OF_FLAGS;
}

// The section's own flags and three per zone must fill it exactly, since both functions advance by
// NUMBER_OF_FLAGS.
static_assert(sInputSceneSafeRecallFilter::SEND_LEVEL + 3 * SEND_ZONES
                  == sInputSceneSafeRecallFilter::NUMBER_OF_FLAGS, "");
static_assert(sMixSceneSafeRecallFilter::SEND_LEVEL + 3 * SEND_ZONES == sMixSceneSafeRecallFilter::NUMBER_OF_FLAGS,
              "");
// With the runs adjacent and in this order, the two loops touch each flag index once, leaving no
// gap and no overlap.
static_assert(sInputSceneSafeRecallFilter::SEND_ON == sInputSceneSafeRecallFilter::SEND_LEVEL + SEND_ZONES
                  && sInputSceneSafeRecallFilter::SEND_MUTE == sInputSceneSafeRecallFilter::SEND_ON + SEND_ZONES,
              "");
static_assert(sMixSceneSafeRecallFilter::SEND_ON == sMixSceneSafeRecallFilter::SEND_LEVEL + SEND_ZONES
                  && sMixSceneSafeRecallFilter::SEND_MUTE == sMixSceneSafeRecallFilter::SEND_ON + SEND_ZONES,
              "");

// mLength must equal the bytes that mPut writes and mTake reads: the callers check room by mLength
// alone, and the functions themselves check nothing.
struct sPart {
    const char* mName;
    int mLength;
    void (*mPut)(const tFilter&, UBYTE*&);
    void (*mTake)(tFilter&, sTaker&);
};

// The values index PARTS, and their order is the order of the bytes.
enum ePart {
    PART_INPUTS,
    PART_ZONES,
    PART_GROUPS,
    PART_MIC_PRES,
    PART_TANDEM_IO,
    PART_PORT_B_IO,
    PART_IP_CONTROLLERS,
    PART_GPIO_CONTROLLERS,
    PART_CHANNEL_MAPPER,
    PART_OTHER,
    PART_ANC,
    NUMBER_OF_PARTS
};

// Entries must stand in ePart order. The length check below sees only the sum, so two swapped
// entries would still compile, yet change the byte layout and make the per-part functions handle
// the wrong flags. The lambdas capture nothing, which lets them convert to plain function
// pointers.
constexpr sPart PARTS[NUMBER_OF_PARTS] = {
    {"input", tFilter::NUMBER_OF_INPUTS * sInputSceneSafeRecallFilter::NUMBER_OF_FLAGS,
     [](const tFilter& f, UBYTE*& out) {
         for (const auto& r : f.mInputs)
             PutSendSection(r, out);
     },
     [](tFilter& f, sTaker& in) {
         for (auto& r : f.mInputs)
             TakeSendSection(r, in);
     }},
    {"zone", tFilter::NUMBER_OF_ZONES * sMixSceneSafeRecallFilter::NUMBER_OF_FLAGS,
     [](const tFilter& f, UBYTE*& out) {
         for (const auto& r : f.mZones)
             PutSendSection(r, out);
     },
     [](tFilter& f, sTaker& in) {
         for (auto& r : f.mZones)
             TakeSendSection(r, in);
     }},
    {"group", tFilter::NUMBER_OF_GROUPS * sGroupSceneSafeRecallFilter::NUMBER_OF_FLAGS,
     [](const tFilter& f, UBYTE*& out) {
         for (const auto& r : f.mGroups)
             PutFlags(r.mFlags, out);
     },
     [](tFilter& f, sTaker& in) {
         for (auto& r : f.mGroups)
             TakeFlags(r.mFlags, in);
     }},
    {"mic pre", tFilter::NUMBER_OF_MIC_PRES, [](const tFilter& f, UBYTE*& out) { PutFlags(f.mUnitMicPres, out); },
     [](tFilter& f, sTaker& in) { TakeFlags(f.mUnitMicPres, in); }},
    {"Tandem I/O", tFilter::NUMBER_OF_EXPANDER_INPUTS,
     [](const tFilter& f, UBYTE*& out) { PutFlags(f.mTandemIO, out); },
     [](tFilter& f, sTaker& in) { TakeFlags(f.mTandemIO, in); }},
    {"Port B I/O", tFilter::NUMBER_OF_EXPANDER_INPUTS,
     [](const tFilter& f, UBYTE*& out) { PutFlags(f.mPortBIO, out); },
     [](tFilter& f, sTaker& in) { TakeFlags(f.mPortBIO, in); }},
    {"wall controller", sIPControllersSceneSafeRecallFilter::NUMBER_OF_FLAGS,
     [](const tFilter& f, UBYTE*& out) { PutFlags(f.mIPControllers.mFlags, out); },
     [](tFilter& f, sTaker& in) { TakeFlags(f.mIPControllers.mFlags, in); }},
    {"GPIO controller", tFilter::NUMBER_OF_GPIO_CONTROLLERS * sGPIOControllerSceneSafeRecallFilter::NUMBER_OF_FLAGS,
     [](const tFilter& f, UBYTE*& out) {
         for (const auto& r : f.mGPIOControllers)
             PutFlags(r.mFlags, out);
     },
     [](tFilter& f, sTaker& in) {
         for (auto& r : f.mGPIOControllers)
             TakeFlags(r.mFlags, in);
     }},
    {"channel mapper", sChannelMapperSceneSafeRecallFilter::NUMBER_OF_FLAGS,
     [](const tFilter& f, UBYTE*& out) { PutFlags(f.mChannelMapper.mFlags, out); },
     [](tFilter& f, sTaker& in) { TakeFlags(f.mChannelMapper.mFlags, in); }},
    {"other", sOtherSceneSafeRecallFilter::NUMBER_OF_FLAGS,
     [](const tFilter& f, UBYTE*& out) { PutFlags(f.mOther.mFlags, out); },
     [](tFilter& f, sTaker& in) { TakeFlags(f.mOther.mFlags, in); }},
    {"noise compensation", tFilter::NUMBER_OF_ANC, [](const tFilter& f, UBYTE*& out) { PutFlags(f.mANC, out); },
     [](tFilter& f, sTaker& in) { TakeFlags(f.mANC, in); }},
};

// Both ends are included: from PART_CHANNEL_MAPPER to PART_OTHER it gives 3 + 19 = 22. Being
// constexpr, it also serves the static_assert below.
constexpr int PartsLength(int first, int last)
{
    int length = 0;
    for (int p = first; p <= last; ++p)
        length += PARTS[p].mLength;
    return length;
}
static_assert(PartsLength(0, NUMBER_OF_PARTS - 1) == tFilter::NUMBER_OF_FLAGS, "the parts make up the set");

// The caller must provide PartsLength(first, last) bytes at out. Each mPut advances the local
// pointer, so the parts follow one another without padding.
void PutParts(const tFilter& filter, int first, int last, UBYTE* out)
{
    for (int p = first; p <= last; ++p)
        PARTS[p].mPut(filter, out);
}

// Returns the number of bytes other than 0 and 1 taken, so that a hostile
// block costs one trace, not one per flag.
int TakeParts(tFilter& filter, int first, int last, const UBYTE* in)
{
    const int length = PartsLength(first, last);
    // Bytes other than 0 and 1 are rare: look for any, eight at a time,
    // and count them only when there are some.
    uint64_t high = 0;
    // Declared outside the loops because the tail loop carries on where the eight-byte loop stops.
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        // memcpy reads the word from any address; a cast pointer would need alignment and break
        // the aliasing rules.
        memcpy(&word, in + i, sizeof word);
        // The mask drops the lowest bit of each byte, so 0 and 1 leave nothing while 2 or 3 leaves
        // 2. Every byte has the same mask, so byte order does not matter.
        high |= word & 0xFEFEFEFEFEFEFEFEull;
    }
    // Handles the last zero to seven bytes: with length 12 the word loop covers 0 to 7 and this
    // one 8 to 11.
    for (; i < length; ++i)
        high |= in[i] & 0xFE;
    int odd = 0;
    if (high != 0)
        for (i = 0; i < length; ++i)
            odd += in[i] > 1 ? 1 : 0;
    // Odd bytes are only counted, never refused; the flags are taken either way.
    sTaker taker{in};
    for (int p = first; p <= last; ++p)
        PARTS[p].mTake(filter, taker);
    return odd;
}

// The message must already be long enough, as its length is not changed here. On failure nothing
// is written and offset stays put. The trace names the first part of the range, so a whole set
// that does not fit is reported as "input".
bool AddParts(const tFilter& filter, int first, int last, cTBNetMessage& message, int& offset)
{
    const int length = PartsLength(first, last);
    if (!message.HasBytes(offset, length)) {
        TRACE_ERR("Recall filter message too short for the %s flags: %d bytes from offset %d, length %d",
                  PARTS[first].mName, length, offset, int(message.GetLength()));
        return false;
    }
    PutParts(filter, first, last, message.GetDataBuffer() + offset);
    offset += length;
    return true;
}

// The length is checked before any flag is touched, so a short message leaves both the set and
// offset as they were.
bool GetParts(tFilter& filter, int first, int last, const cTBNetMessage& message, int& offset)
{
    const int length = PartsLength(first, last);
    if (!message.HasBytes(offset, length)) {
        TRACE_ERR("Recall filter message too short for the %s flags: %d bytes from offset %d, length %d",
                  PARTS[first].mName, length, offset, int(message.GetLength()));
        return false;
    }
    const int odd = TakeParts(filter, first, last, message.GetDataBuffer() + offset);
    // Still a success: the trace is the only sign of such bytes.
    if (odd > 0)
        TRACE_ERR("Recall filter message: %d flag bytes other than 0 or 1, read as set", odd);
    offset += length;
    return true;
}
} // namespace

// Defines the Add and Get methods of one part by passing it as both first and last. NAME is pasted
// into the method name, so Input gives AddInputSceneSafesOrRecallFilterToTBNetMessage.
#define RECALL_FILTER_PART(NAME, PART)                                                                      \
    bool cUnitSceneSafesOrRecallFilter::Add##NAME##SceneSafesOrRecallFilterToTBNetMessage(                  \
        cTBNetMessage& message, int& offset) const                                                          \
    {                                                                                                       \
        return AddParts(*this, PART, PART, message, offset);                                                \
    }                                                                                                       \
    bool cUnitSceneSafesOrRecallFilter::Get##NAME##SceneSafesOrRecallFilterFromTBNetMessage(                \
        const cTBNetMessage& message, int& offset)                                                          \
    {                                                                                                       \
        return GetParts(*this, PART, PART, message, offset);                                                \
    }

// Mix in the method names stands for the zone part. Called in this order with one running offset,
// the Add methods produce the same bytes as the whole-set function below.
RECALL_FILTER_PART(Input, PART_INPUTS)
RECALL_FILTER_PART(Mix, PART_ZONES)
RECALL_FILTER_PART(Group, PART_GROUPS)
RECALL_FILTER_PART(UnitMicPre, PART_MIC_PRES)
RECALL_FILTER_PART(TandemIO, PART_TANDEM_IO)
RECALL_FILTER_PART(PortBIO, PART_PORT_B_IO)
RECALL_FILTER_PART(IPController, PART_IP_CONTROLLERS)
RECALL_FILTER_PART(GPIOController, PART_GPIO_CONTROLLERS)
RECALL_FILTER_PART(ChannelMapper, PART_CHANNEL_MAPPER)
RECALL_FILTER_PART(Other, PART_OTHER)
RECALL_FILTER_PART(ANC, PART_ANC)
#undef RECALL_FILTER_PART

bool cUnitSceneSafesOrRecallFilter::AddSceneSafesOrRecallFilterToTBNetMessage(cTBNetMessage& message,
                                                                             int& offset) const
{
    // One length check covers all parts, so the set is added whole or not at all; separate calls
    // per part could stop halfway.
    return AddParts(*this, 0, NUMBER_OF_PARTS - 1, message, offset);
}

bool cUnitSceneSafesOrRecallFilter::GetSceneSafesOrRecallFilterFromTBNetMessage(const cTBNetMessage& message,
                                                                               int& offset)
{
    return GetParts(*this, 0, NUMBER_OF_PARTS - 1, message, offset);
}

bool cUnitSceneSafesOrRecallFilter::Write(QIODevice& device) const
{
    UBYTE block[STREAM_BLOCK_LENGTH];
    PutParts(*this, 0, NUMBER_OF_PARTS - 1, block);
    // The marker sits directly after the last flag, where Read looks for it.
    block[NUMBER_OF_FLAGS] = STREAM_END_MARKER;
    const UBYTE version = STREAM_VERSION;
    // If the version byte cannot be written, the block is not attempted.
    return WriteDeviceBlock(device, &version, 1) && WriteDeviceBlock(device, block, STREAM_BLOCK_LENGTH);
}

// Every false return comes before TakeParts, so a failed read leaves the set unchanged, though the
// device may have moved on.
bool cUnitSceneSafesOrRecallFilter::Read(QIODevice& device)
{
    UBYTE version = 0;
    if (ReadDeviceBlock(device, &version, 1) != 1) {
        TRACE_ERR("Truncated SceneSafesOrRecallFilter (Expected %d, got %d)", STREAM_BLOCK_LENGTH + 1, 0);
        return false;
    }
    // Checked before the block is read, because the block's length is known only for this version.
    if (version != STREAM_VERSION) {
        TRACE_ERR("Unknown scene safes version: %d", int(version));
        return false;
    }
    // The block has a fixed size, so it is read whole before any flag is
    // taken: a stream that ends inside it leaves the set as it was.
    UBYTE block[STREAM_BLOCK_LENGTH];
    const qint64 got = ReadDeviceBlock(device, block, STREAM_BLOCK_LENGTH);
    if (got != STREAM_BLOCK_LENGTH) {
        TRACE_ERR("Truncated SceneSafesOrRecallFilter (Expected %d, got %d)", STREAM_BLOCK_LENGTH, int(got));
        return false;
    }
    TakeParts(*this, 0, NUMBER_OF_PARTS - 1, block);
    // A wrong marker is traced but does not fail the read; the flags have been taken by then.
    if (block[NUMBER_OF_FLAGS] != STREAM_END_MARKER)
        TRACE_ERR("Unexpected safes sentinel = %d", int(block[NUMBER_OF_FLAGS]));
    return true;
}

// The result of Write is dropped here, so a caller that must know whether it worked has to call
// Write itself.
QIODevice& operator<<(QIODevice& device, const cUnitSceneSafesOrRecallFilter& filter)
{
    filter.Write(device);
    return device;
}

// A failed Read shows only in the trace, and filter then keeps its earlier flags.
QIODevice& operator>>(QIODevice& device, cUnitSceneSafesOrRecallFilter& filter)
{
    filter.Read(device);
    return device;
}
