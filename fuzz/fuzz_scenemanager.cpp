// "Unit Scene Manager" taking requests and upload blocks as clients may
// send them: every request is checked for its length, an upload lands only
// when whole, and the manager never waits for an answer that cannot come.
// The manager runs alone (no unit around it, 2 zones), so every object of
// its capture list is absent and a store ends at once with a trace per
// name.
//
// Input: messages, each a selector byte (picks the method: requests
// 256-282, statuses 10 and 11, parameters 4096-4107, replies 2 and 3), a
// UWORD payload length, a pattern length byte n and n pattern bytes (cut
// at the end of the input); the payload is the pattern repeated to the
// length (zeros without one), so whole upload blocks fit a short input.
#include "FuzzSupport.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "scenes/cUnitSceneManager.h"
#include "scenes/cUnitSceneStorageManager.h"

#include <QCoreApplication>
#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const UWORD METHODS[] = {256, 257, 258, 259, 260, 261, 262, 263, 264, 264, 264, 264, 265, 266, 267, 268, 269, 270,
                         271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281, 282, 10, 11, 0x1000, 0x1001, 0x1002,
                         0x1003, 0x1004, 0x100B, M_REPLY_OK, M_REPLY_FAIL};

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_scenemanager");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mStorage = new cNonVolatileStorageManager(QDir(fuzz::ScratchFolder()).filePath("nv"), 4096, true, true);
        mConfiguration.AllocateMemory();
        *mConfiguration.mNumberOfZones = 2;
        mConfiguration.mXOverWays[0] = 2;
        SyscallMessagesPollLock();
        mScenes = new cUnitSceneStorageManager();
        mManager = new cUnitSceneManager("Unit Scene Manager", nullptr, mScenes, *mStorage, mConfiguration);
        SyscallMessagesPollUnLock();
    }
    QCoreApplication* mApp;
    cNonVolatileStorageManager* mStorage;
    cMixerConfiguration mConfiguration;
    cUnitSceneStorageManager* mScenes;
    cUnitSceneManager* mManager;
};

void Drain()
{
    for (int i = 0; i < 100000 && gRegistryRouter->GetNumberOfMessagesInBuffer() != 0; ++i)
        gRegistryRouter->SyscallPoll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    size_t at = 0;
    while (at + 3 <= size) {
        const UWORD method = METHODS[data[at] % (sizeof(METHODS) / sizeof(METHODS[0]))];
        const size_t length = (size_t(data[at + 1]) << 8) | data[at + 2];
        size_t pattern = at + 3 < size ? data[at + 3] : 0;
        at += 4;
        if (at > size)
            at = size;
        if (pattern > size - at)
            pattern = size - at;
        cTBNetMessage message{UWORD(length)};
        for (size_t i = 0; i < length; ++i)
            message.GetDataBuffer()[i] = pattern ? data[at + i % pattern] : 0;
        at += pattern;
        message.mMethod = method;
        fuzz::Deliver(message, target.mManager->GetHandle());
        Drain();
        // Alone, every find fails at once: the machine is idle again.
        if (target.mManager->GetState() != cSceneManager::STATE_IDLE)
            __builtin_trap();
    }
    return 0;
}
