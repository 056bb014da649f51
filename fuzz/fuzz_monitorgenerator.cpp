// "Monitor Manager" and "Signal Generator 01" over the FPGA models without a
// device: random methods and payloads, switch ticks, status blobs and
// clearing both monitor buses.
//
// Input: records of an op byte, two method bytes, a length byte and that
// many payload bytes. op % 4: 0 a message to the monitor manager, 1 to the
// generator (with op & 4 the method is folded onto parameters 0x1000 to
// 0x1004, one past the last); 2 that many ticks for both; 3 a 7-byte
// generator status blob patched with the payload, version 1 unless op & 8
// (then the first payload byte), method 14 with op & 16; with op & 32 the
// monitor manager clears both buses instead.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "audio/cChannelMapper.h"
#include "audio/cFPGAInputProc.h"
#include "audio/cFPGAMixProc.h"
#include "audio/cFPGAMixer.h"
#include "audio/cFPGAMonitorProc.h"
#include "audio/cMonitorManager.h"
#include "audio/cMonitorManagerDriver.h"
#include "audio/cRTAControl.h"
#include "audio/cSignalGeneratorDriver.h"
#include "audio/cSignalGeneratorManager.h"
#include "audio/cUSBDriverFDSP.h"
#include "audio/cUSBManager.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_monitorgenerator");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mStorage.reset(new cNonVolatileStorageManager(QString(fuzz::ScratchFolder()) + "/nv", 1 << 18, true, true));
        mUSB.reset(new cUSBManager(nullptr, "Version 1.1", nullptr));
        mFDSP.reset(new cUSBDriverFDSP(mUSB.get()));
        mMixer.reset(new cFPGAMixer(mFDSP.get()));
        mInput.reset(new cFPGAInputProc(mFDSP.get()));
        mMonitor.reset(new cFPGAMonitorProc(mFDSP.get()));
        mMix.reset(new cFPGAMixProc(mFDSP.get()));
        *mConfiguration.mNumberOfZones = 16;
        mMapper.reset(new cChannelMapper(*mStorage, mConfiguration, nullptr));
        mMonitorManager.reset(new cMonitorManagerDriver(*mStorage, mInput.get(), mMix.get(), nullptr, mMixer.get(),
                                                        mMonitor.get(), mMapper.get()));
        mGenerator.reset(new cSignalGeneratorDriver(mMonitor.get(), *mStorage, 0));
        cRTAControl::InitaliseRTA(mMonitor.get());
    }
    QCoreApplication* mApp;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUSBManager> mUSB;
    std::unique_ptr<cUSBDriverFDSP> mFDSP;
    std::unique_ptr<cFPGAMixer> mMixer;
    std::unique_ptr<cFPGAInputProc> mInput;
    std::unique_ptr<cFPGAMonitorProc> mMonitor;
    std::unique_ptr<cFPGAMixProc> mMix;
    cMixerConfiguration mConfiguration;
    std::unique_ptr<cChannelMapper> mMapper;
    std::unique_ptr<cMonitorManagerDriver> mMonitorManager;
    std::unique_ptr<cSignalGeneratorDriver> mGenerator;
};

using fuzz::Deliver;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    cMonitorManager* monitor = target.mMonitorManager->GetMonitorManager();
    cSignalGeneratorManager* generator = target.mGenerator->GetManager();
    size_t at = 0;
    while (at + 4 <= size) {
        const uint8_t op = data[at];
        UWORD method = UWORD((data[at + 1] << 8) | data[at + 2]);
        size_t length = data[at + 3];
        at += 4;
        if (length > size - at)
            length = size - at;
        uint8_t payload[256] = {};
        std::memcpy(payload, data + at, length);
        at += length;
        switch (op & 3) {
        case 0:
        case 1: {
            if (op & 4)
                method = UWORD(0x1000 + method % 5);
            cTBNetMessage m{UWORD(length)};
            if (length)
                std::memcpy(m.GetDataBuffer(), payload, length);
            m.mMethod = method;
            Deliver(m, (op & 3) == 0 ? monitor->GetHandle() : generator->GetHandle());
            break;
        }
        case 2:
            for (size_t k = 0; k < length; ++k) {
                monitor->ActionTick();
                generator->ActionTick();
            }
            gRegistryRouter->SyscallPoll();
            break;
        default:
            if (op & 32) {
                monitor->ClearAllMonitorSource();
                gRegistryRouter->SyscallPoll();
                break;
            }
            {
                cTBNetMessage blob(cSignalGeneratorManager::STATUS_LENGTH);
                std::memset(blob.GetDataBuffer(), 0, blob.GetLength());
                for (size_t k = 0; k < length && k < blob.GetLength(); ++k)
                    blob.SetDataBufferUBYTE(payload[k], int(k));
                if (!(op & 8))
                    blob.SetDataBufferUBYTE(1, 0);
                blob.mMethod = (op & 16) ? M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED : M_ALL_SET_CURRENT_STORE;
                Deliver(blob, generator->GetHandle());
            }
            break;
        }
        target.mUSB->USBStart();
    }
    return 0;
}
