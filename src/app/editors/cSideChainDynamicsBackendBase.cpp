/*
 * Builds and runs the application's side of one channel's keyed dynamics block, with parameter
 * numbers and name tags taken from a layout. The constructor creates the hubs, takes drivers from
 * them and links the meters at once, while the hubs get their targets later through RetargetHub
 * and lose them in RemoveLinks. The key source travels as a pair of bytes in the select driver:
 * the displayed text and the selection grid are made from it, and a grid choice is checked before
 * it is written back.
 */
#include "editors/cSideChainDynamicsBackendBase.h"

#include "Syscall.h"
#include "cGridSelectionTabsBackend.h"
#include "cHistoryMeterDriver.h"
#include "routing/cInputChannelBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "routing/cZoneChannelBackend.h"
#include "editors/SideChainSources.h"
#include "editors/cSideChainPEQDriverInterface.h"
#include "audio/nMeters.h"
#include "shell/cSystemManager.h"

#include <QQmlEngine>

#include <cstdio>

namespace {
cParamHubCCDriver* KeyedDynamicsCCDriver(cParamHub* hub, const cSideChainDynamicsBackendBase::sRange& range)
{
    return hub->CCDriverForParam(range.mParam, range.mMin, range.mMax, false, false);
}
} // namespace

// A zone passed along with an input is dropped here, so later tests of mZone can rely on the input
// being absent.
cSideChainDynamicsBackendBase::cSideChainDynamicsBackendBase(cSystemManager& manager, cInputChannelBackend* input,
                                                             cZoneChannelBackend* zone, const sLayout& layout)
    : QObject(&manager), mManager(manager), mLayout(layout), mInput(input), mZone(input ? nullptr : zone)
{
    // The manager owns the backend as its parent; explicit C++ ownership keeps the QML engine from
    // deleting it as well.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    mIndex = mInput ? mInput->InputNumber() : mZone ? mZone->ZoneNumber() : 0;
    // Names count channels from 1, while meter parameters are offset by the index from 0. The
    // third input, index 2, gets meter names ending in 03 and reads mInputKeyMeter + 2.
    const int n = mIndex + 1;
    const bool zoneSide = IsZone();
    const char* side = zoneSide ? "Zone" : "Input";
    char name[64];

    cSyscallPollLocker lock;
    std::snprintf(name, sizeof name, "SM %s Intermediate %s %d", layout.mTag, zoneSide ? "Z" : "I", n);
    mBlockHub = new cParamHub(name, nullptr, layout.mBlockHubParams);
    mTypeDriver = mBlockHub->UBYTEDriverForParam(layout.mTypeParam);
    mBypassDriver = mBlockHub->BoolDriverForParam(layout.mBypassParam, true);
    mAttackDriver = KeyedDynamicsCCDriver(mBlockHub, layout.mAttack);
    mReleaseDriver = KeyedDynamicsCCDriver(mBlockHub, layout.mRelease);
    mThresholdDriver = KeyedDynamicsCCDriver(mBlockHub, layout.mThreshold);

    std::snprintf(name, sizeof name, "SM %s Meter %sSC %02d", side, layout.mTag, n);
    mSideChainMeter = new cHistoryMeterDriver(name, nMeters::LEVEL_FLOOR, 0, nMeters::ATTACK_STEP, nMeters::DECAY_STEP,
                                              false, cQtSignalSlotMeterDriver::NO_BALLISTICS, this);
    const UWORD keyMeter = zoneSide ? layout.mZoneKeyMeter : layout.mInputKeyMeter;
    mSideChainMeter->Link("SM Meter Repeater", UWORD(keyMeter + mIndex), false);
    std::snprintf(name, sizeof name, "SM %s Meter %sGR %02d", side, layout.mTag, n);
    mGainReductionMeter = new cHistoryMeterDriver(name, nMeters::GAIN_REDUCTION_FLOOR, 0, nMeters::ATTACK_STEP,
                                                  nMeters::DECAY_STEP, false,
                                                  cQtSignalSlotMeterDriver::BALLISTICS, this);
    const UWORD gainReductionMeter = zoneSide ? layout.mZoneGainReductionMeter : layout.mInputGainReductionMeter;
    mGainReductionMeter->Link("SM Meter Repeater", UWORD(gainReductionMeter + mIndex), false);

    std::snprintf(name, sizeof name, "SM %sSCSelect Inter Hub %s %d", layout.mTag, side, n);
    mSelectHub = new cParamHub(name, nullptr, 1);
    // The source is two bytes held by one driver, so both halves are set together and one change
    // signal refreshes the text.
    mSelectDriver = mSelectHub->MultiUBYTEDriverForParam(0x1000, 2);
    connect(mSelectDriver, &cParamHubMultiValDriver::valueChanged, this,
            &cSideChainDynamicsBackendBase::sideChainSourceStringChanged);

    // With no filter parameters of its own in the layout, the filter drivers come from the block's
    // hub and mFilterHub stays null, which is why every later use of it is tested.
    cParamHub* filterHub = mBlockHub;
    if (layout.mFilterHubParams > 0) {
        std::snprintf(name, sizeof name, "SM %sSCFilter Inter Hub %s %d", layout.mTag, side, n);
        mFilterHub = new cParamHub(name, nullptr, layout.mFilterHubParams);
        filterHub = mFilterHub;
    }
    // A configuration change can remove a zone's intermediates, and pairing
    // a right input's, while their links still wait in the builder's queue.
    mBlockHub->SetDropFailedLinks(true);
    mSelectHub->SetDropFailedLinks(true);
    if (mFilterHub)
        mFilterHub->SetDropFailedLinks(true);

    mFilterInterface = new cSideChainPEQDriverInterface(this);
    QQmlEngine::setObjectOwnership(mFilterInterface, QQmlEngine::CppOwnership);
    mFilterInterface->CreateConnections(KeyedDynamicsCCDriver(filterHub, layout.mHighPass),
                                        KeyedDynamicsCCDriver(filterHub, layout.mLowPass),
                                        KeyedDynamicsCCDriver(filterHub, layout.mBandPass),
                                        filterHub->UBYTEDriverForParam(layout.mHighPassTypeParam),
                                        filterHub->UBYTEDriverForParam(layout.mLowPassTypeParam),
                                        filterHub->BoolDriverForParam(layout.mBandPassEnableParam, false),
                                        filterHub->BoolDriverForParam(layout.mFilterBypassParam, false));
}

