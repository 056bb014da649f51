/*
 * Carries one recall from look-up to a single message. The constructor starts the look-up and
 * FoundObject stores its answer, while ActionTick counts down and sends. They meet in
 * mTargetConnection, which stays INVALID_CONNECTION until a usable target is known, and in
 * mFinished, which each ending sets and nothing clears.
 */
#include "cEmbeddedPatchRecallWorker.h"

#include "Syscall.h"
#include "TBNetTrace.h"

#include <cstdio>

cEmbeddedPatchRecallWorker::cEmbeddedPatchRecallWorker(const char* name, const QHostAddress& address,
                                                       eBoxType boxType, UWORD scene, UWORD delay)
    : cSeekObject(name, 0, true, 0)
    , mAddress(address)
    , mBoxType(boxType)
    , mScene(scene)
    , mRemainingDelay(DelayTicks(delay))
{
    char path[PATH_SIZE];
    switch (mBoxType) {
    case BOX_NETWORK:
        std::snprintf(path, sizeof path, "%s/%s", qPrintable(mAddress.toString()), SCENE_MANAGER_NAME);
        break;
    case BOX_LOCAL:
        std::snprintf(path, sizeof path, "%s", SCENE_MANAGER_NAME);
        break;
    default:
        TRACE_ERR("Unknown Box Type");
        // No look-up is started here, so ActionTick returns at once and the owner can delete the
        // worker.
        mFinished = true;
        return;
    }
    SeekObject(path);
}

cEmbeddedPatchRecallWorker::~cEmbeddedPatchRecallWorker()
{
    Unregister();
}

UWORD cEmbeddedPatchRecallWorker::DelayTicks(UWORD delay)
{
    // A delay of 6 gives 1.17, so 1 tick: the first tick counts it down and the second can send.
    return UWORD(float(delay) * (1.0f / 256.0f) * 50.0f);
}

void cEmbeddedPatchRecallWorker::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    mTargetConnection = connectionId;
    mTargetHandle = handle;
    // Not found is (0xFFFF, 0xFFFF); a handle of 0xFFFF could not be sent
    // to either.
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE) {
        // A valid connection with an invalid handle is cleared too, so TargetConnection() never
        // reports half a target.
        mTargetConnection = INVALID_CONNECTION;
        mFinished = true;
    }
}

void cEmbeddedPatchRecallWorker::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    cSeekObject::ConnectionTerminated(connectionId, lostComms);
    if (!mFinished && mTargetConnection != INVALID_CONNECTION && connectionId == mTargetConnection) {
        TRACE_ERR("%s: connection to the target ended before the recall", GetName());
        mFinished = true;
    }
}

void cEmbeddedPatchRecallWorker::ActionTick()
{
    if (mFinished)
        return;
    if (mRemainingDelay != 0) {
        --mRemainingDelay;
        return;
    }
    // The delay is over but the look-up is still open; later ticks check again, so a late answer
    // delays the recall instead of losing it.
    if (mTargetConnection == INVALID_CONNECTION)
        return;
    if (mBoxType == BOX_LOCAL || mBoxType == BOX_NETWORK) {
        mRecall.SetLength(2);
        mRecall.SetDataBufferUWORD(mScene, 0);
        mRecall.mConnectionId = mTargetConnection;
        mRecall.mDestination = mTargetHandle;
        mRecall.mSource = mHandle;
        mRecall.mMethod = RECALL_NO_UNDO_METHOD;
        SyscallSendMessage(mRecall);
    } else {
        TRACE_ERR("Unknown Box Type");
    }
    mFinished = true;
}
