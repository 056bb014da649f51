// The accepting side over real loopback sockets, with raw clients speaking
// the bytes themselves: Hello and HelloAck ports, Bye, clients that never
// say Hello, the connection limit, datagram filtering, keep-alives and the
// watchdog stepped by hand, and the end of a stopped server's peers.
#include "TBNetTestSupport.h"
#include "cRegistryRouter.h"
#include "cConnectionBaseQt.h"
#include "cTBNetTCPServer.h"
#include "cTCPConnection.h"
#include "TestMain.h"

#include <mutex>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>


#include <algorithm>
#include <memory>

namespace ZRM_TOPIC
{

namespace {

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray Hello(quint16 port)
{
    return Hex("E0 00 04 01 03") + QByteArray(1, char(port >> 8)) + QByteArray(1, char(port))
           + Hex("E7");
}

// A raw peer: a TCP socket to the server and a UDP socket for datagrams.
struct sRawClient {
    explicit sRawClient(quint16 serverPort)
    {
        mUdp.bind(QHostAddress(QHostAddress::LocalHost), 0);
        mTcp.connectToHost(QHostAddress(QHostAddress::LocalHost), serverPort);
    }
    bool Connected() { return mTcp.state() == QAbstractSocket::ConnectedState; }
    void Send(const QByteArray& bytes)
    {
        mTcp.write(bytes);
        mTcp.flush();
    }
    // Bytes received so far (TCP), gathered while the test waits.
    QByteArray& Received()
    {
        mReceived += mTcp.readAll();
        return mReceived;
    }
    // The HelloAck's port, or 0 until one has arrived.
    quint16 HelloAckPort()
    {
        const QByteArray& r = Received();
        const int at = r.indexOf(Hex("E0 00 04 02 03"));
        if (at < 0 || r.size() < at + 8)
            return 0;
        return quint16(quint8(r[at + 5]) << 8 | quint8(r[at + 6]));
    }
    QByteArray ReadDatagram()
    {
        if (!mUdp.hasPendingDatagrams())
            return QByteArray();
        QByteArray d(int(mUdp.pendingDatagramSize()), '\0');
        mUdp.readDatagram(d.data(), d.size());
        return d;
    }
    QTcpSocket mTcp;
    QUdpSocket mUdp;
    QByteArray mReceived;
};

// Records the end of each connection, as every net object sees it.
class cTerminationProbe : public cNetObject
{
public:
    explicit cTerminationProbe(QStringList& journal, std::mutex& mutex)
        : cNetObject("Termination Probe", 2, false, false)
        , mJournal(journal)
        , mMutex(mutex)
    {
    }
    ~cTerminationProbe() override { Unregister(); }
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override
    {
        std::lock_guard<std::mutex> locker(mMutex);
        mJournal << QString("terminated %1 %2").arg(connectionId).arg(lostComms);
    }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod >= PARAMETER_BASE) {
            std::lock_guard<std::mutex> locker(mMutex);
            mJournal << QString("message %1 %2 %3")
                            .arg(message.mConnectionId)
                            .arg(message.mMethod, 0, 16)
                            .arg(message.GetLength() >= 2 ? message.GetDataBufferUWORD(0) : -1);
            return;
        }
        cNetObject::EntrypointMessage(message);
    }
    QStringList& mJournal;
    std::mutex& mMutex;
};

struct sServerFixture {
    explicit sServerFixture(bool watchdogTimers = false)
        : mNetwork(mRuntime, watchdogTimers)
    {
        {
            cSyscallPollLocker lock;
            mProbe.reset(new cTerminationProbe(mJournal, mJournalMutex));
        }
        mRuntime.Start(false);
        mServer.reset(new cTBNetTCPServer(nullptr, 0, QHostAddress(QHostAddress::LocalHost)));
        cNetworkConnection* n = mNetwork.Network();
        QObject::connect(n, &cNetworkConnection::ConnectionDisconnected,
                         [this](UWORD id, std::string, bool, QAbstractSocket::SocketError) {
                             Note(QString("disconnected %1").arg(id));
                         });
        QObject::connect(n, &cNetworkConnection::LostComms, [this](UWORD id, std::string host) {
            Note(QString("lost %1 %2").arg(id).arg(QString::fromStdString(host)));
        });
        QObject::connect(n, &cNetworkConnection::UnitLowTTLWarning,
                         [this](UWORD id, bool low) { Note(QString("low %1 %2").arg(id).arg(low)); });
    }
    ~sServerFixture()
    {
        mServer.reset();
        mRuntime.Stop();
        cSyscallPollLocker lock;
        mProbe.reset();
    }
    void Note(const QString& entry)
    {
        std::lock_guard<std::mutex> locker(mJournalMutex);
        mJournal << entry;
    }
    QStringList Journal()
    {
        std::lock_guard<std::mutex> locker(mJournalMutex);
        return mJournal;
    }
    int Connections() { return mNetwork.Network()->GetNumberOfConnections(); }
    quint16 Port() const { return mServer->serverPort(); }

