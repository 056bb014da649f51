// What the 8192 crosspoint backends cost a connection, offline against the
// in-process unit (the manager's own hubs "SM Mixer Hub" and "SM Mix Mixer
// Hub" targeted at "Mixer" and "Mix Mixer").
//
// BM_CrosspointBackends: constructing the 4096 zone-by-input and 4096
//   zone-by-zone crosspoint backends the way the manager does (under the
//   dispatch lock, on the manager's hubs) and SetCrosspointBackends on the
//   64 input and 64 zone backends. The manager's own crosspoints already
//   hold the hubs' drivers, so each driver request here is a look-up; the
//   cost of making the drivers and their links is BM_CrosspointLinks.
// BM_PlainQObjects: the baseline of the same run, 8192 plain QObjects
//   parented to one object.
// BM_CrosspointLinks: the same 28672 drivers (four per input crosspoint,
//   three per zone crosspoint) requested from two fresh hubs targeted at
//   "Mixer" and "Mix Mixer", which queues the links the crosspoints queue
//   when a connection is built; the timing is the requests, and the
//   counter builder_ms the wall time the system builder then takes until
//   every one of those links is made.
//
// Run it over a scratch home: HOME=$(mktemp -d) build/bench/bench_crosspoints
// (the offline unit keeps its data there). Report ratio = crosspoints /
// plain objects of the same run.
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "routing/cZoneInputCrossBackend.h"
#include "routing/cZoneZoneCrossBackend.h"
#include "shell/cSystemManager.h"

#include "OfflineBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>
#include <vector>

