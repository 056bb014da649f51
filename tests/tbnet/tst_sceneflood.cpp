// The scene manager of a `zrm-host serve` child flooded by one peer: recalls
// in one write or one a write, program changes on the plain MIDI port, and
// adds naming one silent object after another. Another client stores a
// scene all along, from its own thread beside the load, and each store is
// answered OK within a bound far below what such a flood held it. Then the
// order of a store behind recalls, an add after a refused one, and the
// bound on waiting recalls of the current settings. Then what comes right
// behind a recall in one write (an add, a remove, the current settings'
// download, each also behind a store that waits), and requests on a
// preset that a waiting store will write, or that a recall taken before
// reads; and what is asked right behind a recall (a level write, a store,
// an undo) following it, also when a controller asks it through the MIDI
// map. And a program change that a controller plays the moment the unit's
// MIDI port opens after a start.

#include "RawTBNetClient.h"
#include "ServeChild.h"
#include "TBNetTestSupport.h"
#include "TBNetTypes.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>

namespace ZRM_TOPIC
{

namespace {

constexpr UWORD A_REQUESTER = 0x0301;
constexpr UWORD B_REQUESTER = 0x0302;
constexpr UWORD B_SUBSCRIBER = 0x0303;
// An object of the unit that has no scene status: it never answers a
// status request.
constexpr const char* SILENT_OBJECT = "Box Identification";
// A scene's recall filter set on the wire: one byte a flag, 1 for safe.
constexpr int RECALL_FILTER_BYTES = 26914;

QByteArray Scene(UWORD number)
{
    QByteArray payload;
    PutWord(payload, number);
    return payload;
}

bool AnswerTo(const sFrame& f, UWORD requester)
{
    return f.mDestination == requester && (f.mMethod == M_REPLY_OK || f.mMethod == M_REPLY_FAIL);
}

// Sends a request and waits for its answer; the answer's method, 0 when
// none came.
UWORD Ask(cRawClient& client, UWORD destination, UWORD source, UWORD method, const QByteArray& data,
          QByteArray* payload = nullptr)
{
    client.Send(destination, source, method, data);
    sFrame frame;
    if (!client.Next([source](const sFrame& f) { return AnswerTo(f, source); }, frame, 120000))
        return 0;
    if (payload)
        *payload = frame.mData;
    return frame.mMethod;
}

// Client B on its own thread: stores scene 20 again and again, a store at a
// time, and keeps the slowest answer and every refusal.
class cStoringClient : public QThread
{
public:
    explicit cStoringClient(quint16 port)
        : mPort(port)
    {
    }
    // A check that fails returns while B still stores.
    ~cStoringClient() override
    {
        mStop = true;
        wait();
    }
    void run() override
    {
        cRawClient b;
        if (!b.Connect(mPort))
            return;
        const UWORD scenes = b.Find("Unit Scene Manager", B_REQUESTER);
        if (scenes == INVALID_HANDLE)
            return;
        QElapsedTimer store;
        while (!mStop) {
            store.start();
            b.Send(scenes, B_REQUESTER, 258, Scene(20));
            sFrame frame;
            const bool answered = b.Next([](const sFrame& f) { return AnswerTo(f, B_REQUESTER); }, frame, 120000);
            const qint64 took = store.elapsed();
            QMutexLocker lock(&mMutex);
            mSlowest = std::max(mSlowest, took);
            ++mStores;
            if (!answered || frame.mMethod != M_REPLY_OK)
                ++mRefused;
            if (!answered)
                return;
            lock.unlock();
            // A user's pace, not a flood of B's own.
            QThread::msleep(100);
        }
    }
    int Stores()
    {
        QMutexLocker lock(&mMutex);
        return mStores;
    }
    std::atomic<bool> mStop{false};
    QMutex mMutex;
    qint64 mSlowest = 0;
    int mStores = 0;
    int mRefused = 0;

private:
    const quint16 mPort;
};

} // namespace

class tst_SceneFlood : public QObject
{
    Q_OBJECT
private slots:
    void anotherClientsStoresAreServed_data();
    void anotherClientsStoresAreServed();
    void storeFollowsTheRecallsBeforeIt_data();
    void storeFollowsTheRecallsBeforeIt();
    void requestsAfterARecallFollowIt_data();
    void requestsAfterARecallFollowIt();
    void validAddAfterARefusedOne();
    void currentSettingsRecallsAreBounded();
    void requestsBehindARecallWaitTheirTurn_data();
    void requestsBehindARecallWaitTheirTurn();
    void requestOnAPresetFollowsTheStoreBeforeIt_data();
    void requestOnAPresetFollowsTheStoreBeforeIt();
    void changeOfAPresetFollowsItsRecall_data();
    void changeOfAPresetFollowsItsRecall();
    void controllerMoveAfterItsRecallFollowsIt_data();
    void controllerMoveAfterItsRecallFollowsIt();
    void storeAfterAProgramChangeKeepsItsRecall_data();
    void storeAfterAProgramChangeKeepsItsRecall();
    void controllerCueFollowsItsRecallsInOrder_data();
    void controllerCueFollowsItsRecallsInOrder();
    void requestsBesideAWaitingRecallAreAnswered();
    void programChangeAsTheMIDIPortOpensIsHeard();
    void frontEndEditAfterARecallStands_data();
    void frontEndEditAfterARecallStands();
    void readBesideRecallsOfUnknownScopeIsAnswered_data();
    void readBesideRecallsOfUnknownScopeIsAnswered();
    void writeAfterARecallOutlastsItsMIDIString();
};

namespace {

constexpr const char* POLARITY = "Output Socket Polarity";

// A served unit whose presets 1 and 2 (scenes 1 and 2) each invert
// another output, nothing of them safe; the settings now invert a third.
struct sPresetUnit {
    QTemporaryDir mData;
    sServer mServer{mData.path()};
    cRawClient mClient;
    UWORD mScenes = INVALID_HANDLE;
    bool Start()
    {
        if (mServer.Port() == 0 || !mClient.Connect(mServer.Port()))
            return false;
        mScenes = mClient.Find("Unit Scene Manager", A_REQUESTER);
        const UWORD polarity = mClient.Find(POLARITY, A_REQUESTER);
        if (mScenes == INVALID_HANDLE || polarity == INVALID_HANDLE)
            return false;
        const auto invert = [&](int output) {
            for (int i = 0; i < 3; ++i)
                mClient.Send(polarity, A_REQUESTER, UWORD(0x1000 + i), QByteArray(1, char(i == output ? 1 : 0)));
        };
        for (UWORD s = 1; s <= 2; ++s) {
            invert(s - 1);
            if (Ask(mClient, mScenes, A_REQUESTER, 258, Scene(s)) != M_REPLY_OK)
                return false;
            mClient.Send(mScenes, A_REQUESTER, 272, Scene(s) + QByteArray(RECALL_FILTER_BYTES, char(0)));
        }
        invert(2);
        return true;
    }
    QByteArray Frame(UWORD method, const QByteArray& data) const
    {
        return MessageFrame(mScenes, A_REQUESTER, method, data);
    }
    // The status of name in scene, or a null array when it holds none.
    QByteArray Status(UWORD scene, const char* name)
    {
        QByteArray status;
        const QByteArray object = QByteArray(1, char(std::strlen(name))) + name;
        if (Ask(mClient, mScenes, A_REQUESTER, 262, Scene(scene) + object, &status) != M_REPLY_OK)
            return QByteArray();
        return status.isNull() ? QByteArray("") : status;
    }
    // Answers to A's requester, in order, until count came.
    QList<UWORD> Answers(int count)
    {
        QList<UWORD> methods;
        sFrame frame;
        while (methods.size() < count
               && mClient.Next([](const sFrame& f) { return AnswerTo(f, A_REQUESTER); }, frame, 120000))
            methods << frame.mMethod;
        return methods;
    }
    // A scene download's answer: its data (and every block, when blocks
    // is given), or false on a refusal or a download cut short.
    bool Downloaded(QByteArray& data, QList<QByteArray>* blocks = nullptr)
    {
        sFrame frame;
        const auto next = [&] {
            const bool ok = mClient.Next([](const sFrame& f) { return AnswerTo(f, A_REQUESTER); }, frame, 120000)
                && frame.mMethod == M_REPLY_OK;
            if (ok && blocks)
                *blocks << frame.mData;
            return ok;
        };
        // Header, recall filters, length, then the data's slices.
        if (!next() || !next() || !next() || frame.mData.size() != 4)
            return false;
        const int length = int(Word(frame.mData, 0)) << 16 | Word(frame.mData, 2);
        data.clear();
        while (data.size() < length) {
            if (!next())
                return false;
            data += frame.mData;
        }
        return data.size() == length;
    }
    // A header's flags: locked, holds data.
    bool Header(UWORD scene, bool& locked, bool& hasData)
    {
        QByteArray header;
        if (Ask(mClient, mScenes, A_REQUESTER, 260, Scene(scene), &header) != M_REPLY_OK || header.size() < 326)
            return false;
        locked = header.at(322) != 0;
        hasData = header.at(323) != 0;
        return true;
    }
};

} // namespace

void tst_SceneFlood::anotherClientsStoresAreServed_data()
{
    // route: "burst" (recalls in one write), "stream" (a recall a write for
    // the load's time), "midi" (program changes on the MIDI port), "silent"
    // (adds naming eight objects that never answer, all at once, then one
    // more as each is answered, for the load's time after the first answer:
    // the connection's budget is spent then, so all the others are refused
    // at once, tens of thousands a second). Once A has left, the unit's
    // memory is back near where the load found it.
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("leaves");
    // The bound on each of B's stores: far above a store's own time behind
    // the load (up to 4 s on a loaded machine), far below what the flood
    // held it (refused throughout, or 40 s for eight answer bounds of A's
    // adds where one is due). A sanitizer's build is slower throughout.
    QTest::addColumn<int>("boundMs");
    QTest::newRow("40000 recalls in one write, A stays") << "burst" << false << 20000;
    QTest::newRow("40000 recalls in one write, A leaves") << "burst" << true << 20000;
    QTest::newRow("a recall a write, A leaves") << "stream" << true << 20000;
    // A store waits for the recalls taken before it (at most 16 wait) and
    // then captures every object: neither waits behind what A's stream
    // keeps queued, so a few seconds bound it.
    QTest::newRow("a recall a write, A stays") << "stream" << false << 3000;
    QTest::newRow("program changes on the MIDI port") << "midi" << false << 20000;
    QTest::newRow("adds of one silent object after another, A stays") << "silent" << false << 20000;
    QTest::newRow("adds of one silent object after another, A leaves") << "silent" << true << 20000;
}

void tst_SceneFlood::anotherClientsStoresAreServed()
{
    QFETCH(QString, route);
    QFETCH(bool, leaves);
    QFETCH(int, boundMs);
    constexpr int MEMORY_BOUND_MB = 300;
    constexpr int GIVEN_BACK_MB = 30;
    constexpr qint64 LOAD_MS = 3000;
    QTemporaryDir data;
    sServer server(data.path(), {"--midi-port", "0"});
    const quint16 port = server.Port();
    const quint16 midiPort = server.MidiPort();
    QVERIFY(port != 0 && midiPort != 0);
    const qint64 pid = server.mProcess.processId();
    cRawClient a;
    QVERIFY(a.Connect(port));
    const UWORD scenes = a.Find("Unit Scene Manager", A_REQUESTER);
    QVERIFY(scenes != INVALID_HANDLE);
    // Scenes 0-3 stored, so that each recall sets every object.
    sFrame frame;
    for (UWORD s = 0; s < 4; ++s) {
        a.Send(scenes, A_REQUESTER, 258, Scene(s));
        QVERIFY(a.Next([](const sFrame& f) { return AnswerTo(f, A_REQUESTER); }, frame));
        QCOMPARE(frame.mMethod, UWORD(M_REPLY_OK));
    }
    QTcpSocket midi;
    if (route == "midi") {
        midi.connectToHost(QHostAddress::LocalHost, midiPort);
        QVERIFY(midi.waitForConnected(60000));
    }

    cStoringClient b(port);
    b.start();
    QTRY_VERIFY_WITH_TIMEOUT(b.Stores() > 0, 60000);

    int start = 0;
    int now = 0;
    int peak = 0;
    ResidentMegabytes(pid, start, peak);
    QVERIFY(start > 0);
    QElapsedTimer load;
    load.start();
    if (route == "burst") {
        a.Send(scenes, A_REQUESTER, 0x1000, Scene(1), 40000);
    } else if (route == "stream") {
        for (int i = 0; load.elapsed() < LOAD_MS; ++i)
            a.Send(scenes, A_REQUESTER, 0x1000, Scene(UWORD(i % 4)));
    } else if (route == "midi") {
        for (int i = 0; load.elapsed() < LOAD_MS; ++i) {
            const char change[2] = {char(0xC0), char(i % 4)};
            midi.write(change, 2);
            midi.waitForBytesWritten(60000);
        }
    } else {
        // Objects of the unit's own that never answer a status request.
        const char* const silent[] = {"Box Identification",      "User Profile Manager", "Front Panel RGB LED",
                                      "Unit PSU Status Monitor", "Update Uploader",      "Date Time Manager",
                                      "Option Card Discovery",   "Metering Sources"};
        // As many as one connection may have queued, at once, then one more
        // each time one is answered. The refusals run longer than the other
        // loads: each is small, and a logger that holds a row per refusal
        // must fall well behind for the test to see it.
        constexpr qint64 REFUSALS_MS = 10000;
        const int names = int(std::size(silent));
        int sent = 0;
        for (; sent < 16; ++sent)
            a.Send(scenes, A_REQUESTER, 256, Scene(5) + QByteArray(silent[sent % names]) + '\0');
        QElapsedTimer refusals;
        while (!refusals.isValid() || refusals.elapsed() < REFUSALS_MS) {
            QVERIFY(a.Next([](const sFrame& f) { return AnswerTo(f, A_REQUESTER); }, frame, 300000));
            QCOMPARE(frame.mMethod, UWORD(M_REPLY_FAIL));
            if (!refusals.isValid())
                refusals.start();
            a.Send(scenes, A_REQUESTER, 256, Scene(5) + QByteArray(silent[sent++ % names]) + '\0');
        }
        qInfo("%d adds sent", sent);
    }
    if (leaves)
        a.Abort();
    ResidentMegabytes(pid, now, peak);
    qInfo("load sent in %lld ms: %d MB resident, peak %d MB", load.elapsed(), now, peak);
    // B goes on storing a while after the load.
    const int storedDuringLoad = b.Stores();
    QTRY_VERIFY_WITH_TIMEOUT(b.Stores() >= storedDuringLoad + 5, 120000);
    b.mStop = true;
    QVERIFY(b.wait(180000));
    ResidentMegabytes(pid, now, peak);
    qInfo("B: %d stores, %d refused, slowest %lld ms; %d MB resident, peak %d MB", b.mStores, b.mRefused,
          b.mSlowest, now, peak);
    QCOMPARE(b.mRefused, 0);
    QVERIFY2(b.mSlowest < boundMs * (SANITIZED_BUILD ? 3 : 1), qPrintable(QString::number(b.mSlowest)));
    if (!SANITIZED_BUILD) {
        QVERIFY(peak > 0);
        QVERIFY2(peak < MEMORY_BOUND_MB, qPrintable(QString::number(peak)));
        if (route == "silent" && leaves) {
            QTRY_VERIFY_WITH_TIMEOUT((ResidentMegabytes(pid, now, peak), now > 0 && now < start + GIVEN_BACK_MB),
                                     60000);
            qInfo("%d MB resident at the start, %d MB after A left", start, now);
        }
    }
    QCOMPARE(server.Terminate(), 0);
    if (route == "silent" && leaves) {
        // The adds refused at once are one row in the unit's log (its main
        // file and the rotated ones), with their count, told when A's
        // connection ended.
        const QDir logs(data.path() + "/PersistentData/Unit/EventLogs");
        const QStringList files = logs.entryList({"SystemManagerEventLog.log*"}, QDir::Files);
        QVERIFY(files.contains("SystemManagerEventLog.log"));
        QList<QByteArray> rows;
        for (const QString& name : files) {
            QFile log(logs.filePath(name));
            QVERIFY(log.open(QIODevice::ReadOnly));
            for (const QByteArray& line : log.readAll().split('\n'))
                if (line.contains("adds waited their bound"))
                    rows.append(line);
        }
        QCOMPARE(rows.size(), 1);
        QVERIFY2(rows[0].contains(" requests 256 (the first for "), rows[0].constData());
    }
}

void tst_SceneFlood::storeFollowsTheRecallsBeforeIt_data()
{
    // how: "one write" (recall 1, recall 2 and the store in one write, the
    // first recall finding the unit idle, so its undo store runs), "three
    // writes" (each its own), "two connections" (A recalls 1 and 2 while an
    // add of A's waits on an object that never answers; B stores once the
    // unit told it of both recalls).
    QTest::addColumn<QString>("how");
    QTest::newRow("one write") << "one write";
    QTest::newRow("three writes") << "three writes";
    QTest::newRow("two connections") << "two connections";
}

void tst_SceneFlood::storeFollowsTheRecallsBeforeIt()
{
    QFETCH(QString, how);
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    cRawClient a;
    QVERIFY(a.Connect(port));
    const UWORD scenes = a.Find("Unit Scene Manager", A_REQUESTER);
    const UWORD polarity = a.Find("Output Socket Polarity", A_REQUESTER);
    QVERIFY(scenes != INVALID_HANDLE && polarity != INVALID_HANDLE);
    // Presets 1 and 2 (scenes 1 and 2) each invert another output; the
    // settings before the recalls a third.
    const auto invert = [&](int output) {
        for (int i = 0; i < 3; ++i)
            a.Send(polarity, A_REQUESTER, UWORD(0x1000 + i), QByteArray(1, char(i == output ? 1 : 0)));
    };
    for (UWORD s = 1; s <= 2; ++s) {
        invert(s - 1);
        QCOMPARE(Ask(a, scenes, A_REQUESTER, 258, Scene(s)), UWORD(M_REPLY_OK));
        // Nothing of it safe: a recall sets all it holds.
        a.Send(scenes, A_REQUESTER, 272,
               Scene(s) + QByteArray(RECALL_FILTER_BYTES, char(0)));
    }
    invert(2);
    const QByteArray recall1 = MessageFrame(scenes, A_REQUESTER, 0x1000, Scene(1));
    const QByteArray recall2 = MessageFrame(scenes, A_REQUESTER, 0x1000, Scene(2));
    const QByteArray store3 = MessageFrame(scenes, A_REQUESTER, 258, Scene(3));
    sFrame frame;
    if (how == "one write") {
        a.SendRaw(recall1 + recall2 + store3);
    } else if (how == "three writes") {
        a.SendRaw(recall1);
        a.SendRaw(recall2);
        a.SendRaw(store3);
    } else {
        cRawClient b;
        QVERIFY(b.Connect(port));
        QCOMPARE(b.Find("Unit Scene Manager", B_REQUESTER), scenes);
        b.Subscribe(scenes, 0x1000, B_SUBSCRIBER, 0x1000);
        // The subscription is in once a later request is answered.
        QCOMPARE(Ask(b, scenes, B_REQUESTER, 260, Scene(1)), UWORD(M_REPLY_OK));
        a.Send(scenes, A_REQUESTER, 256, Scene(9) + QByteArray(SILENT_OBJECT) + '\0');
        a.SendRaw(recall1 + recall2);
        QList<UWORD> told;
        while (told.size() < 2) {
            QVERIFY(b.Next([](const sFrame& f) { return f.mDestination == B_SUBSCRIBER && f.mMethod == 0x1000; },
                           frame));
            told.append(frame.mData.size() >= 2 ? Word(frame.mData, 0) : 0xFFFF);
        }
        QCOMPARE(told, (QList<UWORD>{1, 2}));
        QCOMPARE(Ask(b, scenes, B_REQUESTER, 258, Scene(3)), UWORD(M_REPLY_OK));
        // A's add is refused at its bound.
        QVERIFY(a.Next([](const sFrame& f) { return AnswerTo(f, A_REQUESTER); }, frame, 120000));
        QCOMPARE(frame.mMethod, UWORD(M_REPLY_FAIL));
    }
    if (how != "two connections") {
        QVERIFY(a.Next([](const sFrame& f) { return AnswerTo(f, A_REQUESTER); }, frame, 120000));
        QCOMPARE(frame.mMethod, UWORD(M_REPLY_OK));
    }
    // Preset 3 holds what preset 2 set.
    const QByteArray object = QByteArray(1, char(std::strlen("Output Socket Polarity"))) + "Output Socket Polarity";
    QByteArray stored[4];
    for (UWORD s = 1; s <= 3; ++s)
        QCOMPARE(Ask(a, scenes, A_REQUESTER, 262, Scene(s) + object, &stored[s]), UWORD(M_REPLY_OK));
    QVERIFY(stored[1] != stored[2]);
    QCOMPARE(stored[3], stored[2]);
    QCOMPARE(server.Terminate(), 0);
}

namespace {

// Input 1's level on the Mixer (a GAIN word) and where its raw GAIN lies in
// the Mixer's scene status.
constexpr UWORD INPUT_1_LEVEL = 0x7000;
constexpr int INPUT_1_LEVEL_IN_STATUS = 43393;

QByteArray Level(double dB)
{
    QByteArray payload;
    PutWord(payload, UWORD(UWORD(SWORD(dB * 256)) + 0x8000));
    return payload;
}

// Input 1's level in dB as a told frame carries it; 999 when it carries none.
double LevelOf(const sFrame& frame)
{
    return frame.mData.size() < 2 ? 999 : SWORD(UWORD(Word(frame.mData, 0) - 0x8000)) / 256.0;
}

// Matches what subscriber is told of input 1's level.
std::function<bool(const sFrame&)> LevelToldTo(UWORD subscriber)
{
    return [subscriber](const sFrame& f) { return f.mDestination == subscriber && f.mMethod == INPUT_1_LEVEL; };
}

// Input 1's level now, as a new sync link is told it (the link is taken
// after everything the client sent before it); 999 when none came. A
// subscriber subscribed already is told nothing again: each call takes a
// subscriber of its own.
double LevelNow(cRawClient& client, UWORD mixer, UWORD subscriber)
{
    client.Subscribe(mixer, INPUT_1_LEVEL, subscriber, INPUT_1_LEVEL);
    sFrame frame;
    if (!client.Next(LevelToldTo(subscriber), frame, 120000))
        return 999;
    return LevelOf(frame);
}

// Stores presets 1 and 2 with input 1's level at -10 and -20 dB, nothing
// of either safe; false when a store is refused.
bool StoreLevelPresets(cRawClient& client, UWORD scenes, UWORD mixer)
{
    for (UWORD s = 1; s <= 2; ++s) {
        client.Send(mixer, A_REQUESTER, INPUT_1_LEVEL, Level(-10.0 * s));
        if (Ask(client, scenes, A_REQUESTER, 258, Scene(s)) != M_REPLY_OK)
            return false;
        client.Send(scenes, A_REQUESTER, 272, Scene(s) + QByteArray(RECALL_FILTER_BYTES, char(0)));
    }
    return true;
}

} // namespace

void tst_SceneFlood::requestsAfterARecallFollowIt_data()
{
    // how: "recall, write" (a recall and a level write in one write: the
    // write is kept), "recall, write, store" (a store behind both holds the
    // write), "two recalls, write" (the second recall waits, and the write
    // behind it is kept), "two recalls, undo" (two recalls with undo in one write, then
    // undo: the settings the first one left, as with recalls a second
    // apart). want: input 1's level afterwards.
    QTest::addColumn<QString>("how");
    QTest::addColumn<double>("want");
    QTest::newRow("recall, write") << "recall, write" << -30.0;
    QTest::newRow("recall, write, store") << "recall, write, store" << -30.0;
    QTest::newRow("two recalls, write") << "two recalls, write" << -30.0;
    QTest::newRow("two recalls, undo") << "two recalls, undo" << -20.0;
}

void tst_SceneFlood::requestsAfterARecallFollowIt()
{
    QFETCH(QString, how);
    QFETCH(double, want);
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    cRawClient a;
    QVERIFY(a.Connect(port));
    const UWORD scenes = a.Find("Unit Scene Manager", A_REQUESTER);
    const UWORD mixer = a.Find("Mixer", A_REQUESTER);
    QVERIFY(scenes != INVALID_HANDLE && mixer != INVALID_HANDLE);
    // Scene 1 holds -10 dB, scene 2 -20 dB, nothing of either safe; the
    // level before the recalls is 0 dB.
    QVERIFY(StoreLevelPresets(a, scenes, mixer));
    a.Send(mixer, A_REQUESTER, INPUT_1_LEVEL, Level(0));
    QCOMPARE(LevelNow(a, mixer, 0x0310), 0.0);
    // Each recall's end (4099) names the scene loaded.
    a.Subscribe(scenes, 0x1003, B_SUBSCRIBER, 0x1003);
    sFrame frame;
    QVERIFY(a.Next([](const sFrame& f) { return f.mDestination == B_SUBSCRIBER; }, frame));
    const auto recalled = [&](UWORD scene) {
        return a.Next(
            [scene](const sFrame& f) {
                return f.mDestination == B_SUBSCRIBER && f.mData.size() >= 2 && Word(f.mData, 0) == scene;
            },
            frame, 120000);
    };
    const QByteArray write = MessageFrame(mixer, A_REQUESTER, INPUT_1_LEVEL, Level(-30));
    if (how == "two recalls, undo") {
        a.SendRaw(MessageFrame(scenes, A_REQUESTER, 0x1000, Scene(2))
                  + MessageFrame(scenes, A_REQUESTER, 0x1000, Scene(1)));
        QVERIFY(recalled(1));
        QCOMPARE(LevelNow(a, mixer, 0x0311), -10.0);
        // Undo tells no end of its own: a store behind it is answered once
        // it has ended.
        a.Send(scenes, A_REQUESTER, 273, QByteArray());
        QCOMPARE(Ask(a, scenes, A_REQUESTER, 258, Scene(4)), UWORD(M_REPLY_OK));
    } else {
        QByteArray frames = MessageFrame(scenes, A_REQUESTER, 0x1000, Scene(1)) + write;
        if (how == "two recalls, write")
            frames.prepend(MessageFrame(scenes, A_REQUESTER, 0x1000, Scene(2)));
        if (how == "recall, write, store")
            frames += MessageFrame(scenes, A_REQUESTER, 258, Scene(3));
        a.SendRaw(frames);
        // The store is answered once the recall has ended, and may be before
        // the end is told.
        if (how != "recall, write, store") {
            QVERIFY(recalled(1));
        } else {
            QVERIFY(a.Next([](const sFrame& f) { return AnswerTo(f, A_REQUESTER); }, frame, 120000));
            QCOMPARE(frame.mMethod, UWORD(M_REPLY_OK));
            QByteArray status;
            QCOMPARE(Ask(a, scenes, A_REQUESTER, 262, Scene(3) + QByteArray(1, char(5)) + "Mixer", &status),
                     UWORD(M_REPLY_OK));
            QVERIFY(status.size() >= INPUT_1_LEVEL_IN_STATUS + 2);
            QCOMPARE(SWORD(Word(status, INPUT_1_LEVEL_IN_STATUS)) / 256.0, want);
        }
    }
    QCOMPARE(LevelNow(a, mixer, 0x0312), want);
    QCOMPARE(server.Terminate(), 0);
}

void tst_SceneFlood::validAddAfterARefusedOne()
{
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    cRawClient a;
    QVERIFY(a.Connect(port));
    const UWORD scenes = a.Find("Unit Scene Manager", A_REQUESTER);
    QVERIFY(scenes != INVALID_HANDLE);
    // An add naming an object without a scene status is refused at its
    // bound; then adds of objects a scene holds are answered as on an idle
    // unit, twice over (a second one finds the first's wait long past).
    QCOMPARE(Ask(a, scenes, A_REQUESTER, 256, Scene(5) + QByteArray(SILENT_OBJECT) + '\0'), UWORD(M_REPLY_FAIL));
    for (const char* name : {"Mixer", "Channel Mapper"})
        QCOMPARE(Ask(a, scenes, A_REQUESTER, 256, Scene(5) + QByteArray(name) + '\0'), UWORD(M_REPLY_OK));
    // The silent object is still refused, at once now.
    QCOMPARE(Ask(a, scenes, A_REQUESTER, 256, Scene(5) + QByteArray(SILENT_OBJECT) + '\0'), UWORD(M_REPLY_FAIL));
    QCOMPARE(Ask(a, scenes, A_REQUESTER, 256, Scene(5) + QByteArray("Mixer") + '\0'), UWORD(M_REPLY_OK));
    const QByteArray object = QByteArray(1, char(5)) + "Mixer";
    QCOMPARE(Ask(a, scenes, A_REQUESTER, 262, Scene(5) + object), UWORD(M_REPLY_OK));
    QCOMPARE(server.Terminate(), 0);
}

void tst_SceneFlood::currentSettingsRecallsAreBounded()
{
    constexpr int RECALLS = 1000;
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    cRawClient a;
    cRawClient b;
    QVERIFY(a.Connect(port) && b.Connect(port));
    const UWORD scenes = a.Find("Unit Scene Manager", A_REQUESTER);
    QVERIFY(scenes != INVALID_HANDLE);
    QCOMPARE(b.Find("Unit Scene Manager", B_REQUESTER), scenes);
    // B hears each recall's end (parameter 4099).
    b.Subscribe(scenes, 0x1003, B_SUBSCRIBER, 0x1003);
    QCOMPARE(Ask(b, scenes, B_REQUESTER, 260, Scene(1)), UWORD(M_REPLY_OK));
    // While an add waits on an object that never answers, A asks for the
    // current settings by parameter again and again in one write.
    a.Send(scenes, A_REQUESTER, 256, Scene(5) + QByteArray(SILENT_OBJECT) + '\0');
    a.Send(scenes, A_REQUESTER, 0x1000, Scene(0xFFFE), RECALLS);
    sFrame frame;
    QVERIFY(a.Next([](const sFrame& f) { return AnswerTo(f, A_REQUESTER); }, frame, 120000));
    QCOMPARE(frame.mMethod, UWORD(M_REPLY_FAIL));
    // Every waiting recall has ended, and told its end, before a request
    // of B's sent after A's add was answered is answered.
    int ran = 0;
    b.Send(scenes, B_REQUESTER, 260, Scene(1));
    QVERIFY(b.Next(
        [&ran](const sFrame& f) {
            ran += f.mDestination == B_SUBSCRIBER && f.mMethod == 0x1003 ? 1 : 0;
            return AnswerTo(f, B_REQUESTER);
        },
        frame, 120000));
    QVERIFY2(ran >= 1 && ran <= 16, qPrintable(QString::number(ran)));
    QCOMPARE(server.Terminate(), 0);
}

void tst_SceneFlood::requestsBehindARecallWaitTheirTurn_data()
{
    // In one write behind a recall of preset 1 (whose undo store finds the
    // unit idle, so the recall runs when the rest comes), or behind that
    // recall and a store into preset 5 that waits for it: an add of the
    // polarity object to preset 6, its removal from preset 5, or the
    // current settings' download. Each waits for what was asked before it
    // and is answered by its result: what it captures is what preset 1 set.
    QTest::addColumn<bool>("behindAStore");
    QTest::addColumn<int>("method");
    QTest::newRow("add behind a recall") << false << 256;
    QTest::newRow("remove behind a recall") << false << 257;
    QTest::newRow("current settings behind a recall") << false << 261;
    QTest::newRow("add behind a waiting store") << true << 256;
    QTest::newRow("remove behind a waiting store") << true << 257;
    QTest::newRow("current settings behind a waiting store") << true << 261;
}

void tst_SceneFlood::requestsBehindARecallWaitTheirTurn()
{
    QFETCH(bool, behindAStore);
    QFETCH(int, method);
    sPresetUnit unit;
    QVERIFY(unit.Start());
    // Preset 5 holds the settings before, polarity included.
    QCOMPARE(Ask(unit.mClient, unit.mScenes, A_REQUESTER, 258, Scene(5)), UWORD(M_REPLY_OK));
    const QByteArray recalled = unit.Status(1, POLARITY);
    QVERIFY(!recalled.isNull() && recalled != unit.Status(5, POLARITY));
    const QByteArray name = QByteArray(POLARITY) + '\0';
    QByteArray write = unit.Frame(0x1000, Scene(1));
    if (behindAStore)
        write += unit.Frame(258, Scene(5));
    if (method == 256)
        write += unit.Frame(256, Scene(6) + name);
    else if (method == 257)
        write += unit.Frame(257, Scene(5) + name);
    else
        write += unit.Frame(261, Scene(0xFFFE));
    unit.mClient.SendRaw(write);
    if (behindAStore)
        QCOMPARE(unit.Answers(1), QList<UWORD>{M_REPLY_OK});
    if (method == 261) {
        QByteArray settings;
        QVERIFY(unit.Downloaded(settings));
        QVERIFY(settings.contains(name + recalled));
    } else {
        QCOMPARE(unit.Answers(1), QList<UWORD>{M_REPLY_OK});
    }
    if (method == 256)
        QCOMPARE(unit.Status(6, POLARITY), recalled);
    if (method == 257) {
        QVERIFY(unit.Status(5, POLARITY).isNull());
        QVERIFY(!unit.Status(5, "Mixer").isNull());
    }
    if (behindAStore && method != 257)
        QCOMPARE(unit.Status(5, POLARITY), recalled);
    QCOMPARE(unit.mServer.Terminate(), 0);
}

void tst_SceneFlood::requestOnAPresetFollowsTheStoreBeforeIt_data()
{
    // In one write: recall preset 1, store into preset 5 (which waits for
    // the recall), then delete or lock preset 5. The store is answered OK,
    // and then the later request is carried out on what it stored.
    QTest::addColumn<int>("method");
    QTest::newRow("delete") << 259;
    QTest::newRow("lock") << 270;
}

void tst_SceneFlood::requestOnAPresetFollowsTheStoreBeforeIt()
{
    QFETCH(int, method);
    sPresetUnit unit;
    QVERIFY(unit.Start());
    QByteArray write = unit.Frame(0x1000, Scene(1)) + unit.Frame(258, Scene(5));
    write += method == 259 ? unit.Frame(259, Scene(5)) : unit.Frame(270, Scene(5) + QByteArray(1, 1));
    unit.mClient.SendRaw(write);
    // A lock is answered only when refused.
    QCOMPARE(unit.Answers(method == 259 ? 2 : 1), (method == 259 ? QList<UWORD>{M_REPLY_OK, M_REPLY_OK}
                                                                 : QList<UWORD>{M_REPLY_OK}));
    bool locked = false;
    bool hasData = false;
    QVERIFY(unit.Header(5, locked, hasData));
    QCOMPARE(locked, method == 270);
    QCOMPARE(hasData, method == 270);
    QCOMPARE(unit.Status(5, POLARITY).isNull(), method == 259);
    QCOMPARE(unit.mServer.Terminate(), 0);
}

void tst_SceneFlood::changeOfAPresetFollowsItsRecall_data()
{
    // In one write: a recall of preset 5 (running, or waiting behind a
    // recall of preset 2), then a delete of preset 5 or a paste of preset
    // 1 into it, or an upload of preset 1 into it. The recall sets all
    // preset 5 held, the Mixer (far into the walk) included, and then the
    // later request is carried out; the upload is taken and stored once
    // the recall has run. The upload goes behind a recall of preset 2 as
    // well, which keeps the recall of 5 from ending before the upload is
    // complete; unit.unitscenes checks the upload with delivery in hand.
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<int>("method");
    QTest::newRow("recall 5, delete 5") << false << 259;
    QTest::newRow("recall 5, paste into 5") << false << 266;
    QTest::newRow("recall 2, recall 5, delete 5") << true << 259;
    QTest::newRow("recall 2, recall 5, upload into 5") << true << 263;
}

void tst_SceneFlood::changeOfAPresetFollowsItsRecall()
{
    QFETCH(bool, waiting);
    QFETCH(int, method);
    sPresetUnit unit;
    QVERIFY(unit.Start());
    cRawClient& a = unit.mClient;
    const UWORD mixer = a.Find("Mixer", A_REQUESTER);
    QVERIFY(mixer != INVALID_HANDLE);
    // Preset 5 holds -20 dB on input 1, nothing of it safe; the level
    // before the recall is 0 dB.
    a.Send(mixer, A_REQUESTER, INPUT_1_LEVEL, Level(-20));
    QCOMPARE(Ask(a, unit.mScenes, A_REQUESTER, 258, Scene(5)), UWORD(M_REPLY_OK));
    a.Send(unit.mScenes, A_REQUESTER, 272, Scene(5) + QByteArray(RECALL_FILTER_BYTES, char(0)));
    a.Send(mixer, A_REQUESTER, INPUT_1_LEVEL, Level(0));
    QCOMPARE(LevelNow(a, mixer, 0x0310), 0.0);
    const QByteArray pasted = unit.Status(1, POLARITY);
    const QByteArray stored = unit.Status(5, POLARITY);
    QVERIFY(!pasted.isNull() && pasted != stored);
    // A copy is answered only when refused.
    if (method == 266)
        a.Send(unit.mScenes, A_REQUESTER, 265, Scene(1));
    QList<QByteArray> blocks;
    if (method == 263) {
        QByteArray data;
        a.Send(unit.mScenes, A_REQUESTER, 261, Scene(1));
        QVERIFY(unit.Downloaded(data, &blocks));
    }
    QByteArray write = unit.Frame(0x1000, Scene(5)) + unit.Frame(method, Scene(5));
    for (const QByteArray& block : blocks)
        write += unit.Frame(264, block);
    if (waiting)
        write.prepend(unit.Frame(0x1000, Scene(2)));
    a.SendRaw(write);
    // A paste and an upload are answered only when refused: the header
    // request behind the upload is answered once it is stored, with the
    // header sent.
    if (method == 259)
        QCOMPARE(unit.Answers(1), QList<UWORD>{M_REPLY_OK});
    if (method == 263) {
        QByteArray header;
        QCOMPARE(Ask(a, unit.mScenes, A_REQUESTER, 260, Scene(5), &header), UWORD(M_REPLY_OK));
        QCOMPARE(header, blocks.value(0));
    }
    QCOMPARE(LevelNow(a, mixer, 0x0311), -20.0);
    if (method == 263) {
        QByteArray data;
        QList<QByteArray> stored5;
        a.Send(unit.mScenes, A_REQUESTER, 261, Scene(5));
        QVERIFY(unit.Downloaded(data, &stored5));
        QCOMPARE(stored5, blocks);
        QCOMPARE(unit.Status(5, POLARITY), pasted);
    } else if (method == 259) {
        bool locked = true;
        bool hasData = true;
        QVERIFY(unit.Header(5, locked, hasData));
        QVERIFY(!hasData);
    } else {
        QCOMPARE(unit.Status(5, POLARITY), pasted);
    }
    QCOMPARE(unit.mServer.Terminate(), 0);
}

namespace {

// Input 1's main gain (NRPN 0 / 0x17 on the base channel) selected, and a
// data entry of value on it.
const QByteArray SELECT_INPUT_1 = QByteArray::fromHex("b06300b06217");
QByteArray Entry(int value)
{
    return QByteArray::fromHex("b006") + char(value);
}

// A served unit with a MIDI port whose scenes 1 and 2 hold -10 and -20 dB
// on input 1, nothing of either safe, played to the plain MIDI port
// ("midi") or to the MIDI map over TBNet ("tbnet", the custom-controller
// server's MIDI path). a plays, and hears each recall's end (4099, naming
// the scene loaded) on B_SUBSCRIBER; b is another peer.
struct sMIDIUnit {
    explicit sMIDIUnit(const QString& route)
        : mRoute(route)
    {
    }
    const QString mRoute;
    QTemporaryDir mData;
    sServer mServer{mData.path(), {"--midi-port", "0"}};
    cRawClient a;
    cRawClient b;
    QTcpSocket mMidi;
    UWORD mScenes = INVALID_HANDLE;
    UWORD mMixer = INVALID_HANDLE;
    UWORD mMap = INVALID_HANDLE;

