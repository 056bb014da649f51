/*
 * Serves the ambient noise compensator of one zone. The hub, its drivers and two meters are made
 * when the page is first shown; hiding the page takes the hub's target away and showing it again
 * restores it, so the same driver objects are used throughout. The metering point is a pair of
 * parameters, a type and a channel index. The model functions translate the type to and from list
 * rows, while the grid chooser reads the pair and gridItemChosen writes it back.
 */
#include "editors/cAmbientCompensatorBackend.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/nMeters.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cQtSignalSlotMeterDriver.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"

#include <cstdio>
#include <functional>

namespace {
// Meters: -80 dB to 0 dB, with the shared attack and decay.
constexpr GAIN AMBIENT_METER_FLOOR = -20480;
constexpr UWORD AMBIENT_METER_PARAM = 4107;
constexpr UWORD GAP_METER_PARAM = 4106;
constexpr int TYPE_POST_TRIM = 1;
constexpr int TYPE_ZONE_POST_PEQ = 11;

// Each cell carries the kind and then the channel index, the order in which gridItemChosen
// receives them.
void AddMeteringPointGrid(cGridSelectionTabsBackend* tabs, const QString& title, int count, int kind, bool current,
                          int currentIndex, const std::function<QObject*(int)>& backendOf)
{
    cGridSelectionBackend* grid = tabs->AddGrid(title, 8, 100, 30, QString(), true);
    for (int i = 0; i < count; ++i) {
        QObject* backend = backendOf(i);
        // The right half of a stereo pair is served by its left half.
        if (backend && backend->property("isStereoRHS").toBool()) {
            grid->AddItem(QString(), false, true, false, false, kind, i, 10);
            continue;
        }
        const QString text = backend ? backend->property("numberedName").toString() : QString();
        // The stored index alone does not tell an input from a zone, so current limits the
        // highlight to the tab that matches the stored type.
        grid->AddItem(text, false, true, current && i == currentIndex, true, kind, i, 10);
    }
}
} // namespace

// Only the zone is noted here; nothing is requested from the unit before becameVisible. The
// manager is the Qt parent and so deletes this object if nothing else has.
cAmbientCompensatorBackend::cAmbientCompensatorBackend(cSystemManager& manager, int zone)
    : QObject(&manager), mManager(manager), mZone(zone)
{
}

cAmbientCompensatorBackend::~cAmbientCompensatorBackend()
{
    if (mHub) {
        cSyscallPollLocker lock;
        mHub->UnregisterAndDeleteLater();
        mHub = nullptr;
    }
}

void cAmbientCompensatorBackend::becameHidden()
{
    // Does nothing before the first showing or when the hub has no target. The hub object is kept,
    // so becameVisible can reuse it; the meters are not touched.
    if (mHub && mHub->IsTargeted()) {
        cSyscallPollLocker lock;
        mHub->Retarget(nullptr, false);
    }
}

void cAmbientCompensatorBackend::becameVisible()
{
    char name[64];
    // Zones count from 0 here and from 1 in the unit's names: zone 0 becomes "Ambient Noise
    // Compensator 01".
    std::snprintf(name, sizeof name, "Ambient Noise Compensator %02d", mZone + 1);
    char path[cSystemManager::PATH_SIZE];
    mManager.SetConnectedUnitPath(path, name);
    // A later showing only gives the existing hub its path again; creating the drivers and meters
    // a second time would leave the first set behind.
    if (mHub) {
        if (!mHub->IsTargeted()) {
            cSyscallPollLocker lock;
            mHub->Retarget(path, false);
        }
        return;
    }
    std::snprintf(name, sizeof name, "SM Ambient Comp Hub %d", mZone + 1);
    {
        cSyscallPollLocker lock;
        mHub = new cParamHub(name, path, PARAMETERS);
    }
    mBypass = mHub->BoolDriverForParam(4104, true);
    mSamplingActive = mHub->BoolDriverForParam(4108, false);
    mPointType = mHub->UBYTEDriverForParam(4096);
    mPointIndex = mHub->UBYTEDriverForParam(4097);
    // -18 dB to +40 dB.
    mAmbientGain = mHub->GainDriverForParam(4098, 0x6E00, 0xA800, false);
    // -62 dB to -20 dB.
    mGapThreshold = mHub->GainDriverForParam(4099, 0x4200, 0x6C00, false);
    // In 20 ms frames: 0 to 5 s.
    mGapTime = mHub->CCDriverForParam(4100, 0, 250, false, false);
    // -59 dB to +5 dB.
    mMin = mHub->GainDriverForParam(4101, 0x4500, 0x8500, false);
    // Minimum and maximum share their limits, 0x8000 plus 256 per dB: 0x4500 is 32768 - 59 x 256
    // and 0x8500 is 32768 + 5 x 256.
    mMax = mHub->GainDriverForParam(4102, 0x4500, 0x8500, false);
    // 0.2 dB/s to 30 dB/s.
    mRate = mHub->GainDriverForParam(4103, 0x8033, 0x9E00, false);

    std::snprintf(name, sizeof name, "SM Ambient Comp Ambient Meter %d", mZone + 1);
    mAmbientMeter = new cQtSignalSlotMeterDriver(name, AMBIENT_METER_FLOOR, 0, nMeters::ATTACK_STEP,
                                                 nMeters::DECAY_STEP, false,
                                                 cQtSignalSlotMeterDriver::NO_BALLISTICS, this);
    // The meters link to the path themselves, not through the hub, so UnregisterAndDeleteLater has
    // to release them separately.
    mAmbientMeter->Link(path, AMBIENT_METER_PARAM, false);
    std::snprintf(name, sizeof name, "SM Ambient Comp Gap Meter %d", mZone + 1);
    mGapMeter = new cQtSignalSlotMeterDriver(name, AMBIENT_METER_FLOOR, 0, nMeters::ATTACK_STEP, nMeters::DECAY_STEP,
                                             false, cQtSignalSlotMeterDriver::NO_BALLISTICS, this);
    mGapMeter->Link(path, GAP_METER_PARAM, false);
    // Emitted last, when the driver and meter pointers are set, and only at the first showing.
    emit driversCreated();
}

