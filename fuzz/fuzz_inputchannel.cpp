// A local mic preamp and an input channel's digital attenuator with random
// methods and payloads: records of two method bytes, a length byte and that
// many payload bytes. The length byte's top bit sends the record to the
// preamp (which then ticks once), its low 7 bits are the length. Method
// bytes 0x00 0x00-0x0F pick the objects' own methods (0x1000-0x1005, 256
// and the scene methods) so they come up often. A first method byte of 0xFF
// sends the record to a direct output instead, with one of its own methods
// picked by the second byte.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "audio/cAnalogueInput.h"
#include "audio/cDigitalAttenuator.h"
#include "audio/cDirectOutput.h"
#include "audio/cFPGAInputProc.h"
#include "audio/cUSBDriverFDSP.h"
#include "audio/cUSBManager.h"
#include "audio/cUnitMicPreInputDriver.h"
#include "cNetObject.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class cSink : public cNetObject
{
public:
    cSink() : cNetObject("Sink", 8, false, false) {}
    ~cSink() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage&) override {}
};

using fuzz::Deliver;

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_inputchannel");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mStorage.reset(new cNonVolatileStorageManager(QString(fuzz::ScratchFolder()) + "/nv", 1 << 16, true, true));
        mUSB.reset(new cUSBManager(nullptr, "Version 1.1", nullptr));
        mFDSP.reset(new cUSBDriverFDSP(mUSB.get()));
        mInput.reset(new cFPGAInputProc(mFDSP.get()));
        mAttenuator.reset(new cDigitalAttenuatorDriver("Digital Attenuator Input Channel 01", *mStorage, mInput.get(),
                                                       mInput->GetInputTrimCoefficientAddress(0), false));
        mMicPres.reset(new cUnitMicPreInputDriver(mUSB.get(), nullptr, *mStorage));
        mDirect.reset(new cDirectOutputDriver("Direct Output, Input Channel 01", 0, false, *mStorage, mInput.get(),
                                              UWORD(96)));
        mSink.reset(new cSink);
        for (UWORD p = 0x1000; p <= 0x1003; ++p) {
            cTBNetMessage link(LINK_PAYLOAD_LENGTH);
            link.SetDataBufferUWORD(0, 0);
            link.SetDataBufferUWORD(mSink->GetHandle(), 2);
            link.SetDataBufferUWORD(0x1000, 4);
            link.SetDataBufferUWORD(p, 6);
            link.SetDataBufferUBYTE(0, 8);
            link.SetDataBufferUBYTE(1, 9);
            link.mMethod = M_OBJECT_ADD_TO_INFORM_LIST;
            Deliver(link, mAttenuator->GetAttenuator()->GetHandle(), mSink->GetHandle());
        }
    }
    QCoreApplication* mApp;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUSBManager> mUSB;
    std::unique_ptr<cUSBDriverFDSP> mFDSP;
    std::unique_ptr<cFPGAInputProc> mInput;
    std::unique_ptr<cDigitalAttenuatorDriver> mAttenuator;
    std::unique_ptr<cUnitMicPreInputDriver> mMicPres;
    std::unique_ptr<cDirectOutputDriver> mDirect;
    std::unique_ptr<cSink> mSink;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    static const UWORD OWN[16] = {0x1000, 0x1001, 0x1002, 0x1003, 256, 10, 11, 12, 14, 15, 18, 19, 0x1004, 0x1005, 1, 9};
    size_t at = 0;
    while (at + 3 <= size) {
        static const UWORD DIRECT[12] = {0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 256, 257, 10, 11, 12, 14};
        const bool toDirect = data[at] == 0xFF;
        UWORD method = UWORD((data[at] << 8) | data[at + 1]);
        if (toDirect)
            method = DIRECT[data[at + 1] % 12];
        else if (method < 16)
            method = OWN[method];
        const bool toPreamp = (data[at + 2] & 0x80) != 0;
        size_t length = data[at + 2] & 0x7F;
        at += 3;
        if (length > size - at)
            length = size - at;
        cTBNetMessage m{UWORD(length)};
        if (length)
            std::memcpy(m.GetDataBuffer(), data + at, length);
        at += length;
        m.mMethod = method;
        if (toDirect) {
            Deliver(m, target.mDirect->GetDirectOutput()->GetHandle(), target.mSink->GetHandle());
            if (toPreamp)
                target.mDirect->SetStereo(!(data[at - 1] & 1));
            continue;
        }
        if (toPreamp) {
            cAnalogueInput* preamp = target.mMicPres->GetAnalogueInput(0);
            Deliver(m, preamp->GetHandle(), target.mSink->GetHandle());
            preamp->ActionTick();
            continue;
        }
        Deliver(m, target.mAttenuator->GetAttenuator()->GetHandle(), target.mSink->GetHandle());
        if (method == 12 && length)
            target.mAttenuator->Reset();
    }
    target.mFDSP->USBStart();
    target.mUSB->USBStart();
    return 0;
}
