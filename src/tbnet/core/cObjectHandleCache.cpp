/*
 * Keeps look-up results in an array written in a circle. AddObjectToCache fills the next slot
 * without searching for the path, so one path may occupy several slots; TryCacheFind returns the
 * first valid match it meets. Clearing only marks slots invalid: the write position and mUsed
 * stay, and a freed slot is refilled when its turn comes.
 */
#include "cObjectHandleCache.h"

#include "TBNetTrace.h"

#include <cstring>

cObjectHandleCache::cObjectHandleCache(UWORD size)
    : mSize(size)
    , mItems(size > 0 ? new sObjectHandleCacheItem[size] : nullptr)
{
}

cObjectHandleCache::~cObjectHandleCache()
{
    delete[] mItems;
}

void cObjectHandleCache::AddObjectToCache(const char* path, UWORD connectionId, UWORD handle)
{
    if (mSize == 0 || !path)
        return;
    const size_t length = strnlen(path, PATH_SIZE);
    // At most 127 characters fit, leaving room for the NUL that the copy below includes.
    if (length >= size_t(PATH_SIZE)) {
        TRACE_ERR("Path of %d characters or more not cached", PATH_SIZE);
        return;
    }
    sObjectHandleCacheItem& item = mItems[mNextWriteIndex];
    memcpy(item.mPath, path, length + 1);
    item.mConnectionId = connectionId;
    item.mHandle = handle;
    item.mValid = true;
    if (mNextWriteIndex >= mUsed)
        mUsed = UWORD(mNextWriteIndex + 1);
    mNextWriteIndex = UWORD((mNextWriteIndex + 1) % mSize);
}

bool cObjectHandleCache::TryCacheFind(const char* path, UWORD& connectionId, UWORD& handle)
{
    if (mSize == 0 || !path)
        return false;
    for (UWORD n = 0; n < mUsed; ++n) {
        // Starts at the last hit, so repeating a look-up usually matches at once: with mUsed 4 and
        // last hit 2, the order is 2, 3, 0, 1.
        const UWORD index = UWORD((mLastHitIndex + n) % mUsed);
        const sObjectHandleCacheItem& item = mItems[index];
        if (item.mValid && strcmp(item.mPath, path) == 0) {
            connectionId = item.mConnectionId;
            handle = item.mHandle;
            mLastHitIndex = index;
            return true;
        }
    }
    return false;
}

void cObjectHandleCache::ClearObjectCache(UWORD connectionId)
{
    // With size 0, mUsed stays 0, so the null mItems is not touched.
    for (UWORD i = 0; i < mUsed; ++i)
        if (connectionId == INVALID_CONNECTION || mItems[i].mConnectionId == connectionId)
            mItems[i].mValid = false;
}

void cObjectHandleCache::ForgetPath(const char* path)
{
    for (UWORD i = 0; i < mUsed; ++i)
        if (mItems[i].mValid && strcmp(mItems[i].mPath, path) == 0)
            mItems[i].mValid = false;
}

int cObjectHandleCache::CountItems(const char* path) const
{
    int count = 0;
    for (UWORD i = 0; i < mUsed; ++i)
        if (mItems[i].mValid && strcmp(mItems[i].mPath, path) == 0)
            ++count;
    return count;
}
