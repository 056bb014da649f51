#pragma once
// The accepting side of a TBNet connection: takes over a socket the server
// accepted, answers the peer's Hello by binding its UDP side at the base
// port plus the connection id and naming that port in a HelloAck. The
// connection ends on the peer's Bye, the peer's close or any other
// non-temporary socket error, a loss of communications, or a Hello that
// did not come within HELLO_TIMEOUT_MS.

#include <mutex>
#include "cConnectionThreadWorkerBase.h"

class QTcpSocket;
class QTimer;

class cServerConnectionThreadWorker : public cConnectionThreadWorkerBase
{
    Q_OBJECT
public:
    // From its acceptance until its Hello a connection holds one of the
    // table's ids but is not watched for lost communications (it has no
    // UDP side yet), so a socket that never says Hello - a port scanner, a
    // client that crashed while connecting - would hold the id for as long
    // as it stays open. A manager says Hello as soon as it is connected;
    // 10 s leaves room for a loaded host or a slow link.
    static constexpr int HELLO_TIMEOUT_MS = 10000;

    cServerConnectionThreadWorker(UWORD connectionId, qintptr socketDescriptor, quint16 udpBasePort);
    ~cServerConnectionThreadWorker() override;

    std::string GetHostDescription() const override;

public slots:
    void RemoteUDPPortReceived(ushort UDPPort);
    void TCPSocketError(QAbstractSocket::SocketError error);
    void HelloTimedOut();

protected slots:
    void InitOnThread() override;

private:
    qint64 mSocketDescriptor;
    QTcpSocket* mSocket = nullptr;
    mutable std::mutex mDescriptionMutex;
    std::string mDescription;
    quint16 mUDPBasePort;
    bool mSetUp = false;
    QTimer* mHelloTimer = nullptr;
};

class cServerConnectionThreadController : public cConnectionThreadControllerBase
{
    Q_OBJECT
public:
    // server: what accepted the socket, kept only to be compared (null: none).
    cServerConnectionThreadController(UWORD connectionId, qintptr socketDescriptor,
                                      quint16 udpBasePort, const void* server = nullptr);
    ~cServerConnectionThreadController() override;

    const void* GetServer() const { return mServer; }

private:
    const void* const mServer;
};
