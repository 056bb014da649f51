/*
 * Holds the editable form of one soft control's setting: a function code, the parameters for that
 * function, and flags saying which parameter rows apply. setFromSoftControlSetting clears the old
 * rows and values, turns on the rows of the stored function and unpacks its data; ToSetting packs
 * the same fields back, so the two must stay mirror images. A new function, MIDI string or set of
 * paging zones ends in Apply, which hands the editor to the unit manager. The function code
 * decides the rows, the defaults and the data used, and several tests depend on the numeric order
 * of the codes.
 */
#include "controllers/cIPCSoftControlSettingBackend.h"

#include "TBNetTrace.h"
#include "audio/cAudioPlaybackBackend.h"
#include "controllers/cIPCUnitManager.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"

namespace {
using nSystemManagerControllers::eControllerType;
using F = cSoftControlSetting;

bool IsMute(int function)
{
    return F::IsMuteFunction(function);
}

bool IsLevel(int function)
{
    return F::IsLevelFunction(function);
}

// Both GPIO types count as one here: neither is offered Layer Change, and a press mute loaded from
// either gets no invert row.
bool IsGPIOType(eControllerType type)
{
    return type == nSystemManagerControllers::WC_GPIO_TYPE || type == nSystemManagerControllers::INTERNAL_GPIO_TYPE;
}

// The mute and level functions in the order every list offers them.
QList<int> CommonFunctions()
{
    QList<int> list{F::UNUSED, F::INPUT_MUTE, F::ZONE_MUTE, F::CONTROL_GROUP_MUTE, F::IP_XP_MUTE, F::ZONE_XP_MUTE};
    // Walks the codes by number, so the level functions must stay contiguous from IP_LEVEL_UP to
    // ZONE_XP_DOWN; a code inserted between them would be offered in every list built from this
    // one.
    for (int f = F::IP_LEVEL_UP; f <= F::ZONE_XP_DOWN; ++f)
        list.append(f);
    return list;
}

// Position in the table is the function code, so a new code needs its label at the same place. The
// array size is fixed by NUMBER_OF_FUNCTIONS: an extra label fails to compile, but a forgotten one
// leaves a null pointer at the end.
const char* const SOFT_CONTROL_FUNCTION_LABELS[F::NUMBER_OF_FUNCTIONS] = {
    "Unused",          "Input Mute",          "Zone Mute",
    "Preset Recall",   "External Control",    "Layer Change",
    "Audio Playback",  "Control Group Mute",  "Level Sensing",
    "Ip XP Mute",      "Zone XP Mute",        "I/P Level Up",
    "I/P Level Down",  "Zone Level Up",       "Zone Level Down",
    "Control Group Level Up", "Control Group Level Down", "I/P XP Up",
    "I/P XP Down",     "Zone XP Up",          "Zone XP Down",
    "Paging"};
} // namespace

// -------------------------------------------------------------------- editor

cIPCSoftControlSettingBackend::cIPCSoftControlSettingBackend(cSystemManager& manager, cIPCUnitManager& unitManager)
    : cIPCControlSettingBackendBase(
          manager, unitManager, {SOFT_CONTROL_FUNCTION_LABELS, F::NUMBER_OF_FUNCTIONS, ZONE_FROM_GRID, ZONE_TO_GRID})
{
    using E = cIPCSoftControlSettingBackend;
    // The list gets its full length here and keeps it: the paging helpers below index it up to
    // NUMBER_OF_PAGING_ZONES without a size check, and only ever overwrite entries.
    for (int z = 0; z < NUMBER_OF_PAGING_ZONES; ++z)
        mPagingZones.append(false);
    // Each value driver is tied to one field by its range, getter, setter and change signal, and
    // has this editor as its parent. A field whose limits change needs the same change here.
    mLevelSensingOnDriver = new cSettingBackendValueDriver(this, LEVEL_SENSING_LIMIT_MIN, LEVEL_SENSING_LIMIT_MAX,
                                                           &E::levelSensingOn, &E::setLevelSensingOn,
                                                           &E::levelSensingOnChanged);
    mLevelSensingOffDriver = new cSettingBackendValueDriver(this, LEVEL_SENSING_LIMIT_MIN, LEVEL_SENSING_LIMIT_MAX,
                                                            &E::levelSensingOff, &E::setLevelSensingOff,
                                                            &E::levelSensingOffChanged);
    mLevelSensingHoldDriver = new cSettingBackendValueDriver(this, 0, LEVEL_SENSING_HOLD_MAX, &E::levelSensingHold,
                                                             &E::setLevelSensingHold, &E::levelSensingHoldChanged);
    mLevelRangeMinDriver = new cSettingBackendValueDriver(this, LEVEL_RANGE_LIMIT_MIN, LEVEL_RANGE_LIMIT_MAX,
                                                          &E::levelRangeMin, &E::setLevelRangeMin,
                                                          &E::levelRangeMinChanged);
    mLevelRangeMaxDriver = new cSettingBackendValueDriver(this, LEVEL_RANGE_LIMIT_MIN, LEVEL_RANGE_LIMIT_MAX,
                                                          &E::levelRangeMax, &E::setLevelRangeMax,
                                                          &E::levelRangeMaxChanged);
}

