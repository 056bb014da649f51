#include "editors/cCompressorBackend.h"

#include "Syscall.h"
#include "cCompQmlBackEnd.h"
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
const char* const COMPRESSOR_TRACE_SOURCE = "SystemManager/CompressorBackend";
} // namespace

cCompressorBackend::cCompressorBackend(cSystemManager& manager, cInputChannelBackend* input,
                                       cZoneChannelBackend* zone)
    : QObject(&manager), mManager(manager), mInput(input), mZone(input ? nullptr : zone)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    mIndex = mInput ? mInput->InputNumber() : mZone ? mZone->ZoneNumber() : 0;
    const int n = mIndex + 1;
    const bool zoneSide = IsZone();
    char name[64];

    cSyscallPollLocker lock;
    std::snprintf(name, sizeof name, "SM Comp Intermediate %s %d", zoneSide ? "Z" : "I", n);
    mCompressorHub = new cParamHub(name, nullptr, 53);
    mCompressorHub->RequestSignalOnFirstMessage(0);
    connect(mCompressorHub, &cParamHub::firstMessageReceivedSignal, this, &cCompressorBackend::initialLinksCompleted);
    mTypeDriver = mCompressorHub->UBYTEDriverForParam(0x1008);
    mBypassDriver = mCompressorHub->BoolDriverForParam(0x1007, true);
    mSoftKneeDriver = mCompressorHub->BoolDriverForParam(0x1001, false);
    mAttackDriver = mCompressorHub->CCDriverForParam(0x1003, 0x2261, 0x7F79, false, false);
    mReleaseDriver = mCompressorHub->CCDriverForParam(0x1004, 0x6D5C, 0x92A5, false, false);
    mRatioDriver = mCompressorHub->CCDriverForParam(0x1002, 0, 40, false, false);
    mThresholdDriver = mCompressorHub->CCDriverForParam(0x1000, 0x5200, 0x9200, false, false);
    mGainDriver = mCompressorHub->CCDriverForParam(0x1006, 0x8000, 0x9200, false, false);

    const char* meterForm = zoneSide ? "SM Zone Meter %s %02d" : "SM Input Meter %s %02d";
    std::snprintf(name, sizeof name, meterForm, "CompSC", n);
    mSideChainMeter = new cHistoryMeterDriver(name, nMeters::LEVEL_FLOOR, 0, nMeters::ATTACK_STEP, nMeters::DECAY_STEP,
                                              false, cQtSignalSlotMeterDriver::NO_BALLISTICS, this);
    mSideChainMeter->Link("SM Meter Repeater", UWORD((zoneSide ? 0x1488 : 0x1188) + mIndex), false);
    std::snprintf(name, sizeof name, meterForm, "CompGR", n);
    mGainReductionMeter = new cHistoryMeterDriver(name, nMeters::GAIN_REDUCTION_FLOOR, 0, nMeters::ATTACK_STEP,
                                                  nMeters::DECAY_STEP, false,
                                                  cQtSignalSlotMeterDriver::BALLISTICS, this);
    mGainReductionMeter->Link("SM Meter Repeater", UWORD((zoneSide ? 0x14C8 : 0x1208) + mIndex), false);

    std::snprintf(name, sizeof name, "SM CompSCSelect Inter Hub %s %d", zoneSide ? "Zone" : "Input", n);
    mSelectHub = new cParamHub(name, nullptr, 1);
    mSelectDriver = mSelectHub->MultiUBYTEDriverForParam(0x1000, 2);
    connect(mSelectDriver, &cParamHubMultiValDriver::valueChanged, this,
            &cCompressorBackend::sideChainSourceStringChanged);
    // A configuration change can remove a zone's intermediates, and pairing
    // a right input's, while their links still wait in the builder's queue.
    mCompressorHub->SetDropFailedLinks(true);
    mSelectHub->SetDropFailedLinks(true);

    cParamHubCCDriver* highPass = mCompressorHub->CCDriverForParam(0x102B, 0x29CB, 0xB92E, false, false);
    cParamHubCCDriver* lowPass = mCompressorHub->CCDriverForParam(0x102C, 0x5853, 0xDD2E, false, false);
    cParamHubCCDriver* bandPass = mCompressorHub->CCDriverForParam(0x1025, 0x4197, 0xCFEA, false, false);
    cParamHubUBYTEDriver* highPassType = mCompressorHub->UBYTEDriverForParam(0x102F);
    cParamHubUBYTEDriver* lowPassType = mCompressorHub->UBYTEDriverForParam(0x1030);
    cParamHubBoolDriver* bandPassEnable = mCompressorHub->BoolDriverForParam(0x1024, false);
    cParamHubBoolDriver* bypass = mCompressorHub->BoolDriverForParam(0x1023, false);
    mFilterInterface = new cSideChainPEQDriverInterface(this);
    QQmlEngine::setObjectOwnership(mFilterInterface, QQmlEngine::CppOwnership);
    mFilterInterface->CreateConnections(highPass, lowPass, bandPass, highPassType, lowPassType, bandPassEnable,
                                        bypass);
}

