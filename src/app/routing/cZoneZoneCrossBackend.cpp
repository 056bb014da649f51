/*
 * Presents one zone-to-zone crosspoint to QML, with gain, mute and assign drivers from the mix
 * mixer hub and with name, colour and meters read through from the source zone's strip. The
 * constructor binds the drivers and takes the first stereo flags; later flags arrive through the
 * setters, which ignore unchanged values, store new ones and then emit. Some changes to mono also
 * go through RefreshLinks, which requests the three parameters again.
 */
#include "routing/cZoneZoneCrossBackend.h"

#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemManagerMixerConfigurationDiscovery.h"

// The source strip is looked up once, here, so the manager must have made the zone strips before
// the crosspoints.
cZoneZoneCrossBackend::cZoneZoneCrossBackend(cSystemManager& manager, int zoneTo, int zoneFrom)
    : QObject(&manager)
    , mManager(manager)
    , mZoneTo(zoneTo)
    , mZoneFrom(zoneFrom)
{
    if (const cSystemManagerMixerConfigurationDiscovery* mix = manager.MixerConfiguration()) {
        mToLHS = mix->IsZoneStereoLeft(zoneTo);
        mToRHS = mix->IsZoneStereoRight(zoneTo);
        mFromLHS = mix->IsZoneStereoLeft(zoneFrom);
        mFromRHS = mix->IsZoneStereoRight(zoneFrom);
    }
    mSourceBackend = manager.zoneChannelBackend(zoneFrom);
    if (cParamHub* mixMixer = manager.MixMixerHub()) {
        // Swapping the zones addresses another crosspoint: from 2 into 3 is 0x2000 + 2 * 64 + 3 =
        // 0x2083, while from 3 into 2 is 0x20C2.
        mFaderDriver = mixMixer->GainDriverForParam(Param(GAIN_BASE, zoneTo, zoneFrom), FADER_MIN, FADER_MAX, true);
        mMuteDriver = mixMixer->BoolDriverForParam(Param(MUTE_BASE, zoneTo, zoneFrom), false);
        mAssignDriver = mixMixer->BoolDriverForParam(Param(ON_BASE, zoneTo, zoneFrom), false);
    }
    if (mSourceBackend) {
        connect(mSourceBackend, &cZoneChannelBackend::colourChanged, this, &cZoneZoneCrossBackend::colourChanged);
        connect(mSourceBackend, &cZoneChannelBackend::nameChanged, this, &cZoneZoneCrossBackend::nameChanged);
    }
    if (mAssignDriver)
        connect(mAssignDriver, &cParamHubBoolDriver::valueChanged, this, &cZoneZoneCrossBackend::assignStatusChanged);
}

bool cZoneZoneCrossBackend::IsAssigned() const
{
    return mAssignDriver && mAssignDriver->value();
}

void cZoneZoneCrossBackend::RefreshLinks()
{
    cParamHub* mixMixer = mManager.MixMixerHub();
    if (!mixMixer)
        return;
    for (UWORD base : {GAIN_BASE, MUTE_BASE, ON_BASE})
        mixMixer->RefreshLink(Param(base, mZoneTo, mZoneFrom));
}

void cZoneZoneCrossBackend::SetZoneToStereoLHS(bool stereo)
{
    if (stereo == mToLHS)
        return;
    mToLHS = stereo;
    emit isStereoLHSChanged();
}

void cZoneZoneCrossBackend::SetZoneToStereoRHS(bool stereo)
{
    if (stereo == mToRHS)
        return;
    mToRHS = stereo;
    // Runs only on the step from paired to mono, since equal values returned above.
    if (!stereo)
        RefreshLinks();
    emit isStereoRHSChanged();
}

void cZoneZoneCrossBackend::SetZoneFromStereoLHS(bool stereo)
{
    if (stereo == mFromLHS)
        return;
    mFromLHS = stereo;
    // Unlike the destination's left flag, the source's left flag also triggers a refresh when it
    // is cleared.
    if (!stereo)
        RefreshLinks();
    emit isStereoLHSChanged();
}

void cZoneZoneCrossBackend::SetZoneFromStereoRHS(bool stereo)
{
    if (stereo == mFromRHS)
        return;
    mFromRHS = stereo;
    if (!stereo)
        RefreshLinks();
    emit isStereoRHSChanged();
}

QColor cZoneZoneCrossBackend::colour() const
{
    // Without a source strip the colour is palette entry 0, in step with colourIndex().
    return mSourceBackend ? mSourceBackend->colour() : mManager.colourForIndex(0);
}

UBYTE cZoneZoneCrossBackend::colourIndex() const
{
    return mSourceBackend ? mSourceBackend->colourIndex() : 0;
}

QString cZoneZoneCrossBackend::name() const
{
    return mSourceBackend ? mSourceBackend->name() : QString();
}

cQtSignalSlotMeterDriver* cZoneZoneCrossBackend::meterDriver() const
{
    return mSourceBackend ? mSourceBackend->meterDriver() : nullptr;
}

cQtSignalSlotMeterDriver* cZoneZoneCrossBackend::rhsMeterDriver() const
{
    return mSourceBackend ? mSourceBackend->rhsMeterDriver() : nullptr;
}
