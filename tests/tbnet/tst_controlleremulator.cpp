// zrm-host emulate-controller: the stand-in for a wall controller or GPIO
// interface, driven over loopback by a raw TBNet peer: its identity answers,
// firmware acknowledgements, the operator's presses, the hostile replies and
// the address its datagrams leave from.

#include "RawTBNetClient.h"
#include "TBNetTypes.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QUdpSocket>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {

constexpr UWORD US = 0x0100;

struct sEmulator {
    explicit sEmulator(const QStringList& options, const QString& listen = QStringLiteral("127.0.0.1"))
    {
        mProcess.start(ZRM_HOST_PROGRAM,
                       QStringList{"emulate-controller", "--listen", listen, "--port", "0"} + options);
    }
    ~sEmulator()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(10000);
        }
    }
    // The port of the READY line, 0 when none came within the bound.
    quint16 Port()
    {
        QElapsedTimer timer;
        timer.start();
        while (mPort == 0 && timer.elapsed() < 60000 && mProcess.state() != QProcess::NotRunning) {
            mProcess.waitForReadyRead(100);
            mOutput += mProcess.readAllStandardOutput();
            for (const QByteArray& line : mOutput.split('\n'))
                if (line.startsWith("READY\t"))
                    mPort = quint16(line.split('\t').value(2).trimmed().toUInt());
        }
        return mPort;
    }
    // Waits until a printed line starts with prefix.
    bool Printed(const QByteArray& prefix)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            mOutput += mProcess.readAllStandardOutput();
            for (const QByteArray& line : mOutput.split('\n'))
                if (line.startsWith(prefix))
                    return true;
            mProcess.waitForReadyRead(100);
        }
        return false;
    }
    QProcess mProcess;
    QByteArray mOutput;
    quint16 mPort = 0;
};

// Sends method to handle and returns the reply's method and payload.
bool Ask(cRawClient& client, UWORD handle, UWORD method, const QByteArray& payload, sFrame& reply)
{
    client.Send(handle, US, method, payload);
    return client.Next(
        [](const sFrame& f) { return f.mDestination == US && (f.mMethod == M_REPLY_OK || f.mMethod == M_REPLY_FAIL); },
        reply);
}

} // namespace

class tst_ControllerEmulator : public QObject
{
    Q_OBJECT

private slots:
    void identity();
    void pressInformsSubscriber();
    void firmwareBlockRefused();
    void hostileReplies_data();
    void hostileReplies();
    void keepAlivesLeaveFromTheListenAddress();
};

void tst_ControllerEmulator::identity()
{
    sEmulator emulator({"--type", "3", "--name", "Lobby", "--version", "V0.01"});
    QVERIFY(emulator.Port() != 0);
    cRawClient client;
    QVERIFY(client.Connect(emulator.Port()));
    const UWORD identity = client.Find("IP Controller Identity", US);
    QVERIFY(identity != INVALID_HANDLE);
    sFrame reply;
    QVERIFY(Ask(client, identity, 0x1000, {}, reply));
    QCOMPARE(reply.mData, QByteArray(1, '\3'));
    QVERIFY(Ask(client, identity, 0x1001, {}, reply));
    QCOMPARE(reply.mData, QByteArray("V0.01", 6));
    QVERIFY(Ask(client, identity, 0x1004, {}, reply));
    QCOMPARE(reply.mData, QByteArray("Lobby", 6));
    QVERIFY(Ask(client, identity, 0x1006, {}, reply));
    QCOMPARE(reply.mData.size(), 13);
    // The device objects of a WC6 are there; a WC8's extra switch is not.
    QVERIFY(client.Find("IP Controller LCD Screen 06", US) != INVALID_HANDLE);
    QVERIFY(client.Find("IP Controller Brightness Switch", US) != INVALID_HANDLE);
    QCOMPARE(client.Find("IP Controller Soft Switch 20", US), INVALID_HANDLE);
    QVERIFY(emulator.Printed("REQUEST\tSETTINGS"));
}

