// The parameter hub's two costs that matter on the road of an edit.
//
// BM_HubSend / BM_TableWalkSend: the send step of the mixer-sized hub
// (33440 parameters) with 1, 64, 1024 and 8352 dirty CC drivers, each with
// one subscriber, against a baseline that finds the same dirty parameters by
// walking the whole 33440-entry table each tick. Marking the drivers and
// draining the registry are outside the timing. Reports ns per tick; the
// ratio is baseline / hub for the same count.
//
// BM_WriteToStoreLatency: with the real syscall thread and 20 ms action
// tick, ticks from a driver write on this (GUI) thread until a stand-in
// "Mixer" on the syscall thread has stored the value, p50 and p99 over 1000
// writes, against a direct SyscallSendMessage of the same value.

#include "Syscall.h"
#include "cActionTickDriver.h"
#include "cNetObject.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cRegistryRouter.h"
#include "cSyscallThread.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr UWORD MIXER_PARAMETERS = 33440;

// The stand-in "Mixer": stores each value it is sent with the tick count at
// that moment, and informs its other subscribers as the unit object would.
class cStoreObject : public cNetObject
{
public:
    cStoreObject(const char* name, UWORD parameters)
        : cNetObject(name, parameters, false, false)
    {
    }
    ~cStoreObject() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod >= PARAMETER_BASE) {
            if (message.GetLength() >= 2) {
                mValue.store(message.GetDataBufferUWORD(0), std::memory_order_relaxed);
                mStoredAtTick.store(gTicks.load(std::memory_order_relaxed),
                                    std::memory_order_release);
            }
            return;
        }
        cNetObject::EntrypointMessage(message);
    }
    std::atomic<UWORD> mValue{0};
    std::atomic<long> mStoredAtTick{-1};
    static std::atomic<long> gTicks;
};
std::atomic<long> cStoreObject::gTicks{0};

// Counts registry ticks (syscall thread).
class cTickCounter : public cNetObject
{
public:
    cTickCounter()
        : cNetObject("Bench Tick Counter", 0, true, false)
    {
    }
    ~cTickCounter() override { Unregister(); }
    void ActionTick() override { cStoreObject::gTicks.fetch_add(1, std::memory_order_relaxed); }
};

void Subscribe(cNetObject& source, UWORD subscriber, UWORD param)
{
    cTBNetMessage m(LINK_PAYLOAD_LENGTH);
    m.SetDataBufferUWORD(LOCAL_CONNECTION, 0);
    m.SetDataBufferUWORD(subscriber, 2);
    m.SetDataBufferUWORD(param, 4);
    m.SetDataBufferUWORD(param, 6);
    m.SetDataBufferUBYTE(0, 8);
    m.SetDataBufferUBYTE(0, 9);
    m.mConnectionId = LOCAL_CONNECTION;
    m.mDestination = source.GetHandle();
    m.mSource = subscriber;
    m.mMethod = M_OBJECT_ADD_TO_INFORM_LIST;
    gRegistryRouter->PostLocalMessage(m);
}

void Drain()
{
    while (gRegistryRouter->GetNumberOfMessagesInBuffer() > 0)
        gRegistryRouter->SyscallPoll();
}

struct sSendFixture {
    explicit sSendFixture(int dirty)
    {
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT,
                          false);
        mSink = new cStoreObject("Mixer", MIXER_PARAMETERS);
        mHub = new cParamHub("SM Mixer Hub", nullptr, MIXER_PARAMETERS);
        // Spread the drivers over the whole table.
        const int step = std::max(1, int(MIXER_PARAMETERS) / dirty);
        for (int i = 0; i < dirty; ++i) {
            const UWORD param = UWORD(PARAMETER_BASE + i * step);
            mDrivers.push_back(mHub->CCDriverForParam(param, 0, 0xFFFF, false, false));
            Subscribe(*mHub, mSink->GetHandle(), param);
        }
        Drain();
    }
    ~sSendFixture()
    {
        delete mHub;
        delete mSink;
        UninitialiseSyscall();
    }
    void MarkAll(UWORD value)
    {
        for (cParamHubCCDriver* d : mDrivers)
            d->setValueUWORD(value);
    }
    cStoreObject* mSink;
    cParamHub* mHub;
    std::vector<cParamHubCCDriver*> mDrivers;
};

void BM_HubSend(benchmark::State& state)
{
    sSendFixture f(int(state.range(0)));
    UWORD value = 1;
    for (auto _ : state) {
        state.PauseTiming();
        Drain();
        f.MarkAll(value++);
        state.ResumeTiming();
        f.mHub->actionTickSlot();
    }
    Drain();
    state.counters["dirty"] = double(state.range(0));
}

