/*
 * Fills in link commands for the system builder and the routing fields of outgoing messages, so a
 * caller supplies only paths, parameters and a payload. Link requests end in the builder's list,
 * messages in the syscall layer.
 */
#include "IPCtlrSupport.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSystemBuilder.h"

namespace nIPCtlr
{
void LinkFailed(sParameterLinkingCommand* command)
{
    if (command)
        TRACE_ERR("Controller link \"%s\" 0x%X to \"%s\" 0x%X not made", command->mSourcePath,
                  unsigned(command->mSourceParameter), command->mDestinationPath,
                  unsigned(command->mDestinationParameter));
}

void QueueLink(const char* sourcePath, UWORD sourceParameter, const char* destinationPath,
               UWORD destinationParameter, bool sync, bool bidirect, bool remove)
{
    if (!gSystemBuilder) {
        TRACE_ERR("No system builder: link of \"%s\" to \"%s\" not queued", sourcePath, destinationPath);
        return;
    }
    sParameterLinkingCommand command;
    // The test stops at the first path refused, so a command with only one usable path never
    // reaches the builder.
    if (!command.SetSourcePath(sourcePath) || !command.SetDestinationPath(destinationPath))
        return;
    command.mSourceParameter = sourceParameter;
    command.mDestinationParameter = destinationParameter;
    command.mSync = sync;
    command.mRemove = remove;
    command.mLinkFailedCallback = &LinkFailed;
    gSystemBuilder->AddLinkCommandToList(command, bidirect);
}

// Overwrites the four routing fields and leaves the payload as the caller set it.
void SendTo(cTBNetMessage& message, UWORD connectionId, UWORD handle, UWORD method, UWORD source)
{
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mSource = source;
    message.mMethod = method;
    SyscallSendMessage(message);
}
} // namespace nIPCtlr
