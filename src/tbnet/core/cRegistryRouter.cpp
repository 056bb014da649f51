#include "cRegistryRouter.h"

#include "Syscall.h"
#include "SystemBuilderLink.h"
#include "TBNetNetwork.h"
#include "TBNetTrace.h"
#include "cNetObject.h"
#include "cNetObjectHashMap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#ifdef __GLIBC__
#include <malloc.h>
#endif

cRegistryRouter::cRegistryRouter()
    : mNameMap(new cNetObjectHashMap)
    , mNameTable(new char[MAX_HANDLE + 1][MAX_OBJECT_NAME_LENGTH + 1]())
    , mObjectTable(new cNetObject*[MAX_HANDLE + 1]())
    , mFreeHandles(new UWORD[MAX_HANDLE])
    , mQueuedFor(size_t(MAX_HANDLE) + 1, 0)
    , mMessagePool(new cTBNetMessagePool)
{
    for (UWORD i = 0; i < MAX_HANDLE; ++i)
        mFreeHandles[i] = UWORD(i + 1);
}

cRegistryRouter::~cRegistryRouter()
{
    {
        std::lock_guard<cSpinLock> guard(mBufferLock);
        for (sQueuedMessage& q : mMessageBuffer)
            if (q.mLength > INLINE_PAYLOAD)
                mMessagePool->ReturnTBNetMessage(q.mPooled);
        mMessageBuffer.clear();
        for (sHeldMessage& held : mHeldMessages)
            if (held.mMessage.mLength > INLINE_PAYLOAD)
                mMessagePool->ReturnTBNetMessage(held.mMessage.mPooled);
        mHeldMessages.clear();
        mNumberOfMessagesInBuffer.store(0, std::memory_order_relaxed);
    }
    delete mMessagePool;
    delete mNameMap;
    delete[] mNameTable;
    delete[] mObjectTable;
    delete[] mFreeHandles;
}

UWORD cRegistryRouter::TakeHandle()
{
    if ((mTakePosition + 1) % MAX_HANDLE == mReleasePosition) {
        TRACE_ERR("Not enough handles available!");
        return INVALID_HANDLE;
    }
    const UWORD handle = mFreeHandles[mTakePosition];
    mTakePosition = (mTakePosition + 1) % MAX_HANDLE;
    return handle;
}

void cRegistryRouter::ReleaseHandle(UWORD handle)
{
    if (mReleasePosition == mTakePosition) {
        TRACE_ERR("There are no used handles to release!");
        return;
    }
    mFreeHandles[mReleasePosition] = handle;
    mReleasePosition = (mReleasePosition + 1) % MAX_HANDLE;
}

ULONG cRegistryRouter::GetNumberOfHandlesInUse() const
{
    return (mTakePosition + MAX_HANDLE - mReleasePosition) % MAX_HANDLE;
}

void cRegistryRouter::RegisterNetworkObject(cNetObject* object, const char* name)
{
    std::lock_guard<cDispatchLock> guard(mDispatchLock);
    const size_t length = strlen(name);
    if (length > size_t(MAX_OBJECT_NAME_LENGTH)) {
        TRACE_ERR("ObjectName length too long: %d", int(length));
        TRACE_ERR("Name: \"%s\"", name);
        return;
    }
    if ((mTakePosition + 1) % MAX_HANDLE == mReleasePosition) {
        TRACE_ERR("Not enough handles available!");
        TRACE_ERR("Registry is full");
        return;
    }
    const UWORD handle = TakeHandle();
    // The slot may still hold the name of a live object refused below, so
    // check the map with the caller's text before overwriting anything.
    if (mNameMap->Find(name)) {
        ReleaseHandle(handle);
        TRACE_ERR("Net object name is not unique, %s", name);
        return;
    }
    DropMessagesForReusedHandle(handle);
    memcpy(mNameTable[handle], name, length + 1);
    mNameMap->Insert(mNameTable[handle], object);
    object->YourHandleIs(handle, mNameTable[handle]);
    mObjectTable[handle] = object;
    ++mRegistrations;
}

void cRegistryRouter::UnRegisterNetworkObject(cNetObject* object)
{
    std::lock_guard<cDispatchLock> guard(mDispatchLock);
    RemoveFromScanList(mTickList, object);
    RemoveFromScanList(mTockList, object);
    {
        // Left set for good: a later RequestTick (a driver written after its
        // net object went) queues nothing.
        std::lock_guard<cSpinLock> wake(mWakeLock);
        if (object->mTickRequested.exchange(true, std::memory_order_relaxed)) {
            auto it = std::find(mRequestedTicks.begin(), mRequestedTicks.end(), object);
            if (it != mRequestedTicks.end()) {
                *it = mRequestedTicks.back();
                mRequestedTicks.pop_back();
            }
        }
    }
    const UWORD handle = object->GetHandle();
    if (handle == INVALID_HANDLE || handle == 0 || handle > MAX_HANDLE)
        return;
    if (mObjectTable[handle] != object)
        return;
    mNameMap->Remove(mNameTable[handle]);
    mObjectTable[handle] = nullptr;
    ++mRegistrations;
    {
        std::lock_guard<cSpinLock> buffer(mBufferLock);
        mHoldPolicy.Forget(handle);
    }
    ReleaseHandle(handle);
}

const char* cRegistryRouter::GetObjectName(UWORD handle)
{
    if (handle == 0 || handle > MAX_HANDLE) {
        TRACE_ERR("Invalid Handle %d", int(handle));
        return nullptr;
    }
    return mNameTable[handle];
}

