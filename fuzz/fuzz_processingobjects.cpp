// Processing objects fed random methods and payloads: the ambient noise
// compensator, a stereo image pair with its intermediate, a delay with its
// intermediate, "Delay Settings", an insert with its intermediate and the
// "AEC Channel" objects, with ticks, transfers and the calls the channels
// make in between.
//
// Input: records of an op byte, two method bytes, a length byte and that
// many payload bytes. op % 16 picks the object (below; for 10 and 11 the
// AEC channel is op / 16); 12 runs length ticks of the delay and the
// insert and one echo-canceller transfer; 13 assigns the insert (method
// bits); 14 sets stereo, disabled and safe states; 15 resets every block.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "audio/cFPGAInputProc.h"
#include "audio/cUSBDriverFDSP.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "processing/cAECController.h"
#include "processing/cAECNetObject.h"
#include "processing/cAmbientNoiseCompensator.h"
#include "processing/cDelay.h"
#include "processing/cDelayDriver.h"
#include "processing/cDelayIntermediate.h"
#include "processing/cDelaySettings.h"
#include "processing/cFPGADelayUnit.h"
#include "processing/cInsertDriver.h"
#include "processing/cInsertIntermediate.h"
#include "processing/cInsertNetObject.h"
#include "processing/cStereoImage.h"
#include "processing/cStereoImageDriver.h"
#include "processing/cStereoImageIntermediate.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Holds one long-lived set of processing objects, wired by hand without a unit around them. The
// message target returned by Object() and the drivers called directly by the input loop are the
// same instances, so a value set by a message meets the ticks, assignments and resets that follow
// it.
struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_processingobjects");
        // No system builder: the links the objects ask for are traced and
        // dropped, so every message goes only where the input sends it.
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        // The order of the next lines matters: the storage is dereferenced by most later
        // constructors, the USB manager goes into the FDSP driver, and that driver into the input
        // processing and delay units. Moving a line above its source would hand over a null
        // pointer.
        mStorage.reset(new cNonVolatileStorageManager(QString(fuzz::ScratchFolder()) + "/nv", 1 << 16, true, true));
        mUSB.reset(new cUSBManager(nullptr, "Version 1.1", nullptr));
        mFDSP.reset(new cUSBDriverFDSP(mUSB.get()));
        mInputProc.reset(new cFPGAInputProc(mFDSP.get()));
        mDelayUnit.reset(new cFPGADelayUnit(mFDSP.get()));
        mAnc.reset(new cAmbientNoiseCompensator("Ambient Noise Compensator 03", *mStorage, 2, false));
        // Index 4 is zero-based and belongs to the name "05"; the odd partner below uses 5 and
        // "06". The name, the index and both address lookups must change together.
        mEven.reset(new cStereoImageDriver("Stereo Image Input Channel 05", true, *mStorage, 4, mInputProc.get(),
                                           mInputProc->GetStereoImageInputCoeffAddress(4),
                                           mInputProc->GetStereoImageStereoContributionCoeffAddress(4), true));
        mOdd.reset(new cStereoImageDriver("Stereo Image Input Channel 06", false, *mStorage, 5, mInputProc.get(),
                                          mInputProc->GetStereoImageInputCoeffAddress(5),
                                          mInputProc->GetStereoImageStereoContributionCoeffAddress(5), true));
        mStereoIntermediate.reset(
            new cStereoImageIntermediate("Stereo Image Input Channel 05 - Intermediate", 4));
        mDelay.reset(new cInputDelayDriver("Delay, Input Channel 05", mDelayUnit.get(), 4, *mStorage));
        // The second name repeats the one given to mDelay above, and the insert pair below does
        // the same; keep the two strings equal when renaming.
        mDelayIntermediate.reset(new cDelayIntermediate("Delay, Input Channel 05 - Intermediate",
                                                        "Delay, Input Channel 05", nullptr));
        mDelaySettings.reset(new cDelaySettings(*mStorage));
        mInsert.reset(new cInsertDriver("Insert 1, Input Channel 05", *mStorage, mInputProc.get(),
                                        mInputProc->GetInsertSend1ParamaterAddress(4),
                                        mInputProc->GetInsertReturn1ParameterAddress(4),
                                        mInputProc->GetInsertBypass1ParameterAddress(4), false));
        mInsertIntermediate.reset(new cInsertIntermediate("Insert 1, Input Channel 05 - Intermediate",
                                                          "Insert 1, Input Channel 05", nullptr));
        mAEC.reset(new cAECController(mUSB.get(), *mStorage, "AEC Channel %d"));
    }
    // Expects index 0 to 11; channel counts only for 10 and 11. Op 0x5A (90) gives index 90 % 16 =
    // 10 and channel 90 / 16 = 5. The caller uses the result at once, so it must not be null.
    cNetObject* Object(int index, int channel)
    {
        switch (index) {
        case 0:
        case 1:
            return mAnc.get();
        case 2:
            return mEven->GetStereoImage();
        case 3:
            return mOdd->GetStereoImage();
        case 4:
            return mStereoIntermediate.get();
        case 5:
            return mDelay->GetDelay();
        case 6:
            return mDelayIntermediate.get();
        case 7:
            return mDelaySettings.get();
        case 8:
            return mInsert->GetInsert();
        case 9:
            return mInsertIntermediate.get();
        default:
            return mAEC->GetChannelObject(channel);
        }
    }
    // A plain pointer, so unlike the members below it is not deleted with the struct.
    QCoreApplication* mApp;
    // Members are destroyed in reverse order, so the storage and USB layers outlive the objects
    // built on them. Keep users below what they use.
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUSBManager> mUSB;
    std::unique_ptr<cUSBDriverFDSP> mFDSP;
    std::unique_ptr<cFPGAInputProc> mInputProc;
    std::unique_ptr<cFPGADelayUnit> mDelayUnit;
    std::unique_ptr<cAmbientNoiseCompensator> mAnc;
    std::unique_ptr<cStereoImageDriver> mEven;
    std::unique_ptr<cStereoImageDriver> mOdd;
    std::unique_ptr<cStereoImageIntermediate> mStereoIntermediate;
    std::unique_ptr<cInputDelayDriver> mDelay;
    std::unique_ptr<cDelayIntermediate> mDelayIntermediate;
    std::unique_ptr<cDelaySettings> mDelaySettings;
    std::unique_ptr<cInsertDriver> mInsert;
    std::unique_ptr<cInsertIntermediate> mInsertIntermediate;
    std::unique_ptr<cAECController> mAEC;
};

