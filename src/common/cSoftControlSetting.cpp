/*
 * Holds one control assignment, a function code plus a union of data for that code, and converts
 * it to and from a compact message record and a fixed 72-byte stored image. mFunction decides
 * which union member counts, so packing, reading, comparing and the getters all branch on it, and
 * the setters write code and data together. Message records take their size from PACKED_LENGTHS,
 * while the stored image takes its places from the layout struct. FromMessage fills a copy of the
 * data and commits it at the end; FromStoredImage clears the data and fills it in place. A new
 * function code has to be added to each of these branches and to the length table.
 */
#include "cSoftControlSetting.h"

#include "ParameterEncodings.h"
#include "TBNetTrace.h"
#include "cTBNetMessage.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

// The object image is the stored form: pin every field's place.
struct sSoftControlSettingLayout {
    using c = cSoftControlSetting;
    // Where the union starts: byte 4, right after the four-byte function code. The stored-form
    // methods add each field's offset within its struct to this.
    static constexpr size_t DATA = offsetof(c, mData);
    // offsetof is defined for standard-layout types, and trivially copyable ones may be copied as
    // raw bytes.
    static_assert(std::is_standard_layout<c>::value && std::is_trivially_copyable<c>::value, "");
    // A changed field order, width or packing stops the build here instead of silently shifting
    // the fields of records already stored.
    static_assert(sizeof(c) == c::STORED_SIZE, "72-byte stored record");
    static_assert(sizeof(bool) == 1, "");
    static_assert(offsetof(c, mFunction) == 0 && DATA == 4, "");
    // For the mute data the two channels take bytes 4 and 5, bytes 6 and 7 are padding, and the
    // four-byte type starts at 8.
    static_assert(DATA + offsetof(c::sMuteData, mSecondChannel) == 5, "");
    static_assert(DATA + offsetof(c::sMuteData, mMuteType) == 8, "");
    static_assert(DATA + offsetof(c::sMuteData, mInvert) == 12, "");
    static_assert(DATA + offsetof(c::sSoftSwitchMIDIStringData, mBytes) == 5, "");
    static_assert(DATA + offsetof(c::sAudioPlaybackData, mChannel) == 8, "");
    static_assert(DATA + offsetof(c::sLevelSensingData, mChannel) == 8, "");
    static_assert(DATA + offsetof(c::sLevelSensingData, mOnThreshold) == 10, "");
    static_assert(DATA + offsetof(c::sLevelSensingData, mOffThreshold) == 12, "");
    static_assert(DATA + offsetof(c::sLevelSensingData, mHold) == 14, "");
    static_assert(DATA + offsetof(c::sLevelData, mMaximum) == 6, "maximum before minimum");
    static_assert(DATA + offsetof(c::sLevelData, mMinimum) == 8, "");
    static_assert(DATA + offsetof(c::sLevelData, mMinusInfinity) == 10, "");
    static_assert(DATA + offsetof(c::sPagingData, mZones) == 5, "");
    // The input and 64 zone flags make 65 bytes, so the data ends at byte 69; rounding up to a
    // multiple of four gives the 72 of the whole record.
    static_assert(DATA + sizeof(c::sPagingData) == 69, "");
};

namespace
{
// Packed length of each code, function-code byte included; code 4 at its
// longest (50 MIDI bytes).
const UBYTE PACKED_LENGTHS[cSoftControlSetting::NUMBER_OF_FUNCTIONS] = {1, 6, 6, 4, 53, 3, 5, 6, 10, 6, 6,
                                                                        9, 9, 9, 9,  9, 9, 9, 9, 9,  9, 67};

// Guards every index into PACKED_LENGTHS. The lower bound matters because the code is signed and
// can come unchecked from a stored image.
bool IsKnown(SLONG function)
{
    return function >= 0 && function < cSoftControlSetting::NUMBER_OF_FUNCTIONS;
}

// Copying bytes lets the value sit at any alignment in the image. It goes out in the machine's own
// byte order.
template <typename T> void Put(UBYTE* image, size_t offset, T value)
{
    memcpy(image + offset, &value, sizeof value);
}

// Counterpart of Put: the caller names the type, which must have the width that was stored at this
// offset.
template <typename T> T Get(const UBYTE* image, size_t offset)
{
    T value;
    memcpy(&value, image + offset, sizeof value);
    return value;
}
} // namespace

