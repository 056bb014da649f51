// A wall controller coming up on the in-process unit, against plain links.
//
// The device is a `zrm-host emulate-controller` child (a WC6) on
// 127.0.0.2 at a free port; the unit (with its syscall thread, the real
// connection table and the system builder) points its outgoing TBNet port
// at it. Ticks are posted by the benchmark as fast as the unit takes them,
// so the two reconnect countdowns (the address is probed first) cost only
// the time the unit takes to run them.
//
//   WC6TargetToLastSync  "IP Controller Holder" 0x1000 = "127.0.0.2" until
//                        the slot has read the device and the system
//                        builder has made (and synchronised) every link of
//                        the slot; counters: links made, ticks run
//   PlainLinks           as many synchronised links, each from a bare local
//                        object to a parameter of one of the device's
//                        objects, over the same loopback connection
//                        (baseline); reports the ratio
//
// The closing note prints both figures and the link count.
#include "Syscall.h"
#include "cConnectionTerminatedBehaviourDelegate.h"
#include "cEventLogger.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cNetworkConnection.h"
#include "cRegistryRouter.h"
#include "cSyscallThread.h"
#include "cSystemBuilder.h"
#include "controllers/cIPCtlrManager.h"
#include "controllers/cIPCtlrManagerHolderBase.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using tClock = std::chrono::steady_clock;
constexpr int WAIT_MS = 60000;
const char* const DEVICE = "127.0.0.2";

class cQuietLogger : public cEventLogger
{
public:
    void EventLoggerReportEvent(const char*) override {}
    void EventLoggerReportNotification(const char*) override {}
    void EventLoggerReportErrorEvent(const char*) override {}
    void EventLoggerReportHistory(const char*) override {}
};

// A bare object with one parameter: a new subscriber gets its 2-byte value,
// as a device object's subscriber does.
class cBareSource : public cNetObject
{
public:
    explicit cBareSource(const std::string& name)
        : cNetObject(name.c_str(), 1, false, false)
    {
    }
    ~cBareSource() override { Unregister(); }
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        if (sourceMethod != PARAMETER_BASE) {
            cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
            return;
        }
        cTBNetMessage m(2);
        m.SetDataBufferUWORD(0x1234, 0);
        m.mConnectionId = connectionId;
        m.mDestination = handle;
        m.mSource = GetHandle();
        m.mMethod = destinationMethod;
        SyscallSendMessage(m);
    }
};

// Counts the ticks the unit has run, so that ticks are posted only as fast
// as they are taken.
class cTickCounter : public cNetObject
{
public:
    cTickCounter()
        : cNetObject("Bench Tick Counter", 0, true, false)
    {
    }
    ~cTickCounter() override { Unregister(); }
    void ActionTick() override { mTicks.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<long> mTicks{0};
};

struct sRig {
    QTemporaryDir mData;
    QTemporaryDir mFirmware;
    QProcess mDevice;
    quint16 mPort = 0;
    cQuietLogger mLogger;
    cNetworkConnection* mNetwork = nullptr;
    cSyscallThread* mSyscall = nullptr;
    std::unique_ptr<cKVBox> mBox;
    cIPCtlrManagerHolderBase* mHolder = nullptr;
    cIPCtlrManager* mManager = nullptr;
    std::vector<std::unique_ptr<cBareSource>> mSources;
    std::unique_ptr<cTickCounter> mCounter;
    long mTicks = 0;