void BM_TableWalkSend(benchmark::State& state)
{
    sSendFixture f(int(state.range(0)));
    std::vector<bool> dirty(MIXER_PARAMETERS, false);
    std::vector<cParamHubCCDriver*> table(MIXER_PARAMETERS, nullptr);
    for (cParamHubCCDriver* d : f.mDrivers)
        table[size_t(d->Index())] = d;
    UWORD value = 1;
    for (auto _ : state) {
        state.PauseTiming();
        Drain();
        for (cParamHubCCDriver* d : f.mDrivers) {
            d->setValueUWORD(value);
            dirty[size_t(d->Index())] = true;
        }
        ++value;
        state.ResumeTiming();
        for (int i = 0; i < int(MIXER_PARAMETERS); ++i) {
            if (!dirty[size_t(i)])
                continue;
            dirty[size_t(i)] = false;
            f.mHub->setValueForCCFromDriver(i, UWORD(table[size_t(i)]->valueUWORD()));
        }
    }
    Drain();
    state.counters["dirty"] = double(state.range(0));
}

BENCHMARK(BM_HubSend)->Arg(1)->Arg(64)->Arg(1024)->Arg(8352)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_TableWalkSend)->Arg(1)->Arg(64)->Arg(1024)->Arg(8352)->Unit(benchmark::kNanosecond);

// Ticks from a write to the store, on the real runtime.
struct sRuntime {
    sRuntime()
    {
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT,
                          false);
        mSyscall = new cSyscallThread;
        mTick = new cActionTickDriver;
        mTick->StartTimer();
        cSyscallPollLocker lock;
        mCounter = new cTickCounter;
        mMixer = new cStoreObject("Mixer", MIXER_PARAMETERS);
        mHub = new cParamHub("SM Mixer Hub", nullptr, MIXER_PARAMETERS);
    }
    void Start()
    {
        mSyscall->StartSyscall();
        SyscallSetStartTicks(true);
    }
    ~sRuntime()
    {
        SyscallSetStartTicks(false);
        delete mTick;
        delete mSyscall;
        delete mHub;
        delete mCounter;
        delete mMixer;
        UninitialiseSyscall();
    }
    cSyscallThread* mSyscall;
    cActionTickDriver* mTick;
    cTickCounter* mCounter;
    cStoreObject* mMixer;
    cParamHub* mHub;
};

// Waits, running this thread's queued slots, until the store holds value;
// returns the ticks that passed since `since`.
long WaitForStore(cStoreObject& store, UWORD value, long since)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (store.mValue.load(std::memory_order_relaxed) != value) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        std::this_thread::yield();
    }
    return store.mStoredAtTick.load(std::memory_order_acquire) - since;
}

double Percentile(std::vector<long> samples, double p)
{
    if (samples.empty())
        return -1;
    std::sort(samples.begin(), samples.end());
    return double(samples[std::min(samples.size() - 1, size_t(p * double(samples.size())))]);
}

void BM_WriteToStoreLatency(benchmark::State& state)
{
    const bool direct = state.range(0) != 0;
    const int writes = 1000;
    sRuntime rt;
    const UWORD param = 0x7103;
    cParamHubCCDriver* driver = rt.mHub->GainDriverForParam(param, 0x4400, 0x8A00, true);
    {
        cSyscallPollLocker lock;
        Subscribe(*rt.mHub, rt.mMixer->GetHandle(), param);
    }
    rt.Start();
    cTBNetMessage message(2);
    std::vector<long> ticks;
    for (auto _ : state) {
        ticks.clear();
        for (int i = 0; i < writes; ++i) {
            const UWORD value = UWORD(0x4400 + 1 + (i % 2) * 100 + i % 50);
            const long since = cStoreObject::gTicks.load(std::memory_order_relaxed);
            if (direct) {
                message.SetDataBufferUWORD(value, 0);
                message.mConnectionId = LOCAL_CONNECTION;
                message.mDestination = rt.mMixer->GetHandle();
                message.mSource = rt.mHub->GetHandle();
                message.mMethod = param;
                SyscallSendMessage(message);
            } else {
                driver->setValueUWORD(value);
            }
            const long elapsed = WaitForStore(*rt.mMixer, value, since);
            if (elapsed >= 0)
                ticks.push_back(elapsed);
        }
    }
    state.counters["p50_ticks"] = Percentile(ticks, 0.50);
    state.counters["p99_ticks"] = Percentile(ticks, 0.99);
    state.counters["lost"] = double(writes - int(ticks.size()));
}

BENCHMARK(BM_WriteToStoreLatency)
    ->ArgName("direct")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
