/*
 * Runs a controller copy as a small state machine driven by callbacks. Start records the
 * destinations and looks the source up; FoundObject then asks the source for its status, and
 * EntrypointMessage stores the reply and begins pasting. From there ProcessPastQueue and
 * FoundObject alternate, one look-up and one send for each destination, until the queue is empty.
 * The state decides how a look-up result or a reply is understood, so it must be changed before
 * the step whose answer depends on it.
 */
#include "controllers/cCopyPasteSeekObject.h"

#include "Syscall.h"
#include "TBNetTrace.h"

#include <cstring>

cCopyPasteSeekObject::cCopyPasteSeekObject(const char* name) : cSeekObject(name, 0, false, 0)
{
    mStatusMessage.mConnectionId = INVALID_CONNECTION;
    mStatusMessage.mDestination = INVALID_HANDLE;
    mStatusMessage.mSource = 0;
}

cCopyPasteSeekObject::~cCopyPasteSeekObject()
{
    // Done in this body, while the members and the base part still exist.
    Unregister();
}

int cCopyPasteSeekObject::State() const
{
    // The mutex is not recursive, so a caller that already holds mLock must read mState directly
    // instead of calling this.
    std::lock_guard<std::mutex> guard(mLock);
    return mState;
}

bool cCopyPasteSeekObject::StartCopyPaste(const char* source, const char* destination)
{
    return Start(source, QStringList{QString::fromLatin1(destination)});
}

bool cCopyPasteSeekObject::StartCopyPaste(const char* source, const QStringList& destinations)
{
    return Start(source, destinations);
}

bool cCopyPasteSeekObject::Start(const char* source, const QStringList& destinations)
{
    {
        // Test and change happen under one lock, so two starts cannot both see IDLE and overwrite
        // each other's queue.
        std::lock_guard<std::mutex> guard(mLock);
        if (mState != IDLE)
            return false;
        mState = FINDING_SOURCE;
        mPasteQueue = destinations;
    }
    // A look-up still pending from an earlier copy (its answer lost with a
    // connection) would make SeekObject refuse: give it up first.
    if (IsSeeking())
        AbandonSeek();
    // A non-zero result means the look-up was refused. The copy then ends through Abort, yet the
    // call still returns true: false is kept for a copy already running, and failures reach the
    // user through the report.
    if (SeekObject(source))
        Abort(QStringLiteral("Copying the controller settings failed: the source slot could not be looked up."));
    return true;
}

void cCopyPasteSeekObject::Report(const QString& text)
{
    // The text goes in as an argument, not as the format, because it can hold a path with a
    // percent sign.
    TRACE_ERR("%s", qPrintable(text));
    if (mErrorReport)
        mErrorReport(text);
}

void cCopyPasteSeekObject::Abort(const QString& why)
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        mPasteQueue.clear();
    }
    mFoundConnectionId = INVALID_CONNECTION;
    mFoundHandle = INVALID_HANDLE;
    mFound = false;
    // Reported before the object reads idle: whoever waits for idle finds
    // the report made.
    Report(why);
    std::lock_guard<std::mutex> guard(mLock);
    mState = IDLE;
}

void cCopyPasteSeekObject::FoundObject(const char* path, UWORD connectionId, UWORD handle)
{
    mFoundConnectionId = connectionId;
    mFoundHandle = handle;
    mFound = true;
    // One snapshot of the state serves the whole call, so a change made further down cannot lead
    // into a second branch.
    const int state = State();
    const QString where = QString::fromLatin1(path ? path : "");
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE) {
        mFound = false;
        if (state == FINDING_SOURCE) {
            Abort(QStringLiteral("Copying the controller settings failed: \"%1\" was not found.").arg(where));
        } else if (state == PASTING) {
            Report(QStringLiteral("Copying the controller settings to \"%1\" failed: it was not found.").arg(where));
            ProcessPastQueue();
        }
        return;
    }
    if (state == FINDING_SOURCE) {
        // Must come before mFound is cleared, since SendGetStatusMessage does nothing without it.
        // The found ids stay set: EntrypointMessage needs them to recognise the source's reply.
        SendGetStatusMessage();
        mFound = false;
        std::lock_guard<std::mutex> guard(mLock);
        mState = WAITING_FOR_STATUS;
    } else if (state == PASTING) {
        mFound = false;
        SendSetStatusMessage();
        ProcessPastQueue();
    }
}

