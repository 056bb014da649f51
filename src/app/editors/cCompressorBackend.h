#pragma once
// The application's side of one compressor, of an input or of a zone: the
// shared keyed-dynamics parts (cSideChainDynamicsBackendBase; the
// side-chain filter's parameters are on the compressor's own hub) and the
// soft-knee, ratio and gain drivers. The hubs stay untargeted until
// RecreateLinks; the compressor hub's first message after each
// RecreateLinks raises initialLinksCompleted.
//
// GUI thread.

#include "editors/cSideChainDynamicsBackendBase.h"

class cQtSignalSlotMeterDriver;

class cCompressorBackend : public cSideChainDynamicsBackendBase
{
    Q_OBJECT
    Q_PROPERTY(cParamHubBoolDriver* softKneeDriver READ softKneeDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* ratioDriver READ ratioDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* gainDriver READ gainDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterSCDriver READ meterSCDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterGRDriver READ meterGRDriver CONSTANT)
public:
    static constexpr int NUMBER_OF_RATIOS = 41;

    // Exactly one of input and zone is given.
    cCompressorBackend(cSystemManager& manager, cInputChannelBackend* input, cZoneChannelBackend* zone);

    void RecreateLinks();

    cParamHubBoolDriver* softKneeDriver() const { return mSoftKneeDriver; }
    cParamHubCCDriver* ratioDriver() const { return mRatioDriver; }
    cParamHubCCDriver* gainDriver() const { return mGainDriver; }
    cQtSignalSlotMeterDriver* meterSCDriver() const;
    cQtSignalSlotMeterDriver* meterGRDriver() const;

    cParamHub* CompressorHub() const { return BlockHub(); }

    // The compressor block's ratio of a table index (1 outside the table)
    // and 1 / ratio - 1.
    static double GetRatio(int index);
    static double GetRatioCoeff(int index);

signals:
    void initialLinksCompleted();

private:
    cParamHubBoolDriver* mSoftKneeDriver = nullptr;
    cParamHubCCDriver* mRatioDriver = nullptr;
    cParamHubCCDriver* mGainDriver = nullptr;
};
