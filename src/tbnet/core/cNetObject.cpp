/*
 * Links objects of the network to each other and passes parameter changes along those links. A
 * subscription arrives at EntrypointMessage, becomes an entry in mInformEntries threaded into its
 * parameter's list, and is answered with a message that makes the subscriber count this object on
 * its own delete list; InformOtherObjects later walks the list to send a change. The entry map,
 * the lists, the delete counts and the per-connection tallies describe the same links, so a method
 * that adds or drops an entry has to keep them in step. Unregister must run before destruction,
 * since it tells the linked objects goodbye. The cAudioDriver methods at the end manage the net
 * object a driver holds.
 */
#include "cNetObject.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cAudioDriver.h"
#include "cRegistryRouter.h"

#include <algorithm>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

cNetObject::cNetObject(const char* name, UWORD numberOfParameters, bool scanForTick,
                       bool scanForTock)
    : mNumberOfParameters(numberOfParameters)
    , mTickScanned(scanForTick)
{
    // An excessive count is traced but not reduced; construction goes on with the number as given.
    if (numberOfParameters > MAX_NUMBER_OF_PARAMETERS)
        TRACE_ERR("%s - NumberOfParameters  = 0x%X, exceeds maximum", name ? name : "",
                  unsigned(numberOfParameters));

    // With no parameters mInformLists stays null, the same state FreeInformLists leaves behind,
    // and the methods that use the lists test for it.
    if (mNumberOfParameters > 0) {
        mInformLists = new sInformEntry*[mNumberOfParameters];
        for (UWORD i = 0; i < mNumberOfParameters; ++i)
            mInformLists[i] = nullptr;
    }

    if (gRegistryRouter) {
        gRegistryRouter->RegisterNetworkObject(this, name ? name : "");
        if (scanForTick)
            gRegistryRouter->AddObjectToScan(this);
        if (scanForTock)
            gRegistryRouter->AddObjectToTockScan(this);
    } else {
        TRACE_ERR("No registry for net object %s", name ? name : "");
    }
    // Set even when there was no registry, so Unregister is expected before destruction in that
    // case too.
    mRegistered = true;
}

namespace {
// Packs the four parts 16 bits apiece, so equal keys mean the same subscription. Parameter 2,
// connection 5, handle 0x30 and method 0x1001 give 0x0002000500301001. The index has to stay on
// top: ConnectionTerminated and ObjectDeleted get it back with a shift by 48 to find the list an
// entry is in.
uint64_t InformKey(UWORD index, UWORD connectionId, UWORD handle, UWORD destinationMethod)
{
    return uint64_t(index) << 48 | uint64_t(connectionId) << 32 | uint64_t(handle) << 16
           | destinationMethod;
}

// Connection 5 and handle 0x30 give 0x00050030. Unregister, ConnectionTerminated and
// AddLocallyLinked take the key apart again, so the layout must change in all of them together.
ULONG DeleteKey(UWORD connectionId, UWORD handle)
{
    return ULONG(connectionId) << 16 | handle;
}

// Readers compare this number with an earlier one and read no other data on the strength of it, so
// relaxed ordering is enough.
std::atomic<unsigned long> gLocalLinkChanges{0};

void NoteLinkChange(UWORD connectionId)
{
    if (connectionId == LOCAL_CONNECTION)
        gLocalLinkChanges.fetch_add(1, std::memory_order_relaxed);
}

// Link entries freed since the heap was last trimmed, all objects
// together.
std::atomic<size_t> gLinkEntriesFreed{0};
// Entries freed (some 60 bytes each with their index) before the heap is
// trimmed: a peer's burst of links given back, not every unsubscription.
constexpr size_t TRIM_AFTER_LINK_ENTRIES = 16384;

// A map emptied of most of a burst keeps the burst's bucket array unless
// it is rebuilt smaller.
template <typename tMap> void ShrinkAfterRemovals(tMap& map)
{
    // An empty map is swapped for a new one. Otherwise a map is rebuilt when its buckets far
    // outnumber its entries: with 100 entries left, at more than 864 buckets. Rehashing keeps
    // entries at their address, so the mNext and mPrevious pointers stay good, but it invalidates
    // iterators; call this after a loop over the map, not inside it.
    if (map.empty()) {
        if (map.bucket_count() > 64)
            tMap().swap(map);
    } else if (map.bucket_count() > 8 * map.size() + 64) {
        map.rehash(0);
    }
}
} // namespace

