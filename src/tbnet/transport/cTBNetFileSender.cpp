/*
 * Sends queued files to a target object that is looked up by path, each M_REPLY_OK from it
 * bringing the next message. SendFiles only queues paths and raises a request; ActionTick, or
 * FoundObject once the target is known, sends the first message, and EntrypointMessage carries on
 * from the answers. The queue, the transfer and the outcome flags are guarded by mMutex, which
 * methods ending in Locked expect to be held. Signals are noted in an sPendingSignals under the
 * lock and emitted after it. A failure empties the queue and stands until the next SendFiles.
 */
#include <mutex>
#include "cTBNetFileSender.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cTBNetFileTransfer.h"

#include <utility>

cTBNetFileSender::cTBNetFileSender(const char* objectName, const char* targetPath, UWORD method)
    : QObject(nullptr)
    , cSeekObject(objectName, 0, true, 0)
    , mMethod(method)
{
    // The look-up starts at construction; its result arrives in FoundObject.
    SeekObject(targetPath);
}

cTBNetFileSender::~cTBNetFileSender()
{
    Unregister();
    std::lock_guard<std::mutex> locker(mMutex);
    delete mTransfer;
    mTransfer = nullptr;
}

// Call with mMutex released: a directly connected slot may call busy() or filesRemaining(), which
// lock it, and std::mutex is not recursive.
void cTBNetFileSender::Emit(const sPendingSignals& emits)
{
    if (emits.mRemaining)
        emit filesRemainingChanged();
    if (emits.mProgress)
        emit fileProgressChanged();
    if (emits.mBusy)
        emit busyChanged();
    if (emits.mError)
        emit errorEncountered();
}

// Clears the outcome of the previous batch, a cancel included, and leaves the sending to
// ActionTick. If the target has gone, that tick fails the new batch instead of letting it wait.
void cTBNetFileSender::SendFiles(const QStringList& paths)
{
    sPendingSignals emits;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        mPendingPaths.append(paths);
        mStartRequested = true;
        mCancelled = false;
        mError = false;
        mAllAnswered = false;
        mFailure = sFailure();
        emits.mRemaining = true;
        NoteBusyLocked(emits);
    }
    Emit(emits);
}

void cTBNetFileSender::CancelSend()
{
    sPendingSignals emits;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        mPendingPaths.clear();
        mCancelled = true;
        mAllAnswered = false;
        delete mTransfer;
        mTransfer = nullptr;
        // Without a found target there is no address to cancel at. The cancel is a message with
        // the file method and nothing packed into it.
        if (mFound) {
            cTBNetMessage cancel;
            cancel.mMethod = mMethod;
            SendToTarget(cancel);
        }
        emits.mRemaining = true;
        emits.mProgress = true;
        NoteBusyLocked(emits);
    }
    Emit(emits);
}

bool cTBNetFileSender::busy()
{
    std::lock_guard<std::mutex> locker(mMutex);
    return mBusy;
}

cTBNetFileSender::sFailure cTBNetFileSender::LastFailure()
{
    std::lock_guard<std::mutex> locker(mMutex);
    return mFailure;
}

// Recomputes the busy state and notes a signal only when it changed, so calling it again after
// FailLocked does no harm. After the last message is packed there is no transfer and perhaps no
// queue, but mAwaitingAnswer keeps the sender busy until the target has replied.
void cTBNetFileSender::NoteBusyLocked(sPendingSignals& emits)
{
    const bool busy = !mCancelled && !mError && (mTransfer || mAwaitingAnswer || !mPendingPaths.isEmpty());
    if (busy != mBusy) {
        mBusy = busy;
        emits.mBusy = true;
    }
}

// The path is taken by value because callers pass the first queued path, which the clearing of the
// queue here would destroy before it is stored.
void cTBNetFileSender::FailLocked(eFailure kind, QString path, const QString& cause, sPendingSignals& emits)
{
    mError = true;
    delete mTransfer;
    mTransfer = nullptr;
    mPendingPaths.clear();
    mFailure.mKind = kind;
    mFailure.mPath = std::move(path);
    mFailure.mCause = cause;
    emits.mRemaining = true;
    emits.mProgress = true;
    emits.mError = true;
    NoteBusyLocked(emits);
}

QStringList cTBNetFileSender::FilePathsRemaining()
{
    std::lock_guard<std::mutex> locker(mMutex);
    return mPendingPaths;
}

