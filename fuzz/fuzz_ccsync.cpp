// Messages into the custom-controller sync client from its two servers and
// from elsewhere, mixed with look-up results and connection ends. Input:
// byte 0 picks the source side, then records of a selector byte (low three
// bits: 0 a message from the local server, 1 from the remote one, 2 from
// another sender, 3 local server found, 4 remote server found, 5 not
// found, 6 the remote connection ends, 7 Start; bits 3-5 the method), a
// length byte and that many payload bytes (fewer at the input's end).
#include "FuzzSupport.h"
#include "midi/cConfigManager.h"
#include "midi/cSyncClient.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace CustomController;

namespace {

constexpr UWORD REMOTE_CONNECTION = 5;
constexpr UWORD REMOTE_HANDLE = 0x0333;

// Stands for the local server: takes what the client sends, and drops it.
class cSink : public cNetObject
{
public:
    cSink()
        : cNetObject("Fuzz Sync Server", 0, false, false)
    {
    }
    ~cSink() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage&) override {}
};

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_ccsync");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mSink = new cSink;
    }
    QCoreApplication* mApp;
    cSink* mSink;
};

const UWORD METHODS[8] = {M_REPLY_OK,
                          M_REPLY_FAIL,
                          cConfigManager::M_UPLOAD_STATUS,
                          cConfigManager::M_CONFIG_UPDATED,
                          cConfigManager::M_UPLOAD_PROGRESS,
                          cConfigManager::M_NAME_PARAM_ANSWER,
                          M_OBJECT_DELETED,
                          PARAMETER_BASE};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    if (size < 1 || size > 0x10000)
        return 0;
    const UWORD local = target.mSink->GetHandle();
    cSyncClient* client = new cSyncClient("Fuzz Sync Client", "Fuzz Sync Server", "unit/Fuzz Sync Server",
                                          "local hash", "remote hash", data[0] & 1);
    size_t at = 1;
    while (at + 2 <= size) {
        const uint8_t selector = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const uint8_t* payload = data + at + 2;
        at += 2 + length;
        switch (selector & 7) {
        case 0:
        case 1:
        case 2: {
            cTBNetMessage message{UWORD(length)};
            if (length > 0)
                std::memcpy(message.GetDataBuffer(), payload, length);
            const int side = selector & 7;
            message.mConnectionId = side == 0 ? LOCAL_CONNECTION : side == 1 ? REMOTE_CONNECTION : UWORD(9);
            message.mSource = side == 0 ? local : side == 1 ? REMOTE_HANDLE : UWORD(0x0444);
            message.mDestination = client->GetHandle();
            message.mMethod = METHODS[(selector >> 3) & 7];
            client->EntrypointMessage(message);
            break;
        }
        case 3:
            client->FoundObject("Fuzz Sync Server", LOCAL_CONNECTION, local);
            break;
        case 4:
            client->FoundObject("unit/Fuzz Sync Server", REMOTE_CONNECTION, REMOTE_HANDLE);
            break;
        case 5:
            client->FoundObject("", INVALID_CONNECTION, INVALID_HANDLE);
            break;
        case 6:
            client->ConnectionTerminated(REMOTE_CONNECTION, false);
            break;
        default:
            client->Start();
            break;
        }
        gRegistryRouter->SyscallPoll();
    }
    delete client;
    gRegistryRouter->SyscallPoll();
    return 0;
}
