// Messages from the network into a parameter hub holding one driver of each
// kind, and into a string net object. Input: two bytes that pick the method
// (around and inside the hub's parameters), then the payload.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cRegistryRouter.h"
#include "cStringNetObject.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {
constexpr UWORD HUB_PARAMETERS = 8;

struct sTargets {
    sTargets()
    {
        mApp = fuzz::StartApplication("fuzz_paramhub");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT,
                          false);
        mHub = new cParamHub("SM Fuzz Hub", nullptr, HUB_PARAMETERS);
        mHub->BoolDriverForParam(PARAMETER_BASE, true);
        mHub->CCDriverForParam(PARAMETER_BASE + 1, 1, 500, false, true);
        mHub->UBYTEDriverForParam(PARAMETER_BASE + 2);
        mHub->MultiSWORDDriverForParam(PARAMETER_BASE + 3, 4);
        mHub->MultiUBYTEDriverForParam(PARAMETER_BASE + 4, 4);
        mHub->StringDriverForParam(PARAMETER_BASE + 5);
        mHub->RangeDriverForParam(PARAMETER_BASE + 6);
        mHub->RequestSignalOnFirstMessage(0);
        mText = new cStringNetObject("SM Fuzz Text");
    }
    QCoreApplication* mApp;
    cParamHub* mHub;
    cStringNetObject* mText;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTargets targets;
    if (size < 2)
        return 0;
    const UWORD pick = UWORD((data[0] << 8) | data[1]);
    const size_t length = size - 2 > 0xFFFF ? 0xFFFF : size - 2;
    cTBNetMessage message{UWORD(length)};
    for (size_t i = 0; i < length; ++i)
        message.SetDataBufferUBYTE(data[2 + i], int(i));
    message.mConnectionId = LOCAL_CONNECTION;
    message.mSource = 1;
    // Two methods below the parameters, every hub parameter, two beyond.
    message.mMethod = UWORD(PARAMETER_BASE - 2 + pick % (HUB_PARAMETERS + 4));
    {
        cSyscallPollLocker lock;
        message.mDestination = targets.mHub->GetHandle();
        targets.mHub->EntrypointMessage(message);
        message.mMethod = UWORD(PARAMETER_BASE - 1 + pick % 3);
        message.mDestination = targets.mText->GetHandle();
        targets.mText->EntrypointMessage(message);
    }
    QCoreApplication::sendPostedEvents();
    if (pick % 64 == 0)
        targets.mHub->RequestSignalOnFirstMessage(UWORD(PARAMETER_BASE + pick % HUB_PARAMETERS));
    gRegistryRouter->SyscallPoll();
    return 0;
}