// The drivers are children and go with the editor.
cIPCSoftControlSettingBackend::~cIPCSoftControlSettingBackend() = default;

// Builds the choice list for one control of a strip. An LED can only follow a state, so it gets no
// level, external control or paging entries, and on a level sensing strip it gets nothing at all.
// Paging is offered for a press only, and not on a level sensing strip.
QList<int> cIPCSoftControlSettingBackend::FunctionsOffered(eControllerType type, eSoftControlType kind)
{
    QList<int> list;
    const bool gpio = IsGPIOType(type);
    const bool levelSensing = type == nSystemManagerControllers::LEVEL_SENSING_TYPE;
    if (kind == SOFT_CONTROL_LED) {
        if (levelSensing)
            return list;
        list = {F::UNUSED, F::INPUT_MUTE, F::ZONE_MUTE, F::CONTROL_GROUP_MUTE, F::IP_XP_MUTE, F::ZONE_XP_MUTE,
                F::PRESET_RECALL};
        if (!gpio)
            list.append(F::LAYER_CHANGE);
        list.append(F::AUDIO_PLAYBACK);
        list.append(F::LEVEL_SENSING);
        return list;
    }
    list = CommonFunctions();
    list.append(F::PRESET_RECALL);
    list.append(F::EXTERNAL_CONTROL);
    if (!gpio && !levelSensing)
        list.append(F::LAYER_CHANGE);
    list.append(F::AUDIO_PLAYBACK);
    if (kind == SOFT_CONTROL_PRESS && !levelSensing)
        list.append(F::PAGING);
    return list;
}

// Puts the fields back to neutral without emitting anything, so the caller has to announce them
// afterwards. The sensing thresholds start at opposite ends, on at the highest limit and off at
// the lowest. The level range goes to 0 here, unlike in setFunctionIndex, because a load
// overwrites it with the stored range when the function is a level one.
void cIPCSoftControlSettingBackend::ResetValues()
{
    cIPCControlSettingBackendBase::ResetValues();
    mMIDI.clear();
    mLayerIndex = 0;
    mSceneIndex = 0;
    mInvertMute = false;
    mAudioTrackIndex = 0;
    mAudioTrackMode = 0;
    mLevelSensingMeter = 1;
    mLevelSensingOn = LEVEL_SENSING_LIMIT_MAX;
    mLevelSensingOff = LEVEL_SENSING_LIMIT_MIN;
    mLevelSensingHold = 0;
    mMuteType = 0;
    mLevelRangeMin = 0;
    mLevelRangeMax = 0;
    ResetPagingZones();
}

// SetRows only ever turns rows on, so this has to run before it; otherwise the rows of the
// previous function would stay visible next to the new ones.
void cIPCSoftControlSettingBackend::ClearRows()
{
    cIPCControlSettingBackendBase::ClearRows();
    mUsesMIDI = mUsesLayer = mUsesScene = mUsesInvertMute = mUsesMuteType = mUsesAudioPlayer = false;
    mUsesLevelSensing = mUsesLevelRangeMin = mUsesLevelRangeMax = mUsesMinusInfMin = mUsesPagingZones = false;
    mMaxLayer = 0;
}

