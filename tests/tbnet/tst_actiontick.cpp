// The action-tick driver's posting rule, run by hand with delivery paused,
// and one check against the real 20 ms timer.
#include "TBNetTestSupport.h"
#include "cActionTickDriver.h"
#include "cRegistryRouter.h"
#include "TestMain.h"

#include <QtTest>

#include <atomic>

namespace ZRM_TOPIC
{

namespace {
// Counts whatever waits in the buffer, not ticks alone: in the buffer-full test the filler
// messages are part of the figure.
int QueuedTicks()
{
    // Only ticks and tocks are ever queued in these tests.
    return int(SyscallGetNumberOfMessagesInBuffer());
}

// Counts tick scans on the syscall thread and the most ticks in flight seen.
class cTickCounter : public cNetObject
{
public:
    explicit cTickCounter(const cActionTickDriver* driver)
        : cNetObject("Tick Counter", 0, true, false)
        , mDriver(driver)
    {
    }
    // Unregisters in this destructor's body, while mDriver and the counters still exist; they are
    // destroyed only after it.
    ~cTickCounter() override { Unregister(); }
    void ActionTick() override
    {
        ++mTicks;
        // The compare and the store are separate steps, which gives a true maximum only because
        // ActionTick() is the sole writer; the test's thread just reads.
        const int inFlight = mDriver->GetTicksInFlight();
        if (inFlight > mMostInFlight)
            mMostInFlight = inFlight;
    }

    const cActionTickDriver* mDriver;
    std::atomic<int> mTicks{0};
    std::atomic<int> mMostInFlight{0};
};

class cCountingParent : public cActionTickParent
{
public:
    void ActionTickTimerEvent(QTimerEvent*) override { ++mEvents; }
    int mEvents = 0;
};

// Guards the process-wide start-ticks flag for one test.
struct sStartTicksReset {
    ~sStartTicksReset() { SyscallSetStartTicks(false); }
};
} // namespace

class tst_ActionTick : public QObject
{
    Q_OBJECT
private slots:
    void onlyTheConstructorsTickBeforeTicksStart();
    void pausedDeliveryLeavesExactlyTwoTicks();
    void noTickWhileTheBufferIsFull_data();
    void noTickWhileTheBufferIsFull();
    void realTimerDeliversTicks();
};

void tst_ActionTick::onlyTheConstructorsTickBeforeTicksStart()
{
    cRegistryScope scope;
    sStartTicksReset reset;
    SyscallSetStartTicks(false);
    cCountingParent parent;
    // Construction alone queues one tick, even with ticks not started. The ten calls below add
    // none, so the count stays 1.
    cActionTickDriver driver(&parent);
    for (int i = 0; i < 10; ++i)
        driver.TickMe();
    QCOMPARE(QueuedTicks(), 1);
    QCOMPARE(driver.GetTicksInFlight(), 1);
    // The parent sees every timer event, ticks started or not.
    QCOMPARE(parent.mEvents, 10);
}

void tst_ActionTick::pausedDeliveryLeavesExactlyTwoTicks()
{
    cRegistryScope scope;
    sStartTicksReset reset;
    cActionTickDriver driver;
    cProbeObject probe("Probe", 0, true, true);
    QStringList journal;
    probe.mJournal = &journal;
    SyscallSetStartTicks(true);

    // The constructor's tick is still undelivered, so the first of these calls brings the number
    // in flight to 2 and the other 99 post nothing.
    for (int i = 0; i < 100; ++i)
        driver.TickMe();
    QCOMPARE(QueuedTicks(), 2);
    QCOMPARE(driver.GetTicksInFlight(), 2);

    // Two messages were waiting but four calls are journalled: the tocks are queued during
    // delivery, behind the second tick, and the same Poll() drains them as well.
    Poll();
    QCOMPARE(journal, QStringList({"Probe:tick", "Probe:tick", "Probe:tock", "Probe:tock"}));
    QCOMPARE(driver.GetTicksInFlight(), 0);
    QCOMPARE(QueuedTicks(), 0);

    // Ticks flow again once delivered.
    driver.TickMe();
    QCOMPARE(QueuedTicks(), 1);
}

void tst_ActionTick::noTickWhileTheBufferIsFull_data()
{
    QTest::addColumn<int>("waiting");
    QTest::addColumn<bool>("posted");
    // The rows sit on both sides of the limit: with 4999 waiting the tick goes in as the 5000th
    // message, with 5000 it is withheld.
    QTest::newRow("4999 waiting") << 4999 << true;
    QTest::newRow("5000 waiting") << 5000 << false;
    QTest::newRow("6000 waiting") << 6000 << false;
}

void tst_ActionTick::noTickWhileTheBufferIsFull()
{
    QFETCH(int, waiting);
    QFETCH(bool, posted);
    cRegistryScope scope;
    sStartTicksReset reset;
    cActionTickDriver driver;
    // Delivers the constructor's tick, so that the fillers alone set the buffer's level and no
    // earlier tick counts as in flight.
    Poll();
    QCOMPARE(driver.GetTicksInFlight(), 0);
    SyscallSetStartTicks(true);

    cTBNetMessage filler;
    filler.mConnectionId = LOCAL_CONNECTION;
    filler.mDestination = MAX_HANDLE; // nobody
    for (int i = 0; i < waiting; ++i)
        SyscallSendMessage(filler);
    driver.TickMe();
    QCOMPARE(QueuedTicks(), waiting + (posted ? 1 : 0));
    QCOMPARE(driver.GetTicksInFlight(), posted ? 1 : 0);
}

void tst_ActionTick::realTimerDeliversTicks()
{
    cRuntimeScope runtime;
    auto* counter = new cTickCounter(runtime.mTickDriver);
    runtime.Start();
    // 25 ticks of 20 ms take about half a second; the long timeout is room for a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(counter->mTicks.load() >= 25, 60000);
    QVERIFY(counter->mMostInFlight.load() <= 2);

    // Keeps dispatch out while the counter is deleted. Declared after runtime, the lock is
    // released before runtime is torn down.
    cSyscallPollLocker lock;
    delete counter;
}

ZRM_TEST_GUILESS_MAIN(tst_ActionTick)

} // namespace ZRM_TOPIC

#include "tst_actiontick.moc"
