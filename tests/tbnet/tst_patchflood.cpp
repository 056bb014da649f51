// A served unit's "Channel Mapper" under a peer that writes its patch
// tables as fast as the unit takes them: every table that changes an input
// channel's analogue source or an insert return moves system-builder links,
// far slower than the writes come. The unit's memory stays small and comes
// back after, another client is answered throughout, and the last table
// written is the one in force.

#include "RawTBNetClient.h"
#include "ServeChild.h"
#include "TBNetTestSupport.h"
#include "TBNetTypes.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>

namespace ZRM_TOPIC
{

namespace {

constexpr UWORD WRITER = 0x0401;
constexpr UWORD MEASURER = 0x0402;
constexpr UWORD READER = 0x0403;
constexpr int TABLE_ENTRIES = 64;
constexpr int STATUS_LENGTH = 2353;

// A 64-entry table on the wire (UBYTE type, UWORD number big-endian), each
// entry fed by local input (i mod 12) or, reversed, ((63 - i) mod 12).
QByteArray LocalInputTable(bool reversed)
{
    QByteArray table;
    for (int i = 0; i < TABLE_ENTRIES; ++i) {
        table += char(0); // local analogue input
        PutWord(table, UWORD((reversed ? TABLE_ENTRIES - 1 - i : i) % 12));
    }
    return table;
}

} // namespace

class tst_PatchFlood : public QObject
{
    Q_OBJECT
private slots:
    void tableWriterLeavesTheUnitSmallAndOthersServed_data();
    void tableWriterLeavesTheUnitSmallAndOthersServed();
};

void tst_PatchFlood::tableWriterLeavesTheUnitSmallAndOthersServed_data()
{
    // method: what the writer sends to "Channel Mapper" (a table's own
    // message, or a status recall carrying the input table); times: frames
    // in one TCP write; table: the parameter read back afterwards.
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("table");
    QTest::newRow("input sources, one per write") << 0x1000 << 1 << 0x1000;
    QTest::newRow("input sources, a thousand per write") << 0x1000 << 1000 << 0x1000;
    QTest::newRow("insert A returns, one per write") << 0x1001 << 1 << 0x1001;
    QTest::newRow("status recall, one per write") << int(M_ALL_SET_CURRENT_STORE) << 1 << 0x1000;
}

// Client A writes the table reversed and back for a few seconds; client B,
// beside it, finds an object and stores a scene in turn and watches the
// unit's memory. Then the table last written is read back by a new
// subscriber, and the unit gives back what the burst took.
void tst_PatchFlood::tableWriterLeavesTheUnitSmallAndOthersServed()
{
    constexpr qint64 LOAD_MS = 3000;
    constexpr qint64 ANSWER_BOUND_MS = 3000;
    constexpr int MEMORY_BOUND_MB = 300;
    constexpr int GIVEN_BACK_MB = 30;
    QFETCH(int, method);
    QFETCH(int, times);
    QFETCH(int, table);

    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    const qint64 pid = server.mProcess.processId();

    cRawClient b;
    QVERIFY(b.Connect(port));
    const UWORD identification = b.Find("Box Identification", MEASURER);
    const UWORD scenes = b.Find("Unit Scene Manager", MEASURER);
    const UWORD mapper = b.Find("Channel Mapper", MEASURER);
    QVERIFY(identification != INVALID_HANDLE && scenes != INVALID_HANDLE && mapper != INVALID_HANDLE);
    QByteArray sceneFour;
    PutWord(sceneFour, 4);
    const auto store = [&]() {
        b.Send(scenes, MEASURER, 258, sceneFour);
        sFrame frame;
        return b.Next(
                   [](const sFrame& f) {
                       return f.mDestination == MEASURER && (f.mMethod == M_REPLY_OK || f.mMethod == M_REPLY_FAIL);
                   },
                   frame)
               && frame.mMethod == M_REPLY_OK;
    };

    // The two payloads A sends in turn: a table, or the status as it stands
    // with the input table put in.
    QByteArray payloads[2] = {LocalInputTable(true), LocalInputTable(false)};
    if (method == M_ALL_SET_CURRENT_STORE) {
        b.Send(mapper, MEASURER, M_ALL_GET_CURRENT_STORE, QByteArray());
        sFrame status;
        QVERIFY(b.Next([](const sFrame& f) { return f.mDestination == MEASURER && f.mMethod == M_REPLY_OK; },
                       status));
        QCOMPARE(status.mData.size(), STATUS_LENGTH);
        for (QByteArray& payload : payloads)
            payload = QByteArray(status.mData).replace(1, payload.size(), payload);
    }

    // The unit as it stands with both clients in and a scene stored once.
    QVERIFY(store());
    int start = 0;
    int peak = 0;
    ResidentMegabytes(pid, start, peak);
    QVERIFY(start > 0);

    std::atomic<bool> stop{false};
    std::atomic<bool> writerDone{false};
    std::atomic<bool> writerTaken{false};
    std::atomic<int> writes{0};
    std::unique_ptr<QThread> writer(QThread::create([&]() {
        cRawClient a;
        if (a.Connect(port)) {
            const UWORD target = a.Find("Channel Mapper", WRITER);
            QElapsedTimer load;
            load.start();
            int written = 0;
            while (target != INVALID_HANDLE && load.elapsed() < LOAD_MS && !stop) {
                // In turn within a write too: a table equal to the one
                // before it changes nothing.
                a.SendInTurn(target, WRITER, UWORD(method), {payloads[written % 2], payloads[(written + 1) % 2]},
                             times);
                written += times;
            }
            writes = written;
            // Answered once the unit has taken every frame before it.
            writerTaken = target != INVALID_HANDLE && a.Find("Channel Mapper", WRITER) == target;
        }
        writerDone = true;
    }));
    writer->start();

    qint64 slowest = 0;
    int now = 0;
    int highest = start;
    QElapsedTimer answer;
    for (int round = 0; !writerDone; ++round) {
        answer.start();
        const bool answered = round % 4 == 3 ? store() : b.Find("Box Identification", MEASURER) == identification;
        slowest = std::max(slowest, answer.elapsed());
        ResidentMegabytes(pid, now, peak);
        highest = std::max(highest, now);
        // A unit past the bound is failing already: spare the machine the
        // rest of the burst.
        if (!answered || slowest >= ANSWER_BOUND_MS || (!SANITIZED_BUILD && peak >= MEMORY_BOUND_MB))
            stop = true;
        QVERIFY2(answered, qPrintable(QString("round %1").arg(round)));
    }
    QVERIFY(writer->wait(120000));
    qInfo("%d tables, %d a write: start %d MB, peak %d MB, slowest answer %lld ms", int(writes), times, start, peak,
          slowest);
    QVERIFY(writerTaken);
    QVERIFY2(slowest < ANSWER_BOUND_MS, qPrintable(QString::number(slowest)));
    if (!SANITIZED_BUILD)
        QVERIFY2(peak < MEMORY_BOUND_MB, qPrintable(QString::number(peak)));

    // The last table written is what a new subscriber reads.
    QByteArray last = payloads[(writes - 1) % 2];
    if (method == M_ALL_SET_CURRENT_STORE)
        last = last.mid(1, TABLE_ENTRIES * 3);
    cRawClient reader;
    QVERIFY(reader.Connect(port));
    QCOMPARE(reader.Find("Channel Mapper", READER), mapper);
    reader.Subscribe(mapper, UWORD(table), READER, 0x1000);
    sFrame frame;
    QVERIFY(reader.Next([](const sFrame& f) { return f.mDestination == READER && f.mMethod == 0x1000; }, frame));
    QCOMPARE(frame.mData.toHex(), last.toHex());

    // Once the burst's work is done the unit gives its memory back, and
    // answers as before.
    if (!SANITIZED_BUILD) {
        const auto givenBack = [&]() {
            ResidentMegabytes(pid, now, peak);
            return now <= start + GIVEN_BACK_MB;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(givenBack(), qPrintable(QString("%1 MB, start %2 MB").arg(now).arg(start)),
                                  60000);
        qInfo("after: %d MB (start %d MB)", now, start);
    }
    QVERIFY(store());
    QCOMPARE(server.Terminate(), 0);
}

ZRM_TEST_GUILESS_MAIN(tst_PatchFlood)

} // namespace ZRM_TOPIC

#include "tst_patchflood.moc"
