/*
 * Turns a log server's messages into one ordered stream of Qt signals and saves the server's
 * archive to a file. LinkToServer queues the links, and EntrypointMessage then sorts what arrives
 * by method. New events are held in mPendingEvents until a prior-event part marked complete
 * arrives; both kinds update mLastSequence, by which duplicates are recognised. Archive parts go
 * through a signal to a slot on the object's own thread, so the file work stays off the syscall
 * thread. GetEventLogs has to come first, since parts nobody asked for are refused.
 */
#include "cEventLogClient.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cEventLogServer.h"
#include "cSystemBuilder.h"

#include <QFile>
#include <QSaveFile>

cEventLogClient::cEventLogClient(const char* name)
    : QObject(nullptr)
    , cNetObject(name, nEventLogMethods::NUMBER_OF_PARAMETERS, false, false)
{
    RegisterTraceEventMetaTypes();
    // A queued connection stores copies of its arguments, so Qt must know this type under the name
    // the signal uses.
    qRegisterMetaType<sEventLogArchivePart>("sEventLogArchivePart");
    // The default connection type is decided at each emit: a signal from a thread other than this
    // object's is queued to its thread. Parts and failure both take this road, which keeps them in
    // order.
    connect(this, &cEventLogClient::EventLogPartReceived, this,
            &cEventLogClient::EventLogPartReceivedSlot);
    connect(this, &cEventLogClient::EventLogsFailedReceived, this,
            &cEventLogClient::EventLogsFailedReceivedSlot);
}

cEventLogClient::~cEventLogClient()
{
    Unregister();
}

void cEventLogClient::UnregisterAndDeleteLater()
{
    {
        // The inner scope ends the lock before deletion is scheduled; only the unregistering has
        // to exclude message dispatch.
        cSyscallPollLocker lock;
        Unregister();
    }
    // Deletion waits for the event loop, so a caller still inside one of this object's slots can
    // return first.
    deleteLater();
}

// Fills in one link command and hands it to the system builder. Without a builder, or when a path
// is refused, nothing is queued and the caller gets no result to check.
void cEventLogClient::QueueLink(const char* sourcePath, const char* destinationPath,
                                UWORD sourceParameter, UWORD destinationParameter, bool sync,
                                bool bidirect)
{
    if (!gSystemBuilder) {
        TRACE_ERR("No system builder to link %s with %s", sourcePath, destinationPath);
        return;
    }
    sParameterLinkingCommand command;
    if (!command.SetSourcePath(sourcePath) || !command.SetDestinationPath(destinationPath))
        return;
    command.mSourceParameter = sourceParameter;
    command.mDestinationParameter = destinationParameter;
    command.mSync = sync;
    gSystemBuilder->AddLinkCommandToList(command, bidirect);
}

void cEventLogClient::LinkToServer(const char* serverPath, bool takeOldEvents, bool linkCopyControls)
{
    // Set before the links are queued, because the answer to the prior-event link is filtered by
    // this flag in ProcessPriorEvents.
    mSkipOldEvents = !takeOldEvents;
    const char* self = GetName();
    // Only this link asks for sync. The new-event link is queued along with it so that events
    // occurring during the replay are received too; ProcessEvent holds them back.
    QueueLink(serverPath, self, nEventLogMethods::M_PRIOR_EVENTS, nEventLogMethods::M_PRIOR_EVENTS, true, true);
    QueueLink(serverPath, self, nEventLogMethods::M_NEW_EVENT, nEventLogMethods::M_NEW_EVENT, false, true);
    QueueLink(serverPath, self, nEventLogMethods::M_LOGS_CLEARED, nEventLogMethods::M_LOGS_CLEARED, false, false);
    QueueLink(self, serverPath, nEventLogMethods::M_REMOVE_ALL, nEventLogMethods::M_REMOVE_ALL, false, false);
    QueueLink(self, serverPath, nEventLogMethods::M_SUPPRESSION_MARKER, nEventLogMethods::M_SUPPRESSION_MARKER, false,
              false);
    if (linkCopyControls)
        LinkCopyControls(serverPath);
}

void cEventLogClient::LinkCopyControls(const char* serverPath)
{
    QueueLink(serverPath, GetName(), nEventLogMethods::M_LOGS_COPIED, nEventLogMethods::M_LOGS_COPIED, false, false);
    QueueLink(GetName(), serverPath, nEventLogMethods::M_COPY, nEventLogMethods::M_COPY, false, false);
}

void cEventLogClient::LinkHistoric(const char* serverPath)
{
    QueueLink(serverPath, GetName(), nEventLogMethods::M_HISTORIC, nEventLogMethods::M_HISTORIC, true, true);
}

