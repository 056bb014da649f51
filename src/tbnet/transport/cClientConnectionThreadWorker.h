#pragma once
// The connecting side of a TBNet connection: resolves the host text (a
// dotted IPv4 address, or a unit name among the units discovery has
// found), connects to the unit's TBNet port, then sends Hello naming its
// own UDP port and waits for the HelloAck naming the peer's.
//
// The thread that opened the connection (the syscall thread, inside a find)
// waits in WaitForSocketAttemptingConnection until the attempt has ended:
// connected, failed, not resolved, or aborted.

#include "cConnectionThreadWorkerBase.h"

#include <mutex>

#include <climits>
#include <condition_variable>

class QTcpSocket;

class cClientConnectionThreadWorker : public cConnectionThreadWorkerBase
{
    Q_OBJECT
public:
    cClientConnectionThreadWorker(UWORD connectionId, const std::string& hostName, quint16 tcpPort);
    ~cClientConnectionThreadWorker() override;

    bool IsSocketConnected() const;
    // True once the attempt has ended; false when timeoutMs passed first.
    bool WaitForSocketAttemptingConnection(unsigned long timeoutMs = ULONG_MAX);
    int GetSocketErrorValue() const;
    bool DidHostNameResolve() const;

    // Resolves a host text to an IPv4 address: four dotted parts parse
    // directly, anything else is looked up by exact unit name among the
    // found units. Null when it does not resolve.
    static QHostAddress ResolveHostName(const std::string& hostName);

signals:
    void AbortPendingConnectionAttemptRequested();

public slots:
    void TCPSocketConnected();
    void TCPSocketError(QAbstractSocket::SocketError error);
    void RemoteUDPPortReceived(ushort UDPPort);
    void AbortPendingConnectionAttempt();

protected slots:
    void InitOnThread() override;

private:
    void FinishAttempt();

    mutable std::mutex mAttemptMutex;
    std::condition_variable mAttemptCondition;
    bool mFinishedAttempting = false;
    bool mSocketConnected = false;
    int mSocketErrorValue = -2;
    bool mHostNameResolved = false;
    QTcpSocket* mSocket = nullptr;
    quint16 mTCPPort;
};

class cClientConnectionThreadController : public cConnectionThreadControllerBase
{
    Q_OBJECT
public:
    cClientConnectionThreadController(UWORD connectionId, const std::string& hostName,
                                      quint16 tcpPort);
    ~cClientConnectionThreadController() override;

    bool IsSocketConnected() const { return Client()->IsSocketConnected(); }
    bool WaitForSocketAttemptingConnection(unsigned long timeoutMs = ULONG_MAX)
    {
        return Client()->WaitForSocketAttemptingConnection(timeoutMs);
    }
    int GetSocketErrorValue() const { return Client()->GetSocketErrorValue(); }
    bool DidHostNameResolve() const { return Client()->DidHostNameResolve(); }
    // Runs on the connection thread (queued).
    void AbortPendingConnectionAttempt() { emit Client()->AbortPendingConnectionAttemptRequested(); }

private:
    cClientConnectionThreadWorker* Client() const
    {
        return static_cast<cClientConnectionThreadWorker*>(mWorker);
    }
};
