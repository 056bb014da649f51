/*
 * Presents one mixer crosspoint to QML by forwarding to objects it points to: drivers from the
 * mixer hub, and the input and zone strips. The constructor looks up the drivers and reads the
 * stereo flags; after that the flags change only through the setters, which store the value and
 * then emit. The setters for a right half also ask the hub for the crosspoint's values again when
 * that half turns mono. The strips' texts and colours are not cached, so a change signal only has
 * to make QML call the getter again. Hub, mix configuration and strips may each be null.
 */
#include "routing/cZoneInputCrossBackend.h"

#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "routing/cGroupBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "routing/nGroupSummary.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemManagerMixerConfigurationDiscovery.h"

// The driver properties are CONSTANT and the pointers are set only here, so a crosspoint made
// while there is no mixer hub keeps null drivers for its whole life.
cZoneInputCrossBackend::cZoneInputCrossBackend(cSystemManager& manager, int zone, int input,
                                               cZoneInputCrossBackend* zonePartner,
                                               cZoneInputCrossBackend* inputPartner,
                                               cInputChannelBackend* inputBackend, cZoneChannelBackend* zoneBackend)
    : QObject(&manager)
    , mManager(manager)
    , mZone(zone)
    , mInput(input)
    , mInputBackend(inputBackend)
    , mZoneBackend(zoneBackend)
{
    Q_UNUSED(zonePartner)
    Q_UNUSED(inputPartner)
    if (const cSystemManagerMixerConfigurationDiscovery* mix = manager.MixerConfiguration()) {
        mZoneStereoLHS = mix->IsZoneStereoLeft(zone);
        mZoneStereoRHS = mix->IsZoneStereoRight(zone);
        mInputStereoLHS = mix->IsInputStereoLeft(input);
        mInputStereoRHS = mix->IsInputStereoRight(input);
    }
    if (cParamHub* mixer = manager.MixerHub()) {
        // Zone 3 and input 2 give 0x2000 + 2 * 64 + 3 = 0x2083 for the gain; the other drivers add
        // the same offset to their own base.
        mFaderDriver = mixer->GainDriverForParam(Param(GAIN_BASE, zone, input), FADER_MIN, FADER_MAX, true);
        mMuteDriver = mixer->BoolDriverForParam(Param(MUTE_BASE, zone, input), false);
        // The unit only reports it.
        mTotalGainDriver = mixer->CCDriverForParam(Param(TOTAL_GAIN_BASE, zone, input), 0, 0xFFFF, false, false);
        mAssignDriver = mixer->BoolDriverForParam(Param(ON_BASE, zone, input), false);
    }
    if (inputBackend) {
        connect(inputBackend, &cInputChannelBackend::colourChanged, this, &cZoneInputCrossBackend::colourChanged);
        connect(inputBackend, &cInputChannelBackend::nameChanged, this, &cZoneInputCrossBackend::nameChanged);
    }
    if (zoneBackend) {
        connect(zoneBackend, &cZoneChannelBackend::nameChanged, this, &cZoneInputCrossBackend::zoneNameChanged);
        connect(zoneBackend, &cZoneChannelBackend::colourChanged, this, &cZoneInputCrossBackend::zoneColourChanged);
    }
    if (mAssignDriver)
        connect(mAssignDriver, &cParamHubBoolDriver::valueChanged, this, &cZoneInputCrossBackend::assignStatusChanged);
}

bool cZoneInputCrossBackend::IsAssigned() const
{
    return mAssignDriver && mAssignDriver->value();
}

void cZoneInputCrossBackend::RefreshLinks()
{
    cParamHub* mixer = mManager.MixerHub();
    if (!mixer)
        return;
    for (UWORD base : {GAIN_BASE, MUTE_BASE, ON_BASE, GROUPS_BASE})
        mixer->RefreshLink(Param(base, mZone, mInput));
}

void cZoneInputCrossBackend::SetZoneStereoLHS(bool stereo)
{
    if (stereo == mZoneStereoLHS)
        return;
    mZoneStereoLHS = stereo;
    // The flag is stored before this, so a slot that reads it back sees the new state.
    // rhsMeterDriver notifies through the same signal and is read again too.
    emit isStereoLHSChanged();
}

