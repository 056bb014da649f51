/*
 * Gathers the drivers, parameter hubs and editor backends of one zone, and answers for its name,
 * crossover, output patches, routing, inserts and priority inputs. The constructor makes the
 * lasting drivers; links to the zone's intermediates are made by the first becameVisible and taken
 * down by the last becameHidden, with mLinksStarted and mLinksComplete tracking them in between.
 * SetActiveStatusAndXOvers brings in a changed mix structure and works on the same flags. Pop-ups
 * built here report back through gridItemsChanged or gridItemChosen, where the grid type says
 * which one was open. In a stereo pair the left half acts for both through mPartner.
 */
#include "routing/cZoneChannelBackend.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/nMeters.h"
#include "editors/cAmbientCompensatorBackend.h"
#include "editors/cGEQFormBackend.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cQtSignalSlotContinuousControllerDriver.h"
#include "cQtSignalSlotMeterDriver.h"
#include "cQtSignalSlotSwitchDriver.h"
#include "editors/cCompressorBackend.h"
#include "editors/cLimiterBackend.h"
#include "editors/cPEQBandDriverInterface.h"
#include "routing/cChannelStatusBackend.h"
#include "routing/cGroupBackend.h"
#include "routing/cInputChannelSource.h"
#include "routing/cSourceSelectorBackend.h"
#include "routing/nGroupSummary.h"
#include "routing/cZoneInputCrossBackend.h"
#include "routing/cZoneZoneCrossBackend.h"
#include "routing/nInsertPatches.h"
#include "routing/nPatchWarning.h"
#include "routing/cInputChannelBackend.h"
#include "shell/cChannelMapperManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemManagerMixerConfigurationDiscovery.h"

#include <QTimer>
#include <cstdio>

namespace
{
constexpr UBYTE ZONE_READ_SIGNAL_EVERY = 50;

// "SM Meter Repeater" parameters of zone z: base + z.
constexpr UWORD ZONE_METER_POST_EXT_IN = 0x1288;
// The meter bases lie 0x40 apart, which leaves room for 64 zones: index 63 of the tap before gives
// 0x1288 + 0x3F = 0x12C7, one below this base.
constexpr UWORD ZONE_METER_POST_MATRIX = 0x12C8;
constexpr UWORD ZONE_METER_POST_PEQ = 0x1308;
constexpr UWORD ZONE_METER_POST_GEQ = 0x1348;
constexpr UWORD ZONE_METER_POST_COMP = 0x1388;
constexpr UWORD ZONE_METER_POST_FADER = 0x13C8;
constexpr UWORD ZONE_METER_POST_LIMITER = 0x1408;
// "Zone Channel Name Colour Manager": name 4096 + z, colour 4160 + z.
constexpr UWORD ZONE_NAME_BASE = 4096;
// 64 above the name base, so the last name is 4096 + 63 = 4159. The two priority input bases are
// spaced in the same way.
constexpr UWORD ZONE_COLOUR_BASE = 4160;
// "Multi Priority Ducker": the two priority inputs of zone z.
constexpr UWORD PRIORITY_INPUT_1_BASE = 4288;
constexpr UWORD PRIORITY_INPUT_2_BASE = 4352;
// Crossover intermediate: 21 parameters from 4096; point frequencies
// 4113-4115 (20 Hz to 20 kHz), band types 4107-4112 (point 0 low-pass,
// point 0 high-pass, point 1 ..., point 2 ...), bypass 4116.
constexpr UWORD XOVER_HUB_PARAMETERS = 21;
constexpr UWORD XOVER_FREQ_BASE = 4113;
constexpr UWORD XOVER_TYPE_BASE = 4107;
constexpr UWORD XOVER_BYPASS = 4116;
constexpr UWORD XOVER_FREQ_MIN = 10699;
constexpr UWORD XOVER_FREQ_MAX = 56622;
// Band types: low-pass family 4-9, high-pass family 10-15, same order.
constexpr int LOW_PASS_FIRST = 4;
constexpr int HIGH_PASS_FIRST = 10;
constexpr UWORD XOVER_LEVELS_PARAMETERS = 4;
// Delay intermediates: time 0x1000 (samples), bypass 0x1001.
constexpr UWORD DELAY_VALUE_PARAM = 0x1000;
constexpr UWORD DELAY_BYPASS_PARAM = 0x1001;
constexpr int XOVER_DETAILS_MS = 20;

// The destinations a zone output can feed, in scan order.
struct sDestinationKind {
    int mPatchType;
    // Destinations of a kind are numbered from 0 to mCount - 1, and the mapper is asked about each
    // of them in turn.
    int mCount;
};
// The order shows in the text: zoneOutputTargets names the first two matches it meets, so local
// outputs come before tandem ones.
constexpr sDestinationKind TARGET_KINDS[] = {{cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 12},
                                             {cChannelMapperDiscovery::PATCH_IMX6, 2},
                                             {cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT, 128},
                                             {cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT, 128},
                                             {cChannelMapperDiscovery::PATCH_AEC_OUTPUT, 256}};
// Kept apart from TARGET_KINDS because PATCH_IMX6 is scanned over four destinations here and over
// two there.
constexpr sDestinationKind STRIP_KINDS[] = {{cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 12},
                                            {cChannelMapperDiscovery::PATCH_IMX6, 4},
                                            {cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT, 128},
                                            {cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT, 128},
                                            {cChannelMapperDiscovery::PATCH_AEC_OUTPUT, 256}};
struct sPopupKind {
    const char* mTitle;
    int mPatchType;
    int mCount;
};
// Fewer kinds than the scans above: a patch to PATCH_IMX6 or PATCH_AEC_OUTPUT appears in the
// target texts but is not offered in this pop-up.
constexpr sPopupKind POPUP_KINDS[] = {{"Local Outputs", cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 12},
                                      {"Tandem Outputs", cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT, 128},
                                      {"I/O Port Outputs", cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT, 128}};
// Added to a pop-up item's param1 (its patch type) when the destination is
// fed by another live source, and when it is absent.
constexpr int POPUP_ELSEWHERE = 9;
// Both marks are multiples of PATCH_KINDS, so they can be added together and still be stripped by
// a remainder. Patch type 3, fed elsewhere and absent, becomes 3 + 9 + 18 = 30, and 30 % 9 gives 3
// again.
constexpr int POPUP_ABSENT = 18;
// Bursts of crosspoint changes fold into one rebuild of the active list.
constexpr int ZONE_ACTIVE_CROSSPOINTS_MS = 20;
// Every patch type sent through the pop-up has to stay below this number. If it grows,
// POPUP_ELSEWHERE and POPUP_ABSENT must grow with it, or ApplyRoutingChanges would recover the
// wrong type.
constexpr int PATCH_KINDS = 9;
} // namespace

