// The automatic mic mixer's engine: one pass as the USB manager runs it on a
// kick (the AMM's USBSetup and USBReturn, then the FDSP batches of the
// output words it queued), with 64 inputs on and canned meter blocks that
// alternate between two level sets, for
//   Nom8x8        8 AMMs of 8 inputs, gated NOM, best mic on
//   GainSharing64 1 AMM of 64 inputs, gain sharing
// against a baseline that does the same arithmetic on plain arrays (meter
// parse, dB lookups, decisions, 64 S3.24 lookups) without hand-over, locks,
// flags or FDSP queue. "ratio" on the engine rows is engine / baseline (the
// baseline's time is measured first, in the same program).
//
// GetDirtyMembers: the time mMembersMutex is held for one pull with every
// group of the source dirty (all flags, all per-input send gains).
#include "Syscall.h"
#include "audio/cFPGAInputProc.h"
#include "audio/cMeterLevelTodBConvertLookup.h"
#include "audio/cUSBDevice.h"
#include "audio/cUSBManager.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "processing/cAutoMicMixer.h"
#include "processing/cCoeffLookup.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr int BLOCK = 386;

// Two canned level sets per block: input i around -20 dB, spread by input
// and set, so decisions and gains move between passes.
struct sCannedBlocks {
    UBYTE mBlocks[2][2][BLOCK] = {};
    sCannedBlocks()
    {
        for (int set = 0; set < 2; ++set)
            for (int b = 0; b < 2; ++b)
                for (int i = 0; i < 64; ++i) {
                    const double db = -20.0 - double((i * 7 + set * 11 + b * 3) % 23);
                    const ULONG raw = ULONG(std::pow(10.0, db / 20.0) * double(0x7FFF)) << 6;
                    UBYTE* v = mBlocks[set][b] + 2 + 6 * i + 3;
                    v[0] = UBYTE(raw >> 16);
                    v[1] = UBYTE(raw >> 8);
                    v[2] = UBYTE(raw);
                }
    }
};
const sCannedBlocks& Canned()
{
    static const sCannedBlocks blocks;
    return blocks;
}

// Answers the version request and the two AMM meter reads from the canned
// blocks (alternating sets per pass); swallows every other packet.
class cBenchDevice : public cUSBDevice
{
public:
    size_t Write(const UBYTE* data, size_t count) override
    {
        if (count == 3 && data[2] == 0x01) {
            static const char version[] = "Version 1.1";
            std::memcpy(mReply, version, sizeof version);
            mReplyLength = sizeof version;
            mReplyAt = 0;
        } else if (count == 400 && data[8] == 0x00 && data[10] == 0x68) {
            const int b = data[12] == 0xE4 ? 0 : 1;
            if (b == 0) {
                mSet ^= 1;
                mReplyLength = 0;
                mReplyAt = 0;
            }
            std::memcpy(mReply + mReplyLength, Canned().mBlocks[mSet][b], BLOCK);
            mReplyLength += BLOCK;
        }
        return count;
    }
    bool Flush() override { return true; }
    size_t Read(UBYTE* data, size_t count) override
    {
        const size_t n = count < mReplyLength - mReplyAt ? count : mReplyLength - mReplyAt;
        std::memcpy(data, mReply + mReplyAt, n);
        mReplyAt += n;
        return n;
    }

private:
    UBYTE mReply[2 * BLOCK] = {};
    size_t mReplyLength = 0;
    size_t mReplyAt = 0;
    int mSet = 0;
};

struct sUnit {
    QTemporaryDir mDir;
    cBenchDevice mDevice;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUSBManager> mUSB;
    std::unique_ptr<cUSBDriverFDSP> mFDSP;
    std::unique_ptr<cFPGAInputProc> mInput;
    cMixerConfiguration mConfiguration;
    std::unique_ptr<cAutoMicMixer> mAMM;

