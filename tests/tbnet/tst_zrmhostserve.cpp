// zrm-host serve: the in-process unit served headless over TBNet, driven
// from outside on loopback - by the tool's own identification and by raw
// TBNet frames over a plain TCP socket - and shut down by a signal.

#include "RawTBNetClient.h"
#include "ServeChild.h"
#include "TBNetTestSupport.h"
#include "TBNetTypes.h"
#include "TestMain.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>

namespace ZRM_TOPIC
{

namespace {

constexpr UWORD OUR_SUBSCRIBER = 0x0100;
constexpr UWORD OUR_SETTER = 0x0200;

} // namespace

class tst_ZrmHostServe : public QObject
{
    Q_OBJECT
private slots:
    void identifiedByTheTool();
    void rawClientReadsSubscribesAndChangesTheConfiguration();
    void rawClientStoresAndDownloadsAScene();
    void terminatesCleanly();
    void midiPortOnRequest();
    void listensOnOneAddress();
    void refusesABadListenAddress_data();
    void refusesABadListenAddress();
    void setWritesAsAnotherManager_data();
    void setWritesAsAnotherManager();
    void setTellsTheUnitsEnd();
    void sceneUploadsOfTwoClients_data();
    void sceneUploadsOfTwoClients();
    void sceneManagerServesTheNextClient_data();
    void sceneManagerServesTheNextClient();
    void eventLogArchive_data();
    void eventLogArchive();
    void pairFlagWriterLeavesTheUnitSmallAndOthersServed_data();
    void pairFlagWriterLeavesTheUnitSmallAndOthersServed();
    void zonePairRunLeavesNoErrorAndTheUnitSmall();
};

void tst_ZrmHostServe::identifiedByTheTool()
{
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    QProcess tool;
    tool.start(ZRM_HOST_PROGRAM, {"identify", "127.0.0.1", "--port", QString::number(port), "--seconds", "60"});
    QVERIFY(tool.waitForFinished(90000));
    QCOMPARE(tool.exitCode(), 0);
    const QByteArray output = tool.readAllStandardOutput();
    // Name, unit type and version of the in-process unit.
    QVERIFY2(output.contains("IDENTIFIED\t127.0.0.1\tOffline\tZRM-64"), output.constData());
    QVERIFY2(output.contains(" V1.03 - Rev. 62957\t1.0.3\t"), output.constData());
    // Boot status 0 ends the line.
    QVERIFY2(output.contains("\t0000\t0\n"), output.constData());
    QCOMPARE(server.Terminate(), 0);
}

void tst_ZrmHostServe::rawClientReadsSubscribesAndChangesTheConfiguration()
{
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    cRawClient client;
    QVERIFY(client.Connect(port));

    // "Box Identification", unit type and firmware version (0x100).
    const UWORD identification = client.Find("Box Identification", OUR_SUBSCRIBER);
    QVERIFY(identification != INVALID_HANDLE);
    client.Send(identification, OUR_SUBSCRIBER, 0x100, QByteArray());
    sFrame frame;
    QVERIFY(client.Next([](const sFrame& f) { return f.mDestination == OUR_SUBSCRIBER && f.mMethod == M_REPLY_OK; },
                        frame));
    QVERIFY2(frame.mData.contains("ZRM-64"), frame.mData.constData());

    // A level of "Mixer": the sync value, then a change made by another
    // sender arrives informed.
    const UWORD mixer = client.Find("Mixer", OUR_SUBSCRIBER);
    QVERIFY(mixer != INVALID_HANDLE);
    const UWORD inputLevel = 0x7000;
    client.Subscribe(mixer, inputLevel, OUR_SUBSCRIBER, 0x1000);
    QVERIFY(client.Next([](const sFrame& f) { return f.mDestination == OUR_SUBSCRIBER && f.mMethod == 0x1000; },
                        frame));
    constexpr UWORD level = UWORD(0x8000 - 10 * 256);
    QByteArray set;
    PutWord(set, level);
    client.Send(mixer, OUR_SETTER, inputLevel, set);
    QVERIFY(client.Next(
        [](const sFrame& f) {
            return f.mDestination == OUR_SUBSCRIBER && f.mMethod == 0x1000 && f.mData.size() >= 2
                   && Word(f.mData, 0) == level;
        },
        frame));

    // 40 zones through the root: the committed configuration is informed.
    const UWORD configuration = client.Find("Mixer Configuration", OUR_SUBSCRIBER);
    QVERIFY(configuration != INVALID_HANDLE);
    client.Subscribe(configuration, 0x1000, OUR_SUBSCRIBER, 0x1001);
    QVERIFY(client.Next([](const sFrame& f) { return f.mDestination == OUR_SUBSCRIBER && f.mMethod == 0x1001; },
                        frame));
    QVERIFY(!frame.mData.isEmpty());
    QCOMPARE(int(UBYTE(frame.mData[0])), 52);
    QByteArray forty(98, 0);
    forty[0] = 40;
    client.Send(configuration, OUR_SETTER, 0x1000, forty);
    QVERIFY(client.Next(
        [](const sFrame& f) {
            return f.mDestination == OUR_SUBSCRIBER && f.mMethod == 0x1001 && f.mData.size() == 98
                   && UBYTE(f.mData[0]) == 40;
        },
        frame));
    // The unit is still whole and answering after the rebuild.
    QVERIFY(client.Find("Parametric EQ, Unused Mix 41", OUR_SUBSCRIBER) != INVALID_HANDLE);
    QCOMPARE(server.Terminate(), 0);
}

void tst_ZrmHostServe::rawClientStoresAndDownloadsAScene()
{
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    cRawClient client;
    QVERIFY(client.Connect(port));
    const UWORD scenes = client.Find("Unit Scene Manager", OUR_SUBSCRIBER);
    QVERIFY(scenes != INVALID_HANDLE);

    // Store scene 4 (request 258): one OK once the file is written.
    QByteArray four;
    PutWord(four, 4);
    client.Send(scenes, OUR_SUBSCRIBER, 258, four);
    sFrame frame;
    QVERIFY(client.Next(
        [](const sFrame& f) {
            return f.mDestination == OUR_SUBSCRIBER && (f.mMethod == M_REPLY_OK || f.mMethod == M_REPLY_FAIL);
        },
        frame));
    QCOMPARE(frame.mMethod, UWORD(M_REPLY_OK));

    // Download (261): header, recall filters, length, then the slices.
    client.Send(scenes, OUR_SUBSCRIBER, 261, four);
    const auto reply = [](const sFrame& f) { return f.mDestination == OUR_SUBSCRIBER && f.mMethod == M_REPLY_OK; };
    QVERIFY(client.Next(reply, frame));
    QCOMPARE(frame.mData.size(), 326);
    QCOMPARE(frame.mData.left(9), QByteArray("Preset 5\0", 9));
    QVERIFY(client.Next(reply, frame));
    QCOMPARE(frame.mData.size(), 26914);
    QVERIFY(client.Next(reply, frame));
    QCOMPARE(frame.mData.size(), 4);
    const int length = int(Word(frame.mData, 0)) << 16 | Word(frame.mData, 2);
    QVERIFY(length > 0);
    QByteArray slices;
    while (slices.size() < length) {
        QVERIFY(client.Next(reply, frame));
        QVERIFY(frame.mData.size() <= 35000 && !frame.mData.isEmpty());
        slices += frame.mData;
    }
    QCOMPARE(slices.size(), length);

    // The same bytes as the data block of "Scene 5.dat": after the version,
    // the header (326), the filters (26,916), the data version and length.
    QString path;
    QDirIterator files(data.path(), {"Scene 5.dat"}, QDir::Files, QDirIterator::Subdirectories);
    if (files.hasNext())
        path = files.next();
    QVERIFY(!path.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QCOMPARE(stored.size(), 27249 + length);
    QCOMPARE(stored.mid(1 + 326 + 26916 + 5, length), slices);
    QCOMPARE(server.Terminate(), 0);
}

void tst_ZrmHostServe::terminatesCleanly()
{
    QTemporaryDir data;
    sServer server(data.path());
    QVERIFY(server.Port() != 0);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(server.Terminate(), 0);
    QVERIFY(timer.elapsed() < 60000);
    QVERIFY(server.mOutput.contains("STOPPING"));
    // The unit's data went where it was told.
    QVERIFY(QFileInfo(data.filePath("Data/Unit/NonVolatile/NonVolatileRamFile")).size() == 0x200000);
}

void tst_ZrmHostServe::midiPortOnRequest()
{
    QTemporaryDir data;
    sServer server(data.path(), {"--midi-port", "0"});
    QVERIFY(server.Port() != 0);
    // The MIDI line comes before READY and names the port bound.
    quint16 midi = 0;
    for (const QByteArray& line : server.mOutput.split('\n'))
        if (line.startsWith("MIDI\t"))
            midi = quint16(line.mid(5).trimmed().toUInt());
    QVERIFY(midi != 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, midi);
    QVERIFY(client.waitForConnected(60000));
    QCOMPARE(server.Terminate(), 0);
}

// Served on 127.0.0.3 only: reached there and refused on 127.0.0.1.
void tst_ZrmHostServe::listensOnOneAddress()
{
    QTemporaryDir data;
    sServer server(data.path(), {"--listen", "127.0.0.3", "--midi-port", "0"});
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    cRawClient client;
    QVERIFY(client.Connect(port, QHostAddress("127.0.0.3")));
    QVERIFY(client.Find("Box Identification", OUR_SUBSCRIBER) != INVALID_HANDLE);
    QTcpSocket other;
    other.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!other.waitForConnected(60000));
    QCOMPARE(server.Terminate(), 0);
}

void tst_ZrmHostServe::refusesABadListenAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("not an address") << "unit";
    QTest::newRow("short") << "127.1";
    QTest::newRow("IPv6") << "::1";
}

