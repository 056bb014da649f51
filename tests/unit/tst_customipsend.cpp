// "Custom IP Send": the record's message form, the status messages, and
// real sends to UDP and TCP listeners on loopback; refused addresses and
// lengths, the ten sender slots, and destruction with senders still
// waiting on a peer that never accepts.
#include "ParamWriteWatch.h"
#include "TBNetTestSupport.h"
#include "controllers/cCustomIPSend.h"
#include "sCustomIPMessage.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace ZRM_TOPIC
{

namespace {
// Upper limit for the polled waits below. The QTRY macros return as soon as their condition holds,
// so a passing run doesn't wait this long.
constexpr int WAIT_MS = 60000;

// Builds the expected wire form by hand, independently of PackMessage: type at byte 0, address at
// 1 to 16, port at 17 and 18 with the high byte first, length at 19, text from 20. The address is
// padded with zeros or cut to 16 bytes, so a full 16-character address has no terminating zero.
QByteArray Record(int type, const QByteArray& address, int port, const QByteArray& text)
{
    return Bytes({type}) + address.leftJustified(16, '\0', true) + Bytes({port >> 8, port & 0xFF, text.size()})
           + text;
}

cTBNetMessage Message(UWORD method, const QByteArray& payload, UWORD source = INVALID_HANDLE)
{
    cTBNetMessage m(UWORD(payload.size()));
    // An empty payload, as in the status request, has nothing to copy, so the buffer isn't
    // touched.
    if (!payload.isEmpty())
        std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    m.mConnectionId = LOCAL_CONNECTION;
    m.mSource = source;
    m.mMethod = method;
    return m;
}

// A loopback listener whose accept queue is full: further connections are
// neither accepted nor refused, so a connecting sender waits.
class cStalledListener
{
public:
    cStalledListener()
    {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        // Binding to port 0 lets the system pick a free port, and getsockname writes that port
        // back into address, which the connect below reuses. If a step fails, mPort stays 0 and
        // the test sees it through Port().
        if (::bind(mListener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(mListener, 0) != 0
            || ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        mPort = ntohs(address.sin_port);
        // This connection is never accepted, so it keeps occupying the queue that was opened with
        // backlog 0. It must stay open as long as the listener is in use; closing it early could
        // make room for a sender's connection.
        mFiller = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(mFiller, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            mPort = 0;
    }
    ~cStalledListener()
    {
        // The descriptors start at -1, so a constructor that returned early leaves nothing wrong
        // to close here.
        if (mFiller >= 0)
            ::close(mFiller);
        if (mListener >= 0)
            ::close(mListener);
    }
    quint16 Port() const { return mPort; }

private:
    int mListener = -1;
    int mFiller = -1;
    quint16 mPort = 0;
};
} // namespace

// Methods as these tests use them: 256 carries a bare record and only stores it, 11 asks for the
// status, and 10 and 14 carry a version byte of 1 before the record and send it.
class tst_CustomIPSend : public QObject
{
    Q_OBJECT

private:
    // Declaration order matters: members are destroyed in reverse, so the registry goes before the
    // logger.
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cRegistryScope> mRegistry;
    std::unique_ptr<cCustomIPSend> mSend;
    std::unique_ptr<cProbeObject> mAsker;

    // Hands the message straight to the object under test, with mAsker as its source so that the
    // reply to a status request can be checked in mAsker->mReceived.
    void Deliver(UWORD method, const QByteArray& payload)
    {
        cTBNetMessage m = Message(method, payload, mAsker->GetHandle());
        mSend->EntrypointMessage(m);
        Poll();
    }

private slots:
    void initTestCase()
    {
        mLogger.reset(new cRecordingLogger);
        mRegistry.reset(new cRegistryScope(false));
    }
    // Runs before each test function and each data row, so stored records, sender slots and traces
    // don't carry over from one to the next.
    void init()
    {
        mSend.reset(new cCustomIPSend("Custom IP Send"));
        mAsker.reset(new cProbeObject("Asker"));
        mLogger->Clear();
    }
    void cleanup()
    {
        mSend.reset();
        mAsker.reset();
    }

    void messageForm()
    {
        sCustomIPMessage record;
        record.mSendType = sCustomIPMessage::UDP;
        record.SetAddress("192.168.1.20");
        record.mPort = 4000;
        record.mLength = 3;
        std::memcpy(record.mBytes, "ABC", 3);
        cTBNetMessage packed(UWORD(record.GetMessageLength()));
        int position = 0;
        QVERIFY(record.PackMessage(packed, position));
        // 1 type byte, 16 address bytes, 2 port bytes, 1 length byte and 3 text bytes make 23.
        QCOMPARE(position, 23);
        QCOMPARE(Payload(packed), Record(1, "192.168.1.20", 4000, "ABC"));
        QCOMPARE(Payload(packed).mid(17, 2), Bytes({0x0F, 0xA0}));

        sCustomIPMessage read;
        position = 0;
        QVERIFY(read.FromMessage(packed, position));
        QCOMPARE(position, 23);
        QCOMPARE(QByteArray(read.mAddress), QByteArray("192.168.1.20"));
        QCOMPARE(int(read.mPort), 4000);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(read.mBytes), read.mLength), QByteArray("ABC"));

        // Too short for the message bytes, or for the fixed fields: refused,
        // the record kept.
        cTBNetMessage cut = Message(0, Payload(packed).left(22));
        // The cut record is one byte short of the 23 needed. A refused read must leave position at
        // 0 as well as the record's earlier contents.
        position = 0;
        QVERIFY(!read.FromMessage(cut, position));
        QCOMPARE(position, 0);
        QCOMPARE(int(read.mLength), 3);
        cTBNetMessage stub = Message(0, Bytes({0, 0x31}));
        QVERIFY(!read.FromMessage(stub, position));

        // A length above 49 reads no bytes and stores length 0.
        QByteArray longer = Record(0, "10.0.0.1", 80, QByteArray(50, 'x'));
        cTBNetMessage tooLong = Message(0, longer);
        position = 0;
        QVERIFY(read.FromMessage(tooLong, position));
        QCOMPARE(int(read.mLength), 0);
        // Only the 20 bytes of fixed fields are consumed. The read still succeeds, so a caller has
        // to look at mLength to notice the dropped text.
        QCOMPARE(position, 20);
        QVERIFY(mLogger->Contains("Length 50 greater max allowed string length"));
    }

    void statusMessages()
    {
        QUdpSocket listener;
        QVERIFY(listener.bind(QHostAddress(QHostAddress::LocalHost), 0));
        const QByteArray record = Record(1, "127.0.0.1", listener.localPort(), "ABC");
        Deliver(256, record);
        Deliver(11, QByteArray());
        QCOMPARE(int(mAsker->mReceived.size()), 1);
        QCOMPARE(mAsker->mReceived[0].mMethod, UWORD(M_REPLY_OK));
        QCOMPARE(Payload(mAsker->mReceived[0]), Bytes({1}) + record);
        // The reply puts the version byte 1 in front of the 23-byte record.
        QCOMPARE(int(mAsker->mReceived[0].GetLength()), 24);
        // Stored without sending.
        QVERIFY(!listener.waitForReadyRead(200));
        QVERIFY(!mLogger->Contains("Custom IP Message sent"));

        // A wrong version changes nothing.
        Deliver(10, Bytes({2}) + Record(1, "127.0.0.1", 1, "Z"));
        QVERIFY(mLogger->Contains("Mismatched version numbers: 2"));
        // The refused record has a text of length 1, so a length still at 3 shows that the stored
        // "ABC" record survived.
        QCOMPARE(int(mSend->Message().mLength), 3);
    }

    void udpSend()
    {
        QUdpSocket listener;
        QVERIFY(listener.bind(QHostAddress(QHostAddress::LocalHost), 0));
        Deliver(10, Bytes({1}) + Record(1, "127.0.0.1", listener.localPort(), "ABC"));
        QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingDatagrams(), WAIT_MS);
        QByteArray datagram(int(listener.pendingDatagramSize()), 0);
        listener.readDatagram(datagram.data(), datagram.size());
        QCOMPARE(datagram, QByteArray("ABC"));
        // Waiting until no sender runs makes the next check meaningful: a second datagram can't
        // still be on its way from a running sender.
        QTRY_COMPARE_WITH_TIMEOUT(mSend->RunningSenders(), 0, WAIT_MS);
        QVERIFY(!listener.hasPendingDatagrams());
        QVERIFY(mLogger->Contains(QString("Custom IP Message sent by UDP to 127.0.0.1 port %1")
                                      .arg(listener.localPort())
                                      .toStdString()));
    }

    void tcpSend()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        Deliver(14, Bytes({1}) + Record(0, "127.0.0.1", server.serverPort(), "ABC"));
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), WAIT_MS);
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        QElapsedTimer clock;
        clock.start();
        QByteArray received;
        // The comma expression collects new bytes on every poll and then tests whether the sender
        // has closed the connection. Repeated evaluation is harmless because readAll returns only
        // bytes not read before.
        QTRY_VERIFY_WITH_TIMEOUT((received += peer->readAll(), peer->state() == QAbstractSocket::UnconnectedState),
                                 WAIT_MS);
        received += peer->readAll();
        QCOMPARE(received, QByteArray("ABC"));
        // The sender pauses a second before it closes.
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!server.hasPendingConnections());
        QVERIFY(mLogger->Contains("Custom IP Message sent by TCP to 127.0.0.1"));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("trace");
        // The empty trace column tells refused() to expect no particular message; the row still
        // requires that nothing is sent.
        QTest::newRow("empty message") << QByteArray("127.0.0.1") << QByteArray() << QString();
        QTest::newRow("two dots") << QByteArray("192.168.1") << QByteArray("A")
                                  << "Invalid IP address - 192.168.1";
        QTest::newRow("host name") << QByteArray("localhost") << QByteArray("A") << "Invalid IP address - localhost";
        QTest::newRow("broadcast") << QByteArray("127.0.0.255") << QByteArray("A")
                                   << "Invalid IP address - 127.0.0.255";
        // Exactly 16 characters fill the address field with no terminating zero, and the trace
        // must still show the address in full.
        QTest::newRow("sixteen characters") << QByteArray("127.000.000.0001") << QByteArray("A")
                                            << "Invalid IP address - 127.000.000.0001";
    }
    void refused()
    {
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, text);
        QFETCH(QString, trace);
        // Both known send types, 0 for TCP and 1 for UDP, must refuse the same input.
        for (int type : {0, 1}) {
            Deliver(10, Bytes({1}) + Record(type, address, 9, text));
            if (!trace.isEmpty())
                QVERIFY(mLogger->Contains(trace.toStdString()));
            QCOMPARE(mSend->RunningSenders(), 0);
        }
        QVERIFY(!mLogger->Contains("Custom IP Message sent"));
        // An unknown send type is traced.
        Deliver(10, Bytes({1}) + Record(2, "127.0.0.1", 9, "A"));
        QVERIFY(mLogger->Contains("Unknown send type = 2"));
        QCOMPARE(mSend->RunningSenders(), 0);
    }

    // Ten senders hold their slots through the one-second pause; the
    // eleventh send finds no room.
    void tenSlots()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const QByteArray status = Bytes({1}) + Record(0, "127.0.0.1", server.serverPort(), "X");
        for (int i = 0; i < 10; ++i)
            Deliver(10, status);
        QVERIFY(!mLogger->Contains("No room for IP Message Sender"));
        Deliver(10, status);
        QVERIFY(mLogger->Contains("No room for IP Message Sender"));
        // The refused eleventh send adds no "sent" trace. The count relies on all eleven
        // deliveries falling within the first sender's pause, before a slot is freed.
        QCOMPARE(mLogger->Count("Custom IP Message sent"), 10);
        // Finished senders free their slots for the next send.
        QTRY_COMPARE_WITH_TIMEOUT(mSend->RunningSenders(), 0, WAIT_MS);
        // Without clearing, the earlier "No room" trace would fail the next check and the ten
        // earlier sends would spoil the count.
        mLogger->Clear();
        Deliver(10, status);
        QVERIFY(!mLogger->Contains("No room for IP Message Sender"));
        QCOMPARE(mLogger->Count("Custom IP Message sent"), 1);
    }

    // Destruction interrupts senders stuck in their 30-second connect wait.
    void destructionInterruptsSenders()
    {
        cStalledListener stalled;
        QVERIFY(stalled.Port() != 0);
        const QByteArray status = Bytes({1}) + Record(0, "127.0.0.1", stalled.Port(), "X");
        for (int i = 0; i < 10; ++i)
            Deliver(10, status);
        QTest::qWait(0);
        // All ten must still be waiting here, otherwise the timing below would prove nothing about
        // interruption.
        QCOMPARE(mSend->RunningSenders(), 10);
        QElapsedTimer clock;
        clock.start();
        mSend.reset();
        // The limit lies well under a single 30-second connect wait, so destruction can't have sat
        // out even one of them. The later reset in cleanup() finds a null pointer and does
        // nothing.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }
};

ZRM_TEST_MAIN(tst_CustomIPSend)

} // namespace ZRM_TOPIC

#include "tst_customipsend.moc"
