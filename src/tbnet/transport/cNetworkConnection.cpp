/*
 * Keeps a fixed table of network connections, each run by a controller with its own thread, and
 * offers them to the program as a singleton and as free functions. A connection is opened to a
 * host name or taken over from an accepted socket; callers then address it by id, its table slot
 * plus one. Ids are reused, so each controller also has a serial, and requests that may arrive
 * late carry it to avoid hitting a newcomer. The table mutex guards slots and controller lifetime.
 * Ends requested elsewhere are queued to this object, while a watchdog loss ends the connection at
 * once.
 */
#include "cNetworkConnection.h"

#include "Syscall.h"
#include "TBNetNetwork.h"
#include "TBNetTrace.h"
#include "cClientConnectionThreadWorker.h"
#include "cConnectionBase.h"
#include "cConnectionBaseQt.h"
#include "cLostCommsReceiver.h"
#include "cRegistryRouter.h"
#include "cServerConnectionThreadWorker.h"
#include "cTBNetMessage.h"

#include <mutex>
#include <QAbstractSocket>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>

// Atomic so that Instance can fetch an existing object without taking the singleton mutex.
std::atomic<cNetworkConnection*> cNetworkConnection::mNetworkConnection{nullptr};
std::mutex cNetworkConnection::mSingletonMutex;
bool cNetworkConnection::mAllowInstanceOf = true;
std::mutex cNetworkConnection::mAllowInstanceMutex;

namespace {
// The free functions go through this pointer rather than the singleton's own. DeleteInstance
// clears it before the connections are ended, which turns later free calls into no-ops.
std::atomic<cNetworkConnection*> gFreeFunctionNetwork{nullptr};

// Also false while there is no QCoreApplication, so the singleton cannot be made before the
// application object exists.
bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Ids start at 1 and id n lives in slot n - 1, so an id of 0 must be turned away before it becomes
// index -1.
bool IsTableId(UWORD connectionId)
{
    return connectionId >= 1 && connectionId <= cNetworkConnection::MAX_CONNECTIONS;
}

// Words for the code of a failed outgoing attempt: a QAbstractSocket error,
// or -2 when the socket reported none (the host name did not resolve, or the
// attempt's wait ended first: packets silently dropped on the way).
const char* ConnectFailureText(int code, bool resolved)
{
    // The results are string literals, so they stay valid after the controller that gave the code
    // is deleted.
    switch (code) {
    case -2:
        return resolved ? "Timed out" : "Host not resolved";
    case QAbstractSocket::ConnectionRefusedError:
        return "Connection refused";
    case QAbstractSocket::RemoteHostClosedError:
        return "Closed by the host";
    case QAbstractSocket::HostNotFoundError:
        return "Host not found";
    case QAbstractSocket::SocketAccessError:
        return "Access denied";
    case QAbstractSocket::SocketResourceError:
        return "Out of sockets";
    case QAbstractSocket::SocketTimeoutError:
        return "Timed out";
    case QAbstractSocket::NetworkError:
        return "Network unreachable";
    default:
        return "Socket error";
    }
}
} // namespace

// ---------------------------------------------------------------- singleton

cNetworkConnection::cNetworkConnection()
{
    // Queued connections copy their arguments by registered type, so the project's own type names
    // must be known before the first queued emit.
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<UBYTE>("UBYTE");
    qRegisterMetaType<UWORD>("UWORD");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    // Queued, so that a connection's end can be requested from any thread, even from inside its
    // own controller's signal: the controller is deleted later, from this object's event loop, not
    // under the caller's feet.
    connect(this, &cNetworkConnection::CallDisconnectConnectionSignal, this,
            &cNetworkConnection::DisconnectConnectionSlot, Qt::QueuedConnection);
    // Direct, so the end has finished when the emit returns and runs under the locks the emitter
    // already holds.
    connect(this, &cNetworkConnection::DisconnectAtIndexRightNow, this,
            &cNetworkConnection::DisconnectAtIndex, Qt::DirectConnection);
}

// Connections must be gone by now: DeleteInstance runs Uninitialise first. Neither of them deletes
// the watchdog pair; that is left to UninitialiseLostComms.
cNetworkConnection::~cNetworkConnection() = default;

// Returns an existing instance on any thread, but creates one only on the main thread. Callers
// must handle null: it comes back when instances are disallowed, or when none exists yet and the
// caller is on another thread.
cNetworkConnection* cNetworkConnection::Instance()
{
    {
        // Released before the singleton mutex is taken, so the two are never nested here.
        std::lock_guard<std::mutex> locker(mAllowInstanceMutex);
        if (!mAllowInstanceOf) {
            TRACE_ERR("Network Connection access after destruction");
            return nullptr;
        }
    }
    if (cNetworkConnection* instance = mNetworkConnection.load())
        return instance;
    std::lock_guard<std::mutex> locker(mSingletonMutex);
    // Looked at again under the mutex, since another caller may have created the instance between
    // the first load and the lock.
    if (cNetworkConnection* instance = mNetworkConnection.load())
        return instance;
    if (!OnMainThread()) {
        TRACE_ERR("Attempting to create instance on non-main thread");
        return nullptr;
    }
    auto* instance = new cNetworkConnection;
    mNetworkConnection.store(instance);
    SetNetworkConnection(instance);
    return instance;
}