void tst_ZrmHostServe::refusesABadListenAddress()
{
    QFETCH(QString, address);
    QTemporaryDir data;
    sServer server(data.path(), {"--listen", address});
    QVERIFY(server.mProcess.waitForFinished(60000));
    QCOMPARE(server.mProcess.exitCode(), 1);
    QVERIFY(server.Output().startsWith("ERROR\tbad listen address"));
}

void tst_ZrmHostServe::setWritesAsAnotherManager_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("parameter");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("count");
    // --seconds, 0 for none given.
    QTest::addColumn<int>("seconds");
    // Exit code, an output line and, on success, the start of the value the
    // unit holds after the writes.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("held");
    // Input 1's level, two values in turn, five writes: the first value last.
    QTest::newRow("level in turn") << "Mixer" << 0x7000 << QStringList{"u16:0x6000", "u16:30208"} << 5 << 60 << 0
                                   << QByteArray("WRITTEN\t5\tu16:0x6000") << QByteArray("\x60\x00", 2);
    QTest::newRow("mute") << "Mixer" << 0x7080 << QStringList{"u8:1"} << 0 << 60 << 0
                          << QByteArray("WRITTEN\t1\tu8:1") << QByteArray("\x01", 1);
    QTest::newRow("name of input 3") << "Input Channel Name Colour Manager" << 0x1002 << QStringList{"text:Lectern"}
                                     << 3 << 60 << 0 << QByteArray("WRITTEN\t3\ttext:Lectern")
                                     << QByteArray("Lectern", 8);
    // A recall stream paced past the default deadline, with no --seconds:
    // every write is sent and taken, the last preset recalled last.
    QTest::newRow("recall stream, default deadline")
        << "Unit Scene Manager" << 0x1000 << QStringList{"u16:0", "u16:1"} << 551 << 0 << 0
        << QByteArray("WRITTEN\t551\tu16:0") << QByteArray("\x00\x00", 2);
    // A request the object refuses (an object download without its name's
    // length) is told as refused, not as written.
    QTest::newRow("refused") << "Unit Scene Manager" << 262 << QStringList{"u16:0"} << 0 << 60 << 1
                             << QByteArray("ERROR\t1 of 1 writes to 127.0.0.1/Unit Scene Manager refused")
                             << QByteArray();
    QTest::newRow("byte too large") << "Mixer" << 0x7080 << QStringList{"u8:256"} << 0 << 60 << 1
                                    << QByteArray("ERROR\tbad value u8:256") << QByteArray();
    QTest::newRow("no kind") << "Mixer" << 0x7080 << QStringList{"1"} << 0 << 60 << 1
                             << QByteArray("ERROR\tbad value 1") << QByteArray();
    QTest::newRow("no such object") << "Mixer 99" << 0x7000 << QStringList{"u16:1"} << 0 << 60 << 1
                                    << QByteArray("ERROR\t127.0.0.1/Mixer 99 not found") << QByteArray();
}

