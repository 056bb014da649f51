#pragma once
// Base of every addressable object on the object network. It registers
// under a name, carries mNumberOfParameters parameters (parameter i is method
// 0x1000 + i), keeps per parameter the subscribers to inform and a delete
// list of the objects that inform it, and speaks the link handshake:
//
//   linker -> S : 6  (subscribe)       S -> D : 8  (count S on D's delete list)
//   S -> D : value (sync and changes)  linker -> S : 7, S -> D : 13
//   D -> S : 9 when D unregisters, S -> D : 9 when S unregisters
//
// An object that unregisters tells every object it is linked with, in
// either direction, so none of them keeps an entry naming its handle.
//
// All calls into a net object run on the syscall thread or under the
// dispatch lock (SyscallMessagesPollLock). Derived destructors call
// Unregister first.

#include "cTBNetMessage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class cNetObject
{
public:
    cNetObject(const char* name, UWORD numberOfParameters, bool scanForTick, bool scanForTock);
    virtual ~cNetObject();

    void YourHandleIs(UWORD handle, const char* name);
    void Unregister();

    virtual void EntrypointMessage(cTBNetMessage& message);
    virtual void ActionTick();
    virtual void ActionTock();
    // Puts an object made with tick scanning back into the tick walk from
    // the next registry tick on, after IdleUntilTickRequested took it out.
    // Any thread, no lock needed; a no-op once the object is unregistered.
    // Whoever changes what the object's ActionTick looks at calls it after
    // the change, so that the tick sees the change.
    void RequestTick();
    virtual void ConnectionTerminated(UWORD connectionId, bool lostComms);
    // The registry sent this object's host-qualified find on over
    // connectionId (syscall thread, under the dispatch lock): its answer
    // comes over that connection or, once that connection ends, never.
    virtual void LookUpSentOn(UWORD connectionId) { (void)connectionId; }
    virtual void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                 UWORD sourceMethod);

    void InformOtherObjects(const cTBNetMessage& message);
    // Informs the subscribers of message's parameter that sit on
    // connectionId only: a word about one connection's own work (its
    // upload's result, say), which another connection would take as its own.
    void InformObjectsOnConnection(const cTBNetMessage& message, UWORD connectionId);
    UWORD GetNumberOfInformListItems(UWORD method) const;

    void AddObjectToInformList(const cTBNetMessage& message);
    void RemoveObjectFromInformList(const cTBNetMessage& message);
    void AddObjectToDeleteList(const cTBNetMessage& message);
    void DecrementDeleteListRefCount(const cTBNetMessage& message);
    void ObjectDeleted(const cTBNetMessage& message);

    UWORD GetHandle() const { return mHandle; }
    const char* GetName() const { return mName; }
    bool IsRegistered() const { return mRegistered; }
    UWORD GetNumberOfParameters() const { return mNumberOfParameters; }
    // The delete-list reference count held for (connectionId, handle), 0 if none.
    UWORD GetDeleteListCount(UWORD connectionId, UWORD handle) const;
    // Entries on the delete list (objects that inform this one).
    size_t GetDeleteListLength() const;
    // Appends the handles of the objects of this process it is linked
    // with, either way: those it informs (a block's front end) and those
    // that inform it (a front end that forwards to its block). Unsorted,
    // with repeats.
    void AddLocallyLinked(std::vector<UWORD>& handles) const;
    // The same for the objects linked with it both ways (it informs them
    // and they inform it): a block's front ends, not every object that
    // merely follows it or that it follows.
    void AddLocallyLinkedBothWays(std::vector<UWORD>& handles) const;
    // Grows whenever a link between two objects of this process is made or
    // ended anywhere, so that what a caller derived from AddLocallyLinked
    // may be kept until it changes. Any thread.
    static unsigned long LocalLinkChanges();

    // Link entries (inform and delete entries together) that one network
    // connection's requests may make this object hold: LINK_ENTRIES_PER_PARAMETER
    // per parameter and LINK_ENTRIES_PER_OBJECT besides. A manager mirrors
    // a parameter in an object of its own (a parameter hub, a control's
    // driver), which holds one inform entry here per parameter and, linked
    // both ways, one delete entry; several views may mirror the same
    // parameter. Counted while a manager showed every page and editor, the
    // most it held on one object was 24 entries on one of 6 parameters
    // (an analogue input), 68 on one of 33 and 29,410 on "Mixer" (33,440
    // parameters): under half of the bound. A peer naming handles of its
    // own could otherwise make one object hold, and walk, millions.
    // Over the whole unit (some 148,000 parameters in 4,600 objects) the
    // bound comes to about 740,000 entries per connection, some 40 MB.
    // Requests past it are refused as a link request to a parameter out of
    // range is: traced and dropped, no answer. Subscriptions this process
    // asks for itself are never refused.
    static constexpr ULONG LINK_ENTRIES_PER_PARAMETER = 4;
    static constexpr ULONG LINK_ENTRIES_PER_OBJECT = 32;
    ULONG GetLinkEntryBound() const;
    // Link entries held for connectionId (inform entries naming it and its
    // delete entries); 0 for the local connection, which is not counted.
    ULONG GetLinkEntryCount(UWORD connectionId) const;

