#pragma once
// A link an object of the unit asks for itself, whose other end may not be
// registered yet when it asks (objects are made one after another at
// start-up). A failed attempt is queued again every RETRY_TICKS ticks for
// as long as the owner lives (it calls Tick from its ActionTick): a timed
// retry, so an end that never comes in this build costs one look-up every
// half second and floods nothing. The failure is traced once, however often
// the retries fail. Syscall thread.

#include "cSystemBuilder.h"

#include <atomic>
#include <memory>

class cRetriedLink
{
public:
    // About half a second of ticks.
    static constexpr int RETRY_TICKS = 25;

    cRetriedLink() = default;
    cRetriedLink(const cRetriedLink&) = delete;
    cRetriedLink& operator=(const cRetriedLink&) = delete;

    // Queues command (its callback replaced) with the builder; false when
    // there is none.
    bool Queue(const sParameterLinkingCommand& command, bool bidirect);
    void Tick();
    // Whether the last attempt failed and another one is due.
    bool Failing() const { return mState && mState->mFailed.load(); }

private:
    struct sState {
        std::atomic<bool> mFailed{false};
        std::atomic<bool> mTold{false};
    };
    void QueueAttempt();

    sParameterLinkingCommand mCommand;
    bool mBidirect = false;
    // Shared with the queued commands' callbacks, which only hold it weakly:
    // a command may outlive its owner in the queue.
    std::shared_ptr<sState> mState;
    int mTicks = 0;
};
