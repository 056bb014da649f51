#include "cHoldPolicy.h"

#include <algorithm>
#include <iterator>

cHoldPolicy::cHoldPolicy()
    : mActsOnOthers(size_t(MAX_HANDLE) + 1, false)
{
}

void cHoldPolicy::Hold(UWORD holder, ULONG ticket, std::shared_ptr<const std::vector<UWORD>> objects)
{
    mHolding = true;
    mHolder = holder;
    mHoldTicket = std::max(mHoldTicket, ticket);
    if (!mHoldSets.empty()) {
        sHoldSet& last = mHoldSets.back();
        const bool same = last.mObjects == objects || (last.mObjects && objects && *last.mObjects == *objects);
        if (same) {
            last.mTicket = std::max(last.mTicket, ticket);
            return;
        }
        if (mHoldSets.size() >= MAX_HOLD_SETS) {
            // What either sets waits for the later ticket: an object of
            // the older set only waits a little longer than it must, and
            // nothing neither sets waits at all. The union is bounded by
            // the objects there are, however long the flood.
            if (last.mObjects && objects) {
                auto both = std::make_shared<std::vector<UWORD>>();
                both->reserve(last.mObjects->size() + objects->size());
                std::set_union(last.mObjects->begin(), last.mObjects->end(), objects->begin(), objects->end(),
                               std::back_inserter(*both));
                last.mObjects = std::move(both);
            } else {
                last.mObjects.reset();
            }
            last.mTicket = std::max(last.mTicket, ticket);
            return;
        }
    }
    mHoldSets.push_back({ticket, std::move(objects)});
}

void cHoldPolicy::Done(ULONG doneUpTo, bool end)
{
    if (end) {
        mHolding = false;
        mHoldSets.clear();
    }
    while (!mHoldSets.empty() && mHoldSets.front().mTicket <= doneUpTo)
        mHoldSets.pop_front();
}

void cHoldPolicy::MarkActsOnOthers(UWORD handle)
{
    if (handle < mActsOnOthers.size())
        mActsOnOthers[handle] = true;
}

void cHoldPolicy::Forget(UWORD handle)
{
    if (handle < mActsOnOthers.size())
        mActsOnOthers[handle] = false;
}

bool cHoldPolicy::HoldsBack(const sRequest& r, ULONG& ticket) const
{
    ticket = 0;
    if (!mHolding || r.mWork || (!r.mFromPeer && !r.mUserRequest) || r.mDestination == REGISTRY_HANDLE
        || r.mMethod == M_REPLY_OK || r.mMethod == M_REPLY_FAIL)
        return false;
    // The holder orders what it is asked itself, unless its source has a
    // request to an object that acts on others set aside still: a store
    // asked after a program change that waits for the MIDI map would
    // otherwise run before the recall the map asks once that change goes.
    if (r.mDestination == mHolder)
        return mHeldForActorsFromSource.count(r.mSource) != 0;
    // A controller's request may reach any object through the controller
    // (a fader's level through its link, a MIDI map's through the mixer's
    // calls), and so may one to an object that acts on others.
    if (r.mUserRequest || ActsOnOthers(r.mDestination)) {
        ticket = mHoldTicket;
        return true;
    }
    // The latest ticket first: tickets grow towards the back.
    for (auto set = mHoldSets.rbegin(); set != mHoldSets.rend(); ++set)
        if (!set->mObjects || std::binary_search(set->mObjects->begin(), set->mObjects->end(), r.mDestination)) {
            ticket = set->mTicket;
            return true;
        }
    // Asked after one of its source's, or after one to its object, that
    // waits: it goes behind it.
    return mHeldFromSource.count(r.mSource) != 0 || mHeldForDestination.count(r.mDestination) != 0;
}

void cHoldPolicy::CountHeld(const sRequest& r, int count)
{
    const auto count1 = [count](auto& map, auto key) {
        if (count > 0) {
            ++map[key];
            return;
        }
        const auto found = map.find(key);
        if (found != map.end() && --found->second == 0)
            map.erase(found);
    };
    count1(mHeldFromSource, r.mSource);
    count1(mHeldForDestination, r.mDestination);
    if (ActsOnOthers(r.mDestination))
        count1(mHeldForActorsFromSource, r.mSource);
    // A source with nothing aside has nothing aside for an actor either,
    // also when the actor left meanwhile.
    if (mHeldFromSource.count(r.mSource) == 0)
        mHeldForActorsFromSource.erase(r.mSource);
}

ULONG cHoldPolicy::HeldFrom(unsigned long long source) const
{
    const auto found = mHeldFromSource.find(source);
    return found == mHeldFromSource.end() ? 0 : found->second;
}

bool cHoldPolicy::cRelease::Goes(const sRequest& r, ULONG ticket)
{
    if (mEnd)
        return true;
    if (ticket > mDoneUpTo || mBlockedSources.count(r.mSource) != 0 || mBlockedObjects.count(r.mDestination) != 0) {
        mBlockedSources[r.mSource] = true;
        mBlockedObjects[r.mDestination] = true;
        return false;
    }
    return true;
}
