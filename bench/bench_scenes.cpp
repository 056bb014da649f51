// Price of the unit scene manager on the whole in-process unit configured
// for 64 zones, with a recall filter set that keeps nothing safe: a store
// (request 258 until its OK) and two recalls (4098 until idle, 4096 until
// 4099, which runs the undo store first), each against the bare cost of
// what a store must at least do: a memcpy of the L data bytes plus writing
// the 27,249 + L bytes of the scene file.
//
// Each case reports microseconds per operation for both, their ratio, the
// data length L and the look-ups that went to the registry during the
// timed recalls (the handle cache answers the rest).

#include "Syscall.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "scenes/cUnitSceneManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using tClock = std::chrono::steady_clock;

double Seconds(tClock::time_point start)
{
    return std::chrono::duration<double>(tClock::now() - start).count();
}

// Counts the answers and the recall-complete reports it receives.
class cSink : public cNetObject
{
public:
    cSink() : cNetObject("Scene Bench Client", 8, false, false) {}
    ~cSink() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod == M_REPLY_OK)
            ++mOk;
        else if (message.mMethod == M_REPLY_FAIL)
            ++mFail;
        else if (message.mMethod == PARAMETER_BASE + 3)
            ++mComplete;
        else
            cNetObject::EntrypointMessage(message);
    }
    int mOk = 0;
    int mFail = 0;
    int mComplete = 0;
};

void Drain()
{
    for (int i = 0; i < 100000; ++i) {
        gRegistryRouter->SyscallPoll();
        if (gRegistryRouter->GetNumberOfMessagesInBuffer() == 0 && !(gSystemBuilder && gSystemBuilder->IsBusy()))
            return;
    }
}

struct sUnit {
    sUnit()
    {
        cFileLocations::SetUnitDataRoot(mDir.path());
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
        SyscallMessagesPollLock();
        mBox.reset(new cKVBox(nullptr));
        mSink.reset(new cSink());
        Drain();
        QByteArray configuration(98, 0);
        configuration[0] = 64;
        configuration[97] = 1;
        Send(cNetObject_Find("Mixer Configuration"), PARAMETER_BASE, configuration);
        mManager = mBox->GetUnitSceneManager();
        // The client hears 4099 (recall complete) on its own 0x1003.
        QByteArray link(10, 0);
        link[2] = char(mSink->GetHandle() >> 8);
        link[3] = char(mSink->GetHandle() & 0xFF);
        link[4] = char(0x10);
        link[5] = char(0x03);
        link[6] = char(0x10);
        link[7] = char(0x03);
        Send(mManager->GetHandle(), M_OBJECT_ADD_TO_INFORM_LIST, link);
        Send(mManager->GetHandle(), 258, Word(0));
        Send(mManager->GetHandle(), 272, Word(0) + QByteArray(26914, 0));
    }
    ~sUnit()
    {
        mSink.reset();
        mBox.reset();
        Drain();
        SyscallMessagesPollUnLock();
    }
    static UWORD cNetObject_Find(const char* name)
    {
        cNetObject* object = gRegistryRouter->FindObjectByName(name);
        return object ? object->GetHandle() : INVALID_HANDLE;
    }
    static QByteArray Word(UWORD value) { return QByteArray() + char(value >> 8) + char(value & 0xFF); }
    void Send(UWORD to, UWORD method, const QByteArray& payload)
    {
        cTBNetMessage message{UWORD(payload.size())};
        if (!payload.isEmpty())
            std::memcpy(message.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        message.mConnectionId = 0;
        message.mDestination = to;
        message.mSource = mSink->GetHandle();
        message.mMethod = method;
        gRegistryRouter->PostLocalMessage(message);
        Drain();
    }

    QTemporaryDir mDir;
    std::unique_ptr<cKVBox> mBox;
    std::unique_ptr<cSink> mSink;
    cUnitSceneManager* mManager = nullptr;
};

sUnit& Unit()
{
    static sUnit unit;
    return unit;
}

// What a store must at least do: copy L bytes and write the scene file.
double Baseline(ULONG length, int iterations)
{
    const std::vector<char> source(length + 27249, 'x');
    std::vector<char> copy(length);
    const QString path = QDir(Unit().mDir.path()).filePath("baseline.dat");
    const auto start = tClock::now();
    for (int i = 0; i < iterations; ++i) {
        std::memcpy(copy.data(), source.data(), length);
        benchmark::DoNotOptimize(copy.data());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(source.data(), qint64(source.size()));
    }
    return Seconds(start);
}

void Report(benchmark::State& state, double seconds, ULONG registryFinds)
{
    const ULONG length = Unit().mManager->CurrentScene().mData.GetLength();
    const double n = double(state.iterations());
    const double baseline = Baseline(length, int(state.iterations()));
    state.counters["L"] = double(length);
    state.counters["scene_us"] = seconds / n * 1e6;
    state.counters["baseline_us"] = baseline / n * 1e6;
    state.counters["ratio"] = baseline > 0 ? seconds / baseline : 0;
    state.counters["registry_finds"] = double(registryFinds);
}

void BM_Store(benchmark::State& state)
{
    sUnit& unit = Unit();
    const ULONG finds = unit.mManager->GetRegistryFinds();
    double seconds = 0;
    for (auto _ : state) {
        const int ok = unit.mSink->mOk;
        const auto start = tClock::now();
        unit.Send(unit.mManager->GetHandle(), 258, sUnit::Word(0));
        seconds += Seconds(start);
        if (unit.mSink->mOk != ok + 1)
            state.SkipWithError("store did not answer OK");
    }
    Report(state, seconds, unit.mManager->GetRegistryFinds() - finds);
}

void BM_RecallWithoutUndo(benchmark::State& state)
{
    sUnit& unit = Unit();
    unit.Send(unit.mManager->GetHandle(), PARAMETER_BASE + 2, sUnit::Word(0));
    const ULONG finds = unit.mManager->GetRegistryFinds();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = tClock::now();
        unit.Send(unit.mManager->GetHandle(), PARAMETER_BASE + 2, sUnit::Word(0));
        seconds += Seconds(start);
        if (!unit.mManager->IsIdle())
            state.SkipWithError("recall did not end");
    }
    Report(state, seconds, unit.mManager->GetRegistryFinds() - finds);
}

void BM_RecallWithUndo(benchmark::State& state)
{
    sUnit& unit = Unit();
    unit.Send(unit.mManager->GetHandle(), PARAMETER_BASE, sUnit::Word(0));
    const ULONG finds = unit.mManager->GetRegistryFinds();
    double seconds = 0;
    for (auto _ : state) {
        const int complete = unit.mSink->mComplete;
        const auto start = tClock::now();
        unit.Send(unit.mManager->GetHandle(), PARAMETER_BASE, sUnit::Word(0));
        seconds += Seconds(start);
        if (unit.mSink->mComplete == complete)
            state.SkipWithError("recall complete (4099) not informed");
    }
    Report(state, seconds, unit.mManager->GetRegistryFinds() - finds);
}

} // namespace

BENCHMARK(BM_Store)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RecallWithoutUndo)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RecallWithUndo)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