namespace {

using nOfflineBench::BuilderIdle;
using nOfflineBench::SpinUntil;

constexpr int CHANNELS = 64;
constexpr int CROSSPOINTS = CHANNELS * CHANNELS;
constexpr UWORD MIXER_PARAMETERS = 33440;
constexpr UWORD MIX_MIXER_PARAMETERS = 20480;

bool Ready(cSystemManager& manager)
{
    return manager.inputChannelBackend(63) && manager.zoneChannelBackend(63);
}

bool Connected()
{
    return nOfflineBench::Connected(Ready);
}

void BM_CrosspointBackends(benchmark::State& state)
{
    if (!Connected()) {
        state.SkipWithError("not connected offline");
        return;
    }
    cSystemManager& manager = *nOfflineBench::Manager();
    std::vector<QObject*> made;
    made.reserve(2 * CROSSPOINTS);
    for (auto _ : state) {
        {
            cSyscallPollLocker lock;
            for (int z = 0; z < CHANNELS; ++z)
                for (int i = 0; i < CHANNELS; ++i)
                    made.push_back(new cZoneInputCrossBackend(manager, z, i, nullptr, nullptr,
                                                              manager.inputChannelBackend(i),
                                                              manager.zoneChannelBackend(z)));
            for (int to = 0; to < CHANNELS; ++to)
                for (int from = 0; from < CHANNELS; ++from)
                    made.push_back(new cZoneZoneCrossBackend(manager, to, from));
            for (int c = 0; c < CHANNELS; ++c)
                manager.inputChannelBackend(c)->SetCrosspointBackends();
            for (int c = 0; c < CHANNELS; ++c)
                manager.zoneChannelBackend(c)->SetCrosspointBackends();
        }
        benchmark::DoNotOptimize(made.data());
        state.PauseTiming();
        for (QObject* object : made)
            delete object;
        made.clear();
        // SetCrosspointBackends connected the channels to the manager's
        // crosspoints once more: back to one connection each.
        for (int c = 0; c < CHANNELS; ++c) {
            cInputChannelBackend* input = manager.inputChannelBackend(c);
            cZoneChannelBackend* zone = manager.zoneChannelBackend(c);
            QObject::disconnect(&manager, &cSystemManager::numberOfZonesChanged, input, nullptr);
            QObject::disconnect(&manager, &cSystemManager::numberOfZonesChanged, zone, nullptr);
            for (int k = 0; k < CHANNELS; ++k) {
                QObject::disconnect(manager.zoneInputCrossBackend(k, c), nullptr, input, nullptr);
                QObject::disconnect(manager.zoneInputCrossBackend(c, k), nullptr, zone, nullptr);
                QObject::disconnect(manager.zoneZoneCrossBackend(c, k), nullptr, zone, nullptr);
            }
        }
        for (int c = 0; c < CHANNELS; ++c) {
            manager.inputChannelBackend(c)->SetCrosspointBackends();
            manager.zoneChannelBackend(c)->SetCrosspointBackends();
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["objects"] = 2 * CROSSPOINTS;
}

void BM_PlainQObjects(benchmark::State& state)
{
    QObject parent;
    std::vector<QObject*> made;
    made.reserve(2 * CROSSPOINTS);
    for (auto _ : state) {
        for (int k = 0; k < 2 * CROSSPOINTS; ++k)
            made.push_back(new QObject(&parent));
        benchmark::DoNotOptimize(made.data());
        // Deleted outside the timing, as the crosspoints are.
        state.PauseTiming();
        for (QObject* object : made)
            delete object;
        made.clear();
        state.ResumeTiming();
    }
    state.counters["objects"] = 2 * CROSSPOINTS;
}

void BM_CrosspointLinks(benchmark::State& state)
{
    if (!Connected()) {
        state.SkipWithError("not connected offline");
        return;
    }
    double builderMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cParamHub* mixer = nullptr;
        cParamHub* mixMixer = nullptr;
        {
            cSyscallPollLocker lock;
            mixer = new cParamHub("SM Bench Mixer Hub", "Mixer", MIXER_PARAMETERS);
            mixMixer = new cParamHub("SM Bench Mix Mixer Hub", "Mix Mixer", MIX_MIXER_PARAMETERS);
        }
        SpinUntil(BuilderIdle);
        state.ResumeTiming();
        {
            cSyscallPollLocker lock;
            for (int z = 0; z < CHANNELS; ++z) {
                for (int i = 0; i < CHANNELS; ++i) {
                    using X = cZoneInputCrossBackend;
                    mixer->GainDriverForParam(X::Param(X::GAIN_BASE, z, i), X::FADER_MIN, X::FADER_MAX, true);
                    mixer->BoolDriverForParam(X::Param(X::MUTE_BASE, z, i), false);
                    mixer->CCDriverForParam(X::Param(X::TOTAL_GAIN_BASE, z, i), 0, 0xFFFF, false, false);
                    mixer->BoolDriverForParam(X::Param(X::ON_BASE, z, i), false);
                }
            }
            for (int to = 0; to < CHANNELS; ++to) {
                for (int from = 0; from < CHANNELS; ++from) {
                    using Y = cZoneZoneCrossBackend;
                    mixMixer->GainDriverForParam(Y::Param(Y::GAIN_BASE, to, from), Y::FADER_MIN, Y::FADER_MAX, true);
                    mixMixer->BoolDriverForParam(Y::Param(Y::MUTE_BASE, to, from), false);
                    mixMixer->BoolDriverForParam(Y::Param(Y::ON_BASE, to, from), false);
                }
            }
        }
        state.PauseTiming();
        QElapsedTimer builder;
        builder.start();
        if (!SpinUntil(BuilderIdle)) {
            state.SkipWithError("the system builder did not finish");
            return;
        }
        builderMs += double(builder.elapsed());
        {
            cSyscallPollLocker lock;
            mixer->UnregisterAndDeleteLater();
            mixMixer->UnregisterAndDeleteLater();
        }
        SpinUntil(BuilderIdle);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["links"] = 7 * CROSSPOINTS;
    state.counters["builder_ms"] = benchmark::Counter(builderMs, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_CrosspointBackends)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainQObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrosspointLinks)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return nOfflineBench::RunOffline(argc, argv, Ready);
}
