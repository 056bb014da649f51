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
// within the handshake time-out, the login within the login time-out from
// acceptance.
//
// Threads: everything here runs on the TCP MIDI server thread. Creating and
// deleting a connection's manager takes the dispatch lock, but never waits
// for it while the owner is stopping the thread (it holds that lock while
// it waits).

#include "TBNetTypes.h"

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QSslError>
#include <QTcpServer>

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

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private Q_SLOTS:
    void SSLHandShake();
    void NewSslSocketConnection();
    void SslSocketErrors(const QList<QSslError>& errors);
    void SslSocketDisconnected();
    void SslSocketDestroyed();

private:
    void IncomingPlainConnection(qintptr socketDescriptor);
    void IncomingTLSConnection(qintptr socketDescriptor);
    void KillSocketTimers(QSslSocket* socket);
    void DropSocket(QSslSocket* socket);

    QSslConfiguration mSSLConfiguration;
    cSocketMIDISendReceiver* mConnections[NUMBER_OF_CONNECTIONS] = {};
    const bool mUseTLS;
    cUserProfileManager* const mProfiles;
    const int mHandshakeTimeoutMs;
    const int mLoginTimeoutMs;
    const qint64 mMaxPendingSendBytes;
    cTCPMidiServerThread* const mThread;
};
