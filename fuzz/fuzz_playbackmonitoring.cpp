// Unit messages into the audio playback backend ("SM Audio Playback") and
// the monitoring object ("SM Monitoring"), with the queued GUI-thread slots
// run after each. Input: one byte that picks the method (the eight playback
// parameters, then the monitoring point, then a method outside both), then
// the payload. Afterwards the read-outs and the description are taken, so
// that whatever was stored is also read.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "audio/cAudioBackendServices.h"
#include "audio/cAudioPlaybackBackend.h"
#include "audio/cMonitoringNetObject.h"
#include "cRegistryRouter.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {
// Offline paths; no channel backends, zones 2 and 3 are ways of zone 0.
class cFuzzServices : public cAudioBackendServices
{
public:
    void SetConnectedUnitPath(char* destination, const char* objectName) override
    {
        snprintf(destination, PATH_SIZE, "%s", objectName);
    }
    void SetIsBusy(bool) override {}
    void CheckUnitTimeAutoSync() override {}
    QObject* ManagerObject() override { return nullptr; }
    int NumberOfZones() const override { return 4; }
    QObject* InputChannelBackendObject(int) const override { return nullptr; }
    QObject* ZoneChannelBackendObject(int) const override { return nullptr; }
    bool ZoneIsXOverWay(int index, int* zone, int* way) const override
    {
        if (index != 2 && index != 3)
            return false;
        *zone = 0;
        *way = index - 2;
        return true;
    }
};

struct sTargets {
    sTargets()
    {
        mApp = fuzz::StartApplication("fuzz_playbackmonitoring");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        cSyscallPollLocker lock;
        mPlayback = new cAudioPlaybackBackend(mServices);
        mMonitoring = new cMonitoringNetObject(mServices);
    }
    QCoreApplication* mApp;
    cFuzzServices mServices;
    cAudioPlaybackBackend* mPlayback;
    cMonitoringNetObject* mMonitoring;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTargets targets;
    if (size < 1)
        return 0;
    const int pick = data[0] % 10;
    const size_t length = size - 1 > 0xFFFF ? 0xFFFF : size - 1;
    cTBNetMessage message{UWORD(length)};
    for (size_t i = 0; i < length; ++i)
        message.SetDataBufferUBYTE(data[1 + i], int(i));
    message.mConnectionId = LOCAL_CONNECTION;
    message.mSource = 1;
    {
        cSyscallPollLocker lock;
        if (pick < 8) {
            message.mMethod = UWORD(PARAMETER_BASE + pick);
            message.mDestination = targets.mPlayback->GetHandle();
            targets.mPlayback->EntrypointMessage(message);
        } else {
            message.mMethod = pick == 8 ? PARAMETER_BASE : UWORD(PARAMETER_BASE + 4);
            message.mDestination = targets.mMonitoring->GetHandle();
            targets.mMonitoring->EntrypointMessage(message);
        }
    }
    QCoreApplication::sendPostedEvents();
    gRegistryRouter->SyscallPoll();
    QCoreApplication::sendPostedEvents();
    (void)targets.mPlayback->trackListStringsWithID();
    (void)targets.mPlayback->labelForUniqueIndex(data[0]);
    (void)targets.mPlayback->currentlyPlayingCount();
    (void)targets.mMonitoring->monitoringPointInfo();
    return 0;
}