void cAmbientCompensatorBackend::UnregisterAndDeleteLater()
{
    cSyscallPollLocker lock;
    if (mHub) {
        mHub->UnregisterAndDeleteLater();
        mHub = nullptr;
    }
    // Both pointers are null if the page was never shown.
    for (cQtSignalSlotMeterDriver* meter : {mAmbientMeter, mGapMeter}) {
        if (!meter)
            continue;
        meter->DestroyDriver();
        meter->deleteLater();
    }
    // This object stays alive until the event loop deletes it, so it must not keep pointers to
    // meters that are going away.
    mAmbientMeter = mGapMeter = nullptr;
    deleteLater();
}

QStringList cAmbientCompensatorBackend::inputPointModel() const
{
    // The order must match inputPointModelToMeter and meterToInputPointModel, which know these
    // rows only by number.
    return {QStringLiteral("I/P Post Trim"), QStringLiteral("I/P Post PEQ"), QStringLiteral("I/P Post Delay")};
}

QStringList cAmbientCompensatorBackend::zonePointModel() const
{
    // The same tie holds between these rows and the two zone conversions.
    return {QStringLiteral("Zone Post PEQ"), QStringLiteral("Zone Post Fader"), QStringLiteral("Zone Post Limiter")};
}

int cAmbientCompensatorBackend::inputPointModelToMeter(int index) const
{
    // Rows 0, 1 and 2 give types 1, 2 and 4; the types are not consecutive, so the row cannot
    // simply be offset. Any other row also gives 4.
    return index == 0 ? 1 : index == 1 ? 2 : 4;
}

int cAmbientCompensatorBackend::zonePointModelToMeter(int index) const
{
    return index == 0 ? 11 : index == 1 ? 14 : 18;
}

int cAmbientCompensatorBackend::meterToInputPointModel(int type) const
{
    // Reverses inputPointModelToMeter for types 1, 2 and 4. Any other type, a zone's included,
    // reads as row 2, so the result has meaning only for an input point.
    return type == 1 ? 0 : type == 2 ? 1 : 2;
}

int cAmbientCompensatorBackend::meterToZonePointModel(int type) const
{
    // Types 11, 14 and 18 give rows 0, 1 and 2; here too any other type falls into the last row.
    return type == 11 ? 0 : type == 14 ? 1 : 2;
}

cGridSelectionTabsBackend* cAmbientCompensatorBackend::createAmbientPointGridSelection()
{
    // Without drivers the chooser falls back to type 1 and channel 0.
    const int type = mPointType ? mPointType->value() : TYPE_POST_TRIM;
    const int index = mPointIndex ? mPointIndex->value() : 0;
    const bool input = isInputPoint(type);
    auto* tabs = new cGridSelectionTabsBackend(nullptr, GRID_ID, cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
                                               QStringLiteral("Select channel for Ambient Level Metering Point"),
                                               this, input ? 0 : 1, QString(), false, 0, 0, 200, 100);
    cSystemManager& manager = mManager;
    AddMeteringPointGrid(tabs, QStringLiteral("Inputs"), cSystemManager::NUMBER_OF_INPUTS, KIND_INPUT, input, index,
                         [&manager](int i) -> QObject* { return manager.inputChannelBackend(i); });
    AddMeteringPointGrid(tabs, QStringLiteral("Zones"), manager.numberOfZones(), KIND_ZONE, !input, index,
                         [&manager](int i) -> QObject* { return manager.zoneChannelBackend(i); });
    return tabs;
}

void cAmbientCompensatorBackend::gridItemChosen(int grid, int kind, int index)
{
    if (grid != GRID_ID)
        return;
    // An unknown kind gets the limit 0, so every index fails the check below.
    const int limit = kind == KIND_INPUT  ? cSystemManager::NUMBER_OF_INPUTS
                      : kind == KIND_ZONE ? mManager.numberOfZones()
                                          : 0;
    if (index < 0 || index >= limit) {
        TRACE_ERR("Zone %d: metering point choice refused: kind %d, channel %d", mZone + 1, kind, index);
        return;
    }
    if (!mPointType || !mPointIndex) {
        TRACE_ERR("Zone %d: metering point chosen before the page was shown", mZone + 1);
        return;
    }
    // The type changes only when the choice crosses between inputs and zones. Moving from one zone
    // to another at type 14 keeps 14, while choosing an input sets type 1.
    const bool inputPoint = isInputPoint(mPointType->value());
    if (kind == KIND_ZONE && inputPoint)
        mPointType->setValue(UBYTE(TYPE_ZONE_POST_PEQ));
    else if (kind == KIND_INPUT && !inputPoint)
        mPointType->setValue(UBYTE(TYPE_POST_TRIM));
    // The type decides whether this index means an input or a zone, so the index is written after
    // it.
    mPointIndex->setValue(UBYTE(index));
}
