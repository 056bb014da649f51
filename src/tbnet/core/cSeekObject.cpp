#include "cSeekObject.h"

#include "Syscall.h"
#include "TBNetNetwork.h"
#include "TBNetTrace.h"
#include "cRegistryRouter.h"

#include <algorithm>
#include <cstring>

cSeekObject::cSeekObject(const char* name, UWORD numberOfParameters, bool scanForTick,
                         UWORD cacheSize)
    : cNetObject(name, numberOfParameters, scanForTick, false)
    , mCache(cacheSize > 0 ? new cObjectHandleCache(cacheSize) : nullptr)
    , mCacheSize(cacheSize)
{
    mPath[0] = '\0';
}

cSeekObject::~cSeekObject()
{
    delete mCache;
}

bool cSeekObject::SeekObject(const char* path)
{
    if (mSeeking)
        return true;
    if (!path)
        path = "";

    const size_t length = strnlen(path, PATH_SIZE);
    if (length >= size_t(PATH_SIZE)) {
        TRACE_ERR("Look-up of a path of %d characters or more refused: \"%.40s...\"", PATH_SIZE,
                  path);
        // Kept for the not-found report only; never looked up or cached.
        memcpy(mPath, path, PATH_SIZE - 1);
        mPath[PATH_SIZE - 1] = '\0';
        AnswerNotFoundLater();
        return false;
    }
    memcpy(mPath, path, length + 1);

    UWORD connectionId = INVALID_CONNECTION;
    UWORD handle = INVALID_HANDLE;
    if (TryCacheFind(mPath, connectionId, handle)) {
        unsigned long long serial = 0;
        if (IsCachedConnectionHeld(connectionId, serial)) {
            // On this process's own connection, naming the connection in
            // the payload: no peer's message passes for it, and the
            // connection may still end before it is delivered.
            mCacheReplyMessage.SetLength(CACHED_REPLY_LENGTH);
            mCacheReplyMessage.SetDataBufferUWORD(handle, 0);
            mCacheReplyMessage.SetDataBufferUWORD(connectionId, 2);
            mCacheReplyMessage.mConnectionId = LOCAL_CONNECTION;
            mCacheReplyMessage.mDestination = mHandle;
            mCacheReplyMessage.mSource = REGISTRY_HANDLE;
            mCacheReplyMessage.mMethod = M_REPLY_OK;
            mSeeking = true;
            mPendingLocalConnection = LOCAL_CONNECTION;
            mPendingCachedSerial = serial;
            if (gRegistryRouter)
                gRegistryRouter->PostLocalMessage(mCacheReplyMessage);
            return false;
        }
        TRACE_DIAG("Cached answer for \"%s\" not used: the connection it came on (id %d) "
                   "has ended",
                   mPath, int(connectionId));
        ClearObjectCache(connectionId);
    }
    Find();
    return false;
}

void cSeekObject::Find()
{
    mSeeking = true;
    mPendingLocalConnection = strchr(mPath, '/') ? INVALID_CONNECTION : LOCAL_CONNECTION;
    mForwardConnection = INVALID_CONNECTION;
    mPendingCachedSerial = 0;
    FindObject(mPath);
}

bool cSeekObject::IsCachedConnectionHeld(UWORD connectionId, unsigned long long& serial) const
{
    serial = 0;
    if (connectionId == LOCAL_CONNECTION)
        return true;
    const std::optional<unsigned long long> holder = NetworkGetConnectionSerial(connectionId);
    if (!holder || connectionId >= mCachedSerials.size() || mCachedSerials[connectionId] != *holder)
        return false;
    serial = *holder;
    return true;
}

void cSeekObject::CacheAnswer(UWORD connectionId, UWORD handle)
{
    if (connectionId != LOCAL_CONNECTION) {
        // Delivered under the dispatch lock, before its connection's end
        // could be: the connection holding the id now is the one it came on.
        const std::optional<unsigned long long> serial = NetworkGetConnectionSerial(connectionId);
        if (!serial)
            return;
        if (mCachedSerials.size() <= connectionId)
            mCachedSerials.resize(size_t(connectionId) + 1, 0);
        // What an earlier connection under this id answered is not this
        // one's to serve (an object that handles ends itself may not have
        // cleared it).
        if (mCachedSerials[connectionId] != *serial) {
            ClearObjectCache(connectionId);
            mCachedSerials[connectionId] = *serial;
        }
    }
    AddObjectToCache(mPath, connectionId, handle);
}

void cSeekObject::FindObject(const char* path)
{
    const size_t length = path ? strnlen(path, PATH_SIZE) : size_t(PATH_SIZE);
    if (length >= size_t(PATH_SIZE)) {
        TRACE_ERR("Find of a path of %d characters or more refused", PATH_SIZE);
        return;
    }
    mSystemMessage.SetLength(UWORD(length + 1));
    memcpy(mSystemMessage.GetDataBuffer(), path, length + 1);
    mSystemMessage.mConnectionId = LOCAL_CONNECTION;
    mSystemMessage.mDestination = REGISTRY_HANDLE;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = M_REG_FIND_OBJECT;
    SyscallSendMessage(mSystemMessage);
}

void cSeekObject::AnswerNotFoundLater()
{
    mSeeking = true;
    mPendingLocalConnection = LOCAL_CONNECTION;
    mForwardConnection = INVALID_CONNECTION;
    mPendingCachedSerial = 0;
    mCacheReplyMessage.SetLength(0);
    mCacheReplyMessage.mConnectionId = LOCAL_CONNECTION;
    mCacheReplyMessage.mDestination = mHandle;
    mCacheReplyMessage.mSource = REGISTRY_HANDLE;
    mCacheReplyMessage.mMethod = M_REPLY_FAIL;
    if (gRegistryRouter)
        gRegistryRouter->PostLocalMessage(mCacheReplyMessage);
}

