// Price of local dispatch: a producer thread posts 2-byte parameter messages
// and a consumer thread delivers them through the registry (SyscallPoll into
// an object's EntrypointMessage), against a bare std::mutex +
// std::condition_variable + std::deque moving the same messages between the
// same two threads with the same handler work. The "inform" cases have the
// receiving object pass each message on to 10 local subscribers (10 more
// queued copies, each delivered), and the baseline does the same 10 copies.
//
// Each case reports messages/s for both and registry/baseline as "ratio".
//
// The idle-tick cases price one registry tick (the tick and tock walks, as
// the syscall thread delivers them) with N controls of which one moves per
// tick: "polled" controls are read on every tick, "on_request" ones only on
// the tick after their driver reported a change. The 100-control case is
// the baseline of the 10,000-control one; "ratio" is polled/on_request.

#include "Syscall.h"
#include "cConnectionTerminatedBehaviourDelegate.h"
#include "cContinuousController.h"
#include "cNetObject.h"
#include "cRegistryRouter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int BATCH = 20000;
constexpr int SUBSCRIBERS = 10;

class cSinkObject : public cNetObject
{
public:
    explicit cSinkObject(const char* name)
        : cNetObject(name, 1, false, false)
    {
    }
    ~cSinkObject() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod == PARAMETER_BASE) {
            mValue = message.GetDataBufferUWORD(0);
            mCount.fetch_add(1, std::memory_order_release);
            if (mInform)
                InformOtherObjects(message);
            return;
        }
        if (message.mMethod == PARAMETER_BASE + 1) {
            mCount.fetch_add(1, std::memory_order_release);
            return;
        }
        cNetObject::EntrypointMessage(message);
    }
    UWORD mValue = 0;
    bool mInform = false;
    std::atomic<long> mCount{0};
};

// Runs the registry's delivery on its own thread, sleeping on the wait
// condition when the buffer is empty (checked under the same mutex that
// posts wake under).
class cConsumer
{
public:
    cConsumer()
        : mThread([this]() { Run(); })
    {
    }
    ~cConsumer()
    {
        {
            QMutexLocker locker(gSyscallWaitMutex);
            mStop = true;
            gSyscallWaitCondition->wakeAll();
        }
        mThread.join();
    }

private:
    void Run()
    {
        for (;;) {
            gRegistryRouter->SyscallPoll();
            QMutexLocker locker(gSyscallWaitMutex);
            if (mStop)
                return;
            if (gRegistryRouter->GetNumberOfMessagesInBuffer() == 0)
                gSyscallWaitCondition->wait(gSyscallWaitMutex);
        }
    }
    bool mStop = false;
    std::thread mThread;
};

double RegistryBatch(bool inform)
{
    cSinkObject* receiver = nullptr;
    std::vector<cSinkObject*> subscribers;
    {
        cSyscallPollLocker lock;
        receiver = new cSinkObject("Receiver");
        receiver->mInform = inform;
        if (inform) {
            for (int i = 0; i < SUBSCRIBERS; ++i) {
                char name[32];
                snprintf(name, sizeof name, "Subscriber %02d", i);
                subscribers.push_back(new cSinkObject(name));
                cTBNetMessage link(LINK_PAYLOAD_LENGTH);
                link.SetDataBufferUWORD(0, 0);
                link.SetDataBufferUWORD(subscribers.back()->GetHandle(), 2);
                link.SetDataBufferUWORD(PARAMETER_BASE + 1, 4);
                link.SetDataBufferUWORD(PARAMETER_BASE, 6);
                link.SetDataBufferUBYTE(0, 8);
                link.SetDataBufferUBYTE(0, 9);
                link.mConnectionId = 0;
                link.mDestination = receiver->GetHandle();
                link.mMethod = M_OBJECT_ADD_TO_INFORM_LIST;
                receiver->EntrypointMessage(link);
            }
        }
    }
    const long expected = long(BATCH) * (inform ? SUBSCRIBERS + 1 : 1);
    double seconds = 0;
    {
        cConsumer consumer;
        // Let the subscription replies drain first.
        while (SyscallGetNumberOfMessagesInBuffer() > 0)
            std::this_thread::yield();
        const auto start = std::chrono::steady_clock::now();
        std::thread producer([receiver]() {
            cTBNetMessage m(2);
            m.mConnectionId = 0;
            m.mSource = 0;
            m.mDestination = receiver->GetHandle();
            m.mMethod = PARAMETER_BASE;
            for (int i = 0; i < BATCH; ++i) {
                m.SetDataBufferUWORD(UWORD(i), 0);
                SyscallSendMessage(m);
            }
        });
        producer.join();
        auto delivered = [&]() {
            long n = receiver->mCount.load(std::memory_order_acquire);
            for (auto* s : subscribers)
                n += s->mCount.load(std::memory_order_acquire);
            return n;
        };
        while (delivered() < expected)
            std::this_thread::yield();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    cSyscallPollLocker lock;
    for (auto* s : subscribers)
        delete s;
    delete receiver;
    gRegistryRouter->SyscallPoll();
    return seconds;
}

struct sBareMessage {
    uint16_t mConnectionId, mDestination, mSource, mMethod;
    std::vector<uint8_t> mPayload;
};

double BaselineBatch(bool inform)
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<sBareMessage> queue;
    bool stop = false;
    std::atomic<long> handled{0};
    uint16_t value = 0;
    const long expected = long(BATCH) * (inform ? SUBSCRIBERS + 1 : 1);

    std::thread consumer([&]() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&]() { return stop || !queue.empty(); });
            if (stop && queue.empty())
                return;
            sBareMessage m = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            if (m.mMethod == PARAMETER_BASE) {
                value = uint16_t((m.mPayload[0] << 8) | m.mPayload[1]);
                if (inform) {
                    std::lock_guard<std::mutex> again(mutex);
                    for (int i = 0; i < SUBSCRIBERS; ++i) {
                        sBareMessage copy = m;
                        copy.mDestination = uint16_t(100 + i);
                        copy.mMethod = PARAMETER_BASE + 1;
                        queue.push_back(std::move(copy));
                    }
                }
            }
            handled.fetch_add(1, std::memory_order_release);
            lock.lock();
        }
    });

    const auto start = std::chrono::steady_clock::now();
    std::thread producer([&]() {
        for (int i = 0; i < BATCH; ++i) {
            sBareMessage m{0, 1, 0, PARAMETER_BASE, {uint8_t(i >> 8), uint8_t(i)}};
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(m));
            wake.notify_one();
        }
    });
    producer.join();
    while (handled.load(std::memory_order_acquire) < expected)
        std::this_thread::yield();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_one();
    consumer.join();
    benchmark::DoNotOptimize(value);
    return seconds;
}