    cRecordingLogger mLogger;
    cRuntimeScope mRuntime;
    cNetworkScope mNetwork;
    std::mutex mJournalMutex;
    QStringList mJournal;
    std::unique_ptr<cTerminationProbe> mProbe;
    std::unique_ptr<cTBNetTCPServer> mServer;
};

// Connects, says Hello and waits for the HelloAck.
bool Greet(sRawClient& client)
{
    if (!client.mTcp.waitForConnected(60000))
        return false;
    client.Send(Hello(client.mUdp.localPort()));
    QElapsedTimer timer;
    timer.start();
    while (client.HelloAckPort() == 0 && timer.elapsed() < 60000)
        QTest::qWait(5);
    return client.HelloAckPort() != 0;
}

// Subscribes the client's handle 0x21 to parameter 0 of object over the
// stream and waits for the delete-list request that answers it.
bool Subscribe(sRawClient& client, UWORD object)
{
    ULONG size = 0;
    UBYTE* frame = cConnectionBaseQt::PackageMessage(
        MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, object, 0, 0x21, PARAMETER_BASE, PARAMETER_BASE, 0, 0),
        size);
    client.Send(QByteArray(reinterpret_cast<const char*>(frame), int(size)));
    delete[] frame;
    QElapsedTimer timer;
    timer.start();
    while (!client.Received().contains(Hex("00 08 00 00 F7")) && timer.elapsed() < 60000)
        QTest::qWait(5);
    return client.Received().contains(Hex("00 08 00 00 F7"));
}

// Answers each parameter message with REPLIES frames to its sender, carrying
// consecutive sequence numbers, all sent from inside the one delivery. A
// message carrying HANG_UP then asks the network to close its connection,
// from inside that same delivery.
class cBurster : public cNetObject
{
public:
    static constexpr int REPLIES = 5;
    static constexpr UWORD HANG_UP = 0xFFFF;
    cBurster()
        : cNetObject("Burster", 1, false, false)
    {
    }
    ~cBurster() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod != PARAMETER_BASE) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        cTBNetMessage reply(2);
        reply.mConnectionId = message.mConnectionId;
        reply.mDestination = message.mSource;
        reply.mSource = mHandle;
        reply.mMethod = PARAMETER_BASE;
        for (int k = 0; k < REPLIES; ++k) {
            reply.SetDataBufferUWORD(mNext++, 0);
            SyscallSendMessage(reply);
        }
        if (message.GetLength() >= 2 && message.GetDataBufferUWORD(0) == HANG_UP)
            cNetworkConnection::Instance()->DisconnectConnectionID(message.mConnectionId);
    }
    UWORD mNext = 0;
};

// triggers parameter messages to the burster, the last one carrying last.
QByteArray ParameterFrame(UWORD destination, UWORD value)
{
    cTBNetMessage m(2);
    m.SetDataBufferUWORD(value, 0);
    m.mConnectionId = 0;
    m.mDestination = destination;
    m.mSource = 0x21;
    m.mMethod = PARAMETER_BASE;
    ULONG size = 0;
    UBYTE* frame = cConnectionBaseQt::PackageMessage(m, size);
    const QByteArray bytes(reinterpret_cast<const char*>(frame), int(size));
    delete[] frame;
    return bytes;
}