    bool Start()
    {
        const quint16 port = mServer.Port();
        const quint16 midiPort = mServer.MidiPort();
        if (port == 0 || midiPort == 0 || !a.Connect(port) || !b.Connect(port))
            return false;
        mScenes = a.Find("Unit Scene Manager", A_REQUESTER);
        mMixer = a.Find("Mixer", A_REQUESTER);
        mMap = a.Find("MIDI Manager", A_REQUESTER);
        if (mScenes == INVALID_HANDLE || mMixer == INVALID_HANDLE || mMap == INVALID_HANDLE
            || b.Find("Unit Scene Manager", B_REQUESTER) != mScenes)
            return false;
        for (UWORD s = 1; s <= 2; ++s) {
            a.Send(mMixer, A_REQUESTER, INPUT_1_LEVEL, Level(-10.0 * s));
            if (Ask(a, mScenes, A_REQUESTER, 258, Scene(s)) != M_REPLY_OK)
                return false;
            a.Send(mScenes, A_REQUESTER, 272, Scene(s) + QByteArray(RECALL_FILTER_BYTES, char(0)));
        }
        if (mRoute == "midi") {
            mMidi.connectToHost(QHostAddress::LocalHost, midiPort);
            if (!mMidi.waitForConnected(60000))
                return false;
        }
        a.Subscribe(mScenes, 0x1003, B_SUBSCRIBER, 0x1003);
        sFrame frame;
        if (!a.Next([](const sFrame& f) { return f.mDestination == B_SUBSCRIBER; }, frame))
            return false;
        // The unit links the MIDI map to its scene manager (and a MIDI port
        // to the map) after it starts, and what is played before reaches
        // nothing: a program change for scene 2 is played until its recall
        // ends. A store then waits for any recall a try still asked, and
        // its answer comes after that recall's end.
        QElapsedTimer trying;
        trying.start();
        bool recalled = false;
        while (!recalled && trying.elapsed() < 60000) {
            if (!Play(QByteArray::fromHex("c002")))
                return false;
            recalled = a.Next(Ended(2), frame, 2000);
        }
        return recalled && Ask(a, mScenes, A_REQUESTER, 258, Scene(4)) == M_REPLY_OK;
    }
    bool Play(const QByteArray& bytes)
    {
        if (mRoute != "midi") {
            a.Send(mMap, A_REQUESTER, 0x1000, bytes);
            return true;
        }
        mMidi.write(bytes);
        return mMidi.waitForBytesWritten(60000);
    }
    static std::function<bool(const sFrame&)> Ended(UWORD scene)
    {
        return [scene](const sFrame& f) {
            return f.mDestination == B_SUBSCRIBER && f.mData.size() >= 2 && Word(f.mData, 0) == scene;
        };
    }
    // The level that move sets, alone, from 0 dB; 0 when none was told. A
    // MIDI port's links are made after it connects, and what it plays
    // before reaches nothing: the move is played again until subscriber's
    // subscription tells a change.
    double Moved(const QByteArray& move, UWORD subscriber)
    {
        a.Send(mMixer, A_REQUESTER, INPUT_1_LEVEL, Level(0));
        if (LevelNow(a, mMixer, subscriber) != 0.0)
            return 0;
        double moved = 0;
        QElapsedTimer trying;
        trying.start();
        while (moved == 0.0 && trying.elapsed() < 60000) {
            if (!Play(move))
                return 0;
            sFrame told;
            if (a.Next(LevelToldTo(subscriber), told, 500))
                moved = LevelOf(told);
        }
        return moved;
    }
    // b's recall of scene 2 waits behind an add that waits on an object
    // that never answers; b's find behind them is answered once the recall
    // was taken.
    bool PeerRecallWaits()
    {
        b.Send(mScenes, B_REQUESTER, 256, Scene(5) + QByteArray(SILENT_OBJECT) + '\0');
        b.Send(mScenes, B_REQUESTER, 0x1000, Scene(2));
        return b.Find("Mixer", B_REQUESTER) == mMixer;
    }
    // The recall ends told until count came, in order.
    QList<UWORD> Ends(int count)
    {
        QList<UWORD> ended;
        sFrame frame;
        a.Next(
            [&ended, count](const sFrame& f) {
                if (f.mDestination == B_SUBSCRIBER && f.mData.size() >= 2)
                    ended << Word(f.mData, 0);
                return ended.size() >= count;
            },
            frame, 120000);
        return ended;
    }
    // Input 1's level that a store into scene keeps; 999 when refused.
    double Stored(UWORD scene)
    {
        QByteArray status;
        if (Ask(a, mScenes, A_REQUESTER, 262, Scene(scene) + QByteArray(1, char(5)) + "Mixer", &status)
                != M_REPLY_OK
            || status.size() < INPUT_1_LEVEL_IN_STATUS + 2)
            return 999;
        return SWORD(Word(status, INPUT_1_LEVEL_IN_STATUS)) / 256.0;
    }
};

} // namespace

void tst_SceneFlood::controllerMoveAfterItsRecallFollowsIt_data()
{
    // A program change recalling scene 1 and a control change moving input
    // 1's level in one write: to the plain MIDI port, or to the MIDI map
    // over TBNet; on an idle unit, or while another peer's recall waits
    // behind an add. The level afterwards is the control change's, and a
    // store then keeps it.
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("peerRecallWaits");
    QTest::newRow("MIDI port") << "midi" << false;
    QTest::newRow("MIDI port, a peer's recall waiting") << "midi" << true;
    QTest::newRow("MIDI map over TBNet") << "tbnet" << false;
    QTest::newRow("MIDI map over TBNet, a peer's recall waiting") << "tbnet" << true;
}

void tst_SceneFlood::controllerMoveAfterItsRecallFollowsIt()
{
    QFETCH(QString, route);
    QFETCH(bool, peerRecallWaits);
    sMIDIUnit unit(route);
    QVERIFY(unit.Start());
    const QByteArray move = SELECT_INPUT_1 + Entry(0x50);
    const double moved = unit.Moved(move, 0x0313);
    QVERIFY(moved != 0.0 && moved != -10.0 && moved != -20.0);
    unit.a.Send(unit.mMixer, A_REQUESTER, INPUT_1_LEVEL, Level(0));
    QCOMPARE(LevelNow(unit.a, unit.mMixer, 0x0311), 0.0);
    if (peerRecallWaits)
        QVERIFY(unit.PeerRecallWaits());
    QVERIFY(unit.Play(QByteArray::fromHex("c001") + move));
    QCOMPARE(unit.Ends(peerRecallWaits ? 2 : 1), peerRecallWaits ? QList<UWORD>({2, 1}) : QList<UWORD>({1}));
    QCOMPARE(Ask(unit.a, unit.mScenes, A_REQUESTER, 258, Scene(3)), UWORD(M_REPLY_OK));
    QCOMPARE(LevelNow(unit.a, unit.mMixer, 0x0312), moved);
    QCOMPARE(unit.Stored(3), moved);
    QCOMPARE(unit.mServer.Terminate(), 0);
}

// A program change recalling scene 2 through the MIDI map and a store
// into scene 3 in one TBNet write: the store waits for that recall and
// keeps scene 2's level.
void tst_SceneFlood::storeAfterAProgramChangeKeepsItsRecall_data()
{
    QTest::addColumn<bool>("waits");
    QTest::addColumn<int>("preset");
    QTest::newRow("idle unit") << false << 2;
    // The map's stream waits for the peer's recall of preset 2; the store
    // behind it must wait for the recall the stream asks after that.
    QTest::newRow("beside a waiting recall") << true << 1;
}

void tst_SceneFlood::storeAfterAProgramChangeKeepsItsRecall()
{
    QFETCH(bool, waits);
    QFETCH(int, preset);
    sMIDIUnit unit("tbnet");
    QVERIFY(unit.Start());
    unit.a.Send(unit.mMixer, A_REQUESTER, INPUT_1_LEVEL, Level(0));
    QCOMPARE(LevelNow(unit.a, unit.mMixer, 0x0311), 0.0);
    if (waits)
        QVERIFY(unit.PeerRecallWaits());
    unit.a.SendRaw(MessageFrame(unit.mMap, A_REQUESTER, 0x1000, QByteArray(1, char(0xC0)) + char(preset))
                   + MessageFrame(unit.mScenes, A_REQUESTER, 258, Scene(3)));
    sFrame frame;
    QVERIFY(unit.a.Next([](const sFrame& f) { return AnswerTo(f, A_REQUESTER); }, frame, 120000));
    QCOMPARE(frame.mMethod, UWORD(M_REPLY_OK));
    QCOMPARE(unit.Stored(3), -10.0 * preset);
    QCOMPARE(LevelNow(unit.a, unit.mMixer, 0x0312), -10.0 * preset);
    QCOMPARE(unit.mServer.Terminate(), 0);
}

void tst_SceneFlood::controllerCueFollowsItsRecallsInOrder_data()
{
    // While another peer's recall waits behind an add, a controller plays
    // "recall 1, entry, recall 2, entry, recall 1, entry" in one write and
    // one more entry in a later one, to the plain MIDI port or to the MIDI
    // map over TBNet. The recalls run in the order played and each entry
    // after its recall: the level ends at the last entry's, and a store
    // keeps it.
    QTest::addColumn<QString>("route");
    QTest::newRow("MIDI port") << "midi";
    QTest::newRow("MIDI map over TBNet") << "tbnet";
}

void tst_SceneFlood::controllerCueFollowsItsRecallsInOrder()
{
    QFETCH(QString, route);
    sMIDIUnit unit(route);
    QVERIFY(unit.Start());
    const double last = unit.Moved(SELECT_INPUT_1 + Entry(40), 0x0313);
    QVERIFY(last != 0.0 && last != -10.0 && last != -20.0);
    unit.a.Send(unit.mMixer, A_REQUESTER, INPUT_1_LEVEL, Level(0));
    QCOMPARE(LevelNow(unit.a, unit.mMixer, 0x0311), 0.0);
    QVERIFY(unit.PeerRecallWaits());
    QVERIFY(unit.Play(SELECT_INPUT_1 + QByteArray::fromHex("c001") + Entry(10) + QByteArray::fromHex("c002")
                      + Entry(20) + QByteArray::fromHex("c001") + Entry(30)));
    // Apart, as a player's next move comes: the port reads it as a stream
    // of its own. Nothing waits on this pause; the checks below wait for
    // what the unit tells.
    QThread::msleep(100);
    QVERIFY(unit.Play(Entry(40)));
    QCOMPARE(unit.Ends(4), QList<UWORD>({2, 1, 2, 1}));
    QCOMPARE(Ask(unit.a, unit.mScenes, A_REQUESTER, 258, Scene(3)), UWORD(M_REPLY_OK));
    QCOMPARE(LevelNow(unit.a, unit.mMixer, 0x0312), last);
    QCOMPARE(unit.Stored(3), last);
    QCOMPARE(unit.mServer.Terminate(), 0);
}

// While a recall of preset 1 (which holds no Mixer record) waits behind an
// add that waits on an object that never answers, another peer's read of
// the Mixer and its find are answered before the recall starts; its write
// to an object preset 1 sets, sent after them, comes after the recall.
void tst_SceneFlood::requestsBesideAWaitingRecallAreAnswered()
{
    constexpr UWORD MIXER_SUBSCRIBER = 0x0304;
    constexpr UWORD POLARITY_SUBSCRIBER = 0x0305;
    sPresetUnit unit;
    QVERIFY(unit.Start());
    cRawClient& a = unit.mClient;
    QCOMPARE(Ask(a, unit.mScenes, A_REQUESTER, 257, Scene(1) + QByteArray("Mixer") + '\0'), UWORD(M_REPLY_OK));
    QVERIFY(unit.Status(1, "Mixer").isNull());
    QVERIFY(!unit.Status(1, POLARITY).isNull());
    cRawClient b;
    QVERIFY(b.Connect(unit.mServer.Port()));
    const UWORD mixer = b.Find("Mixer", B_REQUESTER);
    const UWORD polarity = b.Find(POLARITY, B_REQUESTER);
    QVERIFY(mixer != INVALID_HANDLE && polarity != INVALID_HANDLE);
    // B hears each recall start (4101), after the present value.
    b.Subscribe(unit.mScenes, 0x1005, B_SUBSCRIBER, 0x1005);
    sFrame frame;
    QVERIFY(b.Next([](const sFrame& f) { return f.mDestination == B_SUBSCRIBER; }, frame));

    a.Send(unit.mScenes, A_REQUESTER, 256, Scene(5) + QByteArray(SILENT_OBJECT) + '\0');
    a.Send(unit.mScenes, A_REQUESTER, 0x1000, Scene(1));
    // Answered once the recall was taken.
    QVERIFY(a.Find("Mixer", A_REQUESTER) == mixer);
    b.Subscribe(mixer, INPUT_1_LEVEL, MIXER_SUBSCRIBER, INPUT_1_LEVEL);
    b.Send(0, B_REQUESTER, M_REG_FIND_OBJECT, QByteArray(SILENT_OBJECT) + '\0');
    // Preset 1 inverts output 1; B asks for it not inverted.
    b.Send(polarity, B_REQUESTER, 0x1000, QByteArray(1, '\0'));
    QStringList seen;
    QVERIFY(b.Next(
        [&seen](const sFrame& f) {
            if (f.mDestination == MIXER_SUBSCRIBER && f.mMethod == INPUT_1_LEVEL)
                seen << "read";
            else if (AnswerTo(f, B_REQUESTER))
                seen << (f.mMethod == M_REPLY_OK ? "found" : "not found");
            else if (f.mDestination == B_SUBSCRIBER && f.mData.size() >= 2 && Word(f.mData, 0) == 1)
                seen << "recall starts";
            return seen.contains("recall starts");
        },
        frame, 120000));
    QVERIFY2(seen == QStringList({"read", "found", "recall starts"}), qPrintable(seen.join(", ")));
    // The write came after the recall: output 1 stays as B set it.
    b.Subscribe(polarity, 0x1000, POLARITY_SUBSCRIBER, 0x1000);
    QVERIFY(b.Next([](const sFrame& f) { return f.mDestination == POLARITY_SUBSCRIBER && f.mMethod == 0x1000; },
                   frame, 120000));
    QCOMPARE(frame.mData, QByteArray(1, '\0'));
    QCOMPARE(unit.mServer.Terminate(), 0);
}

// A controller that connects the moment the unit's MIDI port listens after
// a start, and plays a program change at once, is heard, start after start:
// input 1 ends at the level of the preset it asked (each start asks the one
// the start before did not).
void tst_SceneFlood::programChangeAsTheMIDIPortOpensIsHeard()
{
    constexpr int STARTS = 20;
    QTemporaryDir data;
    // A port free now, so that the controller can knock before the unit
    // says where it listens.
    quint16 midiPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        midiPort = probe.serverPort();
    }
    const QStringList options{"--midi-port", QString::number(midiPort)};
    {
        // Presets 1 and 2, the unit left at preset 2's level.
        sServer server(data.path(), options);
        const quint16 port = server.Port();
        QVERIFY(port != 0);
        cRawClient a;
        QVERIFY(a.Connect(port));
        const UWORD scenes = a.Find("Unit Scene Manager", A_REQUESTER);
        const UWORD mixer = a.Find("Mixer", A_REQUESTER);
        QVERIFY(scenes != INVALID_HANDLE && mixer != INVALID_HANDLE);
        QVERIFY(StoreLevelPresets(a, scenes, mixer));
        QCOMPARE(server.Terminate(), 0);
    }
    for (int start = 0; start < STARTS; ++start) {
        const int preset = 1 + start % 2;
        const QString where = QString("start %1, preset %2").arg(start).arg(preset);
        sServer server(data.path(), options);
        QTcpSocket controller;
        QElapsedTimer knocking;
        knocking.start();
        do {
            controller.abort();
            controller.connectToHost(QHostAddress::LocalHost, midiPort);
        } while (!controller.waitForConnected(1000) && knocking.elapsed() < 60000
                 && server.mProcess.state() != QProcess::NotRunning);
        QVERIFY2(controller.state() == QAbstractSocket::ConnectedState, qPrintable(where));
        controller.write(QByteArray(1, char(0xC0)) + char(preset));
        QVERIFY(controller.waitForBytesWritten(60000));
        const quint16 port = server.Port();
        QVERIFY2(port != 0, qPrintable(where));
        cRawClient a;
        QVERIFY(a.Connect(port));
        const UWORD mixer = a.Find("Mixer", A_REQUESTER);
        QVERIFY(mixer != INVALID_HANDLE);
        // The level now, then each change of it, until the preset's.
        a.Subscribe(mixer, INPUT_1_LEVEL, B_SUBSCRIBER, INPUT_1_LEVEL);
        sFrame frame;
        const double want = -10.0 * preset;
        QVERIFY2(a.Next([want](const sFrame& f) { return LevelToldTo(B_SUBSCRIBER)(f) && LevelOf(f) == want; },
                        frame, 60000),
                 qPrintable(where));
        QCOMPARE(server.Terminate(), 0);
    }
}