cZoneChannelBackend::cZoneChannelBackend(cSystemManager& manager, int index, cZoneChannelBackend* partner)
    : QObject(&manager)
    , mManager(manager)
    , mIndex(index)
{
    // Without a configuration the stereo flags and the way count keep their initial values until
    // SetActiveStatusAndXOvers brings them.
    if (const cSystemManagerMixerConfigurationDiscovery* mix = manager.MixerConfiguration()) {
        mStereoLHS = mix->IsZoneStereoLeft(index);
        mStereoRHS = mix->IsZoneStereoRight(index);
        mWays = mix->GetZoneXOvers(index);
    }
    mActive = index < manager.numberOfZones();
    // Names and unit paths count zones from 1, parameter numbers from 0; hence n in the former and
    // index in the latter.
    const int n = index + 1;
    char name[64];

    // Meters first, then their links, in this order.
    auto meter = [this, n](const char* tap) {
        char meterName[64];
        std::snprintf(meterName, sizeof meterName, "SM Zone Meter %s %02d", tap, n);
        return new cQtSignalSlotMeterDriver(meterName, nMeters::LEVEL_FLOOR, nMeters::LEVEL_TOP, nMeters::ATTACK_STEP,
                                            nMeters::DECAY_STEP, false,
                                            cQtSignalSlotMeterDriver::NO_BALLISTICS, this);
    };
    mMeterPostExtIn = meter("PostExtIn");
    mMeterPostMatrix = meter("PostMatrix");
    mMeterPostPEQ = meter("PostPEQ");
    mMeterPostComp = meter("PostComp");
    mMeterPostFader = meter("PostFader");
    mMeterPostLimiter = meter("PostLimiter");
    mMeterPostGEQ = meter("PostGeq");
    // Ties each meter to its tap's base, since the meters are not made in the order of the
    // parameter numbers.
    const std::pair<cQtSignalSlotMeterDriver*, UWORD> meters[] = {
        {mMeterPostExtIn, ZONE_METER_POST_EXT_IN}, {mMeterPostMatrix, ZONE_METER_POST_MATRIX},
        {mMeterPostPEQ, ZONE_METER_POST_PEQ},      {mMeterPostComp, ZONE_METER_POST_COMP},
        {mMeterPostFader, ZONE_METER_POST_FADER},  {mMeterPostLimiter, ZONE_METER_POST_LIMITER},
        {mMeterPostGEQ, ZONE_METER_POST_GEQ}};
    for (const auto& m : meters)
        m.first->Link("SM Meter Repeater", UWORD(m.second + index), false);

    if (partner) {
        // Only the zone built second can be given the other, so it sets both pointers. They stand
        // whether or not the two are in stereo, which is why methods acting for a pair test the
        // stereo flag as well as mPartner.
        mPartner = partner;
        partner->mPartner = this;
    }

    std::snprintf(name, sizeof name, "SM PEQ INTERFACE %s %02d", "Zone", n);
    mBandDriverInterface =
        new cPEQBandDriverInterface(this, manager, name, cPEQBandDriverInterface::PEQ_LOCATION_ZONE, index, -1);

    cParamHub* mixer = manager.MixerHub();
    if (mixer) {
        // All three need the mixer hub; without it they are not made here, and the group members
        // further down stay null too.
        mFaderDriver = mixer->GainDriverForParam(UWORD(FADER_BASE + index), FADER_MIN, FADER_MAX, true);
        mMuteDriver = mixer->BoolDriverForParam(UWORD(MUTE_BASE + index), false);
        mTotalGainDriver = mixer->CCDriverForParam(UWORD(TOTAL_GAIN_BASE + index), 0, 0xFFFF, false, false);
    }

    // The crossover intermediate, untargeted until the zone first has ways.
    std::snprintf(name, sizeof name, "SM XOver Inter Hub %02d", n);
    mXOverHub = new cParamHub(name, nullptr, XOVER_HUB_PARAMETERS);
    mXOverHub->SetDropFailedLinks(true);
    for (int p = 0; p < 3; ++p)
        mXOverFreqDrivers[p] =
            mXOverHub->CCDriverForParam(UWORD(XOVER_FREQ_BASE + p), XOVER_FREQ_MIN, XOVER_FREQ_MAX, false, false);
    // In the order of the band type parameters: entry 2p is the lower slope of point p and entry
    // 2p + 1 the higher one. Entry 3, parameter 4110, is thus the higher slope of point 1. A
    // changed order would signal the wrong property.
    void (cZoneChannelBackend::*slopeSignals[6])() = {
        &cZoneChannelBackend::xover0LowerSlopeChanged, &cZoneChannelBackend::xover0HigherSlopeChanged,
        &cZoneChannelBackend::xover1LowerSlopeChanged, &cZoneChannelBackend::xover1HigherSlopeChanged,
        &cZoneChannelBackend::xover2LowerSlopeChanged, &cZoneChannelBackend::xover2HigherSlopeChanged};
    for (int t = 0; t < 6; ++t) {
        cParamHubUBYTEDriver* type = mXOverHub->UBYTEDriverForParam(UWORD(XOVER_TYPE_BASE + t));
        mXOverTypeDrivers.append(type);
        connect(type, &cParamHubUBYTEDriver::valueChanged, this,
                &cZoneChannelBackend::xoverDetailsChangedPendingSlot);
    }
    for (int t = 0; t < 6; ++t)
        connect(mXOverTypeDrivers[t], &cParamHubUBYTEDriver::valueChanged, this, slopeSignals[t]);
    // Frequencies and band types share one pending slot, so a move of several of them ends in a
    // single xoverDetailsChanged.
    for (cParamHubCCDriver* freq : mXOverFreqDrivers)
        connect(freq, &cParamHubCCDriver::valueChanged, this, &cZoneChannelBackend::xoverDetailsChangedPendingSlot);
    mBypassXOversDriver = mXOverHub->BoolDriverForParam(XOVER_BYPASS, false);
    mXOverDetailsTimer = new QTimer(this);
    mXOverDetailsTimer->setSingleShot(true);
    mXOverDetailsTimer->setTimerType(Qt::PreciseTimer);
    mXOverDetailsTimer->setInterval(XOVER_DETAILS_MS);
    connect(mXOverDetailsTimer, &QTimer::timeout, this, &cZoneChannelBackend::xoverDetailsChangedTimerSlot);

    // Without the names hub both drivers are absent, and the getters fall back to colour 0 and an
    // empty name while the setters do nothing.
    if (cParamHub* names = manager.ZoneNamesHub()) {
        mColourDriver = names->UBYTEDriverForParam(UWORD(ZONE_COLOUR_BASE + index));
        mNameDriver = names->StringDriverForParam(UWORD(ZONE_NAME_BASE + index));
    }
    if (mColourDriver)
        connect(mColourDriver, &cParamHubUBYTEDriver::valueChanged, this, &cZoneChannelBackend::colourChangedSlot);
    if (mNameDriver)
        connect(mNameDriver, &cParamHubStringDriver::valueChanged, this, &cZoneChannelBackend::nameChangedSlot);

    if (mixer)
        mBalanceDriver = mixer->BalanceDriverForParam(UWORD(BALANCE_BASE + index));

    // Linked late, to an intermediate a configuration change may remove.
    std::snprintf(name, sizeof name, "SM Zone Delay Bypass %02d", n);
    mDelayBypassDriver = new cQtSignalSlotSwitchDriver(name, ZONE_READ_SIGNAL_EVERY, true);
    mDelayBypassDriver->SetDropFailedLinks(true);
    std::snprintf(name, sizeof name, "SM Zone Delay Value %02d", n);
    // The delay in samples at 96 kHz.
    mDelayValueDriver =
        new cQtSignalSlotContinuousControllerDriver(this, name, 0, 0xFFFF, false, ZONE_READ_SIGNAL_EVERY);
    mDelayValueDriver->SetDropFailedLinks(true);

    std::snprintf(name, sizeof name, "SM Source Select Ctlr %02d", n);
    mSourceSelector = new cSourceSelectorBackend(this, manager, index, name,
                                                 UnitPath("Source Select Controller %02d", n).constData());
    mAmbientCompensator = new cAmbientCompensatorBackend(manager, index);
    mCompressorBackend = new cCompressorBackend(manager, nullptr, this);
    // The compressor reports for the whole zone: its signal is what normally turns mLinksComplete
    // on. A zone that makes no compressor links must therefore be marked complete by other means,
    // as becameVisible and SetActiveStatusAndXOvers do.
    connect(mCompressorBackend, &cCompressorBackend::initialLinksCompleted, this,
            &cZoneChannelBackend::initialLinksCompletedSlot);
    // There is one entry more than there are ways. Entry 0 is built with way -1 and entry w with
    // way w - 1, so index 1 means the first way here but the second way in mWayDelayValue.
    for (int w = 0; w <= MAX_WAYS; ++w)
        mGEQForms[w] = new cGEQFormBackend(this, index, w - 1, manager);
    for (int w = 0; w <= MAX_WAYS; ++w) {
        mLimiters[w] = new cLimiterBackend(manager, this, w - 1);
        mLimiters[w]->setParent(this);
    }

    std::snprintf(name, sizeof name, "SM Insert Intermediate %s %d", "Zone", n);
    mInsertHub = new cParamHub(name, nullptr, nInsertPatches::INSERT_HUB_PARAMETERS);
    mInsertHub->SetDropFailedLinks(true);
    mInsertOperatingLevelDriver = mInsertHub->UBYTEDriverForParam(4098);
    mInsertBypassDriver = mInsertHub->BoolDriverForParam(4097, false);
    mInsertAssignedStatus = mInsertHub->BoolDriverForParam(4096, false);

    // Membership parameters run zone by zone, GROUPS to each: for zone index 2 they start at
    // GROUP_MEMBER_BASE + 2 * GROUPS.
    for (int g = 0; g < GROUPS; ++g) {
        cParamHubBoolDriver* member = nullptr;
        if (mixer)
            member = mixer->BoolDriverForParam(UWORD(GROUP_MEMBER_BASE + index * GROUPS + g), false);
        // Stored even when null, so that the array can be indexed by group number; readers test
        // the entry.
        mGroupMemberDrivers[g] = member;
        if (member)
            connect(member, &cParamHubBoolDriver::valueChanged, this, &cZoneChannelBackend::groupGainSummaryChanged);
    }

    std::snprintf(name, sizeof name, "SM XOver Levels %02d", n);
    // Given its unit path at once, unlike the crossover and insert hubs, which start without a
    // target and get one through Retarget.
    mXOverLevelsHub = new cParamHub(name, UnitPath("XOver Levels %02d", n).constData(), XOVER_LEVELS_PARAMETERS);

    if (cParamHub* ducker = manager.PriorityDuckerHub()) {
        // Both slots are made together or not at all, so without the ducker hub
        // PriorityInputDriver gives null for each and the priority methods refuse or return null.
        mPriorityInputDrivers[0] = ducker->UBYTEDriverForParam(UWORD(PRIORITY_INPUT_1_BASE + index));
        mPriorityInputDrivers[1] = ducker->UBYTEDriverForParam(UWORD(PRIORITY_INPUT_2_BASE + index));
        connect(mPriorityInputDrivers[0], &cParamHubUBYTEDriver::valueChanged, this,
                &cZoneChannelBackend::priorityInput1Changed);
        connect(mPriorityInputDrivers[1], &cParamHubUBYTEDriver::valueChanged, this,
                &cZoneChannelBackend::priorityInput2Changed);
    }
}