// Zeroes the whole union, not just one member, so that FromMessage can copy it and a later change
// of function does not meet indeterminate bytes.
cSoftControlSetting::cSoftControlSetting()
    : mFunction(UNUSED)
{
    memset(&mData, 0, sizeof mData);
}

// The mute codes are named one by one, so a new one must be added here as well as in the switches
// of PackMessage and FromMessage.
bool cSoftControlSetting::IsMuteFunction(SLONG function)
{
    return function == INPUT_MUTE || function == ZONE_MUTE || function == CONTROL_GROUP_MUTE
        || function == IP_XP_MUTE || function == ZONE_XP_MUTE;
}

// Works as long as the level codes stay in one unbroken run of the enum: any code placed between
// these two ends is treated as a level.
bool cSoftControlSetting::IsLevelFunction(SLONG function)
{
    return function >= IP_LEVEL_UP && function <= ZONE_XP_DOWN;
}

// For the MIDI string this is the largest size, 53, whatever the string holds; GetPackedLength
// gives the size of an actual record. An unknown code gives 0.
UBYTE cSoftControlSetting::GetMessageLength(SLONG function)
{
    if (!IsKnown(function)) {
        TRACE_ERR("Unknown soft control number");
        return 0;
    }
    return PACKED_LENGTHS[function];
}

UBYTE cSoftControlSetting::GetMessageLength() const
{
    return GetMessageLength(mFunction);
}

// The number of bytes PackMessage will write. The 3 stands for code, version and count, so an
// empty string takes 3 bytes, one of 10 takes 13 and a full one 53. An unknown code takes 1, since
// its code byte is all that gets written.
int cSoftControlSetting::GetPackedLength() const
{
    if (mFunction == EXTERNAL_CONTROL)
        return 3 + std::min<int>(mData.mMIDIString.mLength, MAX_MIDI_STRING_LENGTH);
    if (!IsKnown(mFunction))
        return 1;
    return PACKED_LENGTHS[mFunction];
}

// Room for the whole record is checked once at the start, so the writes below need no checks of
// their own. If it does not fit, nothing is written and position stays put.
bool cSoftControlSetting::PackMessage(cTBNetMessage& message, int& position) const
{
    const int length = GetPackedLength();
    if (!message.HasBytes(position, length)) {
        TRACE_ERR("Soft control record of code %d does not fit: %d bytes at %d, message length %d", int(mFunction),
                  length, position, int(message.GetLength()));
        return false;
    }
    int p = position;
    message.SetDataBufferUBYTE(UBYTE(mFunction), p++);
    if (mFunction == UNUSED) {
        position = p;
        return true;
    }
    // An unknown code still counts as packed: its one byte holds its place in a list of records,
    // and FromMessage likewise moves one byte past it.
    if (!IsKnown(mFunction)) {
        TRACE_ERR("Unknown soft control function");
        position = p;
        return true;
    }
    message.SetDataBufferUBYTE(MESSAGE_VERSION, p++);
    // What each case writes must add up to the table length less the 2 bytes already written,
    // because FromMessage sizes the fields from the same table. The mute codes write 4, for a
    // length of 6.
    switch (mFunction) {
    case INPUT_MUTE:
    case ZONE_MUTE:
    case CONTROL_GROUP_MUTE:
    case IP_XP_MUTE:
    case ZONE_XP_MUTE:
        message.SetDataBufferUBYTE(UBYTE(mData.mMute.mMuteType), p++);
        message.SetDataBufferUBYTE(mData.mMute.mFirstChannel, p++);
        message.SetDataBufferUBYTE(mData.mMute.mSecondChannel, p++);
        message.SetDataBufferUBYTE(BoolToUBYTE(mData.mMute.mInvert), p++);
        break;
    case PRESET_RECALL:
        message.SetDataBufferUWORD(mData.mSceneRecall.mScene, p);
        p += 2;
        break;
    case EXTERNAL_CONTROL: {
        // The same limit as in GetPackedLength, so the count sent, the bytes copied and the room
        // checked all agree.
        const int n = std::min<int>(mData.mMIDIString.mLength, MAX_MIDI_STRING_LENGTH);
        message.SetDataBufferUBYTE(UBYTE(n), p++);
        if (n > 0)
            memcpy(message.GetDataBuffer() + p, mData.mMIDIString.mBytes, size_t(n));
        p += n;
        break;
    }
    case LAYER_CHANGE:
        message.SetDataBufferUBYTE(mData.mLayer.mLayer, p++);
        break;
    case AUDIO_PLAYBACK:
        message.SetDataBufferUWORD(mData.mAudioPlayback.mTrack, p);
        p += 2;
        // The channel is wider in memory than on the wire: -1 goes out as 255 and is read back as
        // 255. The stored image keeps all four bytes.
        message.SetDataBufferUBYTE(UBYTE(mData.mAudioPlayback.mChannel), p++);
        break;
    case LEVEL_SENSING:
        message.SetDataBufferUBYTE(UBYTE(mData.mLevelSensing.mMeterType), p++);
        message.SetDataBufferUBYTE(mData.mLevelSensing.mChannel, p++);
        message.SetDataBufferSWORD(mData.mLevelSensing.mOnThreshold, p);
        message.SetDataBufferSWORD(mData.mLevelSensing.mOffThreshold, p + 2);
        message.SetDataBufferUWORD(mData.mLevelSensing.mHold, p + 4);
        p += 6;
        break;
    case PAGING:
        message.SetDataBufferUBYTE(mData.mPaging.mInput, p++);
        for (bool zone : mData.mPaging.mZones)
            message.SetDataBufferUBYTE(BoolToUBYTE(zone), p++);
        break;
    // UNUSED and unknown codes have returned by now, which leaves the level codes. A new code
    // without its own case would be packed as a level.
    default: // the level codes
        // On the wire the minimum goes before the maximum.
        message.SetDataBufferUBYTE(mData.mLevel.mFirstChannel, p++);
        message.SetDataBufferUBYTE(mData.mLevel.mSecondChannel, p++);
        message.SetDataBufferUWORD(mData.mLevel.mMinimum, p);
        message.SetDataBufferUWORD(mData.mLevel.mMaximum, p + 2);
        p += 4;
        message.SetDataBufferUBYTE(BoolToUBYTE(mData.mLevel.mMinusInfinity), p++);
        break;
    }
    position = p;
    return true;
}

