// The custom-controller configuration server of a `zrm-host serve` child,
// flooded from outside by one logged-in client with document requests
// while a second client asks for its own document beside it: the unit's
// memory stays small and comes back, and the second client is answered
// throughout.

#include "RawTBNetClient.h"
#include "ServeChild.h"
#include "TBNetTestSupport.h"
#include "TBNetTypes.h"
#include "midi/cConfigManager.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <thread>

namespace ZRM_TOPIC
{

namespace
{
constexpr int WAIT_MS = 60000;
const char* const SERVER = "Custom Controller Config Manager";
constexpr UWORD FLOODER = 0x0100;
constexpr UWORD MEASURER = 0x0200;
constexpr UWORD M_GET_RUNNER_CONFIG = 256;
constexpr UWORD M_GET_FULL_CONFIG = 257;
constexpr UWORD M_AUTHENTICATE = 260;

// The child's resident set in MB; -1 when unreadable.
int ResidentNow(qint64 pid)
{
    int now = -1, peak = -1;
    ResidentMegabytes(pid, now, peak);
    return now;
}

// Logs in as the unit's default profile ("Admin", no password: any password
// hash is taken); the server's handle, or INVALID_HANDLE.
UWORD LogIn(cRawClient& client, UWORD handle)
{
    const UWORD server = client.Find(SERVER, handle);
    if (server == INVALID_HANDLE)
        return INVALID_HANDLE;
    client.Send(server, handle, M_AUTHENTICATE,
                CustomController::cConfigManager::LoginHash("Admin") + '\0'
                    + CustomController::cConfigManager::LoginHash("") + '\0');
    sFrame answer;
    const bool answered = client.Next(
        [handle](const sFrame& f) {
            return f.mDestination == handle && (f.mMethod == M_REPLY_OK || f.mMethod == M_REPLY_FAIL);
        },
        answer);
    return answered && answer.mMethod == M_REPLY_OK ? server : INVALID_HANDLE;
}
} // namespace

class tst_CCFlood : public QObject
{
    Q_OBJECT
private slots:
    void documentRequestFloodLeavesTheUnitSmallAndOthersServed_data();
    void documentRequestFloodLeavesTheUnitSmallAndOthersServed();
};

void tst_CCFlood::documentRequestFloodLeavesTheUnitSmallAndOthersServed_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("perWrite");
    QTest::addColumn<bool>("flooderLeaves");
    // A desktop runner that holds no resource: device type 0, no ids.
    const QByteArray runner("\0\0\0", 3);
    QTest::newRow("whole file, 1000 a write, then leaves") << int(M_GET_FULL_CONFIG) << QByteArray() << 1000 << true;
    QTest::newRow("runner document, 1000 a write, stays") << int(M_GET_RUNNER_CONFIG) << runner << 1000 << false;
}

