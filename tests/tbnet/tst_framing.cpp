// Stream framing: building frames, recovering them from arbitrary chunks,
// resynchronising after damage, the transmit queue's one-Send bursts, and
// delivery of received link requests into the registry.
#include "TBNetTestSupport.h"
#include "cConnectionBaseQt.h"
#include "cRegistryRouter.h"
#include "cTCPConnection.h"
#include "TestMain.h"

#include <QTcpSocket>

#include <QtTest>

namespace ZRM_TOPIC
{

namespace {

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Records what the parser hands up and what Transmit() writes.
class cRecordingConnection : public cConnectionBaseQt
{
public:
    // With deliver left false a parsed message is only noted, so the parser tests need no
    // registry.
    explicit cRecordingConnection(UWORD connectionId = 1, bool deliver = false)
        : mDeliver(deliver)
    {
        mConnectionId = connectionId;
    }
    void SendMessage(const cTBNetMessage& message) override { AddMessageToTransmitQueue(message); }
    void SendMessage(const UBYTE* payload, UWORD length) override
    {
        AddMessageToTransmitQueue(payload, length);
    }
    void TBNetMessageReceived(cTBNetMessage& message) override
    {
        // Connection, destination and source are printed in decimal, method and data in hex:
        // source 0x12 reads 18, method 0x1003 reads 1003. The connection is the one the frame
        // carried, noted before delivery can stamp another. Empty data leaves a trailing space,
        // which the expected strings must have too.
        mEvents << QString("M %1 %2 %3 %4 %5")
                       .arg(message.mConnectionId)
                       .arg(message.mDestination)
                       .arg(message.mSource)
                       .arg(message.mMethod, 0, 16)
                       .arg(QString(QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()),
                                               message.GetLength())
                                        .toHex()));
        if (mDeliver)
            DeliverToRegistry(message);
    }
    void UtilMessageReceived(UBYTE*, UWORD) override {}
    void CheckDisconnectMessage(UBYTE* payload, UWORD length) override
    {
        mEvents << QString("U %1").arg(QString(
                       QByteArray(reinterpret_cast<const char*>(payload), length).toHex()));
    }
    // Drains the whole queue in one call, under its lock, so every frame queued before the call
    // lands in mWritten in the order it was taken.
    void Transmit() override
    {
        // Counted before the queue is looked at, so a pass that finds nothing to write shows up as
        // well.
        ++mPasses;
        LockTransmitQueue();
        sTransmitItem item;
        while (GetNextTransmitQueueItem(item)) {
            mWritten.append(reinterpret_cast<const char*>(item.first), int(item.second));
            // The taker of an item owns its buffer, which was allocated as an array.
            delete[] item.first;
        }
        UnlockTransmitQueue();
    }
    // Hands the bytes over in pieces of chunk, the last one shorter: 19 bytes by 3 make six calls
    // of 3 and one of 1. chunk must be above 0, or the loop never ends.
    void Feed(const QByteArray& bytes, int chunk)
    {
        for (int i = 0; i < bytes.size(); i += chunk)
            MessageReceived(reinterpret_cast<const UBYTE*>(bytes.constData()) + i,
                            ULONG(qMin(chunk, bytes.size() - i)));
    }

    QStringList mEvents;
    QByteArray mWritten;
    int mPasses = 0;
    bool mDeliver;
};

// The length goes through a UWORD, so data may hold at most 65535 bytes; more would wrap and the
// copy would run past the buffer.
cTBNetMessage Message(UWORD cid, UWORD dst, UWORD src, UWORD method, const QByteArray& data)
{
    cTBNetMessage m(UWORD(data.size()));
    if (!data.isEmpty())
        memcpy(m.GetDataBuffer(), data.constData(), size_t(data.size()));
    m.mConnectionId = cid;
    m.mDestination = dst;
    m.mSource = src;
    m.mMethod = method;
    return m;
}

// F0, then five words with the high byte first: connection 1, destination 5, source 0x12, method
// 0x1003, data length 2; then the data 80 00 and the end mark F7. That is 14 bytes, 12 of them
// framing.
const char* EXAMPLE = "F0 00 01 00 05 00 12 10 03 00 02 80 00 F7";

} // namespace

