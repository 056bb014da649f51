#pragma once
// One weekly scheduled event of the unit: what it does (recall a scene or
// start a track), when (a time of day on chosen weekdays) and whether it
// runs once or every week. Shared by the unit's events manager and the
// application's events page.
//
// Message form, version 2, 17 bytes (version 1 is 16 bytes: no channel
// byte, and the record's channel is left as it was):
//   0 version | 1 active | 2 once | 3 type (low byte) | 4-5 number (UWORD,
//   big-endian) | 6 channel (low byte) | 7-13 days, Monday to Sunday |
//   14 hour | 15 minute | 16 second

#include "TBNetTypes.h"

class cTBNetMessage;

class cScheduledEvent
{
public:
    enum eType : ULONG {
        TYPE_NONE = 0,
        TYPE_SCENE = 1,
        TYPE_TRACK = 2,
    };
    static constexpr int DAYS = 7;
    static constexpr int MESSAGE_LENGTH = 17;
    static constexpr int MESSAGE_LENGTH_V1 = 16;
    static constexpr UBYTE MESSAGE_VERSION = 2;

    cScheduledEvent() { Reset(); }
    void Reset();

    int GetMessageLength() const { return MESSAGE_LENGTH; }
    // Writes the 17-byte form at offset; the caller sizes the message.
    void PackMessage(cTBNetMessage& message, int offset) const;
    // Sets the message's length to 17 and packs.
    void SetLengthAndPackMessage(cTBNetMessage& message) const;
    // Reads one event at offset and moves offset past it. Refused with a
    // trace, leaving this record and offset as they were: a version other
    // than 1 or 2, fewer bytes than the version needs, a type above 2, an
    // hour of 24 or more, a minute or second of 60 or more.
    bool FromMessage(const cTBNetMessage& message, int& offset);

    bool operator==(const cScheduledEvent& other) const;
    bool operator!=(const cScheduledEvent& other) const { return !(*this == other); }

    bool mActive;
    bool mOnce;
    ULONG mType;
    UWORD mNumber;
    SLONG mChannel;
    bool mDays[DAYS];
    UBYTE mHour;
    UBYTE mMinute;
    UBYTE mSecond;
};