// False does not always mean that the record is unchanged. A truncated record leaves it alone and
// moves position to the end of the message, which stops a loop over records. An unknown code or a
// wrong version replaces mFunction, keeps the old data and moves position by 1 or 2 bytes.
bool cSoftControlSetting::FromMessage(const cTBNetMessage& message, int& position)
{
    const int end = message.GetLength();
    // The trace comes before position is moved, so that it shows where the record began.
    auto refuse = [&](int code) {
        TRACE_ERR("Soft control record of code %d at %d runs past the end of the message (%d bytes)", code,
                  position, end);
        // A position already beyond the end is not pulled back.
        position = std::max(position, end);
        return false;
    };
    // There is no code to report yet, so the trace shows -1.
    if (!message.HasBytes(position, 1))
        return refuse(-1);
    const UBYTE code = message.GetDataBufferUBYTE(position);
    // An unused entry is a single byte with no version after it. The old data stays in the union,
    // where operator== ignores it for this code.
    if (code == UNUSED) {
        mFunction = UNUSED;
        position += 1;
        return true;
    }
    if (!IsKnown(code)) {
        TRACE_ERR("Unknown soft control number");
        // Keeping the unknown code lets PackMessage write the same byte out again.
        mFunction = eSoftControlFunction(code);
        position += 1;
        return false;
    }
    if (!message.HasBytes(position + 1, 1))
        return refuse(code);
    if (message.GetDataBufferUBYTE(position + 1) != MESSAGE_VERSION) {
        // The fields are neither read nor skipped.
        TRACE_ERR("Version Mismatch");
        mFunction = eSoftControlFunction(code);
        position += 2;
        return false;
    }
    int p = position + 2;
    // Every field lies inside the payload before any is taken.
    int fields = PACKED_LENGTHS[code] - 2;
    // The MIDI string is the one record of variable size, so its count byte must be inside the
    // message before it can be used. A count of 12 gives 13 bytes of fields, the count included.
    if (code == EXTERNAL_CONTROL) {
        if (!message.HasBytes(p, 1))
            return refuse(code);
        fields = 1 + message.GetDataBufferUBYTE(p);
    }
    // This one check covers every read in the switch below, so a new field must be included in the
    // table length first.
    if (!message.HasBytes(p, fields))
        return refuse(code);

    // Starting from the current data means that bytes the new code does not set keep their old
    // values, such as the tail of an earlier, longer MIDI string. Code that reads the string must
    // therefore stop at mLength.
    uData data = mData;
    switch (code) {
    case INPUT_MUTE:
    case ZONE_MUTE:
    case CONTROL_GROUP_MUTE:
    case IP_XP_MUTE:
    case ZONE_XP_MUTE:
        data.mMute.mMuteType = eMuteType(message.GetDataBufferUBYTE(p));
        data.mMute.mFirstChannel = message.GetDataBufferUBYTE(p + 1);
        data.mMute.mSecondChannel = message.GetDataBufferUBYTE(p + 2);
        data.mMute.mInvert = UBYTEToBool(message.GetDataBufferUBYTE(p + 3));
        break;
    case PRESET_RECALL:
        data.mSceneRecall.mScene = message.GetDataBufferUWORD(p);
        break;
    case EXTERNAL_CONTROL: {
        // A string announced longer than the record holds keeps its first
        // 50 bytes; the position still moves past every announced byte.
        const int announced = message.GetDataBufferUBYTE(p);
        const int kept = std::min(announced, MAX_MIDI_STRING_LENGTH);
        if (announced > MAX_MIDI_STRING_LENGTH)
            TRACE_ERR("MIDI string of %d bytes cut to %d", announced, MAX_MIDI_STRING_LENGTH);
        data.mMIDIString.mLength = UBYTE(kept);
        if (kept > 0)
            memcpy(data.mMIDIString.mBytes, message.GetDataBuffer() + p + 1, size_t(kept));
        break;
    }
    case LAYER_CHANGE:
        data.mLayer.mLayer = message.GetDataBufferUBYTE(p);
        break;
    case AUDIO_PLAYBACK:
        data.mAudioPlayback.mTrack = message.GetDataBufferUWORD(p);
        data.mAudioPlayback.mChannel = message.GetDataBufferUBYTE(p + 2);
        break;
    case LEVEL_SENSING:
        data.mLevelSensing.mMeterType = message.GetDataBufferUBYTE(p);
        data.mLevelSensing.mChannel = message.GetDataBufferUBYTE(p + 1);
        data.mLevelSensing.mOnThreshold = message.GetDataBufferSWORD(p + 2);
        data.mLevelSensing.mOffThreshold = message.GetDataBufferSWORD(p + 4);
        data.mLevelSensing.mHold = message.GetDataBufferUWORD(p + 6);
        break;
    case PAGING: {
        data.mPaging.mInput = message.GetDataBufferUBYTE(p);
        // One trace for the record, not one per flag.
        int odd = 0;
        // Bytes 0, 1 and 7 read as clear, set and set, with one counted as odd. Comparing with 0
        // gives each bool a proper value whatever the byte was.
        for (int z = 0; z < NUMBER_OF_PAGING_ZONES; ++z) {
            const UBYTE b = message.GetDataBufferUBYTE(p + 1 + z);
            odd += b > 1 ? 1 : 0;
            data.mPaging.mZones[z] = b != 0;
        }
        if (odd > 0)
            TRACE_ERR("Paging record: %d zone flag bytes other than 0 or 1, read as set", odd);
        break;
    }
    // The code is known and not UNUSED here, so what remains is the level codes. The minimum comes
    // first, in the order PackMessage writes it.
    default: // the level codes
        data.mLevel.mFirstChannel = message.GetDataBufferUBYTE(p);
        data.mLevel.mSecondChannel = message.GetDataBufferUBYTE(p + 1);
        data.mLevel.mMinimum = message.GetDataBufferUWORD(p + 2);
        data.mLevel.mMaximum = message.GetDataBufferUWORD(p + 4);
        data.mLevel.mMinusInfinity = UBYTEToBool(message.GetDataBufferUBYTE(p + 6));
        break;
    }
    // Code and data change together, after the last check that could refuse the record.
    mFunction = eSoftControlFunction(code);
    mData = data;
    // Uses the announced size, not the size kept: a string announced as 60 bytes moves 61 bytes
    // past the version although 50 are stored.
    position = p + fields;
    return true;
}

