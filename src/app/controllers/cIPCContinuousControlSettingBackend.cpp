/*
 * Holds the values of one rotary or fader setting and converts them from and to the record.
 * Loading clears the rows and values, switches on the rows the function uses, fills the fields
 * from the record and signals the page, without calling Apply. Edits go the other way: a setter
 * changes its field, signals it and calls Apply, after which ToSetting can build the record from
 * the fields. SetRows, the loading switch and ToSetting each branch on the function code, so a new
 * function has to be added to all three.
 */
#include "controllers/cIPCContinuousControlSettingBackend.h"

#include "controllers/cIPCUnitManager.h"
#include "shell/cSystemManager.h"

namespace {
// The base class indexes this table with the function code, so the position of a label is its
// code.
const char* const CC_FUNCTION_LABELS[CC_NUMBER_OF_FUNCTIONS] = {
    "Unused",        "Input Level",         "Zone Output Level", "Zone Source Select",
    "Preset Select", "Control Group Level", "Input XP",          "Zone XP"};
} // namespace

// The two grid ids let the base class tell the zone-from and zone-to pop-ups from the plain zone
// one.
cIPCContinuousControlSettingBackend::cIPCContinuousControlSettingBackend(cSystemManager& manager,
                                                                         cIPCUnitManager& unitManager)
    : cIPCControlSettingBackendBase(manager, unitManager,
                                    {CC_FUNCTION_LABELS, CC_NUMBER_OF_FUNCTIONS, ZONE_FROM_GRID, ZONE_TO_GRID})
{
    using E = cIPCContinuousControlSettingBackend;
    // Each driver is given the limits together with the getter, setter and change signal of one
    // end of the range, so it works through the same accessors as the page.
    mAudioRangeMinDriver = new cSettingBackendValueDriver(this, AUDIO_RANGE_LIMIT_MIN, AUDIO_RANGE_LIMIT_MAX,
                                                          &E::audioRangeMin, &E::setAudioRangeMin,
                                                          &E::audioRangeMinChanged);
    mAudioRangeMaxDriver = new cSettingBackendValueDriver(this, AUDIO_RANGE_LIMIT_MIN, AUDIO_RANGE_LIMIT_MAX,
                                                          &E::audioRangeMax, &E::setAudioRangeMax,
                                                          &E::audioRangeMaxChanged);
}

// SetRows only switches things on, so this has to run before it; otherwise rows of the previous
// function would stay visible.
void cIPCContinuousControlSettingBackend::ClearRows()
{
    cIPCControlSettingBackendBase::ClearRows();
    mUsesAudioLevels = mUsesSceneRange = false;
    mAudioRangeLimitMin = AUDIO_RANGE_LIMIT_MIN;
    mAudioRangeLimitMax = AUDIO_RANGE_LIMIT_MAX;
}

// Leaves both ends of the audio range at 0, which is below AUDIO_RANGE_LIMIT_MIN. The caller has
// to fill them in when the function uses levels.
void cIPCContinuousControlSettingBackend::ResetValues()
{
    cIPCControlSettingBackendBase::ResetValues();
    mSceneIndexLow = mSceneIndexHigh = 0;
    mAudioTaper = mShowValuesOnDisplay = false;
    mAudioRangeMin = mAudioRangeMax = 0;
}

// Expects cleared rows. An unknown code, like the unused one, switches nothing on.
// mUsesAudioLevels set here also decides whether loading reads the level fields of the record.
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

void cIPCContinuousControlSettingBackend::EmitValues()
{
    emit sceneIndexLowChanged();
    emit sceneIndexHighChanged();
    emit audioTaperChanged();
    // This signal belongs to the base class, but its EmitAll does not send it, so it is sent here.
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
    mControlIndex = ccIndex;
    mControlLocation = ccLocation;
    mFunctionIndex = setting.mFunction;
    // Rows and values are cleared before the new ones are set, so nothing of the control loaded
    // before shows through. Fields are assigned directly, because setters such as setSceneIndexLow
    // call Apply and would send the loaded record back.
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
        // The same two record fields hold scenes here and gain values for the level functions. A
        // stored 700 becomes scene index 7; the division drops any remainder, so 750 gives 7 as
        // well.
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
    // For the other functions these fields keep the values from ResetValues, whatever the record
    // holds.
    if (levels) {
        mAudioRangeMin = setting.mRangeLow;
        mAudioRangeMax = setting.mRangeHigh;
        mAudioTaper = setting.mAudioTaper;
        mMinusInfMin = setting.mMinusInfinity;
        mShowValuesOnDisplay = setting.mShowValues;
    }
    EmitAll();
}

