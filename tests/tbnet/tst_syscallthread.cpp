// The syscall thread: delivery of posts from many threads, no lost wake-up,
// stopping mid-burst, and the start-up and shutdown order run many times.
#include "TBNetTestSupport.h"
#include "cRegistryRouter.h"
#include "cSyscallThread.h"
#include "cSystemBuilder.h"
#include "TestMain.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ZRM_TOPIC
{

namespace {
// Counts what the syscall thread delivers and checks, per sending thread
// (byte 0), that sequence numbers (bytes 1..4) arrive in order.
class cCountingSink : public cNetObject
{
public:
    static constexpr int MAX_SENDERS = 8;

    explicit cCountingSink(const char* name)
        : cNetObject(name, 1, false, false)
    {
    }
    ~cCountingSink() override { Unregister(); }

    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod != PARAMETER_BASE) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        const int sender = message.GetDataBufferUBYTE(0);
        const long sequence = long(message.GetDataBufferULONG(1));
        if (sender >= MAX_SENDERS || sequence != mNext[sender])
            ++mOutOfOrder;
        else
            ++mNext[sender];
        if (mDelay.count() > 0)
            std::this_thread::sleep_for(mDelay);
        {
            std::lock_guard<std::mutex> guard(mMutex);
            ++mDelivered;
        }
        mDeliveredCondition.notify_all();
    }

    long Delivered()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mDelivered;
    }
    // Waits until at least count messages were delivered or timeout passed.
    bool WaitFor(long count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mDeliveredCondition.wait_for(lock, timeout, [&]() { return mDelivered >= count; });
    }

    std::atomic<int> mOutOfOrder{0};
    std::chrono::microseconds mDelay{0};

private:
    long mNext[MAX_SENDERS] = {};
    std::mutex mMutex;
    std::condition_variable mDeliveredCondition;
    long mDelivered = 0;
};

// Each delivery posts the next link of a chain to itself until the chain is
// done: posts made by the syscall thread while it delivers.
class cChain : public cNetObject
{
public:
    cChain()
        : cNetObject("Chain", 1, false, false)
    {
    }
    ~cChain() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod != PARAMETER_BASE) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        const ULONG left = message.GetDataBufferULONG(0);
        mDone.fetch_add(1, std::memory_order_release);
        if (left == 0)
            return;
        message.SetDataBufferULONG(left - 1, 0);
        SyscallSendMessage(message);
    }
    std::atomic<long> mDone{0};
};

cTBNetMessage SinkMessage(UWORD handle, int sender, long sequence)
{
    cTBNetMessage m(5);
    m.mConnectionId = LOCAL_CONNECTION;
    m.mDestination = handle;
    m.mSource = INVALID_HANDLE;
    m.mMethod = PARAMETER_BASE;
    m.SetDataBufferUBYTE(UBYTE(sender), 0);
    m.SetDataBufferULONG(ULONG(sequence), 1);
    return m;
}
} // namespace

class tst_SyscallThread : public QObject
{
    Q_OBJECT
private slots:
    void postsOfFourThreadsAllDeliveredInEachThreadsOrder();
    void everyPostIsDeliveredWithoutAnotherPost();
    void stoppingMidBurstLeavesTheRestUndelivered();
    void selfPostsAndOtherThreadsPostsAllDelivered();
    void stoppingAbortsPendingLinks();
    void runtimeStartsAndStopsRepeatedly();
};

void tst_SyscallThread::postsOfFourThreadsAllDeliveredInEachThreadsOrder()
{
    constexpr int THREADS = 4;
    constexpr long PER_THREAD = 100000;
    cRuntimeScope runtime;
    auto* sink = new cCountingSink("Sink");
    const UWORD handle = sink->GetHandle();
    runtime.Start();

    std::vector<std::thread> senders;
    for (int t = 0; t < THREADS; ++t) {
        senders.emplace_back([t, handle]() {
            for (long i = 0; i < PER_THREAD; ++i) {
                cTBNetMessage m = SinkMessage(handle, t, i);
                SyscallSendMessage(m);
            }
        });
    }
    for (auto& s : senders)
        s.join();
    QVERIFY(sink->WaitFor(THREADS * PER_THREAD, std::chrono::seconds(120)));
    QCOMPARE(sink->Delivered(), THREADS * PER_THREAD);
    QCOMPARE(sink->mOutOfOrder.load(), 0);

    cSyscallPollLocker lock;
    delete sink;
}

void tst_SyscallThread::everyPostIsDeliveredWithoutAnotherPost()
{
    // No ticks: a lost wake-up would not be rescued by the next tick.
    constexpr long ROUNDS = 50000;
    cRuntimeScope runtime;
    auto* sink = new cCountingSink("Sink");
    const UWORD handle = sink->GetHandle();
    runtime.Start(false);
    const long before = sink->Delivered();

    for (long i = 0; i < ROUNDS; ++i) {
        cTBNetMessage m = SinkMessage(handle, 0, i);
        SyscallSendMessage(m);
        if (!sink->WaitFor(before + i + 1, std::chrono::seconds(60)))
            QFAIL(qPrintable(QString("post %1 not delivered within 60 s").arg(i)));
    }
    QCOMPARE(sink->mOutOfOrder.load(), 0);

    cSyscallPollLocker lock;
    delete sink;
}

