// Price of refreshing all eight bands of one parametric EQ intermediate
// with mixed types: LF shelf, bell, constant-Q bell, notch, bell, HF shelf
// and a 24 dB Butterworth low-pass pair. Each band is designed, converted
// through the guarded word converter, sent as a band set, stored by the
// block and written as a section to the processor model, whose driver
// drops it (no device).
//
//   IntermediateRefresh   the whole road above, informs delivered inside
//                         the timing
//   BareFormulas          the same eight designs as plain doubles into a
//                         local array
//
// The closing note gives ns per band for both and their ratio.
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "audio/cFPGAInputProc.h"
#include "audio/cUSBManager.h"
#include "cConnectionTerminatedBehaviourDelegate.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "processing/CoefficientWords.h"
#include "processing/cBiquadFunctions.h"
#include "processing/cParametricEQ.h"
#include "processing/cParametricEqIntermediate.h"
#include "processing/nPEQ.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int BANDS = 8;
constexpr double T = 1.0 / 96000.0;
constexpr double FS = 96000.0;

struct sBandSetting {
    UBYTE mType;
    SWORD mGain; // 1/256 dB
    UWORD mFrequency;
    UWORD mQ; // Q x 256, or the notch width index x 256
};
const sBandSetting SETTINGS[BANDS] = {
    {nPEQ::PEQ_LFSHELF, 1536, 18327, 512},      {nPEQ::PEQ_BELL, -768, 26007, 512},
    {nPEQ::PEQ_BELL_CONSTANT_Q, 1024, 30615, 768}, {nPEQ::PEQ_NOTCH, 0, 36707, 600},
    {nPEQ::PEQ_BELL, 512, 39831, 1024},          {nPEQ::PEQ_HFSHELF, -1024, 49643, 512},
    {nPEQ::PEQ_LPASS_BUTT_24, 0, 52014, 512},     {nPEQ::PEQ_LPASS_BUTT_24, 0, 52014, 512},
};

void Deliver(cNetObject& to, UWORD method, int length, UWORD value)
{
    cTBNetMessage m{UWORD(length)};
    if (length == 2)
        m.SetDataBufferUWORD(value, 0);
    else
        m.SetDataBufferUBYTE(UBYTE(value), 0);
    m.mConnectionId = 0;
    m.mDestination = to.GetHandle();
    m.mSource = INVALID_HANDLE;
    m.mMethod = method;
    to.EntrypointMessage(m);
}