// The method number is the whole request: the message has no payload. It is built before the lock
// is taken, so the lock covers only the sending.
void cEventLogClient::SendRequest(UWORD method)
{
    cTBNetMessage message(0);
    message.mSource = GetHandle();
    message.mMethod = method;
    cSyscallPollLocker lock;
    InformOtherObjects(message);
}

void cEventLogClient::RemoveAllEvents()
{
    SendRequest(nEventLogMethods::M_REMOVE_ALL);
}

void cEventLogClient::SafeCopyEvents()
{
    SendRequest(nEventLogMethods::M_COPY);
}

void cEventLogClient::AddSuppressionMarker()
{
    SendRequest(nEventLogMethods::M_SUPPRESSION_MARKER);
}

void cEventLogClient::GetEventLogs(const QString& filePath)
{
    // An archive still arriving for an earlier request is dropped unsaved.
    mArchiveFile.reset();
    // All of this is set before the request goes out, so the first part finds it ready. The file
    // is opened only by that part; an unanswered request creates none.
    mArchiveFilePath = filePath;
    mExpectingArchive = true;
    mFirstArchivePart = true;
    mArchiveFailed = false;
    SendRequest(nEventLogMethods::M_ARCHIVE);
}

void cEventLogClient::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case nEventLogMethods::M_NEW_EVENT:
        ProcessEvent(message);
        break;
    case nEventLogMethods::M_PRIOR_EVENTS:
        // After a complete reply, further prior-event parts are ignored, so a repeated reply
        // cannot show the same events twice.
        if (!mPriorEventsComplete)
            ProcessPriorEvents(message);
        break;
    case nEventLogMethods::M_HISTORIC:
        break;
    case nEventLogMethods::M_LOGS_CLEARED:
        // The server numbers from 0 again after a remove-all; forget the
        // highest number so the new numbering is taken.
        mHasLastSequence = false;
        emit EventLogsCleared();
        break;
    case nEventLogMethods::M_LOGS_COPIED:
        emit EventLogsCopied();
        break;
    case nEventLogMethods::M_ARCHIVE_PART:
        // The slot runs after this call has returned, so the part carries its own message object
        // instead of the caller's reference.
        emit EventLogPartReceived(sEventLogArchivePart(std::make_shared<const cTBNetMessage>(message)));
        break;
    case nEventLogMethods::M_ARCHIVE_FAILED:
        // Taken on the thread the parts are written on, after them.
        emit EventLogsFailedReceived();
        break;
    default:
        cNetObject::EntrypointMessage(message);
        break;
    }
}

// The first number is taken whatever it is, and gaps are accepted. With 41 as the last number, 41
// is refused and 45 taken, after which 43 is refused.
bool cEventLogClient::TakeIfNewer(ULONG sequence)
{
    const SLONG number = SLONG(sequence);
    if (mHasLastSequence && number <= mLastSequence)
        return false;
    mHasLastSequence = true;
    mLastSequence = number;
    return true;
}

void cEventLogClient::ProcessEvent(const cTBNetMessage& message)
{
    sTraceEvent event;
    if (event.UnpackTBNetMessage(message, 0) == 0) {
        TRACE_ERR("Event of %d bytes from %d refused", int(message.GetLength()), int(message.mSource));
        return;
    }
    if (mPriorEventsComplete) {
        if (TakeIfNewer(event.mSequence))
            emit EventOccurred(sTraceEventHandOver(event));
    } else {
        // With 10000 events held, the next one pushes out the oldest and the size stays at 10000.
        // Only the first drop is traced here; the total follows when the prior events are
        // complete.
        if (mPendingEvents.size() >= MAX_PENDING_EVENTS) {
            mPendingEvents.removeFirst();
            if (mDroppedPendingEvents++ == 0)
                TRACE_ERR("%s: prior events not answered and %d new events held; the oldest are dropped",
                          GetName(), MAX_PENDING_EVENTS);
        }
        mPendingEvents.append(event);
    }
}