// Turns on the rows the function needs. The loading flag separates a stored setting being unpacked
// from a function just picked by the user, as the two know different things at this point.
void cIPCSoftControlSettingBackend::SetRows(int function, bool loading)
{
    switch (function) {
    case F::INPUT_MUTE:
        mUsesInputChannel = true;
        mMaxInputChannel = NUMBER_OF_INPUTS;
        break;
    case F::ZONE_MUTE:
        mUsesZoneChannel = true;
        mMaxZoneChannel = NumberOfZones();
        break;
    case F::CONTROL_GROUP_MUTE:
        mUsesGroupChannel = true;
        mMaxGroupChannel = NUMBER_OF_GROUPS;
        break;
    case F::IP_XP_MUTE:
        mUsesInputChannel = mUsesZoneChannel = true;
        mMaxInputChannel = NUMBER_OF_INPUTS;
        mMaxZoneChannel = NumberOfZones();
        break;
    case F::ZONE_XP_MUTE:
        mUsesZoneFromChannel = mUsesZoneToChannel = true;
        mMaxZoneChannel = NumberOfZones();
        break;
    case F::PRESET_RECALL:
        mUsesScene = true;
        mMaxScene = NUMBER_OF_SCENES;
        break;
    case F::EXTERNAL_CONTROL:
        mUsesMIDI = true;
        break;
    case F::LAYER_CHANGE:
        mUsesLayer = true;
        mMaxLayer = mUnitManager.totalLayers();
        break;
    case F::AUDIO_PLAYBACK:
        mUsesAudioPlayer = true;
        break;
    case F::LEVEL_SENSING:
        mUsesLevelSensing = true;
        // On a load the meter type is not known yet, so both channel limits are prepared and
        // setFromSoftControlSetting picks the input or zone row afterwards. On a fresh choice the
        // meter restarts at 1, an input position, so the input row can be turned on at once.
        if (loading) {
            mMaxInputChannel = NUMBER_OF_INPUTS;
            mMaxZoneChannel = NumberOfZones();
        } else {
            mUsesInputChannel = true;
        }
        break;
    case F::IP_LEVEL_UP:
    case F::IP_LEVEL_DOWN:
        mUsesInputChannel = true;
        break;
    case F::ZONE_LEVEL_UP:
    case F::ZONE_LEVEL_DOWN:
        mUsesZoneChannel = true;
        break;
    case F::CONTROL_GROUP_LEVEL_UP:
    case F::CONTROL_GROUP_LEVEL_DOWN:
        mUsesGroupChannel = true;
        break;
    case F::IP_XP_UP:
    case F::IP_XP_DOWN:
        mUsesInputChannel = mUsesZoneChannel = true;
        break;
    case F::ZONE_XP_UP:
    case F::ZONE_XP_DOWN:
        mUsesZoneFromChannel = mUsesZoneToChannel = true;
        break;
    case F::PAGING:
        mUsesInputChannel = mUsesPagingZones = true;
        mMaxInputChannel = NUMBER_OF_INPUTS;
        break;
    default:
        break;
    }
    if (IsMute(function)) {
        if (loading) {
            mUsesMuteType = !isLED();
            mUsesInvertMute = isLED() || (isPress() && !IsGPIOType(mSlotType));
        } else {
            mUsesMuteType = true;
            mUsesInvertMute = isPress() || isLED();
        }
    }
    // All level functions have a minimum, but only the Up ones have a maximum to climb to. By the
    // label table I/P Level Up is 11 and I/P Level Down is 12, so 11 % 2 == 1 shows the maximum
    // row and 12 does not. Any renumbering must keep Up odd and Down even.
    if (IsLevel(function)) {
        mUsesLevelRangeMin = true;
        mUsesMinusInfMin = true;
        // The Up codes are the odd ones.
        mUsesLevelRangeMax = (function % 2) == 1;
    }
}

// Emits every signal without comparing old and new values, since loading and changing the function
// write the members directly.
void cIPCSoftControlSettingBackend::EmitValues()
{
    emit midiChanged();
    emit layerIndexChanged();
    emit sceneIndexChanged();
    emit invertMuteChanged();
    emit audioTrackIndexChanged();
    emit audioTrackModeChanged();
    emit levelSensingOnChanged();
    emit levelSensingOffChanged();
    emit levelSensingHoldChanged();
    emit levelSensingMeterChanged();
    emit muteTypeChanged();
    emit minusInfMinChanged();
    emit levelRangeMinChanged();
    emit levelRangeMaxChanged();
}

