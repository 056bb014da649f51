// Event records and prior-event parts as a peer may send them. The first
// byte picks the reader: a bare record, a new-event message or a
// prior-event part delivered to a client.
#include "Syscall.h"
#include "cEventLogServer.h"
#include "cTBNetMessage.h"
#include "log/cEventLogClient.h"
#include "sTraceEvent.h"

#include <QCoreApplication>

#include <cstring>

static cEventLogClient* gClient = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
    gClient = new cEventLogClient("Fuzz Client");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0xFFFF)
        return 0;
    cTBNetMessage message{UWORD(size - 1)};
    if (size > 1)
        memcpy(message.GetDataBuffer(), data + 1, size - 1);
    message.mConnectionId = 0;
    message.mSource = 1;

    switch (data[0] % 3) {
    case 0: {
        sTraceEvent event;
        UWORD offset = 0;
        while ((offset = event.UnpackTBNetMessage(message, offset)) != 0) {
            if (strlen(event.mText) > MAX_EVENT_TEXT_LENGTH)
                __builtin_trap();
        }
        break;
    }
    case 1:
        message.mMethod = nEventLogMethods::M_NEW_EVENT;
        gClient->EntrypointMessage(message);
        break;
    default:
        message.mMethod = nEventLogMethods::M_PRIOR_EVENTS;
        gClient->EntrypointMessage(message);
        break;
    }
    return 0;
}
