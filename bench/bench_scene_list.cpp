// Price of filling the scene list after connecting, on the whole in-process
// unit configured for 64 zones: the backend is made, finds its four unit
// objects and fetches the 500 scene headers one request at a time (each a
// 326-byte answer), until every header is current. The baseline is 500
// bare round trips of a 2-byte request and a 2-byte answer between two
// plain net objects on the same registry, one at a time.
//
// Reports milliseconds per fill for both and their ratio.

#include "Syscall.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cMultiUnitFinder.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "scenes/cSceneManagerBackend.h"
#include "shell/cSystemManager.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using tClock = std::chrono::steady_clock;

double Seconds(tClock::time_point start)
{
    return std::chrono::duration<double>(tClock::now() - start).count();
}

// Polls before it tests, so even an empty buffer gets one poll. It returns once no message is
// queued and the system builder, if there is one, is idle. The turn limit stops an endless
// exchange from hanging the run; reaching it is not reported.
void Drain()
{
    for (int i = 0; i < 1000000; ++i) {
        gRegistryRouter->SyscallPoll();
        if (gRegistryRouter->GetNumberOfMessagesInBuffer() == 0 && !(gSystemBuilder && gSystemBuilder->IsBusy()))
            return;
    }
}

// The manager object with the in-process unit's bare object paths.
class cBarePathManager : public cSystemManager
{
public:
    cBarePathManager() : cSystemManager(0) {}
    // Copies the name with no unit prefix. The destination must hold PATH_SIZE bytes; a longer
    // name is cut and still terminated.
    void SetConnectedUnitPath(char* destination, const char* objectName) override
    {
        std::snprintf(destination, PATH_SIZE, "%s", objectName);
    }
};

// Answers every 2-byte request with a 2-byte OK.
class cEcho : public cNetObject
{
public:
    cEcho() : cNetObject("Scene List Bench Echo", 1, false, false) {}
    // Unregisters while the object is still a cEcho; once the base destructor runs, this class's
    // EntrypointMessage can no longer be reached.
    ~cEcho() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        // 260 is the request number shared with cPinger. Other methods go to the base class.
        if (message.mMethod != 260) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        mReply.SetLength(2);
        // Sends the request's word back and swaps the addresses, so the answer goes to whoever
        // asked.
        mReply.SetDataBufferUWORD(message.GetDataBufferUWORD(0), 0);
        mReply.mConnectionId = message.mConnectionId;
        mReply.mDestination = message.mSource;
        mReply.mSource = mHandle;
        mReply.mMethod = M_REPLY_OK;
        SyscallSendMessage(mReply);
    }
    cTBNetMessage mReply;
};

// Sends the next request when the answer to the last arrives.
class cPinger : public cNetObject
{
public:
    cPinger() : cNetObject("Scene List Bench Pinger", 1, false, false) {}
    ~cPinger() override { Unregister(); }
    // Sends only the first request. Each answer triggers the next, so the caller has to deliver
    // messages until the chain ends.
    void Start(UWORD echo, int count)
    {
        mEcho = echo;
        mLeft = count;
        Next();
    }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod != M_REPLY_OK) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        // Only an answer of the echo's length moves the chain on; an OK of another length is
        // dropped here.
        if (message.GetLength() == 2)
            Next();
    }
    int mLeft = 0;

private:
    // Counts down before sending: a count of 3 sends the words 2, 1 and 0, and the third answer
    // finds nothing left and ends the chain.
    void Next()
    {
        if (mLeft == 0)
            return;
        --mLeft;
        mRequest.SetLength(2);
        mRequest.SetDataBufferUWORD(UWORD(mLeft), 0);
        mRequest.mConnectionId = LOCAL_CONNECTION;
        mRequest.mDestination = mEcho;
        mRequest.mSource = mHandle;
        mRequest.mMethod = 260;
        SyscallSendMessage(mRequest);
    }
    UWORD mEcho = INVALID_HANDLE;
    cTBNetMessage mRequest;
};

