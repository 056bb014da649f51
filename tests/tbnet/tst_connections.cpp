// The connection table and the connecting side: id allocation, host
// resolution, failed and bounded attempts that leave nothing behind, reuse
// of an open connection, Hello on connect, and the orderly tear-down.
#include "TBNetNetwork.h"
#include "TBNetTestSupport.h"
#include "cConnectionThreadWorkerBase.h"
#include "cMultiUnitFinder.h"
#include "TestMain.h"

#include <mutex>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace ZRM_TOPIC
{

namespace {

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

class cTerminationProbe : public cNetObject
{
public:
    cTerminationProbe()
        : cNetObject("Termination Probe", 0, false, false)
    {
    }
    ~cTerminationProbe() override { Unregister(); }
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override
    {
        std::lock_guard<std::mutex> locker(mMutex);
        mTerminated << QString("%1 %2").arg(connectionId).arg(lostComms);
    }
    QStringList Terminated()
    {
        std::lock_guard<std::mutex> locker(mMutex);
        return mTerminated;
    }
    std::mutex mMutex;
    QStringList mTerminated;
};

struct sFixture {
    explicit sFixture(bool watchdogTimers = false)
        : mNetwork(mRuntime, watchdogTimers)
    {
        {
            cSyscallPollLocker lock;
            mProbe.reset(new cTerminationProbe);
        }
        mRuntime.Start(false);
        mFinder.reset(new cMultiUnitFinder(nullptr, 0, 0, false));
        gMultiUnitFinder = mFinder.get();
        sUnit unit;
        unit.mAddress = QHostAddress(QHostAddress::LocalHost);
        unit.mName = "Unit A";
        unit.mFindString = "Tamarind Find";
        mFinder->UnitSeen(unit);
        unit.mName = "unit.with.dots";
        mFinder->UnitSeen(unit);
    }
    ~sFixture()
    {
        mRuntime.Stop();
        gMultiUnitFinder = nullptr;
        cSyscallPollLocker lock;
        mProbe.reset();
    }
    cNetworkConnection* Network() { return mNetwork.Network(); }

    cRecordingLogger mLogger;
    cRuntimeScope mRuntime;
    cNetworkScope mNetwork;
    std::unique_ptr<cTerminationProbe> mProbe;
    std::unique_ptr<cMultiUnitFinder> mFinder;
};

} // namespace

class tst_Connections : public QObject
{
    Q_OBJECT
private slots:
    void idsLowestFirstAndLimited();
    void failedAttemptsLeaveNothing_data();
    void failedAttemptsLeaveNothing();
    void failedHostIsHeldOff();
    void attemptIsBounded();
    void connectsSaysHelloAndIsReused_data();
    void connectsSaysHelloAndIsReused();
    void keepAliveEverySecond();
    void lateCloseSparesTheNewcomer_data();
    void lateCloseSparesTheNewcomer();
    void failureCausesKeepTheLatestHosts_data();
    void failureCausesKeepTheLatestHosts();
};

void tst_Connections::idsLowestFirstAndLimited()
{
    sFixture f;
    cNetworkConnection* n = f.Network();
    QCOMPARE(n->AcquireNextAvaiableConnectionID(), UWORD(1));
    QCOMPARE(n->AcquireNextAvaiableConnectionID(), UWORD(2));
    n->ReleaseConnectionID(1);
    QCOMPARE(n->AcquireNextAvaiableConnectionID(), UWORD(1));
    for (int id = 3; id <= 20; ++id)
        QCOMPARE(n->AcquireNextAvaiableConnectionID(), UWORD(id));
    QCOMPARE(n->AcquireNextAvaiableConnectionID(), INVALID_CONNECTION);
    QVERIFY(f.mLogger.Contains("All availible connections are in use"));
    QCOMPARE(n->OutgoingRemoteConnection("127.0.0.1"), INVALID_CONNECTION);
    QVERIFY(f.mLogger.Contains("Outgoing Remote Connection rejected: \"127.0.0.1\""));
    QCOMPARE(int(n->GetNumberOfConnections()), 20);
    for (int id = 1; id <= 20; ++id)
        n->ReleaseConnectionID(UWORD(id));
    QCOMPARE(int(n->GetNumberOfConnections()), 0);
}

void tst_Connections::failedAttemptsLeaveNothing_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("trace");
    QTest::newRow("name no unit has") << "Unit B" << "Code: -2 (Host not resolved), Resolved: False - \"Unit B\"";
    QTest::newRow("name differing in case") << "unit a" << "Code: -2 (Host not resolved), Resolved: False";
    QTest::newRow("two dots, no such unit") << "a.b.c" << "Code: -2 (Host not resolved), Resolved: False";
    QTest::newRow("closed port") << "127.0.0.1"
                                 << "Code: 0 (Connection refused), Resolved: True - \"127.0.0.1\"";
}