// The message gets the largest length for the code, so a MIDI string of 10 bytes fills 13 of 53
// and the other 40 stay zero. An unknown code gives an empty message here, whereas PackMessage
// would write its code byte.
void cSoftControlSetting::SetLengthAndPackMessage(cTBNetMessage& message) const
{
    const UBYTE length = GetMessageLength();
    message.SetLength(length);
    if (length == 0)
        return;
    // A short MIDI string leaves bytes after it unwritten; zero them rather
    // than send what the buffer held before.
    memset(message.GetDataBuffer(), 0, length);
    int position = 0;
    PackMessage(message, position);
}

// Like the other helpers, this trusts operator== to have found equal codes on both sides.
// Comparing fields rather than raw bytes keeps padding and leftovers of an earlier function out of
// the result.
bool cSoftControlSetting::MuteEquals(const cSoftControlSetting& other) const
{
    const sMuteData& a = mData.mMute;
    const sMuteData& b = other.mData.mMute;
    return a.mMuteType == b.mMuteType && a.mFirstChannel == b.mFirstChannel && a.mSecondChannel == b.mSecondChannel
        && a.mInvert == b.mInvert;
}

bool cSoftControlSetting::SceneRecallEquals(const cSoftControlSetting& other) const
{
    return mData.mSceneRecall.mScene == other.mData.mSceneRecall.mScene;
}

