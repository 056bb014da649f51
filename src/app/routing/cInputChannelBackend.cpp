/*
 * Gathers what the editor of one input channel shows and controls: source, trim, delay, meters,
 * inserts, dynamics, name, groups and zone routing. Drivers on permanent unit objects are linked
 * in the constructor, while those on the channel's intermediates are linked when the first view
 * appears and unlinked when the last one goes. The compressor's completion signal ends that
 * linking and is passed to the manager. Stereo pairing runs through the whole class: the left half
 * acts for both channels, and the right half makes no intermediate links. Pop-ups report choices
 * back here, and crosspoint changes are collected before the active list is rebuilt.
 */
#include "routing/cInputChannelBackend.h"

#include "Syscall.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "TBNetTrace.h"
#include "audio/nMeters.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cQtSignalSlotContinuousControllerDriver.h"
#include "cQtSignalSlotMeterDriver.h"
#include "cQtSignalSlotSwitchDriver.h"
#include "cQtSwitchDrivers.h"
#include "cSystemBuilder.h"
#include "editors/cCompressorBackend.h"
#include "editors/cGateBackend.h"
#include "editors/cPEQBandDriverInterface.h"
#include "routing/cAdaptingCCDriver.h"
#include "routing/cInputChannelSource.h"
#include "routing/cMicPreAdaptingDrivers.h"
#include "routing/cGroupBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "routing/cZoneInputCrossBackend.h"
#include "routing/nGroupSummary.h"
#include "routing/nInsertPatches.h"
#include "routing/nPatchWarning.h"
#include "shell/cChannelMapperManager.h"
#include "shell/cSystemManager.h"

#include <QTimer>
#include <cstdio>

namespace
{
constexpr UBYTE INPUT_READ_SIGNAL_EVERY = 50;

// Trim: -24 dB to +24 dB.
constexpr UWORD TRIM_MIN = 0x6800;
// Levels in this format have 0 dB at 0x8000 and 0x100 steps per dB: 0x9800 - 0x8000 = 0x1800,
// which is 24 * 0x100.
constexpr UWORD TRIM_MAX = 0x9800;
// "SM Meter Repeater" parameters of input ch: base + ch.
constexpr UWORD INPUT_METER_POST_DIGITAL_ATTEN = 4104;
// These bases are followed by one parameter for each channel index, counted from 0: input 6 has
// index 5, so its post-PEQ meter is 4168 + 5 = 4173.
constexpr UWORD INPUT_METER_POST_PEQ = 4168;
constexpr UWORD INPUT_METER_POST_COMP = 4232;
constexpr UWORD INPUT_METER_POST_DELAY = 4296;
constexpr UWORD INPUT_METER_POST_FADER = 4680;
// "Input Channel Name Colour Manager": name 4096 + ch, colour 4160 + ch.
constexpr UWORD INPUT_NAME_BASE = 4096;
constexpr UWORD INPUT_COLOUR_BASE = 4160;
// "Multi Priority Ducker": threshold, depth and release of input ch.
constexpr UWORD PRIORITY_THRESHOLD_BASE = 4096;
constexpr UWORD PRIORITY_DEPTH_BASE = 4160;
constexpr UWORD PRIORITY_RELEASE_BASE = 4224;
constexpr UWORD DIRECT_OUT_LEVEL_PARAM = 4097;
// Bursts of crosspoint changes fold into one rebuild of the active list.
constexpr int INPUT_ACTIVE_CROSSPOINTS_MS = 20;
} // namespace

