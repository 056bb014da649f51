/*
 * Holds what control setting editors have in common: the channel rows and values, their change
 * signals and the pop-ups that choose a channel. A subclass extends ClearRows and ResetValues and
 * supplies EmitValues, Apply and OtherGridChosen, while the form passed at construction gives the
 * function labels and the ids of its zone-from and zone-to grids. A pop-up is built with the
 * editor's current value highlighted and a grid id; the choice comes back to gridItemChosen, which
 * uses that id to pick the setter.
 */
#include "controllers/cIPCControlSettingBackendBase.h"

#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "routing/cGroupBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"

// Created without a QObject parent, so no parent deletes it. The label table is read through the
// form on later calls and must outlive the editor.
cIPCControlSettingBackendBase::cIPCControlSettingBackendBase(cSystemManager& manager, cIPCUnitManager& unitManager,
                                                             const sEditorForm& form)
    : QObject(nullptr), mManager(manager), mUnitManager(unitManager), mForm(form)
{
}

// The maxima go to 0 together with the flags, so a function that sets no maximum of its own is
// left with 0.
void cIPCControlSettingBackendBase::ClearRows()
{
    mUsesInputChannel = mUsesZoneChannel = mUsesZoneFromChannel = mUsesZoneToChannel = mUsesGroupChannel = false;
    mMaxInputChannel = mMaxZoneChannel = mMaxGroupChannel = mMaxScene = 0;
}

void cIPCControlSettingBackendBase::ResetValues()
{
    mInputChannel = mZoneChannel = mZoneFromChannel = mZoneToChannel = mGroupChannel = 0;
    mMinusInfMin = false;
}

// Meant to be called once all fields are set: a slot that reads several properties on the first
// signal then sees values that belong together. The subclass's own signals follow last.
void cIPCControlSettingBackendBase::EmitAll()
{
    emit coreChanged();
    emit functionIndexChanged();
    emit inputChannelChanged();
    emit zoneChannelChanged();
    emit zoneFromChannelChanged();
    emit zoneToChannelChanged();
    emit groupChannelChanged();
    EmitValues();
}

// Index and location become -1 because 0 is a real location. Apply is not called, so disabling the
// editor changes no stored setting.
void cIPCControlSettingBackendBase::disable()
{
    mAvailableFunctions.clear();
    mControlIndex = -1;
    mControlLocation = -1;
    mFunctionIndex = 0;
    ClearRows();
    ResetValues();
    EmitAll();
}

// Reached from gridItemChosen too, so a pop-up choice and a direct edit take the same path. The
// other channel setters work alike.
void cIPCControlSettingBackendBase::setInputChannel(int value)
{
    SetValue(mInputChannel, value, &cIPCControlSettingBackendBase::inputChannelChanged);
}

void cIPCControlSettingBackendBase::setZoneChannel(int value)
{
    SetValue(mZoneChannel, value, &cIPCControlSettingBackendBase::zoneChannelChanged);
}

void cIPCControlSettingBackendBase::setZoneFromChannel(int value)
{
    SetValue(mZoneFromChannel, value, &cIPCControlSettingBackendBase::zoneFromChannelChanged);
}

void cIPCControlSettingBackendBase::setZoneToChannel(int value)
{
    SetValue(mZoneToChannel, value, &cIPCControlSettingBackendBase::zoneToChannelChanged);
}

void cIPCControlSettingBackendBase::setGroupChannel(int value)
{
    SetValue(mGroupChannel, value, &cIPCControlSettingBackendBase::groupChannelChanged);
}

void cIPCControlSettingBackendBase::setMinusInfMin(bool value)
{
    SetValue(mMinusInfMin, value, &cIPCControlSettingBackendBase::minusInfMinChanged);
}

QString cIPCControlSettingBackendBase::functionLabelForFunctionType(int function) const
{
    // With a table of 8 labels, 7 gives the last one, while -1 and 8 give the fallback text
    // instead of reading outside the table.
    if (function < 0 || function >= mForm.mNumberOfFunctions)
        return QStringLiteral("Unknown function type");
    return QString::fromLatin1(mForm.mFunctionLabels[function]);
}

int cIPCControlSettingBackendBase::NumberOfZones() const
{
    return mManager.numberOfZones();
}

// ------------------------------------------------------------------ pop-ups