// A second manager's writes over TBNet: the tool ends only after the unit
// took them all, so the unit holds the last value when it has ended.
void tst_ZrmHostServe::setWritesAsAnotherManager()
{
    QFETCH(QString, object);
    QFETCH(int, parameter);
    QFETCH(QStringList, values);
    QFETCH(int, count);
    QFETCH(int, seconds);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, held);
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    QStringList arguments{"set", "127.0.0.1", object, QString::number(parameter)};
    arguments << values << "--port" << QString::number(port) << "--every" << "20";
    if (seconds > 0)
        arguments << "--seconds" << QString::number(seconds);
    if (count > 0)
        arguments << "--count" << QString::number(count);
    QProcess tool;
    tool.start(ZRM_HOST_PROGRAM, arguments);
    QVERIFY(tool.waitForFinished(90000));
    const QByteArray said = tool.readAllStandardOutput();
    QCOMPARE(tool.exitCode(), exitCode);
    QVERIFY2(said.contains(output + '\n'), said.constData());
    if (!held.isEmpty()) {
        // A new subscriber's first value is the stored one.
        cRawClient client;
        QVERIFY(client.Connect(port));
        const UWORD handle = client.Find(object.toLatin1().constData(), OUR_SUBSCRIBER);
        QVERIFY(handle != INVALID_HANDLE);
        client.Subscribe(handle, UWORD(parameter), OUR_SUBSCRIBER, 0x1000);
        sFrame frame;
        QVERIFY(client.Next([](const sFrame& f) { return f.mDestination == OUR_SUBSCRIBER && f.mMethod == 0x1000; },
                            frame));
        QCOMPARE(frame.mData.left(held.size()), held);
    }
    QCOMPARE(server.Terminate(), 0);
}

// The unit goes while a stream of writes runs: the tool tells the end of
// its connection, with the writes it had sent, and fails.
void tst_ZrmHostServe::setTellsTheUnitsEnd()
{
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    cRawClient watcher;
    QVERIFY(watcher.Connect(port));
    const UWORD mixer = watcher.Find("Mixer", OUR_SUBSCRIBER);
    QVERIFY(mixer != INVALID_HANDLE);
    watcher.Subscribe(mixer, 0x7000, OUR_SUBSCRIBER, 0x1000);
    QProcess tool;
    tool.start(ZRM_HOST_PROGRAM, QStringList{"set", "127.0.0.1", "Mixer", "0x7000", "u16:0x1234", "--count",
                                             "100000", "--every", "20", "--port", QString::number(port),
                                             "--seconds", "120"});
    // The tool's writes are reaching the unit.
    sFrame frame;
    QVERIFY(watcher.Next(
        [](const sFrame& f) {
            return f.mDestination == OUR_SUBSCRIBER && f.mMethod == 0x1000 && f.mData.startsWith("\x12\x34");
        },
        frame));
    QCOMPARE(server.Terminate(), 0);
    QVERIFY(tool.waitForFinished(90000));
    const QByteArray said = tool.readAllStandardOutput();
    QCOMPARE(tool.exitCode(), 1);
    QVERIFY2(said.contains("ERROR\tconnection to 127.0.0.1 ended after "), said.constData());
    QVERIFY2(said.contains(" of 100000 writes to 127.0.0.1/Mixer\n"), said.constData());
}

