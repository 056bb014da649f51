/*
 * Lays out sentinel-framed blocks in non-volatile storage, keeps a mutex-guarded call record
 * shared by the whole process, and answers scene-store messages for objects that have no status to
 * give.
 */
#include "StandInSupport.h"

#include "Syscall.h"
#include "cNonVolatileStorageManager.h"

#include <cstring>
#include <mutex>

sFramedBlock ClaimFramedBlock(cNonVolatileStorageManager& storage, UWORD beginValue,
                              std::initializer_list<size_t> itemSizes, UWORD endValue)
{
    sFramedBlock block;
    // The order of these allocations is the storage layout, so moving or merging one would shift
    // what follows. A four-byte item takes three claims: 2, 4 and 2 bytes.
    block.mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    std::vector<size_t> sizes(itemSizes);
    for (size_t size : sizes)
        block.mItems.push_back(static_cast<UBYTE*>(storage.AllocateBBSRAM(size)));
    block.mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    block.mWasValid =
        storage.AreSentinelsCorrect(block.mBeginSentinel, beginValue, block.mEndSentinel, endValue, nullptr);
    // The flag stays false after this initialisation, which lets a caller see that the block is
    // new and write defaults other than zero.
    if (!block.mWasValid) {
        for (size_t i = 0; i < sizes.size(); ++i)
            std::memset(block.mItems[i], 0, sizes[i]);
        *block.mBeginSentinel = beginValue;
        *block.mEndSentinel = endValue;
    }
    return block;
}

namespace
{
std::mutex gCallsMutex;
std::vector<std::string> gCalls;
} // namespace

void nStandInCalls::Record(const std::string& entry)
{
    std::lock_guard<std::mutex> lock(gCallsMutex);
    gCalls.push_back(entry);
}

std::vector<std::string> nStandInCalls::Calls()
{
    std::lock_guard<std::mutex> lock(gCallsMutex);
    return gCalls;
}

void nStandInCalls::Clear()
{
    std::lock_guard<std::mutex> lock(gCallsMutex);
    gCalls.clear();
}

void cSceneStandInObject::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_ALL_GET_CURRENT_STORE: {
        // The reply goes back to the sender on the connection the request came from, with this
        // object's own handle as its source.
        cTBNetMessage reply(0);
        reply.mConnectionId = message.mConnectionId;
        reply.mDestination = message.mSource;
        reply.mSource = mHandle;
        reply.mMethod = M_REPLY_FAIL;
        SyscallSendMessage(reply);
        return;
    }
    case M_ALL_SET_CURRENT_STORE:
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}
