// Setting parameters and status blobs from outside into the unit's three
// owners of soft-control settings ("GPIO Manager", "MIDI Soft Control
// Manager", "level Sensing Soft Switch Manager"), built once per run over a
// scratch store. Soft controls made from the records queue links whose
// targets do not exist here; the builder drops them through their
// link-failed callbacks after every record.
//
// Input: records of a control byte, a length byte and that many bytes (cut
// at the end of the input). Control bits 0-1 pick the owner (3 wraps to
// the first); bits 2-3 the method: 0 a setting parameter (bits 4-7 and the
// owner's count pick which), 1 M_ALL_SET_CURRENT_STORE, 2
// M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, 3 M_ALL_GET_CURRENT_STORE.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "controllers/cGPIOManager.h"
#include "controllers/cLevelSensingSoftSwitches.h"
#include "controllers/cMIDISoftControlManager.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

char gFolder[] = "/tmp/fuzz_softcontrolbanks_XXXXXX";

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_softcontrolbanks");
        fuzz::MakeScratchFolder(gFolder);
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
        mStorage.reset(new cNonVolatileStorageManager(QString(gFolder) + "/nv", 1 << 16, true, true));
        mGPIO.reset(new cGPIOManager("GPIO Manager", *mStorage));
        mMIDI.reset(new cMIDISoftControlManager("MIDI Soft Control Manager", *mStorage));
        mSensing.reset(new cLevelSensingSoftSwitches("level Sensing Soft Switch Manager", *mStorage));
        const bool flags[10] = {true, false, true, false, true, false, true, false, true, false};
        mGPIO->SetSceneFilters(flags, flags + 1);
        mSensing->SetPresetFilters(flags);
        Settle();
    }
    void Settle()
    {
        gRegistryRouter->SyscallPoll();
        for (int i = 0; i < 2000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
            gRegistryRouter->SyscallPoll();
    }
    QCoreApplication* mApp;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cGPIOManager> mGPIO;
    std::unique_ptr<cMIDISoftControlManager> mMIDI;
    std::unique_ptr<cLevelSensingSoftSwitches> mSensing;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t control = data[at];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        cSoftControlBank* owner = nullptr;
        UWORD firstSetting = PARAMETER_BASE;
        int settings = 0;
        switch (control & 3) {
        case 1:
            owner = target.mMIDI.get();
            settings = 20;
            break;
        case 2:
            owner = target.mSensing.get();
            settings = 30;
            break;
        default:
            owner = target.mGPIO.get();
            firstSetting = cGPIOManager::PRESS_SETTING;
            settings = 6;
            break;
        }
        static const UWORD methods[] = {0, M_ALL_SET_CURRENT_STORE, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED,
                                        M_ALL_GET_CURRENT_STORE};
        UWORD method = methods[(control >> 2) & 3];
        if (method == 0)
            method = UWORD(firstSetting + (control >> 4) % settings);
        cTBNetMessage m{UWORD(length)};
        if (length)
            std::memcpy(m.GetDataBuffer(), data + at, length);
        at += length;
        m.mMethod = method;
        fuzz::Deliver(m, owner->GetHandle());
        target.Settle();
    }
    return 0;
}