void tst_Connections::failedAttemptsLeaveNothing()
{
    QFETCH(QString, host);
    QFETCH(QString, trace);
    sFixture f;
    QTcpServer closed; // a port that certainly refuses: bound, then closed
    QVERIFY(closed.listen(QHostAddress(QHostAddress::LocalHost), 0));
    f.Network()->SetTCPPort(closed.serverPort());
    closed.close();
    QSignalSpy counts(f.Network(), &cNetworkConnection::NumberOfConnectionsChanged);

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(NetworkFindConnection(host.toUtf8().constData()), INVALID_CONNECTION);
    // Ended by the refusal, not by the attempt's 5 s bound (the trace gives
    // the refusal's code); the margin leaves room for a loaded machine.
    QVERIFY(timer.elapsed() < 4500);
    QVERIFY2(f.mLogger.Contains(trace.toStdString()), qPrintable(trace));
    QCOMPARE(int(f.Network()->GetNumberOfConnections()), 0);
    QCOMPARE(f.Network()->AcquireNextAvaiableConnectionID(), UWORD(1));
    QVERIFY(f.mProbe->Terminated().isEmpty());
}

// After a failed attempt, finds naming that host fail at once without a new
// attempt until the spacing has passed; other hosts are not held off.
void tst_Connections::failedHostIsHeldOff()
{
    sFixture f;
    cNetworkConnection* n = f.Network();
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress(QHostAddress::LocalHost), 0));
    n->SetTCPPort(closed.serverPort());
    closed.close();
    n->SetOutgoingAttemptSpacing(std::chrono::minutes(10));
    const int before = n->GetOutgoingAttempts();

    QCOMPARE(NetworkFindConnection("127.0.0.1"), INVALID_CONNECTION);
    QCOMPARE(n->GetOutgoingAttempts(), before + 1);
    f.mLogger.Clear();
    for (int i = 0; i < 50; ++i)
        QCOMPARE(NetworkFindConnection("127.0.0.1"), INVALID_CONNECTION);
    QCOMPARE(n->GetOutgoingAttempts(), before + 1);
    QVERIFY(f.mLogger.Records().empty());

    QCOMPARE(NetworkFindConnection("127.0.0.2"), INVALID_CONNECTION);
    QCOMPARE(n->GetOutgoingAttempts(), before + 2);

    n->SetOutgoingAttemptSpacing(std::chrono::milliseconds(0));
    QCOMPARE(NetworkFindConnection("127.0.0.1"), INVALID_CONNECTION);
    QCOMPARE(n->GetOutgoingAttempts(), before + 3);
    QCOMPARE(int(n->GetNumberOfConnections()), 0);
}

void tst_Connections::attemptIsBounded()
{
    sFixture f;
    // A listener whose accept queue is full drops further SYNs: the
    // attempt neither connects nor fails on its own.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    QCOMPARE(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const quint16 port = ntohs(address.sin_port);
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.emplace_back(new QTcpSocket);
        fillers.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    }
    // The first filler holds the one place of the accept queue.
    QTRY_COMPARE_WITH_TIMEOUT(fillers.front()->state(), QAbstractSocket::ConnectedState, 60000);
    f.Network()->SetTCPPort(port);

    // The attempt gives up after its bound, not before; a loaded machine
    // may end it later, so the upper limit only shows it ends at all.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(NetworkFindConnection("127.0.0.1"), INVALID_CONNECTION);
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed >= 4500 && elapsed < 60000, qPrintable(QString::number(elapsed)));
    QCOMPARE(int(f.Network()->GetNumberOfConnections()), 0);
    QVERIFY(f.mLogger.Contains("Unsuccessful Connection: 1"));
    ::close(listener);
}

void tst_Connections::connectsSaysHelloAndIsReused_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("dotted address") << "127.0.0.1";
    QTest::newRow("found unit name") << "Unit A";
    QTest::newRow("unit name with dots") << "unit.with.dots";
}