bool cSoftControlSetting::CustomMIDIStringEquals(const cSoftControlSetting& other) const
{
    const sSoftSwitchMIDIStringData& a = mData.mMIDIString;
    const sSoftSwitchMIDIStringData& b = other.mData.mMIDIString;
    if (a.mLength != b.mLength)
        return false;
    // The limit keeps the comparison inside mBytes whatever mLength holds, and bytes after the
    // string do not count. Two empty strings are equal.
    const size_t n = std::min<size_t>(a.mLength, MAX_MIDI_STRING_LENGTH);
    return memcmp(a.mBytes, b.mBytes, n) == 0;
}

bool cSoftControlSetting::LayerEquals(const cSoftControlSetting& other) const
{
    return mData.mLayer.mLayer == other.mData.mLayer.mLayer;
}

bool cSoftControlSetting::AudioPlaybackEquals(const cSoftControlSetting& other) const
{
    return mData.mAudioPlayback.mTrack == other.mData.mAudioPlayback.mTrack
        && mData.mAudioPlayback.mChannel == other.mData.mAudioPlayback.mChannel;
}

bool cSoftControlSetting::LevelSensingEquals(const cSoftControlSetting& other) const
{
    const sLevelSensingData& a = mData.mLevelSensing;
    const sLevelSensingData& b = other.mData.mLevelSensing;
    return a.mMeterType == b.mMeterType && a.mChannel == b.mChannel && a.mOnThreshold == b.mOnThreshold
        && a.mOffThreshold == b.mOffThreshold && a.mHold == b.mHold;
}

bool cSoftControlSetting::LevelEquals(const cSoftControlSetting& other) const
{
    const sLevelData& a = mData.mLevel;
    const sLevelData& b = other.mData.mLevel;
    return a.mFirstChannel == b.mFirstChannel && a.mSecondChannel == b.mSecondChannel && a.mMinimum == b.mMinimum
        && a.mMaximum == b.mMaximum && a.mMinusInfinity == b.mMinusInfinity;
}

bool cSoftControlSetting::PagingEquals(const cSoftControlSetting& other) const
{
    return mData.mPaging.mInput == other.mData.mPaging.mInput
        && std::equal(mData.mPaging.mZones, mData.mPaging.mZones + NUMBER_OF_PAGING_ZONES,
                      other.mData.mPaging.mZones);
}

// The codes are compared first because each helper reads the union member that belongs to the
// code.
bool cSoftControlSetting::operator==(const cSoftControlSetting& other) const
{
    if (mFunction != other.mFunction)
        return false;
    if (IsMuteFunction(mFunction))
        return MuteEquals(other);
    if (IsLevelFunction(mFunction))
        return LevelEquals(other);
    switch (mFunction) {
    case PRESET_RECALL:
        return SceneRecallEquals(other);
    case EXTERNAL_CONTROL:
        return CustomMIDIStringEquals(other);
    case LAYER_CHANGE:
        return LayerEquals(other);
    case AUDIO_PLAYBACK:
        return AudioPlaybackEquals(other);
    case LEVEL_SENSING:
        return LevelSensingEquals(other);
    case PAGING:
        return PagingEquals(other);
    // UNUSED and unknown codes have no data that counts, so equal codes are enough.
    default:
        return true;
    }
}