QByteArray Triggers(UWORD burster, int triggers, UWORD last = 0)
{
    QByteArray bytes;
    for (int t = 0; t < triggers; ++t)
        bytes += ParameterFrame(burster, t == triggers - 1 ? last : UWORD(t));
    return bytes;
}

QList<int> Count(int from, int to)
{
    QList<int> out;
    for (int k = from; k < to; ++k)
        out << k;
    return out;
}

// The sequence numbers of the 2-byte message frames in bytes, in order.
QList<int> SequenceNumbers(const QByteArray& bytes)
{
    QList<int> out;
    for (int at = bytes.indexOf(char(0xF0)); at >= 0 && at + 14 <= bytes.size();
         at = bytes.indexOf(char(0xF0), at + 14))
        out << (quint8(bytes[at + 11]) << 8 | quint8(bytes[at + 12]));
    return out;
}

} // namespace

class tst_TCPServer : public QObject
{
    Q_OBJECT
private slots:
    void helloAckNamesBasePlusId();
    void takenPortFallsBackToAnyPort();
    void byeIsAnsweredAndEndReportedOnce_data();
    void byeIsAnsweredAndEndReportedOnce();
    void clientsWithoutHelloLeaveServerServing();
    void twentyFirstConnectionIsClosed();
    void datagramsOnlyFromThePeersPort();
    void keepAlivesAndWatchdog();
    void failedListenIsTraced();
    void keepAliveEverySecond();
    void datagramSubscriptionUsesUdpOnly_data();
    void datagramSubscriptionUsesUdpOnly();
    void peerThatStopsReadingIsClosedAtItsCap();
    void peerIsReadOnlyAsFastAsItsMessagesAreDelivered();
    void burstsOfRepliesArriveWholeAndInOrder();
    void hangUpAfterABurstSendsTheBurstFirst();
    void peersLeavingMidBurstLeaveTheOthersServed();
    void stoppedServerClosesOnlyItsOwnPeers();
};

void tst_TCPServer::helloAckNamesBasePlusId()
{
    sServerFixture f;
    f.mNetwork.Network()->SetUDPBasePort(TBNET_DEFAULT_UDP_BASE_PORT);
    std::vector<std::unique_ptr<sRawClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.emplace_back(new sRawClient(f.Port()));
        QVERIFY(Greet(*clients.back()));
    }
    QCOMPARE(clients[0]->Received().left(8), Hex("E0 00 04 02 03 C8 7D E7"));
    QCOMPARE(clients[2]->HelloAckPort(), quint16(51327));
    QCOMPARE(f.mNetwork.Network()->GetHostNameFromConnectionID(1), std::string("127.0.0.1"));
    // Two peers from one address: a look-up by address finds the lower slot.
    QCOMPARE(f.mNetwork.Network()->GetConnectionIDFromHostName("127.0.0.1"), UWORD(1));
}

void tst_TCPServer::takenPortFallsBackToAnyPort()
{
    sServerFixture f;
    f.mNetwork.Network()->SetUDPBasePort(TBNET_DEFAULT_UDP_BASE_PORT);
    QUdpSocket squatter;
    QVERIFY(squatter.bind(QHostAddress(QHostAddress::AnyIPv4), 51325));
    sRawClient client(f.Port());
    QVERIFY(Greet(client));
    QVERIFY(client.HelloAckPort() != 51325);
    QVERIFY(f.mLogger.Contains("UDP Bind on 51325 Failed. Trying to use ephemeral port"));
    // The port it names is the one it listens on: a keep-alive sent there
    // arrives (the server's keep-alive answers prove the pair works).
    f.mNetwork.Network()->StepLostCommsSender();
    QTRY_VERIFY_WITH_TIMEOUT(client.mUdp.hasPendingDatagrams(), 60000);
    QCOMPARE(client.ReadDatagram(), Hex("E0 00 01 03 E7"));
}

void tst_TCPServer::byeIsAnsweredAndEndReportedOnce_data()
{
    QTest::addColumn<bool>("hello");
    QTest::newRow("after Hello") << true;
    QTest::newRow("Bye only") << false;
}

