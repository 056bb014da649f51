// The application's memory and idle cost through a session, in one run of
// its real start-up and main window ("qrc:/main.qml"), offline:
//   BeforeConnecting  main window shown, no unit: resident set, idle CPU;
//   ConnectedOffline  after "Run Offline", on the Status page before any
//                     other page: resident set, idle CPU;
//   FrameTime         a repaint with no page change, update() to the
//                     window's next frameSwapped (the yardstick of the
//                     first shows);
//   FirstShows        the first show of each main tab, each tab on it, each
//                     editor of input 1 and zone 1 and each pop-up, from
//                     the switch to the next frameSwapped (the walk of
//                     tests/app/PageWalk);
//   AfterEveryPage    back on the Status page after that walk and after
//                     the pages without a host: resident set, idle CPU;
//   InputsList        the Channels inputs list shown: idle CPU;
//   FiveRounds        after four more walks: resident set and its growth
//                     over the first round, after the second and after
//                     the fifth;
//   ConfigRestore     a configuration (the mixer and its 500 scene
//                     presets) saved and restored: resident set before and
//                     after;
//   Disconnected      after Disconnect: resident set, idle CPU.
// Resident set (VmRSS) and its peak (VmHWM) are in MB; idle CPU is the
// whole process's CPU time over 10 s of the event loop doing nothing, in
// percent of one core, with the busiest threads on stderr.
//
// Run it headless the way the application runs there, with a fresh home:
//   HOME=$(mktemp -d) QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software build/bench/bench_app_memory
// (offscreen and software are the defaults when unset). Under Xvfb, set
// QT_QPA_PLATFORM=xcb. For what holds the memory, run it under heaptrack.
// ZRM_BENCH_IDLE_MS shortens the idle windows for a quick look.
#include "PageWalk.h"
#include "shell/cConfigurationArchive.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

using namespace nPageWalk;

cSystemStartup* gStartup = nullptr;
double gConnectedResident = 0;
double gFirstRoundResident = 0;
double gBeforeConnectingIdle = 0;

// VmRSS and VmHWM of this process, in MB.
void Memory(double& resident, double& peak)
{
    resident = peak = 0;
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "VmRSS:")
            resident = fields[1].toDouble() / 1024.0;
        else if (fields[0] == "VmHWM:")
            peak = fields[1].toDouble() / 1024.0;
    }
}

double Resident()
{
    double resident = 0;
    double peak = 0;
    Memory(resident, peak);
    return resident;
}

// CPU ticks (user + system) of each thread of this process, by thread id,
// with the thread's name.
struct sThreadTicks {
    QByteArray name;
    qint64 ticks = 0;
};
QMap<QByteArray, sThreadTicks> ThreadTicks()
{
    QMap<QByteArray, sThreadTicks> threads;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(id + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('(');
        const int close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // Fields after the name: state is field 3; utime and stime are 14 and 15.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        sThreadTicks entry;
        entry.name = line.mid(open + 1, close - open - 1);
        entry.ticks = fields[11].toLongLong() + fields[12].toLongLong();
        threads.insert(id.toLatin1(), entry);
    }
    return threads;
}

int IdleMs()
{
    const int ms = qEnvironmentVariableIntValue("ZRM_BENCH_IDLE_MS");
    return ms > 0 ? ms : 10000;
}

// The process's CPU over the idle window, in percent of one core; the
// threads above 0.5 % go to stderr.
double IdleCpu(const char* point)
{
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QMap<QByteArray, sThreadTicks> before = ThreadTicks();
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer::singleShot(IdleMs(), &loop, &QEventLoop::quit);
    loop.exec();
    const double seconds = elapsed.nsecsElapsed() / 1e9;
    const QMap<QByteArray, sThreadTicks> after = ThreadTicks();
    QMap<QByteArray, double> byName;
    double total = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const double ticks = double(it->ticks - before.value(it.key()).ticks);
        const double percent = 100.0 * ticks / tick / seconds;
        total += percent;
        byName[it->name] += percent;
    }
    fprintf(stderr, "%-18s idle CPU %.1f %% of one core over %.1f s:", point, total, seconds);
    std::vector<std::pair<double, QByteArray>> busiest;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        if (it.value() >= 0.5)
            busiest.emplace_back(it.value(), it.key());
    std::sort(busiest.rbegin(), busiest.rend());
    for (const auto& thread : busiest)
        fprintf(stderr, " %s %.1f,", thread.second.constData(), thread.first);
    fprintf(stderr, "\n");
    return total;
}