    sRig()
    {
        mDevice.start(ZRM_HOST_PROGRAM, {"emulate-controller", "--type", "1", "--listen", DEVICE, "--port", "0"});
        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        while (mPort == 0 && timer.elapsed() < WAIT_MS && mDevice.state() != QProcess::NotRunning) {
            mDevice.waitForReadyRead(100);
            output += mDevice.readAllStandardOutput();
            for (const QByteArray& line : output.split('\n'))
                if (line.startsWith("READY\t"))
                    mPort = quint16(line.split('\t').value(2).trimmed().toUInt());
        }
        if (mPort == 0)
            return;
        // The device's lines are not read from here on.
        mDevice.setStandardOutputFile(QProcess::nullDevice());

        cFileLocations::SetUnitDataRoot(mData.path());
        cFileLocations::SetPackagedFirmwareDirectory(mFirmware.path());
        cKVBox::SetTCPMIDIPorts(0, 0);
        cEventLogger::SetInstance(&mLogger);
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
        mNetwork = cNetworkConnection::Instance();
        mNetwork->InitialiseLostComms();
        mNetwork->SetUDPBasePort(0);
        mNetwork->SetTCPPort(mPort);
        mSyscall = new cSyscallThread;
        {
            cSyscallPollLocker lock;
            mBox.reset(new cKVBox(nullptr));
            mHolder = dynamic_cast<cIPCtlrManagerHolderBase*>(
                gRegistryRouter->FindObjectByName("IP Controller Holder"));
            mManager = mHolder ? mHolder->GetWallController(IPC_MANAGER_WC6, 0) : nullptr;
            mCounter.reset(new cTickCounter());
        }
        mSyscall->StartSyscall();
        Wait([] { return !gSystemBuilder->IsBusy(); });
        Send(cIPCtlrManagerHolderBase::INHIBIT, QByteArray(1, '\0'));
    }
    ~sRig()
    {
        if (mSyscall) {
            Send(cIPCtlrManagerHolderBase::INHIBIT, QByteArray(1, '\1'));
            delete mSyscall;
            mNetwork->UninitialiseLostComms();
            cNetworkConnection::DeleteInstance();
            {
                cSyscallPollLocker lock;
                mSources.clear();
                mCounter.reset();
                mBox.reset();
            }
            UninitialiseSyscall();
            cEventLogger::SetInstance(nullptr);
        }
        if (mDevice.state() != QProcess::NotRunning) {
            mDevice.kill();
            mDevice.waitForFinished(WAIT_MS);
        }
    }
    bool Ready() const { return mManager != nullptr; }

    void Send(UWORD method, const QByteArray& payload)
    {
        cSyscallPollLocker lock;
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = LOCAL_CONNECTION;
        m.mDestination = mHolder->GetHandle();
        m.mSource = mHolder->GetHandle();
        m.mMethod = method;
        SyscallSendMessage(m);
    }
    // Posts ticks (when asked, the next batch once the last is taken) and
    // runs the main thread's events (the address probe lives there) until
    // done holds under the dispatch lock.
    bool Wait(const std::function<bool()>& done, int ticks = 0)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < WAIT_MS) {
            {
                cSyscallPollLocker lock;
                if (done())
                    return true;
                const int batch = mCounter->mTicks.load(std::memory_order_relaxed) >= mTicks ? ticks : 0;
                for (int i = 0; i < batch; ++i) {
                    cTBNetMessage tick;
                    tick.mConnectionId = LOCAL_CONNECTION;
                    tick.mDestination = REGISTRY_HANDLE;
                    tick.mMethod = M_REG_TICK;
                    SyscallSendMessage(tick);
                }
                mTicks += batch;
            }
            QCoreApplication::processEvents();
            QThread::usleep(100);
        }
        return false;
    }
    ULONG MadeLinks()
    {
        cSyscallPollLocker lock;
        return gSystemBuilder->GetNumberOfMadeLinks();
    }
};

sRig* gRig = nullptr;
double gWC6Seconds = 0;
double gPlainSeconds = 0;
ULONG gLinks = 0;
double gTicks = 0;