class tst_Framing : public QObject
{
    Q_OBJECT
private slots:
    void buildsTheDocumentedFrames();
    void parsesChunks_data();
    void parsesChunks();
    void longestDataParses();
    void burstIsOneSendAndOnePass();
    void refusedOrDropped_data();
    void refusedOrDropped();
};

void tst_Framing::buildsTheDocumentedFrames()
{
    ULONG size = 0;
    // PackageMessage() returns a new array which the caller deletes, and puts its length into
    // size.
    UBYTE* frame = cConnectionBaseQt::PackageMessage(Message(1, 5, 0x12, 0x1003, Hex("8000")), size);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(frame), int(size)), Hex(EXAMPLE));
    delete[] frame;

    frame = cConnectionBaseQt::PackageMessage(Message(1, 5, 0x12, 0x1003, QByteArray()), size);
    // Without data only the framing is left: start mark, five words and end mark, 1 + 10 + 1.
    QCOMPARE(size, ULONG(12));
    delete[] frame;

    const UBYTE keepAlive = UTILITY_KEEP_ALIVE;
    frame = cConnectionBaseQt::PackageMessage(&keepAlive, 1, size);
    // A utility frame has no addresses: E0, a length word, the payload and E7, which adds 4 bytes
    // to the payload.
    QCOMPARE(QByteArray(reinterpret_cast<char*>(frame), int(size)), Hex("E0 00 01 03 E7"));
    delete[] frame;
    // This one returns the complete frame by value, ready to be written and with nothing to
    // delete.
    QCOMPARE(cConnectionBaseQt::GetByeMessage(), Hex("E0 00 03 42 59 45 E7"));
}

void tst_Framing::parsesChunks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("discarded");

    const QString example = "M 1 5 18 1003 8000";
    // A chunk of 64 is longer than the stream, so the parser gets all of it in one call; with 1 it
    // has to keep its state between any two bytes.
    QTest::newRow("whole") << Hex(EXAMPLE) << 64 << QStringList{example} << 0;
    QTest::newRow("single bytes") << Hex(EXAMPLE) << 1 << QStringList{example} << 0;
    QTest::newRow("message and utility in one chunk")
        << Hex(EXAMPLE) + Hex("E0 00 04 01 03 C8 7D E7") << 64
        << QStringList{example, "U 0103c87d"} << 0;
    QTest::newRow("utility then message, odd chunks")
        << Hex("E0 00 01 03 E7") + Hex(EXAMPLE) << 3 << QStringList{"U 03", example} << 0;
    // End marks outside a frame are garbage like other bytes: all five in front of F0 are counted.
    QTest::newRow("garbage skipped and counted")
        << Hex("00 11 F7 E7 22") + Hex(EXAMPLE) << 64 << QStringList{example} << 5;
    // The first frame is complete but for its end mark. It yields no event, and the F0 found in
    // that place must not be swallowed, or the good frame behind it would be lost too.
    QTest::newRow("F0 in place of F7 starts the next frame")
        << Hex("F0 00 01 00 05 00 12 10 03 00 02 80 00") + Hex(EXAMPLE) << 64
        << QStringList{example} << 0;
    // 00 stands where E7 belongs, so the payload 03 is not reported. The count is 1, not 5: the
    // earlier bytes of the broken frame are not included.
    QTest::newRow("broken utility frame resynchronises")
        << Hex("E0 00 01 03 00") + Hex(EXAMPLE) << 2 << QStringList{example} << 1;
    QTest::newRow("empty data") << Hex("F0 00 02 00 03 00 04 00 09 00 00 F7") << 5
                                << QStringList{"M 2 3 4 9 "} << 0;
    QTest::newRow("empty utility payload") << Hex("E0 00 00 E7") << 1 << QStringList{"U "} << 0;
}

void tst_Framing::parsesChunks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, chunk);
    QFETCH(QStringList, events);
    QFETCH(int, discarded);
    cRecordingLogger logger;
    // A fresh connection for each row, as half a frame or a discard count left from one row would
    // spoil the next.
    cRecordingConnection connection;
    connection.Feed(bytes, chunk);
    QCOMPARE(connection.mEvents, events);
    QCOMPARE(int(connection.GetNumberOfBytesDiscarded()), discarded);
}

