#pragma once
// The registry's ticks as a yardstick: a net object that stays in the tick
// walk and counts the walks, for tests that check that another object
// leaves the walk while it has nothing to wait for.

#include "Syscall.h"
#include "cNetObject.h"

#include <QtTest>

#include <atomic>

class cTickCounter : public cNetObject
{
public:
    // Made and deleted under the dispatch lock, like any net object.
    explicit cTickCounter(const char* name) : cNetObject(name, 0, true, false) {}
    ~cTickCounter() override { Unregister(); }
    void ActionTick() override { mTicks.fetch_add(1); }

    // Whether count more ticks came within timeoutMs.
    bool Pass(int count, int timeoutMs) const
    {
        const int until = mTicks.load() + count;
        return QTest::qWaitFor([this, until] { return mTicks.load() >= until; }, timeoutMs);
    }

    std::atomic<int> mTicks{0};
};

// Whether ten ticks pass without a tick of object (whose mTicks counts its
// own), after three that let it leave the walk.
template <class tCounted>
bool StaysOutOfTheTickWalk(const cTickCounter& clock, const tCounted& object, int timeoutMs)
{
    if (!clock.Pass(3, timeoutMs))
        return false;
    const int before = object.mTicks.load();
    return clock.Pass(10, timeoutMs) && object.mTicks.load() == before;
}