// The partner is the other half of a stereo pair if it already exists, otherwise null. Object
// names use n, counted from 1, whereas parameter numbers use index, counted from 0. The links to
// the channel's intermediates are not made here but in LinkIntermediates.
cInputChannelBackend::cInputChannelBackend(cSystemManager& manager, int index, cInputChannelBackend* partner)
    : QObject(&manager)
    , mManager(manager)
    , mIndex(index)
{
    // Read before anything else because the source object and the direct-out link below depend on
    // the pairing.
    mStereoLHS = manager.IsInputStereoLeft(index);
    mStereoRHS = manager.IsInputStereoRight(index);
    const int n = index + 1;
    char name[64];

    // The mic-preamp hub and its adapting drivers, and the SRC bypass: they
    // follow the source. The source object follows the channel-presence
    // backend's input kinds by itself.
    mInputSource = new cInputChannelSource(manager, index, this);
    connect(mInputSource, &cInputChannelSource::sourceStringChanged, this,
            &cInputChannelBackend::sourceStringChanged);
    connect(mInputSource, &cInputChannelSource::micPreActiveChanged, this,
            &cInputChannelBackend::micPreActiveChanged);
    connect(mInputSource, &cInputChannelSource::isAESChanged, this, &cInputChannelBackend::isAESChanged);
    mInputSource->SetStereoLHS(mStereoLHS);
    std::snprintf(name, sizeof name, "SM Input Polarity %02d", n);
    mPolarityDriver = new cQtSignalSlotSwitchDriver(name, INPUT_READ_SIGNAL_EVERY, true);
    std::snprintf(name, sizeof name, "SM Input Trim %02d", n);
    mTrimDriver = new cQtSignalSlotContinuousControllerDriver(name, TRIM_MIN, TRIM_MAX, false, INPUT_READ_SIGNAL_EVERY,
                                                              nullptr);
    const QByteArray attenuator = UnitPath("Digital Attenuator Input Channel %02d", n);
    // The 0 is the remove flag and the 1 asks for sync, as in LinkIntermediates. The digital
    // attenuator is linked once here and is not touched when views come and go.
    mPolarityDriver->Link(attenuator.constData(), 4097, 0, 1, true);
    mTrimDriver->Link(attenuator.constData(), 4096, 0, true);

    // Linked late, to intermediates that pairing may remove.
    std::snprintf(name, sizeof name, "SM Input Delay Bypass %02d", n);
    mDelayBypassDriver = new cQtSignalSlotSwitchDriver(name, INPUT_READ_SIGNAL_EVERY, true);
    mDelayBypassDriver->SetDropFailedLinks(true);
    // The range of 0 to 0xFFFF allows 65535 samples, which is about 683 ms at 96 kHz.
    std::snprintf(name, sizeof name, "SM Input Delay Value %02d", n);
    // The delay in samples at 96 kHz.
    mDelayValueDriver =
        new cQtSignalSlotContinuousControllerDriver(name, 0, 0xFFFF, false, INPUT_READ_SIGNAL_EVERY, nullptr);
    mDelayValueDriver->SetDropFailedLinks(true);

    // Builds one meter driver per tap point and links it straight away, so the meters run whether
    // or not a view shows the channel. The tap text only makes the driver's name unique; the
    // repeater parameter decides which signal is metered.
    auto meter = [this, n](const char* tap, UWORD repeaterBase) {
        char meterName[64];
        std::snprintf(meterName, sizeof meterName, "SM Input Meter %s %02d", tap, n);
        auto* driver = new cQtSignalSlotMeterDriver(meterName, nMeters::LEVEL_FLOOR, nMeters::LEVEL_TOP,
                                                    nMeters::ATTACK_STEP, nMeters::DECAY_STEP,
                                                    false, cQtSignalSlotMeterDriver::NO_BALLISTICS, this);
        driver->Link("SM Meter Repeater", UWORD(repeaterBase + mIndex), false);
        return driver;
    };
    mMeterPostPEQ = meter("PostPEQ", INPUT_METER_POST_PEQ);
    mMeterPostDigitalAtten = meter("PostDigAtt", INPUT_METER_POST_DIGITAL_ATTEN);
    mMeterPostComp = meter("PostComp", INPUT_METER_POST_COMP);
    mMeterPostDelay = meter("PostDelay", INPUT_METER_POST_DELAY);
    mMeterPostFader = meter("PostFader", INPUT_METER_POST_FADER);

    // The second half to be built joins the pair in both directions, for the backends and for
    // their source objects, since the first half had no partner to point at when it was
    // constructed.
    if (partner) {
        mPartner = partner;
        partner->mPartner = this;
        mInputSource->SetPartner(partner->mInputSource);
        partner->mInputSource->SetPartner(mInputSource);
    }

    std::snprintf(name, sizeof name, "SM PEQ INTERFACE %s %02d", "Input", n);
    mBandDriverInterface = new cPEQBandDriverInterface(this, manager, name,
                                                       cPEQBandDriverInterface::PEQ_LOCATION_INPUT, index, -1);

    // These drivers come from a hub shared through the manager, so they are obtained here but not
    // deleted in the destructor. Without a mixer hub they are not set.
    if (cParamHub* mixer = manager.MixerHub()) {
        mFaderDriver = mixer->GainDriverForParam(UWORD(FADER_BASE + index), FADER_MIN, FADER_MAX, true);
        mMuteDriver = mixer->BoolDriverForParam(UWORD(MUTE_BASE + index), false);
        mTotalGainDriver = mixer->CCDriverForParam(UWORD(TOTAL_GAIN_BASE + index), 0, 0xFFFF, false, false);
    }

    std::snprintf(name, sizeof name, "SM Input StereoImage Width %02d", n);
    // Per cent.
    mStereoImageWidthDriver =
        new cQtSignalSlotContinuousControllerDriver(name, 0, 100, false, INPUT_READ_SIGNAL_EVERY, nullptr);
    mStereoImageWidthDriver->SetDropFailedLinks(true);
    std::snprintf(name, sizeof name, "SM Input StereoImage Mode %02d", n);
    mStereoImageModeDriver = new cQtIntegerSwitchDriver(name, INPUT_READ_SIGNAL_EVERY, true, nullptr);
    mStereoImageModeDriver->SetDropFailedLinks(true);

    if (cParamHub* names = manager.InputNamesHub()) {
        mColourDriver = names->UBYTEDriverForParam(UWORD(INPUT_COLOUR_BASE + index));
        mNameDriver = names->StringDriverForParam(UWORD(INPUT_NAME_BASE + index));
    }
    if (mColourDriver)
        connect(mColourDriver, &cParamHubUBYTEDriver::valueChanged, this, &cInputChannelBackend::colourChangedSlot);
    if (mNameDriver)
        connect(mNameDriver, &cParamHubStringDriver::valueChanged, this, &cInputChannelBackend::nameChangedSlot);

    mGateBackend = new cGateBackend(manager, this, nullptr);
    mCompressorBackend = new cCompressorBackend(manager, this, nullptr);

    // An insert hub starts without a target. LinkIntermediates points it at the unit's insert
    // object later, so the drivers taken from it below can be handed to a view before any link
    // exists.
    auto insertHub = [n](const char* which) {
        char hubName[64];
        std::snprintf(hubName, sizeof hubName, "SM Insert Intermediate %s %d", which, n);
        auto* hub = new cParamHub(hubName, nullptr, nInsertPatches::INSERT_HUB_PARAMETERS);
        hub->SetDropFailedLinks(true);
        return hub;
    };
    // Both insert hubs use the same layout: 4096 is the assigned status, 4097 the bypass and 4098
    // the operating level.
    mInsertAHub = insertHub("Input A");
    mInsertAOperatingLevelDriver = mInsertAHub->UBYTEDriverForParam(4098);
    mInsertABypassDriver = mInsertAHub->BoolDriverForParam(4097, false);
    mInsertAAssignedStatus = mInsertAHub->BoolDriverForParam(4096, false);
    mInsertBHub = insertHub("Input B");
    mInsertBOperatingLevelDriver = mInsertBHub->UBYTEDriverForParam(4098);
    mInsertBBypassDriver = mInsertBHub->BoolDriverForParam(4097, false);
    mInsertBAssignedStatus = mInsertBHub->BoolDriverForParam(4096, false);

    std::snprintf(name, sizeof name, "SM Input %02d Direct Out Level", n);
    mDirectOutLevelDriver =
        new cQtSignalSlotContinuousControllerDriver(this, name, FADER_MIN, FADER_MAX, true, INPUT_READ_SIGNAL_EVERY);
    // A right half gets no link of its own, because the left half's driver sets its level through
    // the reverse link in CreateDirectOutLink.
    if (!mStereoRHS)
        CreateDirectOutLink(false);

    // The limits use the same scale as the trim. For the threshold, 0x8000 - 0x5600 = 0x2A00 gives
    // 42 dB below zero and 0x9200 - 0x8000 = 0x1200 gives 18 dB above. For the depth, 0xE400 -
    // 0x8000 = 0x6400 gives 100 dB.
    if (cParamHub* ducker = manager.PriorityDuckerHub()) {
        // Depth 0 to 100 dB, release 1 to 100 dB a second, threshold -42 to +18 dB.
        mPriorityDepthDriver = ducker->CCDriverForParam(UWORD(PRIORITY_DEPTH_BASE + index), 0x8000, 0xE400, false, false);
        mPriorityReleaseDriver =
            ducker->CCDriverForParam(UWORD(PRIORITY_RELEASE_BASE + index), 0x8100, 0xE400, false, false);
        mPriorityThresholdDriver =
            ducker->CCDriverForParam(UWORD(PRIORITY_THRESHOLD_BASE + index), 0x5600, 0x9200, false, false);
    }

    // The compressor's signal stands for the whole set of intermediate links:
    // initialLinksCompletedSlot marks the channel complete when it arrives.
    connect(mCompressorBackend, &cCompressorBackend::initialLinksCompleted, this,
            &cInputChannelBackend::initialLinksCompletedSlot);

    // Memberships are laid out channel by channel, with GROUPS consecutive parameters for each
    // input. Without a mixer hub the entries are null, so users of GroupMemberDriver and
    // groupGainSummary have to allow for that.
    for (int g = 0; g < GROUPS; ++g) {
        cParamHubBoolDriver* member = nullptr;
        if (cParamHub* mixer = manager.MixerHub())
            member = mixer->BoolDriverForParam(UWORD(GROUP_MEMBER_BASE + index * GROUPS + g), false);
        mGroupMemberDrivers[g] = member;
        if (member)
            connect(member, &cParamHubBoolDriver::valueChanged, this, &cInputChannelBackend::groupGainSummaryChanged);
    }
}

