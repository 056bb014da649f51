#include "BlockLinks.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSystemBuilder.h"

bool QueueBlockLink(const char* sourcePath, UWORD sourceParameter, const char* destinationPath,
                    UWORD destinationParameter, bool sync, bool remove, bool bidirect)
{
    if (!sourcePath || !destinationPath)
        return false;
    if (!gSystemBuilder) {
        TRACE_ERR("No system builder: link of \"%s\" to \"%s\" not queued", sourcePath, destinationPath);
        return false;
    }
    sParameterLinkingCommand command;
    if (!command.SetSourcePath(sourcePath) || !command.SetDestinationPath(destinationPath))
        return false;
    command.mSourceParameter = sourceParameter;
    command.mDestinationParameter = destinationParameter;
    command.mSync = sync;
    command.mRemove = remove;
    command.mQueuedByAnEnd = true;
    command.mLinkFailedCallback = TraceAndDropUnmadeLink;
    gSystemBuilder->AddLinkCommandToList(command, bidirect);
    return true;
}

void EndBlockLinks(const char* intermediateName)
{
    if (gSystemBuilder)
        gSystemBuilder->SupersedeLinksOf(intermediateName);
}
