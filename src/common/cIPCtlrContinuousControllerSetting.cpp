/*
 * Converts one continuous controller setting between its members and two byte forms. PackMessage
 * and FromMessage handle a 12-byte record inside a network message and advance the caller's
 * position, so records can follow one another. ToStoredImage and FromStoredImage handle a fixed
 * memory image that has its own layout and no version byte. A new member has to be added to Reset,
 * the comparison and both pairs of conversions, or it is lost on the way.
 */
#include "cIPCtlrContinuousControllerSetting.h"

#include "ParameterEncodings.h"
#include "TBNetTrace.h"
#include "cTBNetMessage.h"

#include <algorithm>
#include <cstring>

// The stored image is a raw copy of this struct, so its offsets are the storage format. A changed
// member type or packing that moves a checked field stops the build here instead of misreading
// images already stored.
static_assert(offsetof(sIPCtlrContinuousControllerStoredSetting, mFirstChannel) == 4
                  && offsetof(sIPCtlrContinuousControllerStoredSetting, mRangeLow) == 6
                  && offsetof(sIPCtlrContinuousControllerStoredSetting, mRangeHigh) == 8
                  && offsetof(sIPCtlrContinuousControllerStoredSetting, mMinusInfinity) == 10
                  && offsetof(sIPCtlrContinuousControllerStoredSetting, mShowValues) == 13
                  && offsetof(sIPCtlrContinuousControllerStoredSetting, mReserved) == 14,
              "");

cIPCtlrContinuousControllerSetting::cIPCtlrContinuousControllerSetting(
    eIPCtlrContinuousControllerFunction function, UBYTE firstChannel, UBYTE secondChannel, UWORD rangeLow,
    UWORD rangeHigh, bool minusInfinity, UBYTE sourceSelectZone, bool audioTaper, bool showValues)
    : mFunction(function)
    , mFirstChannel(firstChannel)
    , mSecondChannel(secondChannel)
    , mRangeLow(rangeLow)
    , mRangeHigh(rangeHigh)
    , mMinusInfinity(minusInfinity)
    , mSourceSelectZone(sourceSelectZone)
    , mAudioTaper(audioTaper)
    , mShowValues(showValues)
{
}

cIPCtlrContinuousControllerSetting::~cIPCtlrContinuousControllerSetting() = default;

// The cleared state is an unused function with the widest range, 0 to 65535, not an empty range.
void cIPCtlrContinuousControllerSetting::Reset()
{
    mFunction = CC_UNUSED;
    mFirstChannel = 0;
    mSecondChannel = 0;
    mRangeLow = 0;
    mRangeHigh = 0xFFFF;
    mMinusInfinity = false;
    mSourceSelectZone = 0;
    mAudioTaper = false;
    mShowValues = false;
}

// The room is checked before the first write, so on failure the message and position stay as they
// were. The message must already have its full length, because nothing here enlarges it. On
// success a position of 20 becomes 32.
bool cIPCtlrContinuousControllerSetting::PackMessage(cTBNetMessage& message, int& position) const
{
    if (!message.HasBytes(position, MESSAGE_LENGTH)) {
        TRACE_ERR("Continuous control record does not fit: 12 bytes at %d, message length %d", position,
                  int(message.GetLength()));
        return false;
    }
    const int p = position;
    message.SetDataBufferUBYTE(MESSAGE_VERSION, p);
    // The function travels as one byte, so only values from 0 to 255 survive the trip.
    message.SetDataBufferUBYTE(UBYTE(mFunction), p + 1);
    message.SetDataBufferUBYTE(mFirstChannel, p + 2);
    message.SetDataBufferUBYTE(mSecondChannel, p + 3);
    message.SetDataBufferUWORD(mRangeLow, p + 4);
    message.SetDataBufferUWORD(mRangeHigh, p + 6);
    message.SetDataBufferUBYTE(BoolToUBYTE(mMinusInfinity), p + 8);
    message.SetDataBufferUBYTE(mSourceSelectZone, p + 9);
    message.SetDataBufferUBYTE(BoolToUBYTE(mAudioTaper), p + 10);
    message.SetDataBufferUBYTE(BoolToUBYTE(mShowValues), p + 11);
    position = p + MESSAGE_LENGTH;
    return true;
}