cInputChannelBackend::~cInputChannelBackend()
{
    // Run from a deferred delete, outside the manager's hold of the lock:
    // the drivers' net objects and the hubs go under it.
    cSyscallPollLocker lock;
    // The source object (a child) takes its hub and drivers with it.
    delete mInputSource;
    mInputSource = nullptr;
    // The objects deleted from here on were created with new in the constructor. Fader, mute,
    // total gain, name, colour, ducker and group drivers came from the manager's hubs and are left
    // to them.
    delete mPolarityDriver;
    delete mTrimDriver;
    delete mBandDriverInterface;
    delete mDelayBypassDriver;
    delete mDelayValueDriver;
    delete mStereoImageModeDriver;
    delete mStereoImageWidthDriver;
    delete mMeterPostPEQ;
    delete mMeterPostDigitalAtten;
    delete mMeterPostComp;
    delete mMeterPostDelay;
    delete mMeterPostFader;
    delete mGateBackend;
    delete mCompressorBackend;
    // The insert hubs are handed over for later deletion instead of being deleted on the spot. The
    // drivers taken from them are not deleted here either.
    mInsertAHub->UnregisterAndDeleteLater();
    mInsertBHub->UnregisterAndDeleteLater();
    // A partner that outlives this one must not point at it, nor its source
    // at this one's (a pair's label reads the other half's source).
    if (mPartner && mPartner->mPartner == this)
        mPartner->mPartner = nullptr;
    if (mPartner && mPartner->mInputSource->Partner() == mInputSource)
        mPartner->mInputSource->SetPartner(nullptr);
}