cNetObject* cRegistryRouter::GetObject(UWORD handle) const
{
    if (handle == 0 || handle > MAX_HANDLE)
        return nullptr;
    return mObjectTable[handle];
}

cNetObject* cRegistryRouter::FindObjectByName(const char* name) const
{
    return mNameMap->Find(name);
}

void cRegistryRouter::AddObjectToScan(cNetObject* object)
{
    std::lock_guard<cDispatchLock> guard(mDispatchLock);
    AddToScanList(mTickList, object);
}

void cRegistryRouter::AddObjectToTockScan(cNetObject* object)
{
    std::lock_guard<cDispatchLock> guard(mDispatchLock);
    AddToScanList(mTockList, object);
}

void cRegistryRouter::RequestTick(cNetObject* object)
{
    // Under the dispatch lock (a message handler, another object's tick, a
    // thread holding the lock) the object joins the walk at once: a walk in
    // progress reaches it in this tick, at its end (when every object was
    // walked, one placed ahead of the caller waited for the next tick).
    if (mDispatchLock.HeldByThisThread()) {
        if (mTickList.mIndex.find(object) == mTickList.mIndex.end() && object->IsRegistered())
            AddToScanList(mTickList, object);
        return;
    }
    std::lock_guard<cSpinLock> wake(mWakeLock);
    if (!object->mTickRequested.exchange(true, std::memory_order_relaxed))
        mRequestedTicks.push_back(object);
}

void cRegistryRouter::IdleFromTick(cNetObject* object)
{
    std::lock_guard<cDispatchLock> guard(mDispatchLock);
    RemoveFromScanList(mTickList, object);
}

void cRegistryRouter::TakeRequestedTicks()
{
    {
        std::lock_guard<cSpinLock> wake(mWakeLock);
        if (mRequestedTicks.empty())
            return;
        mTakenTicks.swap(mRequestedTicks);
        // Cleared under the lock: a request made from now on queues the
        // object again, and the walk below sees what that request changed.
        for (cNetObject* object : mTakenTicks)
            object->mTickRequested.store(false, std::memory_order_relaxed);
    }
    // Unregistering takes the dispatch lock, held here, so none of these
    // can go before they are in the walk.
    for (cNetObject* object : mTakenTicks)
        if (mTickList.mIndex.find(object) == mTickList.mIndex.end())
            AddToScanList(mTickList, object);
    mTakenTicks.clear();
}

size_t cRegistryRouter::GetNumberOfObjectsInTickWalk() const
{
    return mTickList.mIndex.size();
}

void cRegistryRouter::AddToScanList(sScanList& list, cNetObject* object)
{
    list.mIndex[object] = list.mObjects.size();
    list.mObjects.push_back(object);
}

void cRegistryRouter::RemoveFromScanList(sScanList& list, cNetObject* object)
{
    auto it = list.mIndex.find(object);
    if (it == list.mIndex.end())
        return;
    list.mObjects[it->second] = nullptr;
    list.mIndex.erase(it);
    ++list.mHoles;
    if (list.mWalkDepth == 0 && 2 * list.mHoles >= list.mObjects.size())
        CompactScanList(list);
}

void cRegistryRouter::CompactScanList(sScanList& list)
{
    size_t kept = 0;
    for (cNetObject* object : list.mObjects) {
        if (!object)
            continue;
        list.mIndex[object] = kept;
        list.mObjects[kept++] = object;
    }
    list.mObjects.resize(kept);
    list.mHoles = 0;
}

void cRegistryRouter::Walk(sScanList& list, bool tock)
{
    ++list.mWalkDepth;
    // Index walk: entries appended during the walk are reached, departed
    // ones are null and skipped.
    for (size_t i = 0; i < list.mObjects.size(); ++i) {
        cNetObject* object = list.mObjects[i];
        if (!object)
            continue;
        if (tock)
            object->ActionTock();
        else
            object->ActionTick();
    }
    // Objects leave and rejoin the tick walk all the time (on-demand
    // ticking), so a hole is cheaper to skip than to close at once:
    // compacting rewrites the index of every object behind it.
    if (--list.mWalkDepth == 0 && 2 * list.mHoles >= list.mObjects.size())
        CompactScanList(list);
}

void cRegistryRouter::ConnectionTerminated(UWORD connectionId, bool lostComms, unsigned long long serial)
{
    std::lock_guard<cDispatchLock> guard(mDispatchLock);
    // Dropped before the objects hear of the end: a subscription still
    // queued would otherwise be installed after they removed the
    // connection's links, for whoever is given the id next.
    if (serial != 0) {
        // Nothing a user could act on: the console's, not the log's.
        const size_t dropped = DropMessagesOfEndedConnection(connectionId, serial);
        if (dropped > 0)
            TRACE("%lu messages of ended connection %d dropped undelivered",
                  static_cast<unsigned long>(dropped), int(connectionId));
    }
    for (ULONG h = 1; h <= MAX_HANDLE; ++h)
        if (mObjectTable[h])
            mObjectTable[h]->ConnectionTerminated(connectionId, lostComms);
}

bool cRegistryRouter::IsFromEndedConnection(UWORD connectionId, unsigned long long serial) const
{
    return serial != 0 && connectionId < mEndedSerials.size() && serial <= mEndedSerials[connectionId];
}

