#pragma once
// The one registry of a process (gRegistryRouter). Gives net objects
// handles, answers finds by name, queues messages for local delivery and
// delivers them one at a time under the dispatch lock, and runs the tick and
// tock walks. Handle 0 addresses the registry itself.
//
// Locks: the dispatch lock before the buffer lock; SyscallPoll releases the
// buffer lock before it takes the dispatch lock. The dispatch lock is
// recursive, so a handler may post, register and unregister from inside a
// delivery; the buffer lock is held only around the queue itself.

#include "cHoldPolicy.h"
#include "cSpinLock.h"
#include "cTBNetMessPool.h"
#include "cTBNetMessage.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class cNetObject;
class cNetObjectHashMap;

// The registry's dispatch lock: a recursive mutex that knows how many
// threads wait for it and which thread holds it. A mutex alone is not fair:
// the poll pass, draining a steady stream of messages, took it back after
// each delivery before a woken waiter ran, and a waiter (the user
// interface's thread) could wait for as long as the stream lasted. The pass
// lets waiters in between two messages (cRegistryRouter::SyscallPoll).
class cDispatchLock
{
public:
    void lock()
    {
        mWaiters.fetch_add(1, std::memory_order_relaxed);
        mMutex.lock();
        mWaiters.fetch_sub(1, std::memory_order_relaxed);
        if (mDepth++ == 0)
            mOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    bool try_lock()
    {
        if (!mMutex.try_lock())
            return false;
        if (mDepth++ == 0)
            mOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void unlock()
    {
        if (--mDepth == 0)
            mOwner.store(std::thread::id(), std::memory_order_relaxed);
        mMutex.unlock();
    }
    // Threads blocked in lock() now.
    bool HasWaiters() const { return mWaiters.load(std::memory_order_relaxed) > 0; }
    bool HeldByThisThread() const { return mOwner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    std::recursive_mutex mMutex;
    std::atomic<int> mWaiters{0};
    std::atomic<std::thread::id> mOwner{};
    int mDepth = 0; // only the holder touches it
};

class cRegistryRouter
{
public:
    cRegistryRouter();
    virtual ~cRegistryRouter();

    void RegisterNetworkObject(cNetObject* object, const char* name);
    void UnRegisterNetworkObject(cNetObject* object);
    UWORD TakeHandle();
    void ReleaseHandle(UWORD handle);
    const char* GetObjectName(UWORD handle);
    // The object registered under handle, or null. Under the dispatch lock.
    cNetObject* GetObject(UWORD handle) const;
    // The object registered under name, or null. Under the dispatch lock.
    cNetObject* FindObjectByName(const char* name) const;
    ULONG GetNumberOfHandlesInUse() const;

    void AddObjectToScan(cNetObject* object);
    void AddObjectToTockScan(cNetObject* object);
    // On-demand ticking (cNetObject::RequestTick, IdleUntilTickRequested).
    // RequestTick from any thread: the object joins the tick walk at once
    // under the dispatch lock, otherwise at the start of the next registry
    // tick. IdleFromTick under the dispatch lock (from inside the object's
    // ActionTick): it leaves the walk.
    void RequestTick(cNetObject* object);
    void IdleFromTick(cNetObject* object);
    // Objects the next tick walk visits, requested ones not yet included.
    size_t GetNumberOfObjectsInTickWalk() const;
    // Tells every object that the connection ended. serial names the
    // connection that ended (PostConnectionMessage): what it sent that is
    // not dispatched yet is dropped, queued or already taken for delivery,
    // and so is what it still posts, so that none of it is answered to, or
    // installed for, the next connection given its id. 0 drops nothing.
    void ConnectionTerminated(UWORD connectionId, bool lostComms, unsigned long long serial = 0);

    void PostLocalMessage(const cTBNetMessage& message);
    // A message that arrived on a connection: serial tells that connection
    // from every other that held, or will hold, its id (the transport's
    // serial, below 2^48; 0 for none). Dropped once that connection ended.
    void PostConnectionMessage(const cTBNetMessage& message, unsigned long long serial);
    // True when the buffer was empty before this message (the consumer may
    // be asleep); false also when the pools refused it or it came from a
    // connection that has ended.
    bool AddMessageToMessageBuffer(const cTBNetMessage& message, unsigned long long serial = 0);
    ULONG GetNumberOfMessagesInBuffer();

    // What one connection may have waiting here. A connection's reader
    // asks HoldConnectionReading before it reads on: while the messages it
    // posted and that are not yet delivered number CONNECTION_BACKLOG_HIGH
    // or more, it stops reading (TCP then slows that peer alone) and is
    // woken through NetworkResumeReading once delivery has brought them down
    // to CONNECTION_BACKLOG_LOW. Nothing is dropped: the peer's frames wait
    // in its socket. Any thread; takes the buffer lock.
    static constexpr ULONG CONNECTION_BACKLOG_HIGH = 256;
    static constexpr ULONG CONNECTION_BACKLOG_LOW = 64;
    bool HoldConnectionReading(UWORD connectionId);
    // The same bound for a frame that came by datagram, which cannot wait
    // in a socket for delivery to catch up: false (the caller drops the
    // frame) while the connection's reading is held or its backlog is at
    // CONNECTION_BACKLOG_HIGH. Reaching the bound holds the reading as
    // HoldConnectionReading does, so that datagram frames are dropped until
    // delivery has brought the backlog down to CONNECTION_BACKLOG_LOW. Any
    // thread; takes the buffer lock.
    bool AdmitConnectionDatagram(UWORD connectionId);
    // Messages that came on connectionId and are not yet delivered, and
    // whether its reader stopped on them and waits to be woken.
    ULONG GetConnectionBacklog(UWORD connectionId);
    bool IsConnectionReadingHeld(UWORD connectionId);
    // Any thread: work queued elsewhere (the system builder's commands)
    // grew and has drained; the heap is trimmed once this queue drains too.
    void ReturnFreedMemoryWhenDrained() { mFreedMemoryAsked = true; }
    void SyscallPoll();
    void SetSyscallPollCanRun(bool canRun);
    void SendLocalMessage(cTBNetMessage& message);
    // A request of one local object to another, delivered at once rather
    // than queued, when nothing is queued for its destination (so it
    // overtakes nothing sent there before it): the first M_REPLY_OK or
    // M_REPLY_FAIL the destination posts back to the request's source while
    // it handles the request is put into reply instead of the queue, and
    // replied says so. False, with nothing delivered, when something waits
    // for the destination, it is no local object, the caller does not hold
    // the dispatch lock, or such a request is already being delivered.
    // For a requester whose round trips must not wait behind what other
    // connections have queued.
    bool DeliverLocalRequestNow(cTBNetMessage& request, cTBNetMessage& reply, bool& replied);
    // What peers and the unit's controllers ask after a long piece of
    // local work was taken, set aside until that work has set what it
    // sets: which request waits, for what, and which go when, is
    // cHoldPolicy's rule. The holder calls HoldPeerMessages as it takes
    // each ticket, with the objects that ticket's work sets (sorted handles,
    // shared with the caller and never changed; null: every object).
    // ReleasePeerMessages(doneUpTo) puts back ahead of everything queued,
    // in the order they came, never to be set aside again, those the rule
    // lets go once tickets up to doneUpTo are done; end releases them all
    // and ends the hold. A message set aside still counts in its
    // connection's backlog (so its reader stops at the bound as before) and
    // for its destination (so DeliverLocalRequestNow does not overtake it),
    // and is dropped with its connection's end. Tickets only grow. Under
    // the dispatch lock.
    static constexpr size_t MAX_HOLD_SETS = cHoldPolicy::MAX_HOLD_SETS;
    void HoldPeerMessages(UWORD holder, ULONG ticket, std::shared_ptr<const std::vector<UWORD>> objects = {});
    void ReleasePeerMessages(ULONG doneUpTo, bool end);
    // handle's object carries out what it is asked on other objects (a
    // MIDI map, a controller's manager): while any hold lasts, what comes
    // for it waits for every ticket taken, whatever the work sets. What it
    // posts while it handles a peer's or a controller's request takes that
    // request's place in the queue: it goes ahead of everything queued
    // behind the request (in the order posted), so that what the same
    // source asked next comes after it. Under the dispatch lock; forgotten
    // when the object unregisters.
    void MarkActsOnOthers(UWORD handle);
    // Whether a message of the holder's work (a status the holder set while
    // a hold lasts, or what was posted while one such was delivered) is
    // queued still, the one being delivered left aside: the work has not
    // set all it sets until none is. Under the dispatch lock.
    bool HolderWorkQueued();
    // Whether the message being delivered now is the holder's work: an
    // object that would carry out what it is told later (on its tick) does
    // it at once then, so that it is done within the work. Syscall thread,
    // under the dispatch lock.
    bool DeliveringHoldersWork() const { return mDeliveringWork; }
    // The controller requests of source set aside now: a controller that
    // reads from outside (a MIDI port) stops reading at a bound of its own
    // while they wait, so what it holds here stays bounded. Any thread.
    ULONG GetHeldUserRequests(UWORD source);
    // Grows with every object registered or unregistered, so that a
    // caller may keep handles it looked up until it changes. Under the
    // dispatch lock.
    ULONG GetRegistrations() const { return mRegistrations; }

    void EntrypointMessage(cTBNetMessage& message);
    void FindObject(cTBNetMessage& message);
    void RegistryTick();
    void RegistryTock();

    void MessagesPollLock();
    void MessagesPollUnLock();
    // Takes the dispatch lock only if it is free (or held by this thread).
    bool MessagesPollTryLock();
    // Whether a thread waits in MessagesPollLock (or any other taker of
    // the dispatch lock) now.
    bool MessagesPollLockHasWaiters() const { return mDispatchLock.HasWaiters(); }

    void CheckNetObjectNameLength(const char* name);
    void PrintRegistry();
    void PrintMesspools();

    const cTBNetMessagePool& MessagePool() const { return *mMessagePool; }

private:
    // Tick and tock walks tolerate objects leaving the list (or joining it)
    // from inside their own ActionTick/ActionTock. A departed entry is
    // nulled (found through the index, so that taking down thousands of
    // objects is not quadratic) and the holes are compacted, keeping the
    // order, once they are half the list: between walks at once, during
    // one when the outermost walk ends.
    struct sScanList {
        std::vector<cNetObject*> mObjects;
        std::unordered_map<cNetObject*, size_t> mIndex;
        size_t mHoles = 0;
        int mWalkDepth = 0;
    };
    void Walk(sScanList& list, bool tock);
    // Moves the requested objects into the tick walk (syscall thread, under
    // the dispatch lock).
    void TakeRequestedTicks();
    static void AddToScanList(sScanList& list, cNetObject* object);
    static void RemoveFromScanList(sScanList& list, cNetObject* object);
    static void CompactScanList(sScanList& list);
    void Deliver(cTBNetMessage& message);
    // Whether serial names a connection that ended under connectionId.
    // Under the buffer lock or the dispatch lock.
    bool IsFromEndedConnection(UWORD connectionId, unsigned long long serial) const;
    // Notes the end and drops the ended connection's queued messages but a
    // front that SyscallPoll holds; how many it dropped. Under the dispatch
    // lock.
    size_t DropMessagesOfEndedConnection(UWORD connectionId, unsigned long long serial);
    // Drops what is still queued for handle before a new object is given
    // it: all of it was addressed to an object that ended (nobody knows the
    // handle as the new object's yet). Under the dispatch lock.
    void DropMessagesForReusedHandle(UWORD handle);
    // Buffer lock held: a message of connectionId left the queue. True when
    // its reader waits and may read on now (the caller wakes it once the
    // buffer lock is released).
    bool ReleaseConnectionBacklog(UWORD connectionId, ULONG count = 1);
    // Buffer lock held, queue empty: the messages the pool made beyond its
    // start, for the caller to delete outside the lock.
    void TakePoolSurplus(std::vector<cTBNetMessage*>& surplus);
    // Hands the heap's free pages back to the system (no lock held).
    static void ReturnFreedMemory();
    const char* HandleDescription(UWORD connectionId, UWORD handle, bool remoteAllowed,
                                  char* buffer, size_t size) const;

    cDispatchLock mDispatchLock;
    // Held only to queue or take one message, never across a delivery or a
    // trace, so it need not be recursive.
    cSpinLock mBufferLock;
    cNetObjectHashMap* mNameMap;
    char (*mNameTable)[MAX_OBJECT_NAME_LENGTH + 1];
    cNetObject** mObjectTable;
    UWORD* mFreeHandles;
    ULONG mTakePosition = 0;
    ULONG mReleasePosition = 0;
    sScanList mTickList;
    sScanList mTockList;
    // Objects that asked for a tick since the last one, each once (its
    // mTickRequested is set while it is here). Guarded by mWakeLock, which
    // is taken on its own or inside the dispatch lock, never around
    // anything else.
    cSpinLock mWakeLock;
    std::vector<cNetObject*> mRequestedTicks;
    std::vector<cNetObject*> mTakenTicks; // syscall thread only
    cTBNetMessage mRegistryMessage;
    cTBNetMessage mForwardMessage;
    // A queued message: its header, and its data either in place (up to
    // INLINE_PAYLOAD bytes, which most parameter and link messages are) or
    // in a pool message. 32 bytes, so a burst of short messages lies in
    // consecutive cache lines instead of one 256-byte pool buffer each.
    static constexpr UWORD INLINE_PAYLOAD = 16;
    static constexpr int DEFERRED_SEND_BATCH = 32;
    // The serial of the connection a message came on is kept in 48 bits,
    // which still fit: a connection a microsecond would take nine years to
    // pass them.
    struct sQueuedMessage {
        union {
            UBYTE mInline[INLINE_PAYLOAD];
            cTBNetMessage* mPooled;
        };
        ULONG mSerialLow;
        UWORD mSerialHigh;
        UWORD mConnectionId;
        UWORD mDestination;
        UWORD mSource;
        UWORD mMethod;
        UWORD mLength;
        unsigned long long Serial() const
        {
            return static_cast<unsigned long long>(mSerialHigh) << 32 | mSerialLow;
        }
        // A local message has no connection serial: its serial field holds
        // marks instead, LOCAL_USER_REQUEST for a controller's request
        // (mUserRequest) and LOCAL_HOLDERS_WORK for the holder's work.
        static constexpr ULONG LOCAL_USER_REQUEST = 1;
        static constexpr ULONG LOCAL_HOLDERS_WORK = 2;
        unsigned long long ConnectionSerial() const { return mConnectionId == LOCAL_CONNECTION ? 0 : Serial(); }
        bool IsUserRequest() const { return mConnectionId == LOCAL_CONNECTION && (mSerialLow & LOCAL_USER_REQUEST) != 0; }
        bool IsHoldersWork() const { return mConnectionId == LOCAL_CONNECTION && (mSerialLow & LOCAL_HOLDERS_WORK) != 0; }
    };
    static_assert(sizeof(sQueuedMessage) == 32, "a queued message fills half a cache line");
    std::deque<sQueuedMessage> mMessageBuffer;
    // The peer messages set aside (HoldPeerMessages), in the order they
    // came, each with the ticket it waits for; and how many released ones
    // lie at the front of mMessageBuffer (behind the front in hand), which
    // are delivered and not set aside again. Buffer lock.
    struct sHeldMessage {
        sQueuedMessage mMessage;
        ULONG mTicket;
    };
    std::deque<sHeldMessage> mHeldMessages;
    size_t mReleasedAhead = 0;
    // What an object that acts on others posted while it handled a request
    // (MarkActsOnOthers): how many such messages lie at the front (behind
    // the front in hand, ahead of the released ones), and how many of them
    // the delivery in hand posted. Buffer lock. mPlacingFor is the object
    // whose posts are placed so now (0 none): set and read only by the
    // holder of the dispatch lock while SyscallPoll delivers.
    size_t mPlacedAhead = 0;
    size_t mPlacedNow = 0;
    UWORD mPlacingFor = 0;
    // What waits for what. Buffer lock.
    cHoldPolicy mHoldPolicy;
    // Set while SyscallPoll delivers a message of the holder's work: what
    // is posted meanwhile from this thread is that work too. Syscall thread,
    // under the dispatch lock.
    bool mDeliveringWork = false;
    // A connection's message is known by its connection and serial, a
    // controller's by its source handle.
    static unsigned long long SourceKey(const sQueuedMessage& q)
    {
        return q.mConnectionId == LOCAL_CONNECTION ? cHoldPolicy::ControllerSource(q.mSource)
                                                   : static_cast<unsigned long long>(q.mConnectionId) << 48 | q.Serial();
    }
    // Buffer lock held: q as the hold rule sees it.
    cHoldPolicy::sRequest RequestOf(const sQueuedMessage& q) const;
    // Set while SyscallPoll holds the front (waiting for the dispatch lock
    // or delivering it): it leaves the queue only there. Buffer lock.
    bool mFrontInHand = false;
    // Set when the front in hand was addressed to a handle given to a new
    // object meanwhile: SyscallPoll drops it. Changed under both the
    // dispatch lock and the buffer lock.
    bool mFrontDropped = false;
    // Per handle, how many queued messages are addressed to it, so that
    // giving a handle out costs a scan of the buffer only when something
    // still waits for it. Buffer lock.
    std::vector<ULONG> mQueuedFor;
    // The reply DeliverLocalRequestNow waits for: set and read only by the
    // holder of the dispatch lock while it delivers the request.
    struct sDirectReply {
        bool mActive = false;
        bool mTaken = false;
        UWORD mFrom = 0;
        UWORD mTo = 0;
        cTBNetMessage* mReply = nullptr;
    };
    sDirectReply mDirectReply;
    // Per connection id, the serial of the last connection that ended
    // under it (0: none yet). Changed under both the dispatch lock and the
    // buffer lock, read under either.
    std::vector<unsigned long long> mEndedSerials;
    // Per connection id: messages from that connection queued and not yet
    // delivered, and whether its reader stopped on them. Buffer lock.
    std::vector<ULONG> mConnectionBacklog;
    std::vector<bool> mReaderHeld;
    // Most messages queued at once since the heap was last trimmed, and
    // the size of burst after which a drained queue trims it. Buffer lock.
    static constexpr size_t TRIM_AFTER_MESSAGES = 10000;
    size_t mBufferHighWater = 0;
    // Changed under the buffer lock, read without it.
    std::atomic<ULONG> mNumberOfMessagesInBuffer{0};
    std::atomic<bool> mFreedMemoryAsked{false};
    cTBNetMessagePool* mMessagePool;
    bool mPollCanRun = true;
    ULONG mRegistrations = 0; // dispatch lock
    bool mPoolsFullReported = false;

    cRegistryRouter(const cRegistryRouter&) = delete;
    cRegistryRouter& operator=(const cRegistryRouter&) = delete;
};
