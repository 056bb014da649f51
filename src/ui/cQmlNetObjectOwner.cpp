/*
 * Turns a possibly missing net object or name into a QString, and traces refused second names.
 */
#include "cQmlNetObjectOwner.h"

#include "TBNetTrace.h"

QString NetObjectNameOf(const cNetObject* object)
{
    const char* name = object ? object->GetName() : nullptr;
    return name ? QString::fromLocal8Bit(name) : QString();
}

void TraceSecondNetObjectName()
{
    TRACE_ERR("Driver already has a net object");
}
