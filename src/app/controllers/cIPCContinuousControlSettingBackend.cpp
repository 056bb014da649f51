#include "controllers/cIPCContinuousControlSettingBackend.h"

#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "controllers/cIPCUnitManager.h"
#include "routing/cGroupBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"

// ------------------------------------------------------------------- drivers

cSettingBackendAudioRangeMinDriver::cSettingBackendAudioRangeMinDriver(cIPCContinuousControlSettingBackend* editor)
    : cAdaptingCCDriver(editor, cIPCContinuousControlSettingBackend::AUDIO_RANGE_LIMIT_MIN,
                        cIPCContinuousControlSettingBackend::AUDIO_RANGE_LIMIT_MAX, false),
      mEditor(editor)
{
    connect(editor, &cIPCContinuousControlSettingBackend::audioRangeMinChanged, this,
            &cAdaptingCCDriver::networkValueChanged);
}

int cSettingBackendAudioRangeMinDriver::ReadNetworkValue() const
{
    return mEditor->audioRangeMin();
}

void cSettingBackendAudioRangeMinDriver::WriteNetworkValue(int value)
{
    mEditor->setAudioRangeMin(value);
}

cSettingBackendAudioRangeMaxDriver::cSettingBackendAudioRangeMaxDriver(cIPCContinuousControlSettingBackend* editor)
    : cAdaptingCCDriver(editor, cIPCContinuousControlSettingBackend::AUDIO_RANGE_LIMIT_MIN,
                        cIPCContinuousControlSettingBackend::AUDIO_RANGE_LIMIT_MAX, false),
      mEditor(editor)
{
    connect(editor, &cIPCContinuousControlSettingBackend::audioRangeMaxChanged, this,
            &cAdaptingCCDriver::networkValueChanged);
}

int cSettingBackendAudioRangeMaxDriver::ReadNetworkValue() const
{
    return mEditor->audioRangeMax();
}

void cSettingBackendAudioRangeMaxDriver::WriteNetworkValue(int value)
{
    mEditor->setAudioRangeMax(value);
}

// -------------------------------------------------------------------- editor

cIPCContinuousControlSettingBackend::cIPCContinuousControlSettingBackend(cSystemManager& manager,
                                                                         cIPCUnitManager& unitManager)
    : QObject(nullptr), mManager(manager), mUnitManager(unitManager)
{
    mAudioRangeMinDriver = new cSettingBackendAudioRangeMinDriver(this);
    mAudioRangeMaxDriver = new cSettingBackendAudioRangeMaxDriver(this);
}

void cIPCContinuousControlSettingBackend::ClearRows()
{
    mUsesInputChannel = mUsesZoneChannel = mUsesZoneFromChannel = mUsesZoneToChannel = false;
    mUsesGroupChannel = mUsesAudioLevels = mUsesSceneRange = false;
    mMaxInputChannel = mMaxZoneChannel = mMaxGroupChannel = mMaxScene = 0;
    mAudioRangeLimitMin = AUDIO_RANGE_LIMIT_MIN;
    mAudioRangeLimitMax = AUDIO_RANGE_LIMIT_MAX;
}

void cIPCContinuousControlSettingBackend::ResetValues()
{
    mInputChannel = mZoneChannel = mZoneFromChannel = mZoneToChannel = mGroupChannel = 0;
    mSceneIndexLow = mSceneIndexHigh = 0;
    mAudioTaper = mMinusInfMin = mShowValuesOnDisplay = false;
    mAudioRangeMin = mAudioRangeMax = 0;
}

void cIPCContinuousControlSettingBackend::SetRows(int function)
{
    switch (function) {
    case CC_INPUT_LEVEL:
        mUsesInputChannel = mUsesAudioLevels = true;
        mMaxInputChannel = NUMBER_OF_INPUTS;
        break;
    case CC_ZONE_OUTPUT_LEVEL:
        mUsesZoneChannel = mUsesAudioLevels = true;
        mMaxZoneChannel = mManager.numberOfZones();
        break;
    case CC_ZONE_SOURCE_SELECT:
        mUsesZoneChannel = true;
        mMaxZoneChannel = mManager.numberOfZones();
        break;
    case CC_PRESET_SELECT:
        mUsesSceneRange = true;
        mMaxScene = NUMBER_OF_SCENES;
        break;
    case CC_CONTROL_GROUP_LEVEL:
        mUsesGroupChannel = mUsesAudioLevels = true;
        mMaxGroupChannel = NUMBER_OF_GROUPS;
        break;
    case CC_INPUT_XP:
        mUsesInputChannel = mUsesZoneChannel = mUsesAudioLevels = true;
        break;
    case CC_ZONE_XP:
        mUsesZoneFromChannel = mUsesZoneToChannel = mUsesAudioLevels = true;
        break;
    default:
        break;
    }
}

