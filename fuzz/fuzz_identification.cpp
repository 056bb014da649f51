// Requests from the network into "Box Identification" over a scratch data
// folder. Input: a selector byte (which method), then the payload.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "cFileLocations.h"
#include "cRegistryRouter.h"
#include "system/cKVIdentification.h"
#include "system/ciMX6GPIO.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Methods the object handles, and a few around them.
const UWORD METHODS[] = {0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108, 0x109, 0x10A,
                         0x10B, 0x1002, 0x1003, 0x1005, 0x1006, 0x1007, M_ALL_SET_CURRENT_STORE,
                         M_OBJECT_ADD_TO_INFORM_LIST, M_OBJECT_REMOVE_FROM_INFORM_LIST};

// Built once per process and shared by all inputs, so state one input leaves in the object is
// still there for the next.
struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_identification");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mBox = new cKVIdentification(&mGPIO, "Version 1.1", HARDWARE_FAILURE_NONE);
    }
    QCoreApplication* mApp;
    // Constructed before the constructor body runs, so it exists before the application starts and
    // before its address goes to mBox.
    ciMX6GPIO mGPIO;
    cKVIdentification* mBox;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    // An empty input has no selector byte; the upper bound keeps size - 1 from being cut by the
    // UWORD cast.
    if (size < 1 || size > 0xFFFF)
        return 0;
    cTBNetMessage message(UWORD(size - 1));
    if (size > 1)
        std::memcpy(message.GetDataBuffer(), data + 1, size - 1);
    message.mConnectionId = 0;
    message.mDestination = target.mBox->GetHandle();
    message.mSource = 0x7777;
    // The modulo keeps any byte inside the 20 entries: 42 gives index 2, method 0x102.
    message.mMethod = METHODS[data[0] % (sizeof METHODS / sizeof METHODS[0])];
    fuzz::KeepAwayFromRegistry(message);
    gRegistryRouter->PostLocalMessage(message);
    gRegistryRouter->SyscallPoll();
    // strnlen stops at 32, so a text with no terminator there still exceeds its limit and aborts.
    // 15 characters fit the longest dotted IPv4 address, 255.255.255.255.
    if (strnlen(target.mBox->GetUnitName(), 32) > 16 || strnlen(target.mBox->GetIPAddress(), 32) > 15)
        abort();
    return 0;
}
