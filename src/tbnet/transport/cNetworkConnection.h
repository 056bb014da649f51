#pragma once
// The process's table of TBNet connections to other processes: ids 1 to 20,
// one connection thread each. Opens outgoing connections on demand (a find
// of "host/object"), takes over incoming ones from the server, routes every
// outgoing message and datagram to the connection its ConnectionId names,
// and tears a connection down when its thread reports the end, when asked,
// or when the keep-alive watchdog gives it up. Owns the watchdog pair.
//
// A singleton made on the main thread (Instance) and removed there
// (DeleteInstance) after the syscall thread has stopped.
//
// Locks, in order: dispatch lock, connection-table mutex (recursive), then a
// worker's own mutexes and a connection's transmit-queue mutex. The
// lost-communications mutex and the pending-attempt mutex are taken alone,
// except the lost-communications mutex under the table mutex when an
// attempt fails.

#include "TBNetNetwork.h"
#include "TBNetTypes.h"
#include "cLostCommsSender.h"

#include <mutex>
#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

Q_DECLARE_METATYPE(std::string)

class cTBNetMessage;
class cConnectionThreadControllerBase;
class cClientConnectionThreadController;
class cLostCommsReceiverController;

constexpr quint16 TBNET_DEFAULT_TCP_PORT = 51321;
constexpr quint16 TBNET_DEFAULT_UDP_BASE_PORT = 51324;
// A bounded outgoing attempt: a silent address stalls dispatch this long at most.
constexpr unsigned long OUTGOING_CONNECTION_TIMEOUT_MS = 5000;
// After a failed attempt to a host, finds naming that host are answered "not
// found" at once for this long instead of opening another connection: an
// unreachable address fails in microseconds, and every seeker retrying on
// its own clock would otherwise make a connection thread and three traces
// per find.
constexpr int OUTGOING_ATTEMPT_SPACING_MS = 2000;

class cNetworkConnection : public QObject
{
    Q_OBJECT
public:
    static constexpr int MAX_CONNECTIONS = NUMBER_OF_NETWORK_CONNECTIONS;

    static cNetworkConnection* Instance();
    // The instance if there is one; never makes one.
    static cNetworkConnection* Existing() { return mNetworkConnection.load(); }
    static void DeleteInstance();
    static void AllowInstanceOf(bool allow);

    // runTimers false leaves the watchdog's one-second periods to
    // StepLostCommsSender / StepLostCommsReceiver (tests).
    void InitialiseLostComms(bool runTimers = true);
    void UninitialiseLostComms();
    void StepLostCommsSender();
    void StepLostCommsReceiver();

    // The port outgoing connections connect to, and the base of the
    // accepting side's UDP ports (0: any free port).
    void SetTCPPort(quint16 port) { mTCPPort = port; }
    quint16 GetTCPPort() const { return mTCPPort; }
    void SetUDPBasePort(quint16 port) { mUDPBasePort = port; }
    quint16 GetUDPBasePort() const { return mUDPBasePort; }

    UWORD AcquireNextAvaiableConnectionID();
    // serial, when given, is set to the serial of the connection opened (0
    // on failure).
    virtual UWORD OutgoingRemoteConnection(const std::string& hostName, unsigned long long* serial = nullptr);
    // The hold-off after a failed outgoing attempt (tests shorten it).
    void SetOutgoingAttemptSpacing(std::chrono::milliseconds spacing);
    // Why the last outgoing attempt to host failed, in the words of its
    // trace ("Network unreachable", "Timed out", ...); empty when it has not
    // failed since it last connected. Kept for the last few hosts only.
    std::string GetLastConnectFailure(const std::string& hostName);
    // Outgoing attempts made (a held-off find is not one), for tests.
    int GetOutgoingAttempts() const { return mOutgoingAttempts.load(); }
    // How long one outgoing attempt may wait for TCP (OUTGOING_CONNECTION_TIMEOUT_MS
    // unless a test shortens it).
    void SetOutgoingConnectTimeout(std::chrono::milliseconds timeout) { mConnectTimeoutMs = timeout.count(); }
    // False when the socket is not served (no free id); the caller closes it.
    // server names what accepted it, for DisconnectIncomingFrom.
    bool IncomingRemoteConnection(qintptr socketDescriptor, const void* server = nullptr);
    // Ends now every connection that server accepted, as a peer's close
    // would. Main thread; the caller may hold the dispatch lock.
    void DisconnectIncomingFrom(const void* server);
    void SetConnectionThreadAtIndex(cConnectionThreadControllerBase* controller, UWORD index);
    void ReleaseConnectionID(UWORD connectionId);

    virtual UWORD GetConnectionIDFromHostName(const std::string& hostName);
    virtual std::string GetHostNameFromConnectionID(UWORD connectionId);
    std::string GetHostStringFromConnectionID(UWORD connectionId);
    QHostAddress GetRemoteAddressFromHostName(const std::string& hostName);
    cConnectionThreadControllerBase* GetConnectionThreadFromConnectionID(UWORD connectionId);
    UBYTE GetNumberOfConnections();