void cIPCContinuousControlSettingBackend::EmitAll()
{
    emit coreChanged();
    emit functionIndexChanged();
    emit inputChannelChanged();
    emit zoneChannelChanged();
    emit zoneFromChannelChanged();
    emit zoneToChannelChanged();
    emit groupChannelChanged();
    emit sceneIndexLowChanged();
    emit sceneIndexHighChanged();
    emit audioTaperChanged();
    emit minusInfMinChanged();
    emit audioRangeMinChanged();
    emit audioRangeMaxChanged();
    emit showValuesOnDisplayChanged();
}

void cIPCContinuousControlSettingBackend::setFromContinuousControlSetting(
    int ccIndex, int ccLocation, const cIPCtlrContinuousControllerSetting& setting)
{
    // The upper rotary of a strip (location 0) selects; the others set levels.
    if (ccLocation == 0)
        mAvailableFunctions = {CC_UNUSED, CC_ZONE_SOURCE_SELECT, CC_PRESET_SELECT};
    else
        mAvailableFunctions = {CC_UNUSED, CC_INPUT_LEVEL, CC_ZONE_OUTPUT_LEVEL, CC_CONTROL_GROUP_LEVEL, CC_INPUT_XP,
                               CC_ZONE_XP};
    mCCIndex = ccIndex;
    mCCLocation = ccLocation;
    mFunctionIndex = setting.mFunction;
    ClearRows();
    ResetValues();
    SetRows(mFunctionIndex);
    const bool levels = mUsesAudioLevels;
    switch (mFunctionIndex) {
    case CC_INPUT_LEVEL:
        mInputChannel = setting.mFirstChannel;
        break;
    case CC_ZONE_OUTPUT_LEVEL:
        mZoneChannel = setting.mFirstChannel;
        break;
    case CC_ZONE_SOURCE_SELECT:
        mZoneChannel = setting.mSourceSelectZone;
        break;
    case CC_PRESET_SELECT:
        mSceneIndexLow = setting.mRangeLow / SCENE_RANGE_FACTOR;
        mSceneIndexHigh = setting.mRangeHigh / SCENE_RANGE_FACTOR;
        break;
    case CC_CONTROL_GROUP_LEVEL:
        mGroupChannel = setting.mFirstChannel;
        break;
    case CC_INPUT_XP:
        mInputChannel = setting.mFirstChannel;
        mZoneChannel = setting.mSecondChannel;
        break;
    case CC_ZONE_XP:
        mZoneFromChannel = setting.mFirstChannel;
        mZoneToChannel = setting.mSecondChannel;
        break;
    default:
        break;
    }
    if (levels) {
        mAudioRangeMin = setting.mRangeLow;
        mAudioRangeMax = setting.mRangeHigh;
        mAudioTaper = setting.mAudioTaper;
        mMinusInfMin = setting.mMinusInfinity;
        mShowValuesOnDisplay = setting.mShowValues;
    }
    EmitAll();
}

void cIPCContinuousControlSettingBackend::disable()
{
    mAvailableFunctions.clear();
    mCCIndex = -1;
    mCCLocation = -1;
    mFunctionIndex = 0;
    ClearRows();
    ResetValues();
    EmitAll();
}

cIPCtlrContinuousControllerSetting cIPCContinuousControlSettingBackend::ToSetting() const
{
    cIPCtlrContinuousControllerSetting setting;
    const auto byte = [](int v) { return static_cast<UBYTE>(v); };
    const auto word = [](int v) { return static_cast<UWORD>(v); };
    UBYTE first = 0;
    UBYTE second = 0;
    switch (mFunctionIndex) {
    case CC_INPUT_LEVEL:
        first = byte(mInputChannel);
        break;
    case CC_ZONE_OUTPUT_LEVEL:
        first = byte(mZoneChannel);
        break;
    case CC_CONTROL_GROUP_LEVEL:
        first = byte(mGroupChannel);
        break;
    case CC_INPUT_XP:
        first = byte(mInputChannel);
        second = byte(mZoneChannel);
        break;
    case CC_ZONE_XP:
        first = byte(mZoneFromChannel);
        second = byte(mZoneToChannel);
        break;
    case CC_ZONE_SOURCE_SELECT:
        setting.mFunction = CC_ZONE_SOURCE_SELECT;
        setting.mSourceSelectZone = byte(mZoneChannel);
        return setting;
    case CC_PRESET_SELECT:
        setting.mFunction = CC_PRESET_SELECT;
        setting.mRangeLow = word(mSceneIndexLow * SCENE_RANGE_FACTOR);
        setting.mRangeHigh = word(mSceneIndexHigh * SCENE_RANGE_FACTOR);
        return setting;
    default:
        // Unused, or a code without meaning: a default record.
        return setting;
    }
    setting.mFunction = static_cast<eIPCtlrContinuousControllerFunction>(mFunctionIndex);
    setting.mFirstChannel = first;
    setting.mSecondChannel = second;
    setting.mRangeLow = word(mAudioRangeMin);
    setting.mRangeHigh = word(mAudioRangeMax);
    setting.mMinusInfinity = mMinusInfMin;
    setting.mAudioTaper = mAudioTaper;
    setting.mShowValues = mShowValuesOnDisplay;
    return setting;
}

