/*
 * Makes one outgoing TCP attempt on the worker's thread and lets other threads wait for its
 * outcome. InitOnThread resolves the host and starts connecting; a connection, an error, an abort
 * or an unresolved name each end the attempt through FinishAttempt. On success the TCP and UDP
 * sides are created, Hello carries the local UDP port and HelloAck brings the remote one. The
 * result fields are shared with waiting threads, so they are accessed under mAttemptMutex.
 */
#include "cClientConnectionThreadWorker.h"

#include "TBNetTrace.h"
#include "cMultiUnitFinder.h"
#include "cTCPConnection.h"
#include "cUDPConnection.h"

#include <mutex>
#include <QTcpSocket>

cClientConnectionThreadWorker::cClientConnectionThreadWorker(UWORD connectionId,
                                                             const std::string& hostName,
                                                             quint16 tcpPort)
    : cConnectionThreadWorkerBase(connectionId)
    , mTCPPort(tcpPort)
{
    SetHostName(hostName);
    // The signal is emitted from another thread, so the automatic connection queues the slot to
    // the worker's thread, the one that may touch the socket.
    connect(this, &cClientConnectionThreadWorker::AbortPendingConnectionAttemptRequested, this,
            &cClientConnectionThreadWorker::AbortPendingConnectionAttempt);
}

cClientConnectionThreadWorker::~cClientConnectionThreadWorker()
{
    // Wakes a waiter still blocked if the thread ends in mid-attempt.
    FinishAttempt();
    const bool lost = GetHasLostComms();
    DestroyTCPConnection(lost);
    DestroyUDPConnection(lost);
    if (IsSocketConnected())
        TRACE_DIAG("%s Disconnected (TBNet)", GetHostDescription().c_str());
}

QHostAddress cClientConnectionThreadWorker::ResolveHostName(const std::string& hostName)
{
    const QString host = QString::fromStdString(hostName);
    // Counting dots keeps a short form such as "10.1" from being parsed as an address. Text with
    // three dots that is no valid IPv4 address, such as "a.b.c.d", falls through to the unit
    // names.
    if (host.count('.') == 3) {
        QHostAddress address;
        if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    }
    if (gMultiUnitFinder) {
        for (const sUnit& unit : gMultiUnitFinder->GetFoundUnits())
            if (unit.mName == host)
                return unit.mAddress;
    }
    return QHostAddress();
}

void cClientConnectionThreadWorker::InitOnThread()
{
    mSocket = new QTcpSocket(this);
    connect(mSocket, &QTcpSocket::connected, this, &cClientConnectionThreadWorker::TCPSocketConnected);
    connect(mSocket, &QTcpSocket::errorOccurred, this, &cClientConnectionThreadWorker::TCPSocketError);

    const QHostAddress address = ResolveHostName(GetHostName());
    {
        std::lock_guard<std::mutex> locker(mAttemptMutex);
        // Stored before the attempt is finished, so a woken waiter reads the final value.
        mHostNameResolved = !address.isNull();
    }
    if (address.isNull()) {
        FinishAttempt();
        return;
    }
    mSocket->connectToHost(address, mTCPPort, QIODevice::ReadWrite);
}

// May be called repeatedly: once the flag is set, a further call changes nothing.
void cClientConnectionThreadWorker::FinishAttempt()
{
    std::lock_guard<std::mutex> locker(mAttemptMutex);
    mFinishedAttempting = true;
    mAttemptCondition.notify_all();
}

