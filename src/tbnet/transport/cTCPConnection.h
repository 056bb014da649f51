#pragma once
// The framed TBNet stream of one connection on its TCP socket. Lives on the
// connection's thread: receive, transmit, the Hello/HelloAck/Bye utility
// payloads and the close all run there. Other threads only queue frames
// (SendMessage), under the worker's TCP mutex.

#include "cConnectionBaseQt.h"

#include <atomic>

class QTcpSocket;

class cTCPConnection : public cConnectionBaseQt
{
    Q_OBJECT
public:
    static constexpr int RECEIVE_CHUNK = 256;
    static constexpr int BYE_WRITE_TIMEOUT_MS = 30000;
    // What the socket takes off the kernel ahead of this connection's
    // reading: while reading is held (the registry's bound for one
    // connection) the rest stays in the kernel and TCP slows the peer.
    static constexpr qint64 SOCKET_READ_BUFFER = 64 * 1024;

    cTCPConnection(QTcpSocket& socket, UWORD connectionId,
                   qint64 maxPendingTransmitBytes = DEFAULT_MAX_PENDING_TRANSMIT_BYTES);
    ~cTCPConnection() override;

    void SendMessage(const cTBNetMessage& message) override;
    void SendMessage(const UBYTE* payload, UWORD length) override;
    void SendHello(UWORD udpPort);
    void SendHelloAck(UWORD udpPort);
    // Once only. Orderly: a Bye written straight to a connected socket
    // (waiting up to 30 s for it), then nothing more is sent. Abortive
    // (after a loss of communications): the socket is closed, no Bye.
    void TCPDisconnect(bool abort);

    void TBNetMessageReceived(cTBNetMessage& message) override;
    void UtilMessageReceived(UBYTE* payload, UWORD length) override;
    void CheckDisconnectMessage(UBYTE* payload, UWORD length) override;

    // Bytes owed to the peer, or -1 when nothing more will be sent (a Bye
    // went out, or a frame was dropped for the cap). Any thread.
    qint64 GetOwedBytes();
    // The same and the bytes ever queued (cConnectionBaseQt); false when
    // nothing more will be sent.
    bool GetOwedPosition(qint64& owed, qint64& queued);

    // Set by the accepting side's worker on a socket error: writing stops.
    void SetSocketFailed() { mSocketFailed = true; }
    bool IsDisconnected() const { return mDisconnected; }
    // Any thread: a Receive pass on the connection's thread, for a reader
    // that stopped on the registry's bound.
    void ResumeReading() { emit ResumeReadingSignal(); }
    // Whether the last Receive pass stopped on the registry's bound.
    // Connection's thread.
    bool IsReadingHeld() const { return mReadingHeld; }
    bool WasByeReceived() const { return mByeReceived; }
    QTcpSocket& Socket() { return mSocket; }

signals:
    void TCPConnectionDisconnected();
    void HelloReceived(ushort RemoteUDPPort);
    void HelloAckReceived(ushort RemoteUDPPort);
    void SignalByeSent();
    // More than the cap is owed to the peer: the worker ends the connection
    // as on a socket error. Once, on the connection's thread.
    void TransmitCapExceeded();
    void ResumeReadingSignal();

public slots:
    void Transmit() override;
    void Receive();

private:
    void EndForOverflow();

    QTcpSocket& mSocket;
    // Read by the threads that queue frames.
    std::atomic<bool> mSendingStopped{false};
    bool mByeReceived = false;
    bool mSocketFailed = false;
    bool mOverflowReported = false;
    bool mReadingHeld = false;
};