cZoneChannelBackend::~cZoneChannelBackend()
{
    // Run from a deferred delete, outside the manager's hold of the lock:
    // the drivers' net objects and the hubs go under it.
    cSyscallPollLocker lock;
    mAmbientCompensator->UnregisterAndDeleteLater();
    mAmbientCompensator = nullptr;
    mXOverHub->UnregisterAndDeleteLater();
    delete mDelayBypassDriver;
    // Entries past the zone's ways are null, which delete accepts.
    for (int w = 0; w < MAX_WAYS; ++w) {
        delete mWayDelayValue[w];
        delete mWayDelayBypass[w];
    }
    delete mCompressorBackend;
    mInsertHub->UnregisterAndDeleteLater();
    mXOverLevelsHub->UnregisterAndDeleteLater();
    // Children with net objects go here too, still under the lock.
    delete mSourceSelector;
    // These are deleted by hand although some are QObject children: the base destructor would
    // delete those only after this body, when the lock is already released. A child deleted here
    // leaves its parent's list, so it is not deleted twice.
    delete mDelayValueDriver;
    delete mBandDriverInterface;
    for (cLimiterBackend* limiter : mLimiters)
        delete limiter;
    delete mMeterPostExtIn;
    delete mMeterPostMatrix;
    delete mMeterPostPEQ;
    delete mMeterPostComp;
    delete mMeterPostFader;
    delete mMeterPostLimiter;
    delete mMeterPostGEQ;
    // A partner that outlives this one must not point at it.
    if (mPartner && mPartner->mPartner == this)
        mPartner->mPartner = nullptr;
}

QByteArray cZoneChannelBackend::UnitPath(const char* format, int a, int b) const
{
    // Formats the object name first and lets the manager turn it into the path on the connected
    // unit. A format with one placeholder ignores b.
    char object[sParameterLinkingCommand::PATH_SIZE];
    std::snprintf(object, sizeof object, format, a, b);
    char path[sParameterLinkingCommand::PATH_SIZE];
    mManager.SetConnectedUnitPath(path, object);
    // Returns a copy, as the buffer ends with this call. A caller that takes constData from the
    // returned temporary may use it only within that same statement; keep the QByteArray in a
    // variable for longer use.
    return QByteArray(path);
}

// ---------------------------------------------------------------- name, colour, groups

cQtSignalSlotMeterDriver* cZoneChannelBackend::rhsMeterDriver() const
{
    // mPartner is also set between two mono zones, so the stereo flag decides. A mono zone and a
    // right half both give null.
    return mStereoLHS && mPartner ? mPartner->meterPostFaderDriver() : nullptr;
}

cZoneChannelBackend* cZoneChannelBackend::stereoRHSBackend() const
{
    return mStereoLHS ? mPartner : nullptr;
}

QColor cZoneChannelBackend::colour() const
{
    return mManager.colourForIndex(colourIndex());
}

UBYTE cZoneChannelBackend::colourIndex() const
{
    return mColourDriver ? mColourDriver->value() : 0;
}

void cZoneChannelBackend::setColourIndex(UBYTE index)
{
    // Writes to the driver only; colourChanged and the notice to the manager follow from its
    // valueChanged. setName works in the same way.
    if (mColourDriver)
        mColourDriver->setValue(index);
}

QString cZoneChannelBackend::name() const
{
    return mNameDriver ? mNameDriver->value() : QString();
}

void cZoneChannelBackend::setName(const QString& name)
{
    if (mNameDriver)
        mNameDriver->setValue(name);
}

QString cZoneChannelBackend::numberedName() const
{
    // A left half names the pair: index 4 gives "5/6: " and the name, a mono zone of that index
    // "5: " and the name. The name is put in last, so that a percent sign in it is left as it is.
    if (mStereoLHS)
        return QStringLiteral("%1/%2: %3").arg(mIndex + 1).arg(mIndex + 2).arg(name());
    return QStringLiteral("%1: %2").arg(mIndex + 1).arg(name());
}

void cZoneChannelBackend::colourChangedSlot()
{
    emit colourChanged();
    mManager.ZoneNameColourChanged(mIndex);
}

void cZoneChannelBackend::nameChangedSlot()
{
    // Views of this zone are told first, then the manager, which is given only the index and not
    // the new name.
    emit nameChanged();
    mManager.ZoneNameColourChanged(mIndex);
}

cParamHubBoolDriver* cZoneChannelBackend::GroupMemberDriver(int group) const
{
    // Any other number, negative ones included, gives null, as does a group whose driver could not
    // be made.
    return group >= 0 && group < GROUPS ? mGroupMemberDrivers[group] : nullptr;
}

QString cZoneChannelBackend::groupGainSummary() const
{
    // The summary asks this once for a group it looks at; a group without a member driver counts
    // as one the zone is not in.
    return nGroupSummary::Build(mManager, [this](const cGroupBackend& group) {
        const cParamHubBoolDriver* member = mGroupMemberDrivers[group.GroupNumber()];
        return member && member->value();
    });
}

// ---------------------------------------------------------------- links

void cZoneChannelBackend::CreateIntermediateLinks()
{
    // An inactive zone and a right half get no links of their own; the left half's links serve the
    // pair.
    if (!mActive || mStereoRHS)
        return;
    LinkIntermediates(false);
}

void cZoneChannelBackend::LinkIntermediates(bool remove)
{
    // Making and removing share one body, so that a link is taken down with the same path and
    // parameter it was made with. A new link added here needs both directions.
    const int n = mIndex + 1;
    const UBYTE removing = remove ? 1 : 0;
    // Made with sync, so that the view shows the unit's values.
    const UBYTE sync = remove ? 0 : 1;
    if (remove)
        mBandDriverInterface->RemoveAssignments();
    else
        mBandDriverInterface->CreateAssignments();
    const QByteArray delay = UnitPath("Delay, ZoneChannel %02d - Intermediate", n);
    mDelayBypassDriver->Link(delay.constData(), DELAY_BYPASS_PARAM, removing, sync, true);
    mDelayValueDriver->Link(delay.constData(), DELAY_VALUE_PARAM, removing, true);
    if (remove) {
        mCompressorBackend->RemoveLinks();
        for (cLimiterBackend* limiter : mLimiters)
            limiter->RemoveLinks();
        for (cGEQFormBackend* form : mGEQForms)
            form->RemoveLinks();
    } else {
        // The compressor is linked before the limiters and GEQ forms, although its completion is
        // what the zone reports as its own.
        mCompressorBackend->RecreateLinks();
        for (cLimiterBackend* limiter : mLimiters)
            limiter->RecreateLinks();
        for (cGEQFormBackend* form : mGEQForms)
            form->RecreateLinks();
    }
    // Held in a variable because the pointer handed to Retarget has to stay valid for the call.
    // For removal the path is not needed: a null target takes the hub off its intermediate.
    const QByteArray insert = remove ? QByteArray() : UnitPath("Insert, Zone Channel %02d - Intermediate", n);
    mInsertHub->Retarget(remove ? nullptr : insert.constData(), false);
}

