// The controller simulator's costs.
//
// BM_ScreenUpdates / BM_StoreOnlyScreen: a stream of screen updates as a
// unit's LCD screen manager sends them while a control moves (middle text,
// fader bar, meter bar, pan bar, in turn), 1000 per iteration. The first is
// the simulated screen: the screen net object decodes each message, the
// QML driver hands the value to the GUI thread, stores it and notifies an
// LCDScreen page whose bindings take it. The baseline sends the same
// messages to a net object that only copies each payload into a slot per
// parameter. Both report updates per second (items_per_second); main prints
// the ratio of the two.
//
// BM_OpenWC8Simulator / BM_PlainSwitchLinks: opening a simulated WC8 on the
// in-process unit's "WC8 Manager 01" until every link is made and every
// Sync value has arrived (62 driver objects, 166 links, 119 of them with
// Sync), against making 62 plain switch drivers and 166 Sync links from the
// same manager's parameters. The registry is driven on this thread, as the
// syscall thread would; main prints the ratio of the two.

#include "Syscall.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cNetObject.h"
#include "cQtSwitchDrivers.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "controllers/cIPCSimulatorBackend.h"
#include "controllers/cLCDScreenNetObject.h"
#include "controllers/cQtSignalSlotLCDScreenDriver.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int UPDATES = 1000;

// The message stream: one update per entry, cycling through the four
// parameters a moving control changes.
std::vector<cTBNetMessage> MakeUpdates()
{
    std::vector<cTBNetMessage> updates;
    updates.reserve(UPDATES);
    for (int i = 0; i < UPDATES; ++i) {
        cTBNetMessage message;
        switch (i % 4) {
        case 0: {
            char text[16];
            const int length = std::snprintf(text, sizeof text, "%d.%ddB", -(i % 60), i % 10);
            message.SetLength(UWORD(length + 1));
            std::memcpy(message.GetDataBuffer(), text, size_t(length + 1));
            message.mMethod = 0x1005;
            break;
        }
        case 1:
            message.SetLength(1);
            message.SetDataBufferUBYTE(UBYTE(i % 256), 0);
            message.mMethod = 0x1007;
            break;
        case 2:
            message.SetLength(1);
            message.SetDataBufferUBYTE(UBYTE((i * 7) % 256), 0);
            message.mMethod = 0x1008;
            break;
        default:
            message.SetLength(1);
            message.SetDataBufferSBYTE(static_cast<signed char>(i % 256 - 128), 0);
            message.mMethod = 0x100C;
            break;
        }
        message.mConnectionId = LOCAL_CONNECTION;
        message.mSource = 1;
        updates.push_back(message);
    }
    return updates;
}

// The baseline's net object: keeps the latest payload of each parameter.
class cStoringScreen : public cNetObject
{
public:
    cStoringScreen()
        : cNetObject("Bench Storing Screen", 13, false, false)
    {
    }
    ~cStoringScreen() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod < PARAMETER_BASE || message.mMethod >= PARAMETER_BASE + 13) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        std::string& slot = mStored[message.mMethod - PARAMETER_BASE];
        slot.assign(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength());
    }
    std::array<std::string, 13> mStored;
};

void Deliver(cNetObject& screen, std::vector<cTBNetMessage>& updates)
{
    cSyscallPollLocker lock;
    for (cTBNetMessage& message : updates) {
        message.mDestination = screen.GetHandle();
        screen.EntrypointMessage(message);
    }
}

void BM_ScreenUpdates(benchmark::State& state)
{
    std::vector<cTBNetMessage> updates = MakeUpdates();
    cQtSignalSlotLCDScreenDriver driver("Bench LCD Screen");
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/LCDScreen.qml")));
    std::unique_ptr<QObject> page(component.beginCreate(engine.rootContext()));
    if (!page) {
        state.SkipWithError("LCDScreen did not load");
        return;
    }
    page->setProperty("driver", QVariant::fromValue<QObject*>(&driver));
    component.completeCreate();
    for (auto _ : state) {
        Deliver(*driver.NetObject(), updates);
        // The hand-off to the GUI thread: stored, notified, bound.
        QCoreApplication::sendPostedEvents();
    }
    benchmark::DoNotOptimize(driver.midAreaText2());
    state.SetItemsProcessed(state.iterations() * UPDATES);
}

void BM_StoreOnlyScreen(benchmark::State& state)
{
    std::vector<cTBNetMessage> updates = MakeUpdates();
    cStoringScreen* screen = nullptr;
    {
        cSyscallPollLocker lock;
        screen = new cStoringScreen;
    }
    for (auto _ : state) {
        Deliver(*screen, updates);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * UPDATES);
    cSyscallPollLocker lock;
    delete screen;
}

