/*
 * Keeps a table of timed events in non-volatile memory and, when one falls due, sends out a scene
 * recall or a track playback. FindNextEventToday picks a single candidate, mNextIndex, and
 * ActionTick compares only that one with the clock, fires it through ActionEvent and searches
 * again. The choice is therefore stale once the table changes, so the message handlers that write
 * events set mLastCheck and repeat the search. mLastCheck also lets ActionTick notice a clock set
 * back or a new day. Changed events are announced to other objects under the method number that
 * also sets them.
 */
#include "cScheduledEventManager.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"
#include "controllers/IPCtlrSupport.h"

#include <cstring>

namespace
{
// The block may start on any byte (a storage manager that does not align
// its claims): records are copied in and out, never referenced in place.
cScheduledEvent FromStored(const UBYTE* image)
{
    sStoredScheduledEvent stored;
    std::memcpy(&stored, image, sizeof stored);
    cScheduledEvent event;
    event.mActive = stored.mActive != 0;
    event.mOnce = stored.mOnce != 0;
    event.mType = stored.mType;
    event.mNumber = stored.mNumber;
    event.mChannel = stored.mChannel;
    for (int day = 0; day < cScheduledEvent::DAYS; ++day)
        event.mDays[day] = stored.mDays[day] != 0;
    event.mHour = stored.mHour;
    event.mMinute = stored.mMinute;
    event.mSecond = stored.mSecond;
    return event;
}

void ToStored(const cScheduledEvent& event, UBYTE* image)
{
    sStoredScheduledEvent stored;
    // Clears any padding as well, so that the bytes copied to the image are all defined.
    std::memset(&stored, 0, sizeof stored);
    stored.mActive = event.mActive ? 1 : 0;
    stored.mOnce = event.mOnce ? 1 : 0;
    stored.mType = event.mType;
    stored.mNumber = event.mNumber;
    stored.mChannel = event.mChannel;
    for (int day = 0; day < cScheduledEvent::DAYS; ++day)
        stored.mDays[day] = event.mDays[day] ? 1 : 0;
    stored.mHour = event.mHour;
    stored.mMinute = event.mMinute;
    stored.mSecond = event.mSecond;
    std::memcpy(image, &stored, sizeof stored);
}

QTime TimeOf(const cScheduledEvent& event)
{
    // An hour, minute or second out of range gives an invalid QTime, which Qt orders before each
    // valid time; FindNextEventToday then passes the event over.
    return QTime(event.mHour, event.mMinute, event.mSecond, 0);
}

// Monday 0 to Sunday 6.
UBYTE Weekday(const QDate& date)
{
    return UBYTE(date.dayOfWeek() - 1);
}

// Used when the storage manager has no room left: the events then last
// only as long as the process.
UBYTE gFallbackEvents[cScheduledEventManager::NUMBER_OF_EVENTS * cScheduledEventManager::EVENT_SIZE];
UWORD gFallbackSentinels[2];
} // namespace

cScheduledEventManager::cScheduledEventManager(const char* name, cNonVolatileStorageManager& storage)
    : cNetObject(name, NUMBER_OF_PARAMETERS, true, false)
    , mClock([] { return QDateTime::currentDateTime(); })
{
    // One allocation per item, in this order: the persistent layout.
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mEvents = static_cast<UBYTE*>(storage.AllocateBBSRAM(NUMBER_OF_EVENTS * EVENT_SIZE));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // One failed claim moves all three pointers to the fallback, so the sentinels and the events
    // they guard stay in the same kind of memory.
    if (!mBeginSentinel || !mEvents || !mEndSentinel) {
        TRACE_ERR("%s: no non-volatile memory; events kept until restart only", GetName());
        mBeginSentinel = &gFallbackSentinels[0];
        mEvents = gFallbackEvents;
        mEndSentinel = &gFallbackSentinels[1];
        *mBeginSentinel = 0;
        *mEndSentinel = 0;
    }
    // Wrong sentinels mean the block cannot be taken as events, so each record is reset. The
    // sentinels are written after the records: a reset cut short leaves them wrong and is repeated
    // at the next start.
    if (!storage.AreSentinelsCorrect(mBeginSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, GetName())) {
        const cScheduledEvent reset;
        for (int i = 0; i < NUMBER_OF_EVENTS; ++i)
            ToStored(reset, mEvents + i * EVENT_SIZE);
        *mBeginSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    }
    nIPCtlr::QueueLink(GetName(), SCENE_RECALL_OUT, "Unit Scene Manager", 0x1000, false, false);
    nIPCtlr::QueueLink(GetName(), TRACK_PLAYBACK_OUT, "Playback Manager", 0x1006, false, false);
    // The search starts at the present time, so events due earlier today are not made up for after
    // a start.
    mLastCheck = Now();
    FindNextEventToday(mLastCheck);
}

