// The scene manager of a `zrm-host serve` child flooded by one peer: recalls
// in one write or one a write, program changes on the plain MIDI port, and
// adds naming one silent object after another. Another client stores a
// scene all along, from its own thread beside the load, and each store is
// answered OK within a bound far below what such a flood held it.

#include "RawTBNetClient.h"
#include "ServeChild.h"
#include "TBNetTestSupport.h"
#include "TBNetTypes.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <iterator>

namespace ZRM_TOPIC
{

namespace {

constexpr UWORD A_REQUESTER = 0x0301;
constexpr UWORD B_REQUESTER = 0x0302;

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
};

void tst_SceneFlood::anotherClientsStoresAreServed_data()
{
    // route: "burst" (recalls in one write), "stream" (a recall a write for
    // the load's time), "midi" (program changes on the MIDI port), "silent"
    // (adds naming eight objects that never answer, all at once, then one
    // more as each is answered).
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
    QTest::newRow("program changes on the MIDI port") << "midi" << false << 20000;
    QTest::newRow("adds of one silent object after another") << "silent" << false << 20000;
}

void tst_SceneFlood::anotherClientsStoresAreServed()
{
    QFETCH(QString, route);
    QFETCH(bool, leaves);
    QFETCH(int, boundMs);
    constexpr int MEMORY_BOUND_MB = 300;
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

    int now = 0;
    int peak = 0;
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
        // All named at once, then one more each time one is answered.
        constexpr int ADDS = 16;
        const int names = int(std::size(silent));
        int sent = 0;
        for (; sent < names; ++sent)
            a.Send(scenes, A_REQUESTER, 256, Scene(5) + QByteArray(silent[sent]) + '\0');
        for (int answered = 0; answered < ADDS; ++answered) {
            QVERIFY(a.Next([](const sFrame& f) { return AnswerTo(f, A_REQUESTER); }, frame, 300000));
            QCOMPARE(frame.mMethod, UWORD(M_REPLY_FAIL));
            if (sent < ADDS) {
                a.Send(scenes, A_REQUESTER, 256, Scene(5) + QByteArray(silent[sent % names]) + '\0');
                ++sent;
            }
        }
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
    }
    QCOMPARE(server.Terminate(), 0);
}

ZRM_TEST_GUILESS_MAIN(tst_SceneFlood)

} // namespace ZRM_TOPIC

#include "tst_sceneflood.moc"