namespace {

// A parameter's value now, as a new sync link is told it (after everything
// the client sent before it); a null array when none came. Each call takes
// a subscriber of its own and ends its link, so that a run of reads stays
// within the links one connection may hold on an object.
QByteArray ValueNow(cRawClient& client, UWORD object, UWORD method)
{
    static UWORD subscriber = 0x0400;
    const UWORD own = ++subscriber;
    client.Subscribe(object, method, own, method);
    sFrame frame;
    const bool told = client.Next([own, method](const sFrame& f) { return f.mDestination == own && f.mMethod == method; },
                                  frame, 120000);
    QByteArray link;
    PutWord(link, 0);
    PutWord(link, own);
    PutWord(link, method);
    PutWord(link, method);
    client.Send(object, own, M_OBJECT_REMOVE_FROM_INFORM_LIST, link);
    if (!told)
        return QByteArray();
    return frame.mData.isNull() ? QByteArray("") : frame.mData;
}

// The parameter's value once what the unit did on the client's requests
// before has settled: a write's delivery may post a forward (a front end's
// to its block) behind a read sent right after the write, but not behind a
// read sent once that one was answered.
QByteArray Settled(cRawClient& client, UWORD object, UWORD method)
{
    ValueNow(client, object, method);
    return ValueNow(client, object, method);
}

// The bytes of a block's parameter that carry the edited setting (length
// -1: all of them).
struct sSlice {
    int mOffset = 0;
    int mLength = -1;
    QByteArray Of(const QByteArray& value) const { return value.mid(mOffset, mLength); }
};

// Each recall's end (4099, naming the scene loaded) as client hears it,
// after the present value.
struct sRecallEnds {
    cRawClient& mClient;
    UWORD mSubscriber;
    sRecallEnds(cRawClient& client, UWORD scenes, UWORD subscriber) : mClient(client), mSubscriber(subscriber)
    {
        client.Subscribe(scenes, 0x1003, subscriber, 0x1003);
        sFrame frame;
        mClient.Next([subscriber](const sFrame& f) { return f.mDestination == subscriber; }, frame);
    }
    bool Of(UWORD scene)
    {
        sFrame frame;
        const UWORD subscriber = mSubscriber;
        return mClient.Next(
            [scene, subscriber](const sFrame& f) {
                return f.mDestination == subscriber && f.mData.size() >= 2 && Word(f.mData, 0) == scene;
            },
            frame, 120000);
    }
};

QByteArray Words(std::initializer_list<UWORD> words)
{
    QByteArray payload;
    for (UWORD w : words)
        PutWord(payload, w);
    return payload;
}

} // namespace