void tst_Framing::longestDataParses()
{
    // Position 10 + N passes 65535 here: the frame still ends where it says.
    QByteArray data(65535, '\x5A');
    // The length word FF FF is the largest there is. The example behind it shows that the parser
    // found the true end and not one of a wrapped position.
    QByteArray frame = Hex("F0 00 01 00 02 00 03 10 00 FF FF") + data + Hex("F7") + Hex(EXAMPLE);
    cRecordingConnection connection;
    // 65561 bytes make 16 full chunks and one of 25, which holds the last 11 bytes of the long
    // frame and the whole example.
    connection.Feed(frame, 4096);
    QCOMPARE(connection.mEvents.size(), 2);
    QVERIFY(connection.mEvents[0].startsWith("M 1 2 3 1000 5a5a"));
    // Two hex digits for each data byte, so the size proves that none was lost or added.
    QCOMPARE(connection.mEvents[0].size(), QString("M 1 2 3 1000 ").size() + 2 * 65535);
    QCOMPARE(connection.mEvents[1], QString("M 1 5 18 1003 8000"));
}

void tst_Framing::burstIsOneSendAndOnePass()
{
    cRecordingConnection connection;
    // The spy has to be in place before the first message, since that is the one expected to emit
    // Send.
    QSignalSpy sends(&connection, &cConnectionBaseQt::Send);
    connection.SendMessage(Message(1, 5, 0x12, 0x1003, Hex("8000")));
    const UBYTE bye[] = {0x42, 0x59, 0x45};
    connection.SendMessage(bye, 3);
    connection.SendMessage(Message(1, 6, 0x12, 0x1004, Hex("01")));
    QCOMPARE(sends.count(), 1);
    QCOMPARE(connection.mPasses, 0); // written on the owner's event loop
    QTRY_COMPARE_WITH_TIMEOUT(connection.mPasses, 1, 60000);
    // Messages and utility payloads share one queue, so the bye stays between the two messages.
    QCOMPARE(connection.mWritten, Hex(EXAMPLE) + cConnectionBaseQt::GetByeMessage()
                                      + Hex("F0 00 01 00 06 00 12 10 04 00 01 01 F7"));
    // Another turn of the event loop would run a second pass if one had been left pending.
    QCoreApplication::processEvents();
    QCOMPARE(connection.mPasses, 1);
}

void tst_Framing::refusedOrDropped_data()
{
    // What happens to each: "sent" framed, "refused" not framed, "delivered"
    // reached the registry stamped, "dropped" did not.
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("dataLength");
    QTest::addColumn<bool>("utility");
    QTest::addColumn<QString>("outcome");

    // 65525 bytes and 12 of framing make a frame of 65537, the longest accepted; one byte more is
    // refused, although the length word could still express it.
    QTest::newRow("message of 65525 bytes") << 0x1000 << 65525 << false << "sent";
    QTest::newRow("message of 65526 bytes") << 0x1000 << 65526 << false << "refused";
    QTest::newRow("message of 65535 bytes") << 0x1000 << 65535 << false << "refused";
    // The same limit on the whole frame: 65533 bytes and 4 of framing make 65537.
    QTest::newRow("utility of 65533 bytes") << 0 << 65533 << true << "sent";
    QTest::newRow("utility of 65534 bytes") << 0 << 65534 << true << "refused";
    QTest::newRow("link request") << int(M_OBJECT_ADD_TO_INFORM_LIST) << 10 << false << "delivered";
    QTest::newRow("unlink request") << int(M_OBJECT_REMOVE_FROM_INFORM_LIST) << 10 << false
                                    << "delivered";
    QTest::newRow("link request of 9 bytes") << int(M_OBJECT_ADD_TO_INFORM_LIST) << 9 << false
                                             << "dropped";
    QTest::newRow("empty unlink request") << int(M_OBJECT_REMOVE_FROM_INFORM_LIST) << 0 << false
                                          << "dropped";
    // Utility payloads received on a TCP stream (dataLength is the payload;
    // method picks its first bytes): ignored with a trace when too short.
    QTest::newRow("empty utility payload") << 0 << 0 << true << "ignored";
    QTest::newRow("Hello of 3 bytes") << 0x0103 << 3 << true << "ignored";
    QTest::newRow("HelloAck of 2 bytes") << 0x0203 << 2 << true << "ignored";
    QTest::newRow("Hello of 4 bytes") << 0x0103 << 4 << true << "hello";
    QTest::newRow("HelloAck of 4 bytes") << 0x0203 << 4 << true << "helloack";
    QTest::newRow("HelloAck of version 2") << 0x0202 << 4 << true << "version";
}

