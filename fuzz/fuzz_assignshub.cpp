// Messages from the network into the assigns hub ("SM Assigns Hub"): any
// method, any length, any bytes. A crosspoint-group value of 32 bytes or
// more must end up as exactly those 32 flags once the GUI side has run; a
// shorter one must change nothing.
//
// Input: two bytes of method (big-endian), then the payload.
#include "FuzzSupport.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "cRegistryRouter.h"
#include "routing/cAssignsHub.h"
#include "shell/cSystemManager.h"

#include <QCoreApplication>
#include <QVector>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
struct sTargets {
    sTargets()
    {
        mApp = fuzz::StartApplication("fuzz_assignshub");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        // Not connected: no mixer hubs, no system builder; the hub keeps
        // only its crosspoint-group mirror.
        mManager = new cSystemManager();
        mHub = new cAssignsHub(*mManager);
    }
    QCoreApplication* mApp;
    cSystemManager* mManager;
    cAssignsHub* mHub;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTargets targets;
    if (size < 2)
        return 0;
    const UWORD method = UWORD((data[0] << 8) | data[1]);
    const size_t length = size - 2 > 0xFFFF ? 0xFFFF : size - 2;
    cTBNetMessage message{UWORD(length)};
    for (size_t i = 0; i < length; ++i)
        message.SetDataBufferUBYTE(data[2 + i], int(i));
    message.mConnectionId = LOCAL_CONNECTION;
    message.mSource = 1;
    message.mMethod = method;

    const bool crosspoint = (method & 0xF000) == PARAMETER_BASE;
    const int index = method - PARAMETER_BASE;
    const int input = index / cAssignsHub::ZONES;
    const int zone = index % cAssignsHub::ZONES;
    const QVector<bool> before =
        crosspoint ? targets.mHub->crosspointToGroupsVector(input, zone) : QVector<bool>();
    {
        cSyscallPollLocker lock;
        message.mDestination = targets.mHub->GetHandle();
        fuzz::KeepAwayFromRegistry(message);
        targets.mHub->EntrypointMessage(message);
    }
    QCoreApplication::sendPostedEvents();
    gRegistryRouter->SyscallPoll();

    if (!crosspoint)
        return 0;
    QVector<bool> expected = before;
    if (length >= size_t(cAssignsHub::GROUPS))
        for (int g = 0; g < cAssignsHub::GROUPS; ++g)
            expected[g] = UBYTEToBool(data[2 + g]);
    if (targets.mHub->crosspointToGroupsVector(input, zone) != expected
        || targets.mHub->crosspointToGroup(input, zone, -1) != expected.contains(true))
        std::abort();
    return 0;
}
