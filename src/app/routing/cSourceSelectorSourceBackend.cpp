/*
 * Keeps the values that one place of a source selector shows and turns edits of them into calls on
 * that selector. The plain setters store, pass the value on and then signal; setNameFromNW,
 * setColourIndexFromNW, SetOnLevelFromSelector and setChannel only store and signal, so an
 * incoming value is not sent back out. A pick in the pop-up from createSourceSelectGrid comes back
 * through gridItemChosen, which asks the selector for the change and leaves mChannel alone until
 * setChannel is called. The selector may be detached or gone, so each use of it is guarded.
 */
#include "routing/cSourceSelectorSourceBackend.h"

#include "TBNetTrace.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "routing/cGroupBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cSourceSelectorAdapters.h"
#include "routing/cSourceSelectorBackend.h"
#include "scenes/cSceneManagerBackend.h"
#include "shell/cSystemManager.h"

cSourceSelectorSourceBackend::cSourceSelectorSourceBackend(cSystemManager& manager, cSourceSelectorBackend* selector,
                                                           int index, int zone, QString name, int colourIndex,
                                                           int onLevel, eSourceSelectorChannelTypes channelType,
                                                           int channel)
    : QObject(&manager)
    , mManager(manager)
    , mSelector(selector)
    , mIndex(index)
    , mZone(zone)
    , mName(std::move(name))
    , mColourIndex(colourIndex)
    , mOnLevel(onLevel)
    , mChannelType(channelType)
    , mChannel(channel)
{
    // Made in the body, when every value member is already set, because the adapter is handed a
    // reference to this object.
    mOnLevelDriver = new cSourceSelectorOnLevelAdapter(*this);
}

cSourceSelectorSourceBackend::~cSourceSelectorSourceBackend()
{
    delete mOnLevelDriver;
}

cAdaptingCCDriver* cSourceSelectorSourceBackend::onLevelDriver() const
{
    return mOnLevelDriver;
}

void cSourceSelectorSourceBackend::setName(QString name)
{
    if (name == mName)
        return;
    // Stored before the selector is told: if it answers through setNameFromNW with the same name,
    // the comparison there ends the round without a second signal.
    mName = name;
    if (mSelector)
        mSelector->setSourceName(mIndex, name);
    emit nameChanged();
}

void cSourceSelectorSourceBackend::setColourIndex(int colourIndex)
{
    if (colourIndex == mColourIndex)
        return;
    mColourIndex = colourIndex;
    // Compared as bytes, the form in which the selector takes the colour. If it already has this
    // one the write is left out, yet nameless listeners here still get colourIndexChanged.
    if (mSelector && mSelector->SourceColourIndex(mIndex) != UBYTE(colourIndex))
        mSelector->setSourceColourIndex(mIndex, UBYTE(colourIndex));
    emit colourIndexChanged();
}

void cSourceSelectorSourceBackend::setOnLevel(int level)
{
    if (level == mOnLevel)
        return;
    mOnLevel = level;
    if (mSelector)
        mSelector->setSourceOnLevel(mIndex, level);
    emit onLevelChanged();
}

void cSourceSelectorSourceBackend::SetOnLevelFromSelector(int level)
{
    mOnLevel = level;
    emit onLevelChanged();
}

bool cSourceSelectorSourceBackend::channelOff() const
{
    // isInputChannel and isGroupChannel look at the type alone and can be true at the same time as
    // this, so test for off first, as channelName does.
    return mChannel == cSourceSelectorBackend::ALL_OFF;
}

QString cSourceSelectorSourceBackend::channelName() const
{
    // Has to come before the switch, or ALL_OFF would be looked up as a group, scene or input
    // number.
    if (channelOff())
        return QStringLiteral("All Off");
    switch (mChannelType) {
    case SOURCE_GROUP_CHANNEL: {
        const cGroupBackend* group = mManager.groupBackend(mChannel);
        if (!group) {
            TRACE_ERR("Source Control Group Channel invalid (%d)", mChannel);
            return QString();
        }
        // Numbers count from 0 and are shown from 1, so group 2 named Choir reads "3: Choir". The
        // name goes in last, so a "%1" inside it is not taken for a placeholder.
        return QStringLiteral("%1: %2").arg(mChannel + 1).arg(group->name());
    }
    case SOURCE_PRESET_CHANNEL: {
        const cSceneManagerBackend* scenes = mManager.sceneManager();
        // The scene label is used as it comes, with no number put in front. Without a scene
        // manager or name list, channel 5 reads "6: ".
        if (scenes && scenes->SceneNames())
            return scenes->SceneNames()->sceneLabelForIndex(mChannel);
        return QStringLiteral("%1: ").arg(mChannel + 1);
    }
    // Shares its branch with default, so a type value outside the enum is looked up as an input.
    case SOURCE_INPUT_CHANNEL:
    default: {
        const cInputChannelBackend* input = mManager.inputChannelBackend(mChannel);
        if (!input) {
            TRACE_ERR("Source Input Channel invalid (%d)", mChannel);
            return QString();
        }
        // A left half stands for its pair: channel 4 gives "5/6", a mono channel 4 gives "5".
        const QString number = input->IsStereoLHS() ? QStringLiteral("%1/%2").arg(mChannel + 1).arg(mChannel + 2)
                                                    : QString::number(mChannel + 1);
        return number + QStringLiteral(": ") + input->name();
    }
    }
}

