#pragma once
// Pieces shared by the TCP MIDI server tests: a fresh RSA or EC key and
// self-signed certificate made with openssl, loopback clients (plain or
// TLS, verification off) that keep what they receive, and a pump that
// drives the unit's ticks and the test thread's events until a condition
// holds.

#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "cRegistryRouter.h"
#include "cTBNetMessage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMetaType>
#include <QProcess>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>

#include <functional>
#include <memory>

enum class eTestKeyKind { RSA, EC, RSA_1024, EC_SECP256K1, EC_BRAINPOOL_P256R1 };
Q_DECLARE_METATYPE(eTestKeyKind)

// A private key without pass phrase and a self-signed certificate for it:
// RSA (2048 bits, or 1024: too short for TLS at its security level) as a
// PKCS#1 PEM, EC as a PKCS#8 PEM: P-256, or a curve no TLS client offers
// (secp256k1, brainpoolP256r1). False when openssl is missing or fails.
inline bool MakeTLSKeyPair(const QString& keyPath, const QString& certificatePath,
                           eTestKeyKind kind = eTestKeyKind::RSA)
{
    const QStringList certificateArguments{"-x509", "-out", certificatePath, "-days", "2", "-subj",
                                           "/CN=zrm-midi-test"};
    QProcess certificate;
    if (kind == eTestKeyKind::EC || kind == eTestKeyKind::EC_SECP256K1 || kind == eTestKeyKind::EC_BRAINPOOL_P256R1) {
        const QString curve = kind == eTestKeyKind::EC             ? QStringLiteral("prime256v1")
                              : kind == eTestKeyKind::EC_SECP256K1 ? QStringLiteral("secp256k1")
                                                                   : QStringLiteral("brainpoolP256r1");
        certificate.start(QStringLiteral("openssl"),
                          QStringList{"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:" + curve, "-nodes",
                                      "-keyout", keyPath}
                              + certificateArguments);
    } else {
        QProcess key;
        key.start(QStringLiteral("openssl"), {"genrsa", "-traditional", "-out", keyPath,
                                              kind == eTestKeyKind::RSA_1024 ? "1024" : "2048"});
        if (!key.waitForFinished(120000) || key.exitCode() != 0)
            return false;
        certificate.start(QStringLiteral("openssl"), QStringList{"req", "-new", "-key", keyPath} + certificateArguments);
    }
    return certificate.waitForFinished(120000) && certificate.exitCode() == 0;
}

// One object-network tick of the unit, then everything queued delivered.
inline void TickUnit()
{
    cTBNetMessage tick;
    tick.mConnectionId = LOCAL_CONNECTION;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mMethod = M_REG_TICK;
    PostAndPoll(tick);
    Poll();
}

// Ticks the unit and runs the test thread's events until done() holds or
// timeoutMs pass; answers done().
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs)
            return done();
        TickUnit();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    return true;
}

// A loopback client that keeps every byte it receives.
struct sMIDIClient {
    std::unique_ptr<QTcpSocket> mSocket;
    QByteArray mReceived;
    bool mEncrypted = false;

    // Plain TCP (also a raw client of the TLS port).
    void ConnectPlain(quint16 port)
    {
        mSocket.reset(new QTcpSocket());
        Attach();
        mSocket->connectToHost(QHostAddress::LocalHost, port);
    }
    void ConnectTLS(quint16 port)
    {
        auto* socket = new QSslSocket();
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        QObject::connect(socket, &QSslSocket::encrypted, [this] { mEncrypted = true; });
        mSocket.reset(socket);
        Attach();
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }
    bool Connected() const { return mSocket && mSocket->state() == QAbstractSocket::ConnectedState; }
    bool Closed() const { return !mSocket || mSocket->state() == QAbstractSocket::UnconnectedState; }
    void Write(const QByteArray& bytes)
    {
        mSocket->write(bytes);
        mSocket->flush();
    }
    QByteArray Take()
    {
        QByteArray out = mReceived;
        mReceived.clear();
        return out;
    }

private:
    void Attach()
    {
        QObject::connect(mSocket.get(), &QIODevice::readyRead, [this] { mReceived += mSocket->readAll(); });
    }
};

// Bytes from a list of values.
inline QByteArray MIDIBytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}
