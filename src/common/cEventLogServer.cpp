/*
 * Serves the process's event log to other net objects. Requests arrive in EntrypointMessage or
 * UpdateNewObject and pass to the logger, whose signals come back through queued connections to
 * the thread that owns the server, where the answers are built and sent. New events gather in
 * mEventQueue until ActionTick sees mEventsQueued and has ProcessEventQueue send them to the
 * subscribers. Prior events and the archive go in parts to the one requester. Only one archive
 * request is held at a time: StartArchive claims the reply fields under mArchiveReplyMutex and
 * LogsArchived frees them after its last send.
 */
#include "cEventLogServer.h"

#include "Syscall.h"
#include "TBNetNetwork.h"
#include "TBNetTrace.h"
#include "cBaseEventLogger.h"
#include "cFileLocations.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace nEventLogMethods;

cEventLogServer::cEventLogServer(const char* name)
    : QObject(nullptr)
    , cNetObject(name, NUMBER_OF_PARAMETERS, true, false)
{
    // Queued connections store their arguments, so the event types must be known to Qt's meta-type
    // system before the first event is delivered.
    RegisterTraceEventMetaTypes();
    connect(this, &cEventLogServer::Ticked, this, &cEventLogServer::ProcessEventQueue,
            Qt::QueuedConnection);
    cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance();
    if (!logger) {
        TRACE_ERR("Event log server %s made without a logger", name ? name : "");
        return;
    }
    connect(logger, &cBaseEventLogger::EventOccurred, this, &cEventLogServer::NewEvent,
            Qt::QueuedConnection);
    connect(logger, &cBaseEventLogger::EventLogsCleared, this, &cEventLogServer::LogsCleared,
            Qt::QueuedConnection);
    connect(logger, &cBaseEventLogger::EventLogsCopied, this, &cEventLogServer::LogsCopied,
            Qt::QueuedConnection);
    connect(logger, &cBaseEventLogger::EventLogsArchived, this, &cEventLogServer::LogsArchived,
            Qt::QueuedConnection);
    connect(logger, &cBaseEventLogger::SendPriorEventList, this,
            &cEventLogServer::SendPriorEventListSlot, Qt::QueuedConnection);
}

cEventLogServer::~cEventLogServer()
{
    // Runs here while this class's overrides and members still exist, not in a base destructor.
    Unregister();
}

void cEventLogServer::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_REQUEST_PRIOR_EVENTS:
        RequestPriorEvents(message.mConnectionId, message.mSource);
        break;
    case M_REMOVE_ALL:
        // With no logger installed the request is dropped without an answer, as for a copy or
        // prior events; only an archive request gets a failure reply.
        if (cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance())
            logger->PermanentlyRemoveAllLogs();
        break;
    case M_COPY:
        if (cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance())
            logger->CopyEventLogs();
        break;
    case M_ARCHIVE:
        StartArchive(message.mConnectionId, message.mSource);
        break;
    case M_SUPPRESSION_MARKER:
        TRACE_DIAG("%s", EVENT_LOG_SUPPRESSION_MARKER);
        break;
    default:
        cNetObject::EntrypointMessage(message);
        break;
    }
}

void cEventLogServer::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                      UWORD sourceMethod)
{
    // A link whose two ends are both the prior-events method gets the list at once, as if it had
    // asked for it.
    if (sourceMethod == M_PRIOR_EVENTS && destinationMethod == M_PRIOR_EVENTS)
        RequestPriorEvents(connectionId, handle);
}

void cEventLogServer::RequestPriorEvents(UWORD connectionId, UWORD handle)
{
    if (cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance())
        logger->RequestPriorEventList(connectionId, handle, M_PRIOR_EVENTS, SerialOfRequest(connectionId));
}

unsigned long long cEventLogServer::SerialOfRequest(UWORD connectionId)
{
    if (connectionId == LOCAL_CONNECTION)
        return 0;
    // Delivered under the dispatch lock, before its connection's end could
    // be: the connection holding the id now is the one it came on.
    return NetworkGetConnectionSerial(connectionId).value_or(0);
}

bool cEventLogServer::SendOwed(cTBNetMessage& message, unsigned long long serial)
{
    if (message.mConnectionId == LOCAL_CONNECTION) {
        SyscallSendMessage(message);
        return true;
    }
    return SendNetworkMessageOnConnection(message, serial);
}

