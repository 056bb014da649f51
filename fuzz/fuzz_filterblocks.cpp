// The filter blocks and their intermediates (parametric EQ, crossover, gate
// key filter, key select, gate) under random methods and payloads, and the
// section designs and the word converter under random inputs, NaN and
// infinities included: no crash, no undefined behaviour, and every design
// result finite.
//
// Input: records. Op byte: op % 11 below 10 picks an object, followed by two
// method bytes, a length byte and that many payload bytes; 10 is a design:
// a design byte, gain, frequency and Q as 8 raw bytes each (any double,
// NaN and infinities included) and a 4-byte width index. Op & 0x80 also
// ticks the key filter once.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "audio/cFPGAInputProc.h"
#include "audio/cFPGAMixProc.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "processing/CoefficientWords.h"
#include "processing/cBiquadFunctions.h"
#include "processing/cGate.h"
#include "processing/cParametricEQ.h"
#include "processing/cParametricEqIntermediate.h"
#include "processing/cSideChainPEQIntermediate.h"
#include "processing/cSideChainPEQNetObject.h"
#include "processing/cSideChainSelect.h"
#include "processing/cXOverIntermediate.h"

#include <QCoreApplication>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Runs two kinds of record against the filter code: messages delivered to one of ten blocks or
// intermediates, and direct calls of the biquad designs with raw numbers. The message path relies
// on undefined-behaviour checks and crashes to show a failure, while Design() also aborts on a
// result that is not finite. The objects are built once and keep their state between inputs, so a
// result can depend on earlier runs. Subscriptions made in the constructor let a message to one
// object reach its partner as well.
constexpr double T = 1.0 / 96000.0;
// Must stay the reciprocal of T, because some designs and constructors are given both.
constexpr double FS = 96000.0;