    virtual void SendNetworkMessage(const cTBNetMessage& message);
    // See NetworkGetTransmitBacklog and SendNetworkMessageOnConnection.
    bool GetTransmitBacklog(UWORD connectionId, sTransmitBacklog& backlog);
    // See NetworkGetConnectionSerial; false when no connection holds the id.
    virtual bool GetConnectionSerial(UWORD connectionId, unsigned long long& serial);
    bool SendNetworkMessageOnConnection(const cTBNetMessage& message, unsigned long long serial);
    // Wakes the connection threads whose frames the calling thread queued
    // while it deferred wake-ups (cConnectionBaseQt::BeginDeferringSends).
    void FlushDeferredSends();
    // See NetworkResumeReading.
    void ResumeReading(UWORD connectionId);
    virtual void SendNetworkDatagramMessage(const cTBNetMessage& message);
    void SendNetworkDatagramMessage(const UBYTE* payload, UWORD length, UWORD connectionId);
    void UtilityMessageReceived(const UBYTE* payload, int length, UWORD connectionId);

    // Serial: the connection's own (0 from a caller that knows none);
    // the watchdog gives up only the connection it watched.
    void RegisterConnectionWithLostComms(UWORD connectionId, unsigned long long serial);
    // Tears the connection down as lost; with a serial, only while that
    // connection still holds the id.
    void LostCommsForConnectionID(UWORD connectionId, unsigned long long serial = 0);

    // Each ends, queued (after the frames queued before the call), the
    // connection that holds the id (of the host) at the call, never one
    // that gets the id before the end runs. With a serial, only while the
    // connection of that serial holds the id.
    void DisconnectFromHost(const std::string& hostName);
    void DisconnectConnectionID(UWORD connectionId);
    void DisconnectConnectionID(UWORD connectionId, unsigned long long serial);
    void AbortPendingClientConnection();

signals:
    void LostComms(UWORD ConnectionId, std::string HostName);
    void ConnectionDisconnected(UWORD ConnectionId, std::string HostName, bool ErrorOccured,
                                QAbstractSocket::SocketError Error);
    void NumberOfConnectionsChanged(UBYTE NumberOfConnections);
    void UnitLowTTLWarning(UWORD ConnectionId, bool Low);
    void CallDisconnectConnectionSignal(UWORD Index, unsigned long long Serial);
    void DisconnectAtIndexRightNow(UWORD Index, bool LostComms);

public slots:
    // Ends whatever connection holds the index: only for callers that hold
    // the table mutex since they chose it.
    void DisconnectAtIndex(UWORD Index, bool LostComms);
    // Ends the connection at the index if it is still the one of that
    // serial; a queued end of a connection that has gone does nothing.
    void DisconnectConnectionSlot(UWORD Index, unsigned long long Serial);
    void ConnectionThreadHasDisconnected(UWORD ConnectionID, unsigned long long Serial);

protected:
    cNetworkConnection();
    ~cNetworkConnection() override;
    void Uninitialise();

private:
    void CheckSlotConsistency(UWORD index);
    void TellLostCommsClosed(UWORD connectionId);
    // True when host failed less than the spacing ago; forgets older failures.
    bool IsHeldOff(const std::string& hostName);
    // Under the failed-attempts mutex.
    void ForgetFailureCause(const std::string& hostName);
    void RecordFailedAttempt(const std::string& hostName,
                             std::chrono::steady_clock::time_point started, const char* cause);

    cConnectionThreadControllerBase* mConnections[MAX_CONNECTIONS] = {};
    UBYTE mAllocated[MAX_CONNECTIONS] = {};
    UBYTE mNumberOfConnections = 0;
    std::recursive_mutex mTableMutex;

    cLostCommsSenderController* mLostCommsSender = nullptr;
    cLostCommsReceiverController* mLostCommsReceiver = nullptr;
    std::mutex mLostCommsMutex;

    std::mutex mPendingMutex;
    cClientConnectionThreadController* mPendingClient = nullptr;

    // Start of the last failed attempt per host; taken alone.
    std::mutex mFailedAttemptsMutex;
    std::map<std::string, std::chrono::steady_clock::time_point> mFailedAttempts;
    std::chrono::milliseconds mAttemptSpacing{OUTGOING_ATTEMPT_SPACING_MS};
    // The cause of each host's last failed attempt (host, cause), oldest
    // failure first, under the same mutex: the oldest goes when a new host
    // fails with the table full.
    static constexpr size_t MAX_FAILURE_CAUSES = 16;
    std::vector<std::pair<std::string, std::string>> mFailureCauses;
    std::atomic<int> mOutgoingAttempts{0};
    std::atomic<long long> mConnectTimeoutMs{static_cast<long long>(OUTGOING_CONNECTION_TIMEOUT_MS)};

    quint16 mTCPPort = TBNET_DEFAULT_TCP_PORT;
    quint16 mUDPBasePort = TBNET_DEFAULT_UDP_BASE_PORT;

    static std::atomic<cNetworkConnection*> mNetworkConnection;
    static std::mutex mSingletonMutex;
    static bool mAllowInstanceOf;
    static std::mutex mAllowInstanceMutex;
};

// The instance the free functions of TBNetNetwork.h use (null: none).
void SetNetworkConnection(cNetworkConnection* instance);
UBYTE NetworkGetNumberOfConnections();