void tst_TCPServer::byeIsAnsweredAndEndReportedOnce()
{
    QFETCH(bool, hello);
    sServerFixture f;
    sRawClient client(f.Port());
    if (hello)
        QVERIFY(Greet(client));
    else
        QVERIFY(client.mTcp.waitForConnected(60000));
    QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 1, 60000);
    client.Send(cConnectionBaseQt::GetByeMessage());
    QTRY_VERIFY_WITH_TIMEOUT(client.Received().endsWith(cConnectionBaseQt::GetByeMessage()), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 0, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(f.Journal().contains("disconnected 1"), 60000);
    QTest::qWait(50);
    QCOMPARE(f.Journal().count("disconnected 1"), 1);
    QCOMPARE(f.Journal().count("terminated 1 0"), 1);
}

void tst_TCPServer::clientsWithoutHelloLeaveServerServing()
{
    sServerFixture f;
    for (int i = 0; i < 25; ++i) {
        sRawClient client(f.Port());
        QVERIFY(client.mTcp.waitForConnected(60000));
        client.mTcp.close();
    }
    // Every one was taken (some may have found the table full) and ended.
    QTRY_COMPARE_WITH_TIMEOUT(f.mLogger.Count("Incoming Remote Connection"), 25, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 0, 60000);
    sRawClient client(f.Port());
    QVERIFY(Greet(client));
}

void tst_TCPServer::twentyFirstConnectionIsClosed()
{
    sServerFixture f;
    std::vector<std::unique_ptr<sRawClient>> clients;
    for (int i = 0; i < 20; ++i) {
        clients.emplace_back(new sRawClient(f.Port()));
        QVERIFY(Greet(*clients.back()));
    }
    QCOMPARE(f.Connections(), 20);
    sRawClient refused(f.Port());
    QVERIFY(refused.mTcp.waitForConnected(60000));
    refused.Send(Hello(refused.mUdp.localPort()));
    QTRY_COMPARE_WITH_TIMEOUT(refused.mTcp.state(), QAbstractSocket::UnconnectedState, 60000);
    QCOMPARE(refused.HelloAckPort(), quint16(0));
    QVERIFY(f.mLogger.Contains("All availible connections are in use"));
    QCOMPARE(f.Connections(), 20);
}

void tst_TCPServer::datagramsOnlyFromThePeersPort()
{
    sServerFixture f;
    sRawClient client(f.Port());
    QVERIFY(Greet(client));
    const quint16 serverUdp = client.HelloAckPort();
    const UWORD probe = f.mProbe->GetHandle();
    auto frame = [probe](UWORD value) {
        QByteArray b = Hex("F0 00 07");
        b += char(probe >> 8);
        b += char(probe);
        b += Hex("00 01 10 01 00 02");
        b += char(value >> 8);
        b += char(value);
        b += Hex("F7");
        return b;
    };
    QUdpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));
    stranger.writeDatagram(frame(111), QHostAddress(QHostAddress::LocalHost), serverUdp);
    client.mUdp.writeDatagram(frame(222), QHostAddress(QHostAddress::LocalHost), serverUdp);
    QTRY_VERIFY_WITH_TIMEOUT(f.Journal().contains("message 1 1001 222"), 60000);
    QTest::qWait(50);
    QVERIFY(!f.Journal().join(',').contains("111"));
}

