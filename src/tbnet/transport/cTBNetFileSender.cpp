#include <mutex>
#include "cTBNetFileSender.h"

#include <algorithm>
#include <cstring>

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cTBNetFileTransfer.h"

cTBNetFileSender::cTBNetFileSender(const char* objectName, const char* targetPath, UWORD method)
    : QObject(nullptr)
    , cSeekObject(objectName, 0, true, 0)
    , mMethod(method)
{
    SeekObject(targetPath);
}

cTBNetFileSender::~cTBNetFileSender()
{
    Unregister();
    std::lock_guard<std::mutex> locker(mMutex);
    delete mTransfer;
    mTransfer = nullptr;
}

void cTBNetFileSender::Emit(const sPendingSignals& emits)
{
    if (emits.mRemaining)
        emit filesRemainingChanged();
    if (emits.mProgress)
        emit fileProgressChanged();
    if (emits.mError)
        emit errorEncountered();
}

void cTBNetFileSender::SendFiles(const QStringList& paths)
{
    {
        std::lock_guard<std::mutex> locker(mMutex);
        mPendingPaths.append(paths);
        mStartRequested = true;
        mCancelled = false;
        mError = false;
        mAllAnswered = false;
        mRefusalText.clear();
    }
    emit filesRemainingChanged();
}

void cTBNetFileSender::CancelSend()
{
    {
        std::lock_guard<std::mutex> locker(mMutex);
        mPendingPaths.clear();
        mCancelled = true;
        mAllAnswered = false;
        delete mTransfer;
        mTransfer = nullptr;
        if (mFound) {
            cTBNetMessage cancel;
            cancel.mMethod = mMethod;
            SendToTarget(cancel);
        }
    }
    emit filesRemainingChanged();
    emit fileProgressChanged();
}

QString cTBNetFileSender::RefusalText()
{
    std::lock_guard<std::mutex> locker(mMutex);
    return mRefusalText;
}

QStringList cTBNetFileSender::FilePathsRemaining()
{
    std::lock_guard<std::mutex> locker(mMutex);
    return mPendingPaths;
}

float cTBNetFileSender::fileProgress()
{
    std::lock_guard<std::mutex> locker(mMutex);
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
    return mPendingPaths.size();
}

void cTBNetFileSender::UnregisterAndDeleteLater()
{
    Unregister();
    deleteLater();
}

void cTBNetFileSender::FoundObject(const char* path, UWORD connectionId, UWORD handle)
{
    if (handle == INVALID_HANDLE) {
        TRACE_ERR("File transfer target \"%s\" not found", path ? path : "");
        return;
    }
    bool start = false;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        mTargetConnectionId = connectionId;
        mTargetHandle = handle;
        mFound = true;
        mTargetGone = false;
        start = !mPendingPaths.isEmpty() && !mCancelled;
        mStartRequested = false;
    }
    if (start)
        SendNextMessage();
}

void cTBNetFileSender::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    cSeekObject::ConnectionTerminated(connectionId, lostComms);
    bool failed = false;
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
        failed = !mCancelled && !mError && (mTransfer || mAwaitingAnswer || !mPendingPaths.isEmpty());
        mAwaitingAnswer = false;
        if (failed) {
            mError = true;
            delete mTransfer;
            mTransfer = nullptr;
        }
    }
    if (failed) {
        TRACE_ERR("File transfer ended: connection %d to its target ended", int(connectionId));
        emit errorEncountered();
    }
}

void cTBNetFileSender::ActionTick()
{
    sPendingSignals emits;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        if (!mStartRequested)
            return;
        mStartRequested = false;
        SendNextMessageLocked(emits);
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
    }
    Emit(emits);
    return sent;
}

void cTBNetFileSender::SendToTarget(cTBNetMessage& message)
{
    message.mConnectionId = mTargetConnectionId;
    message.mDestination = mTargetHandle;
    message.mSource = mHandle;
    SyscallSendMessage(message);
}

bool cTBNetFileSender::SendNextMessageLocked(sPendingSignals& emits)
{
    if (mTargetGone && !mCancelled && !mError && !mPendingPaths.isEmpty()) {
        mPendingPaths.clear();
        mError = true;
        emits.mRemaining = true;
        emits.mError = true;
        return false;
    }
    if (mCancelled || !mFound || mError)
        return false;
    if (!mTransfer) {
        if (mPendingPaths.isEmpty())
            return false;
        mTransfer = cTBNetFileTransfer::Construct(mPendingPaths.first());
        if (!mTransfer) {
            // Never packed (it cannot be opened, or it is beyond what a
            // transfer carries): drop the queue and stop there, rather
            // than wait for an answer that nothing will bring.
            mPendingPaths.clear();
            mError = true;
            emits.mRemaining = true;
            emits.mError = true;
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
        mPendingPaths.clear();
        mError = true;
        emits.mRemaining = true;
        emits.mProgress = true;
        emits.mError = true;
        return false;
    }
    SendToTarget(mFileMessage);
    mAwaitingAnswer = true;
    if (mTransfer->IsComplete()) {
        delete mTransfer;
        mTransfer = nullptr;
    }
    emits.mProgress = true;
    return true;
}

void cTBNetFileSender::EntrypointMessage(cTBNetMessage& message)
{
    const bool fromTarget = mFound && message.mConnectionId == mTargetConnectionId
                            && message.mSource == mTargetHandle;
    if (!fromTarget || (message.mMethod != M_REPLY_OK && message.mMethod != M_REPLY_FAIL)) {
        cSeekObject::EntrypointMessage(message);
        return;
    }
    if (message.mMethod == M_REPLY_FAIL) {
        // Up to the first NUL, never past the payload nor the bound.
        const char* text = reinterpret_cast<const char*>(message.GetDataBuffer());
        const size_t length = text ? strnlen(text, std::min<size_t>(message.GetLength(), MAX_REFUSAL_TEXT)) : 0;
        {
            std::lock_guard<std::mutex> locker(mMutex);
            mRefusalText = QString::fromLatin1(text, int(length));
            mAwaitingAnswer = false;
            mError = true;
            // The target refused this file (or gave up the transfer): nothing
            // more of it, nor of the files queued behind it, is sent.
            delete mTransfer;
            mTransfer = nullptr;
            mPendingPaths.clear();
        }
        TRACE_ERR("Failure during file transfer");
        emit filesRemainingChanged();
        emit fileProgressChanged();
        emit errorEncountered();
        return;
    }
    sPendingSignals emits;
    {
        std::lock_guard<std::mutex> locker(mMutex);
        mAwaitingAnswer = false;
        if (!SendNextMessageLocked(emits))
            mAllAnswered = !mCancelled && !mError && !mTransfer && mPendingPaths.isEmpty();
    }
    Emit(emits);
}
