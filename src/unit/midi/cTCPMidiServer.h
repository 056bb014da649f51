#pragma once
// The TCP MIDI server: up to 20 connections, each a cSocketMIDISendReceiver
// in a slot. Plain mode serves every connection at once; TLS mode first
// completes the handshake and then takes a login from the first data the
// client sends:
//
//   byte 0     user id, 0 to 31
//   bytes 1..  the password, up to the first zero byte or the end of what
//              was read; anything after that zero byte is discarded
//
// The whole login must arrive in one read. A good login is answered
// "AuthOK" (6 bytes, no terminator), followed by "NoSpace" and a close when
// all slots are taken; a failed one is closed without a reply.
//
// Time-outs run per socket on this (the server's) thread, so a client that
// stalls its handshake holds up nobody else: the handshake must finish
// within the handshake time-out from acceptance, and the login then follows
// within the login time-out from the handshake's end (a login typed by hand
// takes its time; the handshake is the client's own machinery).
//
// Until its login is decided a TLS connection is pending, and pending
// connections are bounded: PENDING_PER_ADDRESS from one peer address and
// PENDING_IN_ALL together. A new connection at either bound is taken, and
// an older pending one is closed in its place: at the address's own bound
// one of that address, at the bound in all one of the address that holds
// the most places. What a socket has sent is judged by what has arrived
// from it in the kernel (read or not: connections accepted in one wake are
// not read before the next), never by what this server has answered. Of
// the candidates, one from which nothing has arrived goes first, the one
// idle longest since accept; else the one idle longest since the last bytes
// arrived from it (a handshake done and then silent goes before one under
// way); on a tie the oldest. A flood from one address thus only displaces
// its own idle sockets, and a real client behind the same address (a NAT
// router), whose hello comes at once and whose handshake and login keep
// bytes arriving, still gets in. The 20 slots count only logged-in clients.
// Plain mode has no pending state: a connection takes a slot at accept or
// is closed at once.
//
// The server accepts for itself (QTcpServer polls again at once after an
// accept that failed for lack of descriptors, for as long as they stay
// short). Out of descriptors (EMFILE, ENFILE), the listening socket stays
// readable: accepting pauses for ACCEPT_PAUSE_MS instead of spinning, and
// the connections waiting in the kernel's backlog meanwhile are refused
// through a reserve descriptor, so that none waits behind a backlog that
// cannot be served and a login made once descriptors are free again goes
// straight in.
//
// Threads: everything here runs on the TCP MIDI server thread. Creating and
// deleting a connection's manager takes the dispatch lock, but never waits
// for it while the owner is stopping the thread (it holds that lock while
// it waits).

#include "TBNetTypes.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslConfiguration>
#include <QSslError>
#include <QTcpServer>

class QSocketNotifier;
class QSslSocket;
class cMIDIManager;
class cSocketMIDISendReceiver;
class cTCPMidiServerThread;
class cUserProfileManager;

class cTCPMidiServer : public QTcpServer
{
    Q_OBJECT
public:
    static constexpr int NUMBER_OF_CONNECTIONS = 20;
    static constexpr UBYTE MAX_USER_ID = 31;
    // All 20 clients of a site behind one address (a NAT router) may
    // reconnect at once after a restart, and are accepted in one wake
    // before any is read: the bound of one address takes them all, with a
    // few to spare for those that retry. Each pending TLS socket holds
    // about 80 KB: the whole bound is a few MB.
    static constexpr int PENDING_PER_ADDRESS = NUMBER_OF_CONNECTIONS + 4;
    static constexpr int PENDING_IN_ALL = 64;
    static constexpr int ACCEPT_PAUSE_MS = 100;
    // Connections taken per read notification, so that a steady stream of
    // connects leaves the thread's other sockets their turn.
    static constexpr int ACCEPTS_PER_WAKE = 64;