void tst_TCPServer::keepAlivesAndWatchdog()
{
    sServerFixture f;
    sRawClient client(f.Port());
    QVERIFY(Greet(client));
    const quint16 serverUdp = client.HelloAckPort();
    cNetworkConnection* n = f.mNetwork.Network();

    n->StepLostCommsSender();
    QTRY_VERIFY_WITH_TIMEOUT(client.mUdp.hasPendingDatagrams(), 60000);
    QCOMPARE(client.ReadDatagram(), Hex("E0 00 01 03 E7"));

    for (int i = 0; i < 4; ++i)
        n->StepLostCommsReceiver();
    QTest::qWait(20);
    QVERIFY(!f.Journal().contains("low 1 1"));
    n->StepLostCommsReceiver();
    QTRY_VERIFY_WITH_TIMEOUT(f.Journal().contains("low 1 1"), 60000);

    // A keep-alive lowers the warning at the next step once it is in.
    client.mUdp.writeDatagram(Hex("E0 00 01 03 E7"), QHostAddress(QHostAddress::LocalHost), serverUdp);
    int steps = 0;
    QTRY_VERIFY_WITH_TIMEOUT((++steps, n->StepLostCommsReceiver(), f.Journal().contains("low 1 0")),
                             60000);
    QVERIFY(steps < 20);

    const int before = client.Received().size();
    for (int i = 0; i < 29 && f.Connections() == 1; ++i)
        n->StepLostCommsReceiver();
    QCOMPARE(f.Connections(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(f.Journal().contains("lost 1 127.0.0.1"), 60000);
    QVERIFY(f.mLogger.Contains("Communication lost to unit - 127.0.0.1 - Server Side"));
    const QStringList journal = f.Journal();
    QVERIFY(journal.indexOf("terminated 1 1") >= 0);
    QVERIFY(journal.indexOf("disconnected 1") < journal.indexOf("lost 1 127.0.0.1"));
    // Given up without a Bye: the socket closes and nothing more came.
    QTRY_COMPARE_WITH_TIMEOUT(client.mTcp.state(), QAbstractSocket::UnconnectedState, 60000);
    QCOMPARE(client.Received().size(), before);
}

void tst_TCPServer::failedListenIsTraced()
{
    sServerFixture f;
    cTBNetTCPServer second(nullptr, f.Port(), QHostAddress(QHostAddress::LocalHost));
    QVERIFY(!second.isListening());
    QVERIFY(f.mLogger.Contains("ERROR: TBNet server cannot listen on port"));
    sRawClient client(f.Port()); // the first one still serves
    QVERIFY(Greet(client));
}

void tst_TCPServer::datagramSubscriptionUsesUdpOnly_data()
{
    QTest::addColumn<bool>("datagram");
    QTest::newRow("datagram link") << true;
    QTest::newRow("ordinary link") << false;
}

void tst_TCPServer::datagramSubscriptionUsesUdpOnly()
{
    QFETCH(bool, datagram);
    sServerFixture f;
    sRawClient client(f.Port());
    QVERIFY(Greet(client));
    const UWORD probe = f.mProbe->GetHandle();
    // Subscribe handle 0x21 of the client to the probe's parameter 0.
    ULONG size = 0;
    UBYTE* frame = cConnectionBaseQt::PackageMessage(
        MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, probe, 0, 0x21, PARAMETER_BASE, PARAMETER_BASE,
                        datagram ? 1 : 0, 0),
        size);
    client.Send(QByteArray(reinterpret_cast<const char*>(frame), int(size)));
    delete[] frame;
    // The probe's delete-list request (method 8) comes back on the stream.
    QTRY_VERIFY_WITH_TIMEOUT(client.Received().contains(Hex("00 08 00 00 F7")), 60000);
    const int streamBefore = client.Received().size();
    {
        cSyscallPollLocker lock;
        cTBNetMessage change(2);
        change.SetDataBufferUWORD(0x1234, 0);
        change.mSource = probe;
        change.mMethod = PARAMETER_BASE;
        f.mProbe->InformOtherObjects(change);
    }
    const QByteArray inform = Hex("00 21") + QByteArray(1, char(probe >> 8))
                              + QByteArray(1, char(probe)) + Hex("10 00 00 02 12 34 F7");
    if (datagram) {
        QTRY_VERIFY_WITH_TIMEOUT(client.mUdp.hasPendingDatagrams(), 60000);
        QVERIFY(client.ReadDatagram().endsWith(inform));
        QTest::qWait(50);
        QCOMPARE(client.Received().size(), streamBefore);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(client.Received().endsWith(inform), 60000);
        QVERIFY(!client.mUdp.hasPendingDatagrams());
    }
}

void tst_TCPServer::keepAliveEverySecond()
{
    sServerFixture f(true); // the watchdog on its own one-second timers
    sRawClient client(f.Port());
    QVERIFY(Greet(client));
    for (int i = 0; i < 2; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(client.mUdp.hasPendingDatagrams(), 60000);
        QCOMPARE(client.ReadDatagram(), Hex("E0 00 01 03 E7"));
    }
}

// Two subscribers of one parameter while it changes 100,000 times (51 MB
// to each): one
// reads (its socket is drained as bytes come), the other stops reading. The
// one that stops is closed once it owes more than its cap, and this
// process does not grow beyond the cap; the reader gets every change and
// stays connected.
void tst_TCPServer::peerThatStopsReadingIsClosedAtItsCap()
{
    constexpr int CHANGES = 100000;
    constexpr int BATCH = 1000;
    constexpr int PAYLOAD = 500;
    constexpr qint64 CAP = cConnectionBaseQt::DEFAULT_MAX_PENDING_TRANSMIT_BYTES;
    sServerFixture f;
    sRawClient reader(f.Port());
    QVERIFY(Greet(reader));
    sRawClient stalled(f.Port());
    QVERIFY(Greet(stalled));
    QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 2, 60000);
    const UWORD probe = f.mProbe->GetHandle();
    QVERIFY(Subscribe(reader, probe));
    QVERIFY(Subscribe(stalled, probe));
    // From here the stalled client takes nothing more off its socket.
    stalled.mTcp.setReadBufferSize(1);
    reader.mReceived.clear();
    qint64 readerBytes = 0;
    QObject::connect(&reader.mTcp, &QTcpSocket::readyRead,
                     [&reader, &readerBytes]() { readerBytes += reader.mTcp.readAll().size(); });

    const qint64 residentBefore = ResidentBytes();
    qint64 residentPeak = residentBefore;
    cTBNetMessage change(PAYLOAD);
    change.mSource = probe;
    change.mMethod = PARAMETER_BASE;
    for (int sent = 0; sent < CHANGES; sent += BATCH) {
        {
            cSyscallPollLocker lock;
            for (int i = 0; i < BATCH; ++i) {
                change.SetDataBufferUWORD(UWORD(sent + i), 0);
                f.mProbe->InformOtherObjects(change);
            }
        }
        // The writer keeps pace with the reading client, as a real peer's
        // reading would let it: on a loaded machine an unpaced burst could
        // leave even a reading client more than its cap behind. The
        // stalled client falls further behind with every batch.
        const qint64 informed = qint64(sent + BATCH) * (12 + PAYLOAD);
        QTRY_VERIFY_WITH_TIMEOUT(informed - readerBytes < CAP / 2, 60000);
        residentPeak = std::max(residentPeak, ResidentBytes());
    }
    QTRY_VERIFY_WITH_TIMEOUT(f.Journal().contains("disconnected 2"), 60000);
    QVERIFY(f.mLogger.Contains("Connection 2 owes its peer"));
    // Every change reaches the reader as one frame of 12 bytes and the payload.
    QTRY_COMPARE_WITH_TIMEOUT(readerBytes, qint64(CHANGES) * (12 + PAYLOAD), 60000);
    QCOMPARE(f.Connections(), 1);
    QVERIFY(reader.Connected());
    QVERIFY(!f.Journal().contains("disconnected 1"));
    // A sanitizer's shadow memory grows with every allocation: resident size
    // tells nothing there.
    if (!SANITIZED_BUILD)
        QVERIFY2(residentPeak - residentBefore < CAP + 16 * 1024 * 1024,
                 qPrintable(QString("grew by %1 bytes").arg(residentPeak - residentBefore)));
}

