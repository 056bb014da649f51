/*
 * Ties one limiter, a zone's own or a crossover way's, to the drivers, meters and fader that the
 * user interface binds to. The constructor builds the hub, its four drivers and the six meters
 * once. RecreateLinks works out names and numbers from the zone and way, relinks meters and hub,
 * fetches the fader driver anew and announces the result last. RemoveLinks takes only the hub off
 * its target. The right-hand getters and the meter linking share one stereo test, IsStereoLeft, so
 * a right-hand meter is offered under the same condition as it is linked.
 */
#include "editors/cLimiterBackend.h"

#include "Syscall.h"
#include "audio/nMeters.h"
#include "cHistoryMeterDriver.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemManagerMixerConfigurationDiscovery.h"

#include <algorithm>
#include <cstdio>

namespace {
// Base on the mixer hub; the 0-based zone index is added, so index 2 uses 0x7102.
constexpr UWORD ZONE_LEVEL_PARAM = 0x7100;
// Base on the zone's crossover levels hub; the 0-based way is added, so way 3 uses 4099.
constexpr UWORD WAY_LEVEL_PARAM = 4096;
} // namespace

cLimiterBackend::cLimiterBackend(cSystemManager& manager, cZoneChannelBackend* zone, int way)
    : QObject(zone), mManager(manager), mZone(zone), mWay(way)
{
    // Read once: later RecreateLinks calls build names and parameters from this stored index.
    // Without a zone it is 0.
    mZoneIndex = mZone ? mZone->ZoneNumber() : 0;
    char name[64];
    if (mWay >= 0)
        std::snprintf(name, sizeof name, "SM ZoneXOver Limiter Inter Hub %d %d", mZoneIndex + 1, mWay + 1);
    else
        std::snprintf(name, sizeof name, "SM Zone Limiter Inter Hub %d", mZoneIndex + 1);

    // Held to the end of the constructor, so the hub and its drivers are made under the dispatch
    // lock.
    cSyscallPollLocker lock;
    mHub = new cParamHub(name, nullptr, 4);
    // Crossover ways and zones come and go with the configuration: a link
    // to an intermediate that went must not hold up the links behind it.
    mHub->SetDropFailedLinks(true);
    // The four drivers cover parameters 0x1000 to 0x1003, which matches the size of 4 given to the
    // hub. A further parameter needs a larger hub.
    mBypassDriver = mHub->BoolDriverForParam(0x1003, false);
    mAttackDriver = mHub->CCDriverForParam(0x1001, 9545, 33376, false, false);
    mReleaseDriver = mHub->CCDriverForParam(0x1002, 27996, 35747, false, false);
    mThresholdDriver = mHub->CCDriverForParam(0x1000, 0x6C00, 0x9200, false, false);

    auto level = [this] {
        return new cQtSignalSlotMeterDriver(nullptr, nMeters::LEVEL_FLOOR, 0, nMeters::ATTACK_STEP, nMeters::DECAY_STEP,
                                            false, cQtSignalSlotMeterDriver::NO_BALLISTICS, this);
    };
    auto reduction = [this] {
        return new cHistoryMeterDriver(nullptr, nMeters::GAIN_REDUCTION_FLOOR, 0, nMeters::ATTACK_STEP,
                                       nMeters::DECAY_STEP, false,
                                       cQtSignalSlotMeterDriver::BALLISTICS, this);
    };
    mInput = level();
    mInputRHS = level();
    mGainReduction = reduction();
    mGainReductionRHS = reduction();
    mOutput = level();
    mOutputRHS = level();
}

cLimiterBackend::~cLimiterBackend()
{
    cSyscallPollLocker lock;
    mHub->UnregisterAndDeleteLater();
}

// A missing zone counts as not stereo, so the right-hand getters then return null.
bool cLimiterBackend::IsStereoLeft() const
{
    return mZone && mZone->IsStereoLHS();
}

// The answer follows the zone's current pairing, not a stored flag. Bindings read it again on
// linksRecreated, so a pairing change shows after the next RecreateLinks.
cQtSignalSlotMeterDriver* cLimiterBackend::meterInputRHSDriver() const
{
    return IsStereoLeft() ? mInputRHS : nullptr;
}

cQtSignalSlotMeterDriver* cLimiterBackend::meterGRDriver() const
{
    return mGainReduction;
}

cQtSignalSlotMeterDriver* cLimiterBackend::meterGRRHSDriver() const
{
    return IsStereoLeft() ? mGainReductionRHS : nullptr;
}

cQtSignalSlotMeterDriver* cLimiterBackend::meterOutputRHSDriver() const
{
    return IsStereoLeft() ? mOutputRHS : nullptr;
}

// The meters and the fader driver are left as they are.
void cLimiterBackend::RemoveLinks()
{
    mHub->Retarget(nullptr, false);
}

