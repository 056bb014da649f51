// The custom-controller configuration server of a `zrm-host serve` child,
// flooded from outside by one logged-in client with document requests or
// request paths while a second client asks for its own document, finds
// objects and resolves a path beside it: the unit's memory stays small and
// comes back, and the second client is answered throughout, also while the
// unit tells the flooder's remembered paths of a pair-flag change.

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
constexpr UWORD M_REQUEST_NAME_PARAM = 259;
constexpr UWORD M_AUTHENTICATE = 260;
constexpr UWORD M_NAME_PARAM_ANSWER = 257;
constexpr UWORD M_NAME_PARAM_CHANGE = 258;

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

QByteArray PathRequest(quint32 id, const QByteArray& path)
{
    QByteArray payload;
    for (int shift = 24; shift >= 0; shift -= 8)
        payload.append(char(id >> shift));
    return payload + path + '\0';
}

// The status of a 257 answer, or -1.
int AnswerStatus(const sFrame& frame)
{
    return frame.mMethod == M_NAME_PARAM_ANSWER && frame.mData.size() >= 8 ? Word(frame.mData, 4) : -1;
}

// A client beside the load, on a thread of its own: logs in, then over and
// over resolves mute/ip/5 and finds an object, timing each round.
class cMeasurer
{
public:
    cMeasurer(quint16 port, UWORD server)
        : mThread([this, port, server] { Run(port, server); })
    {
    }
    ~cMeasurer() { Stop(); }
    void Stop()
    {
        mMeasuring = false;
        if (mThread.joinable())
            mThread.join();
    }
    std::atomic<bool> mReady{false};
    std::atomic<qint64> mSlowest{0};
    std::atomic<int> mRounds{0};
    std::atomic<int> mUnanswered{0};

private:
    void Run(quint16 port, UWORD server)
    {
        cRawClient client;
        if (!client.Connect(port) || LogIn(client, MEASURER) != server) {
            mUnanswered = 1;
            mReady = true;
            return;
        }
        mReady = true;
        QElapsedTimer answer;
        while (mMeasuring) {
            answer.start();
            client.Send(server, MEASURER, M_REQUEST_NAME_PARAM, PathRequest(7, "mute/ip/5"));
            sFrame frame;
            const bool resolved = client.Next(
                [](const sFrame& f) {
                    return f.mDestination == MEASURER
                           && (f.mMethod == M_NAME_PARAM_ANSWER || f.mMethod == M_REPLY_FAIL);
                },
                frame);
            if (!resolved || AnswerStatus(frame) != 0 || client.Find("Box Identification", MEASURER) == INVALID_HANDLE)
                ++mUnanswered;
            mSlowest = std::max(mSlowest.load(), answer.elapsed());
            ++mRounds;
        }
    }
    std::atomic<bool> mMeasuring{true};
    std::thread mThread;
};
} // namespace

