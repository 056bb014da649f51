#pragma once
// The application's side of one input's gate: the shared keyed-dynamics
// parts (cSideChainDynamicsBackendBase; the side-chain filter's parameters
// are on a hub of their own) and the hold and depth drivers. The hubs stay
// untargeted until RecreateLinks.
//
// GUI thread.

#include "editors/cSideChainDynamicsBackendBase.h"

class cQtSignalSlotMeterDriver;

class cGateBackend : public cSideChainDynamicsBackendBase
{
    Q_OBJECT
    Q_PROPERTY(cParamHubCCDriver* holdDriver READ holdDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* depthDriver READ depthDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterGateSCDriver READ meterGateSCDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterGateGRDriver READ meterGateGRDriver CONSTANT)
public:
    // Built for an input; a zone has no gate.
    cGateBackend(cSystemManager& manager, cInputChannelBackend* input, cZoneChannelBackend* zone);

    void RecreateLinks();

    cParamHubCCDriver* holdDriver() const { return mHoldDriver; }
    cParamHubCCDriver* depthDriver() const { return mDepthDriver; }
    cQtSignalSlotMeterDriver* meterGateSCDriver() const;
    cQtSignalSlotMeterDriver* meterGateGRDriver() const;

    cParamHub* GateHub() const { return BlockHub(); }
    cParamHub* FilterHub() const { return OwnFilterHub(); }

private:
    cParamHubCCDriver* mHoldDriver = nullptr;
    cParamHubCCDriver* mDepthDriver = nullptr;
};
