#pragma once
// A net object that looks another object up by path and learns its
// connection id and handle asynchronously: SeekObject sends a find to the
// local registry and FoundObject is called when the reply arrives
// ((0xFFFF, 0xFFFF) for not found). One look-up at a time.
//
// A path is an object's name (this process) or "host/name" (a unit reached
// over a connection); it is shorter than 128 characters. With a cache, a
// repeated look-up is answered from memory, still through a queued reply, so
// callers see the same order of events either way. A cached answer belongs
// to the connection it came on, not to its id: once that connection has
// ended (the id free, or given to another), the answer is not used and the
// path is looked up afresh, also when the end comes while the answer from
// memory waits in the buffer.
//
// A reply counts only when it comes from a registry (source 0) over the
// connection the look-up went to: connection 0 for a name or an answer from
// memory; for "host/name" the connection whose host name is host, or
// connection 0 for the local registry's own M_REPLY_FAIL. Any other reply is
// traced and ignored and the look-up stays pending. A look-up sent on to a
// host is given up, and answered not found, when a connection to that host
// ends while it is pending: its reply can no longer come.
//
// Threads: as any net object (syscall thread, or the dispatch lock held).

#include "cNetObject.h"
#include "cObjectHandleCache.h"

#include <vector>

class cSeekObject : public cNetObject
{
public:
    static constexpr int PATH_SIZE = cObjectHandleCache::PATH_SIZE;

    cSeekObject(const char* name, UWORD numberOfParameters, bool scanForTick, UWORD cacheSize);
    ~cSeekObject() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;
    void LookUpSentOn(UWORD connectionId) override;

    // Starts a look-up; true means refused because one is pending. A path of
    // PATH_SIZE characters or more is traced and answered not found.
    bool SeekObject(const char* path);
    // Sends a find without the pending flag and the cache.
    void FindObject(const char* path);

    virtual void FoundObject(const char* path, UWORD connectionId, UWORD handle) = 0;
    virtual void ClearObjectCache(UWORD connectionId);
    virtual bool TryCacheFind(const char* path, UWORD& connectionId, UWORD& handle);
    virtual void AddObjectToCache(const char* path, UWORD connectionId, UWORD handle);

    bool IsSeeking() const { return mSeeking; }
    const cObjectHandleCache* Cache() const { return mCache; }

protected:
    // Gives up the pending look-up. When its reply is still sure to come
    // through this process's buffer (a name, or an answer from the cache),
    // that reply is dropped when it arrives instead of being taken for the
    // next look-up.
    void AbandonSeek();

    cObjectHandleCache* mCache;
    cTBNetMessage mCacheReplyMessage;
    char mPath[PATH_SIZE];
    bool mSeeking = false;
    UWORD mCacheSize;

private:
    // An answer from memory: the handle, then the connection it names, in
    // a reply on connection 0 (the registry's own are 0 or 2 bytes long).
    static constexpr UWORD CACHED_REPLY_LENGTH = 4;

    bool IsReplyToPendingLookUp(const cTBNetMessage& message) const;
    // Whether the pending path is "host/name" with the host of connectionId.
    bool PathNamesHostOf(UWORD connectionId) const;
    bool DiscardAbandonedReply(const cTBNetMessage& message);
    void AnswerNotFoundLater();
    void Find();
    // Whether the connection that holds connectionId now is the one the
    // cache's answers for that id came on, and its serial (0 for this
    // process).
    bool IsCachedConnectionHeld(UWORD connectionId, unsigned long long& serial) const;
    void CacheAnswer(UWORD connectionId, UWORD handle);

    // Connection id the pending reply must come on when it is sure to come
    // locally; INVALID_CONNECTION for a look-up sent on to a unit.
    UWORD mPendingLocalConnection = INVALID_CONNECTION;
    // The connection the registry sent the pending "host/name" look-up on,
    // once it has; INVALID_CONNECTION before and for other look-ups.
    UWORD mForwardConnection = INVALID_CONNECTION;
    // Connections of abandoned local replies still to come, oldest first.
    std::vector<UWORD> mAbandonedReplies;
    // Per connection id, the serial of the connection the cached answers
    // for that id came on (NetworkGetConnectionSerial).
    std::vector<unsigned long long> mCachedSerials;
    // The serial of the connection the pending answer from the cache names.
    unsigned long long mPendingCachedSerial = 0;
};
