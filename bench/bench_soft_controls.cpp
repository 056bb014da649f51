// Soft controls on the in-process unit (built once, with the system builder,
// over a scratch data folder).
//
//   GPIPressToMixerMute   a "GPI 01" change delivered to "GPIO Manager",
//                         whose press soft control toggles input 5's mute
//                         through its link; "Mixer" informs a subscriber
//   DirectMixerMute       the same mute written to "Mixer" directly, with
//                         the same subscriber (baseline); reports the ratio
//   IdleTick              one registry tick of the whole unit (baseline)
//   RampingTick           one tick with the 20 MIDI soft controls ramping
//                         levels (ten up and ten down, pairwise on the same
//                         input, so they never stop) and the 10 level-sensing
//                         LEDs fed one meter update each; reports the ratio
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "cConnectionTerminatedBehaviourDelegate.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cRegistryRouter.h"
#include "cSoftControlSetting.h"
#include "cSystemBuilder.h"
#include "controllers/cLevelSensingSoftSwitches.h"
#include "controllers/cMIDISoftControlManager.h"
#include "controllers/cSoftControl.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <memory>

namespace {

using tClock = std::chrono::steady_clock;

class cSink : public cNetObject
{
public:
    cSink() : cNetObject("bench mute sink", 1, false, false) {}
    ~cSink() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod == PARAMETER_BASE)
            ++mCount;
        else
            cNetObject::EntrypointMessage(message);
    }
    long mCount = 0;
};

cNetObject* Find(const char* name)
{
    return gRegistryRouter->FindObjectByName(name);
}