void cEventLogServer::ActionTick()
{
    // Reads only the atomic flag; the queue belongs to the other thread. Several ticks may post
    // before one is handled, and the later calls then find the queue empty.
    if (mEventsQueued.load())
        emit Ticked();
}

void cEventLogServer::NewEvent(sTraceEvent NewEvent)
{
    mEventQueue.append(NewEvent);
    mEventsQueued = true;
}

void cEventLogServer::ProcessEventQueue()
{
    mEventsQueued = false;
    if (mEventQueue.isEmpty())
        return;
    // One lock covers the whole batch and is taken only when there is something to send.
    cSyscallPollLocker lock;
    while (!mEventQueue.isEmpty()) {
        const sTraceEvent event = mEventQueue.takeFirst();
        cTBNetMessage message(event.PackTBNetMessageLength());
        event.PackTBNetMessage(message, 0);
        message.mSource = GetHandle();
        message.mMethod = M_NEW_EVENT;
        InformOtherObjects(message);
    }
}

void cEventLogServer::InformEmpty(UWORD method)
{
    cTBNetMessage message(0);
    message.mSource = GetHandle();
    message.mMethod = method;
    cSyscallPollLocker lock;
    InformOtherObjects(message);
}

void cEventLogServer::SendEmpty(UWORD connectionId, UWORD handle, UWORD method, unsigned long long serial)
{
    cTBNetMessage message(0);
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mSource = GetHandle();
    message.mMethod = method;
    SendOwed(message, serial);
}

// Events reported before the clearing have already reached NewEvent, since queued signals from one
// thread arrive in the order they were emitted.
void cEventLogServer::LogsCleared()
{
    // Events of the old numbering still queued go out first, so 4099
    // separates the old numbering from the new at every client.
    ProcessEventQueue();
    InformEmpty(M_LOGS_CLEARED);
}

void cEventLogServer::LogsCopied()
{
    InformEmpty(M_LOGS_COPIED);
}

void cEventLogServer::SendPriorEventListSlot(QList<sTraceEvent> EventList, UWORD ConnectionId,
                                             UWORD DestinationHandle, UWORD DestinationMethod,
                                             unsigned long long ConnectionSerial)
{
    // An empty list still passes once through the loop and sends a part with count 0 and the last
    // flag set, so the requester gets an answer. With events of 100 bytes a part takes 349 (3 +
    // 34900 bytes), so 1000 events go out as 349, 349 and 302.
    int first = 0;
    do {
        int size = PRIOR_PART_HEAD_BYTES;
        int end = first;
        while (end < EventList.size()
               && size + EventList.at(end).PackTBNetMessageLength() <= MAX_PRIOR_PART_BYTES)
            size += EventList.at(end++).PackTBNetMessageLength();

        cTBNetMessage message{UWORD(size)};
        message.SetDataBufferUBYTE(end == EventList.size() ? 1 : 0, 0);
        message.SetDataBufferUWORD(UWORD(end - first), 1);
        UWORD offset = PRIOR_PART_HEAD_BYTES;
        for (int i = first; i < end; ++i)
            offset = EventList.at(i).PackTBNetMessage(message, offset);
        message.mConnectionId = ConnectionId;
        message.mDestination = DestinationHandle;
        message.mSource = GetHandle();
        message.mMethod = DestinationMethod;
        if (!SendOwed(message, ConnectionSerial)) {
            TRACE_DIAG("Prior events owed to ended connection %d dropped", int(ConnectionId));
            return;
        }
        first = end;
    } while (first < EventList.size());
}