// Loads a stored setting into the editor. Kind and slot type are stored first because the row
// choice depends on them, then rows and values are cleared before the function's own data is
// unpacked. Signals go out once at the end, when all fields agree, and Apply is not called, so
// loading does not send the setting back.
void cIPCSoftControlSettingBackend::setFromSoftControlSetting(eControllerType type, int switchIndex,
                                                              int switchLocation, eSoftControlType kind,
                                                              const cSoftControlSetting& setting, bool pressSetsLED)
{
    mKind = kind;
    mSlotType = type;
    // The flag has a meaning for a press only; for the other kinds it is forced to false whatever
    // the caller passes.
    mPressSetsLED = kind == SOFT_CONTROL_PRESS ? pressSetsLED : false;
    // FunctionsOffered returns an empty list for the LED of a level sensing strip, so in that case
    // the previous list is left standing instead of being emptied.
    if (!(kind == SOFT_CONTROL_LED && type == nSystemManagerControllers::LEVEL_SENSING_TYPE))
        mAvailableFunctions = FunctionsOffered(type, kind);
    mControlIndex = switchIndex;
    mControlLocation = switchLocation;
    const int function = setting.GetFunction();
    mFunctionIndex = function;
    ClearRows();
    ResetValues();
    SetRows(function, true);
    if (IsMute(function)) {
        const F::sMuteData mute = setting.GetMuteData();
        mMuteType = mute.mMuteType;
        mInvertMute = mute.mInvert;
        switch (function) {
        case F::INPUT_MUTE:
            mInputChannel = mute.mFirstChannel;
            break;
        case F::ZONE_MUTE:
            mZoneChannel = mute.mFirstChannel;
            break;
        case F::CONTROL_GROUP_MUTE:
            mGroupChannel = mute.mFirstChannel;
            break;
        case F::IP_XP_MUTE:
            mInputChannel = mute.mFirstChannel;
            mZoneChannel = mute.mSecondChannel;
            break;
        default: // zone XP
            mZoneFromChannel = mute.mFirstChannel;
            mZoneToChannel = mute.mSecondChannel;
            break;
        }
    } else if (IsLevel(function)) {
        // Fills the range and the channels from one structure. Which editor channel the first and
        // second numbers belong to depends on the function: for an XP level the first is the
        // source and the second the destination zone.
        const F::sLevelData level = setting.GetLevelData();
        mLevelRangeMin = level.mMinimum;
        mLevelRangeMax = level.mMaximum;
        mMinusInfMin = level.mMinusInfinity;
        switch (function) {
        case F::IP_LEVEL_UP:
        case F::IP_LEVEL_DOWN:
            mInputChannel = level.mFirstChannel;
            break;
        case F::ZONE_LEVEL_UP:
        case F::ZONE_LEVEL_DOWN:
            mZoneChannel = level.mFirstChannel;
            break;
        case F::CONTROL_GROUP_LEVEL_UP:
        case F::CONTROL_GROUP_LEVEL_DOWN:
            mGroupChannel = level.mFirstChannel;
            break;
        case F::IP_XP_UP:
        case F::IP_XP_DOWN:
            mInputChannel = level.mFirstChannel;
            mZoneChannel = level.mSecondChannel;
            break;
        default: // zone XP
            mZoneFromChannel = level.mFirstChannel;
            mZoneToChannel = level.mSecondChannel;
            break;
        }
    } else {
        switch (function) {
        case F::PRESET_RECALL:
            mSceneIndex = setting.GetSceneRecallData().mScene;
            break;
        case F::EXTERNAL_CONTROL: {
            const F::sSoftSwitchMIDIStringData midi = setting.GetSoftSwitchMIDIStringData();
            mMIDI = ConvertMIDIFromSetting(midi.mBytes, midi.mLength);
            break;
        }
        case F::LAYER_CHANGE:
            mLayerIndex = setting.GetLayerData().mLayer;
            break;
        case F::AUDIO_PLAYBACK: {
            const F::sAudioPlaybackData playback = setting.GetAudioPlaybackData();
            mAudioTrackIndex = playback.mTrack;
            // The setting keeps the track mode in its mChannel field; ToSetting writes it back to
            // the same place.
            mAudioTrackMode = playback.mChannel;
            break;
        }
        case F::LEVEL_SENSING: {
            const F::sLevelSensingData sensing = setting.GetLevelSensingData();
            mLevelSensingMeter = sensing.mMeterType;
            // Stored thresholds are signed, while the editor works with them shifted up by
            // LEVEL_SENSING_OFFSET. ToSetting has to undo exactly this shift.
            mLevelSensingOn = sensing.mOnThreshold + LEVEL_SENSING_OFFSET;
            mLevelSensingOff = sensing.mOffThreshold + LEVEL_SENSING_OFFSET;
            mLevelSensingHold = sensing.mHold;
            // Meter types up to 8 measure an input and those above 8 a zone, so the single stored
            // channel goes to one of two fields: type 8 with channel 3 sets mInputChannel, type 9
            // with channel 3 sets mZoneChannel. The matching row is turned on here because SetRows
            // left it open.
            if (mLevelSensingMeter > 8) {
                mUsesZoneChannel = true;
                mZoneChannel = sensing.mChannel;
            } else {
                mUsesInputChannel = true;
                mInputChannel = sensing.mChannel;
            }
            break;
        }
        case F::PAGING: {
            const F::sPagingData paging = setting.GetPagingData();
            mInputChannel = paging.mInput;
            SetPagingZones(paging.mZones);
            break;
        }
        default:
            break;
        }
    }
    EmitAll();
}

