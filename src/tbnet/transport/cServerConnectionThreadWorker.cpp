/*
 * Adopts an accepted socket and brings up the two halves of a connection in turn. InitOnThread
 * wraps the descriptor in a QTcpSocket, builds the TCP side on it and starts the Hello timer. The
 * peer's Hello then reaches RemoteUDPPortReceived, which stops the timer, builds the UDP side and
 * acknowledges with its port. A failed adoption, a socket error or a missing Hello emits
 * CallDisconnectedSignal, and the destructor takes both sides down.
 */
#include "cServerConnectionThreadWorker.h"

#include "TBNetTrace.h"
#include "cTCPConnection.h"
#include "cUDPConnection.h"

#include <mutex>
#include <QTcpSocket>
#include <QTimer>

cServerConnectionThreadWorker::cServerConnectionThreadWorker(UWORD connectionId,
                                                             qintptr socketDescriptor,
                                                             quint16 udpBasePort)
    : cConnectionThreadWorkerBase(connectionId)
    , mSocketDescriptor(socketDescriptor)
    , mUDPBasePort(udpBasePort)
{
    SetHostName("ServerSide");
}

cServerConnectionThreadWorker::~cServerConnectionThreadWorker()
{
    const bool lost = GetHasLostComms();
    DestroyTCPConnection(lost);
    DestroyUDPConnection(lost);
    // False when the socket could not be adopted, so no disconnection is traced for a connection
    // that was never announced.
    if (mSetUp)
        TRACE_DIAG("%s Disconnected (TBNet)", GetHostDescription().c_str());
}

// Builds the text from a copy read under the mutex, because InitOnThread writes the description
// while other threads may ask for it. Before that the result is just " - Server Side".
std::string cServerConnectionThreadWorker::GetHostDescription() const
{
    std::lock_guard<std::mutex> locker(mDescriptionMutex);
    return mDescription + " - Server Side";
}

void cServerConnectionThreadWorker::InitOnThread()
{
    // Made here rather than in the constructor: a QObject belongs to the thread that creates it,
    // and a child must live in its parent's thread.
    mSocket = new QTcpSocket(this);
    if (!mSocket->setSocketDescriptor(qintptr(mSocketDescriptor), QAbstractSocket::ConnectedState,
                                      QIODevice::ReadWrite)) {
        RecordSocketError(int(mSocket->error()));
        emit CallDisconnectedSignal();
        return;
    }
    connect(mSocket, &QTcpSocket::errorOccurred, this, &cServerConnectionThreadWorker::TCPSocketError);
    const std::string peer = mSocket->peerAddress().toString().toStdString();
    SetHostName(peer);
    // Turns off Nagle's algorithm, so that small messages leave at once instead of waiting to be
    // merged.
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    {
        std::lock_guard<std::mutex> locker(mDescriptionMutex);
        mDescription = peer;
    }
    mSetUp = true;
    TRACE_DIAG("Connection made from %s (TBNet)", GetHostDescription().c_str());
    auto* tcp = new cTCPConnection(*mSocket, mConnectionId);
    InitTCPConnection(tcp);
    // Direct, so the UDP side is set up and acknowledged before the emit of HelloReceived returns.
    connect(tcp, &cTCPConnection::HelloReceived, this,
            &cServerConnectionThreadWorker::RemoteUDPPortReceived, Qt::DirectConnection);
    mHelloTimer = new QTimer(this);
    mHelloTimer->setSingleShot(true);
    connect(mHelloTimer, &QTimer::timeout, this, &cServerConnectionThreadWorker::HelloTimedOut);
    mHelloTimer->start(HELLO_TIMEOUT_MS);
}

void cServerConnectionThreadWorker::HelloTimedOut()
{
    // Only a Hello that set up the UDP side counts: from then on the
    // watchdog watches the connection.
    if (UDP())
        return;
    TRACE_DIAG("No Hello from %s within %d ms: connection %d closed", GetHostDescription().c_str(),
               HELLO_TIMEOUT_MS, int(mConnectionId));
    emit CallDisconnectedSignal();
}

// Example for the port: base 51324 and connection id 3 bind 51327. A second Hello leaves the UDP
// side made by the first as it is.
void cServerConnectionThreadWorker::RemoteUDPPortReceived(ushort UDPPort)
{
    if (UDP()) {
        TRACE_ERR("Second Hello on connection %d ignored", int(mConnectionId));
        return;
    }
    // Base 0 asks for any free port (tests); otherwise base + id in 16 bits.
    const quint16 port = mUDPBasePort == 0 ? 0 : quint16(mUDPBasePort + mConnectionId);
    if (mHelloTimer)
        mHelloTimer->stop();
    // The datagrams leave from the address the peer connected to (the
    // listening socket may be bound to any), which is where it takes them
    // from. A mapped IPv6 form is bound as the IPv4 address it stands for.
    QHostAddress local = mSocket->localAddress();
    // An IPv6 address without an IPv4 form is kept as it is.
    bool isIPv4 = false;
    const quint32 local4 = local.toIPv4Address(&isIPv4);
    if (isIPv4)
        local = QHostAddress(local4);
    else if (local.isNull())
        local = QHostAddress(QHostAddress::AnyIPv4);
    auto* udp = new cUDPConnection(mConnectionId, mSocket->peerAddress(), port, local);
    InitUDPConnection(udp);
    udp->SetRemotePortNumber(UDPPort, GetRegisterForLostComms());
    // Last, because the ack names the port of the UDP side just made; with base 0 that number can
    // only be read back from it.
    if (cTCPConnection* tcp = TCP())
        tcp->SendHelloAck(udp->GetLocalPortNumber());
}

// Qt reports the peer's close as an error too, so an ordinary close also ends the connection here.
// The TCP side is marked failed before the end is signalled.
void cServerConnectionThreadWorker::TCPSocketError(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::TemporaryError)
        return;
    if (cTCPConnection* tcp = TCP())
        tcp->SetSocketFailed();
    RecordSocketError(int(error));
    emit CallDisconnectedSignal();
}

// ------------------------------------------------------------- controller

cServerConnectionThreadController::cServerConnectionThreadController(UWORD connectionId,
                                                                     qintptr socketDescriptor,
                                                                     quint16 udpBasePort,
                                                                     const void* server)
    : cConnectionThreadControllerBase(
        new cServerConnectionThreadWorker(connectionId, socketDescriptor, udpBasePort),
        QThread::NormalPriority)
    , mServer(server)
{
}

cServerConnectionThreadController::~cServerConnectionThreadController() = default;
