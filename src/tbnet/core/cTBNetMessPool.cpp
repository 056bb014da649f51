/*
 * Recycles short messages through a free list and makes longer ones on demand. The requested
 * length picks the pool: up to 256 bytes comes from the static pool, which grows by a step when
 * its list is empty, and anything longer is allocated and counted in bytes. On return the
 * message's current length picks the pool again, so it must still lie on the same side of 256. A
 * null result means a pool's limit was reached.
 */
#include "cTBNetMessPool.h"

#include "TBNetTrace.h"

#include <algorithm>

cStaticTBNetMessPool::cStaticTBNetMessPool(ULONG messageSize, ULONG initialCount,
                                           ULONG maximumCount, UWORD growthDivisor)
    : mMessageSize(messageSize)
    , mInitialCount(initialCount)
    , mMaximumCount(maximumCount)
    , mGrowthDivisor(growthDivisor ? growthDivisor : 1)
{
    // An initial count of 100, a maximum of 300 and a divisor of 10 give a step of 20. An initial
    // count above the maximum gives 0 instead of an unsigned wrap.
    if (mMaximumCount != 0)
        mGrowthStep = (mMaximumCount > mInitialCount ? mMaximumCount - mInitialCount : 0)
                    / mGrowthDivisor;
    else
        mGrowthStep = mInitialCount;
    // With a step of 0 an empty list would stay empty after growing, and GetTBNetMessage would
    // call back() on it.
    if (mGrowthStep == 0)
        mGrowthStep = 1;
    CreateNewMessages(mInitialCount);
}

cStaticTBNetMessPool::~cStaticTBNetMessPool()
{
    for (cTBNetMessage* m : mFreeList)
        delete m;
}

void cStaticTBNetMessPool::CreateNewMessages(ULONG count)
{
    if (mMaximumCount != 0 && mMessagesMade + count > mMaximumCount)
        count = mMaximumCount - mMessagesMade;
    mFreeList.reserve(mFreeList.size() + count);
    for (ULONG i = 0; i < count; ++i)
        mFreeList.push_back(new cTBNetMessage(UWORD(mMessageSize)));
    mMessagesMade += count;
}

void cStaticTBNetMessPool::TakeGrowth(std::vector<cTBNetMessage*>& surplus)
{
    if (mMessagesMade <= mInitialCount)
        return;
    // With 30000 made, 10000 initial and 12000 free, 12000 go and 18000 stay counted; a later call
    // can take up to 8000 more.
    const ULONG take = std::min<ULONG>(mMessagesMade - mInitialCount, ULONG(mFreeList.size()));
    if (take == 0)
        return;
    // The oldest returned go: the last returned are the warm ones.
    surplus.insert(surplus.end(), mFreeList.begin(), mFreeList.begin() + take);
    mFreeList.erase(mFreeList.begin(), mFreeList.begin() + take);
    mFreeList.shrink_to_fit();
    mMessagesMade -= take;
}

cTBNetMessage* cStaticTBNetMessPool::GetTBNetMessage()
{
    if (mFreeList.empty()) {
        if (mMaximumCount != 0 && mMessagesMade >= mMaximumCount) {
            TRACE_ERR("Mess Pools Full");
            return nullptr;
        }
        CreateNewMessages(mGrowthStep);
    }
    cTBNetMessage* m = mFreeList.back();
    mFreeList.pop_back();
    return m;
}

void cStaticTBNetMessPool::ReturnTBNetMessage(cTBNetMessage* message)
{
    mFreeList.push_back(message);
}

cDynamicTBNetMessPool::cDynamicTBNetMessPool(ULONG byteCap)
    : mByteCap(byteCap)
{
}

cTBNetMessage* cDynamicTBNetMessPool::GetTBNetMessage(UWORD length)
{
    // Unsigned on purpose: a cap of 0 wraps to the largest value and never refuses.
    if (ULONG(mByteCap - 1) < mBytesInUse) {
        TRACE_ERR("Heap Memory Cap Reached");
        return nullptr;
    }
    // The cap is compared before this length is added: with a cap of 1000 and 999 in use, 500 more
    // bytes are still granted.
    mBytesInUse += length;
    return new cTBNetMessage(length);
}

void cDynamicTBNetMessPool::ReturnTBNetMessage(cTBNetMessage* message)
{
    mBytesInUse -= message->GetLength();
    delete message;
}

cTBNetMessagePool::cTBNetMessagePool()
    : mStaticPool(new cStaticTBNetMessPool(STATIC_MESSAGE_SIZE, STATIC_INITIAL_COUNT, 0, 10))
    , mDynamicPool(new cDynamicTBNetMessPool(0))
{
}

cTBNetMessagePool::~cTBNetMessagePool()
{
    delete mStaticPool;
    delete mDynamicPool;
}

cTBNetMessage* cTBNetMessagePool::GetTBNetMessage(UWORD length)
{
    if (length > STATIC_MESSAGE_SIZE)
        return mDynamicPool->GetTBNetMessage(length);
    return mStaticPool->GetTBNetMessage();
}

void cTBNetMessagePool::ReturnTBNetMessage(cTBNetMessage* message)
{
    if (message->GetLength() > STATIC_MESSAGE_SIZE)
        mDynamicPool->ReturnTBNetMessage(message);
    else
        mStaticPool->ReturnTBNetMessage(message);
}