void tst_SceneFlood::frontEndEditAfterARecallStands_data()
{
    // A processing block, the front end a manager's editor writes, the
    // front end's parameter edited and the block's parameter that carries
    // it, the value preset 1 holds and the edit. waits: the recall waits
    // behind another peer's add that waits on an object that never answers.
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("frontEnd");
    QTest::addColumn<int>("frontEndMethod");
    QTest::addColumn<int>("blockMethod");
    QTest::addColumn<QByteArray>("preset");
    QTest::addColumn<QByteArray>("edit");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("waits");
    struct sRow {
        const char* tag;
        const char* block;
        const char* frontEnd;
        int frontEndMethod;
        int blockMethod;
        QByteArray preset;
        QByteArray edit;
        sSlice slice;
    };
    // Delay in samples; gains as GAIN words (0x8000 = 0 dB, 256 a dB). The
    // PEQ front end's band 1 gain reaches the block as a designed band,
    // read back in the block's all-bands record; the GEQ's band 1 fader is
    // the word after the bypass and type bytes of the block's whole graphic
    // (whose other bands' words a band's change may leave as they were).
    const sRow rows[] = {
        {"delay", "Delay, Input Channel 01", "Delay, Input Channel 01 - Intermediate", 0x1000, 0x1000, Words({100}),
         Words({480}), {}},
        {"PEQ band gain", "Parametric EQ, Input Channel 01", "Parametric EQ, Input Channel 01 - Intermediate", 0x1006,
         0x1001, Words({0x7D00}), Words({0x8600}), {}},
        {"gate threshold", "Gate Input Channel 01", "Gate Input Channel 01 - Intermediate", 0x1001, 0x1001,
         Words({0x5800}), Words({0x6C00}), {}},
        {"compressor threshold", "Compressor Input Channel 01", "Compressor Input Channel 01 - Intermediate", 0x1000,
         0x1000, Words({0x6000}), Words({0x7400}), {}},
        {"limiter threshold", "Limiter, Zone 01", "Limiter, ZoneChannel 01 - Intermediate", 0x1000, 0x1000,
         Words({0x7000}), Words({0x7A00}), {}},
        {"GEQ band", "GEQ, Zone 01", "GEQ, Zone Channel 01 - Intermediate", 0x1021, 0x1001, Words({0x7A00}),
         Words({0x8300}), {2, 2}},
    };
    for (const sRow& row : rows)
        for (bool waits : {false, true})
            QTest::newRow(qPrintable(QString("%1%2").arg(row.tag, waits ? ", the recall waiting" : "")))
                << QByteArray(row.block) << QByteArray(row.frontEnd) << row.frontEndMethod << row.blockMethod
                << row.preset << row.edit << row.slice.mOffset << row.slice.mLength << waits;
}

