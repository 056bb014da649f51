// Retargeting the controllers page's slot mirror, against plain links.
//
// The application runs offline (headless) on its in-process unit, with the
// syscall thread and the system builder.
//
//   MirrorWC8ToWC6     the hub's mirror, on WC8 slot 3, is retargeted to
//                      WC6 slot 1, until the builder has taken every link
//                      command off its queue (464 removals, 416 new links)
//                      and every record of the Sync answers (414 records,
//                      the name and the network settings) has arrived;
//                      the way back to WC8 is not timed
//   PlainLinkCommands  the same commands between two bare local objects:
//                      464 removals of links made before, then 416 new
//                      synchronised links, until every Sync value has
//                      arrived (baseline); reports the ratio
//
// The closing note prints both figures and the ratio.
#include "Syscall.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "controllers/cIPCStatusHub.h"
#include "controllers/cIPCUnitManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using tClock = std::chrono::steady_clock;
constexpr int WAIT_MS = 120000;
constexpr int REMOVALS = 2 + 3 * 138 + 48;
constexpr int ADDS = 2 + 3 * 114 + 72;
constexpr int SYNC_ANSWERS = ADDS;

cSystemStartup* gStartup = nullptr;
double gMirrorSeconds = 0;
double gPlainSeconds = 0;

bool SpinUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < WAIT_MS) {
        if (done())
            return true;
        QCoreApplication::processEvents();
        QThread::usleep(100);
    }
    return false;
}

bool BuilderIdle()
{
    cSyscallPollLocker lock;
    return gSystemBuilder && gSystemBuilder->GetNumberOfQueuedCommands() == 0 && !gSystemBuilder->IsBusy();
}

bool Connected()
{
    cSystemManager* manager = gStartup->Manager();
    if (!manager->connectedToUnit()) {
        manager->runOffline();
        if (!SpinUntil([manager] { return manager->connectedToUnit() && !manager->isBusy(); }))
            return false;
    }
    return SpinUntil(BuilderIdle);
}

// A bare object: a new subscriber of any parameter gets a 12-byte value at
// once, as the unit's controller managers answer a Sync; values that
// arrive are counted.
class cBareObject : public cNetObject
{
public:
    explicit cBareObject(const char* name) : cNetObject(name, cIPCUnitManager::NUMBER_OF_PARAMETERS, false, false) {}
    ~cBareObject() override { Unregister(); }
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        if (sourceMethod < PARAMETER_BASE || sourceMethod >= PARAMETER_BASE + cIPCUnitManager::NUMBER_OF_PARAMETERS)
            return;
        cTBNetMessage m(12);
        m.mConnectionId = connectionId;
        m.mDestination = handle;
        m.mSource = GetHandle();
        m.mMethod = destinationMethod;
        SyscallSendMessage(m);
    }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod >= PARAMETER_BASE) {
            mArrived.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        cNetObject::EntrypointMessage(message);
    }
    std::atomic<int> mArrived{0};
};

void BM_MirrorWC8ToWC6(benchmark::State& state)
{
    if (!Connected()) {
        state.SkipWithError("no offline connection");
        return;
    }
    cIPCStatusHub* hub = gStartup->Manager()->ipcHub();
    cIPCUnitManager* mirror = hub ? hub->selectedUnitManager() : nullptr;
    if (!mirror) {
        state.SkipWithError("no slot mirror");
        return;
    }
    // Every record, name and network message of the unit reaches one of
    // these signals on the syscall thread.
    std::atomic<int> answers{0};
    auto count = [&answers] { answers.fetch_add(1, std::memory_order_relaxed); };
    QObject counter;
    QObject::connect(mirror, &cIPCUnitManager::SwitchSettingChangedInternalSignal, &counter, count,
                     Qt::DirectConnection);
    QObject::connect(mirror, &cIPCUnitManager::CCSettingChangedInternalSignal, &counter, count, Qt::DirectConnection);
    QObject::connect(mirror, &cIPCUnitManager::UnitNameChangedInternalSignal, &counter, count, Qt::DirectConnection);
    QObject::connect(mirror, &cIPCUnitManager::NetworkConfigChangedInternalSignal, &counter, count,
                     Qt::DirectConnection);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        hub->ipcManagerSelectionChanged(nSystemManagerControllers::WC_8_TYPE, 2);
        SpinUntil(BuilderIdle);
        answers.store(0);
        state.ResumeTiming();
        const auto start = tClock::now();
        hub->ipcManagerSelectionChanged(nSystemManagerControllers::WC_6_TYPE, 0);
        const bool done = SpinUntil([&] { return answers.load() >= SYNC_ANSWERS && BuilderIdle(); });
        seconds += std::chrono::duration<double>(tClock::now() - start).count();
        if (!done) {
            state.SkipWithError("the Sync answers did not all arrive");
            return;
        }
    }
    gMirrorSeconds = seconds / double(state.iterations());
    state.counters["commands"] = REMOVALS + ADDS;
    state.counters["ms"] = gMirrorSeconds * 1000;
}