float cTBNetFileSender::fileProgress()
{
    std::lock_guard<std::mutex> locker(mMutex);
    // Falls back to 0 as soon as the last message of a file is packed, since the transfer is
    // deleted then.
    return mTransfer ? mTransfer->Progress() : 0.0f;
}

bool cTBNetFileSender::AllAnswered()
{
    std::lock_guard<std::mutex> locker(mMutex);
    return mAllAnswered;
}

int cTBNetFileSender::filesRemaining()
{
    std::lock_guard<std::mutex> locker(mMutex);
    // The file under way is not counted: with three paths queued, opening the first leaves 2.
    return mPendingPaths.size();
}

// Unregisters at once, but the deletion waits for the event loop of the thread this object lives
// in.
void cTBNetFileSender::UnregisterAndDeleteLater()
{
    Unregister();
    deleteLater();
}

void cTBNetFileSender::FoundObject(const char* path, UWORD connectionId, UWORD handle)
{
    if (handle == INVALID_HANDLE) {
        TRACE_ERR("File transfer target \"%s\" not found", path ? path : "");
        // Nothing looks it up again: what waits for it, and what is asked
        // later, fails rather than wait for good.
        sPendingSignals emits;
        {
            std::lock_guard<std::mutex> locker(mMutex);
            mTargetGone = true;
            if (!mCancelled && !mError && !mPendingPaths.isEmpty())
                FailLocked(TARGET_GONE, mPendingPaths.first(), QString(), emits);
        }
        Emit(emits);
        return;
    }
    bool start = false;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        mTargetConnectionId = connectionId;
        mTargetHandle = handle;
        mFound = true;
        mTargetGone = false;
        // The queue is tested, not mStartRequested: a tick that ran before the target was found
        // has already used up the request without sending.
        start = !mPendingPaths.isEmpty() && !mCancelled;
        // The first message goes out below, so a request left standing would make the next tick
        // send another before the first is answered.
        mStartRequested = false;
    }
    if (start)
        SendNextMessage();
}

void cTBNetFileSender::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    cSeekObject::ConnectionTerminated(connectionId, lostComms);
    bool failed = false;
    sPendingSignals emits;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        if (!mFound || connectionId != mTargetConnectionId)
            return;
        // Nothing more goes to that id, a cancel included: the next
        // connection to hold it is somebody else's. A transfer under way
        // ends there, and whoever waits for it hears so once.
        mFound = false;
        mTargetGone = true;
        mTargetConnectionId = INVALID_CONNECTION;
        mTargetHandle = INVALID_HANDLE;
        // Worked out before the flags below are cleared, as it depends on them.
        failed = !mCancelled && !mError && (mTransfer || mAwaitingAnswer || !mPendingPaths.isEmpty());
        // The file it stopped at: the one under way or unanswered, else
        // the next one queued.
        const QString path =
            mTransfer || mAwaitingAnswer || mPendingPaths.isEmpty() ? mCurrentPath : mPendingPaths.first();
        mAwaitingAnswer = false;
        // No answer from the ended connection is still to come; a count left over would swallow
        // the first answers of a later target.
        mAnswersToDrop = 0;
        if (failed)
            FailLocked(TARGET_GONE, path, QString(), emits);
        NoteBusyLocked(emits);
    }
    if (failed)
        TRACE_ERR("File transfer ended: connection %d to its target ended", int(connectionId));
    Emit(emits);
}

// One request starts one message; the rest of the batch follows from the answers.
void cTBNetFileSender::ActionTick()
{
    sPendingSignals emits;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        if (!mStartRequested)
            return;
        mStartRequested = false;
        SendNextMessageLocked(emits);
        NoteBusyLocked(emits);
    }
    Emit(emits);
}

bool cTBNetFileSender::SendNextMessage()
{
    sPendingSignals emits;
    bool sent;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        sent = SendNextMessageLocked(emits);
        NoteBusyLocked(emits);
    }
    Emit(emits);
    return sent;
}

// Caller holds mMutex. The source handle is what the target addresses its reply to.
void cTBNetFileSender::SendToTarget(cTBNetMessage& message)
{
    message.mConnectionId = mTargetConnectionId;
    message.mDestination = mTargetHandle;
    message.mSource = mHandle;
    SyscallSendMessage(message);
}