void tst_Connections::connectsSaysHelloAndIsReused()
{
    QFETCH(QString, host);
    sFixture f;
    QTcpServer unit;
    QVERIFY(unit.listen(QHostAddress(QHostAddress::LocalHost), 0));
    f.Network()->SetTCPPort(unit.serverPort());
    QSignalSpy ended(f.Network(), &cNetworkConnection::ConnectionDisconnected);

    const QByteArray hostName = host.toUtf8();
    QCOMPARE(NetworkFindConnection(hostName.constData()), UWORD(1));
    QCOMPARE(NetworkFindConnection(hostName.constData()), UWORD(1));
    QCOMPARE(int(f.Network()->GetNumberOfConnections()), 1);
    QVERIFY(f.mLogger.Contains("Connection made to " + hostName.toStdString() + " (TBNet)"));

    QTRY_VERIFY_WITH_TIMEOUT(unit.hasPendingConnections(), 60000);
    std::unique_ptr<QTcpSocket> peer(unit.nextPendingConnection());
    QTRY_VERIFY_WITH_TIMEOUT(peer->bytesAvailable() >= 8, 60000);
    const QByteArray hello = peer->read(8);
    QCOMPARE(hello.left(5), Hex("E0 00 04 01 03"));
    QCOMPARE(hello.at(7), char(0xE7));
    QVERIFY(hello.at(5) != 0 || hello.at(6) != 0); // the UDP port it bound
    QVERIFY(!unit.hasPendingConnections());         // reused, not reopened

    f.Network()->DisconnectFromHost(hostName.toStdString());
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 60000);
    QCOMPARE(ended.at(0).at(0).value<UWORD>(), UWORD(1));
    QCOMPARE(f.mProbe->Terminated(), QStringList{"1 0"});
    QTRY_VERIFY_WITH_TIMEOUT((peer->waitForReadyRead(10), peer->bytesAvailable() >= 7), 60000);
    QCOMPARE(peer->read(7), Hex("E0 00 03 42 59 45 E7"));
    QCOMPARE(int(f.Network()->GetNumberOfConnections()), 0);
}

void tst_Connections::keepAliveEverySecond()
{
    sFixture f(true); // the watchdog on its own one-second timers
    QTcpServer unit;
    QVERIFY(unit.listen(QHostAddress(QHostAddress::LocalHost), 0));
    QUdpSocket unitUdp;
    QVERIFY(unitUdp.bind(QHostAddress(QHostAddress::LocalHost), 0));
    f.Network()->SetTCPPort(unit.serverPort());
    QCOMPARE(NetworkFindConnection("127.0.0.1"), UWORD(1));
    QTRY_VERIFY_WITH_TIMEOUT(unit.hasPendingConnections(), 60000);
    std::unique_ptr<QTcpSocket> peer(unit.nextPendingConnection());
    QTRY_VERIFY_WITH_TIMEOUT(peer->bytesAvailable() >= 8, 60000);
    const QByteArray hello = peer->read(8);
    const quint16 clientUdp = quint16(quint8(hello[5]) << 8 | quint8(hello[6]));
    const quint16 port = unitUdp.localPort();
    peer->write(Hex("E0 00 04 02 03") + QByteArray(1, char(port >> 8)) + QByteArray(1, char(port))
                + Hex("E7"));
    peer->flush();

    // Two keep-alives from the connection's own UDP port, a second apart.
    for (int i = 0; i < 2; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(unitUdp.hasPendingDatagrams(), 60000);
        QByteArray d(int(unitUdp.pendingDatagramSize()), '\0');
        quint16 from = 0;
        unitUdp.readDatagram(d.data(), d.size(), nullptr, &from);
        QCOMPARE(d, Hex("E0 00 01 03 E7"));
        QCOMPARE(from, clientUdp);
    }
}

void tst_Connections::lateCloseSparesTheNewcomer_data()
{
    QTest::addColumn<QString>("close");
    // The application's close of a connection, queued before the
    // connection ended some other way.
    QTest::newRow("asked close queued") << "asked";
    // The connection's thread reported the peer's end, queued, before the
    // connection ended some other way.
    QTest::newRow("peer's end reported") << "peer";
    // A close naming the ended connection, asked after its id went on.
    QTest::newRow("close naming an ended connection") << "serial";
    // The keep-alive watchdog giving up the ended connection after its id
    // went on.
    QTest::newRow("loss of an ended connection") << "lost";
}

