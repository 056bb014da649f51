// Price of one group-level change on a full matrix: 64 zones, every input
// assigned to group 0, all 4096 crosspoints on. Each change recomputes 64
// total input levels, 4096 crosspoints (total and final gain, each final
// gain handed to the driver, which drops it without a device) and 64 mixes.
//
//   MixerGroupChange/NoSubscriber     the "Mixer" object, nobody subscribed
//   MixerGroupChange/RawGainSubscriber one object subscribed to every final
//                                     crosspoint gain; the 4096 informs are
//                                     delivered inside the timing
//   PlainArrays                       the same gains computed in plain arrays
//                                     without the object network
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "audio/cFPGAMixProc.h"
#include "audio/cFPGAMixer.h"
#include "audio/cMixer.h"
#include "audio/cMixerDriver.h"
#include "audio/cUSBManager.h"
#include "cConnectionTerminatedBehaviourDelegate.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

// Counts the informs that reach PARAMETER_BASE. Every other message goes on to cNetObject, so the
// base protocol still works. Unregister is called in this destructor, while the override of
// EntrypointMessage is still in place.
class cCountingObject : public cNetObject
{
public:
    cCountingObject() : cNetObject("bench raw gain sink", 1, false, false) {}
    ~cCountingObject() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod == PARAMETER_BASE)
            ++mCount;
        else
            cNetObject::EntrypointMessage(message);
    }
    long mCount = 0;
};

// Members are destroyed in reverse order of declaration, so mDir, which holds the storage file,
// outlives everything built on it. mMixer is borrowed from mDriver and is valid only while mDriver
// lives.
struct sBench {
    QTemporaryDir mDir;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    cMixerConfiguration mConfiguration;
    std::unique_ptr<cUSBManager> mUSB;
    std::unique_ptr<cUSBDriverFDSP> mFDSP;
    std::unique_ptr<cFPGAMixer> mFPGAMixer;
    std::unique_ptr<cFPGAMixProc> mMixProc;
    std::unique_ptr<cMixerDriver> mDriver;
    std::unique_ptr<cCountingObject> mSink;
    cMixer* mMixer = nullptr;
    // Two bytes of payload for one UWORD level. The message is kept as a member so that the timed
    // loop rewrites only the level and builds no message.
    cTBNetMessage mChange{2};

    explicit sBench(bool subscribe)
    {
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mStorage.reset(new cNonVolatileStorageManager(mDir.filePath("nv"), 1 << 20, true, true));
        *mConfiguration.mNumberOfZones = 64;
        mUSB.reset(new cUSBManager(nullptr, "Version 1.1", nullptr));
        mFDSP.reset(new cUSBDriverFDSP(mUSB.get()));
        mFPGAMixer.reset(new cFPGAMixer(mFDSP.get()));
        mMixProc.reset(new cFPGAMixProc(mFDSP.get()));
        mDriver.reset(new cMixerDriver(*mStorage, mFPGAMixer.get(), mMixProc.get(), mConfiguration));
        mMixer = mDriver->GetMixer();
        // Crosspoint parameters run input by input, 64 to a row: input 1, mix 2 has its level at
        // 0x2000 + 66 = 0x2042 and its on switch at 0x5042. Group assignments have a stride of 32
        // per input, so 0x72A0 + i * 32 is group 0 of input i.
        for (int i = 0; i < 64; ++i) {
            Write(UWORD(0x7000 + i), 2, 0x8000);
            Write(UWORD(0x72A0 + i * 32), 1, 1);
            for (int m = 0; m < 64; ++m) {
                Write(UWORD(0x2000 + i * 64 + m), 2, 0x8000);
                Write(UWORD(0x5000 + i * 64 + m), 1, 1);
            }
        }
        for (int m = 0; m < 64; ++m)
            Write(UWORD(0x7100 + m), 2, 0x8000);
        // Bytes 4 and 5 of the link name the method the subscriber receives, bytes 6 and 7 the
        // mixer parameter that is watched. All 4096 links use the same receiving method, so a
        // single counter covers parameters 0x1000 to 0x1FFF.
        if (subscribe) {
            mSink.reset(new cCountingObject);
            for (int x = 0; x < 4096; ++x) {
                cTBNetMessage link(LINK_PAYLOAD_LENGTH);
                link.SetDataBufferUWORD(0, 0);
                link.SetDataBufferUWORD(mSink->GetHandle(), 2);
                link.SetDataBufferUWORD(PARAMETER_BASE, 4);
                link.SetDataBufferUWORD(UWORD(0x1000 + x), 6);
                link.SetDataBufferUBYTE(0, 8);
                link.SetDataBufferUBYTE(0, 9);
                link.mConnectionId = 0;
                link.mDestination = mMixer->GetHandle();
                link.mSource = mSink->GetHandle();
                link.mMethod = M_OBJECT_ADD_TO_INFORM_LIST;
                gRegistryRouter->PostLocalMessage(link);
            }
        }
        // The links were only posted; this poll handles them before the timing starts.
        gRegistryRouter->SyscallPoll();
        mChange.mConnectionId = 0;
        mChange.mDestination = mMixer->GetHandle();
        mChange.mSource = INVALID_HANDLE;
        mChange.mMethod = 0x7240;
    }
    ~sBench()
    {
        // The driver goes first because it was built on the storage and on both FPGA objects. The
        // sink must unregister before UninitialiseSyscall, and the poll between them handles
        // messages still queued. The remaining members are destroyed after this body, so after
        // UninitialiseSyscall.
        mDriver.reset();
        mSink.reset();
        gRegistryRouter->SyscallPoll();
        UninitialiseSyscall();
    }
    // Calls the mixer directly, past the router's queue, so no destination is set. A length of 2
    // sends the whole UWORD; any other length sends only the low byte, as the on switches need.
    void Write(UWORD method, int length, UWORD value)
    {
        cTBNetMessage m{UWORD(length)};
        if (length == 2)
            m.SetDataBufferUWORD(value, 0);
        else
            m.SetDataBufferUBYTE(UBYTE(value), 0);
        m.mConnectionId = 0;
        m.mSource = INVALID_HANDLE;
        m.mMethod = method;
        mMixer->EntrypointMessage(m);
    }
};