void cCopyPasteSeekObject::EntrypointMessage(cTBNetMessage& message)
{
    const int state = State();
    // Only a reply from the very connection and handle that were asked counts as the status. Other
    // OK and FAIL replies go to the base class, and other methods are dropped.
    const bool fromSource = state == WAITING_FOR_STATUS && message.mConnectionId == mFoundConnectionId
                            && message.mSource == mFoundHandle;
    switch (message.mMethod) {
    case M_REPLY_OK:
        if (fromSource) {
            {
                std::lock_guard<std::mutex> guard(mLock);
                mState = PASTING;
            }
            CopyMessageDataBuffer(message);
            ProcessPastQueue();
            return;
        }
        cSeekObject::EntrypointMessage(message);
        return;
    case M_REPLY_FAIL:
        if (fromSource) {
            Abort(QStringLiteral("Copying the controller settings failed: the source slot refused to give its "
                                 "settings."));
            return;
        }
        cSeekObject::EntrypointMessage(message);
        return;
    default:
        return;
    }
}

void cCopyPasteSeekObject::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    cSeekObject::ConnectionTerminated(connectionId, lostComms);
    if (State() == WAITING_FOR_STATUS && connectionId == mFoundConnectionId)
        Abort(QStringLiteral("Copying the controller settings failed: the connection to the source ended."));
}

void cCopyPasteSeekObject::ProcessPastQueue()
{
    // Stays null when the queue is empty, which is the sign below that the copy is over. With A, B
    // and C queued, takeLast gives C, then B, then A.
    QString next;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mPasteQueue.isEmpty()) {
            mState = IDLE;
        } else {
            next = mPasteQueue.takeLast();
        }
    }
    if (next.isNull()) {
        mFoundConnectionId = INVALID_CONNECTION;
        mFoundHandle = INVALID_HANDLE;
        mFound = false;
        return;
    }
    const QByteArray path = next.toLatin1();
    if (SeekObject(path.constData())) {
        // Refused: a look-up is pending. Cannot happen while the copy owns
        // the object; ends the copy rather than waiting for ever.
        Abort(QStringLiteral("Copying the controller settings to \"%1\" failed: look-up busy.").arg(next));
    }
}

void cCopyPasteSeekObject::SendGetStatusMessage()
{
    if (!mFound)
        return;
    cTBNetMessage request(0);
    request.mConnectionId = mFoundConnectionId;
    request.mDestination = mFoundHandle;
    request.mSource = mHandle;
    request.mMethod = M_ALL_GET_CURRENT_STORE;
    SyscallSendMessage(request);
}

void cCopyPasteSeekObject::SendSetStatusMessage()
{
    mStatusMessage.mConnectionId = mFoundConnectionId;
    mStatusMessage.mDestination = mFoundHandle;
    mStatusMessage.mSource = 0;
    mStatusMessage.mMethod = M_ALL_SET_CURRENT_STORE;
    SyscallSendMessage(mStatusMessage);
}

void cCopyPasteSeekObject::CopyMessageDataBuffer(const cTBNetMessage& message)
{
    // The length is set first so that the buffer fits the bytes copied into it. Only the data is
    // taken; SendSetStatusMessage fills in the addressing for each destination.
    mStatusMessage.SetLength(message.GetLength());
    if (message.GetLength() > 0)
        std::memcpy(mStatusMessage.GetDataBuffer(), message.GetDataBuffer(), message.GetLength());
}
