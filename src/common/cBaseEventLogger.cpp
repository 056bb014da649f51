/*
 * Collects events from reporting threads and keeps the latest ones in memory. The public calls
 * only emit signals; queued connections carry them to the thread the logger object lives on, where
 * the slots number the events, store them and announce them. The list is touched by the slots
 * alone after construction, so it has no lock. InitOnThread belongs on the logger thread and
 * releases whoever waits in WaitForInitComplete.
 */
#include "cBaseEventLogger.h"

#include <QtDebug>

#include <atomic>

namespace {
std::atomic<cBaseEventLogger*> gBaseEventLogger{nullptr};
}

cBaseEventLogger::cBaseEventLogger()
{
    // Queued connections copy their arguments through Qt's meta types, so these have to be known
    // before the first signal is sent.
    RegisterTraceEventMetaTypes();
    mEventList.reserve(MAX_EVENTS);
    // Made here rather than on the logger thread so that nothing reported
    // between construction and the thread's start is lost: queued events
    // posted before the move to the logger thread move with the object.
    connect(this, &cBaseEventLogger::AddEventSignal, this, &cBaseEventLogger::AddEventSlot,
            Qt::QueuedConnection);
    connect(this, &cBaseEventLogger::PermanentlyRemoveAllLogsSignal, this,
            &cBaseEventLogger::PermanentlyRemoveAllLogsSlot, Qt::QueuedConnection);
    connect(this, &cBaseEventLogger::CopyEventLogsSignal, this, &cBaseEventLogger::CopyEventLogsSlot,
            Qt::QueuedConnection);
    connect(this, &cBaseEventLogger::ArchiveEventLogsSignal, this,
            &cBaseEventLogger::ArchiveEventLogsSlot, Qt::QueuedConnection);
    connect(this, &cBaseEventLogger::RequestPriorEventListSignal, this,
            &cBaseEventLogger::RequestPriorEventListSlot, Qt::QueuedConnection);
}

cBaseEventLogger::~cBaseEventLogger()
{
    WasMarkedStopping();
    // Never leave a dangling process logger behind.
    ClearBaseEventLoggerInstance(this);
}

cBaseEventLogger* cBaseEventLogger::BaseEventLoggerInstance()
{
    // Acquire pairs with the release in SetBaseEventLoggerInstance: a thread that sees the pointer
    // also sees the finished object behind it. The result is null while no logger is set, so
    // callers must test it.
    cBaseEventLogger* logger = gBaseEventLogger.load(std::memory_order_acquire);
    if (!logger)
        qDebug("Event Logger has not been created yet!");
    return logger;
}

void cBaseEventLogger::SetBaseEventLoggerInstance(cBaseEventLogger* logger)
{
    gBaseEventLogger.store(logger, std::memory_order_release);
    cEventLogger::SetInstance(logger);
}

void cBaseEventLogger::ClearBaseEventLoggerInstance(cBaseEventLogger* logger)
{
    // A copy, because a failed exchange writes the current pointer into it. Only the logger still
    // registered is cleared; a newer one that has taken its place stays.
    cBaseEventLogger* expected = logger;
    if (gBaseEventLogger.compare_exchange_strong(expected, nullptr))
        cEventLogger::SetInstance(nullptr);
}

void cBaseEventLogger::WaitForInitComplete()
{
    std::unique_lock<std::mutex> lock(mInitMutex);
    // The predicate returns at once when the start is already complete and ignores spurious
    // wake-ups.
    mInitCondition.wait(lock, [this] { return mInitComplete; });
}

void cBaseEventLogger::CompleteInit()
{
    // Set under the mutex, so that a waiter cannot miss the notification between its test and its
    // sleep.
    std::lock_guard<std::mutex> lock(mInitMutex);
    mInitComplete = true;
    mInitCondition.notify_all();
}

void cBaseEventLogger::StartLoggerTimer()
{
    // Qt starts a timer only from the thread its object lives on, which is why InitOnThread does
    // it and not the constructor.
    mTimerId = startTimer(1000, Qt::CoarseTimer);
}