// No goodbye messages are sent from here, only a trace if Unregister was left out. After a proper
// Unregister the lists are already gone and freeing them again finds nothing to do.
cNetObject::~cNetObject()
{
    if (mRegistered)
        TRACE_ERR("This object (%s) should have been unregistered by now", NameForTrace());
    FreeInformLists();
}

// Keeps the name pointer itself rather than a copy, so the string must live as long as this object
// may use it. Until this call traces show "(unregistered)".
void cNetObject::YourHandleIs(UWORD handle, const char* name)
{
    mHandle = handle;
    mSystemMessage.mSource = handle;
    mName = name;
}

// A second call sends nothing, because the first one emptied both maps.
void cNetObject::Unregister()
{
    if (mRegistered) {
        if (gRegistryRouter)
            gRegistryRouter->UnRegisterNetworkObject(this);
        mRegistered = false;
    }
    // Method 9 goes to every object linked with this one, either way: the
    // objects that inform it (its delete list) drop their inform entries
    // for it, and its own subscribers drop their delete entries for it (and
    // any inform entries they hold for it). Without the second half a
    // subscriber kept a delete entry for every source that ever informed
    // it, and the source's handle stayed named after its end. Each
    // (connection, handle) hears it once, in key order.
    std::vector<ULONG> linked;
    // Gathers the peers from both maps into one list of keys. A front end that subscribes to two
    // parameters and also informs this object shows up three times with the same key; sorting puts
    // the repeats side by side so that unique can drop them and one message goes out.
    linked.reserve(mDeleteCounts.size() + mInformEntries.size());
    for (const auto& d : mDeleteCounts)
        linked.push_back(d.first);
    for (const auto& i : mInformEntries)
        linked.push_back(DeleteKey(i.second.mConnectionId, i.second.mHandle));
    std::sort(linked.begin(), linked.end());
    linked.erase(std::unique(linked.begin(), linked.end()), linked.end());
    // The sends run over the copied keys, and the maps are freed only afterwards.
    for (ULONG k : linked)
        SendSystemMessage(UWORD(k >> 16), UWORD(k & 0xFFFF), M_OBJECT_DELETED);
    FreeInformLists();
}

// Swapping with an empty map releases the bucket arrays too, which clear() would keep. The null
// mInformLists afterwards makes subscribing, unsubscribing and informing return early. The local
// link counter moves even if no local link was held, which at worst makes a caller derive its
// handles afresh.
void cNetObject::FreeInformLists()
{
    NoteLinkChange(LOCAL_CONNECTION);
    const size_t freed = mInformEntries.size() + mDeleteCounts.size();
    decltype(mInformEntries)().swap(mInformEntries);
    decltype(mDeleteCounts)().swap(mDeleteCounts);
    mLinkTallies.clear();
    delete[] mInformLists;
    mInformLists = nullptr;
    EntriesRemoved(freed);
}

// Takes the entry out of its list but leaves it in mInformEntries, so call it before erasing,
// while the entry and its pointers still exist. An entry without mPrevious is the head, so index
// must be that of the list it is in, or the wrong head would be overwritten.
void cNetObject::Unlink(UWORD index, sInformEntry& entry)
{
    if (entry.mPrevious)
        entry.mPrevious->mNext = entry.mNext;
    else
        mInformLists[index] = entry.mNext;
    if (entry.mNext)
        entry.mNext->mPrevious = entry.mPrevious;
}

// The pointer leads into a vector and holds only until a tally is added or removed.
cNetObject::sLinkTally* cNetObject::Tally(UWORD connectionId)
{
    for (sLinkTally& t : mLinkTallies)
        if (t.mConnectionId == connectionId)
            return &t;
    return nullptr;
}