void Report(benchmark::State& state, const char* point)
{
    double resident = 0;
    double peak = 0;
    Memory(resident, peak);
    state.counters["rss_MB"] = resident;
    state.counters["peak_MB"] = peak;
    fprintf(stderr, "%-18s resident %.1f MB, peak %.1f MB\n", point, resident, peak);
}

void ReportIdle(benchmark::State& state, const char* point)
{
    const double idle = IdleCpu(point);
    state.counters["idle_cpu_pct"] = idle;
    state.counters["above_unconnected_pts"] = idle - gBeforeConnectingIdle;
}

// Milliseconds from change() to the window's next frameSwapped.
double FrameAfter(QQuickWindow* window, const std::function<void()>& change)
{
    bool swapped = false;
    const QMetaObject::Connection connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
    QElapsedTimer timer;
    timer.start();
    change();
    window->update();
    SpinUntil([&swapped] { return swapped; }, 30000);
    const double ms = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(connection);
    return ms;
}

void ShowHostlessPages()
{
    QQuickWindow* window = MainWindow();
    QQmlEngine* engine = gStartup->Engine();
    for (const char* page : {"AudioPlayback", "PEQForm", "RTAForm", "UnitTimeManagement", "UserProfileManagement"}) {
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/%1.qml").arg(QLatin1String(page))));
        auto* item = qobject_cast<QQuickItem*>(component.create(engine->rootContext()));
        if (!item)
            continue;
        item->setParentItem(window->contentItem());
        item->setSize(window->contentItem()->size());
        item->setZ(1000);
        item->setVisible(true);
        Settle();
        delete item;
        Settle(20);
    }
}

bool Connected()
{
    cSystemManager* manager = gStartup->Manager();
    return manager && manager->connectedToUnit() && !manager->isBusy();
}

// The benchmarks tell one session in order. One whose earlier part did not
// run (a filter left BM_BeforeConnecting or BM_ConnectedOffline out, or it
// failed) skips rather than work on a window or connection that is not
// there.
bool Ready(benchmark::State& state, bool needsConnection = true)
{
    if (!MainWindow()) {
        state.SkipWithError("no main window: BM_BeforeConnecting did not run");
        return false;
    }
    if (needsConnection && !Connected()) {
        state.SkipWithError("not connected: BM_ConnectedOffline did not run");
        return false;
    }
    return true;
}

void BM_BeforeConnecting(benchmark::State& state)
{
    for (auto _ : state) {
        if (!gStartup->LoadMainWindow() || !SpinUntil([] { return MainWindow() && MainWindow()->isExposed(); })) {
            state.SkipWithError("no main window");
            return;
        }
        Settle(500);
    }
    Report(state, "before connecting");
    gBeforeConnectingIdle = IdleCpu("before connecting");
    state.counters["idle_cpu_pct"] = gBeforeConnectingIdle;
}

void BM_ConnectedOffline(benchmark::State& state)
{
    if (!Ready(state, false))
        return;
    cSystemManager* manager = gStartup->Manager();
    for (auto _ : state) {
        manager->runOffline();
        if (!SpinUntil(Connected, 120000)) {
            state.SkipWithError("offline connection did not complete");
            return;
        }
        Settle(2000);
    }
    Report(state, "connected offline");
    gConnectedResident = Resident();
    ReportIdle(state, "connected, Status");
}

void BM_FrameTime(benchmark::State& state)
{
    if (!Ready(state))
        return;
    QQuickWindow* window = MainWindow();
    std::vector<double> times;
    for (auto _ : state) {
        for (int i = 0; i < 9; ++i) {
            times.push_back(FrameAfter(window, [] {}));
            Settle(20);
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["frame_ms"] = times[times.size() / 2];
    fprintf(stderr, "%-18s %.1f ms (median of %zu)\n", "frame, no change", times[times.size() / 2], times.size());
}

void BM_FirstShows(benchmark::State& state)
{
    if (!Ready(state))
        return;
    QQuickWindow* window = MainWindow();
    double worst = 0;
    QString worstStep;
    for (auto _ : state) {
        WalkEveryPage(window, [window, &worst, &worstStep](const QString& step, const std::function<void()>& show) {
            const double before = Resident();
            const double ms = FrameAfter(window, show);
            fprintf(stderr, "  first show %-28s %7.1f ms  %+6.1f MB\n", qPrintable(step), ms, Resident() - before);
            if (ms > worst) {
                worst = ms;
                worstStep = step;
            }
            Settle();
        });
    }
    state.counters["worst_ms"] = worst;
    fprintf(stderr, "%-18s worst %.1f ms (%s)\n", "first shows", worst, qPrintable(worstStep));
}

void BM_AfterEveryPage(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state) {
        ShowHostlessPages();
        ShowStatus(MainWindow());
        Settle(2000);
    }
    Report(state, "after every page");
    gFirstRoundResident = Resident();
    state.counters["above_connected_MB"] = gFirstRoundResident - gConnectedResident;
    ReportIdle(state, "after every page");
}

void BM_InputsList(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state) {
        ShowInputsList(MainWindow());
        Settle(1000);
    }
    ReportIdle(state, "inputs list");
    ShowStatus(MainWindow());
    Settle(500);
}