void Drain()
{
    gRegistryRouter->SyscallPoll();
    for (int i = 0; i < 20000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
        gRegistryRouter->SyscallPoll();
    gRegistryRouter->SyscallPoll();
}

void Deliver(const char* object, UWORD method, const UBYTE* bytes, int length)
{
    cTBNetMessage m{UWORD(length)};
    if (length)
        std::memcpy(m.GetDataBuffer(), bytes, size_t(length));
    m.mConnectionId = 0;
    m.mDestination = Find(object)->GetHandle();
    m.mSource = 0x7777;
    m.mMethod = method;
    gRegistryRouter->PostLocalMessage(m);
    gRegistryRouter->SyscallPoll();
}

void DeliverSetting(const char* object, UWORD method, const cSoftControlSetting& setting)
{
    cTBNetMessage m;
    setting.SetLengthAndPackMessage(m);
    Deliver(object, method, m.GetDataBuffer(), m.GetLength());
}

void Subscribe(const char* object, UWORD parameter, cNetObject& subscriber)
{
    QueueParameterLink(object, parameter, subscriber.GetName(), PARAMETER_BASE, false, false, false);
    Drain();
}

struct sUnit {
    QTemporaryDir mData;
    std::unique_ptr<cKVBox> mBox;
    std::unique_ptr<cSink> mSink;
    double mDirectSeconds = 0;
    double mIdleSeconds = 0;

    sUnit()
    {
        cFileLocations::SetUnitDataRoot(mData.path());
        cKVBox::SetTCPMIDIPorts(0, 0);
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
        SyscallMessagesPollLock();
        mBox.reset(new cKVBox(nullptr));
        Drain();
        mSink.reset(new cSink());
        Subscribe("Mixer", 0x7084, *mSink);
        cSoftControlSetting toggle;
        toggle.SetMuteData(cSoftControlSetting::INPUT_MUTE, {4, 0, cSoftControlSetting::TOGGLE, false});
        DeliverSetting("GPIO Manager", 0x1004, toggle);
        for (int i = 0; i < 20; ++i) {
            cSoftControlSetting level;
            level.SetLevelData(i % 2 ? cSoftControlSetting::IP_LEVEL_DOWN : cSoftControlSetting::IP_LEVEL_UP,
                               {UBYTE(i / 2), 0, 0xA000, 0x4000, false});
            DeliverSetting("MIDI Soft Control Manager", UWORD(0x1000 + i), level);
            const UBYTE gain[2] = {0x80, 0x00};
            Deliver("Mixer", UWORD(0x7000 + i / 2), gain, 2);
        }
        Drain();
    }
    ~sUnit()
    {
        mSink.reset();
        mBox.reset();
        Drain();
        SyscallMessagesPollUnLock();
        UninitialiseSyscall();
    }
};

sUnit& Unit()
{
    static sUnit unit;
    return unit;
}

double Seconds(tClock::time_point start)
{
    return std::chrono::duration<double>(tClock::now() - start).count();
}

void BM_DirectMixerMute(benchmark::State& state)
{
    sUnit& unit = Unit();
    UBYTE mute = 0;
    const long before = unit.mSink->mCount;
    const tClock::time_point start = tClock::now();
    for (auto _ : state) {
        mute ^= 1;
        Deliver("Mixer", 0x7084, &mute, 1);
    }
    unit.mDirectSeconds = Seconds(start) / double(state.iterations());
    state.counters["informs"] = double(unit.mSink->mCount - before) / double(state.iterations());
}

void BM_GPIPressToMixerMute(benchmark::State& state)
{
    sUnit& unit = Unit();
    const long before = unit.mSink->mCount;
    const UBYTE active = 1;
    const UBYTE inactive = 0;
    const tClock::time_point start = tClock::now();
    for (auto _ : state) {
        // A press toggles the mute; the release does nothing but is part
        // of every change the input object reports.
        Deliver("GPIO Manager", 0x1000, &active, 1);
        Deliver("GPIO Manager", 0x1000, &inactive, 1);
    }
    const double perPress = Seconds(start) / double(state.iterations());
    state.counters["informs"] = double(unit.mSink->mCount - before) / double(state.iterations());
    if (unit.mDirectSeconds > 0)
        state.counters["ratio_to_direct"] = perPress / unit.mDirectSeconds;
}

void Tick()
{
    gRegistryRouter->RegistryTick();
    gRegistryRouter->SyscallPoll();
}

void BM_IdleTick(benchmark::State& state)
{
    sUnit& unit = Unit();
    const tClock::time_point start = tClock::now();
    for (auto _ : state)
        Tick();
    unit.mIdleSeconds = Seconds(start) / double(state.iterations());
}

void BM_RampingTick(benchmark::State& state)
{
    sUnit& unit = Unit();
    auto* bank = static_cast<cMIDISoftControlManager*>(Find("MIDI Soft Control Manager"));
    auto* sensing = static_cast<cLevelSensingSoftSwitches*>(Find("level Sensing Soft Switch Manager"));
    for (int i = 0; i < 20; ++i)
        bank->MIDISoftControlRxed(UBYTE(i));
    gRegistryRouter->SyscallPoll();
    std::vector<UWORD> leds;
    for (int i = 0; i < 10; ++i)
        if (cNetObject* led = sensing->GetObject(cLevelSensingSoftSwitches::SENSING_TABLE, i))
            leds.push_back(led->GetHandle());
    cTBNetMessage meter{2};
    meter.SetDataBufferSWORD(SWORD(-10 * 256), 0);
    meter.mConnectionId = 0;
    meter.mSource = 0x7777;
    meter.mMethod = PARAMETER_BASE + 1;
    const tClock::time_point start = tClock::now();
    for (auto _ : state) {
        for (UWORD handle : leds) {
            meter.mDestination = handle;
            gRegistryRouter->PostLocalMessage(meter);
        }
        Tick();
    }
    const double perTick = Seconds(start) / double(state.iterations());
    state.counters["leds"] = double(leds.size());
    if (unit.mIdleSeconds > 0)
        state.counters["ratio_to_idle"] = perTick / unit.mIdleSeconds;
}

} // namespace

// Baselines first: each pair's second benchmark reports its ratio to them.
BENCHMARK(BM_DirectMixerMute)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GPIPressToMixerMute)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RampingTick)->Unit(benchmark::kMicrosecond);

// The network connection singleton made by InitialiseSyscall belongs to the
// application's main thread: there has to be one.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
