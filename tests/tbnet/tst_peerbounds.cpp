// What one peer can make the served unit hold through the ways in beside
// the TCP stream - datagrams after its Hello, sockets that never say Hello
// - is bounded, driven from outside against a `zrm-host serve` child while
// another manager's finds are timed beside the load.

#include "RawTBNetClient.h"
#include "ServeChild.h"
#include "TBNetTestSupport.h"
#include "TBNetTypes.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace ZRM_TOPIC
{

namespace {

constexpr UWORD OUR_SUBSCRIBER = 0x0100;
constexpr UWORD OUR_SETTER = 0x0200;
// What another manager may wait for a find while one peer floods: far
// above a find's normal answer, far below the tens of seconds an unbounded
// route made it wait.
constexpr qint64 FIND_BOUND_MS = 3000;
constexpr int MEMORY_BOUND_MB = 300;
// What the unit may keep after the load's work is done, over its start.
constexpr int MEMORY_KEPT_MB = 30;

// The keep-alive datagram: utility frame, payload 03.
QByteArray KeepAlive()
{
    return QByteArray("\xE0\x00\x01\x03\xE7", 5);
}

// Manager B: connects with a UDP side of its own and keeps it alive, then
// finds one object after another on a thread of its own until stopped,
// beside whatever the test's thread does, noting the slowest answer.
class cMeasuringClient
{
public:
    ~cMeasuringClient() { Stop(); }

    // True once connected and answered its first find.
    bool Start(quint16 port)
    {
        mThread = std::thread([this, port] { Run(port); });
        QElapsedTimer timer;
        timer.start();
        while (mState.load() == 0 && timer.elapsed() < 120000)
            QThread::msleep(10);
        return mState.load() == 1;
    }
    void Stop()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
    }
    qint64 Slowest() const { return mSlowest.load(); }
    int Finds() const { return mFinds.load(); }
    int Unanswered() const { return mUnanswered.load(); }

private:
    void Run(quint16 port)
    {
        QUdpSocket udp;
        cRawClient client;
        quint16 remote = 0;
        if (udp.bind(QHostAddress(QHostAddress::LocalHost), 0)
            && client.Connect(port, QHostAddress(QHostAddress::LocalHost), QHostAddress(), udp.localPort()))
            remote = client.HelloAckPort();
        if (remote == 0 || client.Find("Box Identification", OUR_SUBSCRIBER) == INVALID_HANDLE) {
            mState = -1;
            return;
        }
        mState = 1;
        QElapsedTimer sinceKeepAlive;
        sinceKeepAlive.start();
        udp.writeDatagram(KeepAlive(), QHostAddress(QHostAddress::LocalHost), remote);
        while (!mStop.load()) {
            if (sinceKeepAlive.elapsed() >= 1000) {
                sinceKeepAlive.restart();
                udp.writeDatagram(KeepAlive(), QHostAddress(QHostAddress::LocalHost), remote);
            }
            QElapsedTimer find;
            find.start();
            const bool answered = client.Find("Box Identification", OUR_SUBSCRIBER) != INVALID_HANDLE;
            const qint64 took = find.elapsed();
            if (took > mSlowest.load())
                mSlowest = took;
            ++mFinds;
            if (!answered)
                ++mUnanswered;
        }
    }

    std::thread mThread;
    std::atomic<int> mState{0};
    std::atomic<bool> mStop{false};
    std::atomic<qint64> mSlowest{0};
    std::atomic<int> mFinds{0};
    std::atomic<int> mUnanswered{0};
};

// A newcomer gets in: its find is answered within the bound.
bool NewcomerServed(quint16 port)
{
    cRawClient newcomer;
    if (!newcomer.Connect(port))
        return false;
    newcomer.Send(0, OUR_SUBSCRIBER, M_REG_FIND_OBJECT, QByteArray("Box Identification") + '\0');
    sFrame reply;
    return newcomer.Next(
               [](const sFrame& f) { return f.mDestination == OUR_SUBSCRIBER && f.mMethod == M_REPLY_OK; },
               reply, int(FIND_BOUND_MS))
           && reply.mData.size() >= 2 && Word(reply.mData, 0) != INVALID_HANDLE;
}

} // namespace

