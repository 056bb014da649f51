// Metering on the unit's tick, nothing subscribed to any meter:
// "Metering Sources" packing its four messages, the unit's "Metering
// Repeater" and a second repeater with owned settings (standing for the
// application's) both linked locally and running their ballistics.
//
// PerTick: wall time of one tick (mean and p99 per tick as counters)
// against the same ballistics over the same records in a plain loop;
// "ratio" is repeaters/baseline.
// SyscallThreadCpu: CPU time of the syscall thread over 10 s of real 20 ms
// ticks, with these objects and over an empty registry, as a share of one
// core.
#include "Syscall.h"
#include "audio/cMeteringDriver.h"
#include "audio/cMeteringSources.h"
#include "audio/cUSBManager.h"
#include "cActionTickDriver.h"
#include "cMeteringRepeaterBase.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "cSyscallThread.h"
#include "cUnitMeteringRepeater.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <pthread.h>
#include <time.h>

namespace {

void Link(cNetObject& source, UWORD sourceMethod, cNetObject& subscriber, UWORD destinationMethod)
{
    cTBNetMessage m(LINK_PAYLOAD_LENGTH);
    m.SetDataBufferUWORD(0, 0);
    m.SetDataBufferUWORD(subscriber.GetHandle(), 2);
    m.SetDataBufferUWORD(destinationMethod, 4);
    m.SetDataBufferUWORD(sourceMethod, 6);
    m.SetDataBufferUBYTE(0, 8);
    m.SetDataBufferUBYTE(0, 9);
    m.mConnectionId = 0;
    m.mDestination = source.GetHandle();
    m.mSource = subscriber.GetHandle();
    m.mMethod = M_OBJECT_ADD_TO_INFORM_LIST;
    SyscallSendMessage(m);
}

// Stands in for the unit's "Mixer", whose input total gains (0x70C0 + i)
// the repeaters link to; it never changes them.
class cMixerStandIn : public cNetObject
{
public:
    cMixerStandIn() : cNetObject("Mixer", 0x7100 - PARAMETER_BASE, false, false) {}
    ~cMixerStandIn() override { Unregister(); }
};

// The objects of the unit's metering, built with the registry in place.
struct sMetering {
    cMixerStandIn mMixer;
    QTemporaryDir mDir;
    cNonVolatileStorageManager mStorage{mDir.filePath("nv"), 4096, true, true};
    cUSBManager mUSB{nullptr, "Version 1.1"};
    cMeteringDriver mDriver{"Metering Sources", &mUSB, nullptr};
    cUnitMeteringRepeater mUnitRepeater{"Metering Repeater", "", mStorage};
    cMeteringRepeaterBase mAppRepeater{"SM Meter Repeater", true, "", cMeteringRepeaterBase::NUMBER_OF_PARAMETERS};
    sMetering()
    {
        const UWORD links[5][2] = {{0x1001, 0x1000}, {0x1002, 0x1001}, {0x1003, 0x1002}, {0x1007, 0x1006}, {0x1008, 0x1007}};
        for (cNetObject* r : {static_cast<cNetObject*>(&mUnitRepeater), static_cast<cNetObject*>(&mAppRepeater)})
            for (const auto& l : links)
                Link(*mDriver.GetSources(), l[0], *r, l[1]);
    }
};

// The same rule as the repeater's, over plain arrays.
struct sRecord {
    SWORD mLevel = -32767;
    SWORD mPeak = -32767;
    UWORD mCountdown = 0;
};
inline void Ramp(sRecord& r, SWORD v, int attack, int decay, UWORD hold)
{
    const int level = r.mLevel;
    if (level < v)
        r.mLevel = (attack == 0x7FFF || v < level + attack) ? v : SWORD(level + attack);
    else
        r.mLevel = (decay == -0x7FFF || level + decay < v) ? v : SWORD(level + decay);
    if (r.mPeak < v) {
        r.mPeak = v;
        r.mCountdown = hold;
    } else if (r.mCountdown && --r.mCountdown == 0) {
        r.mPeak = v;
        r.mCountdown = hold;
    }
}

// The ballistic updates of one repeater per tick: 5 + 1 + 2 per input,
// 8 per zone, the highest meter, 24 utility and 124 analyser meters; the
// values decoded from big-endian words as they arrive, every meter off.
struct sBaseline {
    static constexpr int UPDATES = 64 * 8 + 64 * 8 + 1 + 24 + 124;
    std::vector<UBYTE> mWire = std::vector<UBYTE>(2 * UPDATES);
    std::vector<sRecord> mRecords = std::vector<sRecord>(2 * UPDATES);
    sBaseline()
    {
        for (int n = 0; n < UPDATES; ++n) {
            mWire[size_t(2 * n)] = 0x80;
            mWire[size_t(2 * n + 1)] = 0x01;
        }
    }
    void Tick()
    {
        for (int r = 0; r < 2; ++r)
            for (int n = 0; n < UPDATES; ++n) {
                const SWORD v = SWORD((mWire[size_t(2 * n)] << 8) | mWire[size_t(2 * n + 1)]);
                Ramp(mRecords[size_t(r * UPDATES + n)], v, 10240, -384, 25);
            }
        benchmark::DoNotOptimize(mRecords.data());
        benchmark::ClobberMemory();
    }
};

void PerTick(benchmark::State& state)
{
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
    {
        sMetering m;
        gRegistryRouter->SyscallPoll();
        std::vector<double> times;
        times.reserve(1 << 16);
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            m.mDriver.GetSources()->ActionTick();
            gRegistryRouter->SyscallPoll();
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        double sum = 0;
        for (double t : times)
            sum += t;
        std::sort(times.begin(), times.end());
        state.counters["mean_us"] = sum / double(times.size());
        state.counters["p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
        // The baseline as many times, for the ratio.
        sBaseline baseline;
        const auto start = std::chrono::steady_clock::now();
        for (size_t n = 0; n < times.size(); ++n)
            baseline.Tick();
        const double baselineMean =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count()
            / double(times.size());
        state.counters["baseline_mean_us"] = baselineMean;
        state.counters["ratio"] = (sum / double(times.size())) / baselineMean;
    }
    UninitialiseSyscall();
}
BENCHMARK(PerTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void Baseline(benchmark::State& state)
{
    sBaseline baseline;
    std::vector<double> times;
    times.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        baseline.Tick();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    double sum = 0;
    for (double t : times)
        sum += t;
    std::sort(times.begin(), times.end());
    state.counters["mean_us"] = sum / double(times.size());
    state.counters["p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
}
BENCHMARK(Baseline)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Learns the syscall thread's CPU clock on its first tick.
class cClockProbe : public cNetObject
{
public:
    cClockProbe() : cNetObject("Clock Probe", 1, true, false) {}
    ~cClockProbe() override { Unregister(); }
    void ActionTick() override
    {
        if (!mKnown.load()) {
            pthread_getcpuclockid(pthread_self(), &mClock);
            mKnown.store(true);
        }
    }
    double Seconds() const
    {
        timespec ts{};
        clock_gettime(mClock, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
    std::atomic<bool> mKnown{false};
    clockid_t mClock{};
};

double SyscallThreadShare(bool withMetering, double seconds)
{
    SyscallSetStartTicks(false);
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
    auto* thread = new cSyscallThread;
    auto* ticks = new cActionTickDriver(nullptr);
    ticks->StartTimer();
    std::unique_ptr<cClockProbe> probe(new cClockProbe);
    std::unique_ptr<sMetering> metering;
    if (withMetering)
        metering.reset(new sMetering);
    thread->StartSyscall();
    SyscallSetStartTicks(true);
    while (!probe->mKnown.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double cpuStart = probe->Seconds();
    const auto wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = probe->Seconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    SyscallSetStartTicks(false);
    delete ticks;
    delete thread;
    metering.reset();
    probe.reset();
    UninitialiseSyscall();
    return 100.0 * cpu / wall;
}

void SyscallThreadCpu(benchmark::State& state)
{
    for (auto _ : state) {
        state.counters["metering_cpu_percent"] = SyscallThreadShare(true, 10.0);
        state.counters["empty_cpu_percent"] = SyscallThreadShare(false, 10.0);
    }
}
BENCHMARK(SyscallThreadCpu)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// The object network's singletons belong to the application's main thread.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
