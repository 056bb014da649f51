#pragma once
// The accepting side of a TBNet connection: takes over a socket the server
// accepted, answers the peer's Hello by binding its UDP side at the base
// port plus the connection id and naming that port in a HelloAck. The
// connection ends on the peer's Bye, the peer's close or any other
// non-temporary socket error, or a loss of communications.

#include <mutex>
#include "cConnectionThreadWorkerBase.h"

class QTcpSocket;

class cServerConnectionThreadWorker : public cConnectionThreadWorkerBase
{
    Q_OBJECT
public:
    cServerConnectionThreadWorker(UWORD connectionId, qintptr socketDescriptor, quint16 udpBasePort);
    ~cServerConnectionThreadWorker() override;

    std::string GetHostDescription() const override;

public slots:
    void RemoteUDPPortReceived(ushort UDPPort);
    void TCPSocketError(QAbstractSocket::SocketError error);

protected slots:
    void InitOnThread() override;

private:
    qint64 mSocketDescriptor;
    QTcpSocket* mSocket = nullptr;
    mutable std::mutex mDescriptionMutex;
    std::string mDescription;
    quint16 mUDPBasePort;
    bool mSetUp = false;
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