size_t cRegistryRouter::DropMessagesOfEndedConnection(UWORD connectionId, unsigned long long serial)
{
    std::lock_guard<cSpinLock> guard(mBufferLock);
    if (mEndedSerials.size() <= connectionId)
        mEndedSerials.resize(size_t(connectionId) + 1, 0);
    // Serials only grow, and a connection's id is given again only after
    // its end: every connection an id had before has a lower serial.
    mEndedSerials[connectionId] = std::max(mEndedSerials[connectionId], serial);
    // A front that SyscallPoll holds stays for it to drop: it checks again
    // under the dispatch lock, which this caller holds.
    auto first = mMessageBuffer.begin();
    if (mFrontInHand && first != mMessageBuffer.end())
        ++first;
    auto isEnded = [this](const sQueuedMessage& q) {
        return IsFromEndedConnection(q.mConnectionId, q.ConnectionSerial());
    };
    ULONG fromConnection = 0;
    const auto forget = [&](const sQueuedMessage& q) {
        if (q.mLength > INLINE_PAYLOAD)
            mMessagePool->ReturnTBNetMessage(q.mPooled);
        if (q.mDestination <= MAX_HANDLE)
            --mQueuedFor[q.mDestination];
        if (q.ConnectionSerial() != 0)
            ++fromConnection;
    };
    // A connection's message is never a placed one (those are local).
    size_t released = 0;
    for (auto it = first; it != mMessageBuffer.end(); ++it) {
        if (!isEnded(*it))
            continue;
        forget(*it);
        const size_t at = size_t(it - first);
        if (at >= mPlacedAhead && at < mPlacedAhead + mReleasedAhead)
            ++released;
    }
    mReleasedAhead -= released;
    const auto kept = std::remove_if(first, mMessageBuffer.end(), isEnded);
    const size_t dropped = size_t(mMessageBuffer.end() - kept);
    mMessageBuffer.erase(kept, mMessageBuffer.end());
    mNumberOfMessagesInBuffer.fetch_sub(ULONG(dropped), std::memory_order_relaxed);
    // What it sent that waits set aside goes too; it was counted out of
    // the buffer when it was set aside.
    const auto heldEnded = [&](const sHeldMessage& held) { return isEnded(held.mMessage); };
    for (const sHeldMessage& held : mHeldMessages)
        if (heldEnded(held)) {
            forget(held.mMessage);
            mHoldPolicy.CountHeld(RequestOf(held.mMessage), -1);
        }
    mHeldMessages.erase(std::remove_if(mHeldMessages.begin(), mHeldMessages.end(), heldEnded),
                        mHeldMessages.end());
    // The ended connection's reader is going: nobody is woken. A reader
    // that holds the id next asks again for itself.
    if (fromConnection > 0 && ReleaseConnectionBacklog(connectionId, fromConnection))
        mReaderHeld[connectionId] = false;
    return dropped;
}

void cRegistryRouter::DropMessagesForReusedHandle(UWORD handle)
{
    size_t dropped = 0;
    std::vector<UWORD> resume;
    {
        std::lock_guard<cSpinLock> guard(mBufferLock);
        if (mQueuedFor[handle] == 0)
            return;
        // A front that SyscallPoll holds stays for it to drop: it looks at
        // mFrontDropped under the dispatch lock, which this caller holds.
        auto first = mMessageBuffer.begin();
        if (mFrontInHand && first != mMessageBuffer.end()) {
            if (first->mDestination == handle)
                mFrontDropped = true;
            ++first;
        }
        auto forHandle = [handle](const sQueuedMessage& q) { return q.mDestination == handle; };
        const auto forget = [&](const sQueuedMessage& q) {
            if (q.mLength > INLINE_PAYLOAD)
                mMessagePool->ReturnTBNetMessage(q.mPooled);
            // A connection's message leaves its backlog as a delivered
            // one does; a reader stopped on the bound reads on.
            if (q.ConnectionSerial() != 0 && ReleaseConnectionBacklog(q.mConnectionId))
                resume.push_back(q.mConnectionId);
        };
        size_t released = 0;
        size_t placed = 0;
        size_t placedNow = 0;
        for (auto it = first; it != mMessageBuffer.end(); ++it) {
            if (!forHandle(*it))
                continue;
            forget(*it);
            const size_t at = size_t(it - first);
            placedNow += at < mPlacedNow ? 1 : 0;
            placed += at < mPlacedAhead ? 1 : 0;
            released += at >= mPlacedAhead && at < mPlacedAhead + mReleasedAhead ? 1 : 0;
        }
        mReleasedAhead -= released;
        mPlacedAhead -= placed;
        mPlacedNow -= placedNow;
        const auto kept = std::remove_if(first, mMessageBuffer.end(), forHandle);
        dropped = size_t(mMessageBuffer.end() - kept);
        mMessageBuffer.erase(kept, mMessageBuffer.end());
        mNumberOfMessagesInBuffer.fetch_sub(ULONG(dropped), std::memory_order_relaxed);
        const auto heldFor = [&](const sHeldMessage& held) { return forHandle(held.mMessage); };
        for (const sHeldMessage& held : mHeldMessages)
            if (heldFor(held)) {
                forget(held.mMessage);
                mHoldPolicy.CountHeld(RequestOf(held.mMessage), -1);
            }
        const auto heldKept = std::remove_if(mHeldMessages.begin(), mHeldMessages.end(), heldFor);
        dropped += size_t(mHeldMessages.end() - heldKept);
        mHeldMessages.erase(heldKept, mHeldMessages.end());
        mQueuedFor[handle] -= ULONG(dropped);
    }
    // Woken through the connection table, after the buffer lock (the
    // caller's dispatch lock comes before the table's mutex).
    for (UWORD connectionId : resume)
        NetworkResumeReading(connectionId);
    if (dropped > 0)
        TRACE_DIAG("%lu messages for an ended object dropped before handle %d was given out again",
                   static_cast<unsigned long>(dropped), int(handle));
}