// Packs the fields of the current function into a new setting; values left over in fields of other
// functions are ignored. Unused, and any code without a case, gives the setting as its default
// constructor made it.
cSoftControlSetting cIPCSoftControlSettingBackend::ToSetting() const
{
    cSoftControlSetting setting;
    // The casts keep only the low 8 or 16 bits and do not clamp, so 300 would become 44 as a byte.
    // Values must be in range before they get here.
    const auto byte = [](int v) { return static_cast<UBYTE>(v); };
    const auto word = [](int v) { return static_cast<UWORD>(v); };
    const int function = mFunctionIndex;
    if (IsMute(function)) {
        // The empty braces matter: functions with one channel never write mSecondChannel, which
        // would otherwise be indeterminate in the stored setting.
        F::sMuteData mute{};
        mute.mMuteType = static_cast<F::eMuteType>(mMuteType);
        mute.mInvert = mInvertMute;
        switch (function) {
        case F::INPUT_MUTE:
            mute.mFirstChannel = byte(mInputChannel);
            break;
        case F::ZONE_MUTE:
            mute.mFirstChannel = byte(mZoneChannel);
            break;
        case F::CONTROL_GROUP_MUTE:
            mute.mFirstChannel = byte(mGroupChannel);
            break;
        case F::IP_XP_MUTE:
            mute.mFirstChannel = byte(mInputChannel);
            mute.mSecondChannel = byte(mZoneChannel);
            break;
        default: // zone XP
            mute.mFirstChannel = byte(mZoneFromChannel);
            mute.mSecondChannel = byte(mZoneToChannel);
            break;
        }
        setting.SetMuteData(static_cast<F::eSoftControlFunction>(function), mute);
        return setting;
    }
    if (IsLevel(function)) {
        F::sLevelData level{};
        level.mMaximum = word(mLevelRangeMax);
        level.mMinimum = word(mLevelRangeMin);
        level.mMinusInfinity = mMinusInfMin;
        switch (function) {
        case F::IP_LEVEL_UP:
        case F::IP_LEVEL_DOWN:
            level.mFirstChannel = byte(mInputChannel);
            break;
        case F::ZONE_LEVEL_UP:
        case F::ZONE_LEVEL_DOWN:
            level.mFirstChannel = byte(mZoneChannel);
            break;
        case F::CONTROL_GROUP_LEVEL_UP:
        case F::CONTROL_GROUP_LEVEL_DOWN:
            level.mFirstChannel = byte(mGroupChannel);
            break;
        case F::IP_XP_UP:
        case F::IP_XP_DOWN:
            level.mFirstChannel = byte(mInputChannel);
            level.mSecondChannel = byte(mZoneChannel);
            break;
        default: // zone XP
            level.mFirstChannel = byte(mZoneFromChannel);
            level.mSecondChannel = byte(mZoneToChannel);
            break;
        }
        setting.SetLevelData(static_cast<F::eSoftControlFunction>(function), level);
        return setting;
    }
    switch (function) {
    case F::PRESET_RECALL:
        // These one-line setters fill their structures by position, so the order of the values
        // must follow the order of the members.
        setting.SetSceneRecallData({word(mSceneIndex)});
        break;
    case F::EXTERNAL_CONTROL: {
        F::sSoftSwitchMIDIStringData midi{};
        midi.mLength = ExtractMIDI(mMIDI, midi.mBytes);
        setting.SetSoftSwitchMIDIStringData(midi);
        break;
    }
    case F::LAYER_CHANGE:
        setting.SetLayerData({byte(mLayerIndex)});
        break;
    case F::AUDIO_PLAYBACK:
        setting.SetAudioPlaybackData({word(mAudioTrackIndex), static_cast<SLONG>(mAudioTrackMode)});
        break;
    case F::LEVEL_SENSING: {
        F::sLevelSensingData sensing{};
        sensing.mMeterType = mLevelSensingMeter;
        // The same split at 8 as on loading. If the two tests differed, a setting would come back
        // with the channel of the wrong field.
        sensing.mChannel = byte(mLevelSensingMeter <= 8 ? mInputChannel : mZoneChannel);
        // + 0x6E00 in 16 bits takes the editor's + 0x9200 off again.
        sensing.mOnThreshold = static_cast<SWORD>(word(mLevelSensingOn + 0x6E00));
        // Works because 0x9200 + 0x6E00 is 0x10000, which vanishes in 16 bits. A stored -100 is
        // 37276 in the editor; adding 28160 gives 65436, which read as a signed word is -100
        // again. Changing LEVEL_SENSING_OFFSET means changing this constant too.
        sensing.mOffThreshold = static_cast<SWORD>(word(mLevelSensingOff + 0x6E00));
        sensing.mHold = word(mLevelSensingHold);
        setting.SetLevelSensingData(sensing);
        break;
    }
    case F::PAGING: {
        F::sPagingData paging{};
        paging.mInput = byte(mInputChannel);
        ApplyPagingZonesToSimpleArray(paging.mZones);
        setting.SetPagingData(paging);
        break;
    }
    default:
        break;
    }
    return setting;
}

