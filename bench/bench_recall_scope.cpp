// What the recall-scope editors and the crossfade page's crosspoint grid
// cost.
//
// BM_RecallScopeCreateApply: all fourteen grids made from a recall filter
//   set at 64 mono zones and 64 mono inputs (the input mixing grid alone is
//   223 x 73 nodes, 16,279 cells), gathered in a combined editor, written
//   back into a set and released. Baseline BM_CopyFlags: copying the set's
//   26,914 flags.
// BM_RecallScopeClick: one click on a leaf of the input mixing grid, with
//   the recompute of every aggregate cell it brings.
// BM_CrossfadeTabSwitch: the crossfade page switching to the input/zone
//   crosspoint tab, offline with 64 zones: the previous grid dropped, 4,096
//   cells and 128 headers rebuilt from the selection and driver lists, the
//   drivers reconnected; deferred deletion included. Baseline
//   BM_PlainObjects/4224: making and deleting as many bare QObjects (the
//   grid's own go with their parent, not one deferred deletion each).
//
// Run it over a scratch home: HOME=$(mktemp -d) build/bench/bench_recall_scope
// (the offline unit keeps its data there). Report ratio = editor or grid /
// baseline of the same run.
#include "cUnitSceneSafesOrRecallFilter.h"
#include "scenes/cCombinedSafesFiltersBackend.h"
#include "scenes/cCrossfadeGridBackend.h"
#include "scenes/cRecallScopeEditors.h"
#include "scenes/cSceneCrossfadeBackend.h"
#include "shell/cSystemManager.h"

#include "OfflineBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QVector>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {
constexpr int CHANNELS = 64;
constexpr int TAB_OBJECTS = CHANNELS * CHANNELS + 2 * CHANNELS;

class cMonoMixer : public cRecallScopeMixerState
{
public:
    int NumberOfZones() const override { return CHANNELS; }
    bool IsInputStereoRHS(int) const override { return false; }
    bool IsZoneStereoRHS(int) const override { return false; }
    QString InputName(int input) const override { return QStringLiteral("Input %1").arg(input + 1); }
    QString ZoneName(int zone) const override { return QStringLiteral("Zone %1").arg(zone + 1); }
    QString GroupName(int group) const override { return QStringLiteral("Group %1").arg(group + 1); }
};

bool Ready(cSystemManager& manager)
{
    return manager.sceneCrossfadeBackend() != nullptr;
}

bool Connected()
{
    return nOfflineBench::Connected(Ready);
}

// A set with every eighth flag clear, so that aggregates are mixed.
cUnitSceneSafesOrRecallFilter MixedSet()
{
    cUnitSceneSafesOrRecallFilter set;
    int k = 0;
    for (auto& input : set.mInputs)
        for (bool& flag : input.mFlags)
            flag = (k++ % 8) != 0;
    for (auto& zone : set.mZones)
        for (bool& flag : zone.mFlags)
            flag = (k++ % 8) != 0;
    return set;
}

void BM_RecallScopeCreateApply(benchmark::State& state)
{
    const cMonoMixer mixer;
    const cUnitSceneSafesOrRecallFilter source = MixedSet();
    int cells = 0;
    for (auto _ : state) {
        QObject owner;
        cCombinedSafesFiltersBackend editor(&owner, nRecallScopeEditors::CreateAll(mixer, source, &owner));
        std::unique_ptr<cUnitSceneSafesOrRecallFilter> result(new cUnitSceneSafesOrRecallFilter);
        nRecallScopeEditors::ApplyAll(mixer, *result, editor);
        benchmark::DoNotOptimize(result.get());
        cells = editor.Grid(nRecallScopeEditors::INPUT_MIXING)->Columns()
                * editor.Grid(nRecallScopeEditors::INPUT_MIXING)->Rows();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.counters["input_mixing_cells"] = cells;
}

void BM_CopyFlags(benchmark::State& state)
{
    const cUnitSceneSafesOrRecallFilter source = MixedSet();
    std::unique_ptr<cUnitSceneSafesOrRecallFilter> copy(new cUnitSceneSafesOrRecallFilter);
    for (auto _ : state) {
        *copy = source;
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
}

void BM_RecallScopeClick(benchmark::State& state)
{
    const cMonoMixer mixer;
    QObject owner;
    cSafesFilterBackend* grid =
        nRecallScopeEditors::Create(nRecallScopeEditors::INPUT_MIXING, mixer, MixedSet(), &owner);
    // The cell of "Level" (column position 1) and input 1 (row position 2).
    cCheckBoxGridCell* cell = grid->CellAt(1, 2);
    for (auto _ : state)
        cell->clicked();
    state.counters["cells"] = grid->Columns() * grid->Rows();
}

void BM_CrossfadeTabSwitch(benchmark::State& state)
{
    if (!Connected() || nOfflineBench::Manager()->numberOfZones() != CHANNELS) {
        state.SkipWithError("not connected offline with 64 zones");
        return;
    }
    cSceneCrossfadeBackend* backend = nOfflineBench::Manager()->sceneCrossfadeBackend();
    cCrossfadeGridBackend* grid = nullptr;
    for (auto _ : state) {
        grid = backend->createInputZoneGrid();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["cells"] = grid ? grid->cells().size() : 0;
    backend->clearGrids();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_PlainObjects(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        std::vector<QObject*> made;
        made.reserve(count);
        for (int k = 0; k < count; ++k)
            made.push_back(new QObject);
        benchmark::DoNotOptimize(made.data());
        for (QObject* object : made)
            delete object;
    }
}

BENCHMARK(BM_RecallScopeCreateApply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFlags)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecallScopeClick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossfadeTabSwitch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainObjects)->Arg(TAB_OBJECTS)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return nOfflineBench::RunOffline(argc, argv, Ready, [](cSystemManager& manager) { nOfflineBench::MonoChannels(manager, CHANNELS); });
}
