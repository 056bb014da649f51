// Price of a peer's subscriptions: one network connection subscribes one
// parameter of an object of the mixer's size (33,440 parameters) under N
// different handles, as a peer naming handles of its own can, then the
// connection ends. Each case reports the time per subscription over the
// first 1,000 (the baseline: a short list) and over the last 1,000
// (with N - 1,000 entries already held) and their ratio, which stays near 1
// when a subscription does not walk the entries already held; the heap in
// use and the resident set while the entries are held and after the
// connection's end; and the time of all N.

#include "Syscall.h"
#include "TBNetTypes.h"
#include "cConnectionTerminatedBehaviourDelegate.h"
#include "cNetObject.h"
#include "cRegistryRouter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QWaitCondition>

#include <chrono>
#include <malloc.h>

namespace {

constexpr UWORD PARAMETERS = 33440;
constexpr UWORD PEER = 3;
constexpr int EDGE = 1000;

class cLargeObject : public cNetObject
{
public:
    cLargeObject()
        : cNetObject("Large Object", PARAMETERS, false, false)
    {
    }
    ~cLargeObject() override { Unregister(); }
};

double ResidentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words[0] == "VmRSS:")
            return words[1].toDouble();
    }
    return -1;
}

double HeapInUseKilobytes()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    return double(mallinfo2().uordblks) / 1024.0;
#else
    return -1;
#endif
}

void BM_PeerSubscriptions(benchmark::State& state)
{
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
    QMutex waitMutex;
    QWaitCondition waitCondition;
    SyscallSetWaitPair(&waitCondition, &waitMutex);

    const int count = int(state.range(0));
    double allSeconds = 0;
    double firstSeconds = 0;
    double lastSeconds = 0;
    double heldKb = 0;
    double heapHeldKb = 0;
    double afterKb = 0;
    double heapAfterKb = 0;
    for (auto _ : state) {
        cLargeObject object;
        cTBNetMessage subscribe(LINK_PAYLOAD_LENGTH);
        subscribe.mConnectionId = PEER;
        subscribe.mDestination = object.GetHandle();
        subscribe.mSource = 0x100;
        subscribe.mMethod = M_OBJECT_ADD_TO_INFORM_LIST;
        SyscallMessagesPollLock();
        const auto begin = std::chrono::steady_clock::now();
        auto start = begin;
        for (int i = 0; i < count; ++i) {
            if (i == EDGE)
                firstSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (i == count - EDGE)
                start = std::chrono::steady_clock::now();
            subscribe.SetDataBufferUWORD(PEER, 0);
            subscribe.SetDataBufferUWORD(UWORD(0x100 + i / 0x8000), 2);
            subscribe.SetDataBufferUWORD(UWORD(0x1000 + i % 0x8000), 4);
            subscribe.SetDataBufferUWORD(PARAMETER_BASE, 6);
            subscribe.SetDataBufferUBYTE(0, 8);
            subscribe.SetDataBufferUBYTE(0, 9);
            object.EntrypointMessage(subscribe);
        }
        const auto end = std::chrono::steady_clock::now();
        lastSeconds += std::chrono::duration<double>(end - start).count();
        allSeconds += std::chrono::duration<double>(end - begin).count();
        SyscallMessagesPollUnLock();
        benchmark::DoNotOptimize(object.GetNumberOfInformListItems(PARAMETER_BASE));
        heldKb += ResidentKilobytes();
        heapHeldKb += HeapInUseKilobytes();
        gRegistryRouter->ConnectionTerminated(PEER, false);
        gRegistryRouter->SyscallPoll();
        afterKb += ResidentKilobytes();
        heapAfterKb += HeapInUseKilobytes();
    }
    const double n = double(state.iterations());
    state.counters["all_links_ms"] = allSeconds / n * 1e3;
    state.counters["first_ns_per_link"] = firstSeconds / n / EDGE * 1e9;
    state.counters["last_ns_per_link"] = lastSeconds / n / EDGE * 1e9;
    state.counters["ratio"] = lastSeconds / firstSeconds;
    state.counters["rss_held_mb"] = heldKb / n / 1024;
    state.counters["rss_after_mb"] = afterKb / n / 1024;
    state.counters["heap_held_mb"] = heapHeldKb / n / 1024;
    state.counters["heap_after_mb"] = heapAfterKb / n / 1024;

    SyscallSetWaitPair(nullptr, nullptr);
    UninitialiseSyscall();
}

} // namespace

BENCHMARK(BM_PeerSubscriptions)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// InitialiseSyscall makes the network connection singleton, which belongs
// to the application's main thread: there has to be one.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