void cIPCSoftControlSettingBackend::Apply()
{
    mUnitManager.ApplySoftControlSettingBeingConfigured(this);
}

// Switches to another function, gives it starting values and applies the result. The fields are
// written directly and announced together, so Apply runs once, on a complete set of values, and
// not on a mix of the old and new function.
void cIPCSoftControlSettingBackend::setFunctionIndex(int value)
{
    if (value == mFunctionIndex)
        return;
    // Must be worked out before mFunctionIndex is overwritten. Going from one level function to
    // another, such as Zone Level Up to Zone Level Down, keeps the channels, the range and the
    // minus infinity flag already set.
    const bool keepValues = IsLevel(mFunctionIndex) && IsLevel(value);
    mFunctionIndex = value;
    ClearRows();
    SetRows(value, false);
    if (!keepValues) {
        if (IsMute(value)) {
            mInputChannel = mZoneChannel = mZoneFromChannel = mZoneToChannel = mGroupChannel = 0;
            mInvertMute = false;
            mMuteType = 0;
        } else if (IsLevel(value)) {
            mLevelRangeMin = LEVEL_RANGE_LIMIT_MIN;
            mLevelRangeMax = LEVEL_RANGE_LIMIT_MAX;
            mMinusInfMin = true;
            mInputChannel = mZoneChannel = mZoneFromChannel = mZoneToChannel = mGroupChannel = 0;
            // The zones of a crosspoint start apart, from 0 and to 2. This applies only when
            // coming from a function that is not a level one, since otherwise the old channels are
            // kept.
            if (value == F::ZONE_XP_UP || value == F::ZONE_XP_DOWN)
                mZoneToChannel = 2;
        } else {
            switch (value) {
            case F::PRESET_RECALL:
                mSceneIndex = 0;
                break;
            case F::EXTERNAL_CONTROL:
                mMIDI.clear();
                break;
            case F::LAYER_CHANGE:
                mLayerIndex = 0;
                break;
            case F::AUDIO_PLAYBACK: {
                mAudioTrackIndex = 0;
                cAudioPlaybackBackend* playback = mManager.audioPlaybackBackend();
                // A track is stored by its unique index, not its place in the list, so the default
                // is looked up from the first track. With no playback backend, no list or an empty
                // list the index stays 0.
                if (playback && playback->trackList() && playback->trackList()->count() > 0)
                    mAudioTrackIndex = playback->trackList()->at(0)->uniqueIndex();
                mAudioTrackMode = 0;
                break;
            }
            case F::LEVEL_SENSING:
                mLevelSensingMeter = 1;
                mLevelSensingOn = LEVEL_SENSING_LIMIT_MAX;
                mLevelSensingOff = LEVEL_SENSING_LIMIT_MIN;
                mLevelSensingHold = 0;
                mInputChannel = 0;
                break;
            case F::PAGING:
                ResetPagingZones();
                mInputChannel = 0;
                break;
            default:
                break;
            }
        }
    }
    EmitAll();
    Apply();
}

// A list that is too long is refused whole: the old string stays, nothing is emitted or applied,
// and the caller learns of it from the false result. An accepted list is applied even if it equals
// the current one.
bool cIPCSoftControlSettingBackend::setMidi(const QList<int>& value)
{
    if (value.size() > MAX_MIDI_BYTES) {
        TRACE_ERR("External control string of %d bytes refused: at most %d", value.size(), MAX_MIDI_BYTES);
        return false;
    }
    mMIDI = value;
    emit midiChanged();
    Apply();
    return true;
}

void cIPCSoftControlSettingBackend::setLayerIndex(int value)
{
    SetValue(mLayerIndex, value, &cIPCSoftControlSettingBackend::layerIndexChanged);
}

void cIPCSoftControlSettingBackend::setSceneIndex(int value)
{
    SetValue(mSceneIndex, value, &cIPCSoftControlSettingBackend::sceneIndexChanged);
}