void cClientConnectionThreadWorker::TCPSocketConnected()
{
    {
        std::lock_guard<std::mutex> locker(mAttemptMutex);
        if (mFinishedAttempting) // aborted or failed already
            return;
        mSocketConnected = true;
    }
    TRACE_DIAG("Connection made to %s (TBNet)", GetHostDescription().c_str());
    // Turns off Nagle's algorithm, so small frames are not held back to be merged.
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto* tcp = new cTCPConnection(*mSocket, mConnectionId);
    InitTCPConnection(tcp);
    // A direct connection runs the slot inside the emit, so the remote port is set before the
    // emitter carries on.
    connect(tcp, &cTCPConnection::HelloAckReceived, this,
            &cClientConnectionThreadWorker::RemoteUDPPortReceived, Qt::DirectConnection);
    // Waiters are released once TCP is up, possibly before the UDP side exists or the HelloAck has
    // come.
    FinishAttempt();

    auto* udp = new cUDPConnection(mConnectionId, mSocket->peerAddress(), 0);
    InitUDPConnection(udp);
    tcp->SendHello(udp->GetLocalPortNumber());
}

void cClientConnectionThreadWorker::RemoteUDPPortReceived(ushort UDPPort)
{
    if (cUDPConnection* udp = UDP())
        udp->SetRemotePortNumber(UDPPort, GetRegisterForLostComms());
}

void cClientConnectionThreadWorker::TCPSocketError(QAbstractSocket::SocketError error)
{
    TRACE_DIAG("TCP Connection Failed: \"%s\" -- \"%s\"", mSocket->errorString().toUtf8().constData(),
               GetHostName().c_str());
    bool wasConnected = false;
    {
        std::lock_guard<std::mutex> locker(mAttemptMutex);
        mSocketErrorValue = int(error);
        // Tells a failed attempt, reported only through the stored error, from the loss of a live
        // connection, which is also recorded and signalled as a disconnect.
        wasConnected = mSocketConnected;
    }
    FinishAttempt();
    if (wasConnected) {
        RecordSocketError(int(error));
        if (cTCPConnection* tcp = TCP())
            tcp->SetSocketFailed();
        emit CallDisconnectedSignal();
    }
}

void cClientConnectionThreadWorker::AbortPendingConnectionAttempt()
{
    std::unique_lock<std::mutex> locker(mAttemptMutex);
    // An attempt that has ended is left alone, so a late abort does not cut a live connection.
    if (mFinishedAttempting)
        return;
    // Marked finished first, so the abort's own error report (if any) is
    // not taken for a failure of a live connection.
    mFinishedAttempting = true;
    // abort() can run the error slot synchronously, and that slot locks this non-recursive mutex:
    // holding it here would deadlock.
    locker.unlock();
    if (mSocket)
        mSocket->abort();
    FinishAttempt();
}

bool cClientConnectionThreadWorker::IsSocketConnected() const
{
    std::lock_guard<std::mutex> locker(mAttemptMutex);
    return mSocketConnected;
}

// Not for the worker's own thread: blocking its event loop would keep the attempt from ending.
bool cClientConnectionThreadWorker::WaitForSocketAttemptingConnection(unsigned long timeoutMs)
{
    std::unique_lock<std::mutex> locker(mAttemptMutex);
    // No deadline is computed here, as ULONG_MAX milliseconds could overflow the clock arithmetic.
    if (timeoutMs == ULONG_MAX) {
        mAttemptCondition.wait(locker, [this] { return mFinishedAttempting; });
        return true;
    }
    return mAttemptCondition.wait_for(locker, std::chrono::milliseconds(timeoutMs),
                                      [this] { return mFinishedAttempting; });
}

// Stays at -2 until a socket error is stored; 0 is a real Qt error (connection refused), not
// success.
int cClientConnectionThreadWorker::GetSocketErrorValue() const
{
    std::lock_guard<std::mutex> locker(mAttemptMutex);
    return mSocketErrorValue;
}

bool cClientConnectionThreadWorker::DidHostNameResolve() const
{
    std::lock_guard<std::mutex> locker(mAttemptMutex);
    return mHostNameResolved;
}

// ------------------------------------------------------------- controller

cClientConnectionThreadController::cClientConnectionThreadController(UWORD connectionId,
                                                                     const std::string& hostName,
                                                                     quint16 tcpPort)
    : cConnectionThreadControllerBase(new cClientConnectionThreadWorker(connectionId, hostName, tcpPort),
                                      QThread::LowPriority)
{
}

cClientConnectionThreadController::~cClientConnectionThreadController() = default;
