#pragma once
// The datagram side of a connection: one frame per UDP datagram, to and
// from the peer's address and the port it named in its Hello or HelloAck.
// Carries datagram messages (meters) and the keep-alive payload 03. Lives
// on the connection's thread; other threads only queue frames.

#include "cConnectionBaseQt.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QUdpSocket>

#include <atomic>

class cUDPConnection : public cConnectionBaseQt
{
    Q_OBJECT
public:
    // Binds localPort (0: any free port) on localAddress; when that port is
    // taken, any free port, with a trace. GetLocalPortNumber names the port
    // really bound. A peer takes datagrams only from the address it holds
    // the TCP connection with: a server side binds that address, so that on
    // a host of several addresses they do not leave from another one.
    cUDPConnection(UWORD connectionId, const QHostAddress& remoteAddress, quint16 localPort,
                   const QHostAddress& localAddress = QHostAddress(QHostAddress::AnyIPv4));
    ~cUDPConnection() override;

    // Dropped silently until the remote port is known and after closing.
    void SendMessage(const cTBNetMessage& message) override;
    void SendMessage(const UBYTE* payload, UWORD length) override;

    UWORD GetLocalPortNumber() const { return mLocalPort; }
    UWORD GetRemotePortNumber() const { return mRemotePort; }
    // From then on frames flow; the id is watched when asked.
    void SetRemotePortNumber(UWORD port, bool registerForLostComms);
    void UDPDisconnect(bool lostComms);

    // Message frames dropped because this connection's messages already
    // waiting for delivery were at the registry's bound. Connection's
    // thread.
    ULONG GetNumberOfFramesDropped() const { return mFramesDropped; }

    void TBNetMessageReceived(cTBNetMessage& message) override;
    void UtilMessageReceived(UBYTE* payload, UWORD length) override;
    void CheckDisconnectMessage(UBYTE* payload, UWORD length) override;

public slots:
    void Transmit() override;
    void ReadPendingDatagrams();

private:
    QUdpSocket mSocket;
    QHostAddress mRemoteAddress;
    // Read by the threads that queue frames.
    std::atomic<UWORD> mRemotePort{0};
    std::atomic<bool> mClosed{false};
    UWORD mLocalPort = 0;
    QByteArray mDatagram;
    ULONG mFramesDropped = 0;
    // Drops are traced at most once per DROP_TRACE_INTERVAL_MS, so that a
    // flood cannot fill the console instead: the count then covers
    // every frame dropped since the last trace.
    static constexpr qint64 DROP_TRACE_INTERVAL_MS = 10000;
    QElapsedTimer mSinceDropTrace;
    ULONG mFramesDroppedTraced = 0;
};
