// Until the system builder exists no process makes one: InitialiseSyscall
// leaves gSystemBuilder null.
#include "SystemBuilderLink.h"

cSystemBuilder* CreateSystemBuilder(cConnectionTerminatedBehaviourDelegate::eConnectionTerminatedBehaviour)
{
    return nullptr;
}

void DeleteSystemBuilder(cSystemBuilder*)
{
}

void TraceSystemBuilderState()
{
}

void AbortSystemBuilderLinks()
{
}