void IntermediateRefresh(benchmark::State& state)
{
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
    {
        QTemporaryDir dir;
        cNonVolatileStorageManager storage(dir.filePath("nv"), 1 << 16, true, true);
        cUSBManager usb(nullptr, "Version 1.1", nullptr);
        cUSBDriverFDSP fdsp(&usb);
        cFPGAInputProc input(&fdsp);
        cParametricEQDriver block("Parametric EQ, Input Channel 01", BANDS, storage, 1.0, T, FS, 0x10000000,
                                  input.GetPEQCoeffBase(0), &input, false, true, false);
        // No link builder here: the block subscribes to the intermediate's
        // band sets by hand and the block's bypass syncs the intermediate.
        cParametricEqIntermediate inter("Parametric EQ, Input Channel 01 - Intermediate", BANDS, nullptr,
                                        nullptr, 1.0, true, false, FS, T, 0x10000000);
        cTBNetMessage link(LINK_PAYLOAD_LENGTH);
        link.SetDataBufferUWORD(0, 0);
        link.SetDataBufferUWORD(block.GetParametricEQ()->GetHandle(), 2);
        link.SetDataBufferUWORD(cParametricEQ::M_EQ_BAND_SET, 4);
        link.SetDataBufferUWORD(cParametricEQ::M_EQ_BAND_SET, 6);
        link.SetDataBufferUBYTE(0, 8);
        link.SetDataBufferUBYTE(0, 9);
        link.mConnectionId = 0;
        link.mDestination = inter.GetHandle();
        link.mSource = block.GetParametricEQ()->GetHandle();
        link.mMethod = M_OBJECT_ADD_TO_INFORM_LIST;
        gRegistryRouter->PostLocalMessage(link);
        gRegistryRouter->SyscallPoll();
        Deliver(inter, cParametricEQ::M_EQ_BYPASS, 1, 0);
        for (UBYTE b = 0; b < BANDS; ++b) {
            Deliver(inter, UWORD(inter.GainBase() + b), 2, GainToUWORD(SETTINGS[b].mGain));
            Deliver(inter, UWORD(inter.FrequencyBase() + b), 2, SETTINGS[b].mFrequency);
            Deliver(inter, UWORD(inter.QBase() + b), 2, SETTINGS[b].mQ);
            Deliver(inter, UWORD(inter.TypeBase() + b), 1, SETTINGS[b].mType);
        }
        gRegistryRouter->SyscallPoll();
        for (auto _ : state) {
            for (UBYTE b = 0; b < BANDS; ++b)
                inter.RefreshBand(b);
            gRegistryRouter->SyscallPoll(); // the block stores and writes
        }
        // The notch (width index 2, pole radius 0.995) reached the block.
        if (block.GetParametricEQ()->GetBandWords(3)[4] != SaturatingDoubleToCoeffWord(-0.995 * 0.995))
            state.SkipWithError("band sets did not reach the block");
        state.counters["bands"] = benchmark::Counter(BANDS, benchmark::Counter::kIsIterationInvariantRate);
    }
    gRegistryRouter->SyscallPoll();
    UninitialiseSyscall();
}
BENCHMARK(IntermediateRefresh)->Unit(benchmark::kNanosecond);

void BareFormulas(benchmark::State& state)
{
    double c[BANDS][5];
    for (auto _ : state) {
        for (int b = 0; b < BANDS; ++b) {
            const sBandSetting& s = SETTINGS[b];
            const double g = s.mGain / 256.0;
            const double f = UWORDToFreq(s.mFrequency);
            const double q = s.mQ / 256.0;
            double* r = c[b];
            switch (s.mType) {
            case nPEQ::PEQ_LFSHELF: cBiquadFunctions::LFShelf(g, f, 1.0, T, r[0], r[1], r[2], r[3], r[4]); break;
            case nPEQ::PEQ_HFSHELF: cBiquadFunctions::HFShelf(g, f, 1.0, T, r[0], r[1], r[2], r[3], r[4]); break;
            case nPEQ::PEQ_BELL: cBiquadFunctions::Bell(g, f, q, 1.0, T, r[0], r[1], r[2], r[3], r[4]); break;
            case nPEQ::PEQ_BELL_CONSTANT_Q:
                cBiquadFunctions::ConstantQBell(g, f, q, 1.0, T, r[0], r[1], r[2], r[3], r[4]);
                break;
            case nPEQ::PEQ_NOTCH:
                cBiquadFunctions::Notch(f, int(q), 1.0, T, r[0], r[1], r[2], r[3], r[4]);
                break;
            default:
                cBiquadFunctions::LPF((b & 1) ? 1.306562964876 : 0.541196100146, f, 1.0, T, FS, r[0], r[1], r[2], r[3],
                                      r[4]);
                break;
            }
        }
        benchmark::DoNotOptimize(c);
        benchmark::ClobberMemory();
    }
    state.counters["bands"] = benchmark::Counter(BANDS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BareFormulas)->Unit(benchmark::kNanosecond);

// Keeps the time per iteration of each benchmark for the closing note.
class cNoteReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            mNanoseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> mNanoseconds;
};

} // namespace

// The object network's singletons belong to the application's main thread.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    cNoteReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double full = reporter.mNanoseconds["IntermediateRefresh"] / BANDS;
    const double bare = reporter.mNanoseconds["BareFormulas"] / BANDS;
    if (full > 0 && bare > 0)
        std::printf("per band: intermediate refresh %.0f ns, bare formulas %.0f ns, ratio %.2f\n", full, bare,
                    full / bare);
    return 0;
}