void cLimiterBackend::RecreateLinks()
{
    const int ways = mZone ? mZone->NumberOfXOverWays() : 0;
    // GetMixNumberForXOver's answer for "no mix".
    constexpr int NO_MIX = cSystemManagerMixerConfigurationDiscovery::NUMBER_OF_MIXES;
    // A zone's mix number is its own index; a way's must be looked up, and without a configuration
    // it becomes NO_MIX, which skips the meter block below.
    int mix = mZoneIndex;
    if (mWay >= 0) {
        const cSystemManagerMixerConfigurationDiscovery* configuration = mManager.MixerConfiguration();
        mix = configuration ? configuration->GetMixNumberForXOver(mZoneIndex, mWay) : NO_MIX;
    }

    if (mix >= 0 && mix < NO_MIX) {
        // One mix up for a zone's right half; a way's right half follows
        // the left zone's ways.
        const int rightStep = mWay >= 0 ? std::max(ways, 1) : 1;
        struct sMeter {
            cQtSignalSlotMeterDriver* mDriver;
            const char* mZoneWord;
            const char* mWayWord;
            UWORD mParam;
            bool mRight;
        };
        const sMeter meters[] = {
            {mGainReduction, "LimiterGR", "GR", GR_METER_PARAM, false},
            {mInput, "LimiterIn", "In", INPUT_METER_PARAM, false},
            {mOutput, "LimiterOut", "Out", OUTPUT_METER_PARAM, false},
            {mGainReductionRHS, "LimiterGRRHS", "GRRHS", GR_METER_PARAM, true},
            {mInputRHS, "LimiterInRHS", "InRHS", INPUT_METER_PARAM, true},
            {mOutputRHS, "LimiterOutRHS", "OutRHS", OUTPUT_METER_PARAM, true},
        };
        for (const sMeter& meter : meters) {
            char name[64];
            if (mWay >= 0)
                std::snprintf(name, sizeof name, "SM ZoneXOver LtrMeter %s %d %d", meter.mWayWord, mZoneIndex + 1,
                              mWay + 1);
            else
                std::snprintf(name, sizeof name, "SM Zone Meter %s %02d", meter.mZoneWord, mZoneIndex + 1);
            // This pass covers the right-hand meters too, even for an unpaired zone. They lose
            // their old driver here and the second pass gives them no new link.
            meter.mDriver->DestroyDriver();
            meter.mDriver->setNetObjectName(QString::fromLatin1(name));
        }
        const bool stereoLeft = IsStereoLeft();
        for (const sMeter& meter : meters) {
            if (meter.mRight && !stereoLeft)
                continue;
            // For example, the right input meter of zone index 2 uses 5064 + 2 + 1 = 5067. For a
            // way of a 3-way crossover with mix 10 it is 5064 + 10 + 3 = 5077.
            const int param = meter.mParam + mix + (meter.mRight ? rightStep : 0);
            meter.mDriver->Link("SM Meter Repeater", UWORD(param), false);
        }
    }

    char name[64];
    if (mWay >= 0) {
        // A way beyond the crossover's present number of ways leaves the hub's target untouched.
        if (ways > 0 && mWay < ways) {
            std::snprintf(name, sizeof name, "Limiter, XOver %02d Way %02d - Intermediate", mZoneIndex + 1, mWay + 1);
            // The way's old intermediate went with the configuration that
            // made it: nothing to unlink.
            mHub->Retarget(mManager.ConnectedUnitPath(name), true);
        }
    } else if (mZone && mZoneIndex < mManager.numberOfZones() && !mZone->IsStereoRHS()) {
        // Reached only for a zone that exists and is not the right half of a pair; otherwise the
        // hub is not retargeted.
        std::snprintf(name, sizeof name, "Limiter, ZoneChannel %02d - Intermediate", mZoneIndex + 1);
        mHub->Retarget(mManager.ConnectedUnitPath(name), false);
    }

    cParamHub* levels = mWay >= 0 ? (mZone ? mZone->XOverLevelsHub() : nullptr) : mManager.MixerHub();
    const UWORD levelParam = UWORD(mWay >= 0 ? WAY_LEVEL_PARAM + mWay : ZONE_LEVEL_PARAM + mZoneIndex);
    // Zone and way levels share the zone fader's range: -60 dB to +10 dB,
    // the bottom "off".
    mFaderDriver = levels ? levels->GainDriverForParam(levelParam, cZoneChannelBackend::FADER_MIN,
                                                       cZoneChannelBackend::FADER_MAX, true)
                          : nullptr;
    // Sent on every path and after mFaderDriver is set, so listeners that read the properties
    // again get the new fader driver, or null when there is no levels hub.
    emit linksRecreated();
}
