// What the grid backends cost, offline against the in-process unit with 64
// mono zones and 64 mono inputs.
//
// BM_AssignGridConstruct, BM_IOGridConstruct: making each grid backend as
//   the manager does at connection time (the assign grid: two empty axis
//   models and five connections to the assigns hub; the I/O grid, under the
//   dispatch lock: two axis models, two parameter hubs and four drivers).
//   BM_PlainQObjects/3 and /9 are the baselines: as many plain QObjects as
//   each backend makes.
// BM_AssignGridRebuild: a full rebuild of the assign grid showing inputs
//   against zones (64 x 64 = 4096 cells with their crosspoint drivers, 128
//   headers), the old items' deferred deletion included.
// BM_IOGridRebuild: the same for the I/O grid in its largest mode, tie lines
//   from the 256 echo-canceller outputs to the 256 echo-canceller inputs
//   (one cell per destination, 512 headers).
// BM_PlainRebuild/4224 and /768: creating and deleting later the same
//   number of plain QObjects.
//
// Run it over a scratch home: HOME=$(mktemp -d) build/bench/bench_grids
// (the offline unit keeps its data there). Report ratio = grid / plain
// objects of the same run.
#include "routing/cAssignGridBackend.h"
#include "routing/cIOGridBackend.h"
#include "routing/cInputChannelBackend.h"
#include "shell/cSystemManager.h"

#include "OfflineBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QVector>

#include <cstdlib>
#include <vector>

namespace {

constexpr int CHANNELS = 64;
constexpr int REBUILD_OBJECTS = CHANNELS * CHANNELS + 2 * CHANNELS;
// 256 cells and 2 x 256 headers.
constexpr int IO_REBUILD_OBJECTS = 3 * 256;

bool Ready(cSystemManager& manager)
{
    return manager.assignGrid() != nullptr;
}

bool Connected()
{
    return nOfflineBench::Connected(Ready);
}

void BM_AssignGridConstruct(benchmark::State& state)
{
    if (!Connected()) {
        state.SkipWithError("not connected offline");
        return;
    }
    cSystemManager& manager = *nOfflineBench::Manager();
    for (auto _ : state) {
        auto* grid = new cAssignGridBackend(manager);
        benchmark::DoNotOptimize(grid);
        state.PauseTiming();
        delete grid;
        state.ResumeTiming();
    }
}

void BM_IOGridConstruct(benchmark::State& state)
{
    if (!Connected()) {
        state.SkipWithError("not connected offline");
        return;
    }
    cSystemManager& manager = *nOfflineBench::Manager();
    for (auto _ : state) {
        cIOGridBackend* grid = nullptr;
        {
            cSyscallPollLocker lock;
            grid = new cIOGridBackend(manager);
        }
        benchmark::DoNotOptimize(grid);
        state.PauseTiming();
        {
            cSyscallPollLocker lock;
            grid->UnregisterAndDeleteLater();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_PlainQObjects(benchmark::State& state)
{
    QObject parent;
    const int count = int(state.range(0));
    std::vector<QObject*> made;
    made.reserve(count);
    for (auto _ : state) {
        for (int k = 0; k < count; ++k)
            made.push_back(new QObject(&parent));
        benchmark::DoNotOptimize(made.data());
        state.PauseTiming();
        for (QObject* object : made)
            delete object;
        made.clear();
        state.ResumeTiming();
    }
}

void BM_AssignGridRebuild(benchmark::State& state)
{
    if (!Connected() || nOfflineBench::Manager()->numberOfZones() != CHANNELS) {
        state.SkipWithError("not connected offline with 64 zones");
        return;
    }
    cAssignGridBackend* grid = nOfflineBench::Manager()->assignGrid();
    grid->setForInputToZone();
    grid->setShowing(true);
    for (auto _ : state) {
        grid->setForInputToZone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["cells"] = grid->cells().size();
    state.counters["headers"] = grid->leftAxis()->count() + grid->topAxis()->count();
    grid->setShowing(false);
}

void BM_IOGridRebuild(benchmark::State& state)
{
    if (!Connected()) {
        state.SkipWithError("not connected offline");
        return;
    }
    cIOGridBackend* grid = nOfflineBench::Manager()->ioGrid();
    grid->setShowing(true);
    for (auto _ : state) {
        grid->setForTieLine(QStringLiteral("AEC"), QStringLiteral("AEC"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["cells"] = grid->cells().size();
    state.counters["headers"] = grid->leftAxis()->count() + grid->topAxis()->count();
    grid->setShowing(false);
}

void BM_PlainRebuild(benchmark::State& state)
{
    QObject parent;
    const int count = int(state.range(0));
    std::vector<QObject*> made;
    made.reserve(count);
    for (auto _ : state) {
        for (QObject* object : made)
            object->deleteLater();
        made.clear();
        for (int k = 0; k < count; ++k)
            made.push_back(new QObject(&parent));
        benchmark::DoNotOptimize(made.data());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

BENCHMARK(BM_AssignGridConstruct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IOGridConstruct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainQObjects)->Arg(3)->Arg(9)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssignGridRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IOGridRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRebuild)->Arg(REBUILD_OBJECTS)->Arg(IO_REBUILD_OBJECTS)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return nOfflineBench::RunOffline(argc, argv, Ready,
                                     [](cSystemManager& manager) { nOfflineBench::MonoChannels(manager, CHANNELS); });
}