void cBaseEventLogger::InitOnThread()
{
    StartLoggerTimer();
    CompleteInit();
}

void cBaseEventLogger::AddEvent(const char* text, EventLogger::eEventLogLevel level, int value)
{
    sTraceEvent event;
    // UTC here, local on the logger thread: the local-time conversion takes
    // the C library's time-zone lock, which reporters would contend for.
    event.mTime = QDateTime::currentDateTimeUtc();
    event.SetText(text);
    event.mLevel = level;
    event.mValue = value;
    // Only a placeholder; AddEventSlot gives the real number.
    event.mSequence = 0;
    emit AddEventSignal(sTraceEventHandOver(event));
}

void cBaseEventLogger::EventLoggerReportEvent(const char* text)
{
    AddEvent(text, EventLogger::EVENT_LOG_DIAGNOSTIC, -1);
}

void cBaseEventLogger::EventLoggerReportHistory(const char* text)
{
    AddEvent(text, EventLogger::EVENT_LOG_HISTORY, -1);
}

void cBaseEventLogger::EventLoggerReportNotification(const char* text)
{
    AddEvent(text, EventLogger::EVENT_LOG_NOTIFICATION, -1);
}

void cBaseEventLogger::EventLoggerReportErrorEvent(const char* text)
{
    AddEvent(text, EventLogger::EVENT_LOG_INTERNAL_ERROR, -1);
}

void cBaseEventLogger::EventLoggerReportExplicitErrorEvent(const char* text)
{
    AddEvent(text, EventLogger::EVENT_LOG_EXPLICIT_ERROR, -1);
}

void cBaseEventLogger::RequestPriorEventList(UWORD connectionId, UWORD destinationHandle,
                                             UWORD destinationMethod, unsigned long long connectionSerial)
{
    emit RequestPriorEventListSignal(connectionId, destinationHandle, destinationMethod, connectionSerial);
}

void cBaseEventLogger::PermanentlyRemoveAllLogs()
{
    emit PermanentlyRemoveAllLogsSignal();
}

void cBaseEventLogger::CopyEventLogs()
{
    emit CopyEventLogsSignal();
}

void cBaseEventLogger::ArchiveEventLogs(const char* path)
{
    // Converted before the signal is queued, so the caller may release its buffer as soon as this
    // returns. Null becomes an empty path.
    emit ArchiveEventLogsSignal(path ? QString::fromLocal8Bit(path) : QString(""));
}

void cBaseEventLogger::AddEventSlot(const sTraceEventHandOver& Event)
{
    sTraceEvent event = Event.Value();
    event.mTime = event.mTime.toLocalTime();
    // Numbered on the logger thread, so the numbers follow the order of arrival in the list
    // without a lock. The event is stored before it is announced.
    event.mSequence = ULONG(mNextSequence++);
    InsertEventToList(event);
    mEventsPending = true;
    emit EventOccurred(sTraceEventHandOver(event));
}

void cBaseEventLogger::InsertEventToList(const sTraceEvent& event)
{
    // The oldest event makes room before the append, so the list stays within MAX_EVENTS.
    if (mEventList.size() >= MAX_EVENTS)
        mEventList.removeFirst();
    mEventList.append(event);
}

void cBaseEventLogger::RequestPriorEventListSlot(UWORD ConnectionId, UWORD DestinationHandle,
                                                 UWORD DestinationMethod, unsigned long long ConnectionSerial)
{
    // The connection values go back unchanged, so that the receiver can match the answer to its
    // request.
    emit SendPriorEventList(sTraceEventListHandOver(mEventList), ConnectionId, DestinationHandle,
                            DestinationMethod, ConnectionSerial);
}

void cBaseEventLogger::PermanentlyRemoveAllLogsSlot()
{
    // mNextSequence is not reset, so later events go on counting and do not reuse the numbers of
    // removed ones.
    mEventList.clear();
    mEventsPending = false;
    emit EventLogsCleared();
}

void cBaseEventLogger::CopyEventLogsSlot()
{
}

void cBaseEventLogger::ArchiveEventLogsSlot(QString)
{
    emit EventLogsArchived(false);
}
