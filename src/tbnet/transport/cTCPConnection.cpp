#include "cTCPConnection.h"

#include "TBNetTrace.h"
#include "Syscall.h"
#include "cRegistryRouter.h"

#include <QTcpSocket>

cTCPConnection::cTCPConnection(QTcpSocket& socket, UWORD connectionId,
                               qint64 maxPendingTransmitBytes)
    : cConnectionBaseQt(maxPendingTransmitBytes)
    , mSocket(socket)
{
    mConnectionId = connectionId;
    connect(&mSocket, &QTcpSocket::readyRead, this, &cTCPConnection::Receive);
    connect(this, &cTCPConnection::ResumeReadingSignal, this, &cTCPConnection::Receive,
            Qt::QueuedConnection);
    // Bounded, so that bytes left unread stay in the kernel.
    mSocket.setReadBufferSize(SOCKET_READ_BUFFER);
    // What the socket still holds counts against the cap until the kernel
    // takes it.
    connect(&mSocket, &QTcpSocket::bytesWritten, this, [this](qint64) {
        SetWriterPendingBytes(mSocket.bytesToWrite());
        TellTransmitDrained();
    });
}

cTCPConnection::~cTCPConnection()
{
    disconnect(&mSocket, nullptr, this, nullptr);
}

void cTCPConnection::SendMessage(const cTBNetMessage& message)
{
    if (mSendingStopped)
        return;
    AddMessageToTransmitQueue(message);
}

void cTCPConnection::SendMessage(const UBYTE* payload, UWORD length)
{
    if (mSendingStopped)
        return;
    AddMessageToTransmitQueue(payload, length);
}

qint64 cTCPConnection::GetOwedBytes()
{
    return mSendingStopped ? -1 : GetPendingTransmitBytes();
}

bool cTCPConnection::GetOwedPosition(qint64& owed, qint64& queued)
{
    return !mSendingStopped && GetTransmitPosition(owed, queued);
}

void cTCPConnection::SendHello(UWORD udpPort)
{
    const UBYTE hello[UTILITY_HELLO_LENGTH] = {UTILITY_HELLO, TBNET_PROTOCOL_VERSION,
                                               UBYTE(udpPort >> 8), UBYTE(udpPort)};
    SendMessage(hello, UTILITY_HELLO_LENGTH);
}

void cTCPConnection::SendHelloAck(UWORD udpPort)
{
    const UBYTE ack[UTILITY_HELLO_LENGTH] = {UTILITY_HELLO_ACK, TBNET_PROTOCOL_VERSION,
                                             UBYTE(udpPort >> 8), UBYTE(udpPort)};
    SendMessage(ack, UTILITY_HELLO_LENGTH);
}

void cTCPConnection::Receive()
{
    // A wake (ResumeReading) may come after the socket was closed.
    if (mByeReceived || !mSocket.isOpen())
        return;
    UBYTE chunk[RECEIVE_CHUNK];
    for (;;) {
        // Too many of this peer's messages wait for delivery: read no more
        // until the registry wakes this connection (ResumeReading). One
        // chunk may post a few more, so the bound holds within a chunk's
        // worth of frames.
        mReadingHeld = gRegistryRouter && gRegistryRouter->HoldConnectionReading(mConnectionId);
        if (mReadingHeld)
            return;
        const qint64 read = mSocket.read(reinterpret_cast<char*>(chunk), RECEIVE_CHUNK);
        if (read <= 0)
            return;
        MessageReceived(chunk, ULONG(read));
        if (mByeReceived)
            return;
    }
}