bool cRegistryRouter::ReleaseConnectionBacklog(UWORD connectionId, ULONG count)
{
    if (mConnectionBacklog.size() <= connectionId)
        return false;
    ULONG& backlog = mConnectionBacklog[connectionId];
    backlog = backlog > count ? backlog - count : 0;
    if (!mReaderHeld[connectionId] || backlog > CONNECTION_BACKLOG_LOW)
        return false;
    mReaderHeld[connectionId] = false;
    return true;
}

bool cRegistryRouter::HoldConnectionReading(UWORD connectionId)
{
    std::lock_guard<cSpinLock> guard(mBufferLock);
    if (mConnectionBacklog.size() <= connectionId
        || mConnectionBacklog[connectionId] < CONNECTION_BACKLOG_HIGH)
        return false;
    mReaderHeld[connectionId] = true;
    return true;
}

bool cRegistryRouter::AdmitConnectionDatagram(UWORD connectionId)
{
    std::lock_guard<cSpinLock> guard(mBufferLock);
    if (mConnectionBacklog.size() <= connectionId)
        return true;
    if (mReaderHeld[connectionId])
        return false;
    if (mConnectionBacklog[connectionId] < CONNECTION_BACKLOG_HIGH)
        return true;
    mReaderHeld[connectionId] = true;
    return false;
}

ULONG cRegistryRouter::GetConnectionBacklog(UWORD connectionId)
{
    std::lock_guard<cSpinLock> guard(mBufferLock);
    return mConnectionBacklog.size() > connectionId ? mConnectionBacklog[connectionId] : 0;
}

bool cRegistryRouter::IsConnectionReadingHeld(UWORD connectionId)
{
    std::lock_guard<cSpinLock> guard(mBufferLock);
    return mReaderHeld.size() > connectionId && mReaderHeld[connectionId];
}

void cRegistryRouter::TakePoolSurplus(std::vector<cTBNetMessage*>& surplus)
{
    if (mMessageBuffer.empty() && mMessagePool->HasGrown())
        mMessagePool->TakeGrowth(surplus);
}

void cRegistryRouter::PostConnectionMessage(const cTBNetMessage& message, unsigned long long serial)
{
    if (AddMessageToMessageBuffer(message, serial))
        SyscallWakeWaiter();
}

bool cRegistryRouter::AddMessageToMessageBuffer(const cTBNetMessage& message, unsigned long long serial)
{
    // A local message has no connection to tell apart: its serial field
    // carries the controller's mark instead.
    if (message.mConnectionId == LOCAL_CONNECTION)
        serial = 0;
    {
        std::lock_guard<cSpinLock> guard(mBufferLock);
        // The connection's thread reads on until it is stopped, after the
        // end was made known: what it posts then belongs to no one.
        if (IsFromEndedConnection(message.mConnectionId, serial))
            return false;
        const UWORD length = message.GetLength();
        cTBNetMessage* copy = nullptr;
        if (length > INLINE_PAYLOAD)
            copy = mMessagePool->GetTBNetMessage(length);
        if (length <= INLINE_PAYLOAD || copy) {
            // Posted by an object that acts on others while it handles a
            // request: in that request's place (MarkActsOnOthers).
            auto at = mMessageBuffer.end();
            if (mFrontInHand && message.mConnectionId == LOCAL_CONNECTION && mDispatchLock.HeldByThisThread()
                && mPlacingFor != 0 && message.mSource == mPlacingFor) {
                at = mMessageBuffer.begin() + ptrdiff_t(std::min(1 + mPlacedNow, mMessageBuffer.size()));
                ++mPlacedNow;
                ++mPlacedAhead;
            }
            sQueuedMessage& q = *mMessageBuffer.emplace(at);
            if (message.mConnectionId == LOCAL_CONNECTION) {
                // From another thread, a post cannot be part of a delivery
                // here: only the dispatch lock's holder delivers, and only
                // it reads the mark the delivery sets.
                const bool duringWork = mDispatchLock.HeldByThisThread() && mDeliveringWork;
                q.mSerialLow = (message.mUserRequest ? sQueuedMessage::LOCAL_USER_REQUEST : 0)
                    | (mHoldPolicy.IsHoldersWork(message.mSource, message.mMethod, duringWork) ? sQueuedMessage::LOCAL_HOLDERS_WORK : 0);
            } else {
                q.mSerialLow = ULONG(serial);
            }
            q.mSerialHigh = UWORD(serial >> 32);
            q.mConnectionId = message.mConnectionId;
            q.mDestination = message.mDestination;
            q.mSource = message.mSource;
            q.mMethod = message.mMethod;
            q.mLength = length;
            if (q.mDestination <= MAX_HANDLE)
                ++mQueuedFor[q.mDestination];
            if (copy) {
                *copy = message;
                copy->mUserRequest = false;
                q.mPooled = copy;
            } else if (length > 0) {
                memcpy(q.mInline, message.GetDataBuffer(), length);
            }
            if (mMessageBuffer.size() > mBufferHighWater)
                mBufferHighWater = mMessageBuffer.size();
            if (serial != 0) {
                if (mConnectionBacklog.size() <= message.mConnectionId) {
                    mConnectionBacklog.resize(size_t(message.mConnectionId) + 1, 0);
                    mReaderHeld.resize(size_t(message.mConnectionId) + 1, false);
                }
                ++mConnectionBacklog[message.mConnectionId];
            }
            // The count covers the message being delivered too (it drops
            // only once a delivery returned), so it reads 0 here only when
            // the consumer has nothing left to deliver.
            return mNumberOfMessagesInBuffer.fetch_add(1, std::memory_order_relaxed) == 0;
        }
        if (mPoolsFullReported)
            return false;
        mPoolsFullReported = true;
    }
    // Traced outside the buffer lock: a trace may itself post a message.
    TRACE_ERR("Message Pools Full, Length: %d,  CID:%d, S:%d, D:%d, M:%d", int(message.GetLength()),
              int(message.mConnectionId), int(message.mSource), int(message.mDestination),
              int(message.mMethod));
    if (message.mSource >= 1 && message.mSource <= MAX_HANDLE && mObjectTable[message.mSource])
        TRACE_ERR("Possible Local Source = 0x%X :- \"%s\"", unsigned(message.mSource),
                  mNameTable[message.mSource]);
    if (message.mDestination >= 1 && message.mDestination <= MAX_HANDLE
        && mObjectTable[message.mDestination])
        TRACE_ERR("Possible Local Destination = 0x%X :- \"%s\"", unsigned(message.mDestination),
                  mNameTable[message.mDestination]);
    TraceSystemBuilderState();
    return false;
}