// The in-process unit the simulator benchmarks link to, made on first use
// and driven on this thread under the dispatch lock.
struct sBenchUnit {
    QTemporaryDir mData;
    std::unique_ptr<cKVBox> mBox;

    sBenchUnit()
    {
        cFileLocations::SetUnitDataRoot(mData.path());
        cKVBox::SetTCPMIDIPorts(0, 0);
        cSyscallPollLocker lock;
        mBox.reset(new cKVBox(nullptr));
        Drain();
    }
    ~sBenchUnit()
    {
        cSyscallPollLocker lock;
        mBox.reset();
        Drain();
    }
    // Delivers what waits until the builder has made every queued link and
    // the Sync values it asked for have arrived.
    static void Drain()
    {
        gRegistryRouter->SyscallPoll();
        for (int i = 0; i < 200000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
            gRegistryRouter->SyscallPoll();
        gRegistryRouter->SyscallPoll();
    }
};

// Made on first use; main deletes it while the application still stands.
std::unique_ptr<sBenchUnit> gBenchUnit;

sBenchUnit& BenchUnit()
{
    if (!gBenchUnit)
        gBenchUnit.reset(new sBenchUnit);
    return *gBenchUnit;
}

std::map<std::string, double> gSecondsPerOpen;

void BM_OpenWC8Simulator(benchmark::State& state)
{
    BenchUnit();
    cSyscallPollLocker lock;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto* sim = new cIPCSimulatorBackend("", "Bench Sim ", nullptr, nSystemManagerControllers::WC_8_TYPE, 0);
        sBenchUnit::Drain();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        sim->DestroyDrivers();
        delete sim;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sBenchUnit::Drain();
        state.ResumeTiming();
    }
    gSecondsPerOpen["simulator"] = seconds / double(state.iterations());
}

void BM_PlainSwitchLinks(benchmark::State& state)
{
    BenchUnit();
    constexpr int DRIVERS = 62;
    constexpr int LINKS = 166;
    constexpr int SYNCED = 119;
    cSyscallPollLocker lock;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<cQtBooleanSwitchDriver*> drivers;
        drivers.reserve(DRIVERS);
        for (int i = 0; i < DRIVERS; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "Bench Plain Switch %02d", i + 1);
            drivers.push_back(new cQtBooleanSwitchDriver(name, 50, true));
        }
        // Synced links from the manager's 23 LED states (which it sends on
        // sync), the others from its 23 switch states.
        for (int k = 0; k < LINKS; ++k) {
            const bool sync = k < SYNCED;
            drivers[size_t(k % DRIVERS)]->Link("WC8 Manager 01", UWORD((sync ? 0x101D : 0x1006) + k % 23), 0,
                                               sync ? 1 : 0, false);
        }
        sBenchUnit::Drain();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        for (cQtBooleanSwitchDriver* driver : drivers)
            delete driver;
        sBenchUnit::Drain();
        state.ResumeTiming();
    }
    gSecondsPerOpen["plain"] = seconds / double(state.iterations());
}

// Keeps each run's updates per second for the closing ratio.
class cRateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto items = run.counters.find("items_per_second");
            if (items != run.counters.end())
                mRates[run.benchmark_name()] = items->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> mRates;
};

} // namespace

BENCHMARK(BM_ScreenUpdates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreOnlyScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenWC8Simulator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSwitchLinks)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    Q_INIT_RESOURCE(main);
    // The simulator benchmarks link through the system builder.
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
    benchmark::Initialize(&argc, argv);
    cRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double screen = 0, store = 0;
    for (const auto& rate : reporter.mRates) {
        if (rate.first.rfind("BM_ScreenUpdates", 0) == 0)
            screen = rate.second;
        else if (rate.first.rfind("BM_StoreOnlyScreen", 0) == 0)
            store = rate.second;
    }
    if (screen > 0 && store > 0)
        std::printf("screen updates: %.0f/s shown, %.0f/s stored only; the stored-only object is %.1f times as fast\n",
                    screen, store, store / screen);
    gBenchUnit.reset();
    const double simulator = gSecondsPerOpen["simulator"], plain = gSecondsPerOpen["plain"];
    if (simulator > 0 && plain > 0)
        std::printf("opening a WC8 simulator until every Sync arrived: %.2f ms, plain switch drivers and links: "
                    "%.2f ms; the simulator takes %.1f times as long\n",
                    simulator * 1e3, plain * 1e3, simulator / plain);
    benchmark::Shutdown();
    return 0;
}
