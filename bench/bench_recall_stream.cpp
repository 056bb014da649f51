// What another peer's stream of recalls costs a manager: the offline
// application with its real main window, drawn in software offscreen, and a
// second net object of the same registry recalling presets 1 and 2 by turns
// every 20 ms (a show sequence run by a script). Each recall logs a row on
// the unit, tells the last preset recalled and starts and ends a recall.
//
// Rounds, each on two pages (the unit tab's Combined Log and the Channels
// inputs list):
//   Batched  the manager as shipped: log rows and the last preset taken in
//            batches a few times a second;
//   Each     every row and every last preset told on its own (the batches
//            off): the baseline.
// Each reports frames drawn per second, the process's CPU seconds per
// second (unit included), how many times the Combined Log's list and the
// last preset were told changed, and the recalls made; the baseline also
// its frames and CPU over the batched round's on the same page. A round
// ends once the last row is in the Combined Log.
//
//   HOME=$(mktemp -d) build/bench/bench_recall_stream
// (offscreen and software rendering are the defaults when unset).
// ZRM_BENCH_RECALLS changes the number of recalls (250 by default);
// --benchmark_filter=Logs runs the Combined Log's pair only.
#include "PageWalk.h"
#include "RecallPeer.h"
#include "log/cEventLogItem.h"
#include "log/cEventLogView.h"
#include "scenes/cSceneManagerBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <functional>

#include <cstdlib>
#include <ctime>

namespace {

using namespace nPageWalk;

cSystemStartup* gStartup = nullptr;

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}


cSystemManager* Manager()
{
    return gStartup ? gStartup->Manager() : nullptr;
}

// Runs the application's event loop (no spinning, which would stand in the
// CPU figures) until done() holds or boundMs pass.
bool WaitUntil(const std::function<bool()>& done, int boundMs)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    check.start(50);
    loop.exec();
    return done();
}

int Recalls()
{
    const char* text = std::getenv("ZRM_BENCH_RECALLS");
    const int recalls = text ? std::atoi(text) : 250;
    return recalls > 0 ? recalls : 250;
}

int RecallRows()
{
    int rows = 0;
    for (QObject* entry : Manager()->eventLogCombined())
        if (static_cast<cEventLogItem*>(entry)->text().startsWith(QLatin1String("Preset Recall: ")))
            ++rows;
    return rows;
}

// The batched round's frames and CPU per second, by page (0 logs, 1
// inputs), for the baseline's ratios.
double gBatchedFrames[2] = {0, 0};
double gBatchedCpu[2] = {0, 0};

void Round(benchmark::State& state, bool logs, bool batched)
{
    cSystemManager* manager = Manager();
    QQuickWindow* window = MainWindow();
    if (!manager || !manager->connectedToUnit() || !manager->sceneManager() || !window) {
        state.SkipWithError("not connected offline");
        return;
    }
    manager->EventLogView()->SetBatching(batched);
    manager->sceneManager()->SetBatching(batched);
    if (logs) {
        ShowMainTab(window, 0);
        if (QObject* tabs = Find(window, QStringLiteral("unitTabBar")))
            tabs->setProperty("currentIndex", 1);
    } else {
        ShowInputsList(window);
    }
    Settle(500);
    cRecallPeer recaller("Bench Recall Stream");
    const int recalls = Recalls();
    int frames = 0;
    int listChanges = 0;
    int lastPresetChanges = 0;
    QMetaObject::Connection counting[] = {
        QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; }),
        QObject::connect(manager, &cSystemManager::eventLogCombinedChanged, [&listChanges] { ++listChanges; }),
        QObject::connect(manager->sceneManager(), &cSceneManagerBackend::lastRecalledSceneNumberSignal,
                         [&lastPresetChanges] { ++lastPresetChanges; })};
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const int rowsBefore = RecallRows();
        frames = listChanges = lastPresetChanges = 0;
        int made = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        const double start = ProcessSeconds();
        QTimer every;
        every.setTimerType(Qt::PreciseTimer);
        QObject::connect(&every, &QTimer::timeout, [&] {
            if (made < recalls)
                recaller.Recall(UWORD(made++ % 2));
        });
        every.start(20);
        if (!WaitUntil([&] { return made == recalls && RecallRows() - rowsBefore >= recalls; }, 120000)) {
            state.SkipWithError("the Combined Log did not show every recall");
            break;
        }
        cpu = ProcessSeconds() - start;
        wall = elapsed.elapsed() / 1000.0;
    }
    for (const QMetaObject::Connection& connection : counting)
        QObject::disconnect(connection);
    manager->EventLogView()->SetBatching(true);
    manager->sceneManager()->SetBatching(true);
    const double framesPerSecond = wall > 0 ? frames / wall : 0;
    const double cpuPerSecond = wall > 0 ? cpu / wall : 0;
    const int page = logs ? 0 : 1;
    if (batched) {
        gBatchedFrames[page] = framesPerSecond;
        gBatchedCpu[page] = cpuPerSecond;
    } else {
        if (gBatchedFrames[page] > 0)
            state.counters["frames_x_batched"] = framesPerSecond / gBatchedFrames[page];
        if (gBatchedCpu[page] > 0)
            state.counters["cpu_x_batched"] = cpuPerSecond / gBatchedCpu[page];
    }
    state.counters["recalls"] = recalls;
    state.counters["frames_per_s"] = framesPerSecond;
    state.counters["cpu_per_s"] = cpuPerSecond;
    state.counters["list_changes"] = listChanges;
    state.counters["last_preset_changes"] = lastPresetChanges;
    state.counters["wall_s"] = wall;
}

void BM_LogsBatched(benchmark::State& state) { Round(state, true, true); }
void BM_LogsEach(benchmark::State& state) { Round(state, true, false); }
void BM_InputsBatched(benchmark::State& state) { Round(state, false, true); }
void BM_InputsEach(benchmark::State& state) { Round(state, false, false); }

BENCHMARK(BM_LogsBatched)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LogsEach)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InputsBatched)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InputsEach)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
                // Presets 1 and 2 hold the same settings: a recall changes
                // no control, only what tells of the recall itself.
                cRecallPeer recaller("Bench Recall Stream");
                recaller.Store(0);
                recaller.Store(1);
                SpinUntil([manager] {
                    return manager->sceneManager() && manager->sceneManager()->sceneHasData(0)
                           && manager->sceneManager()->sceneHasData(1);
                }, 60000);
                Settle(1000);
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