struct sUnit {
    sUnit()
    {
        // Comes before the unit is built, so its data root is already the temporary directory when
        // the unit's objects are made.
        cFileLocations::SetUnitDataRoot(mDir.path());
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
        // Held until the end of the destructor, and so across all the runs.
        SyscallMessagesPollLock();
        gMultiUnitFinder = new cMultiUnitFinder(nullptr, 0, 0, false);
        mBox.reset(new cKVBox(nullptr));
        Drain();
        // 64 zones.
        cTBNetMessage configuration(98);
        // Everything is zeroed first, so only the first and the last of the 98 bytes carry a
        // value.
        std::memset(configuration.GetDataBuffer(), 0, 98);
        configuration.SetDataBufferUBYTE(64, 0);
        configuration.SetDataBufferUBYTE(1, 97);
        configuration.mConnectionId = LOCAL_CONNECTION;
        configuration.mDestination = gRegistryRouter->FindObjectByName("Mixer Configuration")->GetHandle();
        configuration.mSource = INVALID_HANDLE;
        configuration.mMethod = PARAMETER_BASE;
        gRegistryRouter->PostLocalMessage(configuration);
        Drain();
        mManager.reset(new cBarePathManager);
        mEcho.reset(new cEcho);
        mPinger.reset(new cPinger);
    }
    // Resets the members by hand because they would otherwise be destroyed after this body, when
    // the finder is gone and the poll lock released. The drain delivers what the teardown left
    // queued while the finder still exists.
    ~sUnit()
    {
        mPinger.reset();
        mEcho.reset();
        mManager.reset();
        mBox.reset();
        Drain();
        delete gMultiUnitFinder;
        gMultiUnitFinder = nullptr;
        SyscallMessagesPollUnLock();
    }

    QTemporaryDir mDir;
    std::unique_ptr<cKVBox> mBox;
    std::unique_ptr<cBarePathManager> mManager;
    std::unique_ptr<cEcho> mEcho;
    std::unique_ptr<cPinger> mPinger;
};

// Built on the first call, which comes from a benchmark and so after main has made the
// application. Later calls return the same unit, so the setup is paid once.
sUnit& Unit()
{
    static sUnit unit;
    return unit;
}

// Each pass is one full chain of NUMBER_OF_SCENES round trips, started here and run to its end by
// Drain. 20 iterations make 10,000 round trips.
double Baseline(int iterations)
{
    sUnit& unit = Unit();
    const auto start = tClock::now();
    for (int i = 0; i < iterations; ++i) {
        unit.mPinger->Start(unit.mEcho->GetHandle(), cSceneManagerBackend::NUMBER_OF_SCENES);
        Drain();
    }
    return Seconds(start);
}

void BM_SceneListFill(benchmark::State& state)
{
    sUnit& unit = Unit();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = tClock::now();
        // The timed part is the backend's construction and the delivery of all the traffic that
        // follows from it.
        auto* backend = new cSceneManagerBackend(*unit.mManager);
        Drain();
        seconds += Seconds(start);
        // A fill counts only if every header is current and no request is still open.
        if (backend->CurrentHeaders() != cSceneManagerBackend::NUMBER_OF_SCENES || backend->ActiveRequest() != 0)
            state.SkipWithError("the scene list did not fill");
        delete backend;
        // Clears what the deletion queued, outside the timing, so the next fill does not pay for
        // it.
        Drain();
    }
    const double n = double(state.iterations());
    // Runs as many passes as there were fills, so the two totals can be divided directly.
    const double baseline = Baseline(int(state.iterations()));
    state.counters["fill_ms"] = seconds / n * 1e3;
    state.counters["baseline_ms"] = baseline / n * 1e3;
    state.counters["ratio"] = baseline > 0 ? seconds / baseline : 0;
}

} // namespace

BENCHMARK(BM_SceneListFill)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    // Has to be set before the application object, whose constructor picks the platform plugin;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