void BM_PlainLinkCommands(benchmark::State& state)
{
    if (!Connected()) {
        state.SkipWithError("no offline connection");
        return;
    }
    std::unique_ptr<cBareObject> source, destination;
    {
        cSyscallPollLocker lock;
        source.reset(new cBareObject("Bench Bare Source"));
        destination.reset(new cBareObject("Bench Bare Destination"));
    }
    // The old target's links: parameters 0-463; the new ones: 464-879
    // folded into the 465 parameters of the same pair.
    auto queue = [&](int first, int count, bool remove) {
        cSyscallPollLocker lock;
        for (int n = first; n < first + count; ++n) {
            const UWORD parameter = UWORD(PARAMETER_BASE + n % cIPCUnitManager::NUMBER_OF_PARAMETERS);
            QueueParameterLink(source->GetName(), parameter, destination->GetName(), parameter, !remove, remove,
                               false);
        }
    };
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        queue(0, REMOVALS, false);
        SpinUntil(BuilderIdle);
        destination->mArrived.store(0);
        state.ResumeTiming();
        const auto start = tClock::now();
        queue(0, REMOVALS, true);
        queue(REMOVALS, ADDS, false);
        const bool done = SpinUntil([&] { return destination->mArrived.load() >= ADDS && BuilderIdle(); });
        seconds += std::chrono::duration<double>(tClock::now() - start).count();
        state.PauseTiming();
        queue(REMOVALS, ADDS, true);
        SpinUntil(BuilderIdle);
        state.ResumeTiming();
        if (!done) {
            state.SkipWithError("the links were not made");
            break;
        }
    }
    {
        cSyscallPollLocker lock;
        source.reset();
        destination.reset();
    }
    gPlainSeconds = seconds / double(state.iterations());
    state.counters["commands"] = REMOVALS + ADDS;
    state.counters["ms"] = gPlainSeconds * 1000;
    if (gPlainSeconds > 0)
        state.counters["mirror_ratio"] = gMirrorSeconds / gPlainSeconds;
}

BENCHMARK(BM_MirrorWC8ToWC6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlainLinkCommands)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    cSystemStartup startup;
    gStartup = &startup;
    startup.PrepareApplication();
    {
        QGuiApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        startup.Start();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (startup.Manager() && startup.Manager()->connectedToUnit()) {
            startup.Manager()->disconnectFromUnit();
            SpinUntil([] { return !gStartup->Manager()->connectedToUnit(); });
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        startup.Shutdown();
    }
    std::printf("\nNote: slot mirror WC8 slot 3 -> WC6 slot 1 until every Sync answer: %.1f ms; "
                "%d plain link commands (%d removals, %d synchronised links) between two bare objects: "
                "%.1f ms; mirror/plain %.2f\n",
                gMirrorSeconds * 1000, REMOVALS + ADDS, REMOVALS, ADDS, gPlainSeconds * 1000,
                gPlainSeconds > 0 ? gMirrorSeconds / gPlainSeconds : 0.0);
    return 0;
}