cScheduledEventManager::~cScheduledEventManager()
{
    Unregister();
}

QDateTime cScheduledEventManager::Now() const
{
    return mClock();
}

// An empty function brings back the system clock. mLastCheck and mNextIndex are left alone, so the
// next check compares the new clock with the old time and searches again if it went back or
// changed date.
void cScheduledEventManager::SetClock(std::function<QDateTime()> clock)
{
    if (clock)
        mClock = std::move(clock);
    else
        mClock = [] { return QDateTime::currentDateTime(); };
    // Checked as a clock change at the next check.
}

cScheduledEvent cScheduledEventManager::GetEvent(int index) const
{
    if (index < 0 || index >= NUMBER_OF_EVENTS)
        return cScheduledEvent();
    return FromStored(mEvents + index * EVENT_SIZE);
}

// The index must be within 0 to NUMBER_OF_EVENTS - 1, as it is not tested here, unlike in
// GetEvent. The callers here pass a loop counter, a tested method number or the index of a found
// event.
void cScheduledEventManager::SetEvent(int index, const cScheduledEvent& event)
{
    ToStored(event, mEvents + index * EVENT_SIZE);
}

void cScheduledEventManager::InformBytes(UWORD method, const cTBNetMessage& payload)
{
    mInformMessage.SetLength(payload.GetLength());
    if (payload.GetLength() > 0)
        std::memcpy(mInformMessage.GetDataBuffer(), payload.GetDataBuffer(), payload.GetLength());
    mInformMessage.mConnectionId = INVALID_CONNECTION;
    mInformMessage.mSource = GetHandle();
    mInformMessage.mMethod = method;
    InformOtherObjects(mInformMessage);
}

void cScheduledEventManager::InformEvent(int index)
{
    cTBNetMessage out;
    GetEvent(index).SetLengthAndPackMessage(out);
    InformBytes(UWORD(EVENT_BASE + index), out);
}

// Chooses the earliest active event on the reference's weekday that is not before its time; on
// equal times the lower index stays. Event times have no milliseconds, so a reference of
// 08:00:00.300 already passes over an event at 08:00:00. With nothing left that day mNextIndex is
// NO_EVENT.
void cScheduledEventManager::FindNextEventToday(const QDateTime& reference)
{
    mNextIndex = NO_EVENT;
    mSearchWeekday = Weekday(reference.date());
    const QTime from = reference.time();
    QTime chosen;
    for (int i = 0; i < NUMBER_OF_EVENTS; ++i) {
        const cScheduledEvent event = GetEvent(i);
        if (!event.mActive || !event.mDays[mSearchWeekday])
            continue;
        const QTime at = TimeOf(event);
        if (at < from)
            continue;
        if (mNextIndex != NO_EVENT && !(at < chosen))
            continue;
        mNextIndex = i;
        chosen = at;
    }
}

void cScheduledEventManager::ActionTick()
{
    if (++mTickCount < TICKS_PER_CHECK)
        return;
    mTickCount = 0;
    const QDateTime now = Now();
    if (now < mLastCheck) {
        // The clock went back: what is due today is chosen again.
        FindNextEventToday(now);
    } else if (now.date() != mLastCheck.date()) {
        // A new day. On the natural roll-over (the last check was within
        // the minute before) the search starts at midnight, so that events
        // in the first half second of the day are not lost; after a jump
        // of the clock it starts now, so nothing skipped over fires late.
        const bool rollOver = mLastCheck.secsTo(now) <= ROLL_OVER_SECONDS;
        // Last check 23:59:59.8, now 00:00:00.3: the search starts at 00:00:00, and an event at
        // exactly midnight is found and fired by this same check.
        FindNextEventToday(rollOver ? QDateTime(now.date(), QTime(0, 0)) : now);
    }
    mLastCheck = now;
    // The weekday can differ after an event at 23:59:59 has fired: the search from one second
    // later is already tomorrow's. Without this test an event found there for 00:00:00 would fire
    // at once, as 23:59:59.5 is later in the day than its time.
    if (mNextIndex == NO_EVENT || Weekday(now.date()) != mSearchWeekday)
        return;
    const int index = mNextIndex;
    const QTime due = TimeOf(GetEvent(index));
    if (now.time() < due)
        return;
    ActionEvent(index);
    // Search on from the second after the one just fired, so that it is not
    // chosen again by a check within its second while an event due in the
    // next second still is; from now when the check came late, so that
    // events skipped over do not fire late.
    QDateTime next = QDateTime(now.date(), due).addSecs(1);
    // Due 10:00:00 but checked at 10:00:07: the search goes on from 10:00:07, and an event at
    // 10:00:03 is left out. Checked at 10:00:00.4, it goes on from 10:00:01.
    if (next < now)
        next = now;
    FindNextEventToday(next);
}

