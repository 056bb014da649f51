#pragma once
// Remembers the latest answers of object look-ups: path to (connection id,
// handle). A fixed ring of items, the oldest overwritten first; items are
// forgotten only when cleared (by connection, or all with 0xFFFF) or by
// path. No lock: its seek object's callers hold the dispatch lock.

#include "TBNetTypes.h"

class cObjectHandleCache
{
public:
    // Paths are shorter than this, NUL included.
    static constexpr int PATH_SIZE = 128;

    struct sObjectHandleCacheItem {
        char mPath[PATH_SIZE] = {};
        UWORD mConnectionId = INVALID_CONNECTION;
        UWORD mHandle = INVALID_HANDLE;
        bool mValid = false;
    };

    explicit cObjectHandleCache(UWORD size);
    ~cObjectHandleCache();

    // A path that does not fit is traced and not stored.
    void AddObjectToCache(const char* path, UWORD connectionId, UWORD handle);
    bool TryCacheFind(const char* path, UWORD& connectionId, UWORD& handle);
    // INVALID_CONNECTION forgets every item.
    void ClearObjectCache(UWORD connectionId);
    // Forgets every item whose path is path.
    void ForgetPath(const char* path);

    UWORD GetSize() const { return mSize; }
    // Valid items whose path is path.
    int CountItems(const char* path) const;

private:
    UWORD mSize;
    sObjectHandleCacheItem* mItems;
    UWORD mNextWriteIndex = 0;
    UWORD mLastHitIndex = 0;
    // Items are written round the ring from the first, so only the first
    // mUsed were ever written: look-ups and clears stop there (a miss in the
    // scene manager's 4000 items, most never used, walked them all).
    UWORD mUsed = 0;

    cObjectHandleCache(const cObjectHandleCache&) = delete;
    cObjectHandleCache& operator=(const cObjectHandleCache&) = delete;
};