void tst_ZrmHostServe::sceneManagerServesTheNextClient_data()
{
    // What client A asks of "Unit Scene Manager" before client B uses it:
    // "silent" adds an object that never answers a status request, "host"
    // adds a host-qualified name (127.0.0.1 is where A connects from), and
    // "recall" recalls a scene whose first record has such a name. times:
    // the adds sent in one write.
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("leaves");
    QTest::newRow("object that never answers, A stays") << "silent" << 1 << false;
    QTest::newRow("object that never answers, A leaves") << "silent" << 1 << true;
    QTest::newRow("20 adds of an object that never answers, A stays") << "silent" << 20 << false;
    QTest::newRow("20 adds of an object that never answers, A leaves") << "silent" << 20 << true;
    QTest::newRow("1000 adds of an object that never answers, A leaves") << "silent" << 1000 << true;
    QTest::newRow("host-qualified add, A stays") << "host" << 1 << false;
    QTest::newRow("host-qualified add, A leaves") << "host" << 1 << true;
    QTest::newRow("recall of a scene holding a host-qualified record, A stays") << "recall" << 1 << false;
    QTest::newRow("recall of a scene holding a host-qualified record, A leaves") << "recall" << 1 << true;
}

void tst_ZrmHostServe::sceneManagerServesTheNextClient()
{
    QFETCH(QString, request);
    QFETCH(int, times);
    QFETCH(bool, leaves);
    constexpr UWORD A_REQUESTER = 0x0301;
    constexpr UWORD B_REQUESTER = 0x0302;
    constexpr UWORD RECALL_COMPLETE = 0x1003;
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    const auto answerTo = [](UWORD requester) {
        return [requester](const sFrame& f) {
            return f.mDestination == requester && (f.mMethod == M_REPLY_OK || f.mMethod == M_REPLY_FAIL);
        };
    };
    const auto scene = [](UWORD number) {
        QByteArray payload;
        PutWord(payload, number);
        return payload;
    };
    // A is the first connection from 127.0.0.1.
    cRawClient a;
    QVERIFY(a.Connect(port));
    const UWORD scenesA = a.Find("Unit Scene Manager", A_REQUESTER);
    QVERIFY(scenesA != INVALID_HANDLE);
    cRawClient b;
    QVERIFY(b.Connect(port));
    const UWORD scenesB = b.Find("Unit Scene Manager", B_REQUESTER);
    QVERIFY(scenesB != INVALID_HANDLE);

    sFrame frame;
    if (request == "recall") {
        // Scene 2 as stored, uploaded back with the record first.
        a.Send(scenesA, A_REQUESTER, 258, scene(2));
        QVERIFY(a.Next(answerTo(A_REQUESTER), frame));
        QCOMPARE(frame.mMethod, UWORD(M_REPLY_OK));
        a.Send(scenesA, A_REQUESTER, 261, scene(2));
        QByteArray blocks[3];
        for (QByteArray& block : blocks) {
            QVERIFY(a.Next(answerTo(A_REQUESTER), frame));
            block = frame.mData;
        }
        QCOMPARE(blocks[2].size(), 4);
        const int length = int(Word(blocks[2], 0)) << 16 | Word(blocks[2], 2);
        QByteArray sceneData;
        while (sceneData.size() < length) {
            QVERIFY(a.Next(answerTo(A_REQUESTER), frame));
            sceneData += frame.mData;
        }
        const QByteArray body = QByteArray("127.0.0.1/Mixer") + '\0' + QByteArray(2, '\x01');
        QByteArray record;
        PutWord(record, UWORD(body.size()));
        sceneData.prepend(record + body);
        QByteArray newLength;
        PutWord(newLength, UWORD(sceneData.size() >> 16));
        PutWord(newLength, UWORD(sceneData.size() & 0xFFFF));
        a.Send(scenesA, A_REQUESTER, 263, scene(2));
        a.Send(scenesA, A_REQUESTER, 264, blocks[0]);
        a.Send(scenesA, A_REQUESTER, 264, blocks[1]);
        a.Send(scenesA, A_REQUESTER, 264, newLength);
        for (int offset = 0; offset < sceneData.size(); offset += 35000)
            a.Send(scenesA, A_REQUESTER, 264, sceneData.mid(offset, 35000));
        a.Send(scenesA, A_REQUESTER, 0x1000, scene(2));
    } else {
        const char* name = request == "silent" ? "Box Identification" : "127.0.0.1/Mixer";
        a.Send(scenesA, A_REQUESTER, 256, scene(1) + QByteArray(name) + '\0', times);
    }
    // Everything A sent is taken before B asks: a header request of A's
    // own is answered after it.
    constexpr UWORD A_SYNC = 0x0303;
    a.Send(scenesA, A_SYNC, 260, scene(2));
    UWORD answerToA = 0;
    QVERIFY(a.Next(
        [&](const sFrame& f) {
            if (answerTo(A_REQUESTER)(f))
                answerToA = f.mMethod;
            return answerTo(A_SYNC)(f);
        },
        frame));
    if (leaves)
        a.Abort();

    // B's recall, store and add are each served as on a unit nobody else
    // uses, only later. The recall waits its turn behind A's work, and once
    // it is complete nothing else runs (a store would wait behind a recall
    // still running).
    b.Subscribe(scenesB, RECALL_COMPLETE, B_REQUESTER, RECALL_COMPLETE);
    b.Send(scenesB, B_REQUESTER, 0x1000, scene(4));
    // (A's recall may be announced first.)
    const QByteArray four = scene(4);
    QVERIFY(b.Next(
        [&four](const sFrame& f) {
            return f.mDestination == B_REQUESTER && f.mMethod == RECALL_COMPLETE && f.mData == four;
        },
        frame));
    b.Send(scenesB, B_REQUESTER, 258, scene(4));
    QVERIFY(b.Next(answerTo(B_REQUESTER), frame));
    QCOMPARE(frame.mMethod, UWORD(M_REPLY_OK));
    b.Send(scenesB, B_REQUESTER, 256, scene(4) + QByteArray("Mixer") + '\0');
    QVERIFY(b.Next(answerTo(B_REQUESTER), frame));
    QCOMPARE(frame.mMethod, UWORD(M_REPLY_OK));

    if (!leaves && request != "recall") {
        // A's add is refused: at once for a host-qualified name, after the
        // bound for an object that never answers.
        if (answerToA == 0) {
            QVERIFY(a.Next(answerTo(A_REQUESTER), frame));
            answerToA = frame.mMethod;
        }
        QCOMPARE(answerToA, UWORD(M_REPLY_FAIL));
    }
    QCOMPARE(server.Terminate(), 0);
}

