/*
 * Keeps one mark per entry and compares it with two running counters, requests sent and answered.
 * The calls go Mark, NewRequest, Ask, Answer, Answers; Tick ends the wait when no answer comes.
 */
#include "cPendingUserWrites.h"

cPendingUserWrites::cPendingUserWrites(std::size_t entries)
    : mMarks(entries, 0)
{
}

void cPendingUserWrites::Mark(std::size_t entry)
{
    if (entry < mMarks.size())
        mMarks[entry] = UNASKED;
}

bool cPendingUserWrites::IsPending(std::size_t entry) const
{
    return entry < mMarks.size() && mMarks[entry] != 0;
}

bool cPendingUserWrites::IsUnasked(std::size_t entry) const
{
    return entry < mMarks.size() && mMarks[entry] == UNASKED;
}

int cPendingUserWrites::Count() const
{
    int count = 0;
    for (ULONG mark : mMarks)
        count += mark != 0 ? 1 : 0;
    return count;
}

ULONG cPendingUserWrites::NewRequest()
{
    return ++mSent;
}

void cPendingUserWrites::Ask(std::size_t first, std::size_t count, ULONG request)
{
    for (std::size_t entry = first; entry < first + count && entry < mMarks.size(); ++entry)
        if (mMarks[entry] == UNASKED)
            mMarks[entry] = request;
}

ULONG cPendingUserWrites::Answer()
{
    mTicksAwaited = 0;
    return mAnswered < mSent ? ++mAnswered : mAnswered;
}

bool cPendingUserWrites::Answers(std::size_t entry, ULONG answered)
{
    if (entry >= mMarks.size())
        return false;
    ULONG& mark = mMarks[entry];
    // With answer 3, marks 0 to 3 pass and are cleared. Mark 4 belongs to a later request, and
    // UNASKED lies above the answer numbers, so both keep the user's value.
    if (mark > answered)
        return false;
    mark = 0;
    return true;
}

int cPendingUserWrites::Tick()
{
    if (!Awaited() || ++mTicksAwaited < REPLY_BOUND_TICKS)
        return 0;
    const int givenUp = int(mSent - mAnswered);
    mAnswered = mSent;
    mTicksAwaited = 0;
    // Unasked marks stay: the request that will stand for them is still to be sent.
    for (ULONG& mark : mMarks)
        if (mark != UNASKED)
            mark = 0;
    return givenUp;
}
