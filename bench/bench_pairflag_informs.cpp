// What another peer's fast writes of a pair flag cost a manager: the offline
// application with its real main window on the Channels inputs list, input
// pair 1/2 stereo, and a second net object of the same registry writing the
// pair's flag ("Mixer Configuration" parameter 0x1001) 1,001 times, 0 and 1
// by turns (ending on mono), as fast as the unit takes them. The unit
// informs every write; the manager's mixer-configuration mirror folds a run
// of informs into one rebuild of the inputs.
//
// Two rounds in one run:
//   Folded      the mirror as shipped;
//   EachInform  the mirror told of every inform on its own (the fold off):
//               the baseline.
// Each reports the process's CPU seconds and the wall seconds from the first
// write until the manager shows the last value with every rebuild's links
// made, how many times the inputs were rebuilt, and the resident set (MB)
// before the writes, at its highest meanwhile, and after the work is done
// (then trimmed). Resident figures are the process's own (unit included).
//
//   HOME=$(mktemp -d) build/bench/bench_pairflag_informs
// (offscreen and software rendering are the defaults when unset).
// ZRM_BENCH_WRITES changes the number of writes.
#include "PageWalk.h"
#include "Syscall.h"
#include "cNetObject.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemManagerMixerConfigurationDiscovery.h"
#include "shell/cSystemStartup.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <cstdlib>
#include <ctime>
#include <malloc.h>

namespace {

using namespace nPageWalk;

cSystemStartup* gStartup = nullptr;

double ResidentMB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The other peer: writes parameters of a unit object by name.
class cFastWriter : public cNetObject
{
public:
    cFastWriter() : cNetObject("Bench Pair Flag Writer", 1, false, false) {}
    ~cFastWriter() override
    {
        cSyscallPollLocker lock;
        Unregister();
    }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod < PARAMETER_BASE)
            cNetObject::EntrypointMessage(message);
    }
    void Write(const char* object, UWORD param, UBYTE value)
    {
        cSyscallPollLocker lock;
        cNetObject* target = gRegistryRouter->FindObjectByName(object);
        if (!target)
            return;
        cTBNetMessage message(1);
        message.SetDataBufferUBYTE(value, 0);
        message.mConnectionId = 0;
        message.mDestination = target->GetHandle();
        message.mSource = GetHandle();
        message.mMethod = param;
        SyscallSendMessage(message);
    }
};

bool BuilderIdle()
{
    cSyscallPollLocker lock;
    return gSystemBuilder && gSystemBuilder->GetNumberOfQueuedCommands() == 0 && !gSystemBuilder->IsBusy();
}

cSystemManager* Manager()
{
    return gStartup ? gStartup->Manager() : nullptr;
}

bool PairShown(int pair, bool stereo)
{
    cSystemManager* manager = Manager();
    cSystemManagerMixerConfigurationDiscovery* mirror = manager ? manager->MixerConfiguration() : nullptr;
    return mirror && mirror->IsInputStereoPair(pair) == stereo && !mirror->IsTellPending();
}

int Writes()
{
    const char* text = std::getenv("ZRM_BENCH_WRITES");
    const int writes = text ? std::atoi(text) : 1001;
    return writes > 1 ? writes : 1001;
}

void Round(benchmark::State& state, bool fold)
{
    cSystemManager* manager = Manager();
    if (!manager || !manager->connectedToUnit() || !manager->MixerConfiguration()) {
        state.SkipWithError("not connected offline");
        return;
    }
    manager->MixerConfiguration()->SetFolding(fold);
    cFastWriter writer;
    const int writes = Writes();
    int rebuilds = 0;
    QMetaObject::Connection counting =
        QObject::connect(manager, &cSystemManager::inputStereosChanged, [&rebuilds] { ++rebuilds; });
    double cpu = 0;
    double wall = 0;
    double before = 0;
    double peak = 0;
    double after = 0;
    for (auto _ : state) {
        Settle(1000);
        malloc_trim(0);
        before = ResidentMB();
        peak = before;
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, [&peak] { peak = qMax(peak, ResidentMB()); });
        sample.start(100);
        rebuilds = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        const double start = ProcessSeconds();
        // The pair is stereo: the writes go 0, 1, 0, ... and end on mono
        // for an even count. The last pair's flag, written after them,
        // arrives after all of them.
        for (int i = 0; i < writes; ++i)
            writer.Write("Mixer Configuration", PARAMETER_BASE + 1, UBYTE(i % 2 == 0 ? 0 : 1));
        writer.Write("Mixer Configuration", PARAMETER_BASE + 32, 1);
        const bool last = writes % 2 == 1 ? false : true;
        if (!SpinUntil([last] { return PairShown(31, true) && PairShown(0, last) && BuilderIdle(); }, 900000)) {
            state.SkipWithError("the manager did not show the last value");
            break;
        }
        cpu = ProcessSeconds() - start;
        wall = elapsed.elapsed() / 1000.0;
        sample.stop();
        peak = qMax(peak, ResidentMB());
        Settle(1000);
        malloc_trim(0);
        after = ResidentMB();
    }
    QObject::disconnect(counting);
    state.counters["writes"] = writes;
    state.counters["rebuilds"] = rebuilds;
    state.counters["cpu_s"] = cpu;
    state.counters["wall_s"] = wall;
    state.counters["rss_before_mb"] = before;
    state.counters["rss_peak_mb"] = peak;
    state.counters["rss_after_mb"] = after;
    state.counters["rss_kept_mb"] = after - before;
    // Back to pair 1/2 stereo and the last pair mono for the next round.
    manager->MixerConfiguration()->SetFolding(true);
    QList<bool> pairs;
    for (int k = 0; k < 32; ++k)
        pairs << (k == 0);
    manager->setInputsStereoConfig(pairs);
    SpinUntil([] { return PairShown(0, true) && PairShown(31, false) && BuilderIdle(); }, 120000);
}

void BM_EachInform(benchmark::State& state)
{
    Round(state, false);
}

void BM_Folded(benchmark::State& state)
{
    Round(state, true);
}

// Folded first: the baseline's growth would stand under its figures.
BENCHMARK(BM_Folded)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EachInform)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        cSystemManager* manager = startup.Manager();
        if (manager && startup.LoadMainWindow() && SpinUntil([] { return MainWindow() && MainWindow()->isExposed(); })) {
            manager->runOffline();
            if (SpinUntil([manager] { return manager->connectedToUnit() && !manager->isBusy(); }, 120000)) {
                QList<bool> pairs;
                for (int k = 0; k < 32; ++k)
                    pairs << (k == 0);
                manager->setInputsStereoConfig(pairs);
                SpinUntil([] { return PairShown(0, true) && BuilderIdle(); }, 120000);
                ShowInputsList(MainWindow());
                Settle(2000);
                benchmark::RunSpecifiedBenchmarks();
            }
        }
        benchmark::Shutdown();
        if (manager && manager->connectedToUnit()) {
            manager->disconnectFromUnit();
            SpinUntil([manager] { return !manager->connectedToUnit(); });
        }
        if (startup.Engine() && !startup.Engine()->rootObjects().isEmpty())
            QMetaObject::invokeMethod(startup.Engine()->rootObjects().first(), "unloadWindows");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        startup.Shutdown();
    }
    return 0;
}