cCompressorBackend::~cCompressorBackend()
{
    cSyscallPollLocker lock;
    if (mFilterInterface)
        mFilterInterface->deleteLater();
    mCompressorHub->UnregisterAndDeleteLater();
    mSelectHub->UnregisterAndDeleteLater();
}

double cCompressorBackend::GetRatio(int index)
{
    return cCompQmlBackEnd::GetRatio(index);
}

double cCompressorBackend::GetRatioCoeff(int index)
{
    return cCompQmlBackEnd::GetRatioCoeff(index);
}

cQtSignalSlotMeterDriver* cCompressorBackend::meterSCDriver() const
{
    return mSideChainMeter;
}

cQtSignalSlotMeterDriver* cCompressorBackend::meterGRDriver() const
{
    return mGainReductionMeter;
}

QObject* cCompressorBackend::sideChainPEQBackend() const
{
    return mFilterInterface;
}

void cCompressorBackend::RecreateLinks()
{
    const int n = mIndex + 1;
    char compressor[64];
    char select[64];
    if (mInput) {
        if (mInput->IsStereoRHS())
            return;
        std::snprintf(compressor, sizeof compressor, "Compressor Input Channel %02d - Intermediate", n);
        std::snprintf(select, sizeof select, "SC Select Compressor, Input Channel %02d - Intermediate", n);
    } else if (mZone) {
        // A right half is driven through its left half's intermediates.
        if (mIndex >= mManager.numberOfZones() || mZone->IsStereoRHS())
            return;
        std::snprintf(compressor, sizeof compressor, "Compressor, Zone Channel %02d - Intermediate", n);
        std::snprintf(select, sizeof select, "SC Select Compressor, Zone Channel %02d - Intermediate", n);
    } else {
        return;
    }
    mCompressorHub->Retarget(mManager.ConnectedUnitPath(compressor), false);
    mSelectHub->Retarget(mManager.ConnectedUnitPath(select), false);
}

QString cCompressorBackend::sideChainSourceString() const
{
    const sSideChainOwner owner{"Compressor", COMPRESSOR_TRACE_SOURCE, IsZone() ? 1 : 0, mIndex};
    return SideChainSourceText(mManager, owner, mSelectDriver->value());
}

cGridSelectionTabsBackend* cCompressorBackend::createSideChainSelectGrid()
{
    const sSideChainOwner owner{"Compressor", COMPRESSOR_TRACE_SOURCE, IsZone() ? 1 : 0, mIndex};
    return CreateSideChainSelectGrid(mManager, owner, this, mSelectDriver->value());
}

void cCompressorBackend::gridItemChosen(int, int Param1, int Param2)
{
    const sSideChainOwner owner{"Compressor", COMPRESSOR_TRACE_SOURCE, IsZone() ? 1 : 0, mIndex};
    if (!IsValidSideChainChoice(mManager, owner, Param2, Param1))
        return;
    mSelectDriver->setValue({Param2, Param1});
}
