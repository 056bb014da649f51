// Messages from outside into the controller slots, built once per run over
// a scratch store: status blobs of a wall controller, a GPIO interface and
// the holder, parameter writes, and the device's replies to the connection
// sequence of WC6 slot 1 (find answers, unit type, version, name and
// settings, in whatever order and size). Connections stay inhibited, so no
// reachability test or tick runs; links the managers queue find nothing here
// and are dropped through their link-failed callbacks.
//
// Input: records of a control byte, a length byte and that many bytes (cut
// at the end of the input). Control bits 0-2: 0 WC6 status (method 10), 1
// WCGPIO status (method 14), 2 holder status (method 10), 3 holder
// parameter (first payload byte picks 0x1000-0x10D0), 4 WC6 parameter
// (first two bytes pick it), 5 find answer from the registry, 6 reply from
// the handle in the first two bytes (bit 3 set: failed), 7 the manager
// sends its find request again. Every 16th record also reads the statuses
// back.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "controllers/cGPIOUnitManager.h"
#include "controllers/cIPCtlrManager.h"
#include "controllers/cIPCtlrManagerHolderBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_ipcontrollers");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
        mStorage.reset(new cNonVolatileStorageManager(QString(fuzz::ScratchFolder()) + "/nv", 1 << 21, true, true));
        mHolder.reset(new cIPCtlrManagerHolderBase("IP Controller Holder", *mStorage));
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
    std::unique_ptr<cIPCtlrManagerHolderBase> mHolder;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    cIPCtlrManager* wc6 = target.mHolder->GetWallController(IPC_MANAGER_WC6, 0);
    cGPIOUnitManager* gpio = target.mHolder->GetGPIOManager(0);
    size_t at = 0;
    int records = 0;
    while (at + 2 <= size) {
        const uint8_t control = data[at];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        cTBNetMessage message{UWORD(length)};
        if (length)
            std::memcpy(message.GetDataBuffer(), data + at, length);
        at += length;
        const UWORD word = length >= 2 ? UWORD((data[at - length] << 8) | data[at - length + 1]) : 0;
        switch (control & 7) {
        case 0:
            message.mMethod = M_ALL_SET_CURRENT_STORE;
            fuzz::Deliver(message, wc6->GetHandle());
            break;
        case 1:
            message.mMethod = M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED;
            fuzz::Deliver(message, gpio->GetHandle());
            break;
        case 2:
            message.mMethod = M_ALL_SET_CURRENT_STORE;
            fuzz::Deliver(message, target.mHolder->GetHandle());
            break;
        case 3:
            message.mMethod = UWORD(PARAMETER_BASE + (length ? data[at - length] % 0xD1 : 0));
            // Connections stay inhibited whatever the input says.
            if (message.mMethod == cIPCtlrManagerHolderBase::INHIBIT)
                message.mMethod = M_ALL_GET_CURRENT_STORE;
            fuzz::Deliver(message, target.mHolder->GetHandle());
            break;
        case 4:
            message.mMethod = UWORD(PARAMETER_BASE + word % 506);
            fuzz::Deliver(message, wc6->GetHandle());
            break;
        case 5:
            message.mMethod = M_REPLY_OK;
            fuzz::Deliver(message, wc6->GetHandle(), REGISTRY_HANDLE);
            break;
        case 6:
            message.mMethod = (control & 8) ? M_REPLY_FAIL : M_REPLY_OK;
            fuzz::Deliver(message, wc6->GetHandle(), word == REGISTRY_HANDLE ? 1 : word);
            break;
        default:
            wc6->ConnectToUnit();
            gRegistryRouter->SyscallPoll();
            break;
        }
        if (++records % 16 == 0) {
            cTBNetMessage read(0);
            read.mMethod = M_ALL_GET_CURRENT_STORE;
            fuzz::Deliver(read, wc6->GetHandle());
            read.mMethod = M_ALL_GET_CURRENT_STORE;
            fuzz::Deliver(read, target.mHolder->GetHandle());
        }
    }
    target.Settle();
    return 0;
}