void tst_ZrmHostServe::pairFlagWriterLeavesTheUnitSmallAndOthersServed_data()
{
    // The flag's parameter of "Mixer Configuration" and the payloads that
    // set it (stereo) and clear it.
    QTest::addColumn<int>("parameter");
    QTest::addColumn<QByteArray>("stereo");
    QTest::addColumn<QByteArray>("mono");
    QByteArray zonesStereo(98, 0);
    zonesStereo[0] = 52;
    QByteArray zonesMono = zonesStereo;
    zonesStereo[65] = 1;
    QTest::newRow("input pair 1") << 0x1001 << QByteArray(1, 1) << QByteArray(1, 0);
    QTest::newRow("zone pair 1, the zones unchanged") << 0x1000 << zonesStereo << zonesMono;
}

// One manager writes a pair's stereo flag, 1 and 0 in turn, one frame per
// TCP write, as fast as the unit takes them. Each flag in force rebuilds
// the pair's objects and links them, far slower than the writes come: the
// unit reads the writer only as fast as it delivers, merges the flags that
// come while a rebuild's links are queued, and gives back what the burst
// took. Its memory stays small, a third manager's finds are answered
// throughout, and the last flag written is the one in force and read.
void tst_ZrmHostServe::pairFlagWriterLeavesTheUnitSmallAndOthersServed()
{
    constexpr int WRITES = 10000;
    constexpr int FIND_EVERY = 500;
    constexpr int MEMORY_BOUND_MB = 300;
    // Far above a find's normal answer, far below the seconds they waited
    // behind such a writer: a loaded machine is slower, not red.
    constexpr qint64 FIND_BOUND_MS = 5000;
    QFETCH(int, parameter);
    QFETCH(QByteArray, stereo);
    QFETCH(QByteArray, mono);
    const UWORD PAIR_FLAG = UWORD(parameter);
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    const qint64 pid = server.mProcess.processId();
    cRawClient writer;
    QVERIFY(writer.Connect(port));
    const UWORD configuration = writer.Find("Mixer Configuration", OUR_SETTER);
    QVERIFY(configuration != INVALID_HANDLE);
    cRawClient third;
    QVERIFY(third.Connect(port));
    int now = 0;
    int peak = 0;
    qint64 slowestFind = 0;
    QElapsedTimer find;
    for (int written = 0; written < WRITES; ++written) {
        writer.Send(configuration, OUR_SETTER, PAIR_FLAG, written % 2 == 0 ? stereo : mono);
        if ((written + 1) % FIND_EVERY != 0)
            continue;
        find.start();
        QVERIFY(third.Find("Box Identification", OUR_SUBSCRIBER) != INVALID_HANDLE);
        slowestFind = std::max(slowestFind, find.elapsed());
        ResidentMegabytes(pid, now, peak);
        qInfo("%d written: %d MB resident, peak %d MB, slowest find %lld ms", written + 1, now, peak, slowestFind);
    }
    // The last flag written (0, after WRITES in turn from 1) comes in
    // force once the unit has taken every write (the writer's own find is
    // answered after them) and the rebuild it merged into has run: a new
    // subscriber reads the flag in force, and is told that one if it was
    // still waiting.
    QCOMPARE(writer.Find("Mixer Configuration", OUR_SETTER), configuration);
    cRawClient reader;
    QVERIFY(reader.Connect(port));
    QVERIFY(reader.Find("Mixer Configuration", OUR_SUBSCRIBER) == configuration);
    reader.Subscribe(configuration, PAIR_FLAG, OUR_SUBSCRIBER, 0x1000);
    sFrame frame;
    QVERIFY(reader.Next(
        [&mono](const sFrame& f) { return f.mDestination == OUR_SUBSCRIBER && f.mMethod == 0x1000 && f.mData == mono; },
        frame));
    // The unit goes on answering, and what it took for the burst it gives
    // back (the heap trimmed once its queue drained).
    find.start();
    QVERIFY(third.Find("Box Identification", OUR_SUBSCRIBER) != INVALID_HANDLE);
    slowestFind = std::max(slowestFind, find.elapsed());
    ResidentMegabytes(pid, now, peak);
    qInfo("after: %d MB resident, peak %d MB, slowest find %lld ms", now, peak, slowestFind);
    QVERIFY2(slowestFind < FIND_BOUND_MS, qPrintable(QString::number(slowestFind)));
    // A sanitizer's shadow memory grows with every allocation: resident
    // size tells nothing there.
    if (!SANITIZED_BUILD) {
        QVERIFY(peak > 0);
        QVERIFY2(peak < MEMORY_BOUND_MB, qPrintable(QString::number(peak)));
    }
    QCOMPARE(server.Terminate(), 0);
}