// The getters return a copy. Asked for data that does not belong to the current function, they
// trace and return zeros instead of reading another member's bytes. Zeros can also be real
// settings, so check the function first.
cSoftControlSetting::sMuteData cSoftControlSetting::GetMuteData() const
{
    if (IsMuteFunction(mFunction))
        return mData.mMute;
    TRACE_ERR("Invalid request for Mute Data in SoftControlSetting");
    return sMuteData{};
}

cSoftControlSetting::sSceneRecallData cSoftControlSetting::GetSceneRecallData() const
{
    if (mFunction == PRESET_RECALL)
        return mData.mSceneRecall;
    TRACE_ERR("Invalid request for Scene Recall Data in SoftControlSetting");
    return sSceneRecallData{};
}

// The copy carries the whole byte array, of which the first mLength bytes are the string.
cSoftControlSetting::sSoftSwitchMIDIStringData cSoftControlSetting::GetSoftSwitchMIDIStringData() const
{
    if (mFunction == EXTERNAL_CONTROL)
        return mData.mMIDIString;
    TRACE_ERR("Invalid request for MIDI String Data in SoftControlSetting");
    return sSoftSwitchMIDIStringData{};
}

cSoftControlSetting::sLayerData cSoftControlSetting::GetLayerData() const
{
    if (mFunction == LAYER_CHANGE)
        return mData.mLayer;
    TRACE_ERR("Invalid request for Layer Data in SoftControlSetting");
    return sLayerData{};
}

cSoftControlSetting::sAudioPlaybackData cSoftControlSetting::GetAudioPlaybackData() const
{
    if (mFunction == AUDIO_PLAYBACK)
        return mData.mAudioPlayback;
    TRACE_ERR("Invalid request for Audio Playback Data in SoftControlSetting");
    return sAudioPlaybackData{};
}

cSoftControlSetting::sLevelSensingData cSoftControlSetting::GetLevelSensingData() const
{
    if (mFunction == LEVEL_SENSING)
        return mData.mLevelSensing;
    TRACE_ERR("Invalid request for Level Sensing Data in SoftControlSetting");
    return sLevelSensingData{};
}

// One getter serves the whole run of level codes, so the caller still needs the function to know
// which level is meant.
cSoftControlSetting::sLevelData cSoftControlSetting::GetLevelData() const
{
    if (IsLevelFunction(mFunction))
        return mData.mLevel;
    TRACE_ERR("Invalid request for Level Data in SoftControlSetting");
    return sLevelData{};
}

cSoftControlSetting::sPagingData cSoftControlSetting::GetPagingData() const
{
    if (mFunction == PAGING)
        return mData.mPaging;
    TRACE_ERR("Invalid request for Paging in SoftControlSetting");
    return sPagingData{};
}

// Several codes share this data, so the caller names one. It is not checked: with a code that is
// not a mute, GetMuteData would refuse the data just set.
void cSoftControlSetting::SetMuteData(eSoftControlFunction function, const sMuteData& data)
{
    mFunction = function;
    mData.mMute = data;
}

// This data belongs to a single code, so the setter sets the code itself; the same goes for the
// other setters without a function argument.
void cSoftControlSetting::SetSceneRecallData(const sSceneRecallData& data)
{
    mFunction = PRESET_RECALL;
    mData.mSceneRecall = data;
}

void cSoftControlSetting::SetSoftSwitchMIDIStringData(const sSoftSwitchMIDIStringData& data)
{
    mFunction = EXTERNAL_CONTROL;
    mData.mMIDIString = data;
    // Limits the count after the struct copy, which would otherwise bring back the caller's value:
    // a length of 80 becomes 50.
    mData.mMIDIString.mLength = UBYTE(std::min<int>(data.mLength, MAX_MIDI_STRING_LENGTH));
}

void cSoftControlSetting::SetLayerData(const sLayerData& data)
{
    mFunction = LAYER_CHANGE;
    mData.mLayer = data;
}