void tst_ControllerEmulator::pressInformsSubscriber()
{
    sEmulator emulator({"--type", "1"});
    QVERIFY(emulator.Port() != 0);
    cRawClient client;
    QVERIFY(client.Connect(emulator.Port()));
    const UWORD sw = client.Find("IP Controller Soft Switch 01", US);
    QVERIFY(sw != INVALID_HANDLE);
    client.Subscribe(sw, 0x1000, US, 0x1006);
    QVERIFY(emulator.Printed("READY"));
    sFrame frame;
    // The link handshake's own answers come first; the press follows.
    emulator.mProcess.write("press 1\n");
    QVERIFY(emulator.mProcess.waitForBytesWritten(60000));
    QVERIFY(client.Next([](const sFrame& f) { return f.mMethod == 0x1006 && f.mData == QByteArray(1, '\1'); },
                        frame));
    emulator.mProcess.write("release 1\n");
    QVERIFY(emulator.mProcess.waitForBytesWritten(60000));
    QVERIFY(client.Next([](const sFrame& f) { return f.mMethod == 0x1006 && f.mData == QByteArray(1, '\0'); },
                        frame));
    // A value written to a device object is printed.
    const UWORD screen = client.Find("IP Controller LCD Screen 01", US);
    client.Send(screen, US, 0x1005, QByteArray("  0.0", 6));
    QVERIFY(emulator.Printed("INFORM\tIP Controller LCD Screen 01\t0x1005\t2020302e3000"));
}

void tst_ControllerEmulator::firmwareBlockRefused()
{
    sEmulator emulator({"--type", "3", "--fail-block", "2"});
    QVERIFY(emulator.Port() != 0);
    cRawClient client;
    QVERIFY(client.Connect(emulator.Port()));
    const UWORD identity = client.Find("IP Controller Identity", US);
    sFrame reply;
    QVERIFY(Ask(client, identity, 0x1002, QByteArray::fromHex("0000000100000401"), reply));
    QCOMPARE(reply.mMethod, UWORD(M_REPLY_OK));
    QVERIFY(Ask(client, identity, 0x1003, QByteArray(512, 'a'), reply));
    QCOMPARE(reply.mMethod, UWORD(M_REPLY_OK));
    QVERIFY(Ask(client, identity, 0x1003, QByteArray(512, 'b'), reply));
    QCOMPARE(reply.mMethod, UWORD(M_REPLY_FAIL));
    QVERIFY(emulator.Printed("FIRMWARE-BLOCK\t2\t512"));
}

void tst_ControllerEmulator::hostileReplies_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<UWORD>("method");
    QTest::addColumn<int>("length");   // of the reply, -1: from another object
    QTest::newRow("short unit type") << "--short-unit-type" << UWORD(0x1000) << 0;
    QTest::newRow("long version") << "--long-version" << UWORD(0x1001) << 301;
    QTest::newRow("long name") << "--long-name" << UWORD(0x1004) << 301;
    QTest::newRow("name with slash") << "--slash-name" << UWORD(0x1004) << 4;
    QTest::newRow("reply from another object") << "--reply-from-other" << UWORD(0x1000) << -1;
}

void tst_ControllerEmulator::hostileReplies()
{
    QFETCH(QString, option);
    QFETCH(UWORD, method);
    QFETCH(int, length);
    sEmulator emulator({"--type", "1", option});
    QVERIFY(emulator.Port() != 0);
    cRawClient client;
    QVERIFY(client.Connect(emulator.Port()));
    const UWORD identity = client.Find("IP Controller Identity", US);
    sFrame reply;
    QVERIFY(Ask(client, identity, method, {}, reply));
    if (length < 0)
        QVERIFY(reply.mSource != identity);
    else
        QCOMPARE(reply.mData.size(), length);
}

void tst_ControllerEmulator::keepAlivesLeaveFromTheListenAddress()
{
    // A loopback alias: the way back to a peer on 127.0.0.1 would take
    // 127.0.0.1 as its source, and the peer takes datagrams only from the
    // address it connected to.
    const QHostAddress listen("127.0.0.2");
    const QHostAddress peer("127.0.0.1");
    sEmulator emulator({"--type", "1"}, listen.toString());
    QVERIFY(emulator.Port() != 0);
    QUdpSocket udp;
    QVERIFY(udp.bind(peer, 0));
    cRawClient client;
    QVERIFY(client.Connect(emulator.Port(), listen, peer, udp.localPort()));
    const quint16 remote = client.HelloAckPort();
    QVERIFY(remote != 0);
    // The keep-alives come every second from the connection's UDP side.
    for (int i = 0; i < 2; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(udp.hasPendingDatagrams(), 60000);
        QHostAddress from;
        quint16 fromPort = 0;
        QByteArray datagram(int(udp.pendingDatagramSize()), '\0');
        QVERIFY(udp.readDatagram(datagram.data(), datagram.size(), &from, &fromPort) >= 0);
        QCOMPARE(from.toString(), listen.toString());
        QCOMPARE(fromPort, remote);
    }
}

ZRM_TEST_GUILESS_MAIN(tst_ControllerEmulator)

} // namespace ZRM_TOPIC

#include "tst_controlleremulator.moc"
