// The syscall interface: sending from many threads, network hand-off, the
// start-ticks flag and the recursive dispatch lock.
#include "TBNetTestSupport.h"
#include "cRegistryRouter.h"
#include "TestMain.h"

#include <QtTest>

#include <atomic>
#include <future>
#include <thread>

namespace ZRM_TOPIC
{

class tst_Syscall : public QObject
{
    Q_OBJECT
private slots:
    void postsFromThreadsKeepEachThreadsOrder();
    void nonLocalConnectionGoesToNetwork();
    void startTicksFlag();
    void pollLockIsRecursive();
};

// Order is promised only within one sending thread. The threads may interleave freely, so each
// message carries its thread number and a running count, and the check follows every thread by
// itself.
void tst_Syscall::postsFromThreadsKeepEachThreadsOrder()
{
    cRegistryScope scope;
    constexpr int THREADS = 4;
    constexpr int PER_THREAD = 20000;
    cProbeObject sink("Sink", 1);
    const UWORD handle = sink.GetHandle();

    std::atomic<int> running{THREADS};
    std::vector<std::thread> senders;
    for (int t = 0; t < THREADS; ++t) {
        senders.emplace_back([t, handle, &running]() {
            // One message is reused for all posts of a thread, so each send must have taken its
            // contents before the next round overwrites them.
            cTBNetMessage m(4);
            m.mConnectionId = 0;
            m.mDestination = handle;
            m.mMethod = NON_PARAMETER_BASE;
            for (int i = 0; i < PER_THREAD; ++i) {
                m.SetDataBufferUWORD(UWORD(t), 0);
                // The count sits in bytes 2 and 3, behind the thread number; 19999, the highest,
                // fits in 16 bits.
                m.SetDataBufferUWORD(UWORD(i), 2);
                SyscallSendMessage(m);
            }
            // Comes after the last send, so running at 0 means that every post has been made. The
            // loop below tests it before the buffer for that reason: in the other order, a post
            // could slip in between the two tests.
            --running;
        });
    }
    // Deliver while they post, as the syscall thread would.
    while (running > 0 || SyscallGetNumberOfMessagesInBuffer() > 0)
        Poll();
    for (auto& s : senders)
        s.join();
    Poll();

    QCOMPARE(sink.mReceived.size(), size_t(THREADS * PER_THREAD));
    int next[THREADS] = {};
    for (const auto& m : sink.mReceived) {
        const int t = m.GetDataBufferUWORD(0);
        // The sequence 0:0, 1:0, 0:1 passes, while 0:1 before 0:0 fails.
        QCOMPARE(int(m.GetDataBufferUWORD(2)), next[t]);
        ++next[t];
    }
}

void tst_Syscall::nonLocalConnectionGoesToNetwork()
{
    cRegistryScope scope;
    cTBNetMessage fresh; // connection id 0xFFFF by default
    fresh.mDestination = 5;
    SyscallSendMessage(fresh);
    SyscallSendDatagramMessage(fresh);
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(0));
    QCOMPARE(RecordingNetwork().mSentMessages.size(), size_t(1));
    QCOMPARE(RecordingNetwork().mSentDatagrams.size(), size_t(1));

    cTBNetMessage local;
    local.mConnectionId = 0;
    local.mDestination = 5;
    // For connection 0 a datagram goes into the same buffer as an ordinary message, and the
    // network sees nothing of it.
    SyscallSendDatagramMessage(local);
    QCOMPARE(SyscallGetNumberOfMessagesInBuffer(), ULONG(1));
    QCOMPARE(RecordingNetwork().mSentDatagrams.size(), size_t(1));
}

void tst_Syscall::startTicksFlag()
{
    QCOMPARE(SyscallGetStartTicks(), false);
    SyscallSetStartTicks(true);
    QCOMPARE(SyscallGetStartTicks(), true);
    // Puts the flag back to the false it started with.
    SyscallSetStartTicks(false);
    QCOMPARE(SyscallGetStartTicks(), false);
}

void tst_Syscall::pollLockIsRecursive()
{
    cRegistryScope scope;
    SyscallMessagesPollLock();
    SyscallMessagesPollLock();
    SyscallMessagesPollUnLock();
    SyscallMessagesPollUnLock();
    // Needs a thread of its own, because this one could take a recursive lock again even if an
    // unlock had been lost.
    auto other = std::async(std::launch::async, []() {
        SyscallMessagesPollLock();
        SyscallMessagesPollUnLock();
        return true;
    });
    QCOMPARE(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    QVERIFY(other.get());
}

ZRM_TEST_GUILESS_MAIN(tst_Syscall)

} // namespace ZRM_TOPIC

#include "tst_syscall.moc"