cSideChainDynamicsBackendBase::~cSideChainDynamicsBackendBase()
{
    // The meters are children of this backend and go with it, but the hubs were not given it as an
    // owner, so they have to be released here.
    cSyscallPollLocker lock;
    if (mFilterInterface)
        mFilterInterface->deleteLater();
    mBlockHub->UnregisterAndDeleteLater();
    mSelectHub->UnregisterAndDeleteLater();
    if (mFilterHub)
        mFilterHub->UnregisterAndDeleteLater();
}

QObject* cSideChainDynamicsBackendBase::sideChainPEQBackend() const
{
    return mFilterInterface;
}

// Zone indices start at 0, so with 4 zones configured indices 0 to 3 pass and index 4 does not.
// The zone count is read on each call, so the answer can change with the configuration.
bool cSideChainDynamicsBackendBase::HasOwnIntermediates() const
{
    if (mInput)
        return !mInput->IsStereoRHS();
    if (mZone)
        return mIndex < mManager.numberOfZones() && !mZone->IsStereoRHS();
    return false;
}

// form needs exactly one integer conversion, which receives the index plus 1. The finished name is
// cut at 63 characters.
void cSideChainDynamicsBackendBase::RetargetHub(cParamHub* hub, const char* form) const
{
    char name[64];
    std::snprintf(name, sizeof name, form, mIndex + 1);
    hub->Retarget(mManager.ConnectedUnitPath(name), false);
}

// A null target unlinks a hub but keeps the hub and its drivers, so pointers handed out earlier
// stay valid for the next linking.
void cSideChainDynamicsBackendBase::RemoveLinks()
{
    for (cParamHub* hub : {mBlockHub, mSelectHub, mFilterHub})
        if (hub)
            hub->Retarget(nullptr, false);
}

sSideChainOwner cSideChainDynamicsBackendBase::Owner() const
{
    return {mLayout.mBlock, IsZone() ? 1 : 0, mIndex};
}

// Worked out from the driver's current pair on each read; nothing is cached that could go stale
// after a new choice.
QString cSideChainDynamicsBackendBase::sideChainSourceString() const
{
    return SideChainSourceText(mManager, Owner(), mSelectDriver->value());
}

cGridSelectionTabsBackend* cSideChainDynamicsBackendBase::createSideChainSelectGrid()
{
    return CreateSideChainSelectGrid(mManager, Owner(), this, mSelectDriver->value());
}

// The grid delivers the pair in the opposite order to the driver: Param1 = 3 with Param2 = 1 is
// checked and stored as 1, 3. A choice that is not valid for this owner leaves the current source
// untouched.
void cSideChainDynamicsBackendBase::gridItemChosen(int, int Param1, int Param2)
{
    if (!IsValidSideChainChoice(mManager, Owner(), Param2, Param1))
        return;
    mSelectDriver->setValue({Param2, Param1});
}