void cRegistryRouter::PostLocalMessage(const cTBNetMessage& message)
{
    // The reply a direct request waits for: only its requester's thread,
    // which holds the dispatch lock, may find it.
    if (mDispatchLock.HeldByThisThread() && mDirectReply.mActive && !mDirectReply.mTaken
        && message.mConnectionId == LOCAL_CONNECTION && message.mSource == mDirectReply.mFrom
        && message.mDestination == mDirectReply.mTo
        && (message.mMethod == M_REPLY_OK || message.mMethod == M_REPLY_FAIL)) {
        *mDirectReply.mReply = message;
        mDirectReply.mTaken = true;
        return;
    }
    // Only the post that finds the buffer empty wakes the waiter: while the
    // count is above 0 the consumer is still inside SyscallPoll, which runs
    // until the count reaches 0, so it takes this message without a wake.
    // The wake happens under the waiter's mutex (the buffer lock is released
    // by now): the syscall thread checks the buffer under that mutex before
    // it waits, so the wake cannot fall between its check and its wait.
    if (AddMessageToMessageBuffer(message))
        SyscallWakeWaiter();
}

bool cRegistryRouter::DeliverLocalRequestNow(cTBNetMessage& request, cTBNetMessage& reply, bool& replied)
{
    replied = false;
    const UWORD destination = request.mDestination;
    if (!mDispatchLock.HeldByThisThread() || mDirectReply.mActive || request.mConnectionId != LOCAL_CONNECTION
        || destination == REGISTRY_HANDLE || destination > MAX_HANDLE || !mObjectTable[destination])
        return false;
    {
        std::lock_guard<cSpinLock> guard(mBufferLock);
        if (mQueuedFor[destination] != 0)
            return false;
    }
    mDirectReply.mActive = true;
    mDirectReply.mTaken = false;
    mDirectReply.mFrom = destination;
    mDirectReply.mTo = request.mSource;
    mDirectReply.mReply = &reply;
    mObjectTable[destination]->EntrypointMessage(request);
    replied = mDirectReply.mTaken;
    mDirectReply = sDirectReply();
    return true;
}

void cRegistryRouter::HoldPeerMessages(UWORD holder, ULONG ticket, std::shared_ptr<const std::vector<UWORD>> objects)
{
    std::lock_guard<cSpinLock> guard(mBufferLock);
    mHoldPolicy.Hold(holder, ticket, std::move(objects));
}

void cRegistryRouter::MarkActsOnOthers(UWORD handle)
{
    std::lock_guard<cSpinLock> guard(mBufferLock);
    mHoldPolicy.MarkActsOnOthers(handle);
}

ULONG cRegistryRouter::GetHeldUserRequests(UWORD source)
{
    std::lock_guard<cSpinLock> guard(mBufferLock);
    return mHoldPolicy.HeldFrom(cHoldPolicy::ControllerSource(source));
}

bool cRegistryRouter::HolderWorkQueued()
{
    std::lock_guard<cSpinLock> guard(mBufferLock);
    auto first = mMessageBuffer.begin();
    if (mFrontInHand && first != mMessageBuffer.end())
        ++first;
    return std::any_of(first, mMessageBuffer.end(), [](const sQueuedMessage& q) { return q.IsHoldersWork(); });
}

cHoldPolicy::sRequest cRegistryRouter::RequestOf(const sQueuedMessage& q) const
{
    cHoldPolicy::sRequest r;
    const unsigned long long serial = q.ConnectionSerial();
    r.mSource = SourceKey(q);
    r.mDestination = q.mDestination;
    r.mMethod = q.mMethod;
    r.mFromPeer = serial != 0 && !IsFromEndedConnection(q.mConnectionId, serial);
    r.mUserRequest = q.IsUserRequest();
    r.mWork = q.IsHoldersWork();
    return r;
}

