// The TLS MIDI server of a `zrm-host serve` child, flooded from one address
// (or four) with connections that never log in (TLS handshakes done, or
// bare TCP connects), with plenty of descriptors and with the child's
// descriptor limit lowered so that it runs out: what the flood holds is
// bounded, the unit does not spin, a good login gets in beside the flood,
// from another address or from the flood's own, and once it has gone, and
// the unit's descriptors and memory come back after it.

#include "ServeChild.h"
#include "TCPMIDITestSupport.h"
#include "cFileLocations.h"
#include "midi/cTCPMidiServer.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace ZRM_TOPIC
{

namespace
{
constexpr int WAIT_MS = 60000;

int DescriptorsOf(qint64 pid)
{
    return int(QDir(QString("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// The child's CPU time (user and system) in ms; -1 when unreadable.
qint64 CpuMsOf(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // After the command name, which may hold blanks: state is field 3,
    // utime field 14 and stime field 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const qint64 ticks = fields[11].toLongLong() + fields[12].toLongLong();
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

int ResidentOf(qint64 pid)
{
    int now = -1, peak = -1;
    ResidentMegabytes(pid, now, peak);
    return now;
}

bool WriteFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A TLS login as user 0 with no password (the default profile), by default
// from 127.0.0.2, so that the flood's bound on 127.0.0.1 is not its own.
// Held, it stops after its handshake until Send.
struct sGoodLogin {
    std::unique_ptr<QSslSocket> mSocket;
    QByteArray mReceived;
    QString mFrom = QStringLiteral("127.0.0.2");
    bool mHeld = false;
    void Start(quint16 port)
    {
        mReceived.clear();
        mSocket.reset(new QSslSocket());
        mSocket->setPeerVerifyMode(QSslSocket::VerifyNone);
        QSslSocket* socket = mSocket.get();
        QObject::connect(socket, &QSslSocket::encrypted, [this] {
            if (!mHeld)
                Send();
        });
        QObject::connect(socket, &QIODevice::readyRead, [this, socket] { mReceived += socket->readAll(); });
        mSocket->bind(QHostAddress(mFrom), 0);
        mSocket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }
    void Send()
    {
        mSocket->write(QByteArray(2, '\0'));
        mSocket->flush();
    }
    bool In() const { return mReceived.startsWith("AuthOK"); }
    bool Closed() const { return !mSocket || mSocket->state() == QAbstractSocket::UnconnectedState; }
    // Tries again each time the unit closes it; ms until it was in, or -1.
    qint64 LogIn(quint16 port, int timeoutMs)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        Start(port);
        while (!In() && elapsed.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (Closed() && !In())
                Start(port);
        }
        return In() ? elapsed.elapsed() : -1;
    }
};
} // namespace

class tst_TCPMIDIFlood : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void connectionsThatNeverLogInAreBounded_data();
    void connectionsThatNeverLogInAreBounded();

private:
    QTemporaryDir mKeys;
};

void tst_TCPMIDIFlood::initTestCase()
{
    QVERIFY(mKeys.isValid());
    QVERIFY2(MakeTLSKeyPair(mKeys.filePath("unit.key"), mKeys.filePath("unit.pem")), "openssl could not make a pair");
    // The flood's sockets are this process's too.
    rlimit limit{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &limit) == 0);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

void tst_TCPMIDIFlood::connectionsThatNeverLogInAreBounded_data()
{
    QTest::addColumn<bool>("handshake"); // the flood finishes its TLS handshakes, or only connects
    QTest::addColumn<bool>("scarce");    // the child has only a few descriptors to spare
    QTest::addColumn<int>("addresses");  // the flood comes from 127.0.0.1, and from 127.0.0.3 on
    QTest::addColumn<QString>("from");   // the good login beside the flood
    // A client of the flood's address finishes its handshake in the held
    // flood, more bare connects follow, and it sends its login last.
    QTest::addColumn<bool>("early");
    const QString elsewhere("127.0.0.2");
    const QString flood("127.0.0.1");
    QTest::newRow("silent TLS handshakes") << true << false << 1 << elsewhere << false;
    QTest::newRow("bare TCP connects") << false << false << 1 << elsewhere << false;
    QTest::newRow("silent TLS handshakes, descriptors run out") << true << true << 1 << elsewhere << false;
    QTest::newRow("bare TCP connects, descriptors run out") << false << true << 1 << elsewhere << false;
    // The flood's own address: it displaces its own older sockets.
    QTest::newRow("silent TLS handshakes, login from the flood's address") << true << false << 1 << flood << false;
    // Bare connects have sent nothing: they displace one another, and
    // neither a client that is further on nor a new one.
    QTest::newRow("bare TCP connects, logins from the flood's address") << false << false << 1 << flood << true;
    // At the bound in all: the addresses holding the most places give way.
    QTest::newRow("silent TLS handshakes from four addresses") << true << false << 4 << elsewhere << false;
}

void tst_TCPMIDIFlood::connectionsThatNeverLogInAreBounded()
{
    QFETCH(bool, handshake);
    QFETCH(bool, scarce);
    QFETCH(int, addresses);
    QFETCH(QString, from);
    QFETCH(bool, early);
    // The undefined-behaviour sanitizer reads a virtual object's vtable
    // through a pipe of its own when it first checks that object's type:
    // with every descriptor taken, as these rows take them, it opens none
    // and reports a valid object as of the wrong type, wherever the unit
    // runs then (the notifier that pauses accepting, the power-supply
    // monitor's driver, ...). Only these two rows take them all; the plain
    // build runs them.
    if (scarce && SANITIZED_BUILD)
        QSKIP("out of descriptors, the sanitizer's type check cannot open its pipe and reports false faults");
    // Many times the bound; moderate, so that a 2-core machine makes it
    // quickly.
    constexpr int FLOOD = 400;
    // Descriptors the child may spare when scarce: fewer than the flood's
    // bound, so that accept runs out.
    constexpr int SPARE = 6;
    // What the child may hold beyond its start for the flood: its bound and
    // a few of its own (a log file, a socket closing, the logged-in).
    const int DESCRIPTOR_SLACK =
        std::min(cTCPMidiServer::PENDING_PER_ADDRESS * addresses, cTCPMidiServer::PENDING_IN_ALL) + 8;
    // What the child may keep beyond its start once the flood has gone: the
    // pools' slack, nowhere near the flood's TLS state.
    constexpr int MEMORY_AFTER_MB = 12;
    // A few seconds, far above a login's milliseconds: a loaded machine is
    // slower, not red.
    constexpr qint64 LOGIN_BOUND_MS = 5000;
    // The child's CPU over a window of the held flood: a spin takes all of
    // the window.
    constexpr qint64 HOLD_MS = 3000;

    QTemporaryDir data;
    QVERIFY(data.isValid());
    // The child roots its folders where this process does.
    cFileLocations::SetUnitDataRoot(data.path());
    QVERIFY(WriteFile(cFileLocations::TLSKeyFilePath(), ReadFile(mKeys.filePath("unit.key"))));
    QVERIFY(WriteFile(cFileLocations::TLSCertificateFilePath(), ReadFile(mKeys.filePath("unit.pem"))));
    QVERIFY(WriteFile(cFileLocations::NetworkSecuritySettingsFilePath(), "1\n"));

    sServer unit(data.path(), {"--midi-port", "0"});
    const quint16 port = unit.MidiPort();
    QVERIFY2(port != 0, unit.Output().constData());
    const qint64 pid = unit.mProcess.processId();
    // One login first: the server's own lazily made state is in the base.
    {
        sGoodLogin first;
        QVERIFY(first.LogIn(port, WAIT_MS) >= 0);
        first.mSocket->abort();
    }
    QTRY_VERIFY_WITH_TIMEOUT(DescriptorsOf(pid) > 0, WAIT_MS);
    QTest::qWait(200);
    const int baseDescriptors = DescriptorsOf(pid);
    const int baseMemory = ResidentOf(pid);
    if (scarce) {
        rlimit limit{rlim_t(baseDescriptors + SPARE), rlim_t(baseDescriptors + SPARE)};
        QVERIFY2(prlimit(pid_t(pid), RLIMIT_NOFILE, &limit, nullptr) == 0, strerror(errno));
    }

    std::vector<std::unique_ptr<QTcpSocket>> flood;
    int encrypted = 0;
    for (int i = 0; i < FLOOD; ++i) {
        const QHostAddress source(i % addresses == 0 ? 0x7F000001u : 0x7F000002u + quint32(i % addresses));
        if (handshake) {
            auto* socket = new QSslSocket();
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            QObject::connect(socket, &QSslSocket::encrypted, [&encrypted] { ++encrypted; });
            socket->bind(source, 0);
            socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            flood.emplace_back(socket);
        } else {
            auto* socket = new QTcpSocket();
            socket->bind(source, 0);
            socket->connectToHost(QHostAddress::LocalHost, port);
            flood.emplace_back(socket);
        }
        if (i % 50 == 49)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Every connection of the flood has either got as far as the unit lets
    // it (its handshake, or connected) or been closed.
    auto settled = [&] {
        for (const auto& socket : flood) {
            const bool done = socket->state() == QAbstractSocket::UnconnectedState
                              || (handshake ? static_cast<QSslSocket*>(socket.get())->isEncrypted()
                                            : socket->state() == QAbstractSocket::ConnectedState);
            if (!done)
                return false;
        }
        return true;
    };
    // Under scarce descriptors, connections wait in the kernel's backlog
    // unanswered: those settle only when the unit takes or refuses them.
    QElapsedTimer settling;
    settling.start();
    while (!settled() && settling.elapsed() < (scarce ? 5000 : WAIT_MS))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!scarce)
        QVERIFY(settled());
    QVERIFY2(DescriptorsOf(pid) <= baseDescriptors + DESCRIPTOR_SLACK,
             qPrintable(QString("%1 descriptors, %2 at start").arg(DescriptorsOf(pid)).arg(baseDescriptors)));
    // Into the held flood: a client whose handshake is done and whose login
    // is still to come waits through a short second wave of bare connects.
    sGoodLogin earlier;
    if (early) {
        earlier.mFrom = from;
        earlier.mHeld = true;
        earlier.Start(port);
        QTRY_VERIFY_WITH_TIMEOUT(earlier.mSocket->isEncrypted() || earlier.Closed(), WAIT_MS);
        QVERIFY(earlier.mSocket->isEncrypted());
        for (int i = 0; i < 2 * cTCPMidiServer::PENDING_PER_ADDRESS; ++i) {
            auto* socket = new QTcpSocket();
            socket->bind(QHostAddress(from), 0);
            socket->connectToHost(QHostAddress::LocalHost, port);
            flood.emplace_back(socket);
        }
        QTRY_VERIFY_WITH_TIMEOUT(settled(), WAIT_MS);
    }

    // The flood held: the unit idles, and with descriptors to spare a good
    // login gets in beside it.
    const qint64 cpuBefore = CpuMsOf(pid);
    QElapsedTimer held;
    held.start();
    qint64 loginMs = -1;
    sGoodLogin beside;
    beside.mFrom = from;
    if (!scarce) {
        loginMs = beside.LogIn(port, WAIT_MS);
        QVERIFY(loginMs >= 0);
    }
    // After the new one, so that that did not find a place freed by this
    // one's login.
    if (early) {
        QVERIFY(!earlier.Closed());
        earlier.Send();
        QTRY_VERIFY_WITH_TIMEOUT(earlier.In() || earlier.Closed(), WAIT_MS);
        QVERIFY(earlier.In());
        earlier.mSocket->abort();
    }
    while (held.elapsed() < HOLD_MS)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const qint64 cpuMs = CpuMsOf(pid) - cpuBefore;
    const int heldDescriptors = DescriptorsOf(pid);
    const int heldMemory = ResidentOf(pid);
    QVERIFY2(heldDescriptors <= baseDescriptors + DESCRIPTOR_SLACK,
             qPrintable(QString("%1 descriptors, %2 at start").arg(heldDescriptors).arg(baseDescriptors)));
    if (!SANITIZED_BUILD)
        QVERIFY2(cpuMs < held.elapsed() / 2,
                 qPrintable(QString("%1 ms of CPU in %2 ms").arg(cpuMs).arg(held.elapsed())));

    // The flood goes: a good login gets in at once, and what the flood made
    // the unit hold comes back.
    for (auto& socket : flood)
        socket->abort();
    flood.clear();
    sGoodLogin after;
    const qint64 afterMs = after.LogIn(port, WAIT_MS);
    QVERIFY(afterMs >= 0);
    if (!SANITIZED_BUILD) {
        QVERIFY2(afterMs < LOGIN_BOUND_MS, qPrintable(QString::number(afterMs)));
        if (!scarce)
            QVERIFY2(loginMs < LOGIN_BOUND_MS, qPrintable(QString::number(loginMs)));
    }
    // The two logged-in clients hold two descriptors.
    QTRY_VERIFY2_WITH_TIMEOUT(DescriptorsOf(pid) <= baseDescriptors + 2 + 2,
                              qPrintable(QString("%1 descriptors, %2 at start").arg(DescriptorsOf(pid)).arg(baseDescriptors)),
                              WAIT_MS);
    if (!SANITIZED_BUILD)
        QTRY_VERIFY2_WITH_TIMEOUT(ResidentOf(pid) <= baseMemory + MEMORY_AFTER_MB,
                                  qPrintable(QString("%1 MB, %2 MB at start").arg(ResidentOf(pid)).arg(baseMemory)),
                                  WAIT_MS);
    qInfo("%s: %d handshakes done; held %d descriptors (%d at start), %d MB (%d MB at start), %lld ms CPU in %lld ms; "
          "login beside %lld ms, after %lld ms; after: %d descriptors, %d MB",
          QTest::currentDataTag(), encrypted, heldDescriptors, baseDescriptors, heldMemory, baseMemory, cpuMs,
          held.elapsed(), loginMs, afterMs, DescriptorsOf(pid), ResidentOf(pid));
    if (beside.mSocket)
        beside.mSocket->abort();
    after.mSocket->abort();
    QCOMPARE(unit.Terminate(), 0);
    // With descriptors to spare the flood met the bound, hundreds of times:
    // told as a run began and with its count as it ended, not once each. A
    // run ends when nothing is pending; on a slow machine the held sockets
    // may reach their deadline before connects the kernel retried come in,
    // and those begin another run.
    if (!scarce) {
        const QByteArray traces = unit.Output();
        const int begun = int(traces.count("wait for their login, the most allowed"));
        QVERIFY2(begun >= 1 && begun < FLOOD / cTCPMidiServer::PENDING_PER_ADDRESS, qPrintable(QString::number(begun)));
        QVERIFY(traces.contains("connections waiting for their login closed for newer ones"));
    }
}

ZRM_TEST_GUILESS_MAIN(tst_TCPMIDIFlood)

} // namespace ZRM_TOPIC

#include "tst_tcpmidiflood.moc"