void BM_FiveRounds(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state) {
        // The second round names where the resident set still grows by
        // more than 2 MB: in a step, or between it and the one before (a
        // pop-up's closing, a list left).
        double last = Resident();
        QString previous = QStringLiteral("start");
        WalkEveryPage(MainWindow(), [&last, &previous](const QString& step, const std::function<void()>& show) {
            const double before = Resident();
            if (before - last > 2.0)
                fprintf(stderr, "  second round after %-20s %+6.1f MB\n", qPrintable(previous), before - last);
            SettleVisitor(step, show);
            if (Resident() - before > 2.0)
                fprintf(stderr, "  second round %-26s %+6.1f MB\n", qPrintable(step), Resident() - before);
            last = Resident();
            previous = step;
        });
        if (Resident() - last > 2.0)
            fprintf(stderr, "  second round after %-20s %+6.1f MB\n", qPrintable(previous), Resident() - last);
        state.counters["second_round_MB"] = Resident() - gFirstRoundResident;
        fprintf(stderr, "%-18s %.1f MB above the first round\n", "second round", Resident() - gFirstRoundResident);
        for (int round = 3; round <= 5; ++round)
            WalkEveryPage(MainWindow());
        Settle(2000);
    }
    Report(state, "after five rounds");
    state.counters["above_first_round_MB"] = Resident() - gFirstRoundResident;
    fprintf(stderr, "%-18s %.1f MB above the first round\n", "five rounds", Resident() - gFirstRoundResident);
}

void BM_ConfigRestore(benchmark::State& state)
{
    if (!Ready(state))
        return;
    cSystemManager* manager = gStartup->Manager();
    QTemporaryDir folder;
    const QUrl file = QUrl::fromLocalFile(folder.filePath(QStringLiteral("bench.cfg")));
    state.counters["before_MB"] = Resident();
    fprintf(stderr, "%-18s resident %.1f MB\n", "before restore", Resident());
    for (auto _ : state) {
        // The archive's own state, not the busy flag: a save is not busy
        // while it waits for the scenes.
        const auto done = [manager] {
            return !manager->isBusy() && !(manager->ConfigurationArchive() && manager->ConfigurationArchive()->IsRunning());
        };
        QMetaObject::invokeMethod(manager, "writeConfig", Q_ARG(QUrl, file));
        SpinUntil(done, 300000);
        QMetaObject::invokeMethod(manager, "restoreConfig", Q_ARG(QUrl, file));
        SpinUntil(done, 300000);
        Settle(2000);
    }
    Report(state, "after restore");
}

void BM_Disconnected(benchmark::State& state)
{
    if (!Ready(state))
        return;
    cSystemManager* manager = gStartup->Manager();
    for (auto _ : state) {
        manager->disconnectFromUnit();
        SpinUntil([manager] { return !manager->connectedToUnit() && !manager->isBusy(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Settle(2000);
    }
    Report(state, "disconnected");
    state.counters["above_connected_MB"] = Resident() - gConnectedResident;
    ReportIdle(state, "disconnected");
}

BENCHMARK(BM_BeforeConnecting)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectedOffline)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameTime)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstShows)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfterEveryPage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InputsList)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiveRounds)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigRestore)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Disconnected)->Iterations(1)->Unit(benchmark::kMillisecond);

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
        if (gStartup->Manager() && gStartup->Manager()->connectedToUnit()) {
            gStartup->Manager()->disconnectFromUnit();
            SpinUntil([] { return !gStartup->Manager()->connectedToUnit(); });
        }
        if (startup.Engine() && !startup.Engine()->rootObjects().isEmpty())
            QMetaObject::invokeMethod(startup.Engine()->rootObjects().first(), "unloadWindows");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        startup.Shutdown();
    }
    return 0;
}