// Only a post that finds the buffer empty wakes the syscall thread; posts
// made while it delivers (its own, and other threads') are taken by the
// same pass. Several chains run at once beside a sending thread; all of
// both must arrive, the sender's in order.
void tst_SyscallThread::selfPostsAndOtherThreadsPostsAllDelivered()
{
    constexpr long LINKS = 20000;
    constexpr int CHAINS = 3;
    constexpr long SENT = 50000;
    cRuntimeScope runtime;
    auto* sink = new cCountingSink("Sink");
    auto* chain = new cChain;
    const UWORD sinkHandle = sink->GetHandle();
    const UWORD chainHandle = chain->GetHandle();
    runtime.Start(false);

    std::thread sender([sinkHandle]() {
        for (long i = 0; i < SENT; ++i) {
            cTBNetMessage m = SinkMessage(sinkHandle, 0, i);
            SyscallSendMessage(m);
        }
    });
    for (int c = 0; c < CHAINS; ++c) {
        cTBNetMessage start(4);
        start.mConnectionId = LOCAL_CONNECTION;
        start.mDestination = chainHandle;
        start.mSource = INVALID_HANDLE;
        start.mMethod = PARAMETER_BASE;
        start.SetDataBufferULONG(ULONG(LINKS - 1), 0);
        SyscallSendMessage(start);
    }
    sender.join();
    QVERIFY(sink->WaitFor(SENT, std::chrono::seconds(120)));
    QTRY_COMPARE_WITH_TIMEOUT(chain->mDone.load(std::memory_order_acquire), long(CHAINS) * LINKS, 120000);
    QCOMPARE(sink->mOutOfOrder.load(), 0);

    cSyscallPollLocker lock;
    delete chain;
    delete sink;
}

void tst_SyscallThread::stoppingMidBurstLeavesTheRestUndelivered()
{
    constexpr long BURST = 20000;
    cCountingSink* sink = nullptr;
    {
        cRuntimeScope runtime;
        sink = new cCountingSink("Sink");
        sink->mDelay = std::chrono::microseconds(200);
        const UWORD handle = sink->GetHandle();
        for (long i = 0; i < BURST; ++i) {
            cTBNetMessage m = SinkMessage(handle, 0, i);
            SyscallSendMessage(m);
        }
        runtime.Start(false);
        QVERIFY(sink->WaitFor(10, std::chrono::seconds(60)));
        // Stopping ends delivery after the message in hand; a full drain
        // would take BURST x 200 us.
        runtime.Stop();
        QVERIFY(sink->Delivered() < BURST / 2);
        // What was not delivered is still queued (with the tock of the
        // constructor's tick behind it).
        QVERIFY(SyscallGetNumberOfMessagesInBuffer() >= ULONG(BURST - sink->Delivered()));
        delete sink;
    }
}

void tst_SyscallThread::stoppingAbortsPendingLinks()
{
    cRuntimeScope runtime;
    cRecordingLogger logger;
    auto* destination = new cProbeObject("Destination");
    runtime.Start();
    // The first end never appears: the builder keeps seeking it and the
    // second command waits behind it.
    sParameterLinkingCommand command;
    command.SetSourcePath("Nobody");
    command.SetDestinationPath("Destination");
    command.mSourceParameter = PARAMETER_BASE;
    command.mDestinationParameter = PARAMETER_BASE;
    gSystemBuilder->AddLinkCommandToList(command, false);
    gSystemBuilder->AddLinkCommandToList(command, false);
    QTRY_VERIFY_WITH_TIMEOUT(logger.Contains("Can't find"), 60000);

    runtime.Stop();
    QVERIFY(!gSystemBuilder->IsBusy());
    QCOMPARE(gSystemBuilder->GetNumberOfQueuedCommands(), ULONG(0));
    QCOMPARE(gSystemBuilder->GetNumberOfMadeLinks(), ULONG(0));
    delete destination;
}

void tst_SyscallThread::runtimeStartsAndStopsRepeatedly()
{
    for (int round = 0; round < 20; ++round) {
        cRuntimeScope runtime;
        auto* sink = new cCountingSink("Sink");
        const UWORD handle = sink->GetHandle();
        runtime.Start();
        cTBNetMessage m = SinkMessage(handle, 0, 0);
        SyscallSendMessage(m);
        QVERIFY(sink->WaitFor(1, std::chrono::seconds(60)));
        cSyscallPollLocker lock;
        delete sink;
    }
}

ZRM_TEST_GUILESS_MAIN(tst_SyscallThread)

} // namespace ZRM_TOPIC

#include "tst_syscallthread.moc"
