#pragma once
// Sends files, one message at a time, to a named object: finds the target,
// then sends each file's messages stop-and-wait, the next only after the
// target answered M_REPLY_OK to the last. M_REPLY_FAIL stops the queue,
// and so does a file that cannot be opened, read or is beyond what a
// transfer carries, a target that is not found or whose connection ends
// (errorEncountered; LastFailure says which file and why, with the cause
// the target gave); what is left queued is dropped. A FAIL the target sends
// unasked, on giving a transfer up (cTBNetFileTransfer::FAIL_GIVEN_UP),
// stops it at once; the answer still due for the message in flight is then
// dropped when it comes, so that it never stands for a later message's.
// busy is true from SendFiles until the last file's last message is
// answered, or the sending fails or is cancelled.
//
// Threads: the net-object side (FoundObject, EntrypointMessage, ActionTick)
// runs on the syscall thread; SendFiles, CancelSend, FilePathsRemaining,
// fileProgress, busy and LastFailure come from the GUI thread (CancelSend under the dispatch
// lock, as it sends); AllAnswered from either. mMutex guards the path
// list, the flags and the current transfer on every path; it is never held
// while taking the dispatch lock, and signals are emitted after it is
// released.

#include "cSeekObject.h"

#include <mutex>
#include <QObject>
#include <QStringList>

class cTBNetFileTransfer;

class cTBNetFileSender : public QObject, public cSeekObject
{
    Q_OBJECT
    Q_PROPERTY(float fileProgress READ fileProgress NOTIFY fileProgressChanged)
    Q_PROPERTY(int filesRemaining READ filesRemaining NOTIFY filesRemainingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    enum eFailure {
        NO_FAILURE,
        REFUSED,       // the target answered a message M_REPLY_FAIL
        GIVEN_UP,      // the target gave the transfer up on its own
        UNREADABLE,    // the file could not be opened or read in full
        BEYOND_LIMITS, // the file's name or size is beyond what a transfer carries
        TARGET_GONE    // the target was not found, or its connection ended
    };
    struct sFailure {
        eFailure mKind = NO_FAILURE;
        QString mPath; // the file it stopped at
        QString mCause; // the target's words, when it gave any
    };

    cTBNetFileSender(const char* objectName, const char* targetPath, UWORD method);
    ~cTBNetFileSender() override;

    void SendFiles(const QStringList& paths);
    // Drops what is left and tells the target so (a message of length 0),
    // once it was found.
    void CancelSend();
    // Whether every file asked for went whole and the target answered the
    // last message OK: what the target says about them comes after that.
    bool AllAnswered();
    QStringList FilePathsRemaining();
    float fileProgress();
    int filesRemaining();
    bool busy();
    // Why the last sending stopped short; NO_FAILURE since SendFiles until
    // then.
    sFailure LastFailure();
    void UnregisterAndDeleteLater();

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;
    bool SendNextMessage();

signals:
    void fileProgressChanged();
    void filesRemainingChanged();
    void errorEncountered();
    void busyChanged();

private:
    struct sPendingSignals {
        bool mProgress = false;
        bool mRemaining = false;
        bool mBusy = false;
        bool mError = false;
    };
    bool SendNextMessageLocked(sPendingSignals& emits);
    // Under mMutex: stops the sending, drops what is queued, keeps why
    // (path by value: it may be one of the queued paths).
    void FailLocked(eFailure kind, QString path, const QString& cause, sPendingSignals& emits);
    // Under mMutex: notes a change of busy for the emits.
    void NoteBusyLocked(sPendingSignals& emits);
    void SendToTarget(cTBNetMessage& message);
    void Emit(const sPendingSignals& emits);

    bool mFound = false;
    bool mError = false;
    UWORD mMethod;
    UWORD mTargetConnectionId = INVALID_CONNECTION;
    UWORD mTargetHandle = INVALID_HANDLE;
    std::mutex mMutex;
    QStringList mPendingPaths;
    bool mStartRequested = false;
    bool mCancelled = false;
    bool mAllAnswered = false;
    // A file message went and its answer has not come yet.
    bool mAwaitingAnswer = false;
    // The target's connection ended: what is asked of the sender later
    // fails at once instead of waiting for a target it will not find.
    bool mTargetGone = false;
    // Answers still due for messages of a transfer the target gave up.
    int mAnswersToDrop = 0;
    // busy as last told.
    bool mBusy = false;
    sFailure mFailure;
    // The file the current (or last) transfer reads.
    QString mCurrentPath;
    cTBNetFileTransfer* mTransfer = nullptr;
    cTBNetMessage mFileMessage;
};