void cZoneChannelBackend::RemoveIntermediateLinks()
{
    LinkIntermediates(true);
    // The crossover's links are made by setXOverDrivers, and the way
    // delays' drivers stay for QML until the next show makes them anew;
    // only their links go.
    const int n = mIndex + 1;
    mXOverHub->Retarget(nullptr, false);
    for (int w = 0; w < MAX_WAYS; ++w) {
        // Ways the zone does not have hold null in both arrays, so only drivers that
        // setXOverDrivers made are unlinked.
        if (!mWayDelayValue[w] || !mWayDelayBypass[w])
            continue;
        const QByteArray way = UnitPath("Delay, XOver %02d Way %02d - Intermediate", n, w + 1);
        // The 1 after the parameter asks for removal; setXOverDrivers passes 0 there with the same
        // path.
        mWayDelayValue[w]->Link(way.constData(), DELAY_VALUE_PARAM, 1, true);
        mWayDelayBypass[w]->Link(way.constData(), DELAY_BYPASS_PARAM, 1, 0, true);
    }
}

void cZoneChannelBackend::becameHidden()
{
    // Several views can share one zone. With two open the count goes from 2 to 1 and everything
    // stays; the next call brings it to 0 and goes on. A surplus call at 0 finds mLinksStarted
    // false below and changes no links.
    if (mViews > 0 && --mViews > 0)
        return;
    mAmbientCompensator->becameHidden();
    if (!mLinksStarted)
        return;
    // Both flags are cleared, so the next becameVisible starts from the beginning and the
    // completion is reported again.
    mLinksStarted = false;
    mLinksComplete = false;
    if (mActive && !mStereoRHS)
        RemoveIntermediateLinks();
}

void cZoneChannelBackend::becameVisible(bool ShowBusy)
{
    ++mViews;
    if (mActive)
        mAmbientCompensator->becameVisible();
    // A further view uses the links that are there. If they are still pending and the caller wants
    // the busy display, the manager is asked to force the completion.
    if (mLinksStarted) {
        if (!mLinksComplete && ShowBusy)
            mManager.ZoneLinkCompletionForced(*this);
        return;
    }
    mLinksStarted = true;
    // There is nothing to link, and so no compressor signal to wait for: the zone is complete at
    // once and a waiting view is told straight away.
    if (!mActive || mStereoRHS) {
        mLinksComplete = true;
        mManager.NotifyZoneChannelLinkCompleted(*this);
        return;
    }
    CreateIntermediateLinks();
    if (mWays > 0)
        setXOverDrivers();
    // Asked only after all links have been requested, and only if the zone has not been completed
    // by then.
    if (!mLinksComplete && ShowBusy)
        mManager.ZoneLinkCompletionForced(*this);
}

void cZoneChannelBackend::initialLinksCompletedSlot()
{
    // RecreateLinks can run again while the zone is shown, so the compressor may report more than
    // once. Only the first report after a show reaches the manager.
    if (mLinksComplete)
        return;
    mLinksComplete = true;
    mManager.NotifyZoneChannelLinkCompleted(*this);
}

void cZoneChannelBackend::SetActiveStatusAndXOvers(bool active, int ways, bool pairStereo)
{
    bool lhsChanged = false;
    bool rhsChanged = false;
    // Pairs are made of an even index and the odd one after it, so an odd zone can only be a right
    // half and an even one only a left half. pairStereo true for index 3 makes it the right half
    // of zones 3 and 4.
    if (mIndex % 2) {
        if (pairStereo != mStereoRHS) {
            mStereoRHS = pairStereo;
            rhsChanged = true;
            // Needed only when this zone stops being a right half while it is shown: fader, mute
            // and group memberships then count for it alone again.
            if (!pairStereo && mLinksStarted) {
                // The unit sends this zone's own values again.
                if (cParamHub* mixer = mManager.MixerHub()) {
                    mixer->RefreshLink(UWORD(FADER_BASE + mIndex));
                    mixer->RefreshLink(UWORD(MUTE_BASE + mIndex));
                    for (int g = 0; g < GROUPS; ++g)
                        mixer->RefreshLink(UWORD(GROUP_MEMBER_BASE + mIndex * GROUPS + g));
                }
            }
        }
    } else if (pairStereo != mStereoLHS) {
        mStereoLHS = pairStereo;
        lhsChanged = true;
    }
    // Compared before mWays is overwritten below; xOversChanged goes out later, when all members
    // are new.
    const bool waysChanged = ways != mWays;
    mActive = active;
    mWays = ways;
    // A zone whose links were complete gets them made again for the new structure. With no ways
    // left, or as a right half, setXOverDrivers only drops the old way drivers.
    if (mActive && mLinksComplete) {
        CreateIntermediateLinks();
        setXOverDrivers();
    }
    // A zone whose links are pending and that becomes a right half or
    // inactive will never hear from its compressor (its intermediates are
    // gone): it is complete now, and a window waiting for it stops waiting.
    const bool completedNow = mLinksStarted && !mLinksComplete && (mStereoRHS || !mActive);
    // Set before any signal goes out, so that a listener already finds the zone complete.
    if (completedNow) {
        mLinksComplete = true;
        setXOverDrivers();
    }
    if (waysChanged)
        emit xOversChanged();
    emit outputChangedSignal();
    if (lhsChanged)
        emit isStereoLHSChanged();
    if (rhsChanged)
        emit isStereoRHSChanged();
    // The name itself may be the same, but numberedName changes between "5: " and "5/6: " with the
    // stereo state.
    emit nameChanged();
    // The left half lists the outputs of both, so it has to refresh when its right half changes.
    if (mStereoRHS && mPartner)
        emit mPartner->outputChangedSignal();
    // Told last, after every member is set and every signal sent, so that a window that was
    // waiting meets the finished state.
    if (completedNow)
        mManager.NotifyZoneChannelLinkCompleted(*this);
}

// ---------------------------------------------------------------- crossover

int cZoneChannelBackend::xoverNLowerSlope(int n) const
{
    // Low-pass and high-pass types alternate, so point n has its low-pass type at 2n. For n = 1
    // that is entry 2; a stored type 6 gives slope 6 - 4 = 2. An n outside the list gives -1, and
    // a type below the family gives a negative number as well.
    const int t = 2 * n;
    if (t < 0 || t >= mXOverTypeDrivers.size())
        return -1;
    return int(mXOverTypeDrivers[t]->value()) - LOW_PASS_FIRST;
}

int cZoneChannelBackend::xoverNHigherSlope(int n) const
{
    // The high-pass type sits one after the low-pass type of its point: n = 1 reads entry 3, and a
    // stored 12 gives slope 12 - 10 = 2.
    const int t = 2 * n + 1;
    if (t < 0 || t >= mXOverTypeDrivers.size())
        return -1;
    return int(mXOverTypeDrivers[t]->value()) - HIGH_PASS_FIRST;
}

void cZoneChannelBackend::setXOverNLowerSlope(int n, int slope)
{
    const int t = 2 * n;
    // The slope limit keeps the type inside its family: slope 5 is type 9, the last low-pass,
    // whereas 6 would be type 10, the first high-pass.
    if (t < 0 || t >= mXOverTypeDrivers.size() || slope < 0 || slope > 5) {
        TRACE_ERR("Zone %d: slope %d of point %d refused", mIndex + 1, slope, n);
        return;
    }
    mXOverTypeDrivers[t]->setValue(UBYTE(slope + LOW_PASS_FIRST));
}

void cZoneChannelBackend::setXOverNHigherSlope(int n, int slope)
{
    const int t = 2 * n + 1;
    // The lower limit matters most here: slope -1 would be stored as type 9, which belongs to the
    // low-pass family.
    if (t < 0 || t >= mXOverTypeDrivers.size() || slope < 0 || slope > 5) {
        TRACE_ERR("Zone %d: slope %d of point %d refused", mIndex + 1, slope, n);
        return;
    }
    mXOverTypeDrivers[t]->setValue(UBYTE(slope + HIGH_PASS_FIRST));
}

void cZoneChannelBackend::xoverDetailsChangedPendingSlot()
{
    // Later changes do not restart the timer, so a steady stream of changes still gives a signal
    // about every 20 ms instead of none until it ends.
    if (mXOverDetailsPending)
        return;
    mXOverDetailsPending = true;
    mXOverDetailsTimer->start();
}