bool cSeekObject::IsReplyToPendingLookUp(const cTBNetMessage& message) const
{
    if (message.mSource != REGISTRY_HANDLE)
        return false;
    if (mPendingLocalConnection != INVALID_CONNECTION)
        return message.mConnectionId == mPendingLocalConnection;
    // "host/name" sent on: the unit's registry answers over the connection
    // to host; the local registry answers M_REPLY_FAIL itself when it has no
    // connection to host.
    if (message.mConnectionId == LOCAL_CONNECTION)
        return message.mMethod == M_REPLY_FAIL;
    // Another connection to the same host does not carry this answer.
    if (mForwardConnection != INVALID_CONNECTION)
        return message.mConnectionId == mForwardConnection;
    return PathNamesHostOf(message.mConnectionId);
}

bool cSeekObject::PathNamesHostOf(UWORD connectionId) const
{
    const char* slash = strchr(mPath, '/');
    if (!slash)
        return false;
    const std::optional<std::string> host = NetworkGetHostNameFromConnId(connectionId);
    return host && !host->empty() && host->size() == size_t(slash - mPath)
        && memcmp(host->data(), mPath, host->size()) == 0;
}

bool cSeekObject::DiscardAbandonedReply(const cTBNetMessage& message)
{
    if (message.mSource != REGISTRY_HANDLE)
        return false;
    // Local replies arrive in the order their finds were sent, so the
    // abandoned one comes before any reply to a later look-up.
    auto it = std::find(mAbandonedReplies.begin(), mAbandonedReplies.end(), message.mConnectionId);
    if (it == mAbandonedReplies.end())
        return false;
    mAbandonedReplies.erase(it);
    TRACE_DIAG("Reply to an abandoned look-up dropped (connection %d)", int(message.mConnectionId));
    return true;
}

void cSeekObject::AbandonSeek()
{
    if (!mSeeking)
        return;
    mSeeking = false;
    if (mPendingLocalConnection != INVALID_CONNECTION)
        mAbandonedReplies.push_back(mPendingLocalConnection);
    mPendingLocalConnection = INVALID_CONNECTION;
    mForwardConnection = INVALID_CONNECTION;
}

void cSeekObject::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_REPLY_FAIL:
    case M_REPLY_OK: {
        if (DiscardAbandonedReply(message))
            return;
        if (!mSeeking)
            return;
        if (!IsReplyToPendingLookUp(message)) {
            TRACE_ERR("Reply %d from source %d on connection %d ignored: look-up of \"%s\" pending",
                      int(message.mMethod), int(message.mSource), int(message.mConnectionId),
                      mPath);
            return;
        }
        mSeeking = false;
        mPendingLocalConnection = INVALID_CONNECTION;
        mForwardConnection = INVALID_CONNECTION;
        if (message.mMethod == M_REPLY_FAIL || message.GetLength() < 2) {
            FoundObject(mPath, INVALID_CONNECTION, INVALID_HANDLE);
            return;
        }
        const UWORD handle = message.GetDataBufferUWORD(0);
        if (message.mConnectionId == LOCAL_CONNECTION
            && message.GetLength() == CACHED_REPLY_LENGTH) {
            const UWORD connectionId = message.GetDataBufferUWORD(2);
            unsigned long long serial = 0;
            if (!IsCachedConnectionHeld(connectionId, serial) || serial != mPendingCachedSerial) {
                TRACE_DIAG("Cached answer for \"%s\" not used: connection %d ended before it "
                           "was delivered",
                           mPath, int(connectionId));
                ClearObjectCache(connectionId);
                Find();
                return;
            }
            FoundObject(mPath, connectionId, handle);
            return;
        }
        if (mCacheSize > 0 && message.GetLength() == 2)
            CacheAnswer(message.mConnectionId, handle);
        FoundObject(mPath, message.mConnectionId, handle);
        return;
    }
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

void cSeekObject::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    cNetObject::ConnectionTerminated(connectionId, lostComms);
    ClearObjectCache(connectionId);
    // A look-up sent on over the ended connection is answered over it or
    // never: what it sent but was not delivered is dropped before this
    // call. The waiter hears not found, through the buffer like any answer,
    // as it would had the host not been reachable. Another connection to
    // the same host ending leaves it alone.
    if (mSeeking && mPendingLocalConnection == INVALID_CONNECTION && mForwardConnection == connectionId) {
        TRACE_DIAG("Look-up of \"%s\" given up: connection %d to its host ended", mPath,
                   int(connectionId));
        AnswerNotFoundLater();
    }
}

void cSeekObject::LookUpSentOn(UWORD connectionId)
{
    if (mSeeking && mPendingLocalConnection == INVALID_CONNECTION)
        mForwardConnection = connectionId;
}

void cSeekObject::ClearObjectCache(UWORD connectionId)
{
    if (mCache)
        mCache->ClearObjectCache(connectionId);
}

bool cSeekObject::TryCacheFind(const char* path, UWORD& connectionId, UWORD& handle)
{
    return mCache ? mCache->TryCacheFind(path, connectionId, handle) : false;
}

void cSeekObject::AddObjectToCache(const char* path, UWORD connectionId, UWORD handle)
{
    if (mCache)
        mCache->AddObjectToCache(path, connectionId, handle);
}
