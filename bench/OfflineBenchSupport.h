#pragma once
// Benchmarks that run on the offline application: the start-up, the
// in-process unit and the manager's backends, with waits bounded so that a
// stalled unit ends the run instead of hanging it.

#include "Syscall.h"
#include "cSystemBuilder.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QVector>

#include <cstdlib>
#include <functional>

namespace nOfflineBench {

inline cSystemStartup*& StartupSlot()
{
    static cSystemStartup* startup = nullptr;
    return startup;
}

// The running start-up's manager; null outside RunOffline.
inline cSystemManager* Manager()
{
    return StartupSlot() ? StartupSlot()->Manager() : nullptr;
}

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

// The system builder has made every link queued so far.
inline bool BuilderIdle()
{
    cSyscallPollLocker lock;
    return gSystemBuilder && gSystemBuilder->GetNumberOfQueuedCommands() == 0 && !gSystemBuilder->IsBusy();
}

// Connected, not busy, and whatever the benchmark needs of the manager.
inline bool Connected(const std::function<bool(cSystemManager&)>& ready)
{
    cSystemManager* manager = Manager();
    return manager && manager->connectedToUnit() && !manager->isBusy() && (!ready || ready(*manager));
}

// The given number of mono zones and mono inputs, so that every channel has
// its own row.
inline void MonoChannels(cSystemManager& manager, int channels)
{
    manager.setZonesConfig(channels, QVector<bool>(channels / 2, false).toList(), QVector<int>(channels, 0).toList());
    SpinUntil([&manager, channels] { return manager.numberOfZones() == channels && !manager.isBusy(); });
    for (int pair = 0; pair < channels / 2; ++pair)
        manager.InputStereoChanged(pair, false);
}

// main() of such a benchmark: runs offline, waits until ready, prepares,
// waits for the builder, runs the registered benchmarks and disconnects.
inline int RunOffline(int argc, char** argv, const std::function<bool(cSystemManager&)>& ready,
                      const std::function<void(cSystemManager&)>& prepare = {})
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    cSystemStartup startup;
    StartupSlot() = &startup;
    startup.PrepareApplication();
    {
        QGuiApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        startup.Start();
        cSystemManager* manager = startup.Manager();
        if (manager) {
            manager->runOffline();
            SpinUntil([&ready] { return Connected(ready); });
            if (prepare)
                prepare(*manager);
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
    StartupSlot() = nullptr;
    return 0;
}

} // namespace nOfflineBench
