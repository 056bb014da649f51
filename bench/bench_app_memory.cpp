// The application's memory at three points of a session, in one run of its
// real start-up and main window ("qrc:/main.qml"):
//   BeforeConnecting  main window shown, no unit;
//   ConnectedOffline  after "Run Offline" connected to the in-process unit;
//   AfterEveryPage    after every tab of the main window, every pop-up it
//                     can open and every page without a host were shown.
// Each reports the resident set (VmRSS) and its peak so far (VmHWM) in MB.
//
// Run it headless the way the application runs there, with a fresh home:
//   HOME=$(mktemp -d) QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software build/bench/bench_app_memory
// (offscreen and software are the defaults when unset). Under Xvfb, set
// QT_QPA_PLATFORM=xcb. For what holds the memory, run it under heaptrack.
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>

namespace {

cSystemStartup* gStartup = nullptr;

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

template <typename tDone>
bool SpinUntil(tDone done, int boundMs = 60000)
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

// Lets the scene graph render what changed.
void Settle(int ms = 100)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QQuickWindow* MainWindow()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->title() == QLatin1String("ZRM System Manager") && window->isVisible())
            return qobject_cast<QQuickWindow*>(window);
    return nullptr;
}

QObject* FindObject(const char* name)
{
    QQuickWindow* window = MainWindow();
    if (!window)
        return nullptr;
    if (QObject* found = window->findChild<QObject*>(QLatin1String(name)))
        return found;
    return window->contentItem()->findChild<QObject*>(QLatin1String(name));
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

void OpenAndClosePopups()
{
    const char* popups[] = {"loginDialog", "updateDialog", "inputStereosPopup", "zonesConfig", "signalGeneratorPopup",
                            "audioSyncPopup", "chromaticPopup", "meteringPopup", "templatePopup"};
    for (const char* name : popups) {
        QObject* popup = FindObject(name);
        if (!popup)
            continue;
        if (qstrcmp(name, "zonesConfig") == 0)
            QMetaObject::invokeMethod(popup, "showZoneConfigPopup");
        else
            QMetaObject::invokeMethod(popup, "open");
        SpinUntil([popup] { return popup->property("opened").toBool(); }, 10000);
        Settle();
        QMetaObject::invokeMethod(popup, "close");
        SpinUntil([popup] { return !popup->property("visible").toBool(); }, 10000);
    }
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
}

void BM_ConnectedOffline(benchmark::State& state)
{
    cSystemManager* manager = gStartup->Manager();
    for (auto _ : state) {
        manager->runOffline();
        if (!SpinUntil([manager] { return manager->connectedToUnit(); })) {
            state.SkipWithError("offline connection did not complete");
            return;
        }
        Settle(500);
    }
    Report(state, "connected offline");
}

void BM_AfterEveryPage(benchmark::State& state)
{
    for (auto _ : state) {
        for (const char* bar : {"mainTabBar", "unitTabBar"}) {
            QObject* tabs = FindObject(bar);
            if (!tabs)
                continue;
            const int count = tabs->property("count").toInt();
            for (int i = 0; i < count; ++i) {
                tabs->setProperty("currentIndex", i);
                Settle();
            }
            tabs->setProperty("currentIndex", 0);
        }
        OpenAndClosePopups();
        ShowHostlessPages();
        Settle(500);
    }
    Report(state, "after every page");
}

BENCHMARK(BM_BeforeConnecting)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectedOffline)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfterEveryPage)->Iterations(1)->Unit(benchmark::kMillisecond);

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