void cZoneChannelBackend::xoverDetailsChangedTimerSlot()
{
    // Cleared before the signal, so that a change made by a listener starts a new round and is not
    // lost.
    mXOverDetailsPending = false;
    emit xoverDetailsChanged();
}

bool cZoneChannelBackend::DropWayDrivers()
{
    bool any = false;
    for (int w = 0; w < MAX_WAYS; ++w) {
        // QML may still hold them until it hears of the change, so the
        // objects go later; their net objects go now, so that the names
        // are free for the new drivers.
        if (mWayDelayValue[w]) {
            mWayDelayValue[w]->DestroyDriver();
            mWayDelayValue[w]->deleteLater();
            any = true;
        }
        if (mWayDelayBypass[w]) {
            mWayDelayBypass[w]->DestroyDriver();
            mWayDelayBypass[w]->deleteLater();
            any = true;
        }
        mWayDelayValue[w] = nullptr;
        mWayDelayBypass[w] = nullptr;
    }
    // True if at least one driver was there, which lets setXOverDrivers stay silent when nothing
    // was removed.
    return any;
}

void cZoneChannelBackend::setXOverDrivers()
{
    const bool removed = DropWayDrivers();
    // A right half has no crossover drivers of its own even when its way count is above 0.
    if (mWays <= 0 || mStereoRHS) {
        if (removed)
            emit xoverDelaysAndLimitersChanged();
        return;
    }
    const int n = mIndex + 1;
    mXOverHub->Retarget(UnitPath("XOver %02d - Intermediate", n).constData(), true);
    // The second limit protects the arrays should the way count ever be above MAX_WAYS. Ways are
    // numbered from 1 in names and paths and from 0 in the arrays.
    for (int w = 0; w < mWays && w < MAX_WAYS; ++w) {
        const QByteArray delay = UnitPath("Delay, XOver %02d Way %02d - Intermediate", n, w + 1);
        char name[64];
        std::snprintf(name, sizeof name, "SMDelay, XOver %02d Way %02d", n, w + 1);
        auto* value = new cQtSignalSlotContinuousControllerDriver(this, name, 0, 0xFFFF, false, ZONE_READ_SIGNAL_EVERY);
        std::snprintf(name, sizeof name, "SMDelayBypass, XOver %02d Way %02d", n, w + 1);
        auto* bypass = new cQtSignalSlotSwitchDriver(name, ZONE_READ_SIGNAL_EVERY, true);
        value->SetDropFailedLinks(true);
        bypass->SetDropFailedLinks(true);
        value->Link(delay.constData(), DELAY_VALUE_PARAM, 0, true);
        bypass->Link(delay.constData(), DELAY_BYPASS_PARAM, 0, 1, true);
        // Stored only after linking, and announced once by xoverDelaysAndLimitersChanged when all
        // ways are done, so listeners do not see a half filled set.
        mWayDelayValue[w] = value;
        mWayDelayBypass[w] = bypass;
    }
    // Sent without comparing values: the hub has just been pointed at the intermediate, so each
    // slope has to be read again.
    emit xover0LowerSlopeChanged();
    emit xover0HigherSlopeChanged();
    emit xover1LowerSlopeChanged();
    emit xover1HigherSlopeChanged();
    emit xover2LowerSlopeChanged();
    emit xover2HigherSlopeChanged();
    emit xoverDelaysAndLimitersChanged();
    xoverDetailsChangedPendingSlot();
}

void cZoneChannelBackend::setXOversConfig(int XOvers)
{
    // A single way is refused too: the output lists know only an undivided zone or two, three or
    // four ways.
    if (XOvers != 0 && XOvers != 2 && XOvers != 3 && XOvers != 4) {
        TRACE_ERR("Zone %d: %d crossover ways refused", mIndex + 1, XOvers);
        return;
    }
    QList<int> ways = mManager.zonesXOverConfig();
    // Catches an empty list as well, so the index below is valid.
    if (mIndex >= ways.size()) {
        TRACE_ERR("Zone %d: no mix structure to change", mIndex + 1);
        return;
    }
    ways[mIndex] = XOvers;
    // Both halves of a pair must have the same number of ways, so the right half is changed along
    // with the left.
    if (mStereoLHS && mIndex + 1 < ways.size())
        ways[mIndex + 1] = XOvers;
    // Only asks the manager for the new structure. mWays is not touched here; it changes in
    // SetActiveStatusAndXOvers.
    mManager.setZonesConfig(mManager.numberOfZones(), mManager.zonesStereoConfig(), ways);
}

bool cZoneChannelBackend::isXOverWay(int* zone, int* way) const
{
    const cSystemManagerMixerConfigurationDiscovery* mix = mManager.MixerConfiguration();
    int z = -1;
    int w = -1;
    // On false the caller's variables keep their values. Either pointer may be null if only the
    // other number, or just the answer, is wanted.
    if (!mix || !mix->isZoneXOverWay(mIndex, &z, &w))
        return false;
    if (zone)
        *zone = z;
    if (way)
        *way = w;
    return true;
}

// ---------------------------------------------------------------- outputs

sAudioSource cZoneChannelBackend::OutputSource(int output) const
{
    sAudioSource source;
    // Output 0 is the zone itself and output k its way k - 1. The zone index goes in the high byte
    // and the way in the low one: zone index 2 with output 3 gives 2 * 256 + 2 = 514.
    // createZoneOutputRoutingGridSelection takes the number apart in the same way.
    if (output <= 0) {
        source.mSourceType = ZONE_SOURCE;
        source.mSourceNumber = UWORD(mIndex);
    } else {
        source.mSourceType = XOVER_WAY_SOURCE;
        source.mSourceNumber = UWORD(mIndex * 256 + (output - 1));
    }
    return source;
}

QStringList cZoneChannelBackend::zoneOutputs() const
{
    // The position in the list is the output number that OutputSource takes, so the list needs
    // mWays + 1 entries. The default branch serves four ways.
    switch (mWays) {
    case 0:
        return {QStringLiteral("Output")};
    case 2:
        return {QStringLiteral("Full Range"), QStringLiteral("Low"), QStringLiteral("High")};
    case 3:
        return {QStringLiteral("Full Range"), QStringLiteral("Low"), QStringLiteral("Mid"), QStringLiteral("High")};
    default:
        return {QStringLiteral("Full Range"), QStringLiteral("Low"), QStringLiteral("Low Mid"),
                QStringLiteral("High Mid"), QStringLiteral("High")};
    }
}

QStringList cZoneChannelBackend::zoneOutputTargets() const
{
    QStringList targets;
    const cChannelMapperManager* mapper = mManager.ChannelMapperManager();
    // Makes one text for each output, full range first, in step with zoneOutputs.
    for (int output = 0; output <= mWays; ++output) {
        const sAudioSource source = OutputSource(output);
        QString text;
        int matches = 0;
        for (const sDestinationKind& kind : TARGET_KINDS) {
            // Without a mapper the loop body never runs, and each output reads "Unassigned".
            for (int d = 0; mapper && d < kind.mCount; ++d) {
                if (mapper->GetSourceForPatch(kind.mPatchType, UWORD(d)) != source)
                    continue;
                // The scan goes on after the second match because the text needs the total.
                ++matches;
                if (matches == 1)
                    text = mManager.LabelForPatch(kind.mPatchType, d);
                else if (matches == 2)
                    text += QStringLiteral(", ") + mManager.LabelForPatch(kind.mPatchType, d);
            }
        }
        // Two labels are named and the rest only counted: five destinations read as the first two
        // labels followed by "... (5 Total)".
        if (matches >= 3)
            text += QStringLiteral("... (%1 Total)").arg(matches);
        else if (matches == 0)
            text = QStringLiteral("Unassigned");
        targets.append(text);
    }
    return targets;
}