// A stand-alone router without state: the answer depends on the source alone, true up to
// AUDIO_CHANNEL_ZONE and false above it, so the key select can meet both replies.
class cRouter : public cSideChainSelectRouter
{
public:
    bool SetSideChainSelect(bool, eAudioChannelType, UBYTE, eAudioChannelType source, UBYTE) override
    {
        return source <= AUDIO_CHANNEL_ZONE;
    }
};

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_filterblocks");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mStorage.reset(new cNonVolatileStorageManager(QString(fuzz::ScratchFolder()) + "/nv", 1 << 20, true, true));
        mUSB.reset(new cUSBManager(nullptr, "Version 1.1", nullptr));
        mFDSP.reset(new cUSBDriverFDSP(mUSB.get()));
        mInput.reset(new cFPGAInputProc(mFDSP.get()));
        mMix.reset(new cFPGAMixProc(mFDSP.get()));
        cNonVolatileStorageManager& s = *mStorage;
        // The 0x10000000 given to the equaliser drivers equals 268435456, the second argument
        // Design() passes to the word converter.
        mPEQ.reset(new cParametricEQDriver("Parametric EQ, Input Channel 01", 8, s, 1.0, T, FS, 0x10000000, 24,
                                           mInput.get(), false, true, false));
        mWay0.reset(new cParametricEQDriver("Parametric EQ, XOver Zone 01 Way 01 - 02", 8, s, 1.0, T, FS,
                                            0x10000000, 3, mMix.get(), false, true, true, 2, 0));
        mWay1.reset(new cParametricEQDriver("Parametric EQ, XOver Zone 01 Way 02 - 02", 8, s, 1.0, T, FS,
                                            0x10000000, 259, mMix.get(), false, true, true, 2, 1));
        mSCF.reset(new cSideChainPEQDriver("SCF Gate, Input Channel 01", 2, s, 1.0, T, FS, 0x10000000, 4,
                                           mInput.get(), false));
        mSelect.reset(new cSideChainSelectDriver("Gate side chain, Input Channel 02", &mRouter, AUDIO_CHANNEL_INPUT,
                                                 1, true, false, s, mInput.get(), 0, 1, false));
        mGate.reset(new cGateDriver("Gate Input Channel 01", s, mInput.get(), 0));
        // No link builder: the links the intermediates would queue are made
        // by hand, one per road.
        mPEQInter.reset(new cParametricEqIntermediate("Parametric EQ, Input Channel 01 - Intermediate", 8, nullptr,
                                                      nullptr, 1.0, true, false, FS, T, 0x10000000));
        mXOver.reset(new cXOverIntermediate("XOver 01 - Intermediate", 0, 2, false));
        mSCFInter.reset(new cSideChainPEQIntermediate("SCF Gate, Input Channel 01 - Intermediate", 2, nullptr,
                                                      nullptr));
        mSelectInter.reset(new cSideChainSelectIntermediate("SC Select", nullptr, nullptr));
        mGateInter.reset(new cGateIntermediate("Gate Input Channel 01 - Intermediate", nullptr, nullptr));
        fuzz::Subscribe(*mPEQInter, 0x1000, *mPEQ->GetParametricEQ(), 0x1000);
        fuzz::Subscribe(*mPEQ->GetParametricEQ(), 0x1000, *mPEQInter, 0x1000);
        fuzz::Subscribe(*mXOver, 0x1003, *mWay0->GetParametricEQ(), 0x1000);
        // Object() never returns mWay1, so this road from the crossover is its tie to the
        // delivered messages. The two ways use separate crossover parameters, 0x1003 and 0x1004,
        // but the same 0x1000 at their own end.
        fuzz::Subscribe(*mXOver, 0x1004, *mWay1->GetParametricEQ(), 0x1000);
        fuzz::Subscribe(*mSCFInter, 0x1006, *mSCF->GetNetObject(), 0x1006);
        fuzz::Subscribe(*mSCF->GetNetObject(), 0x1003, *mSCFInter, 0x1003);
        fuzz::Subscribe(*mGateInter, 0x1001, *mGate->GetGate(), 0x1001);
        fuzz::Subscribe(*mSelectInter, 0x1000, *mSelect->GetSelect(), 0x1000);
    }
    // Expects 0 to 9, with 9 handled by the default case. The caller takes 10 out beforehand as a
    // design record; without that it would land on the gate intermediate.
    cNetObject* Object(int index) const
    {
        switch (index) {
        case 0: return mPEQ->GetParametricEQ();
        case 1: return mWay0->GetParametricEQ();
        case 2: return mSCF->GetNetObject();
        case 3: return mSelect->GetSelect();
        case 4: return mGate->GetGate();
        case 5: return mPEQInter.get();
        case 6: return mXOver.get();
        case 7: return mSCFInter.get();
        case 8: return mSelectInter.get();
        default: return mGateInter.get();
        }
    }
    QCoreApplication* mApp;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUSBManager> mUSB;
    std::unique_ptr<cUSBDriverFDSP> mFDSP;
    std::unique_ptr<cFPGAInputProc> mInput;
    std::unique_ptr<cFPGAMixProc> mMix;
    // Declared before mSelect, which is given its address, so that it is destroyed after it.
    cRouter mRouter;
    std::unique_ptr<cParametricEQDriver> mPEQ, mWay0, mWay1;
    std::unique_ptr<cSideChainPEQDriver> mSCF;
    std::unique_ptr<cSideChainSelectDriver> mSelect;
    std::unique_ptr<cGateDriver> mGate;
    std::unique_ptr<cParametricEqIntermediate> mPEQInter;
    std::unique_ptr<cXOverIntermediate> mXOver;
    std::unique_ptr<cSideChainPEQIntermediate> mSCFInter;
    std::unique_ptr<cSideChainSelectIntermediate> mSelectInter;
    std::unique_ptr<cGateIntermediate> mGateInter;
};