void cEventLogServer::StartArchive(UWORD connectionId, UWORD handle)
{
    cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance();
    QString path;
    {
        std::lock_guard<std::mutex> lock(mArchiveReplyMutex);
        // mArchiveReplyHandle doubles as the busy mark. Testing and claiming it under one lock
        // lets only one of two simultaneous requests through; a folder that could not be made
        // leaves it free for the next.
        if (logger && mArchiveReplyHandle == INVALID_HANDLE) {
            // A private folder per request: a fixed name in the shared
            // temporary folder could be planted as a link beforehand.
            auto folder = std::make_unique<QTemporaryDir>();
            if (folder->isValid()) {
                mArchiveReplyConnectionId = connectionId;
                mArchiveReplyHandle = handle;
                mArchiveReplySerial = SerialOfRequest(connectionId);
                mArchivePath = folder->filePath(
                    QFileInfo(cFileLocations::EventLogsTarTempFilePath()).fileName());
                mArchiveFolder = std::move(folder);
                path = mArchivePath;
            }
        }
    }
    // The refusal goes to the new requester; the fields of an outstanding request stay as they
    // are.
    if (path.isEmpty()) {
        TRACE_ERR("Event log archive refused: another archive request is outstanding or no "
                  "folder for it");
        SendEmpty(connectionId, handle, M_ARCHIVE_FAILED, SerialOfRequest(connectionId));
        return;
    }
    // The fields are filled before this call because LogsArchived may run on the other thread as
    // soon as the logger is done. The lock is already released.
    logger->ArchiveEventLogs(path.toLocal8Bit().constData());
}

void cEventLogServer::LogsArchived(bool Success)
{
    UWORD connectionId;
    UWORD handle;
    unsigned long long serial;
    QString path;
    std::unique_ptr<QTemporaryDir> folder;
    {
        std::lock_guard<std::mutex> lock(mArchiveReplyMutex);
        connectionId = mArchiveReplyConnectionId;
        handle = mArchiveReplyHandle;
        serial = mArchiveReplySerial;
        path = mArchivePath;
        // Taking the folder over removes it from disk on return. The reply fields stay set until
        // the sending is over, so a request arriving meanwhile is refused.
        folder = std::move(mArchiveFolder);
    }
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE) {
        TRACE_ERR("Invalid reply destination for event log archive");
        return;
    }

    // The requester waits for the last part or the failure answer: every
    // way out of here sends one of them. An empty archive is no archive
    // (a whole one holds at least its end blocks).
    QFile file(path);
    bool sentWhole = false;
    bool requesterGone = false;
    if (Success && file.open(QIODevice::ReadOnly) && file.size() > 0) {
        // Each part carries the number of bytes still to come, so 0 marks the last one: 80000
        // bytes go out as 34996, 34996 and 10008, with counts 45004, 10008 and 0.
        qint64 remaining = file.size();
        QByteArray piece(MAX_ARCHIVE_PIECE_BYTES, '\0');
        while (true) {
            const qint64 read = file.read(piece.data(), qMin<qint64>(remaining, piece.size()));
            // A file that ends early or cannot be read leaves sentWhole false, and the failure
            // answer follows the parts already sent.
            if (read <= 0) {
                TRACE_ERR("Expected more bytes");
                break;
            }
            remaining -= read;
            cTBNetMessage message{UWORD(ARCHIVE_PART_HEAD_BYTES + read)};
            message.SetDataBufferULONG(ULONG(remaining), 0);
            memcpy(message.GetDataBuffer() + ARCHIVE_PART_HEAD_BYTES, piece.constData(),
                   size_t(read));
            message.mConnectionId = connectionId;
            message.mDestination = handle;
            message.mSource = GetHandle();
            message.mMethod = M_ARCHIVE_PART;
            if (!SendOwed(message, serial)) {
                TRACE_DIAG("Event log archive owed to ended connection %d dropped", int(connectionId));
                requesterGone = true;
                break;
            }
            if (remaining <= 0) {
                if (!file.atEnd())
                    TRACE_ERR("No bytes remaining but not at end of file");
                sentWhole = true;
                break;
            }
        }
    }
    // A requester that has gone waits for nothing: the archive was fine.
    if (!sentWhole && !requesterGone) {
        // Also reached when the logger reported failure, the file was empty or a read fell short.
        TRACE_ERR("Cannot open logs export file");
        SendEmpty(connectionId, handle, M_ARCHIVE_FAILED, serial);
    }
    // Closed before the removal below, which some platforms refuse for an open file.
    file.close();

    {
        std::lock_guard<std::mutex> lock(mArchiveReplyMutex);
        // From here on the next archive request can be accepted.
        mArchiveReplyConnectionId = INVALID_CONNECTION;
        mArchiveReplyHandle = INVALID_HANDLE;
        mArchiveReplySerial = 0;
        mArchivePath.clear();
    }
    if (QFileInfo::exists(path) && !QFile::remove(path))
        TRACE_ERR("Unable to remove event logs temp file");
    // folder goes here, with anything left in it.
}