void cEventLogClient::ProcessPriorEvents(const cTBNetMessage& message)
{
    // The head is the complete flag at byte 0 and the event count, a UWORD, at byte 1. The events
    // follow back to back.
    if (!message.HasBytes(0, nEventLogMethods::PRIOR_PART_HEAD_BYTES)) {
        TRACE_ERR("Prior-event part of %d bytes refused", int(message.GetLength()));
        return;
    }
    // The whole part is read before anything is taken: a part that
    // overruns its payload is dropped whole.
    const int count = message.GetDataBufferUWORD(1);
    QList<sTraceEvent> events;
    events.reserve(count);
    UWORD offset = nEventLogMethods::PRIOR_PART_HEAD_BYTES;
    for (int i = 0; i < count; ++i) {
        sTraceEvent event;
        // Each call returns where the next event starts, or 0 when the event cannot be read.
        offset = event.UnpackTBNetMessage(message, offset);
        if (offset == 0) {
            TRACE_ERR("Prior-event part of %d bytes with %d events refused at event %d",
                      int(message.GetLength()), count, i);
            return;
        }
        events.append(event);
    }

    const bool complete = UBYTEToBool(message.GetDataBufferUBYTE(0));
    // A refused part has returned before this line, so it cannot end the waiting.
    mPriorEventsComplete = complete;
    QList<sTraceEvent> kept;
    for (const sTraceEvent& event : events) {
        // Events skipped as old still raise the highest number; otherwise a held copy of one would
        // pass as new below.
        if (!mHasLastSequence || SLONG(event.mSequence) > mLastSequence) {
            mHasLastSequence = true;
            mLastSequence = SLONG(event.mSequence);
        }
        if (!(mSkipOldEvents && event.IsOld()))
            kept.append(event);
    }
    // Emitted even with an empty list, since receivers also learn from it that the replay is
    // complete, and ahead of the held events to keep the order.
    emit PriorEventsOccurred(sTraceEventListHandOver(kept), complete);

    if (complete) {
        if (mDroppedPendingEvents > 0)
            TRACE_ERR("%s: %lu new events dropped while the prior events were awaited", GetName(),
                      static_cast<unsigned long>(mDroppedPendingEvents));
        mDroppedPendingEvents = 0;
        const QList<sTraceEvent> pending = mPendingEvents;
        mPendingEvents.clear();
        // Held events that the reply already contained drop out here: after prior events 5, 6 and
        // 7, held events 7 and 8 yield only 8.
        for (const sTraceEvent& event : pending)
            if (TakeIfNewer(event.mSequence))
                emit EventOccurred(sTraceEventHandOver(event));
    }
}

void cEventLogClient::EventLogPartReceivedSlot(const sEventLogArchivePart& Part)
{
    const std::shared_ptr<const cTBNetMessage>& message = Part.Value();
    if (!mExpectingArchive) {
        TRACE_ERR("Received unexpected event log data");
        return;
    }
    if (!message->HasBytes(0, nEventLogMethods::ARCHIVE_PART_HEAD_BYTES)) {
        TRACE_ERR("Event log data part of %d bytes refused", int(message->GetLength()));
        return;
    }
    // Only zero matters here: it marks the last part.
    const ULONG remaining = message->GetDataBufferULONG(0);
    // Written beside the chosen file and renamed over it with the last
    // part: a failed or cut transfer leaves an earlier file as it was.
    if (mFirstArchivePart) {
        mFirstArchivePart = false;
        mArchiveFile = std::make_unique<QSaveFile>(mArchiveFilePath);
        if (!mArchiveFile->open(QIODevice::WriteOnly)) {
            TRACE_ERR("Unable to open event log temp file");
            // The remaining parts are still accepted but not written, so the failure is reported
            // once, with the last part.
            mArchiveFailed = true;
        }
    }
    // A part with nothing after its head gives length 0, which writes nothing and does not count
    // as a failure.
    const qint64 length = message->GetLength() - nEventLogMethods::ARCHIVE_PART_HEAD_BYTES;
    if (!mArchiveFailed && mArchiveFile
        && mArchiveFile->write(reinterpret_cast<const char*>(message->GetDataBuffer())
                                   + nEventLogMethods::ARCHIVE_PART_HEAD_BYTES,
                               length)
               != length)
        mArchiveFailed = true;
    if (remaining == 0) {
        mExpectingArchive = false;
        // commit() does not see a failed flush of what is still buffered.
        const bool written =
            !mArchiveFailed && mArchiveFile && mArchiveFile->flush() && mArchiveFile->commit();
        if (!written)
            TRACE_ERR("Event log archive %s not written: %s",
                      mArchiveFilePath.toLocal8Bit().constData(),
                      mArchiveFile ? mArchiveFile->errorString().toLocal8Bit().constData() : "");
        // Destroying a QSaveFile that was not committed discards its temporary file. The error
        // text above has to be read before this.
        mArchiveFile.reset();
        emit EventLogsReceived(written);
    }
}

void cEventLogClient::EventLogsFailedReceivedSlot()
{
    // Whatever arrived of it is not kept.
    mExpectingArchive = false;
    mArchiveFile.reset();
    emit EventLogsReceived(false);
}
