/*
 * Asks the system builder for one parameter link and repeats the request while it fails. Queue
 * stores the command and makes the first attempt; the builder's failure callback raises a flag in
 * the shared state, and Tick turns that flag into a new attempt.
 */
#include "cRetriedLink.h"

#include "TBNetTrace.h"

bool cRetriedLink::Queue(const sParameterLinkingCommand& command, bool bidirect)
{
    if (!gSystemBuilder)
        return false;
    mCommand = command;
    mBidirect = bidirect;
    mState = std::make_shared<sState>();
    std::weak_ptr<sState> state = mState;
    // Never left waiting at the head of the builder's queue: a missing end
    // would hold up every link behind it.
    mCommand.mLinkFailedCallback = [state](sParameterLinkingCommand* failed) {
        const std::shared_ptr<sState> owner = state.lock();
        if (!owner || !failed)
            return;
        if (!owner->mTold.exchange(true))
            TRACE_ERR("Link \"%s\" 0x%04X to \"%s\" 0x%04X not made yet: tried again every %d ticks",
                      failed->mSourcePath, unsigned(failed->mSourceParameter), failed->mDestinationPath,
                      unsigned(failed->mDestinationParameter), RETRY_TICKS);
        owner->mFailed.store(true);
    };
    QueueAttempt();
    return true;
}

void cRetriedLink::QueueAttempt()
{
    mTicks = 0;
    // Cleared before the command is queued, so a failure reported for this attempt is not wiped
    // out.
    mState->mFailed.store(false);
    if (gSystemBuilder)
        gSystemBuilder->AddLinkCommandToList(mCommand, mBidirect);
}

void cRetriedLink::Tick()
{
    // Ticks count only while failing: 24 calls just count, the 25th queues again.
    if (!Failing() || ++mTicks < RETRY_TICKS)
        return;
    QueueAttempt();
}
