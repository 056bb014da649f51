// The dynamics blocks (compressor with its key filter, compressor
// intermediate, limiter, limiter intermediate, the mixer's priority ducker,
// graphic EQ unit and intermediate) under random methods and payloads: no
// crash, no undefined behaviour.
//
// Input: records. Op byte: op % 7 picks an object, then two method bytes,
// two length bytes (big-endian) and that many payload bytes. Op & 0x80 also
// ticks the compressor (its key filter's transition) and the graphic EQ once.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "audio/cFPGAMixProc.h"
#include "audio/cFPGAMixer.h"
#include "audio/cMixer.h"
#include "audio/cMixerDriver.h"
#include "cMixerConfiguration.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "processing/cCompressor.h"
#include "processing/cCompressorIntermediate.h"
#include "processing/cGraphicEQUnit.h"
#include "processing/cGraphicEqIntermediate.h"
#include "processing/cLimiter.h"
#include "processing/cMultiPriorityDucker.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Builds one set of compressor, limiter, ducker and graphic EQ objects over a shared storage
// manager and mix processor, then drives it with records cut from the input. The set is a
// function-local static, so its state carries over between inputs and a result can depend on
// earlier runs. For each record the loop may tick two blocks, then reads a header, fills a message
// and delivers it to the object that Object() picks. Hand-made subscriptions tie the intermediates
// to their blocks, so one message can affect more than its addressee.
struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_dynamics");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mStorage.reset(new cNonVolatileStorageManager(QString(fuzz::ScratchFolder()) + "/nv", 1 << 20, true, true));
        // From here on, constructors take raw pointers from get(), so the order matters: building
        // mFDSP before mUSB, for example, would hand it null.
        mUSB.reset(new cUSBManager(nullptr, "Version 1.1", nullptr));
        mFDSP.reset(new cUSBDriverFDSP(mUSB.get()));
        mMix.reset(new cFPGAMixProc(mFDSP.get()));
        cNonVolatileStorageManager& s = *mStorage;
        mCompressor.reset(new cCompressorDriver("Compressor, Zone 01", s, mMix.get(),
                                                mMix->GetCompressorParamAddressList(0),
                                                mMix->GetCompSideChainPEQAddress(0), 0, false));
        mLimiter.reset(new cLimiterDriver("Limiter, Zone 01", s, mMix.get(), 215, 218, 216, 217, false));
        mLimiter->SetRecallFilter(false);
        // No link builder: the intermediates' roads are made by hand.
        mCompressorInter.reset(new cCompressorIntermediate("Compressor, Zone Channel 01 - Intermediate", nullptr,
                                                           nullptr));
        mLimiterInter.reset(new cLimiterIntermediate("Limiter, ZoneChannel 01 - Intermediate", nullptr, nullptr));
        cCompressor& c = *mCompressor->GetCompressor();
        for (UWORD p : {UWORD(0x1000), UWORD(0x1008), UWORD(0x1023), UWORD(0x1029), UWORD(0x102F)})
            fuzz::Subscribe(*mCompressorInter, p, c, p);
        for (UWORD p : {UWORD(0x1026), UWORD(0x1027), UWORD(0x1028)})
            fuzz::Subscribe(c, p, *mCompressorInter, p);
        fuzz::Subscribe(*mLimiterInter, 0x1000, *mLimiter->GetLimiter(), 0x1000);
        // Four zones, inputs 4/5 and zones 2/3 stereo.
        *mConfiguration.mNumberOfZones = 4;
        // Stereo flags are indexed by pair, counted from zero: input pair 2 is channels 2 * 2 = 4
        // and 5, zone pair 1 is zones 2 and 3. They are set before mMixer is built from the
        // configuration.
        mConfiguration.mInputStereoPairs[2] = true;
        mConfiguration.mZoneStereoPairs[1] = true;
        mFPGAMixer.reset(new cFPGAMixer(mFDSP.get()));
        mMixer.reset(new cMixerDriver(s, mFPGAMixer.get(), mMix.get(), mConfiguration));
        mMixer->GetMixer()->SetRecallFilters(&mFilters);
        mGEQ.reset(new cGraphicEQDriver("GEQ, Zone 01", mMix.get(), 43, 183, 184, s, nullptr, false));
        mGEQ->SetRecallFilter(false);
        mGEQInter.reset(new cGraphicEqIntermediate("GEQ, Zone Channel 01 - Intermediate", nullptr, nullptr));
        fuzz::Subscribe(*mGEQ->GetUnit(), 0x1001, *mGEQInter, 0x1001);
        fuzz::Subscribe(*mGEQ->GetUnit(), 0x1003, *mGEQInter, 0x1003);
        // The two ends carry different numbers on this road: 0x1021 at the intermediate, 0x1020 at
        // the unit.
        fuzz::Subscribe(*mGEQInter, 0x1021, *mGEQ->GetUnit(), 0x1020);
    }
    // The index is op % 7, so 0 to 6, and the default case stands for 6.
    cNetObject* Object(int index) const
    {
        switch (index) {
        case 0: return mCompressor->GetCompressor();
        case 1: return mCompressorInter.get();
        case 2: return mLimiter->GetLimiter();
        case 3: return mLimiterInter.get();
        case 4: return mMixer->GetMixer()->GetDucker();
        case 5: return mGEQ->GetUnit();
        default: return mGEQInter.get();
        }
    }
    QCoreApplication* mApp;
    // Members are destroyed in reverse order of declaration, so drivers go before the mix
    // processor, USB objects and storage whose raw pointers or references they were given. Keep
    // new members below whatever they are built on.
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUSBManager> mUSB;
    std::unique_ptr<cUSBDriverFDSP> mFDSP;
    std::unique_ptr<cFPGAMixProc> mMix;
    std::unique_ptr<cCompressorDriver> mCompressor;
    std::unique_ptr<cLimiterDriver> mLimiter;
    std::unique_ptr<cCompressorIntermediate> mCompressorInter;
    std::unique_ptr<cLimiterIntermediate> mLimiterInter;
    cMixerConfiguration mConfiguration;
    cUnitSceneSafesOrRecallFilter mFilters;
    std::unique_ptr<cFPGAMixer> mFPGAMixer;
    std::unique_ptr<cMixerDriver> mMixer;
    std::unique_ptr<cGraphicEQDriver> mGEQ;
    std::unique_ptr<cGraphicEqIntermediate> mGEQInter;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    size_t at = 0;
    while (at < size) {
        const uint8_t op = data[at++];
        // The tick bit also counts towards the object choice, since op % 7 uses the whole byte:
        // 0x87 is 135, which ticks and then picks 135 % 7 = 2, the limiter. The tick happens even
        // if the record's header turns out to be cut short.
        if (op & 0x80) {
            target.mCompressor->GetCompressor()->ActionTick();
            target.mGEQ->GetUnit()->ActionTick();
        }
        if (size - at < 4)
            break;
        const UWORD method = UWORD((data[at] << 8) | data[at + 1]);
        size_t length = size_t((data[at + 2] << 8) | data[at + 3]);
        at += 4;
        // A declared length beyond the input is cut to what remains: 0x0100 with 10 bytes left
        // gives a 10-byte message, and the loop then ends.
        if (length > size - at)
            length = size - at;
        cTBNetMessage m{UWORD(length)};
        if (length)
            std::memcpy(m.GetDataBuffer(), data + at, length);
        at += length;
        cNetObject* to = target.Object(op % 7);
        m.mMethod = method;
        fuzz::Deliver(m, to->GetHandle());
    }
    return 0;
}