void cSoftControlSetting::SetAudioPlaybackData(const sAudioPlaybackData& data)
{
    mFunction = AUDIO_PLAYBACK;
    mData.mAudioPlayback = data;
}

void cSoftControlSetting::SetLevelSensingData(const sLevelSensingData& data)
{
    mFunction = LEVEL_SENSING;
    mData.mLevelSensing = data;
}

// As with SetMuteData, the code is taken unchecked and must be one of the level codes for
// GetLevelData to return this data.
void cSoftControlSetting::SetLevelData(eSoftControlFunction function, const sLevelData& data)
{
    mFunction = function;
    mData.mLevel = data;
}

void cSoftControlSetting::SetPagingData(const sPagingData& data)
{
    mFunction = PAGING;
    mData.mPaging = data;
}

// ---- Stored form ---------------------------------------------------------
//
// Field by field at the offsets pinned above, so padding goes out as zero
// and a damaged image never puts a byte other than 0 or 1 into a bool.

void cSoftControlSetting::ToStoredImage(void* destination) const
{
    // The destination must have room for 72 bytes; it needs no particular alignment, since the
    // values are copied in bytewise.
    UBYTE* image = static_cast<UBYTE*>(destination);
    // Clearing first also settles UNUSED and unknown codes: they match no branch below and are
    // stored as the code followed by zeros.
    memset(image, 0, STORED_SIZE);
    // All four bytes of the code are stored, while the message form has one.
    Put<SLONG>(image, 0, mFunction);
    const size_t d = sSoftControlSettingLayout::DATA;
    if (IsMuteFunction(mFunction)) {
        image[d + offsetof(sMuteData, mFirstChannel)] = mData.mMute.mFirstChannel;
        image[d + offsetof(sMuteData, mSecondChannel)] = mData.mMute.mSecondChannel;
        Put<SLONG>(image, d + offsetof(sMuteData, mMuteType), mData.mMute.mMuteType);
        image[d + offsetof(sMuteData, mInvert)] = mData.mMute.mInvert ? 1 : 0;
    } else if (IsLevelFunction(mFunction)) {
        image[d + offsetof(sLevelData, mFirstChannel)] = mData.mLevel.mFirstChannel;
        image[d + offsetof(sLevelData, mSecondChannel)] = mData.mLevel.mSecondChannel;
        // In the image the maximum comes first, at bytes 6 and 7, with the minimum at 8 and 9. The
        // message form has them the other way round.
        Put<UWORD>(image, d + offsetof(sLevelData, mMaximum), mData.mLevel.mMaximum);
        Put<UWORD>(image, d + offsetof(sLevelData, mMinimum), mData.mLevel.mMinimum);
        image[d + offsetof(sLevelData, mMinusInfinity)] = mData.mLevel.mMinusInfinity ? 1 : 0;
    } else if (mFunction == PRESET_RECALL) {
        Put<UWORD>(image, d, mData.mSceneRecall.mScene);
    } else if (mFunction == EXTERNAL_CONTROL) {
        // Bytes after the string stay zero, so nothing of an earlier, longer string reaches the
        // image.
        const size_t n = std::min<size_t>(mData.mMIDIString.mLength, MAX_MIDI_STRING_LENGTH);
        image[d] = UBYTE(n);
        memcpy(image + d + offsetof(sSoftSwitchMIDIStringData, mBytes), mData.mMIDIString.mBytes, n);
    } else if (mFunction == LAYER_CHANGE) {
        image[d] = mData.mLayer.mLayer;
    } else if (mFunction == AUDIO_PLAYBACK) {
        Put<UWORD>(image, d, mData.mAudioPlayback.mTrack);
        Put<SLONG>(image, d + offsetof(sAudioPlaybackData, mChannel), mData.mAudioPlayback.mChannel);
    } else if (mFunction == LEVEL_SENSING) {
        Put<SLONG>(image, d, mData.mLevelSensing.mMeterType);
        image[d + offsetof(sLevelSensingData, mChannel)] = mData.mLevelSensing.mChannel;
        Put<SWORD>(image, d + offsetof(sLevelSensingData, mOnThreshold), mData.mLevelSensing.mOnThreshold);
        Put<SWORD>(image, d + offsetof(sLevelSensingData, mOffThreshold), mData.mLevelSensing.mOffThreshold);
        Put<UWORD>(image, d + offsetof(sLevelSensingData, mHold), mData.mLevelSensing.mHold);
    } else if (mFunction == PAGING) {
        image[d] = mData.mPaging.mInput;
        // The flags take bytes 5 to 68, one each.
        for (int z = 0; z < NUMBER_OF_PAGING_ZONES; ++z)
            image[d + offsetof(sPagingData, mZones) + size_t(z)] = mData.mPaging.mZones[z] ? 1 : 0;
    }
}