    cTCPMidiServer(bool useTLS, cUserProfileManager* profiles, quint16 port, int handshakeTimeoutMs,
                   int loginTimeoutMs, qint64 maxPendingSendBytes, cTCPMidiServerThread* thread);
    ~cTCPMidiServer() override;

    // True only when the key and certificate files could be read and make a
    // usable pair (cTLSCredentials).
    bool SetupSSLConfiguration();
    // Frees the slots of finished receivers; the lowest free slot, or 20.
    int GetNextSpareConnection();

    // The login in the first read of a TLS client: the user id and the
    // password bytes up to the first zero (neither cut nor padded). False
    // when malformed (no byte after the id, or an id above 31).
    static bool ParseLogin(const QByteArray& bytes, UBYTE* userId, QByteArray* password);
    // The password as the profiles store it: Latin-1, blank-padded to 16,
    // in the local 8-bit encoding, cut to 16 bytes, scrambled.
    static ULONG ScramblePassword(const QByteArray& password);

    // Takes the dispatch lock unless a stop is pending; false then.
    bool LockDispatch();
    // Deletes a connection's manager under the dispatch lock, or hands it
    // to the thread when a stop is pending. Disables it first.
    void ReleaseManager(cMIDIManager* manager);
    // Receivers report their largest receive queue here.
    void NoteReceiveQueue(int size);

    bool eventFilter(QObject* object, QEvent* event) override;

    // Pending TLS connections now (server thread).
    int PendingConnections() const { return mPendingInAll; }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private Q_SLOTS:
    void SSLHandShake();
    void NewSslSocketConnection();
    void SslSocketErrors(const QList<QSslError>& errors);
    void SslSocketDisconnected();
    void SslSocketDestroyed(QObject* socket);
    // Accepts what waits, on the listening socket's read notification.
    void AcceptPending();
    void TrimHeap();

private:
    void IncomingPlainConnection(qintptr socketDescriptor);
    void IncomingTLSConnection(qintptr socketDescriptor);
    void KillSocketTimers(QSslSocket* socket);
    // Closes a pending socket (its login failed or never came, or a newer
    // connection displaced it); it leaves pending at once, and goes later.
    void DropSocket(QSslSocket* socket);
    // A socket's login is decided or it went: its pending place is freed.
    void LeavePending(QObject* socket);
    // The pending socket to close for a new connection from the address
    // (see the bounds above); null when nothing is pending.
    QSslSocket* PendingToDisplace(quint32 address) const;
    // Accepts and closes what waits in the backlog while no descriptor is
    // left, through the reserve one.
    void RefuseBacklog();
    // Accept failed for lack of descriptors: refuses the backlog and pauses.
    void OutOfDescriptors();

    struct sPendingSocket {
        quint32 mAddress = 0; // the peer's IPv4 address, host order
        quint64 mOrder = 0;   // accept order, oldest lowest
    };
    // Pending TLS sockets; the count per address. Server thread only.
    QHash<QObject*, sPendingSocket> mPending;
    QHash<quint32, int> mPendingPerAddress;
    int mPendingInAll = 0;
    quint64 mPendingAccepted = 0;
    // Pending sockets gone since the heap was last trimmed.
    int mPendingFreed = 0;
    bool mTrimQueued = false;
    // Closed for a newer connection at the pending bound since the pending
    // set was last empty.
    int mDisplacedInRun = 0;
    int mAcceptFailures = 0;
    QSocketNotifier* mAcceptNotifier = nullptr;
    // Held open to be given up when descriptors run out (/dev/null), -1
    // while given up.
    int mReserveDescriptor = -1;

    QSslConfiguration mSSLConfiguration;
    cSocketMIDISendReceiver* mConnections[NUMBER_OF_CONNECTIONS] = {};
    const bool mUseTLS;
    cUserProfileManager* const mProfiles;
    const int mHandshakeTimeoutMs;
    const int mLoginTimeoutMs;
    const qint64 mMaxPendingSendBytes;
    cTCPMidiServerThread* const mThread;
};