void cNetworkConnection::DeleteInstance()
{
    if (!OnMainThread()) {
        TRACE_ERR("Attempting to delete instance on non-main thread");
        return;
    }
    cNetworkConnection* instance = nullptr;
    {
        std::lock_guard<std::mutex> locker(mSingletonMutex);
        instance = mNetworkConnection.load();
        if (!instance)
            return;
        // Left alone when SetNetworkConnection has pointed the free functions at some other
        // object.
        if (gFreeFunctionNetwork.load() == instance)
            SetNetworkConnection(nullptr);
        // The singleton pointer is still set while the threads wind down, so code on them that
        // calls Instance gets it from the unlocked load and does not block on the mutex held here.
        instance->Uninitialise();
        mNetworkConnection.store(nullptr);
    }
    delete instance;
}

// DeleteInstance does not touch this flag. Unless it is set to false, a later Instance call on the
// main thread builds a fresh object.
void cNetworkConnection::AllowInstanceOf(bool allow)
{
    std::lock_guard<std::mutex> locker(mAllowInstanceMutex);
    mAllowInstanceOf = allow;
}

// ----------------------------------------------------------------- watchdog

void cNetworkConnection::InitialiseLostComms(bool runTimers)
{
    // Makes the sender and the receiver together under one lock, so other methods see both or
    // neither. If either exists already, nothing is changed.
    if (!OnMainThread()) {
        TRACE_ERR("Must be called on main thread");
        return;
    }
    std::lock_guard<std::mutex> locker(mLostCommsMutex);
    if (mLostCommsSender || mLostCommsReceiver) {
        TRACE_ERR("Inconsistent state");
        return;
    }
    mLostCommsSender = new cLostCommsSenderController(runTimers);
    mLostCommsReceiver = new cLostCommsReceiverController(runTimers);
    connect(mLostCommsReceiver, &cLostCommsReceiverController::UnitLowTTLWarning, this,
            &cNetworkConnection::UnitLowTTLWarning);
}

// Detaches both pointers under the mutex, then deletes the objects outside it. From the detachment
// on, registrations, closes and keep-alives find null and do nothing; a second call is harmless.
void cNetworkConnection::UninitialiseLostComms()
{
    if (!OnMainThread()) {
        TRACE_ERR("Must be called on main thread");
        return;
    }
    cLostCommsReceiverController* receiver = nullptr;
    cLostCommsSenderController* sender = nullptr;
    {
        std::lock_guard<std::mutex> locker(mLostCommsMutex);
        receiver = mLostCommsReceiver;
        sender = mLostCommsSender;
        mLostCommsReceiver = nullptr;
        mLostCommsSender = nullptr;
    }
    if (bool(receiver) != bool(sender))
        TRACE_ERR("Inconsistent state: %s,  %s", receiver ? "Reciever Present" : "Reciever Null",
                  sender ? "Sender Present" : "Sender Null");
    // Joined outside the mutex: a loss being torn down on the receiver
    // thread tells the watchdog under it.
    delete receiver;
    delete sender;
}

// The step runs outside the mutex, which is not recursive: a step that led to TellLostCommsClosed
// would otherwise deadlock. The caller must therefore not let it overlap with
// UninitialiseLostComms.
void cNetworkConnection::StepLostCommsSender()
{
    cLostCommsSenderController* sender = nullptr;
    {
        std::lock_guard<std::mutex> locker(mLostCommsMutex);
        sender = mLostCommsSender;
    }
    if (sender)
        sender->StepNow();
}

// Steps outside the mutex for the same reason as the sender, with the same duty on the caller.
void cNetworkConnection::StepLostCommsReceiver()
{
    cLostCommsReceiverController* receiver = nullptr;
    {
        std::lock_guard<std::mutex> locker(mLostCommsMutex);
        receiver = mLostCommsReceiver;
    }
    if (receiver)
        receiver->StepNow();
}

// Only the receiver gets the serial. LostCommsForConnectionID takes one too, to tell the watched
// connection from a later holder of the id.
void cNetworkConnection::RegisterConnectionWithLostComms(UWORD connectionId, unsigned long long serial)
{
    std::lock_guard<std::mutex> locker(mLostCommsMutex);
    if (mLostCommsSender)
        mLostCommsSender->NewUDPConnection(connectionId);
    if (mLostCommsReceiver)
        mLostCommsReceiver->NewUDPConnection(connectionId, serial);
}