// Sends the event's output, then switches a once-only event off in storage and announces it. This
// must come before the next search, which reads the table again. A type other than scene or track
// sends nothing, but its once flag still takes effect.
void cScheduledEventManager::ActionEvent(int index)
{
    cScheduledEvent event = GetEvent(index);
    cTBNetMessage out;
    if (event.mType == cScheduledEvent::TYPE_SCENE) {
        out.SetLength(2);
        out.SetDataBufferUWORD(event.mNumber, 0);
        InformBytes(SCENE_RECALL_OUT, out);
    } else if (event.mType == cScheduledEvent::TYPE_TRACK) {
        out.SetLength(3);
        // The track message is the channel's low byte at offset 0 and the number at offsets 1 and
        // 2.
        out.SetDataBufferUBYTE(UBYTE(event.mChannel & 0xFF), 0);
        out.SetDataBufferUWORD(event.mNumber, 1);
        InformBytes(TRACK_PLAYBACK_OUT, out);
    }
    if (event.mOnce) {
        event.mActive = false;
        SetEvent(index, event);
        InformEvent(index);
    }
}

void cScheduledEventManager::PackStatus(cTBNetMessage& message) const
{
    message.SetLength(STATUS_LENGTH);
    message.SetDataBufferUBYTE(1, 0);
    for (int i = 0; i < NUMBER_OF_EVENTS; ++i)
        GetEvent(i).PackMessage(message, 1 + i * cScheduledEvent::MESSAGE_LENGTH);
}

// Takes the layout PackStatus writes: a version byte of 1, then the events in index order. Events
// equal to the stored ones are neither written nor announced. If the message ends early, the
// events before that point stay changed, the rest keep their old values, and the result is false.
bool cScheduledEventManager::SetStatus(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, 1) || message.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("Version number mismatch, Version  = %d",
                  message.HasBytes(0, 1) ? int(message.GetDataBufferUBYTE(0)) : -1);
        return false;
    }
    bool complete = true;
    int offset = 1;
    for (int i = 0; i < NUMBER_OF_EVENTS; ++i) {
        cScheduledEvent fresh;
        if (!fresh.FromMessage(message, offset)) {
            TRACE_ERR("%s: status read stopped at event %d", GetName(), i);
            complete = false;
            break;
        }
        if (fresh == GetEvent(i))
            continue;
        SetEvent(i, fresh);
        InformEvent(i);
    }
    // Without this, a table set just after midnight but before the next check would be searched
    // again from 00:00:00 as a new day, and an event already past could fire.
    mLastCheck = Now();
    FindNextEventToday(mLastCheck);
    return complete;
}

void cScheduledEventManager::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method == M_ALL_SET_CURRENT_STORE) {
        SetStatus(message);
    } else if (method == M_ALL_GET_CURRENT_STORE) {
        cTBNetMessage reply;
        PackStatus(reply);
        nIPCtlr::SendTo(reply, message.mConnectionId, message.mSource, M_REPLY_OK, GetHandle());
    } else if (method >= EVENT_BASE && method < EVENT_BASE + NUMBER_OF_EVENTS) {
        const int index = method - EVENT_BASE;
        // Decoded into a copy, so a message that cannot be read leaves the stored event as it was.
        cScheduledEvent event = GetEvent(index);
        int offset = 0;
        if (!event.FromMessage(message, offset))
            return;
        SetEvent(index, event);
        mLastCheck = Now();
        FindNextEventToday(mLastCheck);
        InformOtherObjects(message);
    } else {
        cNetObject::EntrypointMessage(message);
    }
}

// Gives a newly linked object the present value of the event it is linked to, under the method
// that object asked for, so it need not wait for the next change.
void cScheduledEventManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                             UWORD sourceMethod)
{
    if (sourceMethod >= EVENT_BASE && sourceMethod < EVENT_BASE + NUMBER_OF_EVENTS) {
        cTBNetMessage out;
        GetEvent(sourceMethod - EVENT_BASE).SetLengthAndPackMessage(out);
        nIPCtlr::SendTo(out, connectionId, handle, destinationMethod, GetHandle());
        return;
    }
    cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
