// Patch-table messages from the network into the channel-mapper mirror.
// Input: one byte that picks the method (around and inside the nine
// tables), two bytes of an index to read back, then the payload.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "cRegistryRouter.h"
#include "shell/cChannelMapperDiscovery.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
class cCountingMirror : public cChannelMapperDiscovery
{
public:
    cCountingMirror()
        : cChannelMapperDiscovery("SM Fuzz Channel Mapper", "Channel Mapper")
    {
    }
    int mChanges = 0;

protected:
    void SourceChanged(int patchType, UWORD index, const sAudioSource& source,
                       const sAudioSource& previous) override
    {
        // Only real changes of existing entries are reported.
        if (index >= TableSize(patchType) || source == previous)
            std::abort();
        ++mChanges;
    }
};

struct sTargets {
    sTargets()
    {
        mApp = fuzz::StartApplication("fuzz_patchtable");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        cSyscallPollLocker lock;
        mMirror = new cCountingMirror;
    }
    QCoreApplication* mApp;
    cCountingMirror* mMirror;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTargets targets;
    if (size < 3)
        return 0;
    const size_t length = size - 3 > 0xFFFF ? 0xFFFF : size - 3;
    cTBNetMessage message{UWORD(length)};
    for (size_t i = 0; i < length; ++i)
        message.SetDataBufferUBYTE(data[3 + i], int(i));
    message.mConnectionId = LOCAL_CONNECTION;
    message.mSource = 1;
    // Two methods below the tables, the nine tables, two beyond.
    message.mMethod = UWORD(PARAMETER_BASE - 2 + data[0] % 13);
    const UWORD index = UWORD((data[1] << 8) | data[2]);
    {
        cSyscallPollLocker lock;
        message.mDestination = targets.mMirror->GetHandle();
        targets.mMirror->EntrypointMessage(message);
        const int patchType = int(data[0] % 11) - 1;
        const sAudioSource source = targets.mMirror->GetSourceForPatch(patchType, index);
        if (index >= cChannelMapperDiscovery::TableSize(patchType) && source != sAudioSource())
            std::abort();
    }
    gRegistryRouter->SyscallPoll();
    return 0;
}