QList<QObject*> cZoneChannelBackend::zoneOutputPolarityDrivers() const
{
    // Only these three kinds are counted for polarity. An output patched to one local output and
    // one AEC output therefore still counts as having a single match.
    static constexpr int KINDS[][2] = {{cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 12},
                                       {cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT, 128},
                                       {cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT, 128}};
    QList<QObject*> drivers;
    const cChannelMapperManager* mapper = mManager.ChannelMapperManager();
    for (int output = 0; output <= mWays; ++output) {
        const sAudioSource source = OutputSource(output);
        int matches = 0;
        int type = -1;
        int index = -1;
        for (const auto& kind : KINDS) {
            for (int d = 0; mapper && d < kind[1]; ++d) {
                if (mapper->GetSourceForPatch(kind[0], UWORD(d)) != source)
                    continue;
                ++matches;
                type = kind[0];
                index = d;
            }
        }
        // A polarity switch is offered only when exactly one destination matches, since with more
        // it would not be clear which one it acts on. The null for the other cases keeps the list
        // in step with the outputs.
        drivers.append(matches == 1 ? static_cast<QObject*>(mManager.OutputPolarityDriver(type, index)) : nullptr);
    }
    return drivers;
}

QStringList cZoneChannelBackend::stripOutputs() const
{
    const sAudioSource source = OutputSource(0);
    const cChannelMapperManager* mapper = mManager.ChannelMapperManager();
    QString text;
    int matches = 0;
    for (const sDestinationKind& kind : STRIP_KINDS) {
        for (int d = 0; mapper && d < kind.mCount; ++d) {
            if (mapper->GetSourceForPatch(kind.mPatchType, UWORD(d)) != source)
                continue;
            // The strip has room for one label only, so the first match is named and any further
            // ones become "...".
            if (++matches == 1)
                text = mManager.LabelForPatch(kind.mPatchType, d);
        }
    }
    if (matches > 1)
        text += QStringLiteral("...");
    else if (matches == 0)
        text = QStringLiteral("Unassigned");
    QStringList list{text};
    // The left strip stands for both halves, so the right one's text becomes a second entry.
    if (mStereoLHS && mPartner)
        list.append(mPartner->stripOutputs().value(0));
    return list;
}

cGridSelectionTabsBackend* cZoneChannelBackend::createZoneOutputRoutingGridSelection(int WhichOutput)
{
    // The way count can be lower than when the caller read its list, so the output number is
    // checked again here.
    if (WhichOutput < 0 || WhichOutput > mWays) {
        TRACE_ERR("Zone %d: no output %d to patch", mIndex + 1, WhichOutput);
        return nullptr;
    }
    const sAudioSource source = OutputSource(WhichOutput);
    const cChannelMapperManager* mapper = mManager.ChannelMapperManager();
    const cChannelStatusBackend* status = mManager.ChannelStatusBackend();
    const cSystemManagerMixerConfigurationDiscovery* mix = mManager.MixerConfiguration();
    const int zones = mManager.numberOfZones();
    // The output number travels inside the grid type; gridItemsChanged subtracts OUTPUT_GRID_BASE
    // to get it back. That base has to stay above the routing grid types 0 to 2.
    auto* tabs = new cGridSelectionTabsBackend(
        nullptr, OUTPUT_GRID_BASE + WhichOutput, cGridSelectionTabsBackend::GRID_SELECTION_CHANGED_ONLY,
        QStringLiteral("Outputs (*: currently assigned elsewhere; !: unavailable)"), this, 0, QString(), false, -1,
        -1, 200, 100);
    tabs->SetMayNeedConfirm(true);
    for (const sPopupKind& kind : POPUP_KINDS) {
        int columns = 16;
        int width = 37;
        int height = 25;
        // The layout depends on the count alone: the 12 local outputs get 4 wide columns, the
        // kinds of 128 get 16 narrow ones.
        if (kind.mCount <= 16) {
            columns = 4;
            width = 100;
            height = 30;
        } else if (kind.mCount <= 64) {
            columns = 8;
            width = 100;
            height = 30;
        }
        cGridSelectionBackend* grid =
            tabs->AddGrid(QLatin1String(kind.mTitle), columns, width, height, QString(), true);
        for (int d = 0; d < kind.mCount; ++d) {
            sAudioSource current;
            if (mapper)
                current = mapper->GetSourceForPatch(kind.mPatchType, UWORD(d));
            const bool selected = current == source;
            const bool present = status && status->OutputChannelPresent(kind.mPatchType, d);
            bool elsewhere = false;
            // Only a source that is really in use counts as elsewhere; a patch left over from a
            // former structure gets no star.
            if (current.mSourceType != NO_SOURCE && !selected) {
                // Takes the zone and way apart again: 0x0203 is way index 3 of zone index 2. It is
                // live if that zone is within the count and has at least four ways; without a
                // configuration it is not counted as live.
                if (current.mSourceType == XOVER_WAY_SOURCE) {
                    const int z = current.mSourceNumber >> 8;
                    const int v = current.mSourceNumber & 0xFF;
                    elsewhere = z < zones && mix && v < mix->GetZoneXOvers(z);
                } else if (current.mSourceType == ZONE_SOURCE) {
                    elsewhere = current.mSourceNumber < zones;
                } else {
                    elsewhere = true;
                }
            }
            QString text = QString::number(d + 1);
            if (elsewhere)
                text += QLatin1Char('*');
            if (!present)
                text += QLatin1Char('!');
            // Puts both marks into the patch type, so that they come back with the item when the
            // choice is confirmed or applied.
            const int param1 = kind.mPatchType + (elsewhere ? POPUP_ELSEWHERE : 0) + (present ? 0 : POPUP_ABSENT);
            grid->AddItem(text, selected, true, false, true, param1, d, 10);
        }
    }
    return tabs;
}

void cZoneChannelBackend::OutputChangedNotification()
{
    emit outputChangedSignal();
    // Both halves are told whatever the stereo state, because the left half's texts include the
    // right half's patches.
    if (mPartner)
        emit mPartner->outputChangedSignal();
}

// ---------------------------------------------------------------- crosspoints and routing

void cZoneChannelBackend::SetCrosspointBackends()
{
    // The zone count matters too: SetActiveCrosspoints leaves out the zone crosspoints of a zone
    // beyond it.
    connect(&mManager, &cSystemManager::numberOfZonesChanged, this,
            &cZoneChannelBackend::allActiveCrosspointsChangedNotify);
    mInputCrossBackends.clear();
    mZoneCrossBackends.clear();
    for (int i = 0; i < cSystemManager::NUMBER_OF_INPUTS; ++i) {
        cZoneInputCrossBackend* crosspoint = mManager.zoneInputCrossBackend(mIndex, i);
        if (!crosspoint) {
            TRACE_ERR("Zone %d: no crosspoint of input %d", mIndex + 1, i + 1);
            continue;
        }
        // Kept in input order, since CreateRoutingGrid and gridItemsChanged use the input number
        // as the index into this list.
        mInputCrossBackends.append(crosspoint);
        connect(crosspoint, &cZoneInputCrossBackend::assignStatusChanged, this,
                &cZoneChannelBackend::allActiveCrosspointsChangedNotify);
        connect(crosspoint, &cZoneInputCrossBackend::isStereoRHSChanged, this,
                &cZoneChannelBackend::allActiveCrosspointsChangedNotify);
    }
    for (int s = 0; s < cSystemManager::NUMBER_OF_ZONES; ++s) {
        cZoneZoneCrossBackend* crosspoint = mManager.zoneZoneCrossBackend(mIndex, s);
        if (!crosspoint) {
            TRACE_ERR("Zone %d: no crosspoint of zone %d", mIndex + 1, s + 1);
            continue;
        }
        mZoneCrossBackends.append(crosspoint);
        connect(crosspoint, &cZoneZoneCrossBackend::assignStatusChanged, this,
                &cZoneChannelBackend::allActiveCrosspointsChangedNotify);
        connect(crosspoint, &cZoneZoneCrossBackend::isStereoRHSChanged, this,
                &cZoneChannelBackend::allActiveCrosspointsChangedNotify);
    }
    emit inputCrossBackendsChanged();
    emit zoneCrossBackendsChanged();
    // The first list is built directly, without the delay that later changes go through.
    SetActiveCrosspoints();
}

void cZoneChannelBackend::allActiveCrosspointsChangedNotify()
{
    // The first change starts the wait and those within the next 20 ms join it, so recalling many
    // assignments rebuilds the list once. The timer has this zone as its context, so it does not
    // fire into a deleted one.
    if (mActiveCrosspointsPending)
        return;
    mActiveCrosspointsPending = true;
    QTimer::singleShot(ZONE_ACTIVE_CROSSPOINTS_MS, Qt::PreciseTimer, this,
                       &cZoneChannelBackend::allActiveCrosspointsChangedApply);
}

