// Offline connections made and ended over and over on the application's own
// start-up while every core is kept busy: each connection completes (or
// ends with an error the user sees), and none is left "connecting". Another
// manager's link to the in-process unit ends with the unit.
#include "AppTestSupport.h"
#include "PageTestSupport.h"
#include "TBNetTestSupport.h"
#include "Syscall.h"
#include "cSystemBuilder.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "cNetworkConnection.h"
#include "cKVBox.h"
#include "cTBNetTCPServer.h"
#include "midi/cTCPMidiServerThread.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace ZRM_TOPIC
{

namespace {
constexpr int WAIT_MS = 60000;

// The cores this process may run on (its affinity, where the system has
// one): a run pinned to two cores of a larger machine burns two.
unsigned UsableCores()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// One spinning thread per usable core. It stops when destroyed, and on its own
// after a bound, so a test that dies cannot leave the machine busy.
class cCPUBurner
{
public:
    explicit cCPUBurner(std::chrono::minutes bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        const unsigned cores = UsableCores();
        for (unsigned i = 0; i < cores; ++i)
            mThreads.emplace_back([this, deadline]() {
                unsigned long spins = 0;
                while (!mStop.load(std::memory_order_relaxed)) {
                    ++spins;
                    if ((spins & 0xFFFFF) == 0 && std::chrono::steady_clock::now() > deadline)
                        return;
                }
            });
    }
    ~cCPUBurner()
    {
        mStop = true;
        for (std::thread& t : mThreads)
            t.join();
    }

private:
    std::atomic<bool> mStop{false};
    std::vector<std::thread> mThreads;
};

// 100 in a row; a sanitizer build, which makes each several times slower,
// checks the memory and threads of 20. ZRM_OFFLINE_CYCLES sets another count.
int Cycles()
{
    bool ok = false;
    const int cycles = qEnvironmentVariableIntValue("ZRM_OFFLINE_CYCLES", &ok);
    if (ok && cycles > 0)
        return cycles;
    return SANITIZED_BUILD ? 20 : 100;
}
} // namespace

class tst_OfflineCycles : public QObject
{
    Q_OBJECT
public:
    explicit tst_OfflineCycles(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cSystemStartup& mStartup;

private slots:
    // A disconnect's release of memory runs whole in the event loop's next
    // turn: nothing of it is left to run into a connection made at once.
    void releaseEndsWithTheDisconnectsTurn()
    {
        cSystemManager* m = Manager();
        QVERIFY(m);
        m->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(m->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!m->isBusy(), WAIT_MS);
        QSignalSpy released(m, &cSystemManager::connectionObjectsReleased);
        QSignalSpy collected(m, &cSystemManager::collectedObjectsDeleted);
        m->disconnectFromUnit();
        QVERIFY(!m->connectedToUnit() && !m->isRunningOffline());
        QCoreApplication::processEvents();
        QCOMPARE(released.count(), 1);
        QCOMPARE(collected.count(), 1);

        m->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(!m->connectingToUnit(), WAIT_MS);
        QVERIFY(m->connectedToUnit());
        QTRY_VERIFY_WITH_TIMEOUT(!m->isBusy(), WAIT_MS);
        QCOMPARE(released.count(), 1);
        QCOMPARE(collected.count(), 1);
        m->disconnectFromUnit();
        QTRY_COMPARE_WITH_TIMEOUT(collected.count(), 2, WAIT_MS);
    }

    // A link of one connection still queued when it ends, waiting for an
    // end that never comes, must not hold up the next connection's links.
    void leftoverLinkDoesNotHoldTheNextConnection()
    {
        cSystemManager* m = Manager();
        QVERIFY(m);
        m->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(m->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!m->isBusy(), WAIT_MS);
        {
            cSyscallPollLocker lock;
            QVERIFY(QueueParameterLink("Absent End", PARAMETER_BASE, "SM Mixer Hub", PARAMETER_BASE, true,
                                       false, false));
            QVERIFY(QueueParameterLink("Mixer", PARAMETER_BASE, "SM Mixer Hub", PARAMETER_BASE, true, false,
                                       false));
        }
        m->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!m->connectedToUnit() && !m->isRunningOffline(), WAIT_MS);
        QVERIFY(!gSystemBuilder->IsBusy());

        m->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(!m->connectingToUnit(), WAIT_MS);
        QVERIFY(m->connectedToUnit());
        QTRY_VERIFY_WITH_TIMEOUT(!m->isBusy(), WAIT_MS);
        m->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!m->connectedToUnit() && !m->isRunningOffline(), WAIT_MS);
    }

    // Another manager connected to the in-process unit loses its link when
    // the unit stops, as it would a unit switched off, rather than writing on
    // into nothing; so does a client of the unit's MIDI server.
    void anotherClientLosesTheUnitWhenItStops_data()
    {
        QTest::addColumn<QString>("service");
        QTest::newRow("TBNet") << "TBNet";
        QTest::newRow("TCP MIDI") << "MIDI";
    }
    void anotherClientLosesTheUnitWhenItStops()
    {
        QFETCH(QString, service);
        cSystemManager* m = Manager();
        QVERIFY(m);
        m->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(m->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!m->isBusy(), WAIT_MS);
        QVERIFY(m->OfflineServer() && m->UnitCore());
        quint16 port = m->OfflineServer()->serverPort();
        if (service == "MIDI") {
            cTCPMidiServerThread* midi = m->UnitCore()->GetTCPMIDIServerThread();
            QVERIFY(midi);
            port = midi->WaitForListening(WAIT_MS);
        }
        QVERIFY(port != 0);
        QTcpSocket other;
        other.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        QVERIFY(other.waitForConnected(WAIT_MS));
        // Served before the unit stops.
        if (service == "TBNet")
            QTRY_VERIFY_WITH_TIMEOUT(NetworkGetNumberOfConnections() >= 1, WAIT_MS);

        m->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!m->connectedToUnit() && !m->isRunningOffline(), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(other.state(), QAbstractSocket::UnconnectedState, WAIT_MS);
        QCOMPARE(int(NetworkGetNumberOfConnections()), 0);
    }

    void connectAndDisconnectUnderLoad()
    {
        cSystemManager* m = Manager();
        QVERIFY(m);
        QSignalSpy dialogs(m, &cSystemManager::showMainDialogSignal);
        const int cycles = Cycles();
        qint64 slowest = 0;
        cCPUBurner burner(std::chrono::minutes(30));
        for (int cycle = 0; cycle < cycles; ++cycle) {
            QElapsedTimer took;
            took.start();
            m->runOffline();
            QTRY_VERIFY2_WITH_TIMEOUT(!m->connectingToUnit(),
                                      qPrintable(QString("cycle %1 still connecting").arg(cycle)), WAIT_MS);
            QVERIFY2(m->connectedToUnit(), qPrintable(QString("cycle %1 did not connect: %2")
                                                          .arg(cycle)
                                                          .arg(dialogs.isEmpty() ? QString()
                                                                                 : dialogs.last().at(0).toString())));
            QTRY_VERIFY_WITH_TIMEOUT(!m->isBusy(), WAIT_MS);
            slowest = std::max(slowest, took.elapsed());
            m->disconnectFromUnit();
            QTRY_VERIFY_WITH_TIMEOUT(!m->connectedToUnit() && !m->isRunningOffline(), WAIT_MS);
        }
        qInfo("%d offline cycles, slowest connection %lld ms", cycles, static_cast<long long>(slowest));
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    // The cycles run longer than QtTest's five minutes per test function on
    // a slow machine; the test's own waits bound each step.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "2700000");
    return RunOnStartup<tst_OfflineCycles>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_offlinecycles.moc"
