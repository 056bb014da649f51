// Price of a stereo switch on the whole in-process unit: the first input
// pair's stereo flag ("Mixer Configuration" parameter 0x1001) written
// alternately 1 and 0, each write delivered and every link it queued made
// before the next. Each switch ends the pair's intermediates or makes them
// again, linked to the pair's blocks; when they end, every object they were
// linked with must forget them, or each switch walks longer lists than the
// one before.
//
// Reports the CPU microseconds per switch over the first 100 and the last 100
// switches of one run, and their ratio (last / first), which stays near 1
// when a switch costs the same the thousandth time as the first; and the
// longest delete list of any object at the end.

#include "Syscall.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

// This thread's CPU time in seconds: the machine may be shared, and a
// switch is all work on this thread.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

constexpr int WINDOW = 100;

// Delivers everything queued and works the system builder's queue with
// ticks given by hand, as the syscall thread would, until both are idle.
// The caller holds the dispatch lock.
void Settle()
{
    for (int i = 0; i < 100000; ++i) {
        gRegistryRouter->SyscallPoll();
        if (!(gSystemBuilder && gSystemBuilder->IsBusy()) && gRegistryRouter->GetNumberOfMessagesInBuffer() == 0)
            return;
        if (gSystemBuilder)
            gSystemBuilder->ActionTick();
    }
}

size_t LongestDeleteList()
{
    size_t longest = 0;
    for (ULONG h = 1; h <= MAX_HANDLE; ++h)
        if (cNetObject* object = gRegistryRouter->GetObject(UWORD(h)))
            longest = std::max(longest, object->GetDeleteListLength());
    return longest;
}

void BM_StereoSwitches(benchmark::State& state)
{
    const int switches = int(state.range(0));
    QTemporaryDir dir;
    cFileLocations::SetUnitDataRoot(dir.path());
    cKVBox::SetTCPMIDIPorts(0, 0);
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
    SyscallMessagesPollLock();
    std::unique_ptr<cKVBox> box(new cKVBox(nullptr));
    Settle();
    cNetObject* configuration = gRegistryRouter->FindObjectByName("Mixer Configuration");
    if (!configuration) {
        state.SkipWithError("no Mixer Configuration");
    } else {
        cTBNetMessage write(1);
        write.mConnectionId = LOCAL_CONNECTION;
        write.mDestination = configuration->GetHandle();
        write.mSource = INVALID_HANDLE;
        write.mMethod = PARAMETER_BASE + 1;
        double first = 0;
        double last = 0;
        for (auto _ : state) {
            for (int i = 0; i < switches; ++i) {
                write.SetDataBufferUBYTE(UBYTE(i % 2 == 0 ? 1 : 0), 0);
                const double start = ThreadSeconds();
                gRegistryRouter->PostLocalMessage(write);
                Settle();
                const double seconds = ThreadSeconds() - start;
                if (i < WINDOW)
                    first += seconds;
                if (i >= switches - WINDOW)
                    last += seconds;
            }
        }
        state.counters["first_us"] = first / WINDOW * 1e6;
        state.counters["last_us"] = last / WINDOW * 1e6;
        state.counters["ratio"] = first > 0 ? last / first : 0;
        state.counters["longest_delete_list"] = double(LongestDeleteList());
    }
    box.reset();
    Settle();
    SyscallMessagesPollUnLock();
    UninitialiseSyscall();
}

} // namespace

BENCHMARK(BM_StereoSwitches)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