void cRegistryRouter::ReleasePeerMessages(ULONG doneUpTo, bool end)
{
    bool wake = false;
    {
        std::lock_guard<cSpinLock> guard(mBufferLock);
        mHoldPolicy.Done(doneUpTo, end);
        if (mHeldMessages.empty())
            return;
        if (!end && std::none_of(mHeldMessages.begin(), mHeldMessages.end(),
                                 [doneUpTo](const sHeldMessage& held) { return held.mTicket <= doneUpTo; }))
            return;
        std::vector<sQueuedMessage> released;
        std::deque<sHeldMessage> kept;
        cHoldPolicy::cRelease release(doneUpTo, end);
        for (const sHeldMessage& held : mHeldMessages) {
            const cHoldPolicy::sRequest request = RequestOf(held.mMessage);
            if (!release.Goes(request, held.mTicket)) {
                kept.push_back(held);
                continue;
            }
            released.push_back(held.mMessage);
            mHoldPolicy.CountHeld(request, -1);
        }
        mHeldMessages.swap(kept);
        const size_t count = released.size();
        if (count == 0)
            return;
        // Behind the front in hand (a delivery may release them), what
        // takes its place, and those released before: all of them came
        // before anything queued now.
        const size_t at = (mFrontInHand && !mMessageBuffer.empty() ? 1 : 0) + mPlacedAhead + mReleasedAhead;
        mMessageBuffer.insert(mMessageBuffer.begin() + ptrdiff_t(at), released.begin(), released.end());
        mReleasedAhead += count;
        if (mMessageBuffer.size() > mBufferHighWater)
            mBufferHighWater = mMessageBuffer.size();
        wake = mNumberOfMessagesInBuffer.fetch_add(ULONG(count), std::memory_order_relaxed) == 0;
    }
    if (wake)
        SyscallWakeWaiter();
}

ULONG cRegistryRouter::GetNumberOfMessagesInBuffer()
{
    return mNumberOfMessagesInBuffer.load(std::memory_order_relaxed);
}

void cRegistryRouter::SetSyscallPollCanRun(bool canRun)
{
    std::lock_guard<cSpinLock> guard(mBufferLock);
    mPollCanRun = canRun;
}

void cRegistryRouter::Deliver(cTBNetMessage& message)
{
    if (message.mDestination == REGISTRY_HANDLE) {
        EntrypointMessage(message);
        return;
    }
    if (message.mDestination > MAX_HANDLE)
        return;
    if (cNetObject* object = mObjectTable[message.mDestination]) {
        object->EntrypointMessage(message);
        return;
    }
    // A source accepted a subscription for an object that ended before the
    // subscription reached it (a link made from a handle found earlier, by
    // this process or by a peer whose look-up crossed the object's end):
    // answered as that object would have answered on its way out, so the
    // source does not go on informing the free handle, nor whoever is
    // given it next. A peer's source hears it over the connection the
    // request came on; one answer per request, nothing kept.
    if (message.mMethod == M_OBJECT_ADD_TO_DELETE_LIST && message.mSource != REGISTRY_HANDLE
        && message.mSource <= MAX_HANDLE) {
        cTBNetMessage ended;
        ended.mConnectionId = message.mConnectionId;
        ended.mDestination = message.mSource;
        ended.mSource = message.mDestination;
        ended.mMethod = M_OBJECT_DELETED;
        if (message.mConnectionId == LOCAL_CONNECTION)
            PostLocalMessage(ended);
        else if (message.mConnectionId != INVALID_CONNECTION)
            SyscallSendMessage(ended);
    }
}

