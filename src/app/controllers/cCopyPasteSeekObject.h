#pragma once
// "SM Controller Copy Paste": copies the whole status of one controller
// manager of the unit onto one or more others. It looks the source up by
// path, asks it for its status (M_ALL_GET_CURRENT_STORE), then looks each
// destination up in turn and sets the same bytes on it
// (M_ALL_SET_CURRENT_STORE, source handle 0: nobody waits for the reply).
// The status format is not read here: the bytes move as they are.
//
// Destinations are written from the last of the list to the first. A
// source that cannot be found or read ends the copy (queue emptied, idle)
// and reports it; a destination that cannot be found is skipped and
// reported, and the rest go on. The object always ends idle, so later
// copies run.
//
// Threads: StartCopyPaste runs on the GUI thread and takes the dispatch
// lock for its look-up; FoundObject, EntrypointMessage and ProcessPastQueue
// run on the syscall thread. mLock guards the state while a copy starts and
// the paste queue; it is never held while seeking, sending or reporting.

#include "cSeekObject.h"
#include "cTBNetMessage.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

class cCopyPasteSeekObject : public cSeekObject
{
public:
    enum eState { FINDING_SOURCE = 0, WAITING_FOR_STATUS = 1, PASTING = 2, IDLE = 3 };

    // Called (syscall thread) with the text the user must see when a copy
    // loses its source or a destination.
    using tErrorReport = std::function<void(const QString&)>;

    explicit cCopyPasteSeekObject(const char* name);
    ~cCopyPasteSeekObject() override;

    void SetErrorReport(tErrorReport report) { mErrorReport = std::move(report); }

    // Ignored (false) while a copy runs.
    bool StartCopyPaste(const char* source, const char* destination);
    bool StartCopyPaste(const char* source, const QStringList& destinations);

    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    void EntrypointMessage(cTBNetMessage& message) override;
    // A copy waiting for the status of a source on the ended connection
    // would never end: it ends idle, reported.
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;
    void ProcessPastQueue();
    void SendGetStatusMessage();
    void SendSetStatusMessage();
    void CopyMessageDataBuffer(const cTBNetMessage& message);

    int State() const;
    bool IsIdle() const { return State() == IDLE; }
    // The copied status (tests).
    const cTBNetMessage& StatusMessage() const { return mStatusMessage; }

private:
    bool Start(const char* source, const QStringList& destinations);
    // Ends the copy at once: queue emptied, idle, and the user told why.
    void Abort(const QString& why);
    void Report(const QString& text);

    UWORD mFoundConnectionId = INVALID_CONNECTION;
    UWORD mFoundHandle = INVALID_HANDLE;
    bool mFound = false;
    int mState = IDLE;
    cTBNetMessage mStatusMessage;
    QStringList mPasteQueue;
    mutable std::mutex mLock;
    tErrorReport mErrorReport;
};
