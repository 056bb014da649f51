// Messages from the network into a controller slot mirror: any method, any
// length, any bytes, on each of the six controller layouts. A record that
// does not parse must leave the stored record as it was; nothing may be
// read or written outside the arrays.
//
// Input: one byte of layout (0-5, taken modulo 6), two bytes of method
// (big-endian), then the payload.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "controllers/cIPCUnitManager.h"
#include "shell/cSystemManager.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
struct sTargets {
    sTargets()
    {
        mApp = fuzz::StartApplication("fuzz_controllermirror");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        // Not connected: no system builder, so retargets queue no links.
        mManager = new cSystemManager();
        cSyscallPollLocker lock;
        mMirror = new cIPCUnitManager(*mManager, "Fuzz Controller Mirror", nSystemManagerControllers::WC_8_TYPE);
    }
    QCoreApplication* mApp;
    cSystemManager* mManager;
    cIPCUnitManager* mMirror;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTargets targets;
    if (size < 3)
        return 0;
    cIPCUnitManager& mirror = *targets.mMirror;
    const auto type = nSystemManagerControllers::eControllerType(data[0] % 6);
    if (mirror.ManagerType() != type) {
        mirror.selectedSlotChanged(type, 0);
        // Nothing makes the links here: drop what a retarget queued, so
        // that the builder's queue does not grow run after run.
        cSyscallPollLocker lock;
        if (gSystemBuilder)
            gSystemBuilder->AbortAllLinksAndExitbusy();
    }
    const UWORD method = UWORD((data[1] << 8) | data[2]);
    const size_t length = size - 3 > 0xFFFF ? 0xFFFF : size - 3;
    cTBNetMessage message{UWORD(length)};
    for (size_t i = 0; i < length; ++i)
        message.SetDataBufferUBYTE(data[3 + i], int(i));
    message.mConnectionId = LOCAL_CONNECTION;
    message.mSource = 1;
    message.mMethod = method;

    // The record the method addresses, if any, and whether the bytes parse.
    cIPCUnitManager::sLayout layout;
    cIPCUnitManager::LayoutOf(int(type), layout);
    struct sRange {
        UWORD mBase;
        UWORD mCount;
    } ranges[] = {{layout.mPressBase, layout.mSwitches},
                  {layout.mReleaseBase, layout.mSwitches},
                  {layout.mLEDBase, layout.mLEDs},
                  {layout.mControlBase, layout.mControls}};
    int kind = -1;
    UWORD layer = 0, index = 0;
    for (int k = 0; k < 4 && kind < 0; ++k) {
        const sRange& r = ranges[k];
        if (r.mCount && method >= r.mBase && method < r.mBase + layout.mLayers * r.mCount) {
            kind = k;
            layer = UWORD((method - r.mBase) / r.mCount);
            index = UWORD((method - r.mBase) % r.mCount);
        }
    }
    bool parses = false;
    cSoftControlSetting softBefore, softParsed;
    cIPCtlrContinuousControllerSetting ccBefore, ccParsed;
    int position = 0;
    if (kind == 3) {
        ccBefore = mirror.GetContinuousControllerSetting(layer, index);
        parses = ccParsed.FromMessage(message, position);
    } else if (kind >= 0) {
        softBefore = kind == 2 ? mirror.GetSoftLEDSetting(layer, index) : mirror.GetSoftSwitchSetting(layer, index, kind == 0);
        parses = softParsed.FromMessage(message, position);
    }
    {
        cSyscallPollLocker lock;
        message.mDestination = mirror.GetHandle();
        fuzz::KeepAwayFromRegistry(message);
        mirror.EntrypointMessage(message);
    }
    QCoreApplication::sendPostedEvents();
    gRegistryRouter->SyscallPoll();

    if (kind == 3) {
        const cIPCtlrContinuousControllerSetting after = mirror.GetContinuousControllerSetting(layer, index);
        if (after != (parses ? ccParsed : ccBefore))
            std::abort();
    } else if (kind >= 0) {
        const cSoftControlSetting after =
            kind == 2 ? mirror.GetSoftLEDSetting(layer, index) : mirror.GetSoftSwitchSetting(layer, index, kind == 0);
        if (after != (parses ? softParsed : softBefore))
            std::abort();
    }
    return 0;
}
