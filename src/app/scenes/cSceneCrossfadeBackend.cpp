/*
 * Hands out one grid at a time and ties it to the crossfade drivers of the mode it shows. The
 * create methods go through SetMode, which clears the previous grid, switches the mode and
 * connects that mode's drivers. A new time goes out through setCrossFadeTimeForItem, and a
 * driver's change comes back to CrossfadeTimeNotificationSlot, which updates the grid. mMode picks
 * the selection and driver lists throughout, so it must match the grid on show.
 */
#include "cSceneCrossfadeBackend.h"

#include "cGridSelectionBackend.h"
#include "cGridSelectionBackendItem.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "routing/cGroupBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"

#include <QQmlEngine>

#include <algorithm>

namespace {
// At 20 ms a frame this is 20 seconds.
constexpr UWORD MAX_FRAMES = 1000;

// One row per mode: item k uses parameter mFirstParameter + k, and mMixMixer chooses the hub. The
// crosspoint rows share their parameters and differ in the hub. Input 2 to zone 5 is item 2 * 64 +
// 5 = 133, parameter 0x3085.
struct sDriverTable {
    cSceneCrossfadeBackend::eMode mMode;
    int mCount;
    UWORD mFirstParameter;
    bool mMixMixer;
};

// In the order the drivers are requested.
const sDriverTable DRIVER_TABLE[] = {
    {cSceneCrossfadeBackend::INPUTS, cCrossfadeGridBackend::CHANNELS, 0x7040, false},
    {cSceneCrossfadeBackend::ZONES, cCrossfadeGridBackend::CHANNELS, 0x7140, false},
    {cSceneCrossfadeBackend::GROUPS, cSceneCrossfadeBackend::GROUP_COUNT, 0x7260, false},
    {cSceneCrossfadeBackend::INPUT_ZONE, cSceneCrossfadeBackend::CROSSPOINTS, 0x3000, false},
    {cSceneCrossfadeBackend::ZONE_ZONE, cSceneCrossfadeBackend::CROSSPOINTS, 0x3000, true},
};
} // namespace

cSceneCrossfadeBackend::cSceneCrossfadeBackend(cSystemManager& manager) : QObject(&manager), mManager(manager)
{
    // The manager's hubs made these drivers (and their links) when the
    // connection's backends were built; asking again hands back the same.
    for (const sDriverTable& entry : DRIVER_TABLE) {
        mSelections[entry.mMode].fill(false, entry.mCount);
        QVector<cParamHubCCDriver*>& drivers = mDrivers[entry.mMode];
        cParamHub* hub = entry.mMixMixer ? mManager.MixMixerHub() : mManager.MixerHub();
        drivers.reserve(entry.mCount);
        // Without a hub the list is filled with nulls, so its length still matches the item count;
        // code that uses an entry tests it first.
        for (int k = 0; k < entry.mCount; ++k)
            drivers.append(hub ? hub->CCDriverForParam(UWORD(entry.mFirstParameter + k), 0, MAX_FRAMES, false, false)
                               : nullptr);
    }
}

void cSceneCrossfadeBackend::UnregisterAndDeleteLater()
{
    // Cuts the driver connections first, so no change reaches this object while it waits for
    // deletion.
    clearGrids();
    deleteLater();
}

void cSceneCrossfadeBackend::SetMode(eMode mode)
{
    // clearGrids works on the old mode's lists, so it must run before the switch; ConnectDrivers
    // reads the new mode.
    clearGrids();
    mMode = mode;
    ConnectDrivers();
}

bool cSceneCrossfadeBackend::IsRightHandChannel(int index) const
{
    if (mMode == INPUTS) {
        const cInputChannelBackend* input = mManager.inputChannelBackend(index);
        return input && input->IsStereoRHS();
    }
    if (mMode == ZONES) {
        const cZoneChannelBackend* zone = mManager.zoneChannelBackend(index);
        return zone && zone->IsStereoRHS();
    }
    return false;
}

QString cSceneCrossfadeBackend::TextForItem(int index) const
{
    QString number = QString::number(index + 1);
    QString name;
    if (mMode == INPUTS) {
        const cInputChannelBackend* input = mManager.inputChannelBackend(index);
        // The left side of a pair stands for both channels: index 4 gives 5/6.
        if (input && input->IsStereoLHS())
            number = QStringLiteral("%1/%2").arg(index + 1).arg(index + 2);
        name = input ? input->name() : QString();
    } else if (mMode == ZONES) {
        const cZoneChannelBackend* zone = mManager.zoneChannelBackend(index);
        if (zone && zone->IsStereoLHS())
            number = QStringLiteral("%1/%2").arg(index + 1).arg(index + 2);
        name = zone ? zone->name() : QString();
    } else if (mMode == GROUPS) {
        const cGroupBackend* group = mManager.groupBackend(index);
        name = group ? group->name() : QString();
    }
    QString text = number + QStringLiteral(": ") + name + QLatin1Char(' ');
    const QVector<cParamHubCCDriver*>& drivers = mDrivers[mMode];
    const cParamHubCCDriver* driver = drivers.value(index);
    if (driver && driver->valueUWORD() != 0)
        text += cCrossfadeGridBackend::TimeText(driver->valueUWORD());
    return text;
}

