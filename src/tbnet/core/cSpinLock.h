#pragma once
// A lock for critical sections of a few dozen instructions that several
// threads take at high rates (the registry's message buffer). A contended
// std::mutex puts the loser to sleep in the kernel and costs a wake-up for
// every hand-over; here the loser spins briefly, then yields its core, so a
// holder that was preempted still gets to run. Not recursive. Meets
// Lockable, so std::lock_guard and std::unique_lock work with it.

#include <atomic>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

class cSpinLock
{
public:
    void lock()
    {
        for (;;) {
            if (!mLocked.exchange(true, std::memory_order_acquire))
                return;
            for (int spin = 0; mLocked.load(std::memory_order_relaxed); ++spin) {
                if (spin < SPINS_BEFORE_YIELD)
                    Pause();
                else
                    std::this_thread::yield();
            }
        }
    }
    bool try_lock()
    {
        return !mLocked.load(std::memory_order_relaxed)
               && !mLocked.exchange(true, std::memory_order_acquire);
    }
    void unlock() { mLocked.store(false, std::memory_order_release); }

private:
    static constexpr int SPINS_BEFORE_YIELD = 64;
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }
    std::atomic<bool> mLocked{false};
};