// DisconnectAtIndex calls this with the table mutex held, so the watchdog mutex is the inner one
// of the two: never take the table mutex while holding it.
void cNetworkConnection::TellLostCommsClosed(UWORD connectionId)
{
    std::lock_guard<std::mutex> locker(mLostCommsMutex);
    if (mLostCommsReceiver)
        mLostCommsReceiver->ConnectionClosed(connectionId);
    if (mLostCommsSender)
        mLostCommsSender->ConnectionClosed(connectionId);
}

// The first byte selects the kind of utility message, and keep-alive is the one kind handled;
// further bytes are ignored.
void cNetworkConnection::UtilityMessageReceived(const UBYTE* payload, int length,
                                                UWORD connectionId)
{
    // Must come before payload[0] is read.
    if (length <= 0) {
        TRACE_ERR("Empty utility payload on connection %d ignored", int(connectionId));
        return;
    }
    if (payload[0] != UTILITY_KEEP_ALIVE) {
        TRACE_ERR("Unknown Util Message Received Byte[0] %d", int(payload[0]));
        return;
    }
    std::lock_guard<std::mutex> locker(mLostCommsMutex);
    if (mLostCommsReceiver)
        mLostCommsReceiver->ReceivedMessage(connectionId);
}

// -------------------------------------------------------------- connections

UWORD cNetworkConnection::AcquireNextAvaiableConnectionID()
{
    // Hands out the lowest free slot, so ids come back quickly: with 1 and 3 taken the next is 2,
    // and once 2 is released the next caller gets 2 again. The slot is reserved but its controller
    // pointer stays null until SetConnectionThreadAtIndex.
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    for (int i = 0; i < MAX_CONNECTIONS; ++i) {
        if (!mAllocated[i]) {
            mAllocated[i] = 1;
            ++mNumberOfConnections;
            // Emitted with the table mutex held. A directly connected slot may call back into the
            // table on this thread because the mutex is recursive.
            emit NumberOfConnectionsChanged(mNumberOfConnections);
            return UWORD(i + 1);
        }
    }
    TRACE_ERR("All availible connections are in use");
    return INVALID_CONNECTION;
}

// Frees the slot but does not delete the controller; the caller still owns it and must have kept
// its pointer.
void cNetworkConnection::ReleaseConnectionID(UWORD connectionId)
{
    if (!IsTableId(connectionId))
        return;
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    const int index = connectionId - 1;
    // Makes a second release a no-op, so the count cannot be lowered twice for one connection.
    if (!mAllocated[index])
        return;
    mAllocated[index] = 0;
    mConnections[index] = nullptr;
    --mNumberOfConnections;
    emit NumberOfConnectionsChanged(mNumberOfConnections);
}

// Only a controller in an unreserved slot is wrong. A reserved slot without a controller is normal
// while an outgoing attempt is under way.
void cNetworkConnection::CheckSlotConsistency(UWORD index)
{
    if (mConnections[index] && !mAllocated[index])
        TRACE_ERR("Inconsistent state");
}

void cNetworkConnection::SetConnectionThreadAtIndex(cConnectionThreadControllerBase* controller,
                                                    UWORD index)
{
    // Takes a slot index, not an id: callers pass id - 1.
    if (index >= MAX_CONNECTIONS)
        return;
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    mConnections[index] = controller;
    CheckSlotConsistency(index);
}

// The spacing is applied when a host is looked up, so a change also affects failures already
// recorded.
void cNetworkConnection::SetOutgoingAttemptSpacing(std::chrono::milliseconds spacing)
{
    std::lock_guard<std::mutex> locker(mFailedAttemptsMutex);
    mAttemptSpacing = spacing;
}

// Tells whether the host's last failed attempt began less than the spacing ago. The time runs from
// the start of the attempt: with a spacing of 5000 ms, one that fails after 3000 ms blocks the
// host for 2000 ms more, and one that took 6000 ms does not block it at all. Expired entries of
// all hosts are dropped on the way, which keeps the map small.
bool cNetworkConnection::IsHeldOff(const std::string& hostName)
{
    std::lock_guard<std::mutex> locker(mFailedAttemptsMutex);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = mFailedAttempts.begin(); it != mFailedAttempts.end();) {
        // With >=, a spacing of zero holds nothing off.
        if (now - it->second >= mAttemptSpacing)
            it = mFailedAttempts.erase(it);
        else
            ++it;
    }
    return mFailedAttempts.count(hostName) != 0;
}

