#pragma once
// The process's event logger: a worker on a thread of its own that numbers
// every reported event, keeps the newest MAX_EVENTS in memory and announces
// each one (EventOccurred) for the event-log server.
//
// Threads: the report operations and the requests (prior list, remove,
// copy, archive) may be called from any thread; each only emits a signal
// queued to the logger thread and returns at once. Everything else -
// mEventList, mEventsPending, mNextSequence, the timer and, in derived
// loggers, the files - is touched on the logger thread only, without a
// lock. The announcements are emitted on the logger thread.

#include "cEventLogger.h"
#include "cThreadWorker.h"
#include "sTraceEvent.h"

#include <QList>

#include <atomic>
#include <condition_variable>
#include <mutex>

class cBaseEventLogger : public cThreadWorker, public cEventLogger
{
    Q_OBJECT
public:
    static constexpr int MAX_EVENTS = 1000;

    cBaseEventLogger();
    ~cBaseEventLogger() override;

    // The application's logger: a file logger on the file locations' log
    // and export folders. Defined with cEventLoggerController.
    static cBaseEventLogger* CreateEventLogger();
    // The installed logger as a QObject for connections, or null (with the
    // same debug-log note as cEventLogger::Instance).
    static cBaseEventLogger* BaseEventLoggerInstance();
    // Installs logger as the process's logger.
    static void SetBaseEventLoggerInstance(cBaseEventLogger* logger);
    // Uninstalls logger when it is the installed one.
    static void ClearBaseEventLoggerInstance(cBaseEventLogger* logger);

    // Blocks until InitOnThread has completed on the logger thread.
    void WaitForInitComplete();

    void EventLoggerReportEvent(const char* text) override;
    void EventLoggerReportHistory(const char* text) override;
    void EventLoggerReportNotification(const char* text) override;
    void EventLoggerReportErrorEvent(const char* text) override;
    virtual void EventLoggerReportExplicitErrorEvent(const char* text);
    // The numbers only pass through to SendPriorEventList (connectionSerial
    // tells the requester's connection from a later holder of its id).
    virtual void RequestPriorEventList(UWORD connectionId, UWORD destinationHandle,
                                       UWORD destinationMethod, unsigned long long connectionSerial = 0);
    virtual void PermanentlyRemoveAllLogs();
    virtual void CopyEventLogs();
    virtual void ArchiveEventLogs(const char* path);

    // Called by the stopping thread before it ends the logger thread; the
    // logger's destructor reads it back, so every call made on the logger
    // before the stop is ordered before the destruction, also for thread
    // checkers that cannot see inside Qt's event loop.
    void MarkStopping() { mStopping.store(true, std::memory_order_release); }

    // Logger thread: the list holds MAX_EVENTS events.
    bool CheckIfMaxReached() const { return mEventList.size() == MAX_EVENTS; }

signals:
    // The events cross threads as hand-over records (sHandOver), which
    // convert to the event or list: receivers take sTraceEvent and
    // QList<sTraceEvent>.
    void EventOccurred(sTraceEventHandOver Event);
    void EventLogsCleared();
    void EventLogsCopied();
    void EventLogsArchived(bool Success);
    void SendPriorEventList(sTraceEventListHandOver EventList, UWORD ConnectionId,
                            UWORD DestinationHandle, UWORD DestinationMethod,
                            unsigned long long ConnectionSerial);
    void AddEventSignal(sTraceEventHandOver Event);
    void PermanentlyRemoveAllLogsSignal();
    void CopyEventLogsSignal();
    void ArchiveEventLogsSignal(QString EventLogArchiveFilePath);
    void RequestPriorEventListSignal(UWORD ConnectionId, UWORD DestinationHandle,
                                     UWORD DestinationMethod, unsigned long long ConnectionSerial);

protected slots:
    void InitOnThread() override;
    virtual void PermanentlyRemoveAllLogsSlot();
    virtual void CopyEventLogsSlot();
    virtual void ArchiveEventLogsSlot(QString EventLogArchiveFilePath);

protected:
    // Drops the oldest event when the list is full, then appends.
    virtual void InsertEventToList(const sTraceEvent& event);
    // Destructors call this first (see MarkStopping).
    bool WasMarkedStopping() const { return mStopping.load(std::memory_order_acquire); }
    // Logger thread: starts the 1000 ms timer.
    void StartLoggerTimer();
    // Releases WaitForInitComplete; a derived InitOnThread calls it last.
    void CompleteInit();

    QList<sTraceEvent> mEventList;
    bool mEventsPending = false;
    int mTimerId = 0;
    int mNextSequence = 0;
    // The start-up handshake; standard primitives so that thread checkers
    // see the hand-over.
    std::condition_variable mInitCondition;
    std::mutex mInitMutex;
    bool mInitComplete = false;
    std::atomic<bool> mStopping{false};

private slots:
    void AddEventSlot(const sTraceEventHandOver& Event);
    void RequestPriorEventListSlot(UWORD ConnectionId, UWORD DestinationHandle,
                                   UWORD DestinationMethod, unsigned long long ConnectionSerial);

private:
    void AddEvent(const char* text, EventLogger::eEventLogLevel level, int value);
};