// The format must hold exactly one integer conversion. Number 3 turns "Delay, Input Channel %02d -
// Intermediate" into "Delay, Input Channel 03 - Intermediate", to which the manager adds the
// connected unit's part. The result is a copy, so it outlives the local buffers; callers that take
// constData() must keep the QByteArray alive during the call.
QByteArray cInputChannelBackend::UnitPath(const char* format, int number) const
{
    char object[sParameterLinkingCommand::PATH_SIZE];
    std::snprintf(object, sizeof object, format, number);
    char path[sParameterLinkingCommand::PATH_SIZE];
    mManager.SetConnectedUnitPath(path, object);
    return QByteArray(path);
}

// ---------------------------------------------------------------- source

QString cInputChannelBackend::sourceString() const
{
    return mInputSource->sourceString();
}

bool cInputChannelBackend::micPreActive() const
{
    return mInputSource->micPreActive();
}

cAdaptingBoolDriver* cInputChannelBackend::micPrePadDriver() const
{
    return mInputSource->micPrePadDriver();
}

cAdaptingBoolDriver* cInputChannelBackend::micPre48VDriver() const
{
    return mInputSource->micPre48VDriver();
}

cAdaptingCCDriver* cInputChannelBackend::micPreGainDriver() const
{
    return mInputSource->micPreGainDriver();
}

bool cInputChannelBackend::isAES() const
{
    return mInputSource->isAES();
}

sAudioSource cInputChannelBackend::Source() const
{
    return mInputSource->CurrentSource();
}

cQtSignalSlotSwitchDriver* cInputChannelBackend::srcBypassDriver() const
{
    return mInputSource->srcBypassDriver();
}

void cInputChannelBackend::InitialiseSource()
{
    mInputSource->InitialiseSource();
}

void cInputChannelBackend::SetSourceFromNW(int sourceType, int sourceNumber)
{
    mInputSource->SetSourceFromNW(sourceType, sourceNumber);
}

void cInputChannelBackend::audioSourceInputTypesChangedSlot()
{
    // The source object is connected to the channel-presence backend itself.
    mInputSource->audioSourceInputTypesChangedSlot();
}

cGridSelectionTabsBackend* cInputChannelBackend::createSourceSelectGrid()
{
    // The pop-up reports its choice to this backend.
    return mInputSource->CreateSourceSelectGrid(this);
}

// The grid type tells which pop-up made the choice. Subtracting the type for insert A gives the
// insert index, 0 for A and 1 for B, so the A and B values of each kind must stay consecutive. The
// pop-up creators below add the index in the same way.
void cInputChannelBackend::gridItemChosen(int GridType, int Param1, int Param2)
{
    switch (GridType) {
    case SOURCE_GRID:
        mInputSource->gridItemChosen(GridType, Param1, Param2);
        return;
    case INSERT_A_SEND_GRID:
    case INSERT_B_SEND_GRID:
        nInsertPatches::ChooseSend(mManager, InsertSend(GridType - INSERT_A_SEND_GRID), Param1, Param2);
        return;
    case INSERT_A_RETURN_GRID:
    case INSERT_B_RETURN_GRID:
        nInsertPatches::ChooseReturn(mManager, ReturnPatchType(GridType - INSERT_A_RETURN_GRID), mIndex,
                                     mStereoLHS && mPartner, Param1, Param2);
        return;
    default:
        TRACE_ERR("Input %d: pop-up type %d has nothing to apply", mIndex + 1, GridType);
    }
}

// The grid type is ignored: the warning depends only on the chosen item's two parameters.
QString cInputChannelBackend::shouldConfirmGridItemChosen(int, int Param1, int Param2)
{
    return nPatchWarning::ForChosenItem(mManager, Param1, Param2);
}

// ---------------------------------------------------------------- routing and inserts

sAudioSource cInputChannelBackend::InsertSend(int insert) const
{
    sAudioSource send;
    // Insert 0 selects A and any other value selects B, so the methods that take an index from a
    // view check it first.
    send.mSourceType = insert == 0 ? INPUT_INSERT_A_SEND_SOURCE : INPUT_INSERT_B_SEND_SOURCE;
    send.mSourceNumber = UWORD(mIndex);
    return send;
}

QString cInputChannelBackend::insertSendLabel(int insert) const
{
    return nInsertPatches::SendLabel(mManager, InsertSend(insert));
}