// A recall of preset 1 and an edit through a block's front end in one
// write: block and front end both end at the edit, and a store then keeps
// it (recalled again, it comes back on both).
void tst_SceneFlood::frontEndEditAfterARecallStands()
{
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, frontEnd);
    QFETCH(int, frontEndMethod);
    QFETCH(int, blockMethod);
    QFETCH(QByteArray, preset);
    QFETCH(QByteArray, edit);
    QFETCH(int, offset);
    QFETCH(int, length);
    QFETCH(bool, waits);
    const sSlice slice{offset, length};
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    cRawClient a;
    cRawClient b;
    QVERIFY(a.Connect(port) && b.Connect(port));
    const UWORD scenes = a.Find("Unit Scene Manager", A_REQUESTER);
    const UWORD blockHandle = a.Find(block.constData(), A_REQUESTER);
    const UWORD front = a.Find(frontEnd.constData(), A_REQUESTER);
    QVERIFY(scenes != INVALID_HANDLE && blockHandle != INVALID_HANDLE && front != INVALID_HANDLE);
    QCOMPARE(b.Find("Unit Scene Manager", B_REQUESTER), scenes);
    const UWORD feMethod = UWORD(frontEndMethod);
    const UWORD blMethod = UWORD(blockMethod);
    // The block as each value leaves it, through the front end alone. The
    // front end's links to its block are made after the unit starts, and
    // a write before reaches nothing: it is written again until the block
    // tells a change.
    const auto blockNow = [&] { return slice.Of(Settled(a, blockHandle, blMethod)); };
    const QByteArray before = slice.Of(ValueNow(a, blockHandle, blMethod));
    QVERIFY(!before.isNull());
    QByteArray editOnBlock;
    QElapsedTimer trying;
    trying.start();
    while (trying.elapsed() < 60000) {
        a.Send(front, A_REQUESTER, feMethod, edit);
        editOnBlock = slice.Of(ValueNow(a, blockHandle, blMethod));
        if (editOnBlock != before)
            break;
    }
    QVERIFY(editOnBlock != before);
    const QByteArray editOnFront = Settled(a, front, feMethod);
    a.Send(front, A_REQUESTER, feMethod, preset);
    const QByteArray presetOnBlock = blockNow();
    QVERIFY(presetOnBlock != editOnBlock);
    // Preset 1 holds the preset's value, nothing of it safe; the unit
    // runs the edit when the recall is asked.
    QCOMPARE(Ask(a, scenes, A_REQUESTER, 258, Scene(1)), UWORD(M_REPLY_OK));
    a.Send(scenes, A_REQUESTER, 272, Scene(1) + QByteArray(RECALL_FILTER_BYTES, char(0)));
    a.Send(front, A_REQUESTER, feMethod, edit);
    QCOMPARE(blockNow(), editOnBlock);
    sRecallEnds ends(a, scenes, B_SUBSCRIBER);
    const auto recalled = [&ends](UWORD scene) { return ends.Of(scene); };
    if (waits) {
        b.Send(scenes, B_REQUESTER, 256, Scene(5) + QByteArray(SILENT_OBJECT) + '\0');
        QVERIFY(b.Find("Mixer", B_REQUESTER) != INVALID_HANDLE);
    }
    a.SendRaw(MessageFrame(scenes, A_REQUESTER, 0x1000, Scene(1)) + MessageFrame(front, A_REQUESTER, feMethod, edit));
    QVERIFY(recalled(1));
    QCOMPARE(blockNow(), editOnBlock);
    QCOMPARE(Settled(a, front, feMethod), editOnFront);
    // The store keeps the edit: preset 3, recalled over the preset's
    // value, brings it back on both.
    QCOMPARE(Ask(a, scenes, A_REQUESTER, 258, Scene(3)), UWORD(M_REPLY_OK));
    a.Send(scenes, A_REQUESTER, 272, Scene(3) + QByteArray(RECALL_FILTER_BYTES, char(0)));
    a.Send(front, A_REQUESTER, feMethod, preset);
    QCOMPARE(blockNow(), presetOnBlock);
    a.Send(scenes, A_REQUESTER, 0x1000, Scene(3));
    QVERIFY(recalled(3));
    QCOMPARE(blockNow(), editOnBlock);
    QCOMPARE(Settled(a, front, feMethod), editOnFront);
    QCOMPARE(server.Terminate(), 0);
}

