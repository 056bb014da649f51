// Messages from the network into a graphic-EQ graph driver's net object,
// with a graph on the driver drawing what gets through. Input: one byte
// that picks the method (around and inside the three parameters), one
// byte that cuts the payload's length, then the payload.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "cGEQGraphBackend.h"
#include "cRegistryRouter.h"
#include "editors/cGEQDriver.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {
struct sTargets {
    sTargets()
    {
        mApp = fuzz::StartApplication("fuzz_geqdriver");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mDriver = new cGEQDriver("SM Fuzz GEQ Driver", 28);
        mGraph = new cGEQGraphBackend();
        mGraph->setHeight(54.0);
        mGraph->setWidth(64.0);
        mGraph->setDriver(mDriver);
        cSyscallPollLocker lock;
        mHandle = gRegistryRouter->FindObjectByName("SM Fuzz GEQ Driver")->GetHandle();
    }
    QCoreApplication* mApp;
    cGEQDriver* mDriver;
    cGEQGraphBackend* mGraph;
    UWORD mHandle = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTargets targets;
    if (size < 2)
        return 0;
    const size_t available = size - 2;
    const size_t length = data[1] < available ? data[1] : available;
    cTBNetMessage message{UWORD(length)};
    for (size_t i = 0; i < length; ++i)
        message.SetDataBufferUBYTE(data[2 + i], int(i));
    message.mConnectionId = LOCAL_CONNECTION;
    message.mSource = 1;
    message.mDestination = targets.mHandle;
    // Two methods below the parameters, the three parameters, one beyond.
    message.mMethod = UWORD(PARAMETER_BASE - 2 + data[0] % 6);
    {
        cSyscallPollLocker lock;
        gRegistryRouter->GetObject(targets.mHandle)->EntrypointMessage(message);
    }
    // The graph takes the queued changes and draws.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    gRegistryRouter->SyscallPoll();
    return 0;
}