void MixerGroupChange(benchmark::State& state)
{
    const bool subscribe = state.range(0) != 0;
    sBench b(subscribe);
    UWORD level = 0x8000;
    for (auto _ : state) {
        // Each write differs from the one before it, starting with 0x7F00. The step of 0x100 is
        // 256 units to the dB.
        level = level == 0x8000 ? 0x7F00 : 0x8000; // 0 dB and -1 dB in turn
        b.mChange.SetDataBufferUWORD(level, 0);
        b.mMixer->EntrypointMessage(b.mChange);
        gRegistryRouter->SyscallPoll(); // deliver the informs
    }
    // The count is not reset after the setup, so it is tested as a lower bound: 10 iterations need
    // at least 40960 informs.
    if (subscribe && b.mSink->mCount < long(state.iterations()) * 4096)
        state.SkipWithError("informs lost");
    benchmark::DoNotOptimize(b.mMixer->GetRawGain(63, 63));
}
BENCHMARK(MixerGroupChange)->ArgName("RawGainSubscriber")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Takes an int so that a sum of two gains is clamped before it is narrowed: 20000 + 20000 gives
// 32767 and does not wrap to a negative gain.
inline SWORD Saturate(int v)
{
    return SWORD(v <= GAIN_OFF ? GAIN_OFF : std::min(v, 32767));
}

// The same arithmetic on bare arrays: mono inputs into mono zones, one
// group on every input, mixes with no group.
void PlainArrays(benchmark::State& state)
{
    static SWORD inputLevel[64], send[64][64], mixLevel[64], totalInput[64], totalMatrix[64][64], raw[64][64],
        totalMix[64], mixGain[64];
    static bool on[64][64], mute[64], xmute[64][64], groupOfInput[64][32], groupMute[32];
    static SWORD groupLevel[32];
    // The arrays are static and the library may call this function several times while it settles
    // the iteration count, so the starting values are set on each call.
    std::fill(&inputLevel[0], &inputLevel[0] + 64, SWORD(0));
    std::fill(&send[0][0], &send[0][0] + 4096, SWORD(0));
    std::fill(&on[0][0], &on[0][0] + 4096, true);
    for (auto& g : groupOfInput)
        g[0] = true;
    SWORD level = 0;
    for (auto _ : state) {
        // Levels here are signed with 0 dB at 0, so -256 is the same -1 dB step as 0x7F00 in the
        // message.
        level = level == 0 ? SWORD(-256) : SWORD(0);
        groupLevel[0] = level;
        for (int i = 0; i < 64; ++i) {
            int sum = inputLevel[i];
            bool off = mute[i] || inputLevel[i] <= GAIN_OFF;
            // Off is absorbing: the first muted or off group ends the search and the sum is
            // dropped. With GAIN_OFF below -256, an input at 0 in group 0 at -256 gets a total of
            // -256.
            for (int g = 0; g < 32 && !off; ++g)
                if (groupOfInput[i][g]) {
                    off = groupMute[g] || groupLevel[g] <= GAIN_OFF;
                    sum += groupLevel[g];
                }
            totalInput[i] = off ? SWORD(GAIN_OFF) : Saturate(sum);
        }
        for (int i = 0; i < 64; ++i)
            for (int m = 0; m < 64; ++m) {
                totalMatrix[i][m] = send[i][m] <= GAIN_OFF ? SWORD(GAIN_OFF) : send[i][m];
                // An off term must switch the crosspoint off here, since adding GAIN_OFF to a
                // positive gain would give a level above off.
                const bool off = !on[i][m] || xmute[i][m] || mute[i] || totalMatrix[i][m] <= GAIN_OFF
                                 || totalInput[i] <= GAIN_OFF;
                raw[i][m] = off ? SWORD(GAIN_OFF) : Saturate(totalMatrix[i][m] + totalInput[i]);
            }
        // No mix depends on the group level; the pass is there to match the 64 mixes in the
        // mixer's work.
        for (int m = 0; m < 64; ++m) {
            totalMix[m] = mixLevel[m];
            mixGain[m] = totalMix[m];
        }
        // The results are never read, so these calls keep the compiler from dropping the stores or
        // merging them across iterations.
        benchmark::DoNotOptimize(raw);
        benchmark::DoNotOptimize(mixGain);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlainArrays)->Unit(benchmark::kMicrosecond);

} // namespace

// The object network's singletons belong to the application's main thread.
int main(int argc, char** argv)
{
    // Outlives every sBench, as each one is built and destroyed inside RunSpecifiedBenchmarks.
    // Neither benchmark asks for threads, so both run on this one.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