// The outcome picks one of three paths: utility payloads into a cTCPConnection, messages into the
// transmit queue, or link requests through the parser to an object in the registry.
void tst_Framing::refusedOrDropped()
{
    QFETCH(int, method);
    QFETCH(int, dataLength);
    QFETCH(bool, utility);
    QFETCH(QString, outcome);
    cRecordingLogger logger;

    if (outcome == "ignored" || outcome == "hello" || outcome == "helloack" || outcome == "version") {
        QTcpSocket unconnected;
        cTCPConnection connection(unconnected, 3);
        QSignalSpy hellos(&connection, &cTCPConnection::HelloReceived);
        QSignalSpy acks(&connection, &cTCPConnection::HelloAckReceived);
        QByteArray payload = Hex("00 00 C8 7D");
        payload[0] = char(method >> 8);
        payload[1] = char(method);
        // Cut only after the first two bytes are set: 0x0103 with length 3 gives 01 03 C8, which
        // ends in the middle of the port.
        payload = payload.left(dataLength);
        QByteArray frame = Hex("E0 00");
        // Only the low length byte is written here, behind the 00 above, which does for these
        // payloads of at most 4 bytes.
        frame += char(dataLength);
        frame += payload + Hex("E7");
        connection.MessageReceived(reinterpret_cast<const UBYTE*>(frame.constData()),
                                   ULONG(frame.size()));
        QCOMPARE(hellos.count(), outcome == "hello" ? 1 : 0);
        QCOMPARE(acks.count(), outcome == "helloack" ? 1 : 0);
        // The port is the payload's second word: C8 7D is 200 * 256 + 125 = 51325.
        if (outcome == "hello")
            QCOMPARE(hellos.at(0).at(0).value<ushort>(), ushort(51325));
        QCOMPARE(logger.Contains("ignored"), outcome == "ignored");
        // A wrong version has a trace of its own and emits neither signal, so it must not count as
        // ignored.
        QCOMPARE(logger.Contains("CONNECTION HELLO received with version: 2 should be 3"),
                 outcome == "version");
        return;
    }

    if (outcome == "sent" || outcome == "refused") {
        cRecordingConnection connection;
        QByteArray payload(dataLength, '\x01');
        bool queued;
        if (utility)
            queued = connection.AddMessageToTransmitQueue(
                reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(dataLength));
        else
            queued = connection.AddMessageToTransmitQueue(Message(1, 2, 3, UWORD(method), payload));
        QCOMPARE(queued, outcome == "sent");
        // A refusal has to leave the queue empty, not just return false.
        QCOMPARE(connection.GetTransmitQueueSize(), size_t(queued ? 1 : 0));
        QCOMPARE(logger.Contains("too long to frame"), !queued);
        return;
    }

    cRegistryScope scope;
    cProbeObject target("Target");
    // Five words, the first naming connection 9. A length of 9 cuts the last word in half, and 0
    // leaves no data at all.
    QByteArray link = Hex("00 09 00 21 10 00 10 01 00 01").left(dataLength);
    cRecordingConnection connection(4, true);
    ULONG size = 0;
    // The frame claims connection 9 but arrives on connection 4, so the checks below can tell a
    // stamped message from one passed on as it came.
    UBYTE* frame = cConnectionBaseQt::PackageMessage(
        Message(9, target.GetHandle(), 0x21, UWORD(method), link), size);
    connection.MessageReceived(frame, size);
    delete[] frame;
    // Looked at before Poll(), while a delivered message still waits in the buffer.
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(outcome == "delivered" ? 1 : 0));
    QCOMPARE(logger.Contains("Link request of"), outcome == "dropped");
    if (outcome == "delivered") {
        Poll();
        QCOMPARE(target.mReceived.size(), size_t(1));
        const cTBNetMessage& m = target.mReceived[0];
        // Both places that said 9 now say 4, the message's own connection and the first word of
        // its data; the handle in the second word is left alone.
        QCOMPARE(m.mConnectionId, UWORD(4));
        QCOMPARE(m.GetDataBufferUWORD(0), UWORD(4));
        QCOMPARE(m.GetDataBufferUWORD(2), UWORD(0x21));
    }
}

ZRM_TEST_MAIN(tst_Framing)

} // namespace ZRM_TOPIC

#include "tst_framing.moc"