void cZoneChannelBackend::allActiveCrosspointsChangedApply()
{
    mActiveCrosspointsPending = false;
    SetActiveCrosspoints();
}

void cZoneChannelBackend::SetActiveCrosspoints()
{
    mAllActiveCrosspoints.clear();
    for (QObject* object : mInputCrossBackends) {
        const auto* crosspoint = static_cast<cZoneInputCrossBackend*>(object);
        // In a stereo pair the left input's crosspoint stands for both, so the right one is not
        // listed a second time.
        if (crosspoint->IsAssigned() && !crosspoint->InputStereoRHS())
            mAllActiveCrosspoints.append(object);
    }
    // A zone beyond the zone count lists its input crosspoints only.
    if (mIndex < mManager.numberOfZones()) {
        for (QObject* object : mZoneCrossBackends) {
            const auto* crosspoint = static_cast<cZoneZoneCrossBackend*>(object);
            // A right half is left out on either side, whether it is the zone that receives or the
            // zone that feeds.
            if (crosspoint->IsAssigned() && !crosspoint->ZoneToStereoRHS() && !crosspoint->ZoneFromStereoRHS())
                mAllActiveCrosspoints.append(object);
        }
    }
    emit allActiveCrosspointsChanged();
}

cGridSelectionTabsBackend* cZoneChannelBackend::CreateRoutingGrid(int gridType, const QString& title, int grids)
{
    // The title brings a %1 for the zone's numbered name.
    auto* tabs = new cGridSelectionTabsBackend(nullptr, gridType, cGridSelectionTabsBackend::GRID_SELECTION_CHANGED_ONLY,
                                               title.arg(numberedName()), this, 0, QString(), false, -1, -1, 200, 100);
    // grids is a set of bits, so the mix pop-up gets both tabs from one call.
    if (grids & ROUTING_INPUTS) {
        cGridSelectionBackend* grid = tabs->AddGrid(QStringLiteral("Inputs"), 8, 100, 30, QString(), true);
        for (int i = 0; i < cSystemManager::NUMBER_OF_INPUTS; ++i) {
            const cInputChannelBackend* input = mManager.inputChannelBackend(i);
            // value gives null for a number past the end, for instance before
            // SetCrosspointBackends has run; the item then shows as not routed.
            const auto* crosspoint = static_cast<cZoneInputCrossBackend*>(mInputCrossBackends.value(i));
            const bool on = crosspoint && crosspoint->IsAssigned();
            if (input && input->IsStereoRHS()) {
                // Kept, invisible, so that item positions stay input numbers.
                grid->AddItem(QString(), false, true, false, false, i, 0, 10);
                continue;
            }
            const QString name = input ? input->name() : QString();
            const QString text = input && input->IsStereoLHS()
                                     ? QStringLiteral("%1/%2: %3").arg(i + 1).arg(i + 2).arg(name)
                                     : QStringLiteral("%1: %2").arg(i + 1).arg(name);
            // The 0 after the number marks an input and the zone items pass 1; gridItemsChanged
            // picks its crosspoint list by this value.
            grid->AddItem(text, on, true, false, true, i, 0, 10);
        }
    }
    if (grids & ROUTING_ZONES) {
        cGridSelectionBackend* grid = tabs->AddGrid(QStringLiteral("Zones"), 8, 100, 30, QString(), true);
        // Only zones in use are offered, while the input tab always covers every input.
        const int zones = qMin(mManager.numberOfZones(), int(cSystemManager::NUMBER_OF_ZONES));
        for (int z = 0; z < zones; ++z) {
            const cZoneChannelBackend* zone = mManager.zoneChannelBackend(z);
            const auto* crosspoint = static_cast<cZoneZoneCrossBackend*>(mZoneCrossBackends.value(z));
            const bool on = crosspoint && crosspoint->IsAssigned();
            if (zone && zone->IsStereoRHS()) {
                grid->AddItem(QString(), false, true, false, false, z, 1, 10);
                continue;
            }
            const QString name = zone ? zone->name() : QString();
            const QString text = zone && zone->IsStereoLHS()
                                     ? QStringLiteral("%1/%2: %3").arg(z + 1).arg(z + 2).arg(name)
                                     : QStringLiteral("%1: %2").arg(z + 1).arg(name);
            grid->AddItem(text, on, true, false, true, z, 1, 10);
        }
    }
    return tabs;
}

cGridSelectionTabsBackend* cZoneChannelBackend::createRoutingGridSelection()
{
    return CreateRoutingGrid(0, QStringLiteral("Inputs routed to %1"), ROUTING_INPUTS);
}

cGridSelectionTabsBackend* cZoneChannelBackend::createZoneZoneRoutingGridSelection()
{
    return CreateRoutingGrid(1, QStringLiteral("Zones routed to %1"), ROUTING_ZONES);
}

cGridSelectionTabsBackend* cZoneChannelBackend::createMixRoutingGridSelection()
{
    return CreateRoutingGrid(2, QStringLiteral("Channels routed to %1"), ROUTING_INPUTS | ROUTING_ZONES);
}

void cZoneChannelBackend::gridItemsChanged(int GridType, QList<int> Params, QList<bool> States)
{
    // Output pop-ups have types from OUTPUT_GRID_BASE upwards and change patches; everything below
    // it is routing and changes crosspoint switches.
    if (GridType >= OUTPUT_GRID_BASE) {
        ApplyRoutingChanges(GridType - OUTPUT_GRID_BASE, Params, States);
        return;
    }
    // param2 tells an input from a zone, whatever the grid type.
    const int items = qMin(States.size(), Params.size() / 2);
    // Params holds two numbers for each state. Params 3, 0, 5, 1 with states true, false turns
    // input index 3 on and zone index 5 off. The count is limited by the shorter list, so an odd
    // last number is ignored.
    for (int k = 0; k < items; ++k) {
        const int channel = Params.at(2 * k);
        const bool zoneSource = Params.at(2 * k + 1) != 0;
        const QList<QObject*>& crosspoints = zoneSource ? mZoneCrossBackends : mInputCrossBackends;
        if (channel < 0 || channel >= crosspoints.size()) {
            TRACE_ERR("Zone %d: no %s %d to route", mIndex + 1, zoneSource ? "zone" : "input", channel);
            continue;
        }
        cParamHubBoolDriver* assign = nullptr;
        if (zoneSource) {
            const cZoneChannelBackend* source = mManager.zoneChannelBackend(channel);
            // The crosspoint of the left half is the one to switch for a pair, so a right half is
            // passed over, even if its item was blank and should not come back.
            if (source && source->IsStereoRHS())
                continue;
            assign = static_cast<cZoneZoneCrossBackend*>(crosspoints.at(channel))->assignSwitchDriver();
        } else {
            const cInputChannelBackend* source = mManager.inputChannelBackend(channel);
            if (source && source->IsStereoRHS())
                continue;
            assign = static_cast<cZoneInputCrossBackend*>(crosspoints.at(channel))->assignSwitchDriver();
        }
        if (assign)
            assign->setValue(States.at(k));
    }
}

QString cZoneChannelBackend::shouldConfirmGridItemsChanged(int, QList<int> Params, QList<bool> RoutingState)
{
    // The grid type is not needed here: the warning is worked out from the items and their new
    // states.
    return nPatchWarning::ForChangedItems(mManager, Params, RoutingState);
}

void cZoneChannelBackend::ApplyRoutingChanges(int WhichOutput, const QList<int>& Params,
                                              const QList<bool>& RoutingState)
{
    // Checked again on applying, because the zone may have lost ways while the pop-up was open.
    if (WhichOutput < 0 || WhichOutput > mWays) {
        TRACE_ERR("Zone %d: no output %d to patch", mIndex + 1, WhichOutput);
        return;
    }
    cChannelMapperManager* mapper = mManager.ChannelMapperManager();
    if (!mapper)
        return;
    const sAudioSource source = OutputSource(WhichOutput);
    // What a deselected destination gets; a patch is cleared by giving it NO_SOURCE.
    sAudioSource unassigned;
    unassigned.mSourceType = NO_SOURCE;
    unassigned.mSourceNumber = 0;
    const int items = qMin(RoutingState.size(), Params.size() / 2);
    for (int k = 0; k < items; ++k) {
        const int param1 = Params.at(2 * k);
        const int destination = Params.at(2 * k + 1);
        // A number that would wrap in 16 bits names another destination.
        if (param1 < 0 || destination < 0 || destination > 0xFFFF) {
            TRACE_ERR("Zone %d: patch destination (%d, %d) refused", mIndex + 1, param1, destination);
            continue;
        }
        // The remainder takes off the marks that the pop-up added to the patch type.
        mapper->SetSourceForPatch(param1 % PATCH_KINDS, UWORD(destination), RoutingState.at(k) ? source : unassigned);
    }
}