class tst_PeerBounds : public QObject
{
    Q_OBJECT
private slots:
    void datagramFloodLeavesTheUnitSmallAndOthersServed_data();
    void datagramFloodLeavesTheUnitSmallAndOthersServed();
    void socketsWithoutHelloGiveTheirIdsBack_data();
    void socketsWithoutHelloGiveTheirIdsBack();
};

void tst_PeerBounds::datagramFloodLeavesTheUnitSmallAndOthersServed_data()
{
    // One frame, repeated to fill a datagram; the source runs through the
    // handles when asked.
    QTest::addColumn<UWORD>("method");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("sourcesVary");
    QByteArray level;
    PutWord(level, UWORD(0x8000 - 10 * 256));
    QTest::newRow("group level writes") << UWORD(0x7240) << level << false;
    QTest::newRow("add to the delete list") << UWORD(M_OBJECT_ADD_TO_DELETE_LIST) << QByteArray() << true;
}

// Peer A, past its Hello, sends 60 KB datagrams of frames to "Mixer" as
// fast as loopback takes them for a few seconds. The unit takes a
// connection's datagram frames only as fast as it delivers them; its
// memory stays small and is given back, and B's finds are answered
// throughout.
void tst_PeerBounds::datagramFloodLeavesTheUnitSmallAndOthersServed()
{
    constexpr qint64 FLOOD_MS = 6000;
    constexpr int DATAGRAM_BYTES = 60000;
    QFETCH(UWORD, method);
    QFETCH(QByteArray, data);
    QFETCH(bool, sourcesVary);
    QTemporaryDir folder;
    // Bound to loopback, so its UDP ports are free ones.
    sServer server(folder.path(), {"--listen", "127.0.0.1"});
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    const qint64 pid = server.mProcess.processId();

    QUdpSocket flood;
    QVERIFY(flood.bind(QHostAddress(QHostAddress::LocalHost), 0));
    cRawClient a;
    QVERIFY(a.Connect(port, QHostAddress(QHostAddress::LocalHost), QHostAddress(), flood.localPort()));
    const quint16 unitPort = a.HelloAckPort();
    QVERIFY(unitPort != 0);
    const UWORD mixer = a.Find("Mixer", OUR_SETTER);
    QVERIFY(mixer != INVALID_HANDLE);
    cMeasuringClient b;
    QVERIFY(b.Start(port));
    int start = 0;
    int peak = 0;
    ResidentMegabytes(pid, start, peak);
    QVERIFY(start > 0);

    // Datagrams of whole frames; the sources, when they vary, run through
    // every handle over the datagrams.
    std::vector<QByteArray> datagrams(1);
    for (int source = 1; source <= MAX_HANDLE; ++source) {
        if (datagrams.back().size() + 12 + data.size() > DATAGRAM_BYTES) {
            if (!sourcesVary)
                break;
            datagrams.emplace_back();
        }
        datagrams.back() += MessageFrame(mixer, sourcesVary ? UWORD(source) : OUR_SETTER, method, data);
    }
    const QHostAddress unit(QHostAddress::LocalHost);
    QElapsedTimer load;
    load.start();
    QElapsedTimer sinceSample;
    sinceSample.start();
    int now = 0;
    int highest = start;
    qint64 sent = 0;
    flood.writeDatagram(KeepAlive(), unit, unitPort);
    while (load.elapsed() < FLOOD_MS) {
        const QByteArray& datagram = datagrams[size_t(sent) % datagrams.size()];
        if (flood.writeDatagram(datagram, unit, unitPort) == datagram.size())
            ++sent;
        if (sinceSample.elapsed() >= 200) {
            sinceSample.restart();
            flood.writeDatagram(KeepAlive(), unit, unitPort);
            ResidentMegabytes(pid, now, peak);
            highest = std::max(highest, now);
        }
    }
    // The unit still answers A, after what it took of the flood.
    const UWORD found = a.Find("Mixer", OUR_SETTER);
    // The burst's work is done: what it took is given back (waited for
    // with the bound of a wait across processes, the figures noted first).
    QElapsedTimer settle;
    settle.start();
    for (;;) {
        ResidentMegabytes(pid, now, peak);
        if (SANITIZED_BUILD || (now > 0 && now < start + MEMORY_KEPT_MB) || settle.elapsed() >= 60000)
            break;
        QThread::msleep(100);
    }
    b.Stop();
    qInfo("%lld datagrams of %d bytes sent; resident %d MB at start, %d MB highest seen, peak %d MB, "
          "%d MB after; B: %d finds, slowest %lld ms",
          static_cast<long long>(sent), int(datagrams[0].size()), start, highest, peak, now, b.Finds(), b.Slowest());
    QCOMPARE(found, mixer);
    QCOMPARE(b.Unanswered(), 0);
    QVERIFY(b.Finds() > 0);
    QVERIFY2(b.Slowest() < FIND_BOUND_MS, qPrintable(QString::number(b.Slowest())));
    // A sanitizer's shadow memory grows with every allocation: resident
    // size tells nothing there.
    if (!SANITIZED_BUILD) {
        QVERIFY2(peak > 0 && peak < MEMORY_BOUND_MB, qPrintable(QString::number(peak)));
        QVERIFY2(now > 0 && now < start + MEMORY_KEPT_MB, qPrintable(QString::number(now)));
    }
    QCOMPARE(server.Terminate(), 0);
}