// Reads 72 bytes and reports no failure. An unknown code is taken over as it stands, with zeroed
// data, and the other methods then treat it as unknown.
void cSoftControlSetting::FromStoredImage(const void* source)
{
    const UBYTE* image = static_cast<const UBYTE*>(source);
    mFunction = eSoftControlFunction(Get<SLONG>(image, 0));
    // Unlike FromMessage, this keeps nothing of the previous data, so the result depends on the
    // image alone.
    memset(&mData, 0, sizeof mData);
    const size_t d = sSoftControlSettingLayout::DATA;
    if (IsMuteFunction(mFunction)) {
        mData.mMute.mFirstChannel = image[d + offsetof(sMuteData, mFirstChannel)];
        mData.mMute.mSecondChannel = image[d + offsetof(sMuteData, mSecondChannel)];
        mData.mMute.mMuteType = eMuteType(Get<SLONG>(image, d + offsetof(sMuteData, mMuteType)));
        // Any byte other than 0 reads as true; copying it directly could leave a bool with an
        // invalid value.
        mData.mMute.mInvert = image[d + offsetof(sMuteData, mInvert)] != 0;
    } else if (IsLevelFunction(mFunction)) {
        mData.mLevel.mFirstChannel = image[d + offsetof(sLevelData, mFirstChannel)];
        mData.mLevel.mSecondChannel = image[d + offsetof(sLevelData, mSecondChannel)];
        mData.mLevel.mMaximum = Get<UWORD>(image, d + offsetof(sLevelData, mMaximum));
        mData.mLevel.mMinimum = Get<UWORD>(image, d + offsetof(sLevelData, mMinimum));
        mData.mLevel.mMinusInfinity = image[d + offsetof(sLevelData, mMinusInfinity)] != 0;
    } else if (mFunction == PRESET_RECALL) {
        mData.mSceneRecall.mScene = Get<UWORD>(image, d);
    } else if (mFunction == EXTERNAL_CONTROL) {
        // Limits a damaged count before it is used: 200 becomes 50, so the copy ends at byte 55 of
        // the image and fits mBytes.
        const size_t n = std::min<size_t>(image[d], MAX_MIDI_STRING_LENGTH);
        mData.mMIDIString.mLength = UBYTE(n);
        memcpy(mData.mMIDIString.mBytes, image + d + offsetof(sSoftSwitchMIDIStringData, mBytes), n);
    } else if (mFunction == LAYER_CHANGE) {
        mData.mLayer.mLayer = image[d];
    } else if (mFunction == AUDIO_PLAYBACK) {
        mData.mAudioPlayback.mTrack = Get<UWORD>(image, d);
        // Read at full width, so a channel of -1 survives storing, which it does not in a message.
        mData.mAudioPlayback.mChannel = Get<SLONG>(image, d + offsetof(sAudioPlaybackData, mChannel));
    } else if (mFunction == LEVEL_SENSING) {
        mData.mLevelSensing.mMeterType = Get<SLONG>(image, d);
        mData.mLevelSensing.mChannel = image[d + offsetof(sLevelSensingData, mChannel)];
        mData.mLevelSensing.mOnThreshold = Get<SWORD>(image, d + offsetof(sLevelSensingData, mOnThreshold));
        mData.mLevelSensing.mOffThreshold = Get<SWORD>(image, d + offsetof(sLevelSensingData, mOffThreshold));
        mData.mLevelSensing.mHold = Get<UWORD>(image, d + offsetof(sLevelSensingData, mHold));
    } else if (mFunction == PAGING) {
        mData.mPaging.mInput = image[d];
        // The same index serves image and array, so zone 0 comes from byte 5 and zone 63 from byte
        // 68.
        for (int z = 0; z < NUMBER_OF_PAGING_ZONES; ++z)
            mData.mPaging.mZones[z] = image[d + offsetof(sPagingData, mZones) + size_t(z)] != 0;
    }
}
