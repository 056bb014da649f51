#pragma once
// Name-to-object map of the registry: chained buckets, Java-style string
// hash (h = h * 31 + c, c as signed char), rebuilt with 2n + 1 buckets when
// the element count passes 0.75 of the bucket count. Keys point into the
// registry's name table; the map does not own them.

#include "TBNetTypes.h"

class cNetObject;

class cNetObjectHashMap
{
public:
    cNetObjectHashMap();
    virtual ~cNetObjectHashMap();

    // Adds the pair and returns null; when the key is present the map is
    // unchanged and the object already stored under it is returned.
    cNetObject* Insert(const char* key, cNetObject* object);
    cNetObject* Find(const char* key) const;
    cNetObject* Remove(const char* key);

    UINT GetBucketCount() const { return mBucketCount; }
    UINT GetElementCount() const { return mElementCount; }

    static ULONG Hash(const char* key);

private:
    struct sNode {
        const char* mKey;
        cNetObject* mObject;
        sNode* mNext;
    };

    void Rebuild();
    void Append(sNode* node);

    sNode** mBuckets;
    UINT mBucketCount;
    UINT mElementCount;
    float mLoadFactor;
    UINT mThreshold;

    cNetObjectHashMap(const cNetObjectHashMap&) = delete;
    cNetObjectHashMap& operator=(const cNetObjectHashMap&) = delete;
};