cGridSelectionBackend* cSceneCrossfadeBackend::CreateSelectionGrid(eMode mode, int count)
{
    // Must come first: it saves the previous grid's choices, possibly into the very list read
    // below, and the item texts and stereo tests depend on mMode.
    SetMode(mode);
    auto* grid = new cGridSelectionBackend(this, QString(), 6, 135, 30, QString(), false);
    const QVector<bool>& selection = mSelections[mode];
    for (int k = 0; k < count; ++k) {
        // A right-hand channel still gets an item, unselected, so that item positions stay equal
        // to channel indices, as CrossfadeTimeNotificationSlot expects.
        const bool hidden = IsRightHandChannel(k);
        const bool selected = !hidden && selection[k];
        grid->AddItem(TextForItem(k), selected, true, false, !hidden, k, 0, 10);
    }
    // The QML engine may otherwise take over an object returned from an invokable method and
    // collect it; clearGrids does the deleting.
    QQmlEngine::setObjectOwnership(grid, QQmlEngine::CppOwnership);
    mSelectionGrid = grid;
    return grid;
}

cGridSelectionBackend* cSceneCrossfadeBackend::createInputGrid()
{
    return CreateSelectionGrid(INPUTS, cCrossfadeGridBackend::CHANNELS);
}

cGridSelectionBackend* cSceneCrossfadeBackend::createZoneGrid()
{
    // Clamped because CreateSelectionGrid indexes the selection list without a check: a count of
    // 70 gives 64 items, a negative one none.
    return CreateSelectionGrid(ZONES, std::min(std::max(mManager.numberOfZones(), 0), cCrossfadeGridBackend::CHANNELS));
}

cGridSelectionBackend* cSceneCrossfadeBackend::createGroupGrid()
{
    return CreateSelectionGrid(GROUPS, GROUP_COUNT);
}

cCrossfadeGridBackend* cSceneCrossfadeBackend::CreateCrosspointGrid(eMode mode)
{
    SetMode(mode);
    auto* grid = new cCrossfadeGridBackend(mManager, mode == INPUT_ZONE, mSelections[mode], mDrivers[mode]);
    QQmlEngine::setObjectOwnership(grid, QQmlEngine::CppOwnership);
    mCrosspointGrid = grid;
    return grid;
}

cCrossfadeGridBackend* cSceneCrossfadeBackend::createInputZoneGrid()
{
    return CreateCrosspointGrid(INPUT_ZONE);
}

cCrossfadeGridBackend* cSceneCrossfadeBackend::createZoneZoneGrid()
{
    return CreateCrosspointGrid(ZONE_ZONE);
}

bool cSceneCrossfadeBackend::setCrossFadeTimeForItem(int Time, int Index)
{
    // With no grid on show the mode is NO_MODE and this list is empty, so the call returns false.
    const QVector<cParamHubCCDriver*>& drivers = mDrivers[mMode];
    if (Index < 0 || Index >= drivers.count() || !drivers[Index])
        return false;
    drivers[Index]->setValueUWORD(UWORD(Time));
    return true;
}

void cSceneCrossfadeBackend::ConnectDrivers()
{
    const QVector<cParamHubCCDriver*>& drivers = mDrivers[mMode];
    for (int k = 0; k < drivers.count(); ++k) {
        // The captured k tells the slot which item changed. Passing this as the context lets
        // clearGrids find the connection and cut it.
        if (drivers[k])
            connect(drivers[k], &cParamHubCCDriver::valueChanged, this, [this, k]() { CrossfadeTimeNotificationSlot(k); });
    }
}

void cSceneCrossfadeBackend::CrossfadeTimeNotificationSlot(int index)
{
    // At most one of the two pointers is set, since SetMode clears both before a new grid is made.
    if (mSelectionGrid) {
        if (cGridSelectionBackendItem* item = mSelectionGrid->items()->at(index))
            item->setText(TextForItem(index));
    } else if (mCrosspointGrid) {
        mCrosspointGrid->CrossfadeTimeNotificationSlot(index);
    }
}

void cSceneCrossfadeBackend::clearGrids()
{
    if (mSelectionGrid) {
        QVector<bool>& selection = mSelections[mMode];
        for (const cGridSelectionBackendItem* item : mSelectionGrid->items()->toList()) {
            if (item->param1() >= 0 && item->param1() < selection.count())
                selection[item->param1()] = item->selected();
        }
        mSelectionGrid->deleteLater();
        // deleteLater leaves the object alive for now, so the pointer is cleared by hand;
        // otherwise the slot could still update the old grid.
        mSelectionGrid.clear();
    }
    if (mCrosspointGrid) {
        mCrosspointGrid->deleteLater();
        mCrosspointGrid.clear();
    }
    for (cParamHubCCDriver* driver : mDrivers[mMode]) {
        if (driver)
            disconnect(driver, nullptr, this, nullptr);
    }
    // Last, because the steps above look up their lists by the old mode. A repeated call then
    // finds no grid and no drivers.
    mMode = NO_MODE;
}