// A peer that writes far more than the unit delivers: its connection stops
// reading at the registry's bound for one connection (the rest waits in the
// sockets, TCP slowing that peer alone) and reads on as delivery catches up.
// Nothing is dropped, the order holds, and another peer's message waits
// behind the bound, not behind everything the first one wrote.
void tst_TCPServer::peerIsReadOnlyAsFastAsItsMessagesAreDelivered()
{
    constexpr int WRITTEN = 3000;
    constexpr ULONG BOUND = cRegistryRouter::CONNECTION_BACKLOG_HIGH;
    // One read takes at most a chunk's worth of frames past the bound.
    constexpr ULONG CHUNK_FRAMES = cTCPConnection::RECEIVE_CHUNK / 12;
    sServerFixture f;
    sRawClient a(f.Port());
    QVERIFY(Greet(a));
    sRawClient b(f.Port());
    QVERIFY(Greet(b));
    QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 2, 60000);
    const UWORD probe = f.mProbe->GetHandle();
    const auto frames = [probe](UWORD from, int count) {
        QByteArray bytes;
        for (int k = 0; k < count; ++k)
            bytes += ParameterFrame(probe, UWORD(from + k));
        return bytes;
    };
    // A's id: its first message names it.
    a.Send(frames(0, 1));
    QTRY_VERIFY_WITH_TIMEOUT(!f.Journal().filter("message ").isEmpty(), 60000);
    const UWORD idA = UWORD(f.Journal().filter("message ").first().split(' ')[1].toUInt());
    const UWORD idB = idA == 1 ? 2 : 1;
    {
        // Nothing is delivered meanwhile.
        cSyscallPollLocker hold;
        a.Send(frames(1, WRITTEN - 1));
        QTRY_VERIFY_WITH_TIMEOUT(gRegistryRouter->IsConnectionReadingHeld(idA)
                                     || gRegistryRouter->GetConnectionBacklog(idA) >= ULONG(WRITTEN - 1),
                                 60000);
        QVERIFY(gRegistryRouter->IsConnectionReadingHeld(idA));
        const ULONG backlog = gRegistryRouter->GetConnectionBacklog(idA);
        QVERIFY2(backlog >= BOUND && backlog < BOUND + CHUNK_FRAMES, qPrintable(QString::number(backlog)));
        b.Send(frames(50000, 1));
        QTRY_COMPARE_WITH_TIMEOUT(gRegistryRouter->GetConnectionBacklog(idB), ULONG(1), 60000);
        QVERIFY(!gRegistryRouter->IsConnectionReadingHeld(idB));
        QCOMPARE(gRegistryRouter->GetConnectionBacklog(idA), backlog);
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.Journal().filter("message ").size(), WRITTEN + 1, 60000);
    QList<int> fromA;
    int bAt = -1;
    const QStringList delivered = f.Journal().filter("message ");
    for (int i = 0; i < delivered.size(); ++i) {
        const QStringList words = delivered[i].split(' ');
        if (words[1].toUInt() == idA)
            fromA << words[3].toInt();
        else if (words[3].toInt() == 50000)
            bAt = i;
    }
    QCOMPARE(fromA, Count(0, WRITTEN));
    QVERIFY2(bAt > 0 && bAt < int(BOUND + CHUNK_FRAMES) + 2, qPrintable(QString::number(bAt)));
    QCOMPARE(gRegistryRouter->GetConnectionBacklog(idA), ULONG(0));
    QVERIFY(!gRegistryRouter->IsConnectionReadingHeld(idA));
    QVERIFY(a.Connected() && b.Connected());
}