// The call on the partner goes one step only, because a right half is not itself a left half and
// returns its own result.
bool cInputChannelBackend::insertSendAssigned(int insert) const
{
    if (nInsertPatches::SendAssigned(mManager, InsertSend(insert)))
        return true;
    // The left half stands for the pair: either send counts.
    return mStereoLHS && mPartner && mPartner->insertSendAssigned(insert);
}

// A left half with a partner builds one label from both channels' return sources. Without a
// partner, the label comes from its own source and the stereo flag.
QString cInputChannelBackend::insertReturnLabel(int insert) const
{
    const sAudioSource own = nInsertPatches::ReturnSource(mManager, ReturnPatchType(insert), mIndex);
    if (mStereoLHS && mPartner)
        return cInputChannelSource::PairSourceString(
            own, nInsertPatches::ReturnSource(mManager, ReturnPatchType(insert), mPartner->mIndex));
    return cInputChannelSource::SourceString(own, mStereoLHS);
}

// Looks at this channel alone, unlike insertSendAssigned: a return chosen on a left half is
// applied to the whole pair, so its own patch is enough.
bool cInputChannelBackend::insertReturnAssigned(int insert) const
{
    return nInsertPatches::ReturnSource(mManager, ReturnPatchType(insert), mIndex).mSourceType != NO_SOURCE;
}

void cInputChannelBackend::NotifyInsertsChanged()
{
    emit insertLabelsChanged();
    // The left half shows the pair's return and counts the right's send.
    if (mStereoRHS && mPartner)
        emit mPartner->insertLabelsChanged();
}

cGridSelectionTabsBackend* cInputChannelBackend::createInsertSendGridSelection(int InsertIndex)
{
    if (InsertIndex != 0 && InsertIndex != 1) {
        TRACE_ERR("Input %d: no insert %d", mIndex + 1, InsertIndex);
        return nullptr;
    }
    return nInsertPatches::CreateSendPopup(mManager, InsertSend(InsertIndex), INSERT_A_SEND_GRID + InsertIndex,
                                           this);
}

cGridSelectionTabsBackend* cInputChannelBackend::createInsertReturnGridSelection(int InsertIndex)
{
    if (InsertIndex != 0 && InsertIndex != 1) {
        TRACE_ERR("Input %d: no insert %d", mIndex + 1, InsertIndex);
        return nullptr;
    }
    // The pair flag goes to the pop-up as well as into the title. For index 4 the title ends in
    // "5/6" on a left half with a partner and in "5" otherwise.
    const bool pair = mStereoLHS && mPartner;
    const QString title = pair ? QStringLiteral("Insert Return %1/%2").arg(mIndex + 1).arg(mIndex + 2)
                               : QStringLiteral("Insert Return %1").arg(mIndex + 1);
    return nInsertPatches::CreateReturnPopup(mManager, ReturnPatchType(InsertIndex), mIndex, pair, title,
                                             INSERT_A_RETURN_GRID + InsertIndex, this);
}

void cInputChannelBackend::unassignInsertSend(int insert)
{
    nInsertPatches::UnpatchSend(mManager, InsertSend(insert));
}

// Clearing a return is the same operation as choosing one, with NO_SOURCE as the source type, so
// it follows the same pair handling as a choice made in the pop-up.
void cInputChannelBackend::unassignInsertReturn(int insert)
{
    nInsertPatches::ChooseReturn(mManager, ReturnPatchType(insert), mIndex, mStereoLHS && mPartner, int(NO_SOURCE),
                                 0);
}

// Sends belong to single channels and have to be cleared one by one, whereas the return call
// already covers the pair. That is why the partner is asked only for its send.
void cInputChannelBackend::unassignInsert(int InsertIndex)
{
    if (InsertIndex != 0 && InsertIndex != 1) {
        TRACE_ERR("Input %d: no insert %d", mIndex + 1, InsertIndex);
        return;
    }
    unassignInsertSend(InsertIndex);
    // On a left half this clears the right's return too; its send follows.
    unassignInsertReturn(InsertIndex);
    if (mStereoLHS && mPartner)
        mPartner->unassignInsertSend(InsertIndex);
}

void cInputChannelBackend::SetAMMInputBackend(QObject* backend)
{
    if (backend == mAMMInputBackend)
        return;
    mAMMInputBackend = backend;
    emit ammInputBackendChanged();
}

// ---------------------------------------------------------------- name, colour, groups

cQtSignalSlotMeterDriver* cInputChannelBackend::rhsMeterDriver() const
{
    // Non-null only on a left half that has its partner, so a view can use the pointer itself to
    // decide whether to draw a second meter.
    return mStereoLHS && mPartner ? mPartner->meterPostFaderDriver() : nullptr;
}

cInputChannelBackend* cInputChannelBackend::stereoRHSBackend() const
{
    return mStereoLHS ? mPartner : nullptr;
}

QColor cInputChannelBackend::colour() const
{
    return mManager.colourForIndex(colourIndex());
}

UBYTE cInputChannelBackend::colourIndex() const
{
    return mColourDriver ? mColourDriver->value() : 0;
}

