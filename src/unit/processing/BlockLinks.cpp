/*
 * Queues parameter links whose failure is traced and dropped, and withdraws an intermediate's
 * queued ones by name through the global system builder.
 */
#include "BlockLinks.h"

#include "Syscall.h"
#include "cSystemBuilder.h"

bool QueueBlockLink(const char* sourcePath, UWORD sourceParameter, const char* destinationPath,
                    UWORD destinationParameter, bool sync, bool remove, bool bidirect)
{
    return QueueParameterLink(sourcePath, sourceParameter, destinationPath, destinationParameter, sync, remove,
                              bidirect, TraceAndDropUnmadeLink, true);
}

void EndBlockLinks(const char* intermediateName)
{
    // Without a builder this does nothing.
    if (gSystemBuilder)
        gSystemBuilder->SupersedeLinksOf(intermediateName);
}