void tst_PeerBounds::socketsWithoutHelloGiveTheirIdsBack_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("half a frame") << MessageFrame(1, OUR_SUBSCRIBER, M_REG_FIND_OBJECT, "Box Identification").left(12);
}

// B is connected; 19 sockets that send nothing more than `sent` take the
// other ids and stay open. Each is closed once it has gone without a
// Hello for the unit's bound, and a newcomer gets in; B is answered
// throughout.
void tst_PeerBounds::socketsWithoutHelloGiveTheirIdsBack()
{
    constexpr int IDS = 20;
    QFETCH(QByteArray, sent);
    QTemporaryDir folder;
    sServer server(folder.path(), {"--listen", "127.0.0.1"});
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    const qint64 pid = server.mProcess.processId();
    cMeasuringClient b;
    QVERIFY(b.Start(port));
    int start = 0;
    int now = 0;
    int peak = 0;
    ResidentMegabytes(pid, start, peak);
    // From before the first of them was accepted.
    QElapsedTimer taken;
    taken.start();
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 1; i < IDS; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket& socket = *silent.back();
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        QVERIFY(socket.waitForConnected(60000));
        if (!sent.isEmpty()) {
            socket.write(sent);
            QVERIFY(socket.waitForBytesWritten(60000));
        }
    }
    // Every id is taken now: a newcomer is refused (checked only while the
    // unit's bound cannot have passed yet on a slow machine).
    const bool servedAtOnce = NewcomerServed(port);
    if (taken.elapsed() < 4000)
        QVERIFY(!servedAtOnce);
    // Newcomers one after another, each given its find's bound, until one
    // gets in.
    bool served = false;
    while (!served && taken.elapsed() < 60000)
        served = NewcomerServed(port);
    ResidentMegabytes(pid, now, peak);
    qInfo("newcomer %s after %lld ms from the first socket without Hello; resident %d MB at start, "
          "peak %d MB, %d MB after; B: %d finds, slowest %lld ms",
          served ? "served" : "still refused", static_cast<long long>(taken.elapsed()), start, peak, now,
          b.Finds(), b.Slowest());
    QVERIFY(served);
    // The unit closed the sockets that said no Hello; this side never did.
    for (const auto& socket : silent)
        QVERIFY(socket->state() == QAbstractSocket::UnconnectedState || socket->waitForDisconnected(60000));
    b.Stop();
    QCOMPARE(b.Unanswered(), 0);
    QVERIFY(b.Finds() > 0);
    QVERIFY2(b.Slowest() < FIND_BOUND_MS, qPrintable(QString::number(b.Slowest())));
    QCOMPARE(server.Terminate(), 0);
}

ZRM_TEST_GUILESS_MAIN(tst_PeerBounds)

} // namespace ZRM_TOPIC

#include "tst_peerbounds.moc"