// Keeps two records: the start time, which IsHeldOff expires, and the cause, which outlives the
// hold-off so that GetLastConnectFailure can still report it.
void cNetworkConnection::RecordFailedAttempt(const std::string& hostName,
                                             std::chrono::steady_clock::time_point started, const char* cause)
{
    std::lock_guard<std::mutex> locker(mFailedAttemptsMutex);
    mFailedAttempts[hostName] = started;
    // A host that fails again is the youngest again.
    ForgetFailureCause(hostName);
    // The oldest cause is at the front and goes first. The host's own earlier entry is already
    // out, so a repeated failure in a full list pushes out no other host.
    if (mFailureCauses.size() >= MAX_FAILURE_CAUSES)
        mFailureCauses.erase(mFailureCauses.begin());
    mFailureCauses.emplace_back(hostName, cause);
}

// The caller must hold the failed-attempts mutex; it is not recursive, so it cannot be locked
// again here.
void cNetworkConnection::ForgetFailureCause(const std::string& hostName)
{
    mFailureCauses.erase(std::remove_if(mFailureCauses.begin(), mFailureCauses.end(),
                                        [&hostName](const auto& entry) { return entry.first == hostName; }),
                         mFailureCauses.end());
}

// An empty result means nothing is remembered: the host has not failed, has connected since, or
// was pushed out by newer failures.
std::string cNetworkConnection::GetLastConnectFailure(const std::string& hostName)
{
    std::lock_guard<std::mutex> locker(mFailedAttemptsMutex);
    for (const auto& entry : mFailureCauses)
        if (entry.first == hostName)
            return entry.second;
    return std::string();
}

UWORD cNetworkConnection::OutgoingRemoteConnection(const std::string& hostName, unsigned long long* serial)
{
    // Blocks the calling thread until the attempt has succeeded, failed or been aborted. The
    // serial stays 0 unless a connection was made.
    if (serial)
        *serial = 0;
    // Untraced: the failure that started the hold-off was traced.
    if (IsHeldOff(hostName))
        return INVALID_CONNECTION;
    const auto started = std::chrono::steady_clock::now();
    const UWORD id = AcquireNextAvaiableConnectionID();
    if (id == INVALID_CONNECTION) {
        TRACE_DIAG("Outgoing Remote Connection rejected: \"%s\"", hostName.c_str());
        return INVALID_CONNECTION;
    }
    TRACE_DIAG("Outgoing Remote Connection: %d - \"%s\"", int(id), hostName.c_str());
    ++mOutgoingAttempts;
    auto* controller = new cClientConnectionThreadController(id, hostName, mTCPPort);
    // Connected before Start, so that an early report from the thread is not missed.
    connect(controller, &cConnectionThreadControllerBase::ConnectionThreadDisconnected, this,
            &cNetworkConnection::ConnectionThreadHasDisconnected);
    controller->Start();
    {
        // Published so that AbortPendingClientConnection can reach the attempt from another thread
        // while this one waits.
        std::lock_guard<std::mutex> locker(mPendingMutex);
        if (mPendingClient)
            TRACE_ERR("Pending thread already set");
        mPendingClient = controller;
    }
    // When the time limit passes, the attempt is aborted and then waited for without a limit,
    // because the result may only be read, and the controller deleted, once the attempt is over.
    if (!controller->WaitForSocketAttemptingConnection(static_cast<unsigned long>(mConnectTimeoutMs.load()))) {
        AbortPendingClientConnection();
        controller->WaitForSocketAttemptingConnection();
    }
    {
        // Cleared before the controller can be deleted below. An abort in progress holds this
        // mutex, so it finishes first.
        std::lock_guard<std::mutex> locker(mPendingMutex);
        mPendingClient = nullptr;
    }

    if (controller->IsSocketConnected()) {
        {
            std::lock_guard<std::mutex> locker(mFailedAttemptsMutex);
            ForgetFailureCause(hostName);
        }
        // The controller was created on the calling thread, and a QObject can only be moved away
        // from the thread it lives on, so the move has to happen here.
        if (const QCoreApplication* app = QCoreApplication::instance())
            controller->moveToThread(app->thread());
        // Read before the controller enters the table: from then on another thread may end the
        // connection and delete it.
        if (serial)
            *serial = controller->GetSerial();
        // Entered only once connected, so a lookup by host name does not find an attempt still
        // under way.
        SetConnectionThreadAtIndex(controller, UWORD(id - 1));
        return id;
    }

    // Both values are fetched now because they are needed again after the controller is deleted.
    const int code = controller->GetSocketErrorValue();
    const bool resolved = controller->DidHostNameResolve();
    TRACE_DIAG("Unsuccessful Connection: %d, Code: %d (%s), Resolved: %s - \"%s\"", int(id), code,
               ConnectFailureText(code, resolved), resolved ? "True" : "False", hostName.c_str());
    disconnect(controller, &cConnectionThreadControllerBase::ConnectionThreadDisconnected, this,
               &cNetworkConnection::ConnectionThreadHasDisconnected);
    controller->DontRegisterForLostComms();
    // Before the id is released: afterwards the id may belong to a new connection, and the
    // watchdog would drop that one instead.
    TellLostCommsClosed(id);
    ReleaseConnectionID(id);
    delete controller;
    // Passes the time the attempt began, which is what the hold-off counts from.
    RecordFailedAttempt(hostName, started, ConnectFailureText(code, resolved));
    return INVALID_CONNECTION;
}

