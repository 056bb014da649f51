#include "editors/cCompressorBackend.h"

#include "Syscall.h"
#include "cCompQmlBackEnd.h"
#include "cHistoryMeterDriver.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"

namespace {
const cSideChainDynamicsBackendBase::sLayout COMPRESSOR_LAYOUT = {
    "Compressor", "Comp", 53,
    // Type, bypass; attack, release, threshold.
    0x1008, 0x1007, {0x1003, 0x2261, 0x7F79}, {0x1004, 0x6D5C, 0x92A5}, {0x1000, 0x5200, 0x9200},
    // Key and gain-reduction meters of input 1, then of zone 1.
    0x1188, 0x1208, 0x1488, 0x14C8,
    // The filter, on the compressor's hub: high, low and band pass, the two
    // pass types, band-pass enable, bypass.
    0, {0x102B, 0x29CB, 0xB92E}, {0x102C, 0x5853, 0xDD2E}, {0x1025, 0x4197, 0xCFEA},
    0x102F, 0x1030, 0x1024, 0x1023};
} // namespace

cCompressorBackend::cCompressorBackend(cSystemManager& manager, cInputChannelBackend* input,
                                       cZoneChannelBackend* zone)
    : cSideChainDynamicsBackendBase(manager, input, zone, COMPRESSOR_LAYOUT)
{
    cSyscallPollLocker lock;
    cParamHub* hub = BlockHub();
    hub->RequestSignalOnFirstMessage(0);
    connect(hub, &cParamHub::firstMessageReceivedSignal, this, &cCompressorBackend::initialLinksCompleted);
    mSoftKneeDriver = hub->BoolDriverForParam(0x1001, false);
    mRatioDriver = hub->CCDriverForParam(0x1002, 0, 40, false, false);
    mGainDriver = hub->CCDriverForParam(0x1006, 0x8000, 0x9200, false, false);
}

double cCompressorBackend::GetRatio(int index)
{
    return cCompQmlBackEnd::GetRatio(index);
}

double cCompressorBackend::GetRatioCoeff(int index)
{
    return cCompQmlBackEnd::GetRatioCoeff(index);
}

cQtSignalSlotMeterDriver* cCompressorBackend::meterSCDriver() const
{
    return SideChainMeter();
}

cQtSignalSlotMeterDriver* cCompressorBackend::meterGRDriver() const
{
    return GainReductionMeter();
}

void cCompressorBackend::RecreateLinks()
{
    if (!HasOwnIntermediates())
        return;
    // The first value after these links tells that the editor is complete,
    // each time the links are made again.
    BlockHub()->RequestSignalOnFirstMessage(0);
    if (IsZone()) {
        RetargetHub(BlockHub(), "Compressor, Zone Channel %02d - Intermediate");
        RetargetHub(SelectHub(), "SC Select Compressor, Zone Channel %02d - Intermediate");
    } else {
        RetargetHub(BlockHub(), "Compressor Input Channel %02d - Intermediate");
        RetargetHub(SelectHub(), "SC Select Compressor, Input Channel %02d - Intermediate");
    }
}