// Nothing is emitted here. colourChanged follows from the driver's valueChanged signal through
// colourChangedSlot, so a change made on the unit and one made in the view take the same route;
// setName works the same way.
void cInputChannelBackend::setColourIndex(UBYTE index)
{
    if (mColourDriver)
        mColourDriver->setValue(index);
}

QString cInputChannelBackend::name() const
{
    return mNameDriver ? mNameDriver->value() : QString();
}

void cInputChannelBackend::setName(const QString& name)
{
    if (mNameDriver)
        mNameDriver->setValue(name);
}

// With index 4 and the name "Piano" the result is "5/6: Piano" on a left half and "5: Piano"
// otherwise. Only the left half's name appears for a pair.
QString cInputChannelBackend::numberedName() const
{
    if (mStereoLHS)
        return QStringLiteral("%1/%2: %3").arg(mIndex + 1).arg(mIndex + 2).arg(name());
    return QStringLiteral("%1: %2").arg(mIndex + 1).arg(name());
}

// Besides this object's own signal, the manager is told the channel index, so that other users of
// input names and colours can be updated. nameChangedSlot does the same.
void cInputChannelBackend::colourChangedSlot()
{
    emit colourChanged();
    mManager.InputNameColourChanged(mIndex);
}

void cInputChannelBackend::nameChangedSlot()
{
    emit nameChanged();
    mManager.InputNameColourChanged(mIndex);
}

cParamHubBoolDriver* cInputChannelBackend::GroupMemberDriver(int group) const
{
    return group >= 0 && group < GROUPS ? mGroupMemberDrivers[group] : nullptr;
}

// The summary is built elsewhere from a test supplied here: a group counts when this channel's
// membership driver exists and is on. Each membership change emits groupGainSummaryChanged, which
// makes bindings read this again.
QString cInputChannelBackend::groupGainSummary() const
{
    return nGroupSummary::Build(mManager, [this](const cGroupBackend& group) {
        const cParamHubBoolDriver* member = mGroupMemberDrivers[group.GroupNumber()];
        return member && member->value();
    });
}

// ---------------------------------------------------------------- stereo and links

void cInputChannelBackend::CreateDirectOutLink(bool remove)
{
    // The remove flag affects only the channel's own link. For a left half with index 4, input 05
    // is linked directly and input 06 is added as a reverse link on the same driver.
    mDirectOutLevelDriver->Link(UnitPath("Direct Output, Input Channel %02d", mIndex + 1).constData(),
                                DIRECT_OUT_LEVEL_PARAM, remove ? 1 : 0, true);
    // One control sets the direct-out level of both halves of a pair.
    if (mStereoLHS)
        mDirectOutLevelDriver->ReverseLink(UnitPath("Direct Output, Input Channel %02d", mIndex + 2).constData(),
                                           DIRECT_OUT_LEVEL_PARAM, 0, false);
}

// The flag and the source object are updated before any signal, so slots read the new pairing.
// Intermediates are linked again if the channel was complete, which brings in the stereo image
// drivers for a new left half. The reverse link to the next channel is added or removed to match.
// nameChanged is emitted because numberedName depends on the pairing although the name itself is
// the same.
void cInputChannelBackend::SetStereoLHS(bool stereo)
{
    if (stereo == mStereoLHS)
        return;
    mStereoLHS = stereo;
    mInputSource->SetStereoLHS(stereo);
    if (mLinksComplete)
        CreateIntermediateLinks();
    mDirectOutLevelDriver->ReverseLink(UnitPath("Direct Output, Input Channel %02d", mIndex + 2).constData(),
                                       DIRECT_OUT_LEVEL_PARAM, stereo ? 0 : 1, false);
    emit isStereoLHSChanged();
    emit sourceStringChanged();
    emit nameChanged();
}

// Becoming a right half removes the channel's own direct-out link, and leaving the pair creates it
// again: the new state is passed on as the remove flag. Fader, mute and group values are requested
// again only when the channel leaves a pair while its links exist.
void cInputChannelBackend::SetStereoRHS(bool stereo)
{
    if (stereo == mStereoRHS)
        return;
    mStereoRHS = stereo;
    if (!stereo && mLinksCreated) {
        // The unit sends this channel's own values again.
        if (cParamHub* mixer = mManager.MixerHub()) {
            mixer->RefreshLink(UWORD(FADER_BASE + mIndex));
            mixer->RefreshLink(UWORD(MUTE_BASE + mIndex));
            for (int g = 0; g < GROUPS; ++g)
                mixer->RefreshLink(UWORD(GROUP_MEMBER_BASE + mIndex * GROUPS + g));
        }
    }
    // A right half follows its left's direct-out level.
    CreateDirectOutLink(stereo);
    // Links follow the pairing only while the view shows this channel.
    const bool wasComplete = mLinksComplete;
    if (mLinksCreated)
        CreateIntermediateLinks();
    emit isStereoRHSChanged();
    // A channel that becomes a right half while its own links are pending
    // will never hear from its compressor (its intermediates are gone):
    // it is complete now, and a window waiting for it must stop waiting.
    if (mLinksComplete && !wasComplete)
        mManager.NotifyInputChannelLinkCompleted(*this);
}