void tst_SceneFlood::readBesideRecallsOfUnknownScopeIsAnswered_data()
{
    // how: "store and recall" (a store into preset 2 and its recall in one
    // write: its records are not known when the recall is taken), "40
    // alternating recalls" (between two one-record presets, more than the
    // registry keeps sets of held objects for).
    QTest::addColumn<QString>("how");
    QTest::newRow("store and recall") << "store and recall";
    QTest::newRow("40 alternating recalls") << "40 alternating recalls";
}

// While recalls wait behind an add that waits on an object that never
// answers, another peer's enquiry of "Box Identification", which no preset
// holds, is answered before the first of them starts.
void tst_SceneFlood::readBesideRecallsOfUnknownScopeIsAnswered()
{
    QFETCH(QString, how);
    sPresetUnit unit;
    QVERIFY(unit.Start());
    cRawClient& a = unit.mClient;
    // Presets 6 and 7 hold one record each.
    QCOMPARE(Ask(a, unit.mScenes, A_REQUESTER, 256, Scene(6) + QByteArray(POLARITY) + '\0'), UWORD(M_REPLY_OK));
    QCOMPARE(Ask(a, unit.mScenes, A_REQUESTER, 256, Scene(7) + QByteArray("Mixer") + '\0'), UWORD(M_REPLY_OK));
    cRawClient b;
    QVERIFY(b.Connect(unit.mServer.Port()));
    const UWORD identification = b.Find(SILENT_OBJECT, B_REQUESTER);
    QVERIFY(identification != INVALID_HANDLE);
    // B hears each recall start (4101; 0xFFFF names none), after
    // the present value.
    b.Subscribe(unit.mScenes, 0x1005, B_SUBSCRIBER, 0x1005);
    sFrame frame;
    QVERIFY(b.Next([](const sFrame& f) { return f.mDestination == B_SUBSCRIBER; }, frame));

    a.Send(unit.mScenes, A_REQUESTER, 256, Scene(5) + QByteArray(SILENT_OBJECT) + '\0');
    QByteArray frames;
    if (how == "store and recall") {
        frames = unit.Frame(258, Scene(2)) + unit.Frame(0x1000, Scene(2));
    } else {
        for (int i = 0; i < 40; ++i)
            frames += unit.Frame(0x1000, Scene(UWORD(6 + i % 2)));
    }
    a.SendRaw(frames);
    // Answered once the recalls were taken.
    QVERIFY(a.Find("Mixer", A_REQUESTER) != INVALID_HANDLE);
    // The box type enquiry.
    b.Send(identification, B_REQUESTER, 0x100, QByteArray());
    QStringList seen;
    QVERIFY(b.Next(
        [&seen](const sFrame& f) {
            if (AnswerTo(f, B_REQUESTER))
                seen << "answered";
            else if (f.mDestination == B_SUBSCRIBER && f.mData.size() >= 2 && Word(f.mData, 0) != 0xFFFF)
                seen << QString("recall of scene %1 starts").arg(Word(f.mData, 0));
            return seen.size() == 2;
        },
        frame, 120000));
    QVERIFY2(seen.first() == "answered", qPrintable(seen.join(", ")));
    QCOMPARE(unit.mServer.Terminate(), 0);
}