// The flooder never reads: the documents it asked for cannot go out, and
// what it asks for meanwhile must not pile up in the unit. Its memory stays
// flat through the load and after it.
void tst_CCFlood::documentRequestFloodLeavesTheUnitSmallAndOthersServed()
{
    constexpr qint64 LOAD_MS = 3000;
    // What the unit may take beyond its start, through the load and after
    // it: a few replies in hand, the refusals' frames, the pools' slack.
    constexpr int MEMORY_FLAT_MB = 30;
    // Far above a normal answer: a loaded machine is slower, not red.
    constexpr qint64 ANSWER_BOUND_MS = 3000;
    QFETCH(int, method);
    QFETCH(QByteArray, payload);
    QFETCH(int, perWrite);
    QFETCH(bool, flooderLeaves);
    QTemporaryDir data;
    QVERIFY(data.isValid());
    sServer unit(data.path());
    const quint16 port = unit.Port();
    QVERIFY(port != 0);
    const qint64 pid = unit.mProcess.processId();

    cRawClient flooder;
    QVERIFY(flooder.Connect(port));
    const UWORD server = LogIn(flooder, FLOODER);
    QVERIFY(server != INVALID_HANDLE);

    // The measuring client asks for its document (an empty configuration:
    // one chunk) and finds an object, over and over on a thread of its
    // own, beside the load.
    std::atomic<bool> measuring{true};
    std::atomic<bool> loggedIn{false};
    std::atomic<qint64> slowest{0};
    std::atomic<int> rounds{0};
    std::atomic<int> unanswered{0};
    std::thread measurer([&] {
        cRawClient client;
        if (!client.Connect(port) || LogIn(client, MEASURER) != server) {
            unanswered = 1;
            loggedIn = true;
            return;
        }
        loggedIn = true;
        QElapsedTimer answer;
        while (measuring) {
            answer.start();
            client.Send(server, MEASURER, M_GET_FULL_CONFIG, QByteArray());
            sFrame frame;
            const bool document = client.Next(
                [](const sFrame& f) {
                    return f.mDestination == MEASURER && (f.mMethod == M_REPLY_OK || f.mMethod == M_REPLY_FAIL);
                },
                frame);
            if (!document || frame.mMethod != M_REPLY_OK || client.Find("Box Identification", MEASURER) == INVALID_HANDLE)
                ++unanswered;
            slowest = std::max(slowest.load(), answer.elapsed());
            ++rounds;
        }
    });
    // Stops and joins the measurer however the test ends.
    struct sJoin {
        std::atomic<bool>& mMeasuring;
        std::thread& mThread;
        ~sJoin()
        {
            mMeasuring = false;
            if (mThread.joinable())
                mThread.join();
        }
    } join{measuring, measurer};
    QTRY_VERIFY_WITH_TIMEOUT(loggedIn && rounds > 0, WAIT_MS);
    const int start = ResidentNow(pid);
    QVERIFY(start > 0);

    int peak = start;
    QElapsedTimer load;
    load.start();
    while (load.elapsed() < LOAD_MS) {
        flooder.Send(server, FLOODER, UWORD(method), payload, perWrite);
        peak = std::max(peak, ResidentNow(pid));
    }
    if (flooderLeaves)
        flooder.Abort();
    // The unit comes back to about where it started once the burst's work
    // is done, whether the flooder left or stays silent. A sanitizer's
    // shadow memory never comes back: no wait for it there.
    int now = ResidentNow(pid);
    QElapsedTimer settle;
    settle.start();
    while (!SANITIZED_BUILD && (now < 0 || now > start + MEMORY_FLAT_MB) && settle.elapsed() < WAIT_MS) {
        QTest::qWait(200);
        now = ResidentNow(pid);
        peak = std::max(peak, now);
    }
    qInfo("start %d MB, peak %d MB, after %d MB", start, peak, now);
    // The measuring client is still answered after the load.
    const int roundsAfterLoad = rounds;
    QTRY_VERIFY_WITH_TIMEOUT(rounds > roundsAfterLoad + 1, WAIT_MS);
    measuring = false;
    measurer.join();
    qInfo("measuring client: %d rounds, slowest %lld ms, %d unanswered", int(rounds), qint64(slowest),
          int(unanswered));
    QCOMPARE(int(unanswered), 0);
    QVERIFY2(slowest < ANSWER_BOUND_MS, qPrintable(QString::number(slowest)));
    // A sanitizer's shadow memory grows with every allocation: resident
    // size tells nothing there.
    if (!SANITIZED_BUILD) {
        QVERIFY2(peak <= start + MEMORY_FLAT_MB, qPrintable(QString("%1 at peak, %2 at start").arg(peak).arg(start)));
        QVERIFY2(now <= start + MEMORY_FLAT_MB, qPrintable(QString("%1 after, %2 at start").arg(now).arg(start)));
    }
    QCOMPARE(unit.Terminate(), 0);
}

ZRM_TEST_GUILESS_MAIN(tst_CCFlood)

} // namespace ZRM_TOPIC

#include "tst_ccflood.moc"