void cIPCContinuousControlSettingBackend::Apply()
{
    mUnitManager.ApplyContinuousControlSettingBeingConfigured();
}

bool cIPCContinuousControlSettingBackend::SetInt(int& member, int value,
                                                 void (cIPCContinuousControlSettingBackend::*signal)())
{
    if (member == value)
        return false;
    member = value;
    emit(this->*signal)();
    Apply();
    return true;
}

bool cIPCContinuousControlSettingBackend::SetBool(bool& member, bool value,
                                                  void (cIPCContinuousControlSettingBackend::*signal)())
{
    if (member == value)
        return false;
    member = value;
    emit(this->*signal)();
    Apply();
    return true;
}

void cIPCContinuousControlSettingBackend::setFunctionIndex(int value)
{
    if (value == mFunctionIndex)
        return;
    // Every choice starts from the same defaults; nothing carries over.
    mFunctionIndex = value;
    ClearRows();
    ResetValues();
    mAudioTaper = true;
    mAudioRangeMin = AUDIO_RANGE_LIMIT_MIN;
    mAudioRangeMax = AUDIO_RANGE_LIMIT_MAX;
    SetRows(value);
    EmitAll();
    Apply();
}

void cIPCContinuousControlSettingBackend::setInputChannel(int value)
{
    SetInt(mInputChannel, value, &cIPCContinuousControlSettingBackend::inputChannelChanged);
}

void cIPCContinuousControlSettingBackend::setZoneChannel(int value)
{
    SetInt(mZoneChannel, value, &cIPCContinuousControlSettingBackend::zoneChannelChanged);
}

void cIPCContinuousControlSettingBackend::setZoneFromChannel(int value)
{
    SetInt(mZoneFromChannel, value, &cIPCContinuousControlSettingBackend::zoneFromChannelChanged);
}

void cIPCContinuousControlSettingBackend::setZoneToChannel(int value)
{
    SetInt(mZoneToChannel, value, &cIPCContinuousControlSettingBackend::zoneToChannelChanged);
}

void cIPCContinuousControlSettingBackend::setGroupChannel(int value)
{
    SetInt(mGroupChannel, value, &cIPCContinuousControlSettingBackend::groupChannelChanged);
}

void cIPCContinuousControlSettingBackend::KeepRangeAfterLow()
{
    int high = mSceneIndexHigh;
    if (high < mSceneIndexLow)
        high = mSceneIndexLow;
    else if (high > mSceneIndexLow + MAX_SCENES_IN_RANGE - 1)
        high = mSceneIndexLow + MAX_SCENES_IN_RANGE - 1;
    if (high != mSceneIndexHigh) {
        mSceneIndexHigh = high;
        emit sceneIndexHighChanged();
    }
}

void cIPCContinuousControlSettingBackend::KeepRangeAfterHigh()
{
    int low = mSceneIndexLow;
    if (low > mSceneIndexHigh)
        low = mSceneIndexHigh;
    else if (low < mSceneIndexHigh - (MAX_SCENES_IN_RANGE - 1))
        low = mSceneIndexHigh - (MAX_SCENES_IN_RANGE - 1);
    if (low != mSceneIndexLow) {
        mSceneIndexLow = low;
        emit sceneIndexLowChanged();
    }
}

void cIPCContinuousControlSettingBackend::setSceneIndexLow(int value)
{
    if (value == mSceneIndexLow)
        return;
    mSceneIndexLow = value;
    emit sceneIndexLowChanged();
    KeepRangeAfterLow();
    Apply();
}

void cIPCContinuousControlSettingBackend::setSceneIndexHigh(int value)
{
    if (value == mSceneIndexHigh)
        return;
    mSceneIndexHigh = value;
    emit sceneIndexHighChanged();
    KeepRangeAfterHigh();
    Apply();
}

void cIPCContinuousControlSettingBackend::setAudioTaper(bool value)
{
    SetBool(mAudioTaper, value, &cIPCContinuousControlSettingBackend::audioTaperChanged);
}

void cIPCContinuousControlSettingBackend::setMinusInfMin(bool value)
{
    SetBool(mMinusInfMin, value, &cIPCContinuousControlSettingBackend::minusInfMinChanged);
}

void cIPCContinuousControlSettingBackend::setAudioRangeMin(int value)
{
    SetInt(mAudioRangeMin, value, &cIPCContinuousControlSettingBackend::audioRangeMinChanged);
}