bool cIPCtlrContinuousControllerSetting::FromMessage(const cTBNetMessage& message, int& position)
{
    if (!message.HasBytes(position, MESSAGE_LENGTH)) {
        TRACE_ERR("Continuous control record at %d runs past the end of the message (%d bytes)", position,
                  int(message.GetLength()));
        // Moves on to the message's end, so a caller reading record after record does not try the
        // same place again. With 30 bytes and position 24, the record would need 36, so position
        // becomes 30. The max keeps a position already past the end from moving back, and the
        // members stay unchanged.
        position = std::max(position, int(message.GetLength()));
        return false;
    }
    const int p = position;
    const UBYTE version = message.GetDataBufferUBYTE(p);
    // Another version is only traced: the bytes are still read in this layout and the call returns
    // true.
    if (version != MESSAGE_VERSION)
        TRACE_ERR("Version number mismatch, Version  = %d", int(version));
    mFunction = eIPCtlrContinuousControllerFunction(message.GetDataBufferUBYTE(p + 1));
    mFirstChannel = message.GetDataBufferUBYTE(p + 2);
    mSecondChannel = message.GetDataBufferUBYTE(p + 3);
    mRangeLow = message.GetDataBufferUWORD(p + 4);
    mRangeHigh = message.GetDataBufferUWORD(p + 6);
    mMinusInfinity = UBYTEToBool(message.GetDataBufferUBYTE(p + 8));
    mSourceSelectZone = message.GetDataBufferUBYTE(p + 9);
    mAudioTaper = UBYTEToBool(message.GetDataBufferUBYTE(p + 10));
    mShowValues = UBYTEToBool(message.GetDataBufferUBYTE(p + 11));
    position = p + MESSAGE_LENGTH;
    return true;
}

void cIPCtlrContinuousControllerSetting::SetLengthAndPackMessage(cTBNetMessage& message) const
{
    // The length comes first, since PackMessage refuses a record that does not fit. With exactly
    // one record's length and position 0 the message holds this setting alone.
    message.SetLength(MESSAGE_LENGTH);
    int position = 0;
    PackMessage(message, position);
}

bool cIPCtlrContinuousControllerSetting::operator==(const cIPCtlrContinuousControllerSetting& other) const
{
    return mFunction == other.mFunction && mFirstChannel == other.mFirstChannel
        && mSecondChannel == other.mSecondChannel && mRangeLow == other.mRangeLow
        && mRangeHigh == other.mRangeHigh && mMinusInfinity == other.mMinusInfinity
        && mSourceSelectZone == other.mSourceSelectZone && mAudioTaper == other.mAudioTaper
        && mShowValues == other.mShowValues;
}

void cIPCtlrContinuousControllerSetting::ToStoredImage(void* image) const
{
    sIPCtlrContinuousControllerStoredSetting stored;
    // Clears the bytes that no assignment below fills, such as mReserved, so no leftover stack
    // contents reach the image.
    memset(&stored, 0, sizeof stored);
    stored.mFunction = mFunction;
    stored.mFirstChannel = mFirstChannel;
    stored.mSecondChannel = mSecondChannel;
    stored.mRangeLow = mRangeLow;
    stored.mRangeHigh = mRangeHigh;
    stored.mMinusInfinity = mMinusInfinity ? 1 : 0;
    stored.mSourceSelectZone = mSourceSelectZone;
    stored.mAudioTaper = mAudioTaper ? 1 : 0;
    stored.mShowValues = mShowValues ? 1 : 0;
    // Copying bytes lets image have any alignment; the caller must provide room for the whole
    // struct.
    memcpy(image, &stored, sizeof stored);
}

void cIPCtlrContinuousControllerSetting::FromStoredImage(const void* image)
{
    sIPCtlrContinuousControllerStoredSetting stored;
    memcpy(&stored, image, sizeof stored);
    mFunction = eIPCtlrContinuousControllerFunction(stored.mFunction);
    mFirstChannel = stored.mFirstChannel;
    mSecondChannel = stored.mSecondChannel;
    mRangeLow = stored.mRangeLow;
    mRangeHigh = stored.mRangeHigh;
    // Any nonzero byte counts as true, although ToStoredImage writes only 0 or 1.
    mMinusInfinity = stored.mMinusInfinity != 0;
    mSourceSelectZone = stored.mSourceSelectZone;
    mAudioTaper = stored.mAudioTaper != 0;
    mShowValues = stored.mShowValues != 0;
}
