#pragma once
// Pools of messages for the registry's queue. The static pool hands out
// 256-byte messages from a free list (last returned, first handed out) that
// grows in steps when it runs dry and gives the growth back through
// TakeGrowth once the messages are home again; the dynamic pool makes and deletes longer ones, optionally
// under a byte cap. No locks: the registry holds its buffer lock.

#include "cTBNetMessage.h"

#include <vector>

class cTBNetMessPoolBase
{
public:
    virtual ~cTBNetMessPoolBase() = default;
    virtual void ReturnTBNetMessage(cTBNetMessage* message) = 0;
};

class cStaticTBNetMessPool : public cTBNetMessPoolBase
{
public:
    // maximumCount 0: no maximum. Each growth step makes
    // (maximum - initial) / divisor messages, or initialCount without a maximum.
    cStaticTBNetMessPool(ULONG messageSize, ULONG initialCount, ULONG maximumCount,
                         UWORD growthDivisor);
    ~cStaticTBNetMessPool() override;

    cTBNetMessage* GetTBNetMessage();
    void ReturnTBNetMessage(cTBNetMessage* message) override;
    void CreateNewMessages(ULONG count);
    // Moves the free messages made beyond the initial count into surplus
    // (the caller deletes them, outside its lock if it likes), so that a
    // burst does not keep its high-water mark; the free list's own room
    // shrinks with them. Messages still out are not touched: a later call
    // takes them once they are back.
    void TakeGrowth(std::vector<cTBNetMessage*>& surplus);

    ULONG GetNumberOfMessagesMade() const { return mMessagesMade; }
    ULONG GetNumberOfFreeMessages() const { return ULONG(mFreeList.size()); }

private:
    ULONG mMessageSize;
    ULONG mInitialCount;
    ULONG mMaximumCount;
    ULONG mGrowthDivisor;
    ULONG mGrowthStep;
    ULONG mMessagesMade = 0;
    std::vector<cTBNetMessage*> mFreeList;
};

class cDynamicTBNetMessPool : public cTBNetMessPoolBase
{
public:
    explicit cDynamicTBNetMessPool(ULONG byteCap); // 0: no cap
    cTBNetMessage* GetTBNetMessage(UWORD length);
    void ReturnTBNetMessage(cTBNetMessage* message) override;

    ULONG GetBytesInUse() const { return mBytesInUse; }

private:
    ULONG mByteCap;
    ULONG mBytesInUse = 0;
};

class cTBNetMessagePool
{
public:
    static constexpr UWORD STATIC_MESSAGE_SIZE = 256;
    static constexpr ULONG STATIC_INITIAL_COUNT = 10000;

    cTBNetMessagePool();
    virtual ~cTBNetMessagePool();

    // Above 256 bytes: a message of exactly that length from the dynamic
    // pool; otherwise a 256-byte static-pool message.
    cTBNetMessage* GetTBNetMessage(UWORD length);
    // The message must come back with the length it had when taken
    // (any length up to 256 for a static-pool message).
    void ReturnTBNetMessage(cTBNetMessage* message);
    // The static pool's growth, as cStaticTBNetMessPool::TakeGrowth.
    void TakeGrowth(std::vector<cTBNetMessage*>& surplus) { mStaticPool->TakeGrowth(surplus); }
    bool HasGrown() const { return mStaticPool->GetNumberOfMessagesMade() > STATIC_INITIAL_COUNT; }

    const cStaticTBNetMessPool& StaticPool() const { return *mStaticPool; }
    const cDynamicTBNetMessPool& DynamicPool() const { return *mDynamicPool; }

private:
    cStaticTBNetMessPool* mStaticPool;
    cDynamicTBNetMessPool* mDynamicPool;
};