using fuzz::Deliver;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first call and kept for the whole process. Nothing is reset between inputs, so
    // an input can behave differently alone than after others.
    static sTarget target;
    size_t at = 0;
    // A tail shorter than the four header bytes is ignored. The test also keeps size - at from
    // wrapping below.
    while (at + 4 <= size) {
        const uint8_t op = data[at];
        const UWORD method = UWORD((data[at + 1] << 8) | data[at + 2]);
        size_t length = data[at + 3];
        at += 4;
        // With 10 bytes in all and a first length byte of 200, at is 4 and length becomes 6; at
        // then reaches 10 and the loop ends.
        if (length > size - at)
            length = size - at;
        const uint8_t* payload = data + at;
        at += length;
        const int kind = op % 16;
        if (kind < 12) {
            // The braces are needed: with parentheses this would declare a function with a UWORD
            // parameter named length.
            cTBNetMessage m{UWORD(length)};
            if (length)
                std::memcpy(m.GetDataBuffer(), payload, length);
            m.mMethod = method;
            Deliver(m, target.Object(kind, op / 16)->GetHandle());
        } else if (kind == 12) {
            // The count is the length after cutting, so a length byte of 200 with 6 bytes left
            // gives 6 ticks. The payload bytes are skipped unread.
            for (size_t k = 0; k < length; ++k) {
                target.mDelay->GetDelay()->ActionTick();
                target.mInsert->GetInsert()->ActionTick();
            }
            // Runs once per record, even when length is 0.
            target.mAEC->DoNextTransaction();
            gRegistryRouter->SyscallPoll();
        } else if (kind == 13) {
            // Here the method bytes serve as flags, not as a method number; the direct call is
            // followed by a poll so that posted messages are handled before the next record.
            target.mInsert->AssignInsert(method & 1, method & 2);
            gRegistryRouter->SyscallPoll();
        } else if (kind == 14) {
            // Each record sets all seven states, so a clear bit switches its state off. Method
            // 0x0025 (32 + 4 + 1) turns on stereo for the even side, the compensator's disabled
            // state and the insert's recall filter. The two stereo sides have separate bits and
            // may disagree.
            target.mEven->SetStereo(method & 1);
            target.mOdd->SetStereo(method & 2);
            target.mAnc->SetDisabled(method & 4);
            target.mAnc->SetSceneSafe(method & 8);
            target.mDelay->SetRecallFilter(method & 16);
            target.mInsert->SetRecallFilter(method & 32);
            target.mEven->SetRecallFilter(method & 64);
            gRegistryRouter->SyscallPoll();
        } else {
            // Resets the four drivers only; the compensator, the intermediates, the delay settings
            // and the AEC controller are not touched and carry on with what earlier records left.
            target.mEven->Reset();
            target.mOdd->Reset();
            target.mDelay->Reset();
            target.mInsert->Reset();
            gRegistryRouter->SyscallPoll();
        }
    }
    // No result is compared in this loop; a failure shows only as a crash, an abort or a sanitizer
    // report from the called code.
    return 0;
}
