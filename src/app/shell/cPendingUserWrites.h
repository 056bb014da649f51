#pragma once
// The entries a mirror's user changed that must keep the user's value until
// the unit is known to have taken the write. A mirror that writes whole
// tables builds each write from what it holds; the unit never tells a
// writer its own write, and a value it told before that write reached it
// (another peer's write, a recall, its own fix-up, a link's sync) may still
// be on its way. So the write is followed by a status request to the unit
// object, which answers in order with its state after the write; until that
// answer a marked entry keeps the user's value whatever the unit tells, and
// the answer then sets every entry but those of later writes. An answer
// awaited past REPLY_BOUND_TICKS action ticks gives the marks up, so that
// the unit's values set the entries again.
//
// The owner numbers the entries (a table's places, a parameter each) and
// calls every method under the dispatch lock, from any thread.

#include "TBNetTypes.h"

#include <cstddef>
#include <vector>

class cPendingUserWrites
{
public:
    // Action ticks (20 ms each, fewer under load) a status answer is
    // awaited before the entries it stands for are given up.
    static constexpr int REPLY_BOUND_TICKS = 1500;

    explicit cPendingUserWrites(std::size_t entries);

    // The user changed entry: it keeps the user's value, its write not
    // yet followed by a status request.
    void Mark(std::size_t entry);
    // Whether entry keeps the user's value over what the unit tells.
    bool IsPending(std::size_t entry) const;
    // Whether entry is marked and no status request was sent for it yet.
    bool IsUnasked(std::size_t entry) const;
    // Entries that keep the user's value.
    int Count() const;

    // Numbers a status request about to be sent.
    ULONG NewRequest();
    // The unasked marks among count entries from first stand for request.
    void Ask(std::size_t first, std::size_t count, ULONG request);
    // Whether a status answer is awaited.
    bool Awaited() const { return mAnswered < mSent; }
    // A status answer came (they come in the order asked): its number.
    ULONG Answer();
    // Whether the answer numbered answered sets entry (its mark, if any,
    // then cleared): false for the entry of a later write or of one not
    // yet asked about.
    bool Answers(std::size_t entry, ULONG answered);
    // One action tick while an answer is awaited: 0 within the bound;
    // past it, the number of requests given up, every asked mark cleared.
    int Tick();

private:
    // An entry's mark: the number of the status request whose answer shows
    // the write taken, UNASKED before that request, 0 for an entry the
    // unit's values set.
    static constexpr ULONG UNASKED = 0xFFFFFFFF;

    std::vector<ULONG> mMarks;
    ULONG mSent = 0;
    ULONG mAnswered = 0;
    int mTicksAwaited = 0;
};