// Another client switches zone pair 1 (zones 1 and 2) 201 times, a few
// milliseconds apart, ending paired, each configuration adopted at once (as
// a restore sends it: every write rebuilds the whole mix side). Each switch ends the intermediates the
// one before made, often before their links were worked: those links are
// superseded, not failures, so the unit logs no error for them, makes none
// of them to the intermediates that took their names, and gives back what
// the run took. Zone pair 21 is paired throughout and parted last: the
// intermediate of zone 42 that this makes has a name none before it had,
// so its first inform (its block's make-up range, sent once its link is
// made) comes only after every link queued before it was worked.
void tst_ZrmHostServe::zonePairRunLeavesNoErrorAndTheUnitSmall()
{
    constexpr int WRITES = 201;
    // Far above what the unit holds after such a run, far below what it
    // kept when every superseded link was made again.
    constexpr int GROWTH_BOUND_MB = 16;
    constexpr UWORD MAKEUP_RANGE = 0x1005;
    QByteArray mono(98, 0);
    mono[0] = 52;
    mono[97] = 1;
    mono[65 + 20] = 1;
    QByteArray stereo = mono;
    stereo[65] = 1;
    QByteArray last = stereo;
    last[65 + 20] = 0;
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    const qint64 pid = server.mProcess.processId();
    cRawClient writer;
    QVERIFY(writer.Connect(port));
    const UWORD configuration = writer.Find("Mixer Configuration", OUR_SETTER);
    QVERIFY(configuration != INVALID_HANDLE);
    int before = 0;
    int peak = 0;
    ResidentMegabytes(pid, before, peak);
    for (int written = 0; written < WRITES; ++written) {
        writer.Send(configuration, OUR_SETTER, 0x1000, written % 2 == 0 ? stereo : mono);
        // A client's pace: each switch lands while the last one's links
        // are worked.
        QThread::msleep(3);
    }
    writer.Send(configuration, OUR_SETTER, 0x1000, last);
    // Found once the unit has taken every write; its links wait behind all
    // those queued before.
    const UWORD probe = writer.Find("Compressor, Zone Channel 42 - Intermediate", OUR_SETTER);
    QVERIFY(probe != INVALID_HANDLE);
    QByteArray link;
    PutWord(link, 0);
    PutWord(link, OUR_SUBSCRIBER);
    PutWord(link, MAKEUP_RANGE);
    PutWord(link, MAKEUP_RANGE);
    link += char(0); // no datagram
    link += char(0); // no sync: the first inform is the block's
    writer.Send(probe, OUR_SUBSCRIBER, M_OBJECT_ADD_TO_INFORM_LIST, link);
    const auto informed = [&writer] {
        const std::vector<sFrame>& frames = writer.Received();
        return std::any_of(frames.cbegin(), frames.cend(), [](const sFrame& f) {
            return f.mDestination == OUR_SUBSCRIBER && f.mMethod == MAKEUP_RANGE;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(informed(), 60000);
    const auto errors = [&server] {
        const QByteArray output = server.Output();
        return output.count("not made: an end is absent") + output.count("Can't find");
    };
    QCOMPARE(errors(), 0);
    int now = 0;
    if (!SANITIZED_BUILD) {
        // The links are worked and the heap given back within the bound.
        QTRY_VERIFY_WITH_TIMEOUT((ResidentMegabytes(pid, now, peak), now > 0 && now < before + GROWTH_BOUND_MB),
                                 60000);
        qInfo("%d MB resident before, %d MB after, peak %d MB", before, now, peak);
    }
    QCOMPARE(errors(), 0);
    QCOMPARE(server.Terminate(), 0);
    QCOMPARE(errors(), 0);
}

void tst_ZrmHostServe::sceneUploadsOfTwoClients_data()
{
    QTest::addColumn<bool>("aLeaves"); // else A sends blocks into B's upload
    QTest::newRow("A's connection ends mid-upload") << true;
    QTest::newRow("A sends blocks into B's upload") << false;
}

// Two clients upload scenes to "Unit Scene Manager" (263, then 264 blocks:
// header, recall filters, data length, data): the upload that runs belongs
// to its client, whose connection's end frees it for the other.
void tst_ZrmHostServe::sceneUploadsOfTwoClients()
{
    QFETCH(bool, aLeaves);
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    cRawClient a;
    cRawClient b;
    QVERIFY(a.Connect(port));
    QVERIFY(b.Connect(port));
    const UWORD scenesA = a.Find("Unit Scene Manager", OUR_SUBSCRIBER);
    const UWORD scenesB = b.Find("Unit Scene Manager", OUR_SUBSCRIBER);
    QVERIFY(scenesA != INVALID_HANDLE && scenesB != INVALID_HANDLE);
    const auto word = [](UWORD value) {
        QByteArray out;
        PutWord(out, value);
        return out;
    };
    // One record of "Mixer" with status text as the scene's data.
    const auto blocks = [&](const char* name, const QByteArray& status) {
        QByteArray header(name);
        header += QByteArray(326 - header.size(), 0);
        const QByteArray record = word(UWORD(6 + status.size())) + QByteArray("Mixer", 6) + status;
        return QList<QByteArray>{header, QByteArray(26914, 1), word(0) + word(UWORD(record.size())), record};
    };
    const QList<QByteArray> fromA = blocks("From A", "a");
    const QList<QByteArray> fromB = blocks("From B", "b");
    const auto send = [](cRawClient& client, UWORD scenes, const QList<QByteArray>& some) {
        for (const QByteArray& block : some)
            client.Send(scenes, OUR_SUBSCRIBER, 264, block);
    };
    const auto answer = [](cRawClient& client, sFrame& frame) {
        return client.Next(
            [](const sFrame& f) {
                return f.mDestination == OUR_SUBSCRIBER && (f.mMethod == M_REPLY_OK || f.mMethod == M_REPLY_FAIL);
            },
            frame);
    };
    sFrame frame;
    QByteArray stored; // scene 9's header as stored, when A half-uploads it
    if (aLeaves) {
        a.Send(scenesA, OUR_SUBSCRIBER, 258, word(9));
        QVERIFY(answer(a, frame));
        QCOMPARE(frame.mMethod, UWORD(M_REPLY_OK));
        b.Send(scenesB, OUR_SUBSCRIBER, 260, word(9));
        QVERIFY(answer(b, frame));
        QCOMPARE(frame.mMethod, UWORD(M_REPLY_OK));
        stored = frame.mData;
        QCOMPARE(stored.left(10), QByteArray("Preset 10\0", 10));
        a.Send(scenesA, OUR_SUBSCRIBER, 263, word(9));
        send(a, scenesA, fromA.mid(0, 1));
        // Answered once A's start and header are in: refused to A alone,
        // whose upload is not stored.
        a.Send(scenesA, OUR_SUBSCRIBER, 260, word(9));
        QVERIFY(answer(a, frame));
        QCOMPARE(frame.mMethod, UWORD(M_REPLY_FAIL));
        b.Send(scenesB, OUR_SUBSCRIBER, 260, word(9));
        QVERIFY(answer(b, frame));
        QCOMPARE(frame.mMethod, UWORD(M_REPLY_OK));
        QCOMPARE(frame.mData, stored);
        b.Send(scenesB, OUR_SUBSCRIBER, 263, word(10));
        QVERIFY(answer(b, frame));
        QCOMPARE(frame.mMethod, UWORD(M_REPLY_FAIL));
        a.Abort();
        // B's start is taken once the unit has seen A's connection end.
        QElapsedTimer timer;
        timer.start();
        bool started = false;
        while (!started && timer.elapsed() < 60000) {
            b.Send(scenesB, OUR_SUBSCRIBER, 263, word(10));
            b.Send(scenesB, OUR_SUBSCRIBER, 260, word(0));
            QVERIFY(answer(b, frame));
            started = frame.mMethod == M_REPLY_OK;
            if (!started)
                QVERIFY(answer(b, frame)); // the header request's own
        }
        QVERIFY(started);
        send(b, scenesB, fromB);
    } else {
        b.Send(scenesB, OUR_SUBSCRIBER, 263, word(10));
        send(b, scenesB, fromB.mid(0, 1));
        b.Send(scenesB, OUR_SUBSCRIBER, 260, word(0));
        QVERIFY(answer(b, frame));
        QCOMPARE(frame.mMethod, UWORD(M_REPLY_OK));
        a.Send(scenesA, OUR_SUBSCRIBER, 263, word(9));
        QVERIFY(answer(a, frame));
        QCOMPARE(frame.mMethod, UWORD(M_REPLY_FAIL));
        // A's blocks are taken for nothing, and B's upload goes on.
        send(a, scenesA, fromA);
        a.Send(scenesA, OUR_SUBSCRIBER, 260, word(0));
        QVERIFY(answer(a, frame));
        send(b, scenesB, fromB.mid(1));
    }
    // B's scene is stored whole: its header and its record come back.
    b.Send(scenesB, OUR_SUBSCRIBER, 260, word(10));
    QVERIFY(answer(b, frame));
    QCOMPARE(frame.mMethod, UWORD(M_REPLY_OK));
    QCOMPARE(frame.mData, fromB[0]);
    b.Send(scenesB, OUR_SUBSCRIBER, 262, word(10) + char(5) + QByteArray("Mixer"));
    QVERIFY(answer(b, frame));
    QCOMPARE(frame.mMethod, UWORD(M_REPLY_OK));
    QCOMPARE(frame.mData, QByteArray("b"));
    if (aLeaves) {
        // What A left unfinished changed nothing B reads of scene 9.
        b.Send(scenesB, OUR_SUBSCRIBER, 260, word(9));
        QVERIFY(answer(b, frame));
        QCOMPARE(frame.mMethod, UWORD(M_REPLY_OK));
        QCOMPARE(frame.mData, stored);
    }
    QCOMPARE(server.Terminate(), 0);
}

void tst_ZrmHostServe::eventLogArchive_data()
{
    QTest::addColumn<bool>("copyFirst");
    QTest::newRow("archive") << false;
    QTest::newRow("copy, then archive") << true;
}

// The "Event Log Server" packs the served unit's logs for a raw client; a
// folder of the export's name in the home folder is the user's and stays.
void tst_ZrmHostServe::eventLogArchive()
{
    QFETCH(bool, copyFirst);
    constexpr UWORD M_COPY = 0x1006;
    constexpr UWORD M_ARCHIVE = 0x1008;
    constexpr UWORD M_ARCHIVE_PART = 0x1009;
    constexpr UWORD M_ARCHIVE_FAILED = 0x100A;
    constexpr UWORD M_MARKER = 0x100B;
    QTemporaryDir data;
    QTemporaryDir home;
    const QString planted = home.filePath("ExportedEventLogs");
    QVERIFY(QDir().mkpath(planted + "/inner"));
    const QMap<QString, QByteArray> mine{{"mine.log", "the user's own"}, {"inner/deep.log", "deep"}};
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        QFile file(planted + "/" + it.key());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(it.value()) == it.value().size());
    }
    // The tool reads its home folder from the environment it starts with.
    const QByteArray ourHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    sServer server(data.path());
    qputenv("HOME", ourHome);
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    cRawClient client;
    QVERIFY(client.Connect(port));
    const UWORD logServer = client.Find("Event Log Server", OUR_SUBSCRIBER);
    QVERIFY(logServer != INVALID_HANDLE);

    client.Send(logServer, OUR_SUBSCRIBER, M_MARKER, QByteArray());
    if (copyFirst)
        client.Send(logServer, OUR_SUBSCRIBER, M_COPY, QByteArray());
    client.Send(logServer, OUR_SUBSCRIBER, M_ARCHIVE, QByteArray());
    QByteArray archive;
    sFrame frame;
    while (true) {
        QVERIFY(client.Next(
            [](const sFrame& f) {
                return f.mDestination == OUR_SUBSCRIBER
                       && (f.mMethod == M_ARCHIVE_PART || f.mMethod == M_ARCHIVE_FAILED);
            },
            frame));
        QCOMPARE(frame.mMethod, M_ARCHIVE_PART);
        QVERIFY(frame.mData.size() > 4);
        archive += frame.mData.mid(4);
        if ((quint32(Word(frame.mData, 0)) << 16 | Word(frame.mData, 2)) == 0)
            break;
    }

    // A gzip tar of the log folder's files under "ExportedEventLogs", the
    // marker written before the archive was made.
    QTemporaryDir unpacked;
    QFile file(unpacked.filePath("logs.tar.gz"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(archive) == archive.size() && file.flush());
    file.close();
    QProcess tar;
    tar.start("tar", {"-xzf", file.fileName(), "-C", unpacked.path()});
    QVERIFY(tar.waitForFinished(60000));
    QCOMPARE(tar.exitCode(), 0);
    const QString logFolder = data.filePath("PersistentData/Unit/EventLogs");
    const QStringList logs = QDir(logFolder).entryList(QDir::Files);
    QVERIFY(!logs.isEmpty());
    QCOMPARE(QDir(unpacked.filePath("ExportedEventLogs")).entryList(QDir::Files), logs);
    QByteArray packed;
    for (const QString& log : logs) {
        QFile one(unpacked.filePath("ExportedEventLogs/" + log));
        QVERIFY(one.open(QIODevice::ReadOnly));
        packed += one.readAll();
    }
    QVERIFY(packed.contains("EVENT_LOG_SUPPRESSION_MARKER"));

    // The user's folder is as it was.
    QStringList found;
    QDirIterator it(planted, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(planted).relativeFilePath(it.next());
    found.sort();
    QCOMPARE(found, QStringList(mine.keys()));
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        QFile kept(planted + "/" + it.key());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), it.value());
    }
    QCOMPARE(server.Terminate(), 0);
}

ZRM_TEST_GUILESS_MAIN(tst_ZrmHostServe)

} // namespace ZRM_TOPIC

#include "tst_zrmhostserve.moc"
