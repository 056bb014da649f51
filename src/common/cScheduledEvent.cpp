/*
 * Converts one event between its fields and its message bytes. Packing writes the 17-byte form
 * without checking ranges, while FromMessage accepts both lengths and checks everything on a copy
 * before assigning it, so a caller can walk a message of several records with one running offset.
 */
#include "cScheduledEvent.h"

#include "ParameterEncodings.h"
#include "TBNetTrace.h"
#include "cTBNetMessage.h"

// The constructor relies on this for every field, since the header gives none an initial value; a
// new field needs a line here, in both message directions and in operator==.
void cScheduledEvent::Reset()
{
    mActive = false;
    mOnce = false;
    mType = TYPE_NONE;
    mNumber = 0;
    mChannel = 0;
    for (bool& day : mDays)
        day = false;
    mHour = 0;
    mMinute = 0;
    mSecond = 0;
}

// Type and channel lose all but their low byte: a channel of -1 goes out as 255 and comes back as
// 255, not -1.
void cScheduledEvent::PackMessage(cTBNetMessage& message, int offset) const
{
    message.SetDataBufferUBYTE(MESSAGE_VERSION, offset);
    message.SetDataBufferUBYTE(BoolToUBYTE(mActive), offset + 1);
    message.SetDataBufferUBYTE(BoolToUBYTE(mOnce), offset + 2);
    message.SetDataBufferUBYTE(UBYTE(mType & 0xFF), offset + 3);
    message.SetDataBufferUWORD(mNumber, offset + 4);
    message.SetDataBufferUBYTE(UBYTE(mChannel & 0xFF), offset + 6);
    for (int day = 0; day < DAYS; ++day)
        message.SetDataBufferUBYTE(BoolToUBYTE(mDays[day]), offset + 7 + day);
    message.SetDataBufferUBYTE(mHour, offset + 14);
    message.SetDataBufferUBYTE(mMinute, offset + 15);
    message.SetDataBufferUBYTE(mSecond, offset + 16);
}

void cScheduledEvent::SetLengthAndPackMessage(cTBNetMessage& message) const
{
    message.SetLength(MESSAGE_LENGTH);
    PackMessage(message, 0);
}

bool cScheduledEvent::FromMessage(const cTBNetMessage& message, int& offset)
{
    if (!message.HasBytes(offset, 1)) {
        TRACE_ERR("Scheduled event cut short at %d of %d bytes", offset, int(message.GetLength()));
        return false;
    }
    const UBYTE version = message.GetDataBufferUBYTE(offset);
    if (version != 1 && version != 2) {
        TRACE_ERR("Version Mismatch");
        return false;
    }
    const int length = version == 2 ? MESSAGE_LENGTH : MESSAGE_LENGTH_V1;
    if (!message.HasBytes(offset, length)) {
        TRACE_ERR("Scheduled event cut short at %d of %d bytes", offset, int(message.GetLength()));
        return false;
    }
    // Version 1 has no channel byte: everything after byte 5 sits one lower.
    const int shift = version == 2 ? 0 : -1;
    // Copying the current record, rather than starting empty, is what keeps mChannel through a
    // version 1 read.
    cScheduledEvent read(*this);
    read.mActive = UBYTEToBool(message.GetDataBufferUBYTE(offset + 1));
    read.mOnce = UBYTEToBool(message.GetDataBufferUBYTE(offset + 2));
    read.mType = message.GetDataBufferUBYTE(offset + 3);
    read.mNumber = message.GetDataBufferUWORD(offset + 4);
    if (version == 2)
        read.mChannel = message.GetDataBufferUBYTE(offset + 6);
    // Monday is at byte 7 in version 2 and at byte 6 in version 1; the hour follows the days at 14
    // or 13.
    for (int day = 0; day < DAYS; ++day)
        read.mDays[day] = UBYTEToBool(message.GetDataBufferUBYTE(offset + 7 + shift + day));
    read.mHour = message.GetDataBufferUBYTE(offset + 14 + shift);
    read.mMinute = message.GetDataBufferUBYTE(offset + 15 + shift);
    read.mSecond = message.GetDataBufferUBYTE(offset + 16 + shift);
    // The fields are unsigned, so upper bounds are enough: 23:59:59 passes and 24:00:00 is
    // refused.
    if (read.mType > TYPE_TRACK || read.mHour >= 24 || read.mMinute >= 60 || read.mSecond >= 60) {
        TRACE_ERR("Scheduled event refused: type %u at %02u:%02u:%02u", unsigned(read.mType), unsigned(read.mHour),
                  unsigned(read.mMinute), unsigned(read.mSecond));
        return false;
    }
    *this = read;
    // Moves by 16 or 17 according to the version read, so records of both versions can follow one
    // another.
    offset += length;
    return true;
}

bool cScheduledEvent::operator==(const cScheduledEvent& other) const
{
    if (mActive != other.mActive || mOnce != other.mOnce || mType != other.mType || mNumber != other.mNumber
        || mChannel != other.mChannel || mHour != other.mHour || mMinute != other.mMinute
        || mSecond != other.mSecond)
        return false;
    for (int day = 0; day < DAYS; ++day)
        if (mDays[day] != other.mDays[day])
            return false;
    return true;
}