    // amms: 8 (NOM, best mic on) or 1 (gain sharing).
    explicit sUnit(int amms)
    {
        mStorage.reset(new cNonVolatileStorageManager(mDir.filePath("nv"), 1 << 16, true, true));
        mUSB.reset(new cUSBManager("/dev/bench", "Version 1.1", &mDevice));
        mFDSP.reset(new cUSBDriverFDSP(mUSB.get()));
        mInput.reset(new cFPGAInputProc(mFDSP.get()));
        *mConfiguration.mNumberOfZones = 8;
        mAMM.reset(new cAutoMicMixer(*mStorage, mConfiguration, mInput.get(), mUSB.get()));
        Send(UWORD(4161), QByteArray(1, char(amms)));
        QByteArray table(64, '\0');
        for (int s = 0; s < 64; ++s)
            table[s] = char(s); // slot s holds input s; assigning switches it on
        Send(UWORD(4162), table);
        Send(UWORD(4230), QByteArray(1, char(amms == 8 ? 1 : 0)));
        for (int k = 0; k < amms; ++k)
            Send(UWORD(4362 + k), QByteArray(1, char(1)));
        for (int k = 0; k < 4; ++k)
            Pass();
    }
    ~sUnit()
    {
        mAMM.reset();
        mInput.reset();
        mFDSP.reset();
        mUSB.reset();
    }
    void Send(UWORD method, const QByteArray& payload)
    {
        cTBNetMessage m(UWORD(payload.size()));
        std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = 0;
        m.mDestination = mAMM->GetHandle();
        m.mSource = 0x7777;
        m.mMethod = method;
        gRegistryRouter->PostLocalMessage(m);
        gRegistryRouter->SyscallPoll();
    }
    void Pass()
    {
        {
            std::lock_guard<std::recursive_mutex> lock(mUSB->Mutex());
            mAMM->SetKicked(true);
        }
        mUSB->USBStart();
    }
};

// The baseline: the engine's arithmetic on plain arrays.
struct sPlainEngine {
    bool mNOM;
    int mAMMs;
    int mPerAMM;
    int mSet = 0;
    UBYTE mHold[64] = {};
    bool mOpen[64] = {};
    GAIN mLevel1[64] = {};
    GAIN mLevel2[64] = {};
    GAIN mSend[64] = {};
    GAIN mPrev[64] = {};
    UBYTE mBest[8] = {};
    ULONG mWords[64] = {};

    sPlainEngine(bool nom, int amms) : mNOM(nom), mAMMs(amms), mPerAMM(64 / amms) {}

    static GAIN Level(const UBYTE* block, int i)
    {
        const UBYTE* v = block + 2 + 6 * i + 3;
        const ULONG raw = (ULONG(v[0]) << 16) | (ULONG(v[1]) << 8) | v[2];
        const GAIN g = gMeterTodBLookup.GetdBFromMeter(raw >> 6);
        return g == -32767 ? GAIN(-24576) : g;
    }
    void Pass()
    {
        mSet ^= 1;
        for (int i = 0; i < 64; ++i) {
            mLevel1[i] = Level(Canned().mBlocks[mSet][0], i);
            mLevel2[i] = Level(Canned().mBlocks[mSet][1], i);
        }
        for (int k = 0; k < mAMMs; ++k) {
            const int first = k * mPerAMM;
            if (mNOM) {
                for (int x = first; x < first + mPerAMM; ++x) {
                    if (mLevel2[x] <= -16384)
                        mLevel1[x] = -24576;
                    else if (x != mBest[k])
                        mLevel2[x] = GAIN(mLevel2[x] - 512);
                }
                int best = -1;
                GAIN bestLevel = -24576;
                for (int x = first; x < first + mPerAMM; ++x)
                    if (mLevel2[x] > bestLevel) {
                        bestLevel = mLevel2[x];
                        best = x;
                    }
                if (best >= 0)
                    mBest[k] = UBYTE(best);
                int open = 0;
                for (int x = first; x < first + mPerAMM; ++x) {
                    const bool passes = mLevel1[x] >= -18431 && x == mBest[k];
                    if (passes) {
                        mOpen[x] = true;
                        mHold[x] = 150;
                        ++open;
                    } else if (mOpen[x]) {
                        if (--mHold[x] == 0) {
                            mOpen[x] = false;
                            if (open > 0)
                                --open;
                        } else {
                            ++open;
                        }
                    }
                }
                const GAIN a = open < 2 ? GAIN(0) : GAIN(std::trunc(std::log10(double(open)) * 10.0 / 3.0 * -768));
                for (int x = first; x < first + mPerAMM; ++x)
                    mSend[x] = mOpen[x] ? a : GAIN(-10240);
            } else {
                double sum = 0.0;
                double t = 0.0;
                for (int x = first; x < first + mPerAMM; ++x) {
                    const double l = std::pow(10.0, mLevel2[x] / 256.0 * 0.05);
                    sum += l * l;
                    t = 20.0 * std::log10(std::sqrt(sum)) * 256.0;
                }
                const int offset = int(std::trunc(-t));
                for (int x = first; x < first + mPerAMM; ++x) {
                    const int g = mLevel2[x] + offset;
                    const GAIN s = GAIN(g < -32768 ? -32768 : g > 32767 ? 32767 : g);
                    mSend[x] = (mPrev[x] - 1536 < s && s < mPrev[x]) ? mPrev[x] : s;
                }
            }
        }
        for (int i = 0; i < 64; ++i) {
            mWords[i] = COEFF_LOOKUP.GetCoeffS3d24(mSend[i], false);
            mPrev[i] = mSend[i];
        }
    }
};