// Sends one message, opening the next queued file if none is under way. False means that nothing
// was sent, either because there is nothing to send or because of a failure, which mError tells
// apart. A file of three messages is sent at the start, after the first OK and after the second;
// the third OK then finds no transfer and moves on to the next path.
bool cTBNetFileSender::SendNextMessageLocked(sPendingSignals& emits)
{
    // Must precede the mFound test, which would return without reporting a failure and leave the
    // queue waiting.
    if (mTargetGone && !mCancelled && !mError && !mPendingPaths.isEmpty()) {
        FailLocked(TARGET_GONE, mPendingPaths.first(), QString(), emits);
        return false;
    }
    if (mCancelled || !mFound || mError)
        return false;
    if (!mTransfer) {
        if (mPendingPaths.isEmpty())
            return false;
        bool beyondLimits = false;
        mCurrentPath = mPendingPaths.first();
        mTransfer = cTBNetFileTransfer::Construct(mCurrentPath, &beyondLimits);
        if (!mTransfer) {
            // Never packed (it cannot be opened, or it is beyond what a
            // transfer carries): drop the queue and stop there, rather
            // than wait for an answer that nothing will bring.
            FailLocked(beyondLimits ? BEYOND_LIMITS : UNREADABLE, mCurrentPath, QString(), emits);
            return false;
        }
        mPendingPaths.removeFirst();
        emits.mRemaining = true;
    }
    mFileMessage.mMethod = mMethod;
    if (!mTransfer->PackMessage(mFileMessage)) {
        // What the buffer holds is not the file: cancel rather than send it.
        delete mTransfer;
        mTransfer = nullptr;
        mFileMessage.SetLength(0);
        SendToTarget(mFileMessage);
        FailLocked(UNREADABLE, mCurrentPath, QString(), emits);
        return false;
    }
    SendToTarget(mFileMessage);
    mAwaitingAnswer = true;
    // Complete means that everything is packed, not that it is answered.
    if (mTransfer->IsComplete()) {
        delete mTransfer;
        mTransfer = nullptr;
    }
    emits.mProgress = true;
    return true;
}

// Takes replies from the target's own connection and handle, and leaves other messages to the base
// class.
void cTBNetFileSender::EntrypointMessage(cTBNetMessage& message)
{
    const bool fromTarget = mFound && message.mConnectionId == mTargetConnectionId
                            && message.mSource == mTargetHandle;
    if (!fromTarget || (message.mMethod != M_REPLY_OK && message.mMethod != M_REPLY_FAIL)) {
        cSeekObject::EntrypointMessage(message);
        return;
    }
    sPendingSignals emits;
    bool failed = false;
    QString cause;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        if (message.mMethod == M_REPLY_FAIL) {
            // Counts as a refusal unless UnpackFailure sets another kind.
            UBYTE kind = cTBNetFileTransfer::FAIL_REFUSED;
            cTBNetFileTransfer::UnpackFailure(message, kind, cause);
            if (kind == cTBNetFileTransfer::FAIL_GIVEN_UP) {
                // Unasked, after the OK of the last message: the answer to
                // the one in flight is still to come.
                if (mAwaitingAnswer) {
                    mAwaitingAnswer = false;
                    // Example: the target gives up while a message is unanswered, so the count
                    // becomes 1. The late answer to that message brings it back to 0 and is not
                    // mistaken for an answer to a file queued since.
                    ++mAnswersToDrop;
                }
                if (!mCancelled && !mError) {
                    FailLocked(GIVEN_UP, mCurrentPath, cause, emits);
                    failed = true;
                }
            } else if (mAnswersToDrop > 0) {
                --mAnswersToDrop;
            } else {
                // The target refused this file: nothing more of it, nor of
                // the files queued behind it, is sent.
                mAwaitingAnswer = false;
                FailLocked(REFUSED, mCurrentPath, cause, emits);
                failed = true;
            }
        } else if (mAnswersToDrop > 0) {
            --mAnswersToDrop;
        } else {
            mAwaitingAnswer = false;
            // False also when the next file could not be opened or packed; mError is then set, so
            // the batch is not reported as all answered.
            if (!SendNextMessageLocked(emits))
                mAllAnswered = !mCancelled && !mError && !mTransfer && mPendingPaths.isEmpty();
        }
        NoteBusyLocked(emits);
    }
    if (failed)
        TRACE_ERR("Failure during file transfer%s%s", cause.isEmpty() ? "" : ": ",
                  cause.toLocal8Bit().constData());
    Emit(emits);
}