void cIPCSoftControlSettingBackend::setInvertMute(bool value)
{
    SetValue(mInvertMute, value, &cIPCSoftControlSettingBackend::invertMuteChanged);
}

void cIPCSoftControlSettingBackend::setAudioTrackIndex(int value)
{
    SetValue(mAudioTrackIndex, value, &cIPCSoftControlSettingBackend::audioTrackIndexChanged);
}

void cIPCSoftControlSettingBackend::setAudioTrackMode(int value)
{
    SetValue(mAudioTrackMode, value, &cIPCSoftControlSettingBackend::audioTrackModeChanged);
}

// The rows are compared and switched before SetValue, because it replaces the old meter type they
// are compared with. Going from 8 to 9 swaps the input row for the zone row; going from 3 to 5
// leaves the rows alone. The channel number is not carried over, as each row has its own field.
void cIPCSoftControlSettingBackend::setLevelSensingMeter(int value)
{
    if (value == mLevelSensingMeter)
        return;
    // Meter positions above 8 are zone positions: the channel row follows.
    if (value > 8 && mLevelSensingMeter <= 8) {
        mUsesInputChannel = false;
        mUsesZoneChannel = true;
        emit coreChanged();
    } else if (value < 9 && mLevelSensingMeter > 8) {
        mUsesInputChannel = true;
        mUsesZoneChannel = false;
        emit coreChanged();
    }
    SetValue(mLevelSensingMeter, value, &cIPCSoftControlSettingBackend::levelSensingMeterChanged);
}

void cIPCSoftControlSettingBackend::setLevelSensingOn(int value)
{
    SetValue(mLevelSensingOn, value, &cIPCSoftControlSettingBackend::levelSensingOnChanged);
}

void cIPCSoftControlSettingBackend::setLevelSensingOff(int value)
{
    SetValue(mLevelSensingOff, value, &cIPCSoftControlSettingBackend::levelSensingOffChanged);
}

// Takes a double but the field is whole, so the fraction is dropped: 1.9 becomes 1.
void cIPCSoftControlSettingBackend::setLevelSensingHold(double value)
{
    SetValue(mLevelSensingHold, static_cast<int>(value), &cIPCSoftControlSettingBackend::levelSensingHoldChanged);
}

void cIPCSoftControlSettingBackend::setMuteType(int value)
{
    SetValue(mMuteType, value, &cIPCSoftControlSettingBackend::muteTypeChanged);
}

// Only a change from false to true calls Apply, after the flag is stored so that the unit manager
// finds it set. Switching it off just stores and signals it, and the signal is sent even when
// nothing changed.
void cIPCSoftControlSettingBackend::setPressSetsLED(bool value)
{
    const bool becameTrue = value && !mPressSetsLED;
    mPressSetsLED = value;
    if (becameTrue)
        Apply();
    emit pressSetsLEDChanged();
}

void cIPCSoftControlSettingBackend::setLevelRangeMin(int value)
{
    SetValue(mLevelRangeMin, value, &cIPCSoftControlSettingBackend::levelRangeMinChanged);
}

void cIPCSoftControlSettingBackend::setLevelRangeMax(int value)
{
    SetValue(mLevelRangeMax, value, &cIPCSoftControlSettingBackend::levelRangeMaxChanged);
}

// Rests on the order of the codes. By the label table's positions 0 to 3 and 5 to 10 pass, which
// leaves out External Control at 4, the level functions at 11 to 20 and Paging at 21. It should
// agree with the LED list in FunctionsOffered.
bool cIPCSoftControlSettingBackend::ValidForLED(int function)
{
    return (function >= F::UNUSED && function <= F::PRESET_RECALL) ||
           (function >= F::LAYER_CHANGE && function <= F::ZONE_XP_MUTE);
}

bool cIPCSoftControlSettingBackend::validForLED() const
{
    return ValidForLED(mFunctionIndex);
}

// The caller's buffer must hold MAX_MIDI_BYTES. Returns the number of bytes written, which
// ToSetting stores as the length. A longer list is cut, and each entry keeps its low 8 bits only,
// so 0x190 is written as 0x90.
UBYTE cIPCSoftControlSettingBackend::ExtractMIDI(const QList<int>& list, UBYTE* bytes)
{
    int count = list.size();
    if (count > MAX_MIDI_BYTES) {
        TRACE_ERR("External control string of %d bytes cut to %d", count, MAX_MIDI_BYTES);
        count = MAX_MIDI_BYTES;
    }
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<UBYTE>(list.at(i) & 0xFF);
    return static_cast<UBYTE>(count);
}