// Keeps the tally that OverLinkBound checks; call it once for each entry added or dropped. A tally
// that falls to 0 stays, along with its mRefusalTraced flag, until ConnectionTerminated removes
// it.
void cNetObject::CountEntry(UWORD connectionId, int delta)
{
    if (connectionId == LOCAL_CONNECTION)
        return;
    sLinkTally* tally = Tally(connectionId);
    if (!tally) {
        // A removal for a connection without a tally has nothing to lower and must not create one,
        // as the count would go below zero.
        if (delta < 0)
            return;
        mLinkTallies.push_back({connectionId, false, 0});
        tally = &mLinkTallies.back();
    }
    tally->mEntries = ULONG(long(tally->mEntries) + delta);
}

// The entry is charged to connectionId, the connection it names, while requestConnectionId tells
// who asked. A local request for a subscriber on connection 5 is let through, yet its entry still
// counts towards connection 5. An object with 6 parameters has a bound of 4 x 6 + 32 = 56, so a
// network request that finds 56 entries is refused.
bool cNetObject::OverLinkBound(UWORD connectionId, UWORD requestConnectionId)
{
    if (requestConnectionId == LOCAL_CONNECTION || connectionId == LOCAL_CONNECTION)
        return false;
    sLinkTally* tally = Tally(connectionId);
    if (!tally || tally->mEntries < GetLinkEntryBound())
        return false;
    // Once per connection and object: a peer past the bound sends them by
    // the thousand.
    if (!tally->mRefusalTraced) {
        tally->mRefusalTraced = true;
        TRACE("Link requests of connection %d to %s refused: it holds %lu link entries there, the most one connection may",
              int(connectionId), NameForTrace(), static_cast<unsigned long>(tally->mEntries));
    }
    return true;
}