void cRegistryRouter::SyscallPoll()
{
    // One buffer-lock round per message: the delivered message leaves the
    // queue and the next one is taken in the same hold. The front stays
    // queued while it is delivered, so the messpools dump and the count
    // still show it. A short message is delivered from this call's own
    // message, a long one from its pool message.
    //
    // Frames that deliveries send to the network are queued at once, but
    // their connection threads are woken once per DEFERRED_SEND_BATCH
    // deliveries and at the end of the pass: a burst of informs to a peer
    // then costs that peer's thread one wake-up, not one per frame.
    cTBNetMessage local(INLINE_PAYLOAD);
    NetworkBeginDeferredSends();
    int sinceFlush = 0;
    std::unique_lock<cSpinLock> buffer(mBufferLock);
    while (mPollCanRun && !mMessageBuffer.empty()) {
        const sQueuedMessage& q = mMessageBuffer.front();
        const unsigned long long serial = q.ConnectionSerial();
        const UWORD connectionId = q.mConnectionId;
        // Placed ones lie ahead of the released ones and may be set aside.
        const bool placed = mPlacedAhead > 0;
        if (placed)
            --mPlacedAhead;
        const bool released = !placed && mReleasedAhead > 0;
        if (released)
            --mReleasedAhead;
        ULONG ticket = 0;
        const cHoldPolicy::sRequest request = RequestOf(q);
        if (!released && mHoldPolicy.HoldsBack(request, ticket)) {
            // Asked after the holder's work was taken: it waits aside, still
            // counted for its connection and its destination. An answer to
            // what this unit asked a peer asks nothing, and the work may be
            // waiting for it.
            mHeldMessages.push_back({q, ticket});
            mHoldPolicy.CountHeld(request, 1);
            mMessageBuffer.pop_front();
            mNumberOfMessagesInBuffer.fetch_sub(1, std::memory_order_relaxed);
            continue;
        }
        cTBNetMessage* message = nullptr;
        if (q.mLength > INLINE_PAYLOAD) {
            message = q.mPooled;
        } else {
            message = &local;
            local.SetLength(q.mLength);
            if (q.mLength > 0)
                memcpy(local.GetDataBuffer(), q.mInline, q.mLength);
            local.mConnectionId = q.mConnectionId;
            local.mDestination = q.mDestination;
            local.mSource = q.mSource;
            local.mMethod = q.mMethod;
        }
        // A request to an object that acts on others: what it posts while
        // it handles it takes its place.
        const bool isRequest = serial != 0 || q.IsUserRequest();
        const UWORD placeFor = isRequest && q.mDestination <= MAX_HANDLE && mHoldPolicy.ActsOnOthers(q.mDestination)
            ? q.mDestination
            : UWORD(0);
        mPlacedNow = 0;
        const bool work = q.IsHoldersWork();
        mFrontInHand = true;
        buffer.unlock();
        // A thread waiting for the lock goes before this message (unless
        // this thread holds it already, around the whole pass).
        while (mDispatchLock.HasWaiters() && !mDispatchLock.HeldByThisThread())
            std::this_thread::yield();
        {
            std::lock_guard<cDispatchLock> dispatch(mDispatchLock);
            // Its connection may have ended while it waited for the lock
            // (ConnectionTerminated left it queued for this pass), or its
            // handle may have been given to a new object.
            if (!IsFromEndedConnection(message->mConnectionId, serial) && !mFrontDropped) {
                mPlacingFor = placeFor;
                const bool outer = mDeliveringWork;
                mDeliveringWork = work;
                Deliver(*message);
                mDeliveringWork = outer;
                mPlacingFor = 0;
            }
        }
        buffer.lock();
        mFrontInHand = false;
        mFrontDropped = false;
        if (mMessageBuffer.front().mDestination <= MAX_HANDLE)
            --mQueuedFor[mMessageBuffer.front().mDestination];
        mMessageBuffer.pop_front();
        if (message != &local)
            mMessagePool->ReturnTBNetMessage(message);
        mNumberOfMessagesInBuffer.fetch_sub(1, std::memory_order_relaxed);
        if (serial != 0 && ReleaseConnectionBacklog(connectionId)) {
            // Its reader stopped on the bound: it reads on. The wake goes
            // through the connection table, after the buffer lock.
            buffer.unlock();
            NetworkResumeReading(connectionId);
            buffer.lock();
        }
        if (++sinceFlush == DEFERRED_SEND_BATCH) {
            sinceFlush = 0;
            buffer.unlock();
            NetworkFlushDeferredSends();
            buffer.lock();
        }
    }
    // Drained: what the pool grew for a burst goes back, deleted outside
    // the lock so that posting threads do not spin on it.
    std::vector<cTBNetMessage*> surplus;
    TakePoolSurplus(surplus);
    bool trim = false;
    const bool asked = mMessageBuffer.empty() && mFreedMemoryAsked.exchange(false);
    if (mMessageBuffer.empty() && (mBufferHighWater >= TRIM_AFTER_MESSAGES || asked)) {
        mBufferHighWater = 0;
        trim = true;
    }
    buffer.unlock();
    for (cTBNetMessage* m : surplus)
        delete m;
    if (trim || !surplus.empty())
        ReturnFreedMemory();
    NetworkEndDeferredSends();
}

void cRegistryRouter::ReturnFreedMemory()
{
    // A burst's messages, the pool's growth and what their deliveries
    // allocated and freed again lie spread over the heap; glibc keeps freed
    // pages unless asked. Asked once per drained burst, on the syscall
    // thread with no lock held.
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void cRegistryRouter::SendLocalMessage(cTBNetMessage& message)
{
    std::lock_guard<cDispatchLock> dispatch(mDispatchLock);
    Deliver(message);
}

void cRegistryRouter::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_REG_TICK:
        RegistryTick();
        break;
    case M_REG_FIND_OBJECT:
        FindObject(message);
        break;
    case M_TEST_PRINT_REGISTRY:
        PrintRegistry();
        break;
    case M_REG_TOCK:
        RegistryTock();
        break;
    case M_TEST_PRINT_MESS_POOLS:
        // A dump writes a file here: only this process may ask for one.
        if (message.mConnectionId != LOCAL_CONNECTION) {
            TRACE_ERR("Messpools dump asked over connection %d refused", int(message.mConnectionId));
            break;
        }
        PrintMesspools();
        break;
    default:
        TRACE("Reg EntrypointMessage unknown method 0x%X, Message->mSource = 0x%X, Message->mConnectionId = 0x%X",
              unsigned(message.mMethod), unsigned(message.mSource), unsigned(message.mConnectionId));
        break;
    }
}

void cRegistryRouter::RegistryTick()
{
    TakeRequestedTicks();
    Walk(mTickList, false);
    mRegistryMessage.SetLength(0);
    mRegistryMessage.mConnectionId = LOCAL_CONNECTION;
    mRegistryMessage.mDestination = REGISTRY_HANDLE;
    mRegistryMessage.mSource = REGISTRY_HANDLE;
    mRegistryMessage.mMethod = M_REG_TOCK;
    SyscallSendMessage(mRegistryMessage);
}

void cRegistryRouter::RegistryTock()
{
    Walk(mTockList, true);
}

