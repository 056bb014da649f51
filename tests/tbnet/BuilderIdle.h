#pragma once
// The system builder at rest, for tests that must know the links queued so
// far are in place before they send or read through them.

#include "Syscall.h"
#include "cSystemBuilder.h"

#include <QtTest>

// The system builder has no link left to make: links queued before, a
// test observer's subscriptions among them, are in place, and no failed
// link waits to be made again. Takes the dispatch lock for the look.
inline bool SystemBuilderIdle()
{
    cSyscallPollLocker lock;
    return gSystemBuilder && gSystemBuilder->GetNumberOfQueuedCommands() == 0 && !gSystemBuilder->IsBusy()
           && gSystemBuilder->GetNumberOfHeldLinkFailures() == 0;
}

// Runs the event loop until the system builder is idle or timeoutMs have
// passed; whether it became idle. The caller must not hold the dispatch
// lock: the builder makes its links under it.
inline bool WaitForBuilderIdle(int timeoutMs = 60000)
{
    return QTest::qWaitFor([] { return SystemBuilderIdle(); }, timeoutMs);
}
