#pragma once
// Mirrors one event-log server's log (see cEventLogServer for the message
// set): the held events first, possibly in several parts, then the new
// events that arrived meanwhile and were not among them, then new events as
// they come - each once and in the server's order. Events numbered at or
// below the highest number seen are dropped; a cleared log (4099) starts
// the numbering afresh.
//
// Threads: EntrypointMessage and everything it calls run on the syscall
// thread and alone touch the pending list and the numbering; construction,
// linking, the requests (under the dispatch lock) and the archive parts run
// on the GUI thread. Every signal is emitted on the syscall thread and
// reaches receivers on the GUI thread queued, in the order emitted.

#include "cNetObject.h"
#include "sHandOver.h"
#include "sTraceEvent.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

// One archive part as it arrived, queued from the syscall thread to the GUI
// thread, which writes it out (see sHandOver).
struct sEventLogArchivePart : sHandOver<std::shared_ptr<const cTBNetMessage>> {
    using sHandOver::sHandOver;
};
Q_DECLARE_METATYPE(sEventLogArchivePart)

class QSaveFile;

class cEventLogClient : public QObject, public cNetObject
{
    Q_OBJECT
public:
    // New events held while the prior-event reply is awaited: a server that
    // never answers cannot grow the application beyond this many.
    static constexpr int MAX_PENDING_EVENTS = 10000;

    explicit cEventLogClient(const char* name);
    ~cEventLogClient() override;

    // Queues the links with the system builder: prior events (with sync, so
    // the server sends what it holds), new events, cleared, remove-all and
    // marker, and with copyControls the copy pair.
    void LinkToServer(const char* serverPath, bool takeOldEvents, bool linkCopyControls);
    void LinkCopyControls(const char* serverPath);
    void LinkHistoric(const char* serverPath);

    void RemoveAllEvents();
    void SafeCopyEvents();
    void AddSuppressionMarker();
    // Asks for the server's archive, written to filePath as it arrives.
    void GetEventLogs(const QString& filePath);

    // Unregisters now and deletes the client later on its own thread.
    void UnregisterAndDeleteLater();

    bool PriorEventsComplete() const { return mPriorEventsComplete.load(); }
    // Syscall thread (or the dispatch lock held).
    int PendingEventCount() const { return mPendingEvents.size(); }

    void EntrypointMessage(cTBNetMessage& message) override;

signals:
    // Hand-over records (sHandOver) that convert to the event or list:
    // receivers take sTraceEvent and QList<sTraceEvent>.
    void EventOccurred(sTraceEventHandOver Event);
    void PriorEventsOccurred(sTraceEventListHandOver Events, bool Complete);
    void EventLogsCleared();
    void EventLogsCopied();
    void EventLogsReceived(bool Success);
    void EventLogPartReceived(sEventLogArchivePart Part);
    void EventLogsFailedReceived();

private slots:
    void EventLogPartReceivedSlot(const sEventLogArchivePart& Part);
    void EventLogsFailedReceivedSlot();

private:
    void ProcessEvent(const cTBNetMessage& message);
    void ProcessPriorEvents(const cTBNetMessage& message);
    // True (and the number taken) when sequence is above the highest seen.
    bool TakeIfNewer(ULONG sequence);
    void QueueLink(const char* sourcePath, const char* destinationPath, UWORD sourceParameter,
                   UWORD destinationParameter, bool sync, bool bidirect);
    void SendRequest(UWORD method);

    std::atomic<bool> mPriorEventsComplete{false};
    bool mSkipOldEvents = false;
    QList<sTraceEvent> mPendingEvents;
    // Held events dropped (oldest first) for the cap since the last reply.
    ULONG mDroppedPendingEvents = 0;
    bool mHasLastSequence = false;
    SLONG mLastSequence = 0;

    QString mArchiveFilePath;
    // The archive being received, beside mArchiveFilePath until its last
    // part commits it.
    std::unique_ptr<QSaveFile> mArchiveFile;
    bool mExpectingArchive = false;
    bool mFirstArchivePart = false;
    bool mArchiveFailed = false;
};