cGridSelectionTabsBackend* cIPCControlSettingBackendBase::CreateChannelGrid(int gridId, const QString& title,
                                                                            const QString& page, bool zones,
                                                                            int highlighted,
                                                                            const QList<bool>* selected)
{
    // Passing a list of ticks makes this a multiple choice; without one it is a single choice that
    // marks the highlighted channel.
    const bool multiple = selected != nullptr;
    auto* tabs = new cGridSelectionTabsBackend(
        nullptr, gridId,
        multiple ? cGridSelectionTabsBackend::GRID_SELECTION_MULTIPLE_SINGLE_PARAM
                 : cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
        title, this, 0, QString(), false, -1, -1, 200, 100);
    cGridSelectionBackend* grid = tabs->AddGrid(page, 8, 100, 30, QString(), true);
    // The zone count is asked of the manager each time a grid is built, whereas the number of
    // inputs is a constant.
    const int count = zones ? NumberOfZones() : NUMBER_OF_INPUTS;
    for (int n = 0; n < count; ++n) {
        bool left = false;
        bool right = false;
        QString name;
        if (zones) {
            if (const cZoneChannelBackend* zone = mManager.zoneChannelBackend(n)) {
                left = zone->IsStereoLHS();
                right = zone->IsStereoRHS();
                name = zone->name();
            }
        } else if (const cInputChannelBackend* input = mManager.inputChannelBackend(n)) {
            left = input->IsStereoLHS();
            right = input->IsStereoRHS();
            name = input->name();
        }
        // The left half stands for the whole stereo pair, so the right half gets an item without
        // text. It is still added, which keeps one item per channel.
        if (right) {
            grid->AddItem(QString(), false, true, false, false, n, 0, 10);
            continue;
        }
        // Channels count from 0 but are shown from 1: a left half at n = 2 reads "3/4: " and a
        // mono channel at n = 4 reads "5: ". A channel without a backend shows its number alone.
        const QString number = left ? QStringLiteral("%1/%2: ").arg(n + 1).arg(n + 2)
                                    : QString::number(n + 1) + QStringLiteral(": ");
        // The list may be shorter than the number of channels; those beyond its end count as not
        // ticked.
        const bool ticked = multiple && n < selected->size() && selected->at(n);
        grid->AddItem(number + name, ticked, true, !multiple && n == highlighted, true, n, 0, 10);
    }
    return tabs;
}

cGridSelectionTabsBackend* cIPCControlSettingBackendBase::createInputChannelGridSelection()
{
    return CreateChannelGrid(INPUT_GRID, QStringLiteral("Select input channel"), QStringLiteral("Inputs"), false,
                             mInputChannel);
}

cGridSelectionTabsBackend* cIPCControlSettingBackendBase::createZoneChannelGridSelection(int GridType)
{
    // The id decides which value is highlighted: the form's from and to grids show their own
    // channels, and any other id shows the plain zone channel.
    const int current = GridType == mForm.mZoneFromGrid
                            ? mZoneFromChannel
                            : (GridType == mForm.mZoneToGrid ? mZoneToChannel : mZoneChannel);
    return CreateChannelGrid(GridType, QStringLiteral("Select zone channel"), QStringLiteral("Zones"), true, current);
}

cGridSelectionTabsBackend* cIPCControlSettingBackendBase::createZoneFromChannelGridSelection()
{
    return createZoneChannelGridSelection(mForm.mZoneFromGrid);
}

cGridSelectionTabsBackend* cIPCControlSettingBackendBase::createZoneToChannelGridSelection()
{
    return createZoneChannelGridSelection(mForm.mZoneToGrid);
}

cGridSelectionTabsBackend* cIPCControlSettingBackendBase::createGroupChannelGridSelection()
{
    auto* tabs = new cGridSelectionTabsBackend(nullptr, GROUP_GRID, cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
                                               QStringLiteral("Select Control Group"), this, 0, QString(), false, -1,
                                               -1, 200, 100);
    cGridSelectionBackend* grid = tabs->AddGrid(QStringLiteral("Control Groups"), 8, 100, 30, QString(), true);
    for (int g = 0; g < NUMBER_OF_GROUPS; ++g) {
        // A group without a backend is still offered, with its number and no name.
        const cGroupBackend* group = mManager.groupBackend(g);
        const QString text = QString::number(g + 1) + QStringLiteral(": ") + (group ? group->name() : QString());
        grid->AddItem(text, false, true, g == mGroupChannel, true, g, 0, 10);
    }
    return tabs;
}

// Param1 is the 0-based number stored with the item, not the one shown. The fixed ids are tested
// first, so a form whose zone-from or zone-to id equalled one of them would never get its choice.
// Ids unknown here go on to the subclass.
void cIPCControlSettingBackendBase::gridItemChosen(int GridType, int Param1, int)
{
    if (GridType == INPUT_GRID)
        setInputChannel(Param1);
    else if (GridType == ZONE_GRID)
        setZoneChannel(Param1);
    else if (GridType == GROUP_GRID)
        setGroupChannel(Param1);
    else if (GridType == mForm.mZoneFromGrid)
        setZoneFromChannel(Param1);
    else if (GridType == mForm.mZoneToGrid)
        setZoneToChannel(Param1);
    else
        OtherGridChosen(GridType, Param1);
}
