#pragma once
// Sends files, one message at a time, to a named object: finds the target,
// then sends each file's messages stop-and-wait, the next only after the
// target answered M_REPLY_OK to the last. M_REPLY_FAIL stops the queue,
// and so does a file that cannot be opened, read or is beyond what a
// transfer carries (errorEncountered); what is left queued is dropped.
// A refusal may carry its cause as a NUL-terminated Latin-1 text, which
// RefusalText answers until the next SendFiles.
//
// Threads: the net-object side (FoundObject, EntrypointMessage, ActionTick)
// runs on the syscall thread; SendFiles, CancelSend, FilePathsRemaining
// and fileProgress come from the GUI thread (CancelSend under the dispatch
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
public:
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
    // The text the target's last refusal carried (at most
    // MAX_REFUSAL_TEXT characters), empty when it carried none.
    QString RefusalText();
    static constexpr int MAX_REFUSAL_TEXT = 256;
    float fileProgress();
    int filesRemaining();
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

private:
    struct sPendingSignals {
        bool mProgress = false;
        bool mRemaining = false;
        bool mError = false;
    };
    bool SendNextMessageLocked(sPendingSignals& emits);
    void SendToTarget(cTBNetMessage& message);
    void Emit(const sPendingSignals& emits);

    bool mFound = false;
    bool mError = false;
    UWORD mMethod;
    UWORD mTargetConnectionId = INVALID_CONNECTION;
    UWORD mTargetHandle = INVALID_HANDLE;
    std::mutex mMutex;
    QStringList mPendingPaths;
    QString mRefusalText;
    bool mStartRequested = false;
    bool mCancelled = false;
    bool mAllAnswered = false;
    // A file message went and its answer has not come yet.
    bool mAwaitingAnswer = false;
    // The target's connection ended: what is asked of the sender later
    // fails at once instead of waiting for a target it will not find.
    bool mTargetGone = false;
    cTBNetFileTransfer* mTransfer = nullptr;
    cTBNetMessage mFileMessage;
};