// Frames sent while the registry delivers are queued at once and their
// connection thread is woken once per burst: a burst longer than one wake-up
// batch, and a later burst, must arrive whole and in the order sent.
void tst_TCPServer::burstsOfRepliesArriveWholeAndInOrder()
{
    sServerFixture f;
    std::unique_ptr<cBurster> burster;
    {
        cSyscallPollLocker lock;
        burster.reset(new cBurster);
    }
    sRawClient client(f.Port());
    QVERIFY(client.mTcp.waitForConnected(60000));
    int expected = 0;
    for (int triggers : {70, 1, 33}) {
        QByteArray bytes;
        for (int t = 0; t < triggers; ++t) {
            cTBNetMessage m(2);
            m.SetDataBufferUWORD(UWORD(t), 0);
            m.mConnectionId = 0;
            m.mDestination = burster->GetHandle();
            m.mSource = 0x21;
            m.mMethod = PARAMETER_BASE;
            ULONG size = 0;
            UBYTE* frame = cConnectionBaseQt::PackageMessage(m, size);
            bytes.append(reinterpret_cast<const char*>(frame), int(size));
            delete[] frame;
        }
        client.Send(bytes);
        expected += triggers * cBurster::REPLIES;
        QTRY_COMPARE_WITH_TIMEOUT(SequenceNumbers(client.Received()).size(), expected, 60000);
    }
    QList<int> inOrder;
    for (int k = 0; k < expected; ++k)
        inOrder << k;
    QCOMPARE(SequenceNumbers(client.Received()), inOrder);
    cSyscallPollLocker lock;
    burster.reset();
}

