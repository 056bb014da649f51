#pragma once
// What waits for what while long local work (a recall) is pending: which
// request that reaches the front of the registry's queue is set aside, the
// ticket it waits for, and which of those set aside go once tickets are
// done. The registry (cRegistryRouter::HoldPeerMessages) owns the queue
// and the messages; this class owns the rule, and knows a request only by
// the facts below.
//
// Once Hold is called, a request is set aside when it came on a live
// connection or is a controller's (a local message marked mUserRequest),
// is not the holder's own work (below), is not addressed to the registry,
// does not answer a request (M_REPLY_OK, M_REPLY_FAIL), is not addressed to
// the holder (which orders what it is asked itself) unless its source has a
// request to an object that acts on others set aside still (then it goes
// behind it: what that object asks the holder comes first), and
//   - is a controller's, or is addressed to an object that acts on others
//     (MarkActsOnOthers): it waits for every ticket taken so far;
//   - or is addressed to an object that the work of a ticket not yet done
//     sets (objects, sorted handles, shared with the caller and never
//     changed; null: every object): it waits for the latest such ticket.
//     Past MAX_HOLD_SETS tickets not yet done (a flood of recalls), a new
//     ticket's objects join the newest set, which then waits for the new
//     ticket: what any of them sets is still all that waits;
//   - or comes from a source (a connection, a controller) or goes to an
//     object that has a request set aside still: it goes behind it.
// Everything else (a read or find of another object, an upload block, an
// object the work does not set) is delivered as on an idle unit.
//
// The holder's work is the statuses the holder sets while a hold lasts
// (M_ALL_SET_CURRENT_STORE, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: a recall's
// settings) and what is posted while such a message is delivered (a block's
// inform to its front end, a MIDI string's bytes reaching the MIDI map): it
// belongs to the work, is never set aside, and the work is not done while
// any of it is still queued (cRegistryRouter::HolderWorkQueued). The
// holder's other messages (its answers, its informs of a recall asked) are
// no part of it, so that a stream of requests to the holder does not keep
// a recall from ending.
//
// All of it under the registry's buffer lock.

#include "TBNetTypes.h"

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

class cHoldPolicy
{
public:
    static constexpr size_t MAX_HOLD_SETS = 32;

    // A queued request as the rule sees it.
    struct sRequest {
        // Tells one source from every other: a connection (with its serial)
        // or a controller's handle.
        unsigned long long mSource = 0;
        UWORD mDestination = 0;
        UWORD mMethod = 0;
        // Came on a connection that has not ended.
        bool mFromPeer = false;
        // A controller's local message (mUserRequest).
        bool mUserRequest = false;
        // The holder's work (IsHoldersWork when it was posted).
        bool mWork = false;
    };

    cHoldPolicy();

    // The work of ticket, taken by holder, sets objects (see above).
    // Tickets only grow.
    void Hold(UWORD holder, ULONG ticket, std::shared_ptr<const std::vector<UWORD>> objects);
    // Forgets the sets of the tickets up to doneUpTo; end ends the hold.
    void Done(ULONG doneUpTo, bool end);
    bool IsHolding() const { return mHolding; }

    void MarkActsOnOthers(UWORD handle);
    bool ActsOnOthers(UWORD handle) const { return handle < mActsOnOthers.size() && mActsOnOthers[handle]; }
    // handle's object unregistered.
    void Forget(UWORD handle);

    // Whether a message from source with method, posted now (duringWork:
    // while a message of the holder's work is delivered), is the holder's
    // work.
    bool IsHoldersWork(UWORD source, UWORD method, bool duringWork) const
    {
        return mHolding
            && (duringWork
                || (source == mHolder
                    && (method == M_ALL_SET_CURRENT_STORE || method == M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED)));
    }

    // Whether r waits aside, and the ticket it waits for (0: only for what
    // of its source or object waits before it).
    bool HoldsBack(const sRequest& r, ULONG& ticket) const;
    // r was set aside (count 1) or left the requests set aside (-1).
    void CountHeld(const sRequest& r, int count);
    // Requests of source set aside now.
    ULONG HeldFrom(unsigned long long source) const;
    static unsigned long long ControllerSource(UWORD handle) { return (1ULL << 63) | handle; }

    // One pass over the requests set aside, in the order they came, once
    // tickets up to doneUpTo are done (end: the hold ends and all go): Goes
    // tells whether r, which waits for ticket, goes now. One that stays
    // keeps back those of its source and of its object that came after it.
    class cRelease
    {
    public:
        cRelease(ULONG doneUpTo, bool end) : mDoneUpTo(doneUpTo), mEnd(end) {}
        bool Goes(const sRequest& r, ULONG ticket);

    private:
        ULONG mDoneUpTo;
        bool mEnd;
        std::unordered_map<unsigned long long, bool> mBlockedSources;
        std::unordered_map<UWORD, bool> mBlockedObjects;
    };

private:
    // The tickets not yet done, in the order taken, each with the objects
    // its work sets (sorted handles; null: every object); neighbours that
    // set the same objects are one entry, of the later ticket.
    struct sHoldSet {
        ULONG mTicket;
        std::shared_ptr<const std::vector<UWORD>> mObjects;
    };
    bool mHolding = false;
    UWORD mHolder = 0;
    ULONG mHoldTicket = 0;
    std::deque<sHoldSet> mHoldSets;
    // Requests set aside per source and per destination, so that what comes
    // after one of them goes behind it.
    std::unordered_map<unsigned long long, ULONG> mHeldFromSource;
    std::unordered_map<UWORD, ULONG> mHeldForDestination;
    // Of those, per source, the ones to an object that acts on others.
    std::unordered_map<unsigned long long, ULONG> mHeldForActorsFromSource;
    // Per handle: its object acts on others.
    std::vector<bool> mActsOnOthers;
};