void cSourceSelectorSourceBackend::setNameFromNW(QString name)
{
    if (name == mName)
        return;
    mName = name;
    emit nameChanged();
}

void cSourceSelectorSourceBackend::setColourIndexFromNW(int colourIndex)
{
    if (colourIndex == mColourIndex)
        return;
    mColourIndex = colourIndex;
    emit colourIndexChanged();
}

void cSourceSelectorSourceBackend::setChannel(eSourceSelectorChannelTypes ChannelType, int Channel)
{
    // Type and number are both set before the one signal, so that a listener reading channelName
    // never sees the new type with the old number. There is no equality check: every call signals.
    mChannelType = ChannelType;
    mChannel = Channel;
    emit channelChanged();
}

cGridSelectionTabsBackend* cSourceSelectorSourceBackend::createSourceSelectGrid()
{
    // Tells whether some place of the selector already holds the channel. The grids pass the
    // opposite as the third item argument; without a selector no channel counts as held.
    const auto isSource = [this](eSourceSelectorChannelTypes type, int number) {
        if (!mSelector)
            return false;
        return type == SOURCE_INPUT_CHANNEL ? mSelector->InputPresentInSources(number)
                                            : mSelector->GroupPresentInSources(number);
    };
    if (mChannelType == SOURCE_PRESET_CHANNEL)
        return mManager.createSceneGridSelection(QStringLiteral("Select Preset for Source ") + mName, this,
                                                 PRESET_GRID, mChannel, false, false, true, false);
    if (mChannelType == SOURCE_GROUP_CHANNEL) {
        auto* tabs = new cGridSelectionTabsBackend(nullptr, GROUP_GRID, cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
                                                   QStringLiteral("Select Control Group for Source ") + mName, this, 0,
                                                   QString(), false, -1, -1, 200, 100);
        cGridSelectionBackend* grid = tabs->AddGrid(QStringLiteral("Control Groups"), 8, 74, 25, QString(), true);
        for (int g = 0; g < cGroupBackend::GROUPS; ++g)
            grid->AddItem(QString::number(g + 1), false, !isSource(SOURCE_GROUP_CHANNEL, g), g == mChannel, true, g,
                          0, 10);
        return tabs;
    }
    auto* tabs = new cGridSelectionTabsBackend(nullptr, INPUT_GRID, cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
                                               QStringLiteral("Select Channel for Source ") + mName, this, 0,
                                               QString(), false, -1, -1, 200, 100);
    cGridSelectionBackend* grid = tabs->AddGrid(QStringLiteral("Inputs"), 8, 100, 30, QString(), true);
    for (int n = 0; n < cGroupBackend::INPUTS; ++n) {
        const cInputChannelBackend* input = mManager.inputChannelBackend(n);
        // A right half still gets an item, blank, so that the item's position stays equal to the
        // input number.
        if (input && input->IsStereoRHS()) {
            grid->AddItem(QString(), false, false, false, false, n, 0, 10);
            continue;
        }
        const bool left = input && input->IsStereoLHS();
        const QString number = left ? QStringLiteral("%1/%2").arg(n + 1).arg(n + 2) : QString::number(n + 1);
        const QString text = number + QStringLiteral(": ") + (input ? input->name() : QString());
        grid->AddItem(text, false, !isSource(SOURCE_INPUT_CHANNEL, n), n == mChannel, true, n, 0, 10);
    }
    return tabs;
}

void cSourceSelectorSourceBackend::gridItemChosen(int GridType, int Param1, int)
{
    // Reverses the grid types given to the pop-ups; whatever is neither input nor group counts as
    // a preset.
    const eSourceSelectorChannelTypes type = GridType == INPUT_GRID   ? SOURCE_INPUT_CHANNEL
                                             : GridType == GROUP_GRID ? SOURCE_GROUP_CHANNEL
                                                                      : SOURCE_PRESET_CHANNEL;
    if (mSelector)
        mSelector->setSourceChannel(mIndex, type, Param1);
}