// Called when the unit has built its intermediates anew. Since the old links are gone, linking
// again without a removal creates no duplicates. A right half and a channel without views have
// nothing to restore.
void cInputChannelBackend::IntermediatesRebuilt()
{
    // The old links named objects that ended, and went with them.
    if (mLinksCreated && !mStereoRHS)
        LinkIntermediates(false);
}

// mLinksCreated means that links are wanted, mLinksComplete that they are in place. A right half
// is complete at once because it has nothing to wait for; for other channels completion arrives
// later through the compressor's signal.
void cInputChannelBackend::CreateIntermediateLinks()
{
    mLinksCreated = true;
    if (mStereoRHS) {
        // Its left half drives the pair's intermediates.
        mLinksComplete = true;
        return;
    }
    LinkIntermediates(false);
}

// Makes and removes the same set of links, so a driver added to one direction must be added to the
// other. The stereo image exists only for a left half. Neither flag of the link state is changed
// here; that is left to the callers.
void cInputChannelBackend::LinkIntermediates(bool remove)
{
    const int n = mIndex + 1;
    const UBYTE removing = remove ? 1 : 0;
    // Made with sync, so that the view shows the unit's values.
    const UBYTE sync = remove ? 0 : 1;
    if (remove)
        mBandDriverInterface->RemoveAssignments();
    else
        mBandDriverInterface->CreateAssignments();
    const QByteArray delay = UnitPath("Delay, Input Channel %02d - Intermediate", n);
    mDelayBypassDriver->Link(delay.constData(), 4097, removing, sync, true);
    mDelayValueDriver->Link(delay.constData(), 4096, removing, true);
    if (mStereoLHS) {
        const QByteArray image = UnitPath("Stereo Image Input Channel %02d - Intermediate", n);
        mStereoImageWidthDriver->Link(image.constData(), 4097, removing, true);
        mStereoImageModeDriver->Link(image.constData(), 4098, removing, sync, true);
    }
    if (remove) {
        mGateBackend->RemoveLinks();
        mCompressorBackend->RemoveLinks();
    } else {
        mGateBackend->RecreateLinks();
        mCompressorBackend->RecreateLinks();
    }
    // The paths are held in local variables because Retarget receives pointers into them. On
    // removal the arrays stay empty and each hub is given a null target instead.
    const QByteArray insertA = remove ? QByteArray() : UnitPath("Insert 1, Input Channel %02d - Intermediate", n);
    const QByteArray insertB = remove ? QByteArray() : UnitPath("Insert 2, Input Channel %02d - Intermediate", n);
    mInsertAHub->Retarget(remove ? nullptr : insertA.constData(), false);
    mInsertBHub->Retarget(remove ? nullptr : insertB.constData(), false);
}

// Counts the views, so that a second view of the same channel shares the existing links. A right
// half is complete as soon as it is linked and reports that directly, since no compressor signal
// will follow. When completion is still pending and the view wants a busy display, the manager is
// informed.
void cInputChannelBackend::becameVisible(bool ShowBusy)
{
    ++mViews;
    if (!mLinksCreated) {
        CreateIntermediateLinks();
        if (mLinksComplete) {
            mManager.NotifyInputChannelLinkCompleted(*this);
            return;
        }
    }
    if (!mLinksComplete && ShowBusy)
        mManager.InputLinkCompletionForced(*this);
}

// Only the last view to go removes the links: with two views the count falls from 2 to 1 and the
// method returns, and at 0 it carries on. A right half stops after clearing mLinksCreated because
// it made no intermediate links.
void cInputChannelBackend::becameHidden()
{
    if (mViews > 0 && --mViews > 0)
        return;
    if (!mLinksCreated)
        return;
    mLinksCreated = false;
    if (mStereoRHS)
        return;
    mLinksComplete = false;
    LinkIntermediates(true);
}

// Reached once the compressor reports its first links complete. The flag is set before the manager
// is notified, so whoever reacts to the notice finds the channel complete.
void cInputChannelBackend::initialLinksCompletedSlot()
{
    mLinksComplete = true;
    mManager.NotifyInputChannelLinkCompleted(*this);
}

// ---------------------------------------------------------------- crosspoints and zone routing

void cInputChannelBackend::SetCrosspointBackends()
{
    // The active list leaves out zones beyond the configured count, so a change of that count has
    // to rebuild it too.
    connect(&mManager, &cSystemManager::numberOfZonesChanged, this,
            &cInputChannelBackend::activeCrosspointsChangedNotify);
    mInputCrossBackends.clear();
    mInputCrossBackends.reserve(cSystemManager::NUMBER_OF_ZONES);
    for (int z = 0; z < cSystemManager::NUMBER_OF_ZONES; ++z) {
        cZoneInputCrossBackend* crosspoint = mManager.zoneInputCrossBackend(z, mIndex);
        if (!crosspoint) {
            TRACE_ERR("Input %d: no crosspoint into zone %d", mIndex + 1, z + 1);
            continue;
        }
        mInputCrossBackends.append(crosspoint);
        connect(crosspoint, &cZoneInputCrossBackend::assignStatusChanged, this,
                &cInputChannelBackend::activeCrosspointsChangedNotify);
        // A zone that becomes or stops being a right half drops out of the active list or returns
        // to it, even though its assignment is unchanged.
        connect(crosspoint, &cZoneInputCrossBackend::isStereoRHSChanged, this,
                &cInputChannelBackend::activeCrosspointsChangedNotify);
    }
    emit inputCrossBackendsChanged();
    // The first list is built directly, without the delay, so it is available as soon as this
    // method returns.
    SetActiveCrosspoints();
}

