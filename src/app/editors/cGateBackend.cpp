#include "editors/cGateBackend.h"

#include "Syscall.h"
#include "cHistoryMeterDriver.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"

namespace {
const cSideChainDynamicsBackendBase::sLayout GATE_LAYOUT = {
    "Gate", "Gate", 7,
    // Type, bypass; attack, release, threshold.
    0x1000, 0x1006, {0x1002, 10123, 32633}, {0x1005, 23832, 35747}, {0x1001, 0x3800, 0x8C00},
    // Key and gain-reduction meters of input 1; a zone has no gate.
    0x1148, 0x11C8, 0, 0,
    // The filter, on its own hub of 18 parameters: high, low and band pass,
    // the two pass types, band-pass enable, bypass.
    18, {0x1008, 10699, 47406}, {0x1009, 22611, 56622}, {0x1002, 16791, 53226},
    0x100C, 0x100D, 0x1001, 0x1000};
} // namespace

cGateBackend::cGateBackend(cSystemManager& manager, cInputChannelBackend* input, cZoneChannelBackend* zone)
    : cSideChainDynamicsBackendBase(manager, input, zone, GATE_LAYOUT)
{
    cSyscallPollLocker lock;
    mHoldDriver = GateHub()->CCDriverForParam(0x1003, 23832, 39912, false, false);
    mDepthDriver = GateHub()->CCDriverForParam(0x1004, 0x8000, 0xBC00, false, false);
}

cQtSignalSlotMeterDriver* cGateBackend::meterGateSCDriver() const
{
    return SideChainMeter();
}

cQtSignalSlotMeterDriver* cGateBackend::meterGateGRDriver() const
{
    return GainReductionMeter();
}

void cGateBackend::RecreateLinks()
{
    if (IsZone() || !HasOwnIntermediates())
        return;
    RetargetHub(GateHub(), "Gate Input Channel %02d - Intermediate");
    RetargetHub(SelectHub(), "SC Select Gate, Input Channel %02d - Intermediate");
    RetargetHub(FilterHub(), "SCF Gate, Input Channel %02d - Intermediate");
}
