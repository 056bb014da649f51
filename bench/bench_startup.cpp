// The application's start-up and offline connection, headless (offscreen
// with the software renderer), in one program run:
// - StartupToRootObject: the start-up steps from the application object to
//   the main window's root object, once (the process-wide runtime can be
//   made only once);
// - WindowToRootObject: loading the main window on a fresh engine set up as
//   start-up does, against a bare Material ApplicationWindow on a fresh
//   engine with the same Qt set-up; reports both and their ratio;
// - OfflineConnect: runOffline until the manager reports connectedToUnit;
// - OfflineDisconnect: disconnectFromUnit until the connection's objects
//   are deleted.
#include "cFileLocations.h"
#include "cKVBox.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace
{
cSystemStartup* gStartup = nullptr;
QTemporaryDir* gScratch = nullptr;

const char* const BARE_WINDOW = "import QtQuick 2.15\n"
                                "import QtQuick.Controls 2.15\n"
                                "ApplicationWindow { visible: true; width: 1280; height: 800 }\n";

double Seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) * 1e-9;
}

// Runs the event loop until done() or the bound; false on the bound.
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

bool gStarted = false;

void EnsureStarted()
{
    if (gStarted)
        return;
    gStarted = true;
    gStartup->Start();
}

void BM_StartupToRootObject(benchmark::State& state)
{
    if (gStarted) {
        state.SkipWithError("start-up ran already");
        return;
    }
    for (auto _ : state) {
        gStarted = true;
        QElapsedTimer timer;
        timer.start();
        gStartup->Start();
        const bool loaded = gStartup->LoadMainWindow();
        state.SetIterationTime(Seconds(timer));
        if (!loaded)
            state.SkipWithError("main window gave no root object");
    }
}
BENCHMARK(BM_StartupToRootObject)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WindowToRootObject(benchmark::State& state)
{
    const QString barePath = gScratch->filePath("Bare.qml");
    QFile bare(barePath);
    if (!bare.open(QIODevice::WriteOnly) || bare.write(BARE_WINDOW) < 0) {
        state.SkipWithError("cannot write the bare window");
        return;
    }
    bare.close();
    EnsureStarted();
    double bareSeconds = 0;
    double mainSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            QQmlApplicationEngine engine;
            engine.load(QUrl::fromLocalFile(barePath));
            if (engine.rootObjects().isEmpty())
                state.SkipWithError("bare window gave no root object");
        }
        const double bareIteration = Seconds(timer);
        timer.restart();
        {
            QQmlApplicationEngine engine;
            gStartup->SetUpEngine(engine);
            engine.load(QUrl(QString::fromLatin1(cSystemStartup::MAIN_QML)));
            if (engine.rootObjects().isEmpty())
                state.SkipWithError("main window gave no root object");
        }
        const double mainIteration = Seconds(timer);
        bareSeconds += bareIteration;
        mainSeconds += mainIteration;
        state.SetIterationTime(mainIteration);
    }
    const double n = double(state.iterations());
    state.counters["bare_ms"] = bareSeconds / n * 1e3;
    state.counters["main_ms"] = mainSeconds / n * 1e3;
    state.counters["main_per_bare"] = bareSeconds > 0 ? mainSeconds / bareSeconds : 0;
}
BENCHMARK(BM_WindowToRootObject)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OfflineConnectAndDisconnect(benchmark::State& state)
{
    EnsureStarted();
    cSystemManager* manager = gStartup->Manager();
    double connectSeconds = 0;
    double disconnectSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        manager->runOffline();
        if (!SpinUntil([manager]() { return manager->connectedToUnit(); })) {
            state.SkipWithError("offline connection did not complete");
            return;
        }
        const double connect = Seconds(timer);
        timer.restart();
        manager->disconnectFromUnit();
        SpinUntil([manager]() { return manager->ConnectionState() == cSystemManager::NOT_CONNECTED; });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double disconnect = Seconds(timer);
        connectSeconds += connect;
        disconnectSeconds += disconnect;
        state.SetIterationTime(connect + disconnect);
    }
    const double n = double(state.iterations());
    state.counters["connect_ms"] = connectSeconds / n * 1e3;
    state.counters["teardown_ms"] = disconnectSeconds / n * 1e3;
}
BENCHMARK(BM_OfflineConnectAndDisconnect)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // Headless, as the application's tests run it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QTemporaryDir scratch;
    gScratch = &scratch;
    // The in-process unit's data goes to the scratch folder, not the
    // user's own.
    cFileLocations::SetUnitDataRoot(scratch.filePath("UnitData"));
    cKVBox::SetTCPMIDIPorts(0, 0);
    cSystemStartup startup;
    gStartup = &startup;
    startup.PrepareApplication();
    int exitCode = 0;
    {
        QApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            exitCode = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        startup.Shutdown();
    }
    gStartup = nullptr;
    return exitCode;
}
