#pragma once
// The application's side of one limiter: a zone's own (way -1) or that of
// one of its crossover ways (0-3). A hub on the limiter's intermediate
// (threshold, attack, release, bypass), six meters (input, output and gain
// reduction, each also for a stereo pair's right side) named and linked in
// RecreateLinks, and the zone's or way's level fader, taken anew in each
// RecreateLinks. The hub stays untargeted until RecreateLinks.
//
// GUI thread. The destructor, run from a deferred delete, releases the hub
// under the dispatch lock; the meters go with the backend as its children.

#include "TBNetTypes.h"

#include <QObject>

class cHistoryMeterDriver;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cQtSignalSlotMeterDriver;
class cSystemManager;
class cZoneChannelBackend;

class cLimiterBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ bypassDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* attackDriver READ attackDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* releaseDriver READ releaseDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* thresholdDriver READ thresholdDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* faderDriver READ faderDriver NOTIFY linksRecreated)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterInputDriver READ meterInputDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterInputRHSDriver READ meterInputRHSDriver NOTIFY linksRecreated)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterGRDriver READ meterGRDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterGRRHSDriver READ meterGRRHSDriver NOTIFY linksRecreated)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterOutputDriver READ meterOutputDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterOutputRHSDriver READ meterOutputRHSDriver NOTIFY linksRecreated)
    Q_PROPERTY(int zoneNumber READ zoneNumber CONSTANT)
    Q_PROPERTY(int wayNumber READ wayNumber CONSTANT)
public:
    // Meter parameters of "SM Meter Repeater", plus the mix number.
    static constexpr UWORD GR_METER_PARAM = 5384;
    static constexpr UWORD INPUT_METER_PARAM = 5064;
    static constexpr UWORD OUTPUT_METER_PARAM = 5128;

    cLimiterBackend(cSystemManager& manager, cZoneChannelBackend* zone, int way);
    ~cLimiterBackend() override;

    void RecreateLinks();
    // Unlinks the hub from the intermediate (the zone's view no longer
    // shows); RecreateLinks links it again.
    void RemoveLinks();

    cParamHubBoolDriver* bypassDriver() const { return mBypassDriver; }
    cParamHubCCDriver* attackDriver() const { return mAttackDriver; }
    cParamHubCCDriver* releaseDriver() const { return mReleaseDriver; }
    cParamHubCCDriver* thresholdDriver() const { return mThresholdDriver; }
    cParamHubCCDriver* faderDriver() const { return mFaderDriver; }
    cQtSignalSlotMeterDriver* meterInputDriver() const { return mInput; }
    cQtSignalSlotMeterDriver* meterInputRHSDriver() const;
    cQtSignalSlotMeterDriver* meterGRDriver() const;
    cQtSignalSlotMeterDriver* meterGRRHSDriver() const;
    cQtSignalSlotMeterDriver* meterOutputDriver() const { return mOutput; }
    cQtSignalSlotMeterDriver* meterOutputRHSDriver() const;
    int zoneNumber() const { return mZoneIndex; }
    int wayNumber() const { return mWay; }

    cParamHub* Hub() const { return mHub; }
    // The right-hand meters whatever the pairing.
    cQtSignalSlotMeterDriver* InputRHS() const { return mInputRHS; }
    cQtSignalSlotMeterDriver* OutputRHS() const { return mOutputRHS; }
    cHistoryMeterDriver* GainReductionRHS() const { return mGainReductionRHS; }

signals:
    void linksRecreated();

private:
    bool IsStereoLeft() const;

    cSystemManager& mManager;
    cZoneChannelBackend* mZone;
    int mZoneIndex = 0;
    int mWay;
    cParamHub* mHub = nullptr;
    cParamHubBoolDriver* mBypassDriver = nullptr;
    cParamHubCCDriver* mAttackDriver = nullptr;
    cParamHubCCDriver* mReleaseDriver = nullptr;
    cParamHubCCDriver* mThresholdDriver = nullptr;
    cParamHubCCDriver* mFaderDriver = nullptr;
    cQtSignalSlotMeterDriver* mInput = nullptr;
    cQtSignalSlotMeterDriver* mInputRHS = nullptr;
    cQtSignalSlotMeterDriver* mOutput = nullptr;
    cQtSignalSlotMeterDriver* mOutputRHS = nullptr;
    cHistoryMeterDriver* mGainReduction = nullptr;
    cHistoryMeterDriver* mGainReductionRHS = nullptr;
};
