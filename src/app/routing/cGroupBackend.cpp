#include "routing/cGroupBackend.h"

#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "routing/cInputChannelBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "routing/cZoneChannelBackend.h"
#include "routing/cAssignsHub.h"
#include "shell/cSystemManager.h"

namespace {
constexpr UWORD FADER_BASE = 0x7240;
constexpr UWORD MUTE_BASE = 0x7280;
constexpr UWORD GROUP_NAME_BASE = 0x1000;
constexpr UWORD GROUP_COLOUR_BASE = 0x1020;
// GAIN encoding: -60 dB to +10 dB.
constexpr UWORD FADER_MIN = 0x4400;
constexpr UWORD FADER_MAX = 0x8A00;
} // namespace

cGroupBackend::cGroupBackend(cSystemManager& manager, int index)
    : QObject(&manager)
    , mManager(manager)
    , mIndex(index)
{
    if (cParamHub* mixer = manager.MixerHub()) {
        mFaderDriver = mixer->GainDriverForParam(UWORD(FADER_BASE + index), FADER_MIN, FADER_MAX, true);
        mMuteDriver = mixer->BoolDriverForParam(UWORD(MUTE_BASE + index), false);
    }
    if (cParamHub* names = manager.GroupNamesHub()) {
        mColourDriver = names->UBYTEDriverForParam(UWORD(GROUP_COLOUR_BASE + index));
        mNameDriver = names->StringDriverForParam(UWORD(GROUP_NAME_BASE + index));
    }
    if (mColourDriver)
        connect(mColourDriver, &cParamHubUBYTEDriver::valueChanged, this, &cGroupBackend::colourChangedSlot);
    if (mNameDriver)
        connect(mNameDriver, &cParamHubStringDriver::valueChanged, this, &cGroupBackend::nameChangedSlot);
    if (mFaderDriver)
        connect(mFaderDriver, &cParamHubCCDriver::valueChanged, this, &cGroupBackend::muteOrFaderChangedSlot);
    if (mMuteDriver)
        connect(mMuteDriver, &cParamHubBoolDriver::valueChanged, this, &cGroupBackend::muteOrFaderChangedSlot);
}

QColor cGroupBackend::colour() const
{
    return mManager.colourForIndex(colourIndex());
}

UBYTE cGroupBackend::colourIndex() const
{
    return mColourDriver ? mColourDriver->value() : 0;
}

void cGroupBackend::setColourIndex(UBYTE index)
{
    if (mColourDriver)
        mColourDriver->setValue(index);
}

QString cGroupBackend::name() const
{
    return mNameDriver ? mNameDriver->value() : QString();
}

void cGroupBackend::setName(const QString& name)
{
    if (mNameDriver)
        mNameDriver->setValue(name);
}

QString cGroupBackend::numberedName() const
{
    return QStringLiteral("%1: %2").arg(mIndex + 1).arg(name());
}

cParamHubBoolDriver* cGroupBackend::InputMemberDriver(int input) const
{
    cAssignsHub* assigns = mManager.AssignsHub();
    return assigns ? assigns->InputToGroupDriver(input, mIndex) : nullptr;
}

cParamHubBoolDriver* cGroupBackend::ZoneMemberDriver(int zone) const
{
    cParamHub* mixer = mManager.MixerHub();
    if (!mixer || zone < 0 || zone >= ZONES)
        return nullptr;
    return mixer->BoolDriverForParam(UWORD(cAssignsHub::ZONE_TO_GROUP_BASE + zone * GROUPS + mIndex), false);
}

bool cGroupBackend::InputIsMember(int input) const
{
    if (input < 0 || input >= INPUTS)
        return false;
    const cParamHubBoolDriver* driver = InputMemberDriver(input);
    return driver && driver->value();
}

bool cGroupBackend::ZoneIsMember(int zone) const
{
    const cParamHubBoolDriver* driver = ZoneMemberDriver(zone);
    return driver && driver->value();
}

bool cGroupBackend::ZoneInputCrossIsMember(int zone, int input) const
{
    const cAssignsHub* assigns = mManager.AssignsHub();
    return assigns && zone >= 0 && zone < ZONES && input >= 0 && input < INPUTS &&
           assigns->crosspointToGroup(input, zone, mIndex);
}