// False means that no id was free and the descriptor was not handed on. True means only that the
// connection's thread was started. The server pointer serves as a tag for DisconnectIncomingFrom.
bool cNetworkConnection::IncomingRemoteConnection(qintptr socketDescriptor, const void* server)
{
    TRACE_DIAG("Incoming Remote Connection");
    const UWORD id = AcquireNextAvaiableConnectionID();
    if (id == INVALID_CONNECTION)
        return false;
    auto* controller = new cServerConnectionThreadController(id, socketDescriptor, mUDPBasePort, server);
    connect(controller, &cConnectionThreadControllerBase::ConnectionThreadDisconnected, this,
            &cNetworkConnection::ConnectionThreadHasDisconnected);
    if (const QCoreApplication* app = QCoreApplication::instance())
        if (controller->thread() != app->thread())
            controller->moveToThread(app->thread());
    // In the table before its thread starts: the peer's first frame can be
    // read and answered at once, and an answer to a connection missing from
    // the table is dropped.
    SetConnectionThreadAtIndex(controller, UWORD(id - 1));
    controller->Start();
    return true;
}

// Compares the names exactly, so two spellings of one host count as two hosts. Reserved slots
// without a controller are skipped, and with several matches the lowest id wins.
UWORD cNetworkConnection::GetConnectionIDFromHostName(const std::string& hostName)
{
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        if (mConnections[i] && mConnections[i]->GetHostName() == hostName)
            return UWORD(i + 1);
    return INVALID_CONNECTION;
}

// An id out of range and an empty slot both give an empty string.
std::string cNetworkConnection::GetHostNameFromConnectionID(UWORD connectionId)
{
    if (!IsTableId(connectionId))
        return std::string();
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    cConnectionThreadControllerBase* controller = mConnections[connectionId - 1];
    return controller ? controller->GetHostName() : std::string();
}

std::string cNetworkConnection::GetHostStringFromConnectionID(UWORD connectionId)
{
    if (!IsTableId(connectionId))
        return std::string();
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    cConnectionThreadControllerBase* controller = mConnections[connectionId - 1];
    return controller ? controller->GetHostDescription() : std::string();
}

// The mutex is held across the lookup and the use of the slot, so the controller cannot be deleted
// in between; the nested lock works because it is recursive. An unknown host gives a null address.
QHostAddress cNetworkConnection::GetRemoteAddressFromHostName(const std::string& hostName)
{
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    const UWORD id = GetConnectionIDFromHostName(hostName);
    return id == INVALID_CONNECTION ? QHostAddress() : mConnections[id - 1]->GetRemoteAddress();
}

// Takes no lock and returns the bare pointer. DisconnectAtIndex deletes that object, so the caller
// must itself make sure the connection does not end during use.
cConnectionThreadControllerBase* cNetworkConnection::GetConnectionThreadFromConnectionID(
    UWORD connectionId)
{
    return IsTableId(connectionId) ? mConnections[connectionId - 1] : nullptr;
}

// Counts reserved ids, so outgoing attempts that are still connecting are included.
UBYTE cNetworkConnection::GetNumberOfConnections()
{
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    return mNumberOfConnections;
}

// Addresses whichever connection holds the id now, and silently drops the message if there is
// none. An answer meant for one particular connection belongs in SendNetworkMessageOnConnection.
// The lock keeps the controller alive during the call.
void cNetworkConnection::SendNetworkMessage(const cTBNetMessage& message)
{
    if (!IsTableId(message.mConnectionId))
        return;
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    if (cConnectionThreadControllerBase* controller = mConnections[message.mConnectionId - 1])
        controller->SendNetworkMessage(message);
}

bool cNetworkConnection::GetTransmitBacklog(UWORD connectionId, sTransmitBacklog& backlog)
{
    if (!IsTableId(connectionId))
        return false;
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    cConnectionThreadControllerBase* controller = mConnections[connectionId - 1];
    return controller && controller->GetTransmitBacklog(backlog);
}

// On false the serial argument is left unchanged.
bool cNetworkConnection::GetConnectionSerial(UWORD connectionId, unsigned long long& serial)
{
    if (!IsTableId(connectionId))
        return false;
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    cConnectionThreadControllerBase* controller = mConnections[connectionId - 1];
    if (!controller)
        return false;
    serial = controller->GetSerial();
    return true;
}