// The first change starts the timer and later ones are absorbed until it fires. The timer is not
// restarted, so a steady stream of changes still gets a rebuild about every 20 ms instead of
// postponing it. With this object as context, a pending call is dropped if the backend is
// destroyed.
void cInputChannelBackend::activeCrosspointsChangedNotify()
{
    if (mActiveCrosspointsPending)
        return;
    mActiveCrosspointsPending = true;
    QTimer::singleShot(INPUT_ACTIVE_CROSSPOINTS_MS, Qt::PreciseTimer, this,
                       &cInputChannelBackend::activeCrosspointsChangedApply);
}

void cInputChannelBackend::activeCrosspointsChangedApply()
{
    // Cleared before the rebuild, so a change triggered by activeCrosspointsChanged itself
    // schedules another pass instead of being lost.
    mActiveCrosspointsPending = false;
    SetActiveCrosspoints();
}

// Keeps the crosspoints that are assigned, lie within the configured zones and do not belong to
// the right half of a stereo zone, so a stereo zone appears once, through its left half. The
// signal is emitted even if the list comes out the same.
void cInputChannelBackend::SetActiveCrosspoints()
{
    const int zones = mManager.numberOfZones();
    mActiveCrosspoints.clear();
    for (QObject* object : mInputCrossBackends) {
        // The list holds QObject pointers for the view; the cast is valid because
        // SetCrosspointBackends appends nothing but cZoneInputCrossBackend objects.
        const auto* crosspoint = static_cast<cZoneInputCrossBackend*>(object);
        if (crosspoint->IsAssigned() && !crosspoint->ZoneStereoRHS() && crosspoint->Zone() < zones)
            mActiveCrosspoints.append(object);
    }
    emit activeCrosspointsChanged();
}

// Builds a pop-up with one item per configured zone, switched on where this input is assigned. Its
// changes come back through gridItemsChanged as zone numbers from 0. A stereo zone shows as one
// item: z = 4 gives "5/6: " followed by the left half's name. A missing zone backend gives an item
// with an empty name, and a missing crosspoint one that is off.
cGridSelectionTabsBackend* cInputChannelBackend::createMixRoutingGridSelection()
{
    auto* tabs = new cGridSelectionTabsBackend(
        nullptr, 0, cGridSelectionTabsBackend::GRID_SELECTION_CHANGED_ONLY_SINGLE_PARAM,
        QStringLiteral("Zones using %1").arg(numberedName()), this, 0, QString(), false, -1, -1, 200, 100);
    cGridSelectionBackend* grid = tabs->AddGrid(QStringLiteral("Zones"), 8, 100, 30, QString(), true);
    const int zones = qMin(mManager.numberOfZones(), int(cSystemManager::NUMBER_OF_ZONES));
    for (int z = 0; z < zones; ++z) {
        const cZoneInputCrossBackend* crosspoint = mManager.zoneInputCrossBackend(z, mIndex);
        const cZoneChannelBackend* zone = mManager.zoneChannelBackend(z);
        const bool on = crosspoint && crosspoint->IsAssigned();
        const QString zoneName = zone ? zone->name() : QString();
        if (zone && zone->IsStereoRHS()) {
            // Kept, invisible, so that item positions stay zone numbers.
            grid->AddItem(QString(), false, true, false, false, z, 0, 10);
        } else if (zone && zone->IsStereoLHS()) {
            grid->AddItem(QStringLiteral("%1/%2: %3").arg(z + 1).arg(z + 2).arg(zoneName), on, true, false, true, z,
                          0, 10);
        } else {
            grid->AddItem(QStringLiteral("%1: %2").arg(z + 1).arg(zoneName), on, true, false, true, z, 0, 10);
        }
    }
    return tabs;
}

void cInputChannelBackend::gridItemsChanged(int, QList<int> Items, QList<bool> States)
{
    // The lists come from QML: a zone outside 0-63 is refused, and only
    // the positions both lists have are read.
    const int count = qMin(Items.size(), States.size());
    for (int k = 0; k < count; ++k) {
        const int zone = Items.at(k);
        if (zone < 0 || zone >= mInputCrossBackends.size()) {
            TRACE_ERR("Input %d: no zone %d to route to", mIndex + 1, zone);
            continue;
        }
        // A crosspoint without an assign driver is skipped silently. The active list is not
        // touched here: it follows from the crosspoint's assignStatusChanged signal.
        auto* crosspoint = static_cast<cZoneInputCrossBackend*>(mInputCrossBackends.at(zone));
        if (cParamHubBoolDriver* assign = crosspoint->assignSwitchDriver())
            assign->setValue(States.at(k));
    }
}
