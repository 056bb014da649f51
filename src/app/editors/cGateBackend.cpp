#include "editors/cGateBackend.h"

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
const char* const GATE_TRACE_SOURCE = "SystemManager/GateBackend";
constexpr UWORD KEY_METER_PARAM = 0x1148;
constexpr UWORD GR_METER_PARAM = 0x11C8;
} // namespace

cGateBackend::cGateBackend(cSystemManager& manager, cInputChannelBackend* input, cZoneChannelBackend* zone)
    : QObject(&manager), mManager(manager), mInput(input), mZone(zone)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    mIndex = mInput ? mInput->InputNumber() : mZone ? mZone->ZoneNumber() : 0;
    const int n = mIndex + 1;
    const char* letter = mInput || !mZone ? "I" : "Z";
    char name[64];

    cSyscallPollLocker lock;
    std::snprintf(name, sizeof name, "SM Gate Intermediate %s %d", letter, n);
    mGateHub = new cParamHub(name, nullptr, 7);
    mTypeDriver = mGateHub->UBYTEDriverForParam(0x1000);
    mBypassDriver = mGateHub->BoolDriverForParam(0x1006, true);
    mAttackDriver = mGateHub->CCDriverForParam(0x1002, 10123, 32633, false, false);
    mReleaseDriver = mGateHub->CCDriverForParam(0x1005, 23832, 35747, false, false);
    mHoldDriver = mGateHub->CCDriverForParam(0x1003, 23832, 39912, false, false);
    mThresholdDriver = mGateHub->CCDriverForParam(0x1001, 0x3800, 0x8C00, false, false);
    mDepthDriver = mGateHub->CCDriverForParam(0x1004, 0x8000, 0xBC00, false, false);

    std::snprintf(name, sizeof name, "SM Input Meter %s %02d", "GateSC", n);
    mSideChainMeter = new cHistoryMeterDriver(name, nMeters::LEVEL_FLOOR, 0, nMeters::ATTACK_STEP, nMeters::DECAY_STEP,
                                              false, cQtSignalSlotMeterDriver::NO_BALLISTICS, this);
    mSideChainMeter->Link("SM Meter Repeater", UWORD(KEY_METER_PARAM + mIndex), false);
    std::snprintf(name, sizeof name, "SM Input Meter %s %02d", "GateGR", n);
    mGainReductionMeter = new cHistoryMeterDriver(name, nMeters::GAIN_REDUCTION_FLOOR, 0, nMeters::ATTACK_STEP,
                                                  nMeters::DECAY_STEP, false,
                                                  cQtSignalSlotMeterDriver::BALLISTICS, this);
    mGainReductionMeter->Link("SM Meter Repeater", UWORD(GR_METER_PARAM + mIndex), false);

    std::snprintf(name, sizeof name, "SM GateSCSelect Inter Hub %s %d", "Input", n);
    mSelectHub = new cParamHub(name, nullptr, 1);
    mSelectDriver = mSelectHub->MultiUBYTEDriverForParam(0x1000, 2);
    connect(mSelectDriver, &cParamHubMultiValDriver::valueChanged, this, &cGateBackend::sideChainSourceStringChanged);

    std::snprintf(name, sizeof name, "SM GateSCFilter Inter Hub %s %d", "Input", n);
    mFilterHub = new cParamHub(name, nullptr, 18);
    cParamHubCCDriver* highPass = mFilterHub->CCDriverForParam(0x1008, 10699, 47406, false, false);
    cParamHubCCDriver* lowPass = mFilterHub->CCDriverForParam(0x1009, 22611, 56622, false, false);
    cParamHubCCDriver* bandPass = mFilterHub->CCDriverForParam(0x1002, 16791, 53226, false, false);
    cParamHubUBYTEDriver* highPassType = mFilterHub->UBYTEDriverForParam(0x100C);
    cParamHubUBYTEDriver* lowPassType = mFilterHub->UBYTEDriverForParam(0x100D);
    cParamHubBoolDriver* bandPassEnable = mFilterHub->BoolDriverForParam(0x1001, false);
    // Pairing removes a right input's intermediates while their links may
    // still wait in the builder's queue.
    mGateHub->SetDropFailedLinks(true);
    mSelectHub->SetDropFailedLinks(true);
    mFilterHub->SetDropFailedLinks(true);
    cParamHubBoolDriver* bypass = mFilterHub->BoolDriverForParam(0x1000, false);
    mFilterInterface = new cSideChainPEQDriverInterface(this);
    QQmlEngine::setObjectOwnership(mFilterInterface, QQmlEngine::CppOwnership);
    mFilterInterface->CreateConnections(highPass, lowPass, bandPass, highPassType, lowPassType, bandPassEnable,
                                        bypass);
}

cGateBackend::~cGateBackend()
{
    cSyscallPollLocker lock;
    if (mFilterInterface)
        mFilterInterface->deleteLater();
    mGateHub->UnregisterAndDeleteLater();
    mSelectHub->UnregisterAndDeleteLater();
    mFilterHub->UnregisterAndDeleteLater();
}

cQtSignalSlotMeterDriver* cGateBackend::meterGateSCDriver() const
{
    return mSideChainMeter;
}

cQtSignalSlotMeterDriver* cGateBackend::meterGateGRDriver() const
{
    return mGainReductionMeter;
}

QObject* cGateBackend::sideChainPEQBackend() const
{
    return mFilterInterface;
}

void cGateBackend::RecreateLinks()
{
    // A pair's right half is served by its left half's intermediates.
    if (!mInput || mInput->IsStereoRHS())
        return;
    const int n = mIndex + 1;
    char name[64];
    std::snprintf(name, sizeof name, "Gate Input Channel %02d - Intermediate", n);
    mGateHub->Retarget(mManager.ConnectedUnitPath(name), false);
    std::snprintf(name, sizeof name, "SC Select Gate, Input Channel %02d - Intermediate", n);
    mSelectHub->Retarget(mManager.ConnectedUnitPath(name), false);
    std::snprintf(name, sizeof name, "SCF Gate, Input Channel %02d - Intermediate", n);
    mFilterHub->Retarget(mManager.ConnectedUnitPath(name), false);
}

QString cGateBackend::sideChainSourceString() const
{
    const sSideChainOwner owner{"Gate", GATE_TRACE_SOURCE, mInput || !mZone ? 0 : 1, mIndex};
    return SideChainSourceText(mManager, owner, mSelectDriver->value());
}

cGridSelectionTabsBackend* cGateBackend::createSideChainSelectGrid()
{
    const sSideChainOwner owner{"Gate", GATE_TRACE_SOURCE, mInput || !mZone ? 0 : 1, mIndex};
    return CreateSideChainSelectGrid(mManager, owner, this, mSelectDriver->value());
}

void cGateBackend::gridItemChosen(int, int Param1, int Param2)
{
    const sSideChainOwner owner{"Gate", GATE_TRACE_SOURCE, mInput || !mZone ? 0 : 1, mIndex};
    if (!IsValidSideChainChoice(mManager, owner, Param2, Param1))
        return;
    mSelectDriver->setValue({Param2, Param1});
}
