#pragma once
// "Event Log Server": the net object through which clients see this
// process's event log. Parameters 4096..4107 (methods 0x1000..0x100B):
//
//   4096 new event        server -> subscribers   one event (wire form)
//   4097 prior events     server -> requester     UBYTE last part, UWORD n, n events
//   4098 (historic link)  -
//   4099 logs cleared     server -> subscribers   none
//   4100 request prior    any -> server           none
//   4101 remove all       client -> server        none
//   4102 copy             client -> server        none
//   4103 logs copied      server -> subscribers   none
//   4104 archive          any -> server           none
//   4105 archive part     server -> requester     ULONG bytes still to come, 1..34996 bytes
//   4106 archive failed   server -> requester     none; also after parts when the
//                                                 archive could not be read to its end
//   4107 marker           client -> server        none; logs EVENT_LOG_SUPPRESSION_MARKER
//
// Prior events and the archive are answered later, from the GUI thread,
// once the logger has them. Such an answer goes only to the connection the
// request came on (its serial, taken as the request is delivered): once
// that connection has ended, its work goes on and the answer goes nowhere,
// never to whoever holds its id by then.
//
// Threads: EntrypointMessage, UpdateNewObject and ActionTick run on the
// syscall thread; everything else on the thread that made the server (the
// GUI thread), reached through queued signals from the logger and from
// Ticked. Subscribers are informed under the dispatch lock; direct replies
// are posted without it. mArchiveMutex guards the archive request and is
// never held while a message is sent. Made after the logger; deleted under
// the dispatch lock before the logger stops.

#include "cNetObject.h"
#include "sTraceEvent.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>

class QTemporaryDir;

namespace nEventLogMethods {
enum : UWORD {
    M_NEW_EVENT = PARAMETER_BASE + 0,
    M_PRIOR_EVENTS = PARAMETER_BASE + 1,
    M_HISTORIC = PARAMETER_BASE + 2,
    M_LOGS_CLEARED = PARAMETER_BASE + 3,
    M_REQUEST_PRIOR_EVENTS = PARAMETER_BASE + 4,
    M_REMOVE_ALL = PARAMETER_BASE + 5,
    M_COPY = PARAMETER_BASE + 6,
    M_LOGS_COPIED = PARAMETER_BASE + 7,
    M_ARCHIVE = PARAMETER_BASE + 8,
    M_ARCHIVE_PART = PARAMETER_BASE + 9,
    M_ARCHIVE_FAILED = PARAMETER_BASE + 10,
    M_SUPPRESSION_MARKER = PARAMETER_BASE + 11,
};
constexpr UWORD NUMBER_OF_PARAMETERS = 12;
// Largest prior-event part, head included; an event never spans parts.
constexpr int MAX_PRIOR_PART_BYTES = 34999;
constexpr int PRIOR_PART_HEAD_BYTES = 3;
// Largest piece of archive data in one 4105 (after its 4-byte count).
constexpr int MAX_ARCHIVE_PIECE_BYTES = 34996;
constexpr int ARCHIVE_PART_HEAD_BYTES = 4;
} // namespace nEventLogMethods

class cEventLogServer : public QObject, public cNetObject
{
    Q_OBJECT
public:
    explicit cEventLogServer(const char* name);
    ~cEventLogServer() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

signals:
    void Ticked();

private slots:
    void ProcessEventQueue();
    void NewEvent(sTraceEvent NewEvent);
    void LogsCleared();
    void LogsCopied();
    void LogsArchived(bool Success);
    void SendPriorEventListSlot(QList<sTraceEvent> EventList, UWORD ConnectionId,
                                UWORD DestinationHandle, UWORD DestinationMethod,
                                unsigned long long ConnectionSerial);

private:
    void RequestPriorEvents(UWORD connectionId, UWORD handle);
    void StartArchive(UWORD connectionId, UWORD handle);
    void InformEmpty(UWORD method);
    void SendEmpty(UWORD connectionId, UWORD handle, UWORD method, unsigned long long serial);
    // The serial of the connection that holds connectionId while its request
    // is delivered (0 for this process); see NetworkGetConnectionSerial.
    static unsigned long long SerialOfRequest(UWORD connectionId);
    // Sends a later answer; false, with nothing sent, once the connection of
    // that serial has ended.
    static bool SendOwed(cTBNetMessage& message, unsigned long long serial);

    QList<sTraceEvent> mEventQueue;
    std::atomic<bool> mEventsQueued{false};

    // The outstanding archive request: its requester and the private folder
    // the archive is built in. INVALID_* when none is outstanding.
    std::mutex mArchiveReplyMutex;
    UWORD mArchiveReplyConnectionId = INVALID_CONNECTION;
    UWORD mArchiveReplyHandle = INVALID_HANDLE;
    unsigned long long mArchiveReplySerial = 0;
    std::unique_ptr<QTemporaryDir> mArchiveFolder;
    QString mArchivePath;
};
