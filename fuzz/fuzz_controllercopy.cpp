// The status path of the controller copy object: while it waits for the
// source's status, any message (any method, any source, any length and
// bytes) arrives. Only an OK reply from the source's own connection and
// handle may become the copied status, and then the destination must get
// exactly those bytes and the object must end idle; a failure reply from
// the source ends the copy idle; anything else leaves it waiting.
//
// Input: one byte of flags (bit 0: from the source's handle, bit 1: method
// M_REPLY_FAIL rather than M_REPLY_OK, bit 2: another method taken from
// the next two bytes), then the payload.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "cNetObject.h"
#include "cRegistryRouter.h"
#include "controllers/cCopyPasteSeekObject.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
// Keeps the last payload set on it.
class cStatusHolder : public cNetObject
{
public:
    explicit cStatusHolder(const char* name) : cNetObject(name, 0, false, false) {}
    ~cStatusHolder() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod == M_ALL_SET_CURRENT_STORE) {
            mStatus = QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength());
            ++mSets;
        }
    }
    QByteArray mStatus;
    int mSets = 0;
};

struct sTargets {
    sTargets()
    {
        mApp = fuzz::StartApplication("fuzz_controllercopy");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        cSyscallPollLocker lock;
        mSource = new cStatusHolder("Fuzz Copy Source");
        mDestination = new cStatusHolder("Fuzz Copy Destination");
        mCopy = new cCopyPasteSeekObject("Fuzz Copy Paste");
    }
    void Deliver()
    {
        for (int round = 0; round < 8; ++round)
            gRegistryRouter->SyscallPoll();
    }
    QCoreApplication* mApp;
    cStatusHolder* mSource;
    cStatusHolder* mDestination;
    cCopyPasteSeekObject* mCopy;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTargets targets;
    if (size < 1)
        return 0;
    cCopyPasteSeekObject& copy = *targets.mCopy;
    // Start a copy and let the look-up of the source finish: the object
    // then waits for the status.
    if (copy.IsIdle()) {
        cSyscallPollLocker lock;
        copy.StartCopyPaste("Fuzz Copy Source", "Fuzz Copy Destination");
    }
    targets.Deliver();
    if (copy.State() != cCopyPasteSeekObject::WAITING_FOR_STATUS)
        std::abort();

    const UBYTE flags = data[0];
    size_t offset = 1;
    UWORD method = (flags & 2) ? M_REPLY_FAIL : M_REPLY_OK;
    if ((flags & 4) && size >= 3) {
        method = UWORD((data[1] << 8) | data[2]);
        offset = 3;
    }
    const size_t length = size - offset > 0xFFFF ? 0xFFFF : size - offset;
    cTBNetMessage message{UWORD(length)};
    for (size_t i = 0; i < length; ++i)
        message.SetDataBufferUBYTE(data[offset + i], int(i));
    message.mConnectionId = LOCAL_CONNECTION;
    message.mSource = (flags & 1) ? targets.mSource->GetHandle() : UWORD(targets.mSource->GetHandle() + 1);
    message.mMethod = method;
    const int setsBefore = targets.mDestination->mSets;
    {
        cSyscallPollLocker lock;
        message.mDestination = copy.GetHandle();
        copy.EntrypointMessage(message);
    }
    targets.Deliver();

    const bool fromSource = (flags & 1) != 0;
    if (fromSource && method == M_REPLY_OK) {
        const QByteArray expected(reinterpret_cast<const char*>(data + offset), int(length));
        if (!copy.IsIdle() || targets.mDestination->mSets != setsBefore + 1 || targets.mDestination->mStatus != expected)
            std::abort();
    } else if (fromSource && method == M_REPLY_FAIL) {
        if (!copy.IsIdle() || targets.mDestination->mSets != setsBefore)
            std::abort();
    } else if (targets.mDestination->mSets != setsBefore) {
        std::abort();
    }
    return 0;
}
