#pragma once
// Small pieces shared by the controller managers: link requests to the
// system builder and sending a value to one addressee.

#include "TBNetTypes.h"
#include "cTBNetMessage.h"

struct sParameterLinkingCommand;

enum eIPControllerManagerType : int {
    IPC_MANAGER_WC6 = 0,
    IPC_MANAGER_WC8 = 1,
    IPC_MANAGER_WC1 = 2,
    IPC_MANAGER_WCGPIO = 3,
};

enum eIPConnectionState : UBYTE {
    IPC_NOT_CONNECTED = 0,
    IPC_CONNECTING = 1,
    IPC_UPDATING = 2,
    IPC_CONNECTED = 3,
};

namespace nIPCtlr
{
// Traces the link that was not made and lets the builder drop it. Captures
// nothing: the command may outlive whoever queued it, and a device that
// goes away must never hold up the builder.
void LinkFailed(sParameterLinkingCommand* command);
// Queues one link (or its removal) with LinkFailed; traced and dropped when
// there is no builder or a path does not fit.
void QueueLink(const char* sourcePath, UWORD sourceParameter, const char* destinationPath,
               UWORD destinationParameter, bool sync, bool bidirect, bool remove = false);
// Sends message (payload already set) to (connectionId, handle, method)
// from source.
void SendTo(cTBNetMessage& message, UWORD connectionId, UWORD handle, UWORD method, UWORD source);
} // namespace nIPCtlr
