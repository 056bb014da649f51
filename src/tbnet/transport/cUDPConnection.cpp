/*
 * Moves frames between the inherited transmit queue and a UDP socket. SendMessage queues only
 * while a nonzero remote port is set and the connection is open; Transmit then writes each queued
 * frame as one datagram. Incoming datagrams from the known peer go to the inherited
 * MessageReceived; message frames must then be admitted by the registry router, while utility
 * payloads go to cNetworkConnection.
 */
#include "cUDPConnection.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cNetworkConnection.h"
#include "cRegistryRouter.h"

namespace {
// Datagrams carry what the next one replaces (meter levels, streamed
// values), and the network may drop any of them: nothing a user needs is
// lost, so the count is the console's, never a Logs row.
void TraceDroppedFrames(UWORD connectionId, ULONG frames)
{
    TRACE("Connection %d: %lu datagram frames (meter levels and other streamed values, each replaced by the next) "
          "dropped while its messages waited for delivery",
          int(connectionId), static_cast<unsigned long>(frames));
}
} // namespace

cUDPConnection::cUDPConnection(UWORD connectionId, const QHostAddress& remoteAddress,
                               quint16 localPort, const QHostAddress& localAddress)
    : mRemoteAddress(remoteAddress)
{
    mConnectionId = connectionId;
    if (!mSocket.bind(localAddress, localPort)) {
        TRACE_DIAG("UDP Bind on %d Failed. Trying to use ephemeral port", int(localPort));
        // Port 0 lets the system choose, so the number is read back from the socket below instead
        // of being taken from localPort.
        if (!mSocket.bind(localAddress, 0))
            TRACE_ERR("UDP Bind Failed.");
    }
    connect(&mSocket, &QUdpSocket::readyRead, this, &cUDPConnection::ReadPendingDatagrams);
    mLocalPort = mSocket.localPort();
}

cUDPConnection::~cUDPConnection()
{
    UDPDisconnect(mDisconnectedLostComms);
}

void cUDPConnection::SendMessage(const cTBNetMessage& message)
{
    if (mClosed || mRemotePort == 0)
        return;
    AddMessageToTransmitQueue(message);
}

void cUDPConnection::SendMessage(const UBYTE* payload, UWORD length)
{
    if (mClosed || mRemotePort == 0)
        return;
    AddMessageToTransmitQueue(payload, length);
}

void cUDPConnection::SetRemotePortNumber(UWORD port, bool registerForLostComms)
{
    // A nonzero port opens both SendMessage and the sender check in ReadPendingDatagrams, before
    // the id is registered.
    mRemotePort = port;
    if (registerForLostComms)
        if (cNetworkConnection* network = cNetworkConnection::Instance())
            network->RegisterConnectionWithLostComms(mConnectionId, mSerial);
}

void cUDPConnection::UDPDisconnect(bool lostComms)
{
    if (mDisconnected)
        return;
    // mDisconnected makes the close run once, also when the destructor calls again; the atomic
    // mClosed turns away SendMessage on other threads.
    mDisconnected = true;
    mClosed = true;
    mDisconnectedLostComms = lostComms;
    disconnect(&mSocket, &QUdpSocket::readyRead, this, &cUDPConnection::ReadPendingDatagrams);
    if (mSocket.isOpen())
        mSocket.close();
    // Drops since the last trace are still unreported, so the remainder is traced here.
    if (mFramesDropped > mFramesDroppedTraced)
        TraceDroppedFrames(mConnectionId, mFramesDropped - mFramesDroppedTraced);
}

void cUDPConnection::ReadPendingDatagrams()
{
    // Drains the socket, because Qt does not emit readyRead again while an earlier datagram is
    // left unread.
    while (mSocket.hasPendingDatagrams()) {
        const qint64 size = mSocket.pendingDatagramSize();
        // The pending size can be -1, which is raised to 0 before the resize.
        mDatagram.resize(int(qMax<qint64>(size, 0)));
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read = mSocket.readDatagram(mDatagram.data(), mDatagram.size(), &sender, &senderPort);
        if (read < 0)
            return;
        bool senderIsIPv4 = false;
        const quint32 senderIPv4 = sender.toIPv4Address(&senderIsIPv4);
        // Address and port must both match the peer; any other datagram has already been consumed
        // and is skipped without ending the loop.
        if (!senderIsIPv4 || senderIPv4 != mRemoteAddress.toIPv4Address() || mRemotePort == 0
            || senderPort != mRemotePort)
            continue;
        MessageReceived(reinterpret_cast<const UBYTE*>(mDatagram.constData()), ULONG(read));
    }
}

void cUDPConnection::Transmit()
{
    LockTransmitQueue();
    sTransmitItem item;
    while (GetNextTransmitQueueItem(item)) {
        const qint64 sent = mSocket.writeDatagram(reinterpret_cast<const char*>(item.first),
                                                  qint64(item.second), mRemoteAddress, mRemotePort);
        // A failed write returns -1 and so lands here too. Network and temporary errors go
        // untraced, and no frame is retried.
        if (sent < qint64(item.second)) {
            const QAbstractSocket::SocketError error = mSocket.error();
            if (error != QAbstractSocket::NetworkError && error != QAbstractSocket::TemporaryError)
                TRACE_ERR("Error writing datagram %ld %lu %d", long(sent),
                          static_cast<unsigned long>(item.second), int(error));
        }
        // The buffer comes with the queue item and is freed here whether or not the write
        // succeeded.
        delete[] item.first;
        ++mFramesSent;
    }
    UnlockTransmitQueue();
}

void cUDPConnection::TBNetMessageReceived(cTBNetMessage& message)
{
    // A peer sends datagrams as fast as it likes and nothing slows it: past
    // the registry's bound for this connection (the one that holds its TCP
    // reading) the frame is dropped, as the network may drop any datagram.
    if (gRegistryRouter && !gRegistryRouter->AdmitConnectionDatagram(mConnectionId)) {
        ++mFramesDropped;
        // The timer is invalid before the first drop, so that one is traced at once. If 499 more
        // follow within 10 seconds they stay silent, and the next drop after that reports 501 - 1
        // = 500.
        if (!mSinceDropTrace.isValid() || mSinceDropTrace.elapsed() >= DROP_TRACE_INTERVAL_MS) {
            mSinceDropTrace.start();
            TraceDroppedFrames(mConnectionId, mFramesDropped - mFramesDroppedTraced);
            mFramesDroppedTraced = mFramesDropped;
        }
        return;
    }
    DeliverToRegistry(message);
}

void cUDPConnection::CheckDisconnectMessage(UBYTE* payload, UWORD length)
{
    UtilMessageReceived(payload, length);
}

void cUDPConnection::UtilMessageReceived(UBYTE* payload, UWORD length)
{
    if (cNetworkConnection* network = cNetworkConnection::Instance())
        network->UtilityMessageReceived(payload, length, mConnectionId);
}