// Per-pass wall time of each baseline, for the engine rows' ratio.
double gBaselineNs[2] = {0.0, 0.0};

double NsPerPass(std::chrono::steady_clock::duration elapsed, benchmark::State& state)
{
    const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    return state.iterations() ? ns / double(state.iterations()) : 0.0;
}

void Baseline(benchmark::State& state, bool nom, int amms, int slot)
{
    sPlainEngine engine(nom, amms);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        engine.Pass();
        benchmark::DoNotOptimize(engine.mWords);
        benchmark::ClobberMemory();
    }
    gBaselineNs[slot] = NsPerPass(std::chrono::steady_clock::now() - start, state);
    state.counters["us_per_pass"] = gBaselineNs[slot] / 1000.0;
}

void Engine(benchmark::State& state, int amms, int slot)
{
    sUnit unit(amms);
    if (!unit.mAMM->GetSyscallMembers().mAnyAMMActive || unit.mAMM->GetSyscallMembers().mNumberOfActiveInputs[0] == 0) {
        state.SkipWithError("no input on");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        unit.Pass();
    const double ns = NsPerPass(std::chrono::steady_clock::now() - start, state);
    state.counters["us_per_pass"] = ns / 1000.0;
    if (gBaselineNs[slot] > 0.0)
        state.counters["ratio"] = ns / gBaselineNs[slot];
}

void BM_Baseline_Nom8x8(benchmark::State& state)
{
    Baseline(state, true, 8, 0);
}
void BM_Engine_Nom8x8(benchmark::State& state)
{
    Engine(state, 8, 0);
}
void BM_Baseline_GainSharing64(benchmark::State& state)
{
    Baseline(state, false, 1, 1);
}
void BM_Engine_GainSharing64(benchmark::State& state)
{
    Engine(state, 1, 1);
}

void BM_GetDirtyMembers(benchmark::State& state)
{
    using sMembers = cAutoMicMixer::sCrossThreadMembers;
    sMembers a;
    sMembers b;
    auto dirtyAll = [](sMembers& m) {
        for (bool& d : m.mDirty)
            d = true;
        for (int i = 0; i < 64; ++i)
            m.SetSendPair(i, GAIN(-i), GAIN(i));
        m.mResetIntermediates = true;
    };
    dirtyAll(a);
    std::recursive_mutex membersMutex;
    bool toB = true;
    for (auto _ : state) {
        // Ping-pong: every pull moves all flags, so each one copies every
        // group.
        std::lock_guard<std::recursive_mutex> lock(membersMutex);
        if (toB)
            b.GetDirtyMembers(a);
        else
            a.GetDirtyMembers(b);
        toB = !toB;
    }
    benchmark::DoNotOptimize(a.mSendGain);
    benchmark::DoNotOptimize(b.mSendGain);
}

} // namespace

BENCHMARK(BM_Baseline_Nom8x8);
BENCHMARK(BM_Engine_Nom8x8);
BENCHMARK(BM_Baseline_GainSharing64);
BENCHMARK(BM_Engine_GainSharing64);
BENCHMARK(BM_GetDirtyMembers);

int main(int argc, char** argv)
{
    static int qtArgc = 1;
    static char name[] = "bench_amm_engine";
    static char* qtArgv[] = {name, nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