// A close ends the connection it was asked for, never the one that holds
// its id when it runs: connection A's ends, queued on the main thread, run
// after A ended at once (its keep-alives given up) and B took its id.
void tst_Connections::lateCloseSparesTheNewcomer()
{
    QFETCH(QString, close);
    sFixture f;
    cNetworkConnection* n = f.Network();
    QTcpServer unit; // takes both connections, to 127.0.0.1 and 127.0.0.2
    QVERIFY(unit.listen(QHostAddress::AnyIPv4, 0));
    n->SetTCPPort(unit.serverPort());
    QSignalSpy ended(n, &cNetworkConnection::ConnectionDisconnected);

    QCOMPARE(NetworkFindConnection("127.0.0.1"), UWORD(1));
    const std::optional<sTransmitBacklog> a = NetworkGetTransmitBacklog(1);
    QVERIFY(a);
    QTRY_VERIFY_WITH_TIMEOUT(unit.hasPendingConnections(), 60000);
    std::unique_ptr<QTcpSocket> aPeer(unit.nextPendingConnection());

    bool reported = false;
    if (close == "asked") {
        n->DisconnectConnectionID(1);
    } else if (close == "peer") {
        // A's thread reports the end to A's controller on this thread,
        // which hands it on to the table; only A's controller is let run
        // here, so the table's own end stays queued.
        cConnectionThreadControllerBase* controller = n->GetConnectionThreadFromConnectionID(1);
        connect(controller, &cConnectionThreadControllerBase::ConnectionThreadDisconnected, n,
                [&reported] { reported = true; }, Qt::DirectConnection);
        aPeer->abort();
        QElapsedTimer waited;
        waited.start();
        while (!reported && waited.elapsed() < 60000) {
            QCoreApplication::sendPostedEvents(controller, QEvent::MetaCall);
            if (!reported)
                QTest::qSleep(10);
        }
        QVERIFY(reported);
    }
    n->LostCommsForConnectionID(1);
    QCOMPARE(f.mProbe->Terminated(), QStringList{"1 1"});
    QCOMPARE(ended.count(), 1);

    QCOMPARE(NetworkFindConnection("127.0.0.2"), UWORD(1));
    const std::optional<sTransmitBacklog> b = NetworkGetTransmitBacklog(1);
    QVERIFY(b && b->mSerial != a->mSerial);
    if (close == "serial")
        NetworkDisconnectConnection(1, a->mSerial);
    if (close == "lost")
        n->LostCommsForConnectionID(1, a->mSerial);
    // Every end queued here runs now; each round runs what the round
    // before it queued.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(n, QEvent::MetaCall);

    const std::optional<sTransmitBacklog> still = NetworkGetTransmitBacklog(1);
    QVERIFY(still);
    QCOMPARE(still->mSerial, b->mSerial);
    QCOMPARE(n->GetHostNameFromConnectionID(1), std::string("127.0.0.2"));
    QCOMPARE(f.mProbe->Terminated(), QStringList{"1 1"});
    QCOMPARE(ended.count(), 1);

    // A close naming B ends B, by the same path.
    NetworkDisconnectConnection(1, b->mSerial);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 60000);
    QCOMPARE(f.mProbe->Terminated(), (QStringList{"1 1", "1 0"}));
    QVERIFY(!NetworkGetTransmitBacklog(1));
}

void tst_Connections::failureCausesKeepTheLatestHosts_data()
{
    // Hosts in the order their attempts fail; the one whose cause is
    // forgotten. Names are chosen so that their order is not their age.
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QString>("forgotten");
    QStringList descending;
    for (int i = 40; i >= 24; --i)
        descending << QString("127.0.0.%1").arg(i);
    QTest::newRow("17 hosts, names descending") << descending << "127.0.0.40";
    // The first host fails again before the 17th: it is young again, and
    // the second is the oldest.
    QStringList again;
    for (int i = 10; i <= 25; ++i)
        again << QString("127.0.0.%1").arg(i);
    again << "127.0.0.10" << "127.0.0.26";
    QTest::newRow("a host failing again") << again << "127.0.0.11";
}

// The causes of failed attempts are kept for the most recent hosts: the
// oldest goes first.
void tst_Connections::failureCausesKeepTheLatestHosts()
{
    QFETCH(QStringList, failing);
    QFETCH(QString, forgotten);
    sFixture f;
    cNetworkConnection* n = f.Network();
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::AnyIPv4, 0));
    n->SetTCPPort(closed.serverPort());
    closed.close();
    n->SetOutgoingAttemptSpacing(std::chrono::milliseconds(0));

    for (const QString& host : failing)
        QCOMPARE(NetworkFindConnection(host.toLatin1().constData()), INVALID_CONNECTION);
    for (const QString& host : failing) {
        const std::string cause = n->GetLastConnectFailure(host.toStdString());
        if (host == forgotten)
            QVERIFY2(cause.empty(), qPrintable(host));
        else
            QVERIFY2(cause == "Connection refused", qPrintable(host + ": " + QString::fromStdString(cause)));
    }
}

ZRM_TEST_MAIN(tst_Connections)

} // namespace ZRM_TOPIC

#include "tst_connections.moc"