protected:
    // A parameter's inform list runs newest first through mNext (derived
    // objects walk it); mPrevious lets an entry leave it at once.
    struct sInformEntry {
        UWORD mConnectionId;
        UWORD mHandle;
        UWORD mDestinationMethod;
        UBYTE mDatagram;
        sInformEntry* mNext;
        sInformEntry* mPrevious;
    };

    // From inside ActionTick (syscall thread): the object leaves the tick
    // walk, so an idle object costs the walk nothing, until RequestTick.
    void IdleUntilTickRequested();

    // Sends the emptied system message to (connectionId, handle) with method.
    void SendSystemMessage(UWORD connectionId, UWORD handle, UWORD method);

    const char* mName = nullptr;
    bool mRegistered = false;
    UWORD mNumberOfParameters;
    // Heads of the inform lists, one per parameter; the entries themselves
    // live in mInformEntries.
    sInformEntry** mInformLists = nullptr;
    cTBNetMessage mInformMessage;
    UWORD mHandle = INVALID_HANDLE;
    cTBNetMessage mSystemMessage;

private:
    friend class cRegistryRouter;

    // Set while the object waits in the registry's list of requested
    // ticks, and for good once it is unregistered; both under the
    // registry's wake lock.
    std::atomic<bool> mTickRequested{false};
    // Made with tick scanning; fixed before the object is shared.
    bool mTickScanned = false;

    struct sLinkTally {
        UWORD mConnectionId;
        bool mRefusalTraced;
        ULONG mEntries;
    };

    const char* NameForTrace() const { return mName ? mName : "(unregistered)"; }
    void FreeInformLists();
    void Unlink(UWORD index, sInformEntry& entry);
    sLinkTally* Tally(UWORD connectionId);
    void CountEntry(UWORD connectionId, int delta);
    // Whether a new entry for connectionId, asked for by a message that
    // came in on requestConnectionId, is over the bound (traced once).
    bool OverLinkBound(UWORD connectionId, UWORD requestConnectionId);
    void EntriesRemoved(size_t count);

    // Every inform entry, keyed by parameter index, connection id, handle
    // and destination method (16 bits each, in that order from the top):
    // a subscription is found without walking its list. Entries keep their
    // address in the map while they are in it.
    std::unordered_map<uint64_t, sInformEntry> mInformEntries;
    // The delete list: reference counts keyed by connection id and handle.
    std::unordered_map<ULONG, UWORD> mDeleteCounts;
    // Entries held per network connection (inform and delete entries).
    std::vector<sLinkTally> mLinkTallies;

    cNetObject(const cNetObject&) = delete;
    cNetObject& operator=(const cNetObject&) = delete;
};