void cRegistryRouter::FindObject(cTBNetMessage& message)
{
    mRegistryMessage.mConnectionId = message.mConnectionId;
    mRegistryMessage.mDestination = message.mSource;
    mRegistryMessage.mSource = REGISTRY_HANDLE;

    bool found = false;
    const char* path = message.GetBoundedString(0);
    if (!path) {
        TRACE_ERR("Find request without a terminated path, length %d, from connection %d",
                  int(message.GetLength()), int(message.mConnectionId));
    } else if (const char* slash = strchr(path, '/')) {
        // Finds are not relayed: a host-qualified path is honoured only
        // when this process asked for it.
        if (message.mConnectionId != LOCAL_CONNECTION) {
            TRACE_ERR("Host-qualified find \"%s\" from connection %d refused", path,
                      int(message.mConnectionId));
        } else {
            const size_t hostLength = size_t(slash - path);
            char host[256];
            if (hostLength < sizeof host) {
                memcpy(host, path, hostLength);
                host[hostLength] = '\0';
                const UWORD connection = NetworkFindConnection(host);
                if (connection != INVALID_CONNECTION) {
                    const char* rest = slash + 1;
                    const UWORD restLength = UWORD(strlen(rest) + 1);
                    mForwardMessage.SetLength(restLength);
                    memcpy(mForwardMessage.GetDataBuffer(), rest, restLength);
                    mForwardMessage.mConnectionId = connection;
                    mForwardMessage.mDestination = REGISTRY_HANDLE;
                    mForwardMessage.mSource = message.mSource;
                    mForwardMessage.mMethod = M_REG_FIND_OBJECT;
                    SendNetworkMessage(mForwardMessage);
                    if (cNetObject* asker = GetObject(message.mSource))
                        asker->LookUpSentOn(connection);
                    return;
                }
            }
        }
    } else if (cNetObject* object = mNameMap->Find(path)) {
        mRegistryMessage.SetLength(2);
        mRegistryMessage.SetDataBufferUWORD(object->GetHandle(), 0);
        mRegistryMessage.mMethod = M_REPLY_OK;
        found = true;
    }

    if (!found) {
        mRegistryMessage.SetLength(0);
        mRegistryMessage.mMethod = M_REPLY_FAIL;
    }
    SyscallSendMessage(mRegistryMessage);
}

void cRegistryRouter::MessagesPollLock()
{
    mDispatchLock.lock();
}

void cRegistryRouter::MessagesPollUnLock()
{
    mDispatchLock.unlock();
}

bool cRegistryRouter::MessagesPollTryLock()
{
    return mDispatchLock.try_lock();
}

void cRegistryRouter::CheckNetObjectNameLength(const char*)
{
}

void cRegistryRouter::PrintRegistry()
{
}

const char* cRegistryRouter::HandleDescription(UWORD connectionId, UWORD handle,
                                               bool remoteAllowed, char* buffer,
                                               size_t size) const
{
    if (remoteAllowed && connectionId != LOCAL_CONNECTION) {
        snprintf(buffer, size, "Remote Object - Handle %d", int(handle));
    } else if (handle == REGISTRY_HANDLE) {
        snprintf(buffer, size, "Registry");
    } else if (handle > MAX_HANDLE) {
        snprintf(buffer, size, "INVALID_HANDLE");
    } else if (mObjectTable[handle]) {
        snprintf(buffer, size, "%s", mNameTable[handle]);
    } else {
        snprintf(buffer, size, "NULL Object - Handle %d", int(handle));
    }
    return buffer;
}

void cRegistryRouter::PrintMesspools()
{
    FILE* file = fopen("Messpools.txt", "a");
    if (!file) {
        TRACE_ERR("Could not open Messpools.txt for writing");
        return;
    }
    char timeText[64];
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(timeText, sizeof timeText, "%H:%M:%S %d/%m/%Y", &local);
    fprintf(file, "-------------------Messpools Printout: %s\n", timeText);

    std::vector<sQueuedMessage> queued;
    {
        std::lock_guard<cSpinLock> guard(mBufferLock);
        queued.assign(mMessageBuffer.begin(), mMessageBuffer.end());
    }
    for (const sQueuedMessage& m : queued) {
        char methodText[64];
        int adjusted = m.mMethod;
        if (m.mMethod < NUMBER_OF_SYSTEM_METHODS) {
            snprintf(methodText, sizeof methodText, "Is: %s", SystemMethodName(m.mMethod));
        } else if (m.mMethod < NON_PARAMETER_BASE) {
            snprintf(methodText, sizeof methodText, "unspecified base method");
        } else if (m.mMethod < PARAMETER_BASE) {
            snprintf(methodText, sizeof methodText, "NON_PARAMETER_BASE method");
            adjusted = m.mMethod - NON_PARAMETER_BASE;
        } else {
            snprintf(methodText, sizeof methodText, "PARAMETER_BASE method");
            adjusted = m.mMethod - PARAMETER_BASE;
        }
        char source[96];
        char destination[96];
        fprintf(file,
                "Message - Connection ID: %d   RawMethod: %d  Adjusted: %d  %s   Length: %d   Source: \"%s\"   Destination: \"%s\"\n",
                int(m.mConnectionId), int(m.mMethod), adjusted, methodText, int(m.mLength),
                HandleDescription(m.mConnectionId, m.mSource, true, source, sizeof source),
                HandleDescription(m.mConnectionId, m.mDestination, false, destination,
                                  sizeof destination));
    }
    fprintf(file, "----------------------------------End: %s\n", timeText);
    fclose(file);
}
