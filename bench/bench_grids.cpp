// What the grid backends cost, offline against the in-process unit with 64
// mono zones.
//
// BM_AssignGridConstruct: making the assign grid as the manager does at
//   connection time (two empty axis models, five connections to the assigns
//   hub), against BM_PlainQObjectsConstruct: the same number of plain
//   QObjects (the grid and its two models: 3).
// BM_AssignGridRebuild: a full rebuild of the assign grid showing inputs
//   against zones (64 x 64 = 4096 cells with their crosspoint drivers, 128
//   headers), the old items' deferred deletion included, against
//   BM_PlainQObjectsRebuild: creating and deleting the same 4224 plain
//   QObjects.
//
// Run it over a scratch home: HOME=$(mktemp -d) build/bench/bench_grids
// (the offline unit keeps its data there). Report ratio = grid / plain
// objects of the same run.
#include "Syscall.h"
#include "cSystemBuilder.h"
#include "routing/cAssignGridBackend.h"
#include "routing/cInputChannelBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QVector>

#include <cstdlib>
#include <vector>

namespace {

constexpr int CHANNELS = 64;
constexpr int REBUILD_OBJECTS = CHANNELS * CHANNELS + 2 * CHANNELS;

cSystemStartup* gStartup = nullptr;

template <typename tDone>
bool SpinUntil(tDone done, int boundMs = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool BuilderIdle()
{
    cSyscallPollLocker lock;
    return gSystemBuilder && gSystemBuilder->GetNumberOfQueuedCommands() == 0 && !gSystemBuilder->IsBusy();
}

bool Connected()
{
    cSystemManager* manager = gStartup->Manager();
    return manager && manager->connectedToUnit() && !manager->isBusy() && manager->assignGrid();
}

void BM_AssignGridConstruct(benchmark::State& state)
{
    if (!Connected()) {
        state.SkipWithError("not connected offline");
        return;
    }
    cSystemManager& manager = *gStartup->Manager();
    for (auto _ : state) {
        auto* grid = new cAssignGridBackend(manager);
        benchmark::DoNotOptimize(grid);
        state.PauseTiming();
        delete grid;
        state.ResumeTiming();
    }
}

void BM_PlainQObjectsConstruct(benchmark::State& state)
{
    QObject parent;
    for (auto _ : state) {
        auto* object = new QObject(&parent);
        auto* left = new QObject(object);
        auto* top = new QObject(object);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(top);
        state.PauseTiming();
        delete object;
        state.ResumeTiming();
    }
}

void BM_AssignGridRebuild(benchmark::State& state)
{
    if (!Connected() || gStartup->Manager()->numberOfZones() != CHANNELS) {
        state.SkipWithError("not connected offline with 64 zones");
        return;
    }
    cAssignGridBackend* grid = gStartup->Manager()->assignGrid();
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

void BM_PlainQObjectsRebuild(benchmark::State& state)
{
    QObject parent;
    std::vector<QObject*> made;
    made.reserve(REBUILD_OBJECTS);
    for (auto _ : state) {
        for (QObject* object : made)
            object->deleteLater();
        made.clear();
        for (int k = 0; k < REBUILD_OBJECTS; ++k)
            made.push_back(new QObject(&parent));
        benchmark::DoNotOptimize(made.data());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["objects"] = REBUILD_OBJECTS;
}

BENCHMARK(BM_AssignGridConstruct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainQObjectsConstruct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssignGridRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainQObjectsRebuild)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    cSystemStartup startup;
    gStartup = &startup;
    startup.PrepareApplication();
    {
        QGuiApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        startup.Start();
        cSystemManager* manager = startup.Manager();
        if (manager) {
            manager->runOffline();
            SpinUntil(Connected);
            manager->setZonesConfig(CHANNELS, QVector<bool>(CHANNELS / 2, false).toList(),
                                     QVector<int>(CHANNELS, 0).toList());
            SpinUntil([manager] { return manager->numberOfZones() == CHANNELS && !manager->isBusy(); });
            // Mono inputs, so every input has a row.
            for (int pair = 0; pair < CHANNELS / 2; ++pair)
                manager->InputStereoChanged(pair, false);
            SpinUntil(BuilderIdle);
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (manager && manager->connectedToUnit()) {
            manager->disconnectFromUnit();
            SpinUntil([manager] { return !manager->connectedToUnit(); });
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        startup.Shutdown();
    }
    return 0;
}