QList<int> cIPCSoftControlSettingBackend::ConvertMIDIFromSetting(const UBYTE* bytes, int count)
{
    QList<int> list;
    // The second limit stops the loop at the end of the setting's array even if the stored length
    // is larger. A count of 0 gives an empty list.
    for (int i = 0; i < count && i < cSoftControlSetting::MAX_MIDI_STRING_LENGTH; ++i)
        list.append(bytes[i]);
    return list;
}

// The array must have NUMBER_OF_PAGING_ZONES entries; each one is written, so nothing of its
// former contents is left. SetPagingZones expects the same length in the other direction.
void cIPCSoftControlSettingBackend::ApplyPagingZonesToSimpleArray(bool* zones) const
{
    for (int z = 0; z < NUMBER_OF_PAGING_ZONES; ++z)
        zones[z] = mPagingZones.at(z);
}

void cIPCSoftControlSettingBackend::SetPagingZones(const bool* zones)
{
    for (int z = 0; z < NUMBER_OF_PAGING_ZONES; ++z)
        mPagingZones[z] = zones[z];
}

void cIPCSoftControlSettingBackend::ResetPagingZones()
{
    for (int z = 0; z < NUMBER_OF_PAGING_ZONES; ++z)
        mPagingZones[z] = false;
}

// Takes the zones from the plain array if there is one, otherwise from the list, where missing
// entries count as off; with neither, no zone is set. Zones are shown counting from 1 and at most
// four are named: 0, 2, 3, 6 and 8 give "Zn 1,3,4,7,...".
QString cIPCSoftControlSettingBackend::PagingZonesLabel(const bool* zones, const QList<bool>* list)
{
    QString label;
    int selected = 0;
    for (int z = 0; z < NUMBER_OF_PAGING_ZONES; ++z) {
        const bool on = zones ? zones[z] : (list && z < list->size() && list->at(z));
        if (!on)
            continue;
        ++selected;
        if (selected == 1) {
            label = QStringLiteral("Zn ") + QString::number(z + 1);
        } else if (selected <= 4) {
            label += QLatin1Char(',') + QString::number(z + 1);
        } else {
            // The fifth selected zone only adds the dots, and the loop can stop there because
            // further zones would not change the text.
            label += QStringLiteral(",...");
            break;
        }
    }
    if (selected == 0)
        return QStringLiteral("No Zones Set");
    return label;
}

QString cIPCSoftControlSettingBackend::pagingZonesLabel() const
{
    return PagingZonesLabel(nullptr, &mPagingZones);
}

// ------------------------------------------------------------------ pop-ups

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createTrackGridSelection()
{
    return mManager.createTrackGridSelection(this, TRACK_GRID, mAudioTrackIndex);
}

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createSceneGridSelection()
{
    return mManager.createSceneGridSelection(QStringLiteral("Select Preset"), this, SCENE_GRID, mSceneIndex, false,
                                             false, true, false);
}

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createPagingZonesGridSelection()
{
    return CreateChannelGrid(5, QStringLiteral("Select Paging Zone Channels"), QStringLiteral("Zones"), true, -1,
                             &mPagingZones);
}

// Receives the single choice of the grids tagged SCENE_GRID and TRACK_GRID when they were created;
// other grid types are ignored.
void cIPCSoftControlSettingBackend::OtherGridChosen(int gridType, int value)
{
    if (gridType == SCENE_GRID)
        setSceneIndex(value);
    else if (gridType == TRACK_GRID)
        setAudioTrackIndex(value);
}

// The chosen zones replace the former selection instead of adding to it, so an empty list clears
// all of them. Numbers out of range are traced and skipped while the rest still count, and Apply
// runs once after the loop.
void cIPCSoftControlSettingBackend::gridItemsChosen(int, QList<int> Params)
{
    ResetPagingZones();
    for (int zone : Params) {
        if (zone < 0 || zone >= NUMBER_OF_PAGING_ZONES) {
            TRACE_ERR("Paging zone %d out of range", zone);
            continue;
        }
        mPagingZones[zone] = true;
        const cZoneChannelBackend* backend = mManager.zoneChannelBackend(zone);
        // The left side of a stereo zone brings its right side along: choosing only zone 2, when
        // it is a left side, sets zones 2 and 3, shown as "Zn 3,4". The bound keeps the last zone
        // from writing past the end of the list.
        if (backend && backend->IsStereoLHS() && zone + 1 < NUMBER_OF_PAGING_ZONES)
            mPagingZones[zone + 1] = true;
    }
    Apply();
    emit pagingZonesLabelChanged();
}