void cIPCContinuousControlSettingBackend::setAudioRangeMax(int value)
{
    SetInt(mAudioRangeMax, value, &cIPCContinuousControlSettingBackend::audioRangeMaxChanged);
}

void cIPCContinuousControlSettingBackend::setShowValuesOnDisplay(bool value)
{
    SetBool(mShowValuesOnDisplay, value, &cIPCContinuousControlSettingBackend::showValuesOnDisplayChanged);
}

QString cIPCContinuousControlSettingBackend::functionLabelForFunctionType(int function) const
{
    static const char* const LABELS[CC_NUMBER_OF_FUNCTIONS] = {
        "Unused",        "Input Level",         "Zone Output Level", "Zone Source Select",
        "Preset Select", "Control Group Level", "Input XP",          "Zone XP"};
    if (function < 0 || function >= CC_NUMBER_OF_FUNCTIONS)
        return QStringLiteral("Unknown function type");
    return QString::fromLatin1(LABELS[function]);
}

cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::CreateChannelGrid(int gridId, const QString& title,
                                                                                  const QString& page, bool zones,
                                                                                  int highlighted)
{
    auto* tabs = new cGridSelectionTabsBackend(nullptr, gridId, cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
                                               title, this, 0, QString(), false, -1, -1, 200, 100);
    cGridSelectionBackend* grid = tabs->AddGrid(page, 8, 100, 30, QString(), true);
    const int count = zones ? mManager.numberOfZones() : NUMBER_OF_INPUTS;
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
        if (right) {
            grid->AddItem(QString(), false, true, false, false, n, 0, 10);
            continue;
        }
        const QString number = left ? QStringLiteral("%1/%2: ").arg(n + 1).arg(n + 2)
                                    : QString::number(n + 1) + QStringLiteral(": ");
        grid->AddItem(number + name, false, true, n == highlighted, true, n, 0, 10);
    }
    return tabs;
}

cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::createInputChannelGridSelection()
{
    return CreateChannelGrid(INPUT_GRID, QStringLiteral("Select input channel"), QStringLiteral("Inputs"), false,
                             mInputChannel);
}

cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::createZoneChannelGridSelection(int GridType)
{
    const int current =
        GridType == ZONE_FROM_GRID ? mZoneFromChannel : (GridType == ZONE_TO_GRID ? mZoneToChannel : mZoneChannel);
    return CreateChannelGrid(GridType, QStringLiteral("Select zone channel"), QStringLiteral("Zones"), true, current);
}

cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::createZoneFromChannelGridSelection()
{
    return createZoneChannelGridSelection(ZONE_FROM_GRID);
}

cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::createZoneToChannelGridSelection()
{
    return createZoneChannelGridSelection(ZONE_TO_GRID);
}

cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::createGroupChannelGridSelection()
{
    auto* tabs = new cGridSelectionTabsBackend(nullptr, GROUP_GRID, cGridSelectionTabsBackend::GRID_SELECTION_SINGLE,
                                               QStringLiteral("Select Control Group"), this, 0, QString(), false, -1,
                                               -1, 200, 100);
    cGridSelectionBackend* grid = tabs->AddGrid(QStringLiteral("Control Groups"), 8, 100, 30, QString(), true);
    for (int g = 0; g < NUMBER_OF_GROUPS; ++g) {
        const cGroupBackend* group = mManager.groupBackend(g);
        const QString text = QString::number(g + 1) + QStringLiteral(": ") + (group ? group->name() : QString());
        grid->AddItem(text, false, true, g == mGroupChannel, true, g, 0, 10);
    }
    return tabs;
}

cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::createSceneLowGridSelection()
{
    return mManager.createSceneGridSelection(QStringLiteral("Select Preset"), this, SCENE_LOW_GRID, mSceneIndexLow,
                                             false, false, true, false);
}

cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::createSceneHighGridSelection()
{
    return mManager.createSceneGridSelection(QStringLiteral("Select Preset"), this, SCENE_HIGH_GRID,
                                             mSceneIndexHigh, false, false, true, false);
}

void cIPCContinuousControlSettingBackend::gridItemChosen(int GridType, int Param1, int)
{
    switch (GridType) {
    case INPUT_GRID:
        setInputChannel(Param1);
        break;
    case ZONE_GRID:
        setZoneChannel(Param1);
        break;
    case GROUP_GRID:
        setGroupChannel(Param1);
        break;
    case SCENE_LOW_GRID:
        setSceneIndexLow(Param1);
        break;
    case SCENE_HIGH_GRID:
        setSceneIndexHigh(Param1);
        break;
    case ZONE_FROM_GRID:
        setZoneFromChannel(Param1);
        break;
    case ZONE_TO_GRID:
        setZoneToChannel(Param1);
        break;
    default:
        break;
    }
}