void Dispatch(benchmark::State& state, bool inform)
{
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
    QMutex waitMutex;
    QWaitCondition waitCondition;
    SyscallSetWaitPair(&waitCondition, &waitMutex);

    double registrySeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state) {
        registrySeconds += RegistryBatch(inform);
        baselineSeconds += BaselineBatch(inform);
    }
    const double messages = double(BATCH) * double(state.iterations());
    state.counters["registry_msg_per_s"] = messages / registrySeconds;
    state.counters["baseline_msg_per_s"] = messages / baselineSeconds;
    state.counters["ratio"] = baselineSeconds / registrySeconds;

    SyscallSetWaitPair(nullptr, nullptr);
    UninitialiseSyscall();
}

// A control whose value changes only through Move, which reports it.
class cIdleControlDriver : public cContinuousControllerDriver
{
public:
    cIdleControlDriver(const char* name, bool onRequest)
        : cContinuousControllerDriver(name, 0, 0xFFFF, false)
        , mOnRequest(onRequest)
    {
    }
    bool PolledOnRequestOnly() const override { return mOnRequest; }
    UBYTE ReadControllerTouched() override { return 0; }
    UWORD ReadControllerValue() override { return mValue.load(std::memory_order_relaxed); }
    void WriteControllerValue(UWORD value) override { mValue.store(value, std::memory_order_relaxed); }
    void Move(UWORD value)
    {
        mValue.store(value, std::memory_order_relaxed);
        RequestNetObjectTick();
    }

private:
    const bool mOnRequest;
    std::atomic<UWORD> mValue{0};
};

// Microseconds per registry tick over ticks, with count controls.
double TickMicroseconds(int count, bool onRequest, int ticks)
{
    std::vector<cIdleControlDriver*> controls;
    {
        cSyscallPollLocker lock;
        controls.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            char name[32];
            snprintf(name, sizeof name, "Idle Control %05d", i);
            controls.push_back(new cIdleControlDriver(name, onRequest));
        }
    }
    cTBNetMessage tick(0);
    tick.mConnectionId = LOCAL_CONNECTION;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mSource = INVALID_HANDLE;
    tick.mMethod = M_REG_TICK;
    auto runTick = [&]() {
        SyscallSendMessage(tick);
        gRegistryRouter->SyscallPoll();
    };
    // Baselines taken (and on-request controls out of the walk).
    runTick();
    runTick();
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < ticks; ++t) {
        controls[size_t(t % count)]->Move(UWORD(t));
        runTick();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cSyscallPollLocker lock;
    for (auto* c : controls)
        delete c;
    gRegistryRouter->SyscallPoll();
    return seconds * 1e6 / ticks;
}

void BM_IdleTick(benchmark::State& state)
{
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
    QMutex waitMutex;
    QWaitCondition waitCondition;
    SyscallSetWaitPair(&waitCondition, &waitMutex);

    const int count = int(state.range(0));
    constexpr int TICKS = 500;
    double polled = 0;
    double onRequest = 0;
    for (auto _ : state) {
        polled += TickMicroseconds(count, false, TICKS);
        onRequest += TickMicroseconds(count, true, TICKS);
    }
    const double n = double(state.iterations());
    state.counters["polled_us_per_tick"] = polled / n;
    state.counters["on_request_us_per_tick"] = onRequest / n;
    state.counters["ratio"] = polled / onRequest;

    SyscallSetWaitPair(nullptr, nullptr);
    UninitialiseSyscall();
}

void BM_DispatchOneObject(benchmark::State& state)
{
    Dispatch(state, false);
}
void BM_DispatchInformTenSubscribers(benchmark::State& state)
{
    Dispatch(state, true);
}

} // namespace

BENCHMARK(BM_DispatchOneObject)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DispatchInformTenSubscribers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleTick)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
// InitialiseSyscall makes the network connection singleton, which belongs
// to the application's main thread: there has to be one.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
