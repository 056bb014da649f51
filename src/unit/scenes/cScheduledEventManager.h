#pragma once
// "Scheduled Events Manager": the unit's 50 weekly events. Compares them
// with the clock every 25th registry tick (500 ms) and recalls a scene or
// starts a track when one is due, with no application connected.
//
// Parameters (method = 0x1000 + index):
//   4096-4145  event 0-49, the 17-byte message form of cScheduledEvent
//   4146       scene recall out: UWORD scene (linked to "Unit Scene
//              Manager" 4096)
//   4147       track playback out: UBYTE channel, UWORD track (linked to
//              "Playback Manager" 0x1006)
// Status (method 11 answers it, method 10 sets it), 851 bytes: version 1,
// then the 50 events in index order in their 17-byte form.
//
// Non-volatile block: UWORD sentinel 43980, 50 records of 28 bytes
// (sStoredScheduledEvent), UWORD sentinel 7905. Every change is written
// there at once.
//
// Syscall thread only: the tick, the messages and the status calls. No
// lock of its own.

#include "cNetObject.h"
#include "cScheduledEvent.h"

#include <QDateTime>

#include <functional>

class cNonVolatileStorageManager;

// One event as kept in non-volatile memory (native byte order), copied in
// and out with memcpy.
struct sStoredScheduledEvent {
    UBYTE mActive;
    UBYTE mOnce;
    UBYTE mReserved1[2];
    ULONG mType;
    UWORD mNumber;
    UBYTE mReserved2[2];
    SLONG mChannel;
    UBYTE mDays[cScheduledEvent::DAYS];
    UBYTE mHour;
    UBYTE mMinute;
    UBYTE mSecond;
    UBYTE mReserved3[2];
};
static_assert(sizeof(sStoredScheduledEvent) == 28, "the stored event record is 28 bytes");

class cScheduledEventManager : public cNetObject
{
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 52;
    static constexpr UWORD SENTINEL_BEGINNING = 43980;
    static constexpr UWORD SENTINEL_END = 7905;
    static constexpr int NUMBER_OF_EVENTS = 50;
    static constexpr size_t EVENT_SIZE = sizeof(sStoredScheduledEvent);
    static constexpr UWORD EVENT_BASE = 0x1000;
    static constexpr UWORD SCENE_RECALL_OUT = 0x1032;
    static constexpr UWORD TRACK_PLAYBACK_OUT = 0x1033;
    static constexpr int STATUS_LENGTH = 1 + NUMBER_OF_EVENTS * cScheduledEvent::MESSAGE_LENGTH;
    static constexpr int TICKS_PER_CHECK = 25;
    static constexpr int NO_EVENT = -1;
    // Longest gap between two checks that still counts as the clock running
    // on over midnight rather than being set forward.
    static constexpr int ROLL_OVER_SECONDS = 60;

    cScheduledEventManager(const char* name, cNonVolatileStorageManager& storage);
    ~cScheduledEventManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    cScheduledEvent GetEvent(int index) const;
    void PackStatus(cTBNetMessage& message) const;
    // Takes a status blob: version 1, then events read one after another
    // while the payload lasts. The first event that cannot be read (cut
    // short, unknown version, out of range) ends the read with a trace;
    // the events before it stand. Each event that differs is stored and
    // informed. False when the blob was refused or cut short.
    bool SetStatus(const cTBNetMessage& message);

    // "Now" for the checks: the local system time unless a test sets it.
    void SetClock(std::function<QDateTime()> clock);
    // The index of the next due event, or NO_EVENT.
    int NextEventIndex() const { return mNextIndex; }

private:
    void SetEvent(int index, const cScheduledEvent& event);
    void InformEvent(int index);
    void InformBytes(UWORD method, const cTBNetMessage& payload);
    // Chooses the active event for reference's weekday with the earliest
    // time of day not before reference's; ties go to the lower index. The
    // caller sets the time of the last check.
    void FindNextEventToday(const QDateTime& reference);
    void ActionEvent(int index);
    QDateTime Now() const;

    UWORD* mBeginSentinel = nullptr;
    UBYTE* mEvents = nullptr;
    UWORD* mEndSentinel = nullptr;
    std::function<QDateTime()> mClock;
    QDateTime mLastCheck;
    UBYTE mTickCount = 0;
    UBYTE mSearchWeekday = 0;
    int mNextIndex = NO_EVENT;
};