void cGroupBackend::colourChangedSlot()
{
    emit colourChanged();
    mManager.GroupNameColourChanged(mIndex);
}

void cGroupBackend::nameChangedSlot()
{
    emit nameChanged();
    muteOrFaderChangedSlot();
    mManager.GroupNameColourChanged(mIndex);
}

void cGroupBackend::muteOrFaderChangedSlot()
{
    for (int i = 0; i < INPUTS; ++i) {
        if (!InputIsMember(i))
            continue;
        if (cInputChannelBackend* input = mManager.inputChannelBackend(i))
            emit input->groupGainSummaryChanged();
    }
    for (int z = 0; z < ZONES; ++z) {
        if (!ZoneIsMember(z))
            continue;
        if (cZoneChannelBackend* zone = mManager.zoneChannelBackend(z))
            emit zone->groupGainSummaryChanged();
    }
    const cAssignsHub* assigns = mManager.AssignsHub();
    if (!assigns)
        return;
    for (int i = 0; i < INPUTS; ++i)
        for (int z = 0; z < ZONES; ++z)
            if (assigns->crosspointToGroup(i, z, mIndex))
                mManager.CrosspointGroupAssignmentsChanged(i, z);
}

cGridSelectionTabsBackend* cGroupBackend::CreateAssignGrid(bool zones)
{
    const QString title = (zones ? QStringLiteral("Zones assigned to %1") : QStringLiteral("Inputs assigned to %1"))
                              .arg(name());
    auto* tabs = new cGridSelectionTabsBackend(
        nullptr, zones ? ZONE_GRID : INPUT_GRID, cGridSelectionTabsBackend::GRID_SELECTION_MULTIPLE_SINGLE_PARAM,
        title, this, 0, QString(), false, -1, -1, 200, 100);
    cGridSelectionBackend* grid = tabs->AddGrid(QString(), 8, 100, 30, QString(), true);
    const int count = zones ? mManager.numberOfZones() : INPUTS;
    for (int i = 0; i < count; ++i) {
        bool left = false;
        bool right = false;
        QString channelName;
        if (zones) {
            if (const cZoneChannelBackend* zone = mManager.zoneChannelBackend(i)) {
                left = zone->IsStereoLHS();
                right = zone->IsStereoRHS();
                channelName = zone->name();
            }
        } else if (const cInputChannelBackend* input = mManager.inputChannelBackend(i)) {
            left = input->IsStereoLHS();
            right = input->IsStereoRHS();
            channelName = input->name();
        }
        if (right) {
            grid->AddItem(QString(), false, false, false, false, i, 0, 10);
            continue;
        }
        const QString number = left ? QStringLiteral("%1/%2").arg(i + 1).arg(i + 2) : QString::number(i + 1);
        const bool member = zones ? ZoneIsMember(i) : InputIsMember(i);
        grid->AddItem(number + QStringLiteral(": ") + channelName, member, true, false, true, i, 0, 10);
    }
    return tabs;
}

cGridSelectionTabsBackend* cGroupBackend::createInputAssignGrid()
{
    return CreateAssignGrid(false);
}

cGridSelectionTabsBackend* cGroupBackend::createZoneAssignGrid()
{
    return CreateAssignGrid(true);
}

void cGroupBackend::gridItemsChosen(int GridType, QList<int> Items)
{
    if (GridType != INPUT_GRID && GridType != ZONE_GRID)
        return;
    const bool zones = GridType == ZONE_GRID;
    bool flags[64] = {};
    for (int item : Items)
        if (item >= 0 && item < 64)
            flags[item] = true;
    for (int i = 0; i < 64; ++i) {
        bool right = false;
        if (zones) {
            const cZoneChannelBackend* zone = mManager.zoneChannelBackend(i);
            right = zone && zone->IsStereoRHS();
        } else {
            const cInputChannelBackend* input = mManager.inputChannelBackend(i);
            right = input && input->IsStereoRHS();
        }
        if (right)
            continue;
        cParamHubBoolDriver* driver = zones ? ZoneMemberDriver(i) : InputMemberDriver(i);
        if (driver && driver->value() != flags[i])
            driver->setValue(flags[i]);
    }
}