// The reverse of setFromContinuousControlSetting: each function must write the record fields that
// loading reads for it. Values are narrowed by plain casts without a range check, so the fields
// must already fit.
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
    // The zone goes into mSourceSelectZone, not mFirstChannel. This case and the preset one return
    // early, so the level fields keep the record's defaults.
    case CC_ZONE_SOURCE_SELECT:
        setting.mFunction = CC_ZONE_SOURCE_SELECT;
        setting.mSourceSelectZone = byte(mZoneChannel);
        return setting;
    case CC_PRESET_SELECT:
        setting.mFunction = CC_PRESET_SELECT;
        // Scene indexes 4 and 23 are stored as 400 and 2300, and loading divides them back to 4
        // and 23.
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

// Passes no values along, so a setter must have finished updating the fields before it calls this.
void cIPCContinuousControlSettingBackend::Apply()
{
    mUnitManager.ApplyContinuousControlSettingBeingConfigured();
}

// Choosing the current function again does nothing, so its values are kept. Otherwise all fields
// are assigned directly and Apply runs once at the end, which hands over one complete setting
// rather than several half-changed ones.
void cIPCContinuousControlSettingBackend::setFunctionIndex(int value)
{
    if (value == mFunctionIndex)
        return;
    mFunctionIndex = value;
    ClearRows();
    ResetValues();
    // Must follow ResetValues, which clears these three. The defaults are the full range with the
    // taper on; for functions without levels ToSetting leaves them out.
    mAudioTaper = true;
    mAudioRangeMin = AUDIO_RANGE_LIMIT_MIN;
    mAudioRangeMax = AUDIO_RANGE_LIMIT_MAX;
    SetRows(value);
    EmitAll();
    Apply();
}

// Moves the high end so that it is not below the low one and the range spans at most 20 scenes.
// With low at 10, a high of 5 becomes 10 and a high of 40 becomes 29, since 10 to 29 is 20 scenes.
void cIPCContinuousControlSettingBackend::KeepRangeAfterLow()
{
    int high = mSceneIndexHigh;
    if (high < mSceneIndexLow)
        high = mSceneIndexLow;
    else if (high > mSceneIndexLow + MAX_SCENES_IN_RANGE - 1)
        high = mSceneIndexLow + MAX_SCENES_IN_RANGE - 1;
    // Assigned directly: going through setSceneIndexHigh would run the opposite rule and call
    // Apply a second time.
    if (high != mSceneIndexHigh) {
        mSceneIndexHigh = high;
        emit sceneIndexHighChanged();
    }
}

// The mirror case, where the low end gives way. With high at 30, a low of 5 becomes 11 and a low
// of 35 becomes 30. For a high below 19 the lower bound is negative, so a low of 0 stays.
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
    // Runs before Apply, so the record is built from a range that already keeps the rule.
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
    SetValue(mAudioTaper, value, &cIPCContinuousControlSettingBackend::audioTaperChanged);
}

void cIPCContinuousControlSettingBackend::setAudioRangeMin(int value)
{
    SetValue(mAudioRangeMin, value, &cIPCContinuousControlSettingBackend::audioRangeMinChanged);
}

void cIPCContinuousControlSettingBackend::setAudioRangeMax(int value)
{
    SetValue(mAudioRangeMax, value, &cIPCContinuousControlSettingBackend::audioRangeMaxChanged);
}

void cIPCContinuousControlSettingBackend::setShowValuesOnDisplay(bool value)
{
    SetValue(mShowValuesOnDisplay, value, &cIPCContinuousControlSettingBackend::showValuesOnDisplayChanged);
}

// Both scene pop-ups carry the same title; the grid id alone tells OtherGridChosen which end was
// picked.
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

// Gets the choices whose grid id the base class does not know. Using the setters keeps the range
// rule and Apply in force; other ids are ignored.
void cIPCContinuousControlSettingBackend::OtherGridChosen(int gridType, int value)
{
    if (gridType == SCENE_LOW_GRID)
        setSceneIndexLow(value);
    else if (gridType == SCENE_HIGH_GRID)
        setSceneIndexHigh(value);
}
