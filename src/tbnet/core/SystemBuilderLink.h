#pragma once
// How the syscall layer and the registry reach the system builder without
// depending on its header.

#include "cConnectionTerminatedBehaviourDelegate.h"

class cSystemBuilder;

// The builder "TBNet System Builder": 0 parameters, cache size 5, the given
// behaviour, no delegate.
cSystemBuilder* CreateSystemBuilder(
    cConnectionTerminatedBehaviourDelegate::eConnectionTerminatedBehaviour behaviour);
void DeleteSystemBuilder(cSystemBuilder* builder);
// The builder's part of the one-off "Message Pools Full" report: its busy
// state, current link and link counters. Nothing when there is no builder.
void TraceSystemBuilderState();
// AbortAllLinksAndExitbusy on the process's builder, when there is one.
void AbortSystemBuilderLinks();
