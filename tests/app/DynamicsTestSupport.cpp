#include "DynamicsTestSupport.h"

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
        editors.mGate = input ? input->gateBackend() : nullptr;
        editors.mCompressor = input ? input->compressorBackend() : nullptr;
        editors.mOwned = false;
        return editors;
    }
    cZoneChannelBackend* backend = manager.zoneChannelBackend(index);
    editors.mCompressor = new cCompressorBackend(manager, nullptr, backend);
    for (int way = -1; way < 4; ++way)
        editors.mLimiters[way + 1] = new cLimiterBackend(manager, backend, way);
    return editors;
}

void ReleaseDynamicsEditors(sDynamicsEditors& editors)
{
    if (gSystemBuilder
        && !QTest::qWaitFor(
            [] { return gSystemBuilder->GetNumberOfQueuedCommands() == 0 && !gSystemBuilder->IsBusy(); }, 60000))
        qWarning("Links still queued after 60 s; releasing the editors anyway");
    cSyscallPollLocker lock;
    if (editors.mOwned) {
        delete editors.mGate;
        delete editors.mCompressor;
    }
    for (cLimiterBackend*& limiter : editors.mLimiters) {
        delete limiter;
        limiter = nullptr;
    }
    editors.mGate = nullptr;
    editors.mCompressor = nullptr;
}