void cTCPConnection::Transmit()
{
    if (mSocketFailed || !mSocket.isOpen())
        return;
    if (HasTransmitOverflowed()) {
        EndForOverflow();
        return;
    }
    LockTransmitQueue();
    sTransmitItem item;
    bool wrote = false;
    while (GetNextTransmitQueueItem(item)) {
        qint64 written = 0;
        bool failed = false;
        while (written < qint64(item.second)) {
            const qint64 n = mSocket.write(reinterpret_cast<const char*>(item.first) + written,
                                           qint64(item.second) - written);
            if (n < 0) {
                failed = true;
                break;
            }
            written += n;
        }
        delete[] item.first;
        if (failed)
            break; // the frames behind stay queued; this connection writes no more
        ++mFramesSent;
        wrote = true;
    }
    // The socket only buffers what write() takes; without this the bytes
    // would wait for the next pass of this thread's event loop. One flush
    // per drained queue: a burst goes to the kernel in as few writes as the
    // kernel's buffer allows, in queue order.
    if (wrote)
        mSocket.flush();
    const qint64 owed = mSocket.bytesToWrite();
    SetWriterPendingBytes(owed);
    if (owed > GetMaxPendingTransmitBytes())
        MarkTransmitOverflow(owed);
    UnlockTransmitQueue();
    if (HasTransmitOverflowed())
        EndForOverflow();
    else if (wrote)
        TellTransmitDrained();
}

void cTCPConnection::EndForOverflow()
{
    if (mOverflowReported)
        return;
    mOverflowReported = true;
    mSocketFailed = true;
    LockTransmitQueue();
    sTransmitItem item;
    while (GetNextTransmitQueueItem(item))
        delete[] item.first;
    UnlockTransmitQueue();
    emit TransmitCapExceeded();
    TellTransmitDrained();
}

void cTCPConnection::TBNetMessageReceived(cTBNetMessage& message)
{
    DeliverToRegistry(message);
}

void cTCPConnection::CheckDisconnectMessage(UBYTE* payload, UWORD length)
{
    if (length == 3 && payload[0] == 'B' && payload[1] == 'Y' && payload[2] == 'E') {
        mByeReceived = true;
        if (!mSendingStopped)
            TCPDisconnect(false);
        return;
    }
    UtilMessageReceived(payload, length);
}

void cTCPConnection::UtilMessageReceived(UBYTE* payload, UWORD length)
{
    if (length == 0) {
        TRACE_ERR("Empty utility payload on connection %d ignored", int(mConnectionId));
        return;
    }
    if (payload[0] != UTILITY_HELLO && payload[0] != UTILITY_HELLO_ACK)
        return;
    if (length < UTILITY_HELLO_LENGTH) {
        TRACE_ERR("Utility payload of kind %d with %d bytes on connection %d ignored",
                  int(payload[0]), int(length), int(mConnectionId));
        return;
    }
    const ushort port = ushort(payload[2] << 8 | payload[3]);
    if (payload[0] == UTILITY_HELLO_ACK) {
        if (payload[1] == TBNET_PROTOCOL_VERSION)
            emit HelloAckReceived(port);
        else
            TRACE_ERR("CONNECTION HELLO received with version: %d should be %d", int(payload[1]),
                      int(TBNET_PROTOCOL_VERSION));
        return;
    }
    if (payload[1] == TBNET_PROTOCOL_VERSION)
        emit HelloReceived(port);
    else
        TRACE_DIAG("Connection attmepted from unit using protocol version %d, no UDP connection established",
                   int(payload[1]));
}

void cTCPConnection::TCPDisconnect(bool abort)
{
    if (mDisconnectStarted)
        return;
    mDisconnectStarted = true;
    if (abort) {
        if (mSocket.isOpen())
            mSocket.close();
    } else {
        if (mSocket.state() == QAbstractSocket::ConnectedState && !mSocketFailed) {
            const QByteArray bye = GetByeMessage();
            mSocket.write(bye);
            mSocket.waitForBytesWritten(BYE_WRITE_TIMEOUT_MS);
        }
        mSendingStopped = true;
    }
    mDisconnected = true;
    emit TCPConnectionDisconnected();
    TellTransmitDrained();
}
