/*
 * Collects pointers to the dynamics editors that an input or zone channel backend already holds,
 * and later lets go of them. The two functions share an sDynamicsEditors: the first fills it and
 * clears mOwned, the second reads that flag to choose between deleting the editors and merely
 * forgetting them. The release waits for queued links before it takes the poll lock.
 */
#include "DynamicsTestSupport.h"

#include "BuilderIdle.h"

#include "Syscall.h"
#include "cSystemBuilder.h"
#include "editors/cCompressorBackend.h"
#include "editors/cGateBackend.h"
#include "editors/cLimiterBackend.h"
#include "shell/cSystemManager.h"

#include <QTest>

sDynamicsEditors MakeDynamicsEditors(cSystemManager& manager, bool zone, int index)
{
    sDynamicsEditors editors;
    cSyscallPollLocker lock;
    if (!zone) {
        // An input backend owns its editors.
        cInputChannelBackend* input = manager.inputChannelBackend(index);
        // A missing backend leaves these null instead of failing, and an input's limiters stay
        // null.
        editors.mGate = input ? input->gateBackend() : nullptr;
        editors.mCompressor = input ? input->compressorBackend() : nullptr;
        editors.mOwned = false;
        return editors;
    }
    // A zone backend owns its compressor and five limiters.
    cZoneChannelBackend* backend = manager.zoneChannelBackend(index);
    if (backend) {
        editors.mCompressor = backend->compressorBackend();
        editors.mLimiters[0] = backend->limiterBackend();
        editors.mLimiters[1] = backend->xover0LimiterBackend();
        editors.mLimiters[2] = backend->xover1LimiterBackend();
        editors.mLimiters[3] = backend->xover2LimiterBackend();
        editors.mLimiters[4] = backend->xover3LimiterBackend();
    }
    editors.mOwned = false;
    return editors;
}

void ReleaseDynamicsEditors(sDynamicsEditors& editors)
{
    if (gSystemBuilder && !WaitForBuilderIdle(60000))
        qWarning("Links still queued after 60 s; releasing the editors anyway");
    cSyscallPollLocker lock;
    // Taken by reference, so the null lands in the struct and a second release finds nothing to
    // delete.
    for (cLimiterBackend*& limiter : editors.mLimiters) {
        if (editors.mOwned)
            delete limiter;
        limiter = nullptr;
    }
    if (editors.mOwned) {
        delete editors.mGate;
        delete editors.mCompressor;
    }
    editors.mGate = nullptr;
    editors.mCompressor = nullptr;
}
