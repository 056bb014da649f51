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

#include "Syscall.h"
#include "cNetObject.h"
#include "cRegistryRouter.h"
#include "controllers/cLCDScreenNetObject.h"
#include "controllers/cQtSignalSlotLCDScreenDriver.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <array>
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

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    Q_INIT_RESOURCE(main);
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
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
    benchmark::Shutdown();
    return 0;
}