class tst_CCFlood : public QObject
{
    Q_OBJECT
private slots:
    void documentRequestFloodLeavesTheUnitSmallAndOthersServed_data();
    void documentRequestFloodLeavesTheUnitSmallAndOthersServed();
    void requestPathFloodLeavesTheUnitSmallAndOthersServed_data();
    void requestPathFloodLeavesTheUnitSmallAndOthersServed();
    void pairFlagChangeWithRememberedPathsHoldsNoOneUp();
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

void tst_CCFlood::requestPathFloodLeavesTheUnitSmallAndOthersServed_data()
{
    QTest::addColumn<QByteArray>("family");
    QTest::addColumn<int>("pathLength");
    QTest::addColumn<int>("perWrite");
    QTest::addColumn<bool>("flooderLeaves");
    // custmidi resolves whatever follows it; nope resolves under no
    // configuration. Each path is made distinct by its number.
    QTest::newRow("60000-byte paths, 16 a write, then leaves") << QByteArray("custmidi/") << 60000 << 16 << true;
    QTest::newRow("short paths, 1000 a write, then leaves") << QByteArray("custmidi/") << 0 << 1000 << true;
    QTest::newRow("short paths, 1000 a write, stays") << QByteArray("custmidi/") << 0 << 1000 << false;
    QTest::newRow("short paths that never resolve, 1000 a write, stays") << QByteArray("nope/") << 0 << 1000 << false;
}

// The flooder reads what it is answered (a peer that does not is closed
// for what the unit owes it) and asks for a new path with each request.
void tst_CCFlood::requestPathFloodLeavesTheUnitSmallAndOthersServed()
{
    constexpr qint64 LOAD_MS = 3000;
    // The unit with what one connection may have remembered, and the pools'
    // slack; after the load, what the unit may keep beyond its start.
    constexpr int MEMORY_BOUND_MB = 300;
    constexpr int MEMORY_FLAT_MB = 30;
    constexpr qint64 ANSWER_BOUND_MS = 3000;
    QFETCH(QByteArray, family);
    QFETCH(int, pathLength);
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
    cMeasurer measurer(port, server);
    QTRY_VERIFY_WITH_TIMEOUT(measurer.mReady && measurer.mRounds > 0, WAIT_MS);
    const int start = ResidentNow(pid);
    QVERIFY(start > 0);

    int peak = start;
    quint32 sent = 0;
    int answered = 0, refused = 0;
    const auto count = [&](const sFrame& frame) {
        if (frame.mDestination != FLOODER)
            return;
        if (frame.mMethod == M_NAME_PARAM_ANSWER)
            ++answered;
        else if (frame.mMethod == M_REPLY_FAIL)
            ++refused;
    };
    QElapsedTimer load;
    load.start();
    while (load.elapsed() < LOAD_MS) {
        QList<QByteArray> payloads;
        for (int i = 0; i < perWrite; ++i, ++sent) {
            QByteArray path = family + QByteArray::number(sent);
            if (pathLength > path.size())
                path += '/' + QByteArray(pathLength - path.size() - 1, 'x');
            payloads << PathRequest(sent, path);
        }
        flooder.SendInTurn(server, FLOODER, M_REQUEST_NAME_PARAM, payloads, perWrite);
        flooder.Discard(count);
        peak = std::max(peak, ResidentNow(pid));
    }
    if (flooderLeaves) {
        flooder.Abort();
    } else {
        // Every request answered, one way or the other, before the unit is
        // expected to settle.
        QElapsedTimer drain;
        drain.start();
        while (quint32(answered + refused) < sent && drain.elapsed() < WAIT_MS) {
            flooder.WaitForBytes(100);
            flooder.Discard(count);
            peak = std::max(peak, ResidentNow(pid));
        }
        QCOMPARE(quint32(answered + refused), sent);
    }
    int now = ResidentNow(pid);
    QElapsedTimer settle;
    settle.start();
    while (!SANITIZED_BUILD && (now < 0 || now > start + MEMORY_FLAT_MB) && settle.elapsed() < WAIT_MS) {
        QTest::qWait(200);
        now = ResidentNow(pid);
        peak = std::max(peak, now);
    }
    int resident = -1, highWater = -1;
    ResidentMegabytes(pid, resident, highWater);
    qInfo("%u paths sent, %d answered, %d refused; start %d MB, peak %d MB (high water %d MB), after %d MB",
          unsigned(sent), answered, refused, start, peak, highWater, now);
    const int roundsAfterLoad = measurer.mRounds;
    QTRY_VERIFY_WITH_TIMEOUT(measurer.mRounds > roundsAfterLoad + 1, WAIT_MS);
    measurer.Stop();
    qInfo("measuring client: %d rounds, slowest %lld ms, %d unanswered", int(measurer.mRounds),
          qint64(measurer.mSlowest), int(measurer.mUnanswered));
    QCOMPARE(int(measurer.mUnanswered), 0);
    QVERIFY2(measurer.mSlowest < ANSWER_BOUND_MS, qPrintable(QString::number(measurer.mSlowest)));
    if (!SANITIZED_BUILD) {
        QVERIFY2(peak <= MEMORY_BOUND_MB, qPrintable(QString("%1 at peak, %2 at start").arg(peak).arg(start)));
        QVERIFY2(now <= start + MEMORY_FLAT_MB, qPrintable(QString("%1 after, %2 at start").arg(now).arg(start)));
    }
    QCOMPARE(unit.Terminate(), 0);
}

// One client asks for more distinct paths than a connection may have
// remembered, each of which a pairing of inputs 4 and 5 moves. The pairing
// and its undoing tell it of every path remembered, once each, while a
// second client's finds and requests are answered as usual.
void tst_CCFlood::pairFlagChangeWithRememberedPathsHoldsNoOneUp()
{
    constexpr int PATHS = 1000000;
    constexpr int REMEMBERED = int(CustomController::cConfigManager::MAX_REMEMBERED_PATHS);
    constexpr qint64 ANSWER_BOUND_MS = 3000;
    QTemporaryDir data;
    QVERIFY(data.isValid());
    sServer unit(data.path());
    const quint16 port = unit.Port();
    QVERIFY(port != 0);

    // The subscriber sends its paths, reads every answer, then counts the
    // changes it is told until it is stopped.
    std::atomic<UWORD> server{INVALID_HANDLE};
    std::atomic<bool> subscribed{false};
    std::atomic<bool> subscribing{true};
    std::atomic<int> answered{0};
    std::atomic<int> refused{0};
    std::atomic<int> changes{0};
    std::atomic<int> wrongChanges{0};
    std::thread subscriber([&] {
        cRawClient client;
        if (!client.Connect(port) || (server = LogIn(client, FLOODER)) == INVALID_HANDLE) {
            subscribed = true;
            return;
        }
        const auto count = [&](const sFrame& frame) {
            if (frame.mDestination != FLOODER)
                return;
            if (frame.mMethod == M_NAME_PARAM_ANSWER)
                ++answered;
            else if (frame.mMethod == M_REPLY_FAIL)
                ++refused;
            else if (frame.mMethod == M_NAME_PARAM_CHANGE) {
                ++changes;
                if (!frame.mData.startsWith("mute/ip/5/"))
                    ++wrongChanges;
            }
        };
        constexpr int PER_WRITE = 1000;
        for (int sent = 0; sent < PATHS && subscribing; sent += PER_WRITE) {
            QList<QByteArray> payloads;
            for (int i = sent; i < sent + PER_WRITE; ++i)
                payloads << PathRequest(quint32(i), "mute/ip/5/" + QByteArray::number(i));
            client.SendInTurn(server, FLOODER, M_REQUEST_NAME_PARAM, payloads, PER_WRITE);
            client.Discard(count);
        }
        QElapsedTimer drain;
        drain.start();
        while (answered + refused < PATHS && drain.elapsed() < WAIT_MS && subscribing) {
            client.WaitForBytes(100);
            client.Discard(count);
        }
        subscribed = true;
        while (subscribing) {
            client.WaitForBytes(100);
            client.Discard(count);
        }
    });
    struct sJoin {
        std::atomic<bool>& mGoOn;
        std::thread& mThread;
        ~sJoin()
        {
            mGoOn = false;
            if (mThread.joinable())
                mThread.join();
        }
    } join{subscribing, subscriber};
    QTRY_VERIFY_WITH_TIMEOUT(subscribed, 10 * WAIT_MS);
    QVERIFY(server != INVALID_HANDLE);
    qInfo("%d paths asked for: %d answered, %d refused", PATHS, int(answered), int(refused));
    QCOMPARE(answered + refused, PATHS);

    cMeasurer measurer(port, server);
    QTRY_VERIFY_WITH_TIMEOUT(measurer.mReady && measurer.mRounds > 0, WAIT_MS);
    cRawClient installer;
    QVERIFY(installer.Connect(port));
    constexpr UWORD INSTALLER = 0x0300;
    const UWORD configuration = installer.Find("Mixer Configuration", INSTALLER);
    QVERIFY(configuration != INVALID_HANDLE);
    // Inputs 4 and 5 paired, then apart again: mute/ip/5 moves to 0x7084
    // and back, so every remembered path is told each time.
    int told = 0;
    for (const char flag : {char(1), char(0)}) {
        QElapsedTimer change;
        change.start();
        installer.Send(configuration, INSTALLER, PARAMETER_BASE + 1 + 2, QByteArray(1, flag));
        told += qMin(answered.load(), REMEMBERED);
        QTRY_VERIFY_WITH_TIMEOUT(changes >= told, WAIT_MS);
        qInfo("pair flag %d: all told %lld ms after the write, %d changes in all", int(flag), change.elapsed(), told);
    }
    const int roundsAfter = measurer.mRounds;
    QTRY_VERIFY_WITH_TIMEOUT(measurer.mRounds > roundsAfter + 1, WAIT_MS);
    measurer.Stop();
    qInfo("measuring client: %d rounds, slowest %lld ms, %d unanswered", int(measurer.mRounds),
          qint64(measurer.mSlowest), int(measurer.mUnanswered));
    // The bound's worth remembered, the rest refused; each told once a change.
    QCOMPARE(int(answered), REMEMBERED);
    QCOMPARE(int(changes), told);
    QCOMPARE(int(wrongChanges), 0);
    QCOMPARE(int(measurer.mUnanswered), 0);
    QVERIFY2(measurer.mSlowest < ANSWER_BOUND_MS, qPrintable(QString::number(measurer.mSlowest)));
    subscribing = false;
    subscriber.join();
    QCOMPARE(unit.Terminate(), 0);
}

ZRM_TEST_GUILESS_MAIN(tst_CCFlood)

} // namespace ZRM_TOPIC

#include "tst_ccflood.moc"