void BM_WC6TargetToLastSync(benchmark::State& state)
{
    if (!gRig->Ready()) {
        state.SkipWithError("no emulated device or no unit");
        return;
    }
    cIPCtlrManager* manager = gRig->mManager;
    double seconds = 0;
    ULONG links = 0;
    long ticks = 0;
    for (auto _ : state) {
        const ULONG before = gRig->MadeLinks();
        const long ticksBefore = gRig->mTicks;
        const auto start = tClock::now();
        gRig->Send(0x1000, QByteArray(DEVICE, int(std::strlen(DEVICE)) + 1));
        const bool up = gRig->Wait(
            [&] { return manager->GetMachineState() == 5 && !gSystemBuilder->IsBusy(); }, 10);
        seconds += std::chrono::duration<double>(tClock::now() - start).count();
        if (!up) {
            state.SkipWithError("the slot did not come up");
            return;
        }
        links += gRig->MadeLinks() - before;
        ticks += gRig->mTicks - ticksBefore;
        state.PauseTiming();
        gRig->Send(0x1000, QByteArray(1, '\0'));
        gRig->Wait([&] {
            return manager->GetConnectionState() == IPC_NOT_CONNECTED && !gSystemBuilder->IsBusy();
        });
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    gWC6Seconds = seconds / n;
    gLinks = ULONG(double(links) / n + 0.5);
    gTicks = double(ticks) / n;
    state.counters["links"] = double(gLinks);
    state.counters["ticks"] = gTicks;
    state.counters["ms"] = gWC6Seconds * 1000;
}

void BM_PlainLinks(benchmark::State& state)
{
    if (!gRig->Ready() || gLinks == 0) {
        state.SkipWithError("no link count from the wall controller run");
        return;
    }
    // Destinations: every parameter of the device's objects that takes a
    // value, in turn.
    std::vector<std::pair<std::string, UWORD>> targets;
    auto add = [&](const char* format, int count, int parameters) {
        for (int i = 1; i <= count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, format, DEVICE, i);
            for (int p = 0; p < parameters; ++p)
                targets.emplace_back(name, UWORD(PARAMETER_BASE + p));
        }
    };
    add("%s/IP Controller Soft LED %02d", 19, 1);
    add("%s/IP Controller LCD Screen %02d", 6, 13);
    add("%s/IP Controller Latching Switch Control %02d", 6, 1);
    add("%s/IP Controller Continuous Ctlr %02d", 12, 3);
    {
        cSyscallPollLocker lock;
        while (gRig->mSources.size() < gLinks)
            gRig->mSources.emplace_back(
                new cBareSource("Bench Link Source " + std::to_string(gRig->mSources.size() + 1)));
    }
    auto queue = [&](bool remove) {
        cSyscallPollLocker lock;
        for (size_t i = 0; i < gLinks; ++i) {
            const auto& target = targets[i % targets.size()];
            QueueParameterLink(gRig->mSources[i]->GetName(), PARAMETER_BASE, target.first.c_str(), target.second,
                               !remove, remove, false);
        }
    };
    double seconds = 0;
    for (auto _ : state) {
        const ULONG before = gRig->MadeLinks();
        const auto start = tClock::now();
        queue(false);
        const bool made = gRig->Wait([&] {
            return !gSystemBuilder->IsBusy() && gSystemBuilder->GetNumberOfMadeLinks() - before >= gLinks;
        });
        seconds += std::chrono::duration<double>(tClock::now() - start).count();
        if (!made) {
            state.SkipWithError("the links were not made");
            return;
        }
        state.PauseTiming();
        queue(true);
        gRig->Wait([] { return !gSystemBuilder->IsBusy(); });
        state.ResumeTiming();
    }
    gPlainSeconds = seconds / double(state.iterations());
    state.counters["links"] = double(gLinks);
    state.counters["ms"] = gPlainSeconds * 1000;
    if (gPlainSeconds > 0)
        state.counters["wc6_ratio"] = gWC6Seconds / gPlainSeconds;
}

// The wall controller first: the baseline makes as many links as it did.
BENCHMARK(BM_WC6TargetToLastSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlainLinks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

// The network connection singleton belongs to the application's main
// thread, and the address probe runs there.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<UBYTE>("UBYTE");
    benchmark::Initialize(&argc, argv);
    gRig = new sRig;
    benchmark::RunSpecifiedBenchmarks();
    delete gRig;
    printf("\nNote: one WC6 from its target to the last synchronised link: %.1f ms (%lu links, %.0f ticks "
           "run, the address probed first);\n"
           "  as many plain links from bare objects to the device's objects over the same connection: %.1f ms; "
           "WC6/plain %.2f\n",
           gWC6Seconds * 1000, static_cast<unsigned long>(gLinks), gTicks, gPlainSeconds * 1000,
           gPlainSeconds > 0 ? gWC6Seconds / gPlainSeconds : 0.0);
    return 0;
}