// Checks the serial and sends under one lock, so the id cannot change hands in between. If id 3
// had serial 41 and was reissued with serial 42, a late answer for 41 returns false and never
// reaches the newcomer. True means handed to the controller, not delivered.
bool cNetworkConnection::SendNetworkMessageOnConnection(const cTBNetMessage& message, unsigned long long serial)
{
    if (!IsTableId(message.mConnectionId))
        return false;
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    cConnectionThreadControllerBase* controller = mConnections[message.mConnectionId - 1];
    if (!controller || controller->GetSerial() != serial)
        return false;
    controller->SendNetworkMessage(message);
    return true;
}

void cNetworkConnection::FlushDeferredSends()
{
    // One list per thread, so it needs no lock, and it keeps its capacity from call to call.
    static thread_local std::vector<UWORD> ids;
    cConnectionBaseQt::TakeDeferredSends(ids);
    if (ids.empty())
        return;
    // Looked up by id: a connection that closed since its frame was queued
    // is simply not found (its frames went with it).
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    for (UWORD id : ids)
        if (IsTableId(id))
            if (cConnectionThreadControllerBase* controller = mConnections[id - 1])
                controller->KickTransmit();
}

void cNetworkConnection::ResumeReading(UWORD connectionId)
{
    if (!IsTableId(connectionId))
        return;
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    if (cConnectionThreadControllerBase* controller = mConnections[connectionId - 1])
        controller->ResumeReading();
}

void cNetworkConnection::SendNetworkDatagramMessage(const cTBNetMessage& message)
{
    if (!IsTableId(message.mConnectionId))
        return;
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    if (cConnectionThreadControllerBase* controller = mConnections[message.mConnectionId - 1])
        controller->SendNetworkDatagramMessage(message);
}

void cNetworkConnection::SendNetworkDatagramMessage(const UBYTE* payload, UWORD length,
                                                    UWORD connectionId)
{
    if (!IsTableId(connectionId))
        return;
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    if (cConnectionThreadControllerBase* controller = mConnections[connectionId - 1])
        controller->SendNetworkDatagramMessage(payload, length);
}

// ---------------------------------------------------------------- tear-down

void cNetworkConnection::ConnectionThreadHasDisconnected(UWORD ConnectionID, unsigned long long Serial)
{
    // Runs on a report from the controller itself, so it does not delete it here but queues the
    // end.
    if (!IsTableId(ConnectionID))
        return;
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    cConnectionThreadControllerBase* controller = mConnections[ConnectionID - 1];
    // A report of a connection that ended another way meanwhile: the id
    // may be another connection's already.
    if (!controller || controller->GetSerial() != Serial)
        return;
    // One report is enough; a further one would queue a second end for the same connection.
    disconnect(controller, &cConnectionThreadControllerBase::ConnectionThreadDisconnected, this,
               &cNetworkConnection::ConnectionThreadHasDisconnected);
    emit CallDisconnectConnectionSignal(UWORD(ConnectionID - 1), Serial);
}

// Time has passed since the request was queued. If two requests were queued for one connection,
// the second finds an empty slot or another serial and does nothing.
void cNetworkConnection::DisconnectConnectionSlot(UWORD Index, unsigned long long Serial)
{
    if (Index >= MAX_CONNECTIONS)
        return;
    // Checked and ended under the same locks, so that the id cannot go to
    // another connection in between.
    cSyscallPollLocker dispatch;
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    cConnectionThreadControllerBase* controller = mConnections[Index];
    if (!controller || controller->GetSerial() != Serial)
        return;
    DisconnectAtIndex(Index, false);
}

// Ends the connection in a slot whatever its serial, so callers check the serial first. The order
// matters: the watchdog, the listeners and the router hear of the end while the id is still
// reserved and the controller alive; only then is the id released and the controller deleted.
void cNetworkConnection::DisconnectAtIndex(UWORD Index, bool LostComms)
{
    if (Index >= MAX_CONNECTIONS)
        return;
    const UWORD id = UWORD(Index + 1);
    cSyscallPollLocker dispatch;
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    // Done even when the slot turns out to be empty, so the watchdog stops watching the id either
    // way.
    TellLostCommsClosed(id);
    cConnectionThreadControllerBase* controller = mConnections[Index];
    if (!controller)
        return;
    const int error = controller->GetSocketError();
    emit ConnectionDisconnected(id, controller->GetHostName(), controller->WasSocketErrorReported(),
                                QAbstractSocket::SocketError(error));
    // Must precede the release, so that the router settles what belongs to this id before a new
    // connection can receive it.
    if (gRegistryRouter)
        gRegistryRouter->ConnectionTerminated(id, LostComms, controller->GetSerial());
    ReleaseConnectionID(id);
    CheckSlotConsistency(Index);
    // Still under the table mutex: a lookup that holds the mutex never sees a deleted controller.
    delete controller;
}