// A delivery that queues replies and then asks for its connection to be
// closed: the replies, held back from the connection's thread until the end
// of the burst, are handed to it before the close, so the peer reads all of
// them, in order, and then the Bye.
void tst_TCPServer::hangUpAfterABurstSendsTheBurstFirst()
{
    sServerFixture f;
    std::unique_ptr<cBurster> burster;
    {
        cSyscallPollLocker lock;
        burster.reset(new cBurster);
    }
    sRawClient client(f.Port());
    QVERIFY(client.mTcp.waitForConnected(60000));
    constexpr int TRIGGERS = 40;
    client.Send(Triggers(burster->GetHandle(), TRIGGERS, cBurster::HANG_UP));
    const QByteArray bye = cConnectionBaseQt::GetByeMessage();
    QTRY_VERIFY_WITH_TIMEOUT(client.Received().endsWith(bye), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 0, 60000);
    const QByteArray& bytes = client.Received();
    QCOMPARE(SequenceNumbers(bytes.left(bytes.size() - bye.size())),
             Count(0, TRIGGERS * cBurster::REPLIES));
    cSyscallPollLocker lock;
    burster.reset();
}

// Peers that vanish while bursts to them are being delivered: wake-ups owed
// to a connection that closed meanwhile are dropped (or land on a newer
// connection that took its id), and the server keeps serving. A peer that
// stays reads every reply of its bursts in order throughout.
void tst_TCPServer::peersLeavingMidBurstLeaveTheOthersServed()
{
    sServerFixture f;
    std::unique_ptr<cBurster> burster;
    {
        cSyscallPollLocker lock;
        burster.reset(new cBurster);
    }
    const UWORD handle = burster->GetHandle();
    sRawClient stayer(f.Port());
    QVERIFY(stayer.mTcp.waitForConnected(60000));
    constexpr int ROUNDS = 6;
    constexpr int LEAVERS = 4;
    constexpr int TRIGGERS = 70;
    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<std::unique_ptr<sRawClient>> leavers;
        for (int k = 0; k < LEAVERS; ++k) {
            leavers.emplace_back(new sRawClient(f.Port()));
            QVERIFY(leavers.back()->mTcp.waitForConnected(60000));
        }
        for (auto& leaver : leavers)
            leaver->Send(Triggers(handle, TRIGGERS));
        stayer.Send(Triggers(handle, TRIGGERS));
        // Gone at once, replies still being queued for them.
        for (auto& leaver : leavers)
            leaver->mTcp.abort();
        QTRY_COMPARE_WITH_TIMEOUT(SequenceNumbers(stayer.Received()).size(),
                                  (round + 1) * TRIGGERS * cBurster::REPLIES, 60000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 1, 60000);
    // The replies share one counter, so the stayer's are increasing, not
    // consecutive: what matters is that none was reordered.
    const QList<int> numbers = SequenceNumbers(stayer.Received());
    QVERIFY(std::is_sorted(numbers.begin(), numbers.end()));
    QCOMPARE(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
    cSyscallPollLocker lock;
    burster.reset();
}

// A server that stops (an in-process unit going) ends the connections it
// accepted, each as a peer's close would, and leaves another server's alone.
void tst_TCPServer::stoppedServerClosesOnlyItsOwnPeers()
{
    sServerFixture f;
    cTBNetTCPServer other(nullptr, 0, QHostAddress(QHostAddress::LocalHost));
    sRawClient mine(f.Port());
    QVERIFY(Greet(mine));
    sRawClient theirs(other.serverPort());
    QVERIFY(Greet(theirs));
    QTRY_COMPARE_WITH_TIMEOUT(f.Connections(), 2, 60000);

    f.mServer.reset();
    QTRY_COMPARE_WITH_TIMEOUT(mine.mTcp.state(), QAbstractSocket::UnconnectedState, 60000);
    QCOMPARE(f.Connections(), 1);
    QCOMPARE(f.Journal().count("disconnected 1"), 1);
    QCOMPARE(f.Journal().count("terminated 1 0"), 1);
    QTest::qWait(50);
    QCOMPARE(theirs.mTcp.state(), QAbstractSocket::ConnectedState);
    QVERIFY(!f.Journal().contains("disconnected 2"));
}

ZRM_TEST_MAIN(tst_TCPServer)

} // namespace ZRM_TOPIC

#include "tst_tcpserver.moc"