// fetch_add returns the total before the addition, hence the second + count. With 16,000 counted
// and 500 more freed the sum is 16,500, past the threshold, so the heap is trimmed and counting
// starts again from 0.
void cNetObject::EntriesRemoved(size_t count)
{
    // Freed entries lie spread over the heap among what stays; glibc keeps
    // their pages unless asked. Asked once per burst's worth.
    if (count == 0 || gLinkEntriesFreed.fetch_add(count) + count < TRIM_AFTER_LINK_ENTRIES)
        return;
    gLinkEntriesFreed = 0;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// For the 33,440 parameters of "Mixer" this gives 133,792.
ULONG cNetObject::GetLinkEntryBound() const
{
    return LINK_ENTRIES_PER_PARAMETER * mNumberOfParameters + LINK_ENTRIES_PER_OBJECT;
}

ULONG cNetObject::GetLinkEntryCount(UWORD connectionId) const
{
    for (const sLinkTally& t : mLinkTallies)
        if (t.mConnectionId == connectionId)
            return t.mEntries;
    return 0;
}

// One message object is reused for these sends, so the length is cleared and each address field
// set anew; otherwise something from the previous send could go out again.
void cNetObject::SendSystemMessage(UWORD connectionId, UWORD handle, UWORD method)
{
    mSystemMessage.SetLength(0);
    mSystemMessage.mConnectionId = connectionId;
    mSystemMessage.mDestination = handle;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = method;
    SyscallSendMessage(mSystemMessage);
}

// Handles the link handshake, and answers the two store updates with M_REPLY_FAIL. A parameter
// method (0x1000 and up) that gets this far lands in the default case, which traces it and sends
// no reply.
void cNetObject::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_OBJECT_ADD_TO_INFORM_LIST:
        AddObjectToInformList(message);
        break;
    case M_OBJECT_REMOVE_FROM_INFORM_LIST:
        RemoveObjectFromInformList(message);
        break;
    case M_OBJECT_ADD_TO_DELETE_LIST:
        AddObjectToDeleteList(message);
        break;
    case M_OBJECT_DELETED:
        ObjectDeleted(message);
        break;
    case M_OBJECT_REMOVE_FROM_DELETE_LIST:
        DecrementDeleteListRefCount(message);
        break;
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE:
        TRACE("NYI - M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE for %s on %d", NameForTrace(),
              int(message.mMethod));
        SendSystemMessage(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        break;
    case M_ALL_RELATIVE_UPDATE_CURRENT_STORE:
        TRACE("NYI - M_ALL_RELATIVE_UPDATE_CURRENT_STORE for %s on %d", NameForTrace(),
              int(message.mMethod));
        SendSystemMessage(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        break;
    default:
        TRACE("Unknown Method: %d  Source: %d, ConnId: %d ObjectName: \"%s\", mHandle = %d",
              int(message.mMethod), int(message.mSource), int(message.mConnectionId),
              NameForTrace(), int(mHandle));
        break;
    }
}

void cNetObject::ActionTick()
{
    TRACE("Object %s, scanned with no ActionTick?", NameForTrace());
}

// Does nothing for an object made without tick scanning, which was not added to the tick walk.
// mTickScanned is fixed at construction, so it can be read here from any thread.
void cNetObject::RequestTick()
{
    if (mTickScanned && gRegistryRouter)
        gRegistryRouter->RequestTick(this);
}

void cNetObject::IdleUntilTickRequested()
{
    if (mTickScanned && gRegistryRouter)
        gRegistryRouter->IdleFromTick(this);
}

void cNetObject::ActionTock()
{
    TRACE("Object %s, tock scanned with no ActionTock?", NameForTrace());
}

// Drops what is held for the ended connection without sending anything over it. Both maps are
// walked in full, since neither can be searched by connection alone.
void cNetObject::ConnectionTerminated(UWORD connectionId, bool)
{
    size_t removed = 0;
    for (auto it = mInformEntries.begin(); it != mInformEntries.end();) {
        if (it->second.mConnectionId == connectionId) {
            // The order matters: Unlink reads the entry's neighbours, and erase destroys the
            // entry.
            Unlink(UWORD(it->first >> 48), it->second);
            it = mInformEntries.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    for (auto it = mDeleteCounts.begin(); it != mDeleteCounts.end();) {
        if (UWORD(it->first >> 16) == connectionId) {
            it = mDeleteCounts.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    // The tally goes as a whole, so the loops above need no CountEntry. This comes before the
    // early return so that a tally already down to 0 goes as well, and a later connection with the
    // same id starts with a fresh count and trace flag.
    mLinkTallies.erase(std::remove_if(mLinkTallies.begin(), mLinkTallies.end(),
                                      [connectionId](const sLinkTally& t) { return t.mConnectionId == connectionId; }),
                       mLinkTallies.end());
    if (removed == 0)
        return;
    ShrinkAfterRemovals(mInformEntries);
    ShrinkAfterRemovals(mDeleteCounts);
    EntriesRemoved(removed);
}

// Called for a new subscription that asks for sync. The base has no value to send, so a derived
// object must override this for its subscribers to get the current one.
void cNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD, UWORD sourceMethod)
{
    TRACE("UpdateNewObject needs overloading to enable sync-up");
    TRACE("Object Name: \"%s\" SourceMethod: 0x%X, Destination Handle: 0x%X  ConnectionId: %d",
          NameForTrace(), unsigned(sourceMethod), unsigned(handle), int(connectionId));
    if (sourceMethod >= NON_PARAMETER_BASE && sourceMethod < PARAMETER_BASE)
        TRACE("NON_PARAMETER_BASE Adjusted SourceMethod: %d,", int(sourceMethod - NON_PARAMETER_BASE));
    else if (sourceMethod >= PARAMETER_BASE)
        TRACE("PARAMETER_BASE Adjusted SourceMethod: %d,", int(sourceMethod - PARAMETER_BASE));
}

// The subscriber is named in the payload, not by the message's source, so a third object can link
// two others. Bytes 0 to 7 hold connection, handle, destination method and source method, two
// bytes each; byte 8 selects datagrams and byte 9 asks for sync.
void cNetObject::AddObjectToInformList(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, LINK_PAYLOAD_LENGTH)) {
        TRACE_ERR("Subscription to %s dropped: payload of %d bytes, %d needed", NameForTrace(),
                  int(message.GetLength()), int(LINK_PAYLOAD_LENGTH));
        return;
    }
    const UWORD connectionId = message.GetDataBufferUWORD(0);
    const UWORD handle = message.GetDataBufferUWORD(2);
    const UWORD destinationMethod = message.GetDataBufferUWORD(4);
    const UWORD sourceMethod = message.GetDataBufferUWORD(6);
    const UBYTE datagram = message.GetDataBufferUBYTE(8);
    const UBYTE sync = message.GetDataBufferUBYTE(9);
    // Method 0x1002 gives index 2. A method below PARAMETER_BASE wraps to a high number, 0x0FFF to
    // 0xFFFF for instance, which the range check below then turns away.
    const UWORD index = UWORD(sourceMethod - PARAMETER_BASE);

    if (index >= mNumberOfParameters || !mInformLists) {
        TRACE("Add Parameter out of range Object Name: \"%s\" Parameter: %d, mNumberOfParameters: %d",
              NameForTrace(), int(index), int(mNumberOfParameters));
        TRACE("ConnectionId: %d, Handle: %d, DestinationMethod: 0x%X, SourceMethod: 0x%X",
              int(connectionId), int(handle), unsigned(destinationMethod), unsigned(sourceMethod));
        return;
    }

    const uint64_t key = InformKey(index, connectionId, handle, destinationMethod);
    // A repeated subscription changes nothing: no second entry, no second count at the subscriber
    // and no new sync. Testing this before the bound keeps a repeat from being reported as
    // refused.
    if (mInformEntries.count(key))
        return;
    if (OverLinkBound(connectionId, message.mConnectionId))
        return;

    // The reference stays valid when the map grows, as unordered_map does not move its elements,
    // so its address can go into the list. The new entry becomes the head: it takes the old head
    // as mNext and has no mPrevious.
    sInformEntry& entry = mInformEntries[key];
    entry = sInformEntry{connectionId, handle, destinationMethod, datagram, mInformLists[index], nullptr};
    if (entry.mNext)
        entry.mNext->mPrevious = &entry;
    mInformLists[index] = &entry;
    CountEntry(connectionId, 1);
    NoteLinkChange(connectionId);
    // Goes out ahead of the sync value. The subscriber counts one reference per entry made here,
    // and RemoveObjectFromInformList takes one back for each entry removed.
    SendSystemMessage(connectionId, handle, M_OBJECT_ADD_TO_DELETE_LIST);

    if (sync)
        UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}

void cNetObject::RemoveObjectFromInformList(const cTBNetMessage& message)
{
    // Bytes 8 and 9 are not read for an unsubscription.
    if (!message.HasBytes(0, 8)) {
        TRACE_ERR("Unsubscription from %s dropped: payload of %d bytes, 8 needed", NameForTrace(),
                  int(message.GetLength()));
        return;
    }
    const UWORD connectionId = message.GetDataBufferUWORD(0);
    const UWORD handle = message.GetDataBufferUWORD(2);
    const UWORD destinationMethod = message.GetDataBufferUWORD(4);
    const UWORD sourceMethod = message.GetDataBufferUWORD(6);
    const UWORD index = UWORD(sourceMethod - PARAMETER_BASE);

    if (index >= mNumberOfParameters || !mInformLists) {
        TRACE("Remove Parameter out of range Object Name: \"%s\" Parameter: %d Adjusted: %d, mNumberOfParameters: %d",
              NameForTrace(), int(sourceMethod), int(index), int(mNumberOfParameters));
        TRACE("ConnectionId: %d, Handle: %d, Method: %d", int(connectionId), int(handle),
              int(destinationMethod));
        return;
    }

    // All four parts must match the subscription. If none does, no message follows, so the
    // subscriber's count is not lowered for a link that was not there.
    const auto found = mInformEntries.find(InformKey(index, connectionId, handle, destinationMethod));
    if (found == mInformEntries.end())
        return;
    // Unlink needs the entry alive, so it comes before the erase.
    Unlink(index, found->second);
    NoteLinkChange(connectionId);
    mInformEntries.erase(found);
    CountEntry(connectionId, -1);
    ShrinkAfterRemovals(mInformEntries);
    EntriesRemoved(1);
    SendSystemMessage(connectionId, handle, M_OBJECT_REMOVE_FROM_DELETE_LIST);
}

// The informing object is identified by the message's own connection and source. If it informs
// this one of three parameters, there is one entry with count 3, tallied once; raising an existing
// count makes no new entry and so skips the bound.
void cNetObject::AddObjectToDeleteList(const cTBNetMessage& message)
{
    const ULONG key = DeleteKey(message.mConnectionId, message.mSource);
    const auto found = mDeleteCounts.find(key);
    if (found != mDeleteCounts.end()) {
        ++found->second;
        return;
    }
    if (OverLinkBound(message.mConnectionId, message.mConnectionId))
        return;
    mDeleteCounts.emplace(key, UWORD(1));
    CountEntry(message.mConnectionId, 1);
    NoteLinkChange(message.mConnectionId);
}

// Drops the entry when the last reference goes, after which this object no longer sends that
// source a goodbye on its account. An unknown source is ignored, as happens when its entry was
// refused by the bound.
void cNetObject::DecrementDeleteListRefCount(const cTBNetMessage& message)
{
    const auto found = mDeleteCounts.find(DeleteKey(message.mConnectionId, message.mSource));
    if (found == mDeleteCounts.end())
        return;
    if (--found->second == 0) {
        mDeleteCounts.erase(found);
        CountEntry(message.mConnectionId, -1);
        NoteLinkChange(message.mConnectionId);
        ShrinkAfterRemovals(mDeleteCounts);
        EntriesRemoved(1);
    }
}

// The sender is gone, so its inform entries for all parameters go, and its delete entry too,
// whatever its count. Inform keys start with the parameter index, so finding them by handle takes
// a full walk. Nothing is sent back.
void cNetObject::ObjectDeleted(const cTBNetMessage& message)
{
    const UWORD connectionId = message.mConnectionId;
    const UWORD handle = message.mSource;
    size_t removed = 0;
    for (auto it = mInformEntries.begin(); it != mInformEntries.end();) {
        if (it->second.mConnectionId == connectionId && it->second.mHandle == handle) {
            Unlink(UWORD(it->first >> 48), it->second);
            it = mInformEntries.erase(it);
            CountEntry(connectionId, -1);
            ++removed;
        } else {
            ++it;
        }
    }
    if (mDeleteCounts.erase(DeleteKey(connectionId, handle)) != 0) {
        CountEntry(connectionId, -1);
        ++removed;
    }
    if (removed == 0)
        return;
    NoteLinkChange(connectionId);
    ShrinkAfterRemovals(mInformEntries);
    ShrinkAfterRemovals(mDeleteCounts);
    EntriesRemoved(removed);
}

// A handle repeats once per inform entry: an object subscribed to three parameters is appended
// three times, and once more if it also informs this one.
void cNetObject::AddLocallyLinked(std::vector<UWORD>& handles) const
{
    for (const auto& entry : mInformEntries)
        if (entry.second.mConnectionId == LOCAL_CONNECTION)
            handles.push_back(entry.second.mHandle);
    for (const auto& entry : mDeleteCounts)
        if ((entry.first >> 16) == LOCAL_CONNECTION)
            handles.push_back(UWORD(entry.first & 0xFFFF));
}

// Walks the inform entries and looks each handle up in the delete list, so an object that only
// informs this one is left out.
void cNetObject::AddLocallyLinkedBothWays(std::vector<UWORD>& handles) const
{
    for (const auto& entry : mInformEntries)
        if (entry.second.mConnectionId == LOCAL_CONNECTION
            && mDeleteCounts.count(DeleteKey(LOCAL_CONNECTION, entry.second.mHandle)) != 0)
            handles.push_back(entry.second.mHandle);
}

unsigned long cNetObject::LocalLinkChanges()
{
    return gLocalLinkChanges.load(std::memory_order_relaxed);
}

UWORD cNetObject::GetDeleteListCount(UWORD connectionId, UWORD handle) const
{
    const auto found = mDeleteCounts.find(DeleteKey(connectionId, handle));
    return found == mDeleteCounts.end() ? 0 : found->second;
}

size_t cNetObject::GetDeleteListLength() const
{
    return mDeleteCounts.size();
}

// Sends a change to the subscribers of its parameter, rewriting the address and method for each,
// since a subscriber may take the value under a different method number. An empty list returns
// before the message is copied.
void cNetObject::InformOtherObjects(const cTBNetMessage& message)
{
    if (!mInformLists)
        return;
    const UWORD index = UWORD(message.mMethod - PARAMETER_BASE);
    if (index >= mNumberOfParameters || !mInformLists[index])
        return;

    mInformMessage = message;
    mInformMessage.mSource = mHandle;
    for (sInformEntry* e = mInformLists[index]; e; e = e->mNext) {
        // Skips the object the change came from. Without this, two objects linked both ways could
        // pass the same value back and forth. The test uses the original message because the
        // copy's source is already this object's handle.
        if (e->mHandle == message.mSource && e->mConnectionId == message.mConnectionId)
            continue;
        mInformMessage.mConnectionId = e->mConnectionId;
        mInformMessage.mDestination = e->mHandle;
        mInformMessage.mMethod = e->mDestinationMethod;
        if (e->mDatagram)
            SyscallSendDatagramMessage(mInformMessage);
        else
            SyscallSendMessage(mInformMessage);
    }
}

// Unlike InformOtherObjects this does not skip the sender of the message: if it subscribes on this
// connection, it is informed as well.
void cNetObject::InformObjectsOnConnection(const cTBNetMessage& message, UWORD connectionId)
{
    if (!mInformLists || connectionId == INVALID_CONNECTION)
        return;
    const UWORD index = UWORD(message.mMethod - PARAMETER_BASE);
    if (index >= mNumberOfParameters)
        return;
    mInformMessage = message;
    mInformMessage.mSource = mHandle;
    for (sInformEntry* e = mInformLists[index]; e; e = e->mNext) {
        if (e->mConnectionId != connectionId)
            continue;
        mInformMessage.mConnectionId = e->mConnectionId;
        mInformMessage.mDestination = e->mHandle;
        mInformMessage.mMethod = e->mDestinationMethod;
        if (e->mDatagram)
            SyscallSendDatagramMessage(mInformMessage);
        else
            SyscallSendMessage(mInformMessage);
    }
}

// Walks the list on each call, so the cost grows with the number of subscribers. Returns 0 for a
// method outside the parameters, and after Unregister.
UWORD cNetObject::GetNumberOfInformListItems(UWORD method) const
{
    const UWORD index = UWORD(method - PARAMETER_BASE);
    if (method < PARAMETER_BASE || index >= mNumberOfParameters) {
        TRACE("Parameter out of range Object Name: \"%s\" Parameter: %d", NameForTrace(),
              int(method) - int(PARAMETER_BASE));
        return 0;
    }
    if (!mInformLists)
        return 0;
    UWORD count = 0;
    for (sInformEntry* e = mInformLists[index]; e; e = e->mNext)
        ++count;
    return count;
}

// Does not delete the net object; DestroyAudioObject has to be called first.
cAudioDriver::~cAudioDriver()
{
    if (mNetObject)
        TRACE_ERR("ERROR - The audio object should have been destroyed by now");
}

// Without a net object this does nothing, so it may be called before one exists or after
// DestroyAudioObject.
void cAudioDriver::RequestNetObjectTick()
{
    if (mNetObject)
        mNetObject->RequestTick();
}

// Clearing the pointer makes a second call harmless and keeps RequestNetObjectTick and the
// destructor from touching a deleted object.
void cAudioDriver::DestroyAudioObject()
{
    delete mNetObject;
    mNetObject = nullptr;
}