// Needs 8 readable bytes. Copying rather than casting the pointer avoids misaligned access, and
// every bit pattern is let through, NaN and infinities included.
double Raw(const uint8_t* bytes)
{
    double v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

// Needs 29 readable bytes: the design at 0, gain at 1, frequency at 9, Q at 17 and the width at
// 25. A first byte of 37 gives 37 % 15 = 7, the LPRC design. Gain goes unused in cases 4 to 12,
// and the width matters to the notch alone.
void Design(const uint8_t* p)
{
    const int design = p[0] % 15;
    const double g = Raw(p + 1);
    const double f = Raw(p + 9);
    const double q = Raw(p + 17);
    // Signed, so negative indices reach the notch design too.
    int32_t width;
    std::memcpy(&width, p + 25, sizeof width);
    double c[5] = {};
    // These are names for the elements of c, so the loop after the switch checks whatever a design
    // wrote. Outputs a design leaves alone stay zero and pass as finite.
    double& b0 = c[0];
    double& b1 = c[1];
    double& b2 = c[2];
    double& r4 = c[3];
    double& r5 = c[4];
    switch (design) {
    case 0: cBiquadFunctions::Bell(g, f, q, 1.0, T, b0, b1, b2, r4, r5); break;
    case 1: cBiquadFunctions::ConstantQBell(g, f, q, 1.0, T, b0, b1, b2, r4, r5); break;
    case 2: cBiquadFunctions::LFShelf(g, f, 1.0, T, b0, b1, b2, r4, r5); break;
    case 3: cBiquadFunctions::HFShelf(g, f, 1.0, T, b0, b1, b2, r4, r5); break;
    case 4: cBiquadFunctions::HPF(q, f, 1.0, T, FS, b0, b1, b2, r4, r5); break;
    case 5: cBiquadFunctions::LPF(q, f, 1.0, T, FS, b0, b1, b2, r4, r5); break;
    case 6: cBiquadFunctions::BandPass(q, f, T, b0, b1, b2, r4, r5); break;
    case 7: cBiquadFunctions::LPRC(f, 1.0, T, FS, b0, b1, b2, r4, r5); break;
    case 8: cBiquadFunctions::HPRC(f, 1.0, T, FS, b0, b1, b2, r4, r5); break;
    case 9: cBiquadFunctions::Notch(f, width, 1.0, T, b0, b1, b2, r4, r5); break;
    case 10: cBiquadFunctions::AllpassBPF(q, f, 1.0, T, b0, b1, b2, r4, r5); break;
    case 11: cBiquadFunctions::AllpassLPF(f, 1.0, T, b0, b1, b2, r4, r5); break;
    case 12: cBiquadFunctions::AllpassHPF(f, 1.0, T, b0, b1, b2, r4, r5); break;
    case 13: cBiquadFunctions::LFShelf2nd(g, f, q, 1.0, T, b0, b1, b2, r4, r5); break;
    default: cBiquadFunctions::HFShelf2nd(g, f, q, 1.0, T, b0, b1, b2, r4, r5); break;
    }
    for (double v : c) {
        if (!std::isfinite(v))
            abort();
        // The volatile target keeps the conversion from being optimised away, though its value is
        // not checked. Only finite values get this far.
        volatile SLONG word = SaturatingDoubleToCoeffWord(v);
        (void)word;
    }
    // The converter itself with raw values.
    volatile SLONG a = SaturatingDoubleToCoeffWord(g, 268435456.0);
    // Q serves as the second argument here, so that one is arbitrary as well, zero and NaN
    // included.
    volatile SLONG b = SaturatingDoubleToCoeffWord(f, q);
    (void)a;
    (void)b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    size_t at = 0;
    // One design byte, three doubles and the width: 1 + 3 * 8 + 4 = 29, matching the offsets in
    // Design().
    constexpr size_t DESIGN_RECORD = 29;
    while (at < size) {
        const uint8_t op = data[at++];
        if (op & 0x80)
            target.mSCF->GetNetObject()->ActionTick();
        // The tick bit shifts the remainder: 0x0A is a design, but 0x8A is 138, and 138 % 11 = 6
        // picks the crossover. A design with a tick is 0x83, since 131 % 11 = 10.
        if (op % 11 == 10) {
            if (size - at < DESIGN_RECORD)
                break;
            Design(data + at);
            at += DESIGN_RECORD;
            continue;
        }
        if (size - at < 3)
            break;
        const UWORD method = UWORD((data[at] << 8) | data[at + 1]);
        size_t length = data[at + 2];
        at += 3;
        // Cuts the payload to the bytes left, so a final record may be shorter than it declares
        // but is still delivered.
        if (length > size - at)
            length = size - at;
        cTBNetMessage m{UWORD(length)};
        if (length)
            std::memcpy(m.GetDataBuffer(), data + at, length);
        at += length;
        cNetObject* to = target.Object(op % 11);
        m.mMethod = method;
        fuzz::Deliver(m, to->GetHandle());
    }
    return 0;
}
