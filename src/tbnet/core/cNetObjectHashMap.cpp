/*
 * Stores name-to-object pairs in linked chains, one per bucket. Insert, Find and Remove hash the
 * name and walk a single chain comparing text; Insert uses Find to refuse duplicates, and Append
 * links nodes for both new pairs and Rebuild. The map frees its nodes but never the objects, and a
 * name's text must stay alive and unchanged until its pair is removed.
 */
#include "cNetObjectHashMap.h"

#include <cstring>

namespace {
constexpr UINT INITIAL_BUCKETS = 800;
constexpr UINT INITIAL_THRESHOLD = 600;
constexpr float LOAD_FACTOR = 0.75f;
} // namespace

cNetObjectHashMap::cNetObjectHashMap()
    : mBuckets(new sNode*[INITIAL_BUCKETS]())
    , mBucketCount(INITIAL_BUCKETS)
    , mElementCount(0)
    , mLoadFactor(LOAD_FACTOR)
    , mThreshold(INITIAL_THRESHOLD)
{
}

cNetObjectHashMap::~cNetObjectHashMap()
{
    for (UINT b = 0; b < mBucketCount; ++b) {
        sNode* node = mBuckets[b];
        while (node) {
            sNode* next = node->mNext;
            delete node;
            node = next;
        }
    }
    delete[] mBuckets;
}

ULONG cNetObjectHashMap::Hash(const char* key)
{
    ULONG h = 0;
    // "ab" gives 97 * 31 + 98 = 3105, bucket 705 of 800; overflow simply wraps.
    for (const char* p = key; *p; ++p)
        h = h * 31u + ULONG(SLONG(static_cast<signed char>(*p)));
    return h;
}

void cNetObjectHashMap::Append(sNode* node)
{
    node->mNext = nullptr;
    sNode** link = &mBuckets[Hash(node->mKey) % mBucketCount];
    while (*link)
        link = &(*link)->mNext;
    *link = node;
}

cNetObject* cNetObjectHashMap::Insert(const char* key, cNetObject* object)
{
    if (cNetObject* existing = Find(key))
        return existing;
    Append(new sNode{key, object, nullptr});
    ++mElementCount;
    // The 601st element triggers the first rebuild: 1601 buckets, threshold 1200 (1200.75
    // truncated).
    if (mElementCount > mThreshold)
        Rebuild();
    return nullptr;
}

cNetObject* cNetObjectHashMap::Find(const char* key) const
{
    for (sNode* node = mBuckets[Hash(key) % mBucketCount]; node; node = node->mNext)
        if (strcmp(node->mKey, key) == 0)
            return node->mObject;
    return nullptr;
}

cNetObject* cNetObjectHashMap::Remove(const char* key)
{
    // Points at the pointer leading to the node, so unlinking a chain's head needs no special
    // case.
    sNode** link = &mBuckets[Hash(key) % mBucketCount];
    while (*link) {
        sNode* node = *link;
        if (strcmp(node->mKey, key) == 0) {
            cNetObject* object = node->mObject;
            *link = node->mNext;
            delete node;
            --mElementCount;
            return object;
        }
        link = &node->mNext;
    }
    return nullptr;
}

void cNetObjectHashMap::Rebuild()
{
    sNode** old = mBuckets;
    const UINT oldCount = mBucketCount;
    mBucketCount = oldCount * 2 + 1;
    mBuckets = new sNode*[mBucketCount]();
    for (UINT b = 0; b < oldCount; ++b) {
        sNode* node = old[b];
        while (node) {
            // Saved first, because Append clears mNext and relinks the node by the new bucket
            // count.
            sNode* next = node->mNext;
            Append(node);
            node = next;
        }
    }
    delete[] old;
    mThreshold = UINT(float(mBucketCount) * mLoadFactor);
}