// Ends a connection the watchdog has given up on. A serial of 0 skips the identity check and ends
// whichever connection holds the id.
void cNetworkConnection::LostCommsForConnectionID(UWORD connectionId, unsigned long long serial)
{
    if (!IsTableId(connectionId))
        return;
    std::string hostName;
    {
        cSyscallPollLocker dispatch;
        std::lock_guard<std::recursive_mutex> locker(mTableMutex);
        cConnectionThreadControllerBase* controller = mConnections[connectionId - 1];
        if (!controller)
            return;
        // The watched connection ended and its id went on before the
        // watchdog heard of the end: the newcomer is not the one lost.
        if (serial != 0 && controller->GetSerial() != serial) {
            TRACE_DIAG("Lost comms of ended connection %d ignored", int(connectionId));
            return;
        }
        // Copied now, because the emit below deletes the controller before it returns.
        hostName = controller->GetHostName();
        controller->SetHasLostComms(true);
        emit DisconnectAtIndexRightNow(UWORD(connectionId - 1), true);
    }
    // Sent after the locks are released, so a receiver is free to open a new connection. The id
    // may already be in use again by then; the host name tells which peer was lost.
    emit LostComms(connectionId, hostName);
}

void cNetworkConnection::DisconnectFromHost(const std::string& hostName)
{
    // Frames queued before the request go out before the connection ends.
    FlushDeferredSends();
    {
        std::lock_guard<std::recursive_mutex> locker(mTableMutex);
        const UWORD id = GetConnectionIDFromHostName(hostName);
        if (IsTableId(id)) {
            if (cConnectionThreadControllerBase* controller = mConnections[id - 1]) {
                // Only queues the end; the connection is still in the table when this returns.
                emit CallDisconnectConnectionSignal(UWORD(id - 1), controller->GetSerial());
                return;
            }
        }
    }
    TRACE_ERR("Cannot find connection for host: %s", hostName.c_str());
}

void cNetworkConnection::DisconnectConnectionID(UWORD connectionId)
{
    // Frames queued before the request go out before the connection ends.
    FlushDeferredSends();
    if (!IsTableId(connectionId))
        return;
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    if (cConnectionThreadControllerBase* controller = mConnections[connectionId - 1])
        emit CallDisconnectConnectionSignal(UWORD(connectionId - 1), controller->GetSerial());
}

// Like the version without a serial, but does nothing if the id has passed to another connection
// in the meantime.
void cNetworkConnection::DisconnectConnectionID(UWORD connectionId, unsigned long long serial)
{
    FlushDeferredSends();
    if (!IsTableId(connectionId))
        return;
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    cConnectionThreadControllerBase* controller = mConnections[connectionId - 1];
    if (controller && controller->GetSerial() == serial)
        emit CallDisconnectConnectionSignal(UWORD(connectionId - 1), serial);
}

// Ends the connections that were accepted for one server. The pointer is only compared, never
// followed.
void cNetworkConnection::DisconnectIncomingFrom(const void* server)
{
    if (!server)
        return;
    if (!OnMainThread()) {
        TRACE_ERR("Server connections can only be ended on the main thread");
        return;
    }
    // Frames queued before the end go out before it.
    FlushDeferredSends();
    // At once rather than queued: the server's ids may be taken by other
    // connections before a queued end would run.
    cSyscallPollLocker dispatch;
    std::lock_guard<std::recursive_mutex> locker(mTableMutex);
    for (int i = 0; i < MAX_CONNECTIONS; ++i) {
        // The cast gives null for empty slots and for outgoing connections, so both are passed
        // over.
        const auto* incoming = qobject_cast<cServerConnectionThreadController*>(mConnections[i]);
        if (incoming && incoming->GetServer() == server)
            DisconnectAtIndex(UWORD(i), false);
    }
}

// The mutex is held during the call so that OutgoingRemoteConnection cannot go on to delete the
// controller meanwhile. Without a pending attempt this does nothing.
void cNetworkConnection::AbortPendingClientConnection()
{
    std::lock_guard<std::mutex> locker(mPendingMutex);
    if (mPendingClient)
        mPendingClient->AbortPendingConnectionAttempt();
}

// Ends everything at shutdown in two passes. The first empties the table and asks every thread to
// quit, so they wind down side by side; the second waits for them and deletes them. Unlike
// DisconnectAtIndex it tells neither the listeners, the router nor the watchdog of each end.
void cNetworkConnection::Uninitialise()
{
    std::vector<cConnectionThreadControllerBase*> ending;
    {
        std::lock_guard<std::recursive_mutex> locker(mTableMutex);
        for (int i = 0; i < MAX_CONNECTIONS; ++i) {
            if (cConnectionThreadControllerBase* controller = mConnections[i]) {
                ReleaseConnectionID(UWORD(i + 1));
                controller->Quit();
                ending.push_back(controller);
            }
        }
    }
    // Waits without the table mutex: a connection thread that needs the mutex to finish its work
    // could otherwise never end.
    for (cConnectionThreadControllerBase* controller : ending) {
        controller->Wait();
        delete controller;
    }
}