// A preset whose only record is a MIDI string that moves input 1's level,
// recalled while it waits behind an add that waits on an object that never
// answers; another peer writes that level once the recall was taken. The
// string is the recall's, and the write asked after it stands.
void tst_SceneFlood::writeAfterARecallOutlastsItsMIDIString()
{
    QTemporaryDir data;
    sServer server(data.path());
    const quint16 port = server.Port();
    QVERIFY(port != 0);
    cRawClient a;
    cRawClient b;
    QVERIFY(a.Connect(port) && b.Connect(port));
    const UWORD scenes = a.Find("Unit Scene Manager", A_REQUESTER);
    const UWORD mixer = a.Find("Mixer", A_REQUESTER);
    const UWORD string = a.Find("Scene Custom MIDI", A_REQUESTER);
    QVERIFY(scenes != INVALID_HANDLE && mixer != INVALID_HANDLE && string != INVALID_HANDLE);
    QCOMPARE(b.Find("Mixer", B_REQUESTER), mixer);
    // Input 1's main gain (NRPN 0 / 0x17 on the base channel) to 80.
    const QByteArray move = QByteArray::fromHex("b06300b06217b00650");
    a.Send(string, A_REQUESTER, 0x100, QByteArray(1, char(move.size())) + move);
    QCOMPARE(Ask(a, scenes, A_REQUESTER, 256, Scene(8) + QByteArray("Scene Custom MIDI") + '\0'),
             UWORD(M_REPLY_OK));
    // Preset 10's string moves it to 64.
    const QByteArray otherMove = QByteArray::fromHex("b06300b06217b00640");
    a.Send(string, A_REQUESTER, 0x100, QByteArray(1, char(otherMove.size())) + otherMove);
    QCOMPARE(Ask(a, scenes, A_REQUESTER, 256, Scene(9) + QByteArray("Scene Custom MIDI") + '\0'),
             UWORD(M_REPLY_OK));
    // Nothing of either safe.
    for (UWORD s : {8, 9})
        a.Send(scenes, A_REQUESTER, 272, Scene(s) + QByteArray(RECALL_FILTER_BYTES, char(0)));
    sRecallEnds ends(a, scenes, B_SUBSCRIBER);
    const auto recalled = [&ends](UWORD scene) { return ends.Of(scene); };
    // The level the string sets, alone. The MIDI map's links are made after
    // the unit starts, and a string sent before reaches nothing: the
    // preset is recalled again until the level moves.
    a.Send(mixer, A_REQUESTER, INPUT_1_LEVEL, Level(0));
    QCOMPARE(LevelNow(a, mixer, 0x0310), 0.0);
    double moved = 0;
    QElapsedTimer trying;
    trying.start();
    for (UWORD subscriber = 0x0320; moved == 0.0 && trying.elapsed() < 60000; ++subscriber) {
        a.Send(scenes, A_REQUESTER, 0x1000, Scene(8));
        QVERIFY(recalled(8));
        moved = LevelNow(a, mixer, subscriber);
    }
    QVERIFY(moved != 0.0 && moved != -30.0 && moved != 999);
    // Preset 10, recalled while it waits behind an add of A's, sets what its
    // string sets; recalled again while it waits behind an add of B's, with
    // B's write of that level once the recall was taken, it leaves the write.
    // A store asks every object after all that, so the MIDI map's ticks
    // have run by its end.
    double stringLevel = 0;
    for (bool written : {false, true}) {
        a.Send(mixer, A_REQUESTER, INPUT_1_LEVEL, Level(0));
        QCOMPARE(LevelNow(a, mixer, written ? 0x0312 : 0x0311), 0.0);
        // The add's answer goes to a requester of its own. The recall is
        // asked on the add's connection, and B's write once B's find behind
        // both is answered.
        constexpr UWORD ADD_REQUESTER = 0x0306;
        cRawClient& waiting = written ? b : a;
        waiting.Send(scenes, ADD_REQUESTER, 256, Scene(5) + QByteArray(SILENT_OBJECT) + '\0');
        waiting.Send(scenes, ADD_REQUESTER, 0x1000, Scene(9));
        if (written) {
            QCOMPARE(b.Find("Mixer", B_REQUESTER), mixer);
            b.Send(mixer, B_REQUESTER, INPUT_1_LEVEL, Level(-30));
        }
        QVERIFY(recalled(9));
        QCOMPARE(Ask(a, scenes, A_REQUESTER, 258, Scene(11)), UWORD(M_REPLY_OK));
        const double level = LevelNow(a, mixer, written ? 0x0314 : 0x0313);
        if (!written) {
            stringLevel = level;
            QVERIFY(stringLevel != 0.0 && stringLevel != moved && stringLevel != 999);
            continue;
        }
        QCOMPARE(level, -30.0);
        QByteArray status;
        QCOMPARE(Ask(a, scenes, A_REQUESTER, 262, Scene(11) + QByteArray(1, char(5)) + "Mixer", &status),
                 UWORD(M_REPLY_OK));
        QVERIFY(status.size() >= INPUT_1_LEVEL_IN_STATUS + 2);
        QCOMPARE(SWORD(Word(status, INPUT_1_LEVEL_IN_STATUS)) / 256.0, -30.0);
    }
    QCOMPARE(server.Terminate(), 0);
}

ZRM_TEST_GUILESS_MAIN(tst_SceneFlood)

} // namespace ZRM_TOPIC

#include "tst_sceneflood.moc"
