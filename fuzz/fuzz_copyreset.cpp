// The copy-and-reset backend's replies in every state: random methods,
// senders, connections and payloads between queued copies and resets, with
// the registry's own answers (no such objects here) delivered in between.
// No crash, no undefined behaviour, and the backend never runs an action
// while its queue is empty.
//
// Input: records. Op byte: op % 4 is 0 queue a copy (input 1's PEQ to
// inputs 2 and 3), 1 queue a reset, 2 deliver a message, 3 run the
// registry's posted messages. A message: method (2 bytes), source (2),
// connection (1), length (1), payload.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "cRegistryRouter.h"
#include "editors/cCopyResetBackend.h"
#include "shell/cSystemManager.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
class cFuzzCopyReset : public cCopyResetBackend
{
public:
    explicit cFuzzCopyReset(cSystemManager& manager) : cCopyResetBackend("SM Copy Reset", manager) {}
    void QueueCopy()
    {
        sCopyResetAction action;
        action.mLocation.mInput = 0;
        sCopyResetLocation target;
        target.mInput = 1;
        action.mTargets.push_back(target);
        target.mInput = 2;
        action.mTargets.push_back(target);
        action.mObject = OBJECT_PEQ;
        std::vector<sCopyResetAction> actions;
        actions.push_back(action);
        Queue(std::move(actions));
    }
    void QueueReset()
    {
        sCopyResetAction action;
        action.mLocation.mZone = 3;
        action.mLocation.mWay = 1;
        action.mLocation.mNumberOfWays = 2;
        action.mReset = true;
        action.mObject = OBJECT_LIMITER;
        std::vector<sCopyResetAction> actions;
        actions.push_back(action);
        Queue(std::move(actions));
    }
};

struct sTargets {
    sTargets()
    {
        mApp = fuzz::StartApplication("fuzz_copyreset");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mManager = new cSystemManager();
        cSyscallPollLocker lock;
        mBackend = new cFuzzCopyReset(*mManager);
    }
    QCoreApplication* mApp;
    cSystemManager* mManager;
    cFuzzCopyReset* mBackend;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTargets targets;
    cFuzzCopyReset* backend = targets.mBackend;
    size_t at = 0;
    int queued = 0;
    while (at < size) {
        const int op = data[at++] % 4;
        if (op == 0 && queued < 8) {
            backend->QueueCopy();
            ++queued;
        } else if (op == 1 && queued < 8) {
            backend->QueueReset();
            ++queued;
        } else if (op == 2) {
            if (size - at < 6)
                break;
            const UWORD method = UWORD((data[at] << 8) | data[at + 1]);
            const UWORD source = UWORD((data[at + 2] << 8) | data[at + 3]);
            const UWORD connection = data[at + 4] == 0xFF ? INVALID_CONNECTION : data[at + 4];
            size_t length = data[at + 5];
            at += 6;
            if (length > size - at)
                length = size - at;
            cTBNetMessage message{UWORD(length)};
            for (size_t i = 0; i < length; ++i)
                message.SetDataBufferUBYTE(data[at + i], int(i));
            at += length;
            message.mConnectionId = connection;
            message.mSource = source;
            message.mMethod = method;
            cSyscallPollLocker lock;
            message.mDestination = backend->GetHandle();
            fuzz::KeepAwayFromRegistry(message);
            backend->EntrypointMessage(message);
        } else if (op == 3) {
            gRegistryRouter->SyscallPoll();
        }
        if (backend->State() != 0 && backend->QueuedActions() == 0)
            abort();
    }
    // Whatever is left runs out against the registry, which finds nothing.
    for (int i = 0; i < 64 && backend->State() != 0; ++i)
        gRegistryRouter->SyscallPoll();
    QCoreApplication::sendPostedEvents();
    return 0;
}