void cZoneInputCrossBackend::SetZoneStereoRHS(bool stereo)
{
    // An unchanged value must end here, or each repeated mono report would request the
    // crosspoint's values anew.
    if (stereo == mZoneStereoRHS)
        return;
    mZoneStereoRHS = stereo;
    if (!stereo)
        RefreshLinks();
    // Zone and input flags share this signal, so a listener has to read both to learn which one
    // moved.
    emit isStereoRHSChanged();
}

void cZoneInputCrossBackend::SetInputStereoLHS(bool stereo)
{
    if (stereo == mInputStereoLHS)
        return;
    mInputStereoLHS = stereo;
    emit isStereoLHSChanged();
}

void cZoneInputCrossBackend::SetInputStereoRHS(bool stereo)
{
    if (stereo == mInputStereoRHS)
        return;
    mInputStereoRHS = stereo;
    if (!stereo)
        RefreshLinks();
    emit isStereoRHSChanged();
}

// Built afresh at each call. With five member groups, two of them muted, it names the two muted
// ones and the first unmuted one, then adds " (+2 others...)".
QString cZoneInputCrossBackend::groupGainSummary() const
{
    QString text = QStringLiteral("Control Groups Assigned to XP:  ");
    int shown = 0;
    int members = 0;
    // Muted member groups first, then the others with their levels.
    for (int pass = 0; pass < 2; ++pass) {
        const bool mutedPass = pass == 0;
        for (int g = 0; g < GROUPS; ++g) {
            const cGroupBackend* group = mManager.groupBackend(g);
            if (!group || !group->ZoneInputCrossIsMember(mZone, mInput))
                continue;
            const cParamHubBoolDriver* mute = group->muteSwitchDriver();
            // A group without a mute driver counts as unmuted.
            const bool muted = mute && mute->value();
            // A group passes this test in just one of the two passes, so it is listed and counted
            // once.
            if (muted != mutedPass)
                continue;
            ++members;
            // Goes on rather than leaving the loop, because members must still count the groups
            // that are not named.
            if (shown >= SUMMARY_ENTRIES)
                continue;
            if (shown > 0)
                text += QStringLiteral("; ");
            ++shown;
            text += group->name();
            if (muted) {
                text += QStringLiteral(": MUTED");
            } else {
                const cParamHubCCDriver* fader = group->faderDriver();
                // A missing fader driver is shown like a fader at the bottom, as ": -Inf dB".
                text += nGroupSummary::LevelText(fader ? UWORD(fader->valueUWORD()) : UWORD(0));
            }
        }
    }
    // The heading is already in text, so an empty string has to be returned explicitly.
    if (members == 0)
        return QString();
    if (shown < members)
        text += QStringLiteral(" (+%1 others...)").arg(members - shown);
    return text;
}

void cZoneInputCrossBackend::GroupAssignmentsChanged()
{
    emit groupGainSummaryChanged();
}

QColor cZoneInputCrossBackend::colour() const
{
    // Falls back to palette entry 0, the same index that colourIndex() reports without an input
    // strip.
    return mInputBackend ? mInputBackend->colour() : mManager.colourForIndex(0);
}

UBYTE cZoneInputCrossBackend::colourIndex() const
{
    return mInputBackend ? mInputBackend->colourIndex() : 0;
}

QColor cZoneInputCrossBackend::zoneColour() const
{
    return mZoneBackend ? mZoneBackend->colour() : mManager.colourForIndex(0);
}

UBYTE cZoneInputCrossBackend::zoneColourIndex() const
{
    return mZoneBackend ? mZoneBackend->colourIndex() : 0;
}

QString cZoneInputCrossBackend::name() const
{
    return mInputBackend ? mInputBackend->name() : QString();
}

QString cZoneInputCrossBackend::zoneName() const
{
    return mZoneBackend ? mZoneBackend->name() : QString();
}

cQtSignalSlotMeterDriver* cZoneInputCrossBackend::meterDriver() const
{
    return mInputBackend ? mInputBackend->meterDriver() : nullptr;
}

cQtSignalSlotMeterDriver* cZoneInputCrossBackend::rhsMeterDriver() const
{
    return mInputBackend ? mInputBackend->rhsMeterDriver() : nullptr;
}