// ---------------------------------------------------------------- insert

sAudioSource cZoneChannelBackend::InsertSend() const
{
    sAudioSource send;
    send.mSourceType = ZONE_INSERT_SEND_SOURCE;
    send.mSourceNumber = UWORD(mIndex);
    return send;
}

QString cZoneChannelBackend::insertASendLabel() const
{
    return nInsertPatches::SendLabel(mManager, InsertSend());
}

bool cZoneChannelBackend::insertASendAssigned() const
{
    if (nInsertPatches::SendAssigned(mManager, InsertSend()))
        return true;
    // The left half stands for the pair: either send counts.
    return mStereoLHS && mPartner && mPartner->insertASendAssigned();
}

QString cZoneChannelBackend::insertAReturnLabel() const
{
    const int patch = cChannelMapperDiscovery::PATCH_ZONE_INSERT_RETURN;
    const sAudioSource own = nInsertPatches::ReturnSource(mManager, patch, mIndex);
    // The left half shows the returns of both halves in one text, each looked up under its own
    // index.
    if (mStereoLHS && mPartner)
        return cInputChannelSource::PairSourceString(own,
                                                     nInsertPatches::ReturnSource(mManager, patch, mPartner->mIndex));
    return cInputChannelSource::SourceString(own, mStereoLHS);
}

bool cZoneChannelBackend::insertAReturnAssigned() const
{
    return nInsertPatches::ReturnSource(mManager, cChannelMapperDiscovery::PATCH_ZONE_INSERT_RETURN, mIndex)
               .mSourceType
           != NO_SOURCE;
}

void cZoneChannelBackend::NotifyInsertsChanged()
{
    emit insertLabelsChanged();
    // The left half's labels cover the pair, so a change on the right has to refresh them too.
    if (mStereoRHS && mPartner)
        emit mPartner->insertLabelsChanged();
}

cGridSelectionTabsBackend* cZoneChannelBackend::createInsertSendGridSelection(int)
{
    return nInsertPatches::CreateSendPopup(mManager, InsertSend(), INSERT_SEND_GRID, this);
}

cGridSelectionTabsBackend* cZoneChannelBackend::createInsertReturnGridSelection(int)
{
    // The pair flag goes into the pop-up and, when a choice comes back, into ChooseReturn;
    // gridItemChosen works it out afresh at that moment.
    const bool pair = mStereoLHS && mPartner;
    const QString title = pair ? QStringLiteral("Insert Return %1/%2").arg(mIndex + 1).arg(mIndex + 2)
                               : QStringLiteral("Insert Return %1").arg(mIndex + 1);
    return nInsertPatches::CreateReturnPopup(mManager, cChannelMapperDiscovery::PATCH_ZONE_INSERT_RETURN, mIndex,
                                             pair, title, INSERT_RETURN_GRID, this);
}

QString cZoneChannelBackend::shouldConfirmGridItemChosen(int, int Param1, int Param2)
{
    return nPatchWarning::ForChosenItem(mManager, Param1, Param2);
}

void cZoneChannelBackend::unassignInsertSend()
{
    nInsertPatches::UnpatchSend(mManager, InsertSend());
}

void cZoneChannelBackend::unassignInsert(int)
{
    unassignInsertSend();
    // On a left half this clears the right's return too; its send follows.
    const bool pair = mStereoLHS && mPartner;
    // Clearing is done as a choice of NO_SOURCE, so it takes the same path as a pick from the
    // pop-up.
    nInsertPatches::ChooseReturn(mManager, cChannelMapperDiscovery::PATCH_ZONE_INSERT_RETURN, mIndex, pair,
                                 int(NO_SOURCE), 0);
    if (pair)
        mPartner->unassignInsertSend();
}

void cZoneChannelBackend::gridItemChosen(int GridType, int Param1, int Param2)
{
    switch (GridType) {
    case INSERT_SEND_GRID:
        nInsertPatches::ChooseSend(mManager, InsertSend(), Param1, Param2);
        return;
    case INSERT_RETURN_GRID:
        nInsertPatches::ChooseReturn(mManager, cChannelMapperDiscovery::PATCH_ZONE_INSERT_RETURN, mIndex,
                                     mStereoLHS && mPartner, Param1, Param2);
        return;
    // The two types must be consecutive: the difference from the first one is the slot, 0 or 1.
    case PRIORITY_INPUT_1_GRID:
    case PRIORITY_INPUT_2_GRID: {
        // The slot holds a byte: anything but an input or "none" would wrap
        // into another input's number.
        cParamHubUBYTEDriver* driver = PriorityInputDriver(GridType - PRIORITY_INPUT_1_GRID);
        if (!driver || !((Param1 >= 0 && Param1 < cInputChannelBackend::INPUTS) || Param1 == NO_PRIORITY_INPUT)) {
            TRACE_ERR("Zone %d: priority input %d refused", mIndex + 1, Param1);
            return;
        }
        driver->setValue(UBYTE(Param1));
        return;
    }
    default:
        TRACE_ERR("Zone %d: pop-up type %d has nothing to apply", mIndex + 1, GridType);
    }
}

// ---------------------------------------------------------------- priority inputs

cParamHubUBYTEDriver* cZoneChannelBackend::PriorityInputDriver(int slot) const
{
    // Any other slot gives null, which lets callers pass a number from QML without checking it
    // first.
    return slot == 0 || slot == 1 ? mPriorityInputDrivers[slot] : nullptr;
}

cInputChannelBackend* cZoneChannelBackend::PriorityInput(int slot) const
{
    const cParamHubUBYTEDriver* driver = PriorityInputDriver(slot);
    // NO_PRIORITY_INPUT and any other value past the inputs mean that no input is chosen.
    if (!driver || driver->value() >= cInputChannelBackend::INPUTS)
        return nullptr;
    return mManager.inputChannelBackend(driver->value());
}

cGridSelectionTabsBackend* cZoneChannelBackend::createPriorityInputGridSelection(int Which)
{
    const cParamHubUBYTEDriver* driver = PriorityInputDriver(Which);
    // 1 - Which swaps 0 and 1. For any other number at least the first lookup gives null, so the
    // check below refuses it.
    const cParamHubUBYTEDriver* other = PriorityInputDriver(1 - Which);
    if (!driver || !other) {
        TRACE_ERR("Zone %d: no priority slot %d", mIndex + 1, Which);
        return nullptr;
    }
    const int own = driver->value();
    const int taken = other->value();
    // The "Unassigned" choice carries NO_PRIORITY_INPUT as its value, which gridItemChosen accepts
    // besides the input numbers, and is marked when the slot is empty now.
    auto* tabs = new cGridSelectionTabsBackend(
        nullptr, PRIORITY_INPUT_1_GRID + Which, cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
        QStringLiteral("Select Priority Input %1 for %2").arg(Which + 1).arg(numberedName()), this, 0,
        QStringLiteral("Unassigned"), own == NO_PRIORITY_INPUT, NO_PRIORITY_INPUT, -1, 200, 100);
    cGridSelectionBackend* grid = tabs->AddGrid(QStringLiteral("Inputs"), 8, 100, 30, QString(), true);
    for (int i = 0; i < cInputChannelBackend::INPUTS; ++i) {
        const cInputChannelBackend* input = mManager.inputChannelBackend(i);
        // The blank item for a right half keeps positions equal to input numbers; the pair is
        // chosen through its left half.
        if (input && input->IsStereoRHS()) {
            grid->AddItem(QString(), false, true, false, false, i, 0, 10);
            continue;
        }
        const QString name = input ? input->name() : QString();
        const QString text = input && input->IsStereoLHS()
                                 ? QStringLiteral("%1/%2: %3").arg(i + 1).arg(i + 2).arg(name)
                                 : QStringLiteral("%1: %2").arg(i + 1).arg(name);
        // The input held by the other slot gets false as its third argument, so that the two slots
        // do not take the same one, and the fourth marks this slot's present choice.
        grid->AddItem(text, false, i != taken, i == own, true, i, 0, 10);
    }
    return tabs;
}