// ----------------------------------------------------------- free functions

void SetNetworkConnection(cNetworkConnection* instance)
{
    gFreeFunctionNetwork.store(instance);
}

void NetworkInitialise()
{
    // Called for its side effect: Instance also installs the object for the free functions. The
    // first call has to be on the main thread.
    cNetworkConnection::Instance();
}

// Reuses an open connection or else opens one, which can block for the connect timeout. The serial
// is non-zero only if this call opened the connection, so 0 with a valid id means it was already
// there.
UWORD NetworkFindConnection(const char* hostName, unsigned long long* openedSerial)
{
    if (openedSerial)
        *openedSerial = 0;
    cNetworkConnection* network = gFreeFunctionNetwork.load();
    if (!network || !hostName)
        return INVALID_CONNECTION;
    const std::string host(hostName);
    const UWORD id = network->GetConnectionIDFromHostName(host);
    return id != INVALID_CONNECTION ? id : network->OutgoingRemoteConnection(host, openedSerial);
}

// No value means there is no network; an empty string means the network does not know the id.
std::optional<std::string> NetworkGetHostNameFromConnId(UWORD connectionId)
{
    cNetworkConnection* network = gFreeFunctionNetwork.load();
    if (!network)
        return std::nullopt;
    return network->GetHostNameFromConnectionID(connectionId);
}

void NetworkDisconnectConnection(UWORD connectionId, unsigned long long serial)
{
    if (cNetworkConnection* network = gFreeFunctionNetwork.load())
        network->DisconnectConnectionID(connectionId, serial);
}

UBYTE NetworkGetNumberOfConnections()
{
    cNetworkConnection* network = gFreeFunctionNetwork.load();
    return network ? network->GetNumberOfConnections() : 0;
}

void SendNetworkMessage(const cTBNetMessage& message)
{
    if (cNetworkConnection* network = gFreeFunctionNetwork.load())
        network->SendNetworkMessage(message);
}

std::optional<sTransmitBacklog> NetworkGetTransmitBacklog(UWORD connectionId)
{
    cNetworkConnection* network = gFreeFunctionNetwork.load();
    sTransmitBacklog backlog;
    if (!network || !network->GetTransmitBacklog(connectionId, backlog))
        return std::nullopt;
    return backlog;
}

std::optional<unsigned long long> NetworkGetConnectionSerial(UWORD connectionId)
{
    cNetworkConnection* network = gFreeFunctionNetwork.load();
    unsigned long long serial = 0;
    if (!network || !network->GetConnectionSerial(connectionId, serial))
        return std::nullopt;
    return serial;
}

bool SendNetworkMessageOnConnection(const cTBNetMessage& message, unsigned long long serial)
{
    cNetworkConnection* network = gFreeFunctionNetwork.load();
    return network && network->SendNetworkMessageOnConnection(message, serial);
}

// The listeners are kept by cConnectionBaseQt, not by the network object, so this works without an
// instance. The returned number is what the removal takes.
int NetworkAddTransmitDrainedListener(std::function<void(UWORD connectionId)> listener)
{
    return cConnectionBaseQt::AddTransmitDrainedListener(std::move(listener));
}

void NetworkRemoveTransmitDrainedListener(int listenerId)
{
    cConnectionBaseQt::RemoveTransmitDrainedListener(listenerId);
}

void SendNetworkDatagramMessage(const cTBNetMessage& message)
{
    if (cNetworkConnection* network = gFreeFunctionNetwork.load())
        network->SendNetworkDatagramMessage(message);
}

void NetworkBeginDeferredSends()
{
    cConnectionBaseQt::BeginDeferringSends();
}

// Sends what was deferred without leaving deferred mode.
void NetworkFlushDeferredSends()
{
    if (cNetworkConnection* network = gFreeFunctionNetwork.load()) {
        network->FlushDeferredSends();
    } else {
        // With no network there is nobody to send through, so the waiting ids are taken and thrown
        // away rather than left for a later flush.
        std::vector<UWORD> dropped;
        cConnectionBaseQt::TakeDeferredSends(dropped);
    }
}

void NetworkResumeReading(UWORD connectionId)
{
    if (cNetworkConnection* network = gFreeFunctionNetwork.load())
        network->ResumeReading(connectionId);
}

// Flushes before deferring ends, so that frames already queued are sent rather than left waiting.
void NetworkEndDeferredSends()
{
    NetworkFlushDeferredSends();
    cConnectionBaseQt::EndDeferringSends();
}
