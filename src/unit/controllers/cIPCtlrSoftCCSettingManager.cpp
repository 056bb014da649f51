/*
 * Ties one rotary control, and optionally its LCD, to whatever its setting selects: a mixer level,
 * a crosspoint, a zone's source or a scene preset. The setting decides which network links are
 * queued; values arriving over them move the control and the display, and turns of the control are
 * published back. Sources and presets work in two steps: turning only picks an entry, and
 * releasing the switch commits it unless the release came from the unit. A periodic tick ends an
 * abandoned selection and restores the channel name after a value was shown. Links must be removed
 * under the same setting that made them.
 */
#include "cIPCtlrSoftCCSettingManager.h"

#include "IPCtlrSupport.h"
#include "ParameterEncodings.h"
#include "TBNetTrace.h"
#include "audio/cFaderLookup.h"
#include "cIPCtlrLCDScreenManager.h"
#include "cIPCtlrMainframeSceneHeaderGetter.h"
#include "cIPCtlrManager.h"
#include "cSceneHeader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Value to position over positions 0..254 (so +10 dB reads as 255 only
// through the saturating end); positions index the whole table.
const cFaderLookup& ValueLookup()
{
    static const cFaderLookup lookup(254);
    return lookup;
}
// Positions up to just below 0 dB; built beside the other, not read here.
[[maybe_unused]] const cFaderLookup& BelowZeroLookup()
{
    static const cFaderLookup lookup(195);
    return lookup;
}

// What a level or crosspoint function resolves to: the parameter the control drives, where its
// name and colour come from, and its meter. mMeterBase counts only when mMeter is true.
struct sTarget {
    const char* mObject;
    UWORD mParameter;
    const char* mNameManager;
    UWORD mColourBase;
    bool mMeter;
    UWORD mMeterBase;
    UBYTE mEast;
};

// Crosspoints are laid out 64 to a row: first channel 2 and second channel 5 give 0x2000 + 128 + 5
// = 0x2085. For a function outside the table it returns false and leaves t unchanged.
bool TargetOf(const cIPCtlrContinuousControllerSetting& s, sTarget& t, char* object, size_t size)
{
    const int first = s.mFirstChannel;
    const int second = s.mSecondChannel;
    switch (s.mFunction) {
    case CC_INPUT_LEVEL:
        t = {"Mixer", UWORD(0x7000 + first), "Input Channel Name Colour Manager", 0x1040, true, 0x1008,
             LCD_EAST_FADER_METER};
        return true;
    case CC_ZONE_OUTPUT_LEVEL:
        t = {"Mixer", UWORD(0x7100 + first), "Zone Channel Name Colour Manager", 0x1040, true, 0x13C8,
             LCD_EAST_FADER_METER};
        return true;
    case CC_CONTROL_GROUP_LEVEL:
        t = {"Mixer", UWORD(0x7240 + first), "Group Channel Name Colour Manager", 0x1020, false, 0, LCD_EAST_FADER};
        return true;
    case CC_INPUT_XP:
        t = {"Mixer", UWORD(0x2000 + 64 * first + second), "Input Channel Name Colour Manager", 0x1040, false, 0,
             LCD_EAST_FADER};
        return true;
    case CC_ZONE_XP:
        t = {"Mix Mixer", UWORD(0x2000 + 64 * first + second), "Zone Channel Name Colour Manager", 0x1040, false, 0,
             LCD_EAST_FADER};
        return true;
    default:
        (void)object;
        (void)size;
        return false;
    }
}
} // namespace

// mHasScreen is true only if a screen pointer was passed as well, so code guarded by it uses
// mScreen without another null test. Code that tests mScreen alone also runs when hasScreen was
// false.
cIPCtlrSoftCCSettingManager::cIPCtlrSoftCCSettingManager(const char* name,
                                                         const cIPCtlrContinuousControllerSetting& setting,
                                                         const char* managerName, cIPCtlrManager* manager,
                                                         int control, bool hasScreen, cIPCtlrLCDScreenManager* screen,
                                                         cIPCtlrMainframeSceneHeaderGetter* getter)
    : cNetObject(name, NUMBER_OF_PARAMETERS, true, false)
    , mSetting(setting)
    , mManagerName(managerName ? managerName : "")
    , mManager(manager)
    , mControl(control)
    , mHasScreen(hasScreen && screen)
    , mScreen(screen)
    , mGetter(getter)
{
    BelowZeroLookup();
    ConfigureFromSetting(false);
}

cIPCtlrSoftCCSettingManager::~cIPCtlrSoftCCSettingManager()
{
    Unregister();
}

// Only the range above 17664 moves the bar: 26496 gives 8832 * 255 / 17664 = 127, and 35328 gives
// the full 255. Larger values are capped, because 65535 would give 691 and wrap in a byte.
UBYTE cIPCtlrSoftCCSettingManager::FaderBar(UWORD value)
{
    if (value <= 17664)
        return 0;
    const long bar = (long(value) - 17664) * 255 / 17664;
    return UBYTE(bar > 255 ? 255 : bar);
}

// Maps -20480..0 onto 0..255, so -10240 gives 127. Levels above 0 stay at 255.
UBYTE cIPCtlrSoftCCSettingManager::MeterBar(SWORD level)
{
    if (level < -20480)
        return 0;
    const long bar = (long(level) + 20480) * 255 / 20480;
    return UBYTE(bar > 255 ? 255 : bar);
}

// Zero has its own text, five characters wide like the formatted numbers. Other gains count 256
// steps per dB and are cut toward zero to one decimal: -1000 gives -3.9.
std::string cIPCtlrSoftCCSettingManager::ValueText(UWORD value)
{
    if (value == 0)
        return "-Inf ";
    const GAIN gain = UWORDToGain(value);
    double dB = std::trunc(double(gain) * 10.0 / 256.0) / 10.0;
    // Takes in -0.1, 0.1 and a negative zero left by the truncation, so the display settles on 0.0
    // and never shows "-0.0".
    if (dB > -0.2 && dB <= 0.1)
        dB = 0.0;
    char text[16];
    std::snprintf(text, sizeof text, "%5.1f", dB);
    return text;
}

// Two-byte form, used for VALUE and RECALL. It shares mOut with InformByte, so every field is
// written again before sending.
void cIPCtlrSoftCCSettingManager::InformWord(UWORD method, UWORD value)
{
    mOut.SetLength(2);
    mOut.SetDataBufferUWORD(value, 0);
    // A value, a recall or a source its user turned or pressed to.
    mOut.mUserRequest = true;
    mOut.mConnectionId = INVALID_CONNECTION;
    mOut.mSource = GetHandle();
    mOut.mMethod = method;
    InformOtherObjects(mOut);
}

void cIPCtlrSoftCCSettingManager::InformByte(UWORD method, UBYTE value)
{
    mOut.SetLength(1);
    mOut.SetDataBufferUBYTE(value, 0);
    mOut.mUserRequest = true;
    mOut.mConnectionId = INVALID_CONNECTION;
    mOut.mSource = GetHandle();
    mOut.mMethod = method;
    InformOtherObjects(mOut);
}

// Queues the links for mSetting, or removes them. One routine does both so that the removal names
// the same links as the setup, which holds only while mSetting is unchanged in between.
void cIPCtlrSoftCCSettingManager::ConfigureFromSetting(bool remove)
{
    const char* self = GetName();
    if (mManager) {
        // With audio taper the control runs over table positions 0..255 instead of values. Preset
        // select is left out of the second branch because its own case sets the range.
        if (mSetting.mAudioTaper)
            mManager->SetContinuousControllerRange(mControl, 0, 255, false);
        else if (mSetting.mFunction != CC_PRESET_SELECT)
            mManager->SetContinuousControllerRange(mControl, mSetting.mRangeLow, mSetting.mRangeHigh,
                                                   mSetting.mMinusInfinity);
    }
    char path[64];
    sTarget target{};
    switch (mSetting.mFunction) {
    case CC_UNUSED:
        if (!remove && mHasScreen) {
            mScreen->SetLCDChannelColour(0);
            mScreen->SetEastWidgetType(LCD_EAST_NONE);
            mScreen->SetMidAreaText2("");
        }
        // An unused control still has a VALUE link, so a value arriving there is passed on to the
        // control.
        nIPCtlr::QueueLink("Zero dB Mic-Pre", 0x1004, self, VALUE, true, false, remove);
        break;
    case CC_ZONE_SOURCE_SELECT:
        std::snprintf(path, sizeof path, "Source Select Controller %02d", int(mSetting.mSourceSelectZone) + 1);
        // Only the number of sources is linked at first. Names, colours and the current source
        // follow from EntrypointMessage once that number is known.
        nIPCtlr::QueueLink(path, 0x103F, self, NUMBER_OF_SOURCES, true, false, remove);
        // Removal relies on mNumberOfSources still holding the count, as it decides how many name
        // and colour links are taken down.
        if (remove)
            LinkSourceNamesAndColours(true);
        break;
    case CC_PRESET_SELECT:
        // Preset ranges hold 100 steps per scene, so a low end of 1200 starts the selection at
        // scene 12.
        mSelectedScene = UWORD(mSetting.mRangeLow / 100);
        if (mManager)
            mManager->SetContinuousControllerRange(mControl, mSetting.mRangeLow, mSetting.mRangeHigh,
                                                   mSetting.mMinusInfinity);
        // Here this object is the source of the link, whereas the other functions link some other
        // object's parameter to this one.
        nIPCtlr::QueueLink(self, RECALL, "Unit Scene Manager", PARAMETER_BASE, false, false, remove);
        break;
    default:
        // An unknown function is traced and gets no links at all.
        if (!TargetOf(mSetting, target, path, sizeof path)) {
            TRACE_ERR("%s: function %d refused", GetName(), int(mSetting.mFunction));
            return;
        }
        if (!remove && mHasScreen)
            mScreen->SetEastWidgetType(target.mEast);
        nIPCtlr::QueueLink(target.mObject, target.mParameter, self, VALUE, true, true, remove);
        // Names and colours are only ever displayed, so without a screen these links are not made.
        if (mHasScreen) {
            nIPCtlr::QueueLink(target.mNameManager, UWORD(PARAMETER_BASE + mSetting.mFirstChannel), self,
                               CHANNEL_NAME, true, false, remove);
            nIPCtlr::QueueLink(target.mNameManager, UWORD(target.mColourBase + mSetting.mFirstChannel), self,
                               CHANNEL_COLOUR, true, false, remove);
        }
        if (target.mMeter)
            nIPCtlr::QueueLink("Metering Repeater", UWORD(target.mMeterBase + mSetting.mFirstChannel), self,
                               CHANNEL_METER, false, false, remove);
        break;
    }
}

void cIPCtlrSoftCCSettingManager::LinkSourceNamesAndColours(bool remove)
{
    char path[64];
    std::snprintf(path, sizeof path, "Source Select Controller %02d", int(mSetting.mSourceSelectZone) + 1);
    // The name and colour arrays hold MAX_SOURCES entries, and each link made here later writes to
    // the entry with its index.
    const int count = std::min(mNumberOfSources, MAX_SOURCES);
    for (int k = 0; k < count; ++k) {
        nIPCtlr::QueueLink(path, UWORD(0x1015 + k), GetName(), UWORD(SOURCE_NAME + k), true, false, remove);
        nIPCtlr::QueueLink(path, UWORD(0x1029 + k), GetName(), UWORD(SOURCE_COLOUR + k), true, false, remove);
    }
    nIPCtlr::QueueLink(path, 0x1040, GetName(), CURRENT_SOURCE, true, true, remove);
}

// The old links must go while mSetting still describes them. The selections are cleared before the
// second call because that call sets mSelectedScene again for preset select.
void cIPCtlrSoftCCSettingManager::NewSetting(const cIPCtlrContinuousControllerSetting& setting)
{
    ConfigureFromSetting(true);
    mSetting = setting;
    mCurrentSource = 0;
    mSelectedSource = 0;
    mSelectedScene = 0;
    ConfigureFromSetting(false);
}

std::string cIPCtlrSoftCCSettingManager::SceneName(int scene) const
{
    // Middle text 2 is the shortest field a name goes to.
    return mGetter && scene >= 0 ? mGetter->SceneLabel(UWORD(scene), cIPCtlrLCDScreenManager::MIDDLE_2_LENGTH)
                                 : std::string();
}

// Shows the source and, while the switch is pressed, its neighbours: the previous name above and
// the next one below, blank at either end of the list. With three sources, source 0 has nothing
// above it and source 1 below.
void cIPCtlrSoftCCSettingManager::DisplaySourceSelection(int source)
{
    if (source < 0 || source >= mNumberOfSources) {
        // Before the count has arrived every source is out of range, so that case is not traced.
        if (mNumberOfSources != 0)
            TRACE_ERR("Invalid Source, Source = %d, mNumberOfSources = %d", source, mNumberOfSources);
        return;
    }
    if (!mScreen)
        return;
    if (mSwitchState) {
        mScreen->SetNorthWidget(LCD_NORTH_TEXT, "Source Sel", LCD_GREEN, 0);
        mScreen->SetMidAreaText1(source > 0 ? mSourceNames[source - 1] : "");
        mScreen->SetSouthWidget(LCD_SOUTH_TEXT, TEXT_HALIGN_LEFT,
                                source + 1 < mNumberOfSources ? mSourceNames[source + 1] : "", LCD_GREEN, 0);
    } else {
        mScreen->SetNorthWidget(LCD_NORTH_TEXT, "", LCD_GREEN, 0);
        mScreen->SetMidAreaText1("");
        mScreen->SetSouthWidget(LCD_SOUTH_TEXT, TEXT_HALIGN_LEFT, "", LCD_GREEN, 0);
    }
    mScreen->SetMidAreaText2(mSourceNames[source]);
    mScreen->SetLCDChannelColour(mSourceColours[source]);
}

void cIPCtlrSoftCCSettingManager::DisplaySceneSelection(UWORD scene)
{
    if (!mScreen)
        return;
    // Neighbours are shown only inside the setting's own range, again at 100 steps per scene.
    const int lowest = mSetting.mRangeLow / 100;
    const int highest = mSetting.mRangeHigh / 100;
    if (mSwitchState) {
        mScreen->SetNorthWidget(LCD_NORTH_TEXT, "Preset Sel", LCD_GREEN, 0);
        // The temporary string from SceneName lives until the end of this statement, so the
        // pointer is valid only during the call.
        mScreen->SetMidAreaText1(scene > lowest ? SceneName(scene - 1).c_str() : "");
        mScreen->SetSouthWidget(LCD_SOUTH_TEXT, TEXT_HALIGN_LEFT, scene < highest ? SceneName(scene + 1).c_str() : "",
                                LCD_GREEN, 0);
        mScreen->SetMidAreaText2(SceneName(scene).c_str());
    } else {
        // Outside a selection the surrounding texts are blanked, while middle text 2 keeps what it
        // last showed.
        mScreen->SetNorthWidget(LCD_NORTH_TEXT, "", LCD_GREEN, 0);
        mScreen->SetMidAreaText1("");
        mScreen->SetSouthWidget(LCD_SOUTH_TEXT, TEXT_HALIGN_LEFT, "", LCD_GREEN, 0);
    }
}

void cIPCtlrSoftCCSettingManager::ShowChannelName()
{
    if (mScreen)
        mScreen->SetMidAreaText2(mChannelName);
}

// Called with the control's raw position. For sources and presets it only moves the selection and
// restarts the timeout; nothing is published until the switch is released.
void cIPCtlrSoftCCSettingManager::ContinuousControllerValueChanged(UWORD value)
{
    switch (mSetting.mFunction) {
    case CC_PRESET_SELECT:
        mSelectedScene = UWORD(value / 100);
        // Scenes up to 499 are drawn; a higher one is remembered but not displayed.
        if (value <= 49999)
            DisplaySceneSelection(mSelectedScene);
        mSelectionCountdown = SELECTION_TICKS;
        return;
    case CC_ZONE_SOURCE_SELECT:
        // Each source covers 256 steps, so 600 selects source 2. With three sources the range ends
        // at 767, which is still source 2.
        mSelectedSource = value / 256;
        if (mSelectedSource < mNumberOfSources)
            DisplaySourceSelection(mSelectedSource);
        mSelectionCountdown = SELECTION_TICKS;
        return;
    default:
        break;
    }
    // Turns the position into a fader value, which the published message, the text and the bar
    // below all need. The remainder keeps the index within the 256 entries.
    if (mSetting.mAudioTaper)
        value = cFaderLookup::Table()[value % 256];
    InformWord(VALUE, value);
    if (mSetting.mShowValues && mScreen) {
        mScreen->SetMidAreaText2(ValueText(value).c_str());
        mValueCountdown = VALUE_TICKS;
    }
    if (mHasScreen)
        mScreen->SetEastWidgetFaderValue(FaderBar(value));
}

void cIPCtlrSoftCCSettingManager::RotarySwitchStateChanged(bool pressed, bool fromUnit)
{
    // A repeated state is dropped, so one release cannot commit twice.
    if (pressed == mSwitchState)
        return;
    // Stored before the display calls, which read it to choose between the selection view and the
    // plain view.
    mSwitchState = pressed;
    switch (mSetting.mFunction) {
    case CC_UNUSED:
        return;
    case CC_PRESET_SELECT:
        if (pressed)
            mSelectionCountdown = SELECTION_TICKS;
        else if (!fromUnit)
            InformWord(RECALL, mSelectedScene);
        DisplaySceneSelection(mSelectedScene);
        return;
    case CC_ZONE_SOURCE_SELECT:
        if (pressed) {
            // Each press starts from the source in use, discarding a pick made by turning
            // beforehand.
            mSelectedSource = mCurrentSource;
            mSelectionCountdown = SELECTION_TICKS;
        } else if (fromUnit) {
            // A release by the unit commits nothing: the control goes back to the start of the
            // current source's 256 steps.
            if (mManager)
                mManager->SetContinuousControllerValue(mControl, UWORD(mCurrentSource * 256));
        } else {
            // A release by the user makes the pick current at once, without waiting for the
            // network to report it.
            mCurrentSource = mSelectedSource;
            InformByte(CURRENT_SOURCE, UBYTE(mCurrentSource));
        }
        DisplaySourceSelection(mSelectedSource);
        return;
    default:
        ShowChannelName();
        return;
    }
}

// Takes in values from the linked objects. Messages too short for their value are ignored, and a
// value received here is not published again from this method.
void cIPCtlrSoftCCSettingManager::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method == NUMBER_OF_SOURCES) {
        if (!message.HasBytes(0, 1))
            return;
        // Clamped before any link is made from it.
        int count = message.GetDataBufferUBYTE(0);
        if (count > MAX_SOURCES) {
            TRACE_ERR("%s: %d sources clamped to %d", GetName(), count, MAX_SOURCES);
            count = MAX_SOURCES;
        }
        // Has to be set before the links are made, because LinkSourceNamesAndColours loops up to
        // it.
        mNumberOfSources = count;
        // Ends a selection in progress, since the list it was made from has just changed.
        if (mSwitchState && mManager)
            mManager->SetCCSwitchState(mControl, false);
        if (mSetting.mFunction == CC_ZONE_SOURCE_SELECT)
            LinkSourceNamesAndColours(false);
        // Three sources give the range 0..767, so dividing by 256 never reaches a fourth. No
        // sources give 0..0.
        if (mManager)
            mManager->SetContinuousControllerRange(mControl, 0, UWORD(count > 0 ? count * 256 - 1 : 0), false);
    } else if (method == VALUE) {
        if (!message.HasBytes(0, 2))
            return;
        UWORD value = message.GetDataBufferUWORD(0);
        // The bar needs the fader value, so it is drawn before the taper step below replaces that
        // with a position.
        if (mHasScreen)
            mScreen->SetEastWidgetFaderValue(FaderBar(value));
        if (mSetting.mAudioTaper) {
            // +10 dB and above reads as the last position.
            value = value >= cFaderLookup::Table()[255] ? 255 : UWORD(ValueLookup().GetIndex(value) % 256);
        }
        if (mManager)
            mManager->SetContinuousControllerValue(mControl, value);
    } else if (method == CURRENT_SOURCE) {
        if (!message.HasBytes(0, 1))
            return;
        // Overwrites a pick in progress as well, so the display and the control both follow the
        // reported source.
        mCurrentSource = mSelectedSource = message.GetDataBufferUBYTE(0);
        DisplaySourceSelection(mSelectedSource);
        if (mManager)
            mManager->SetContinuousControllerValue(mControl, UWORD(mCurrentSource * 256));
    } else if (method >= SOURCE_NAME && method < SOURCE_NAME + MAX_SOURCES) {
        const int k = method - SOURCE_NAME;
        const char* text = message.GetBoundedString(0);
        // Cuts a long name to the array and stores an empty one if the message holds no valid
        // string.
        std::snprintf(mSourceNames[k], sizeof mSourceNames[k], "%s", text ? text : "");
        DisplaySourceSelection(mSelectedSource);
    } else if (method >= SOURCE_COLOUR && method < SOURCE_COLOUR + MAX_SOURCES) {
        if (!message.HasBytes(0, 1))
            return;
        const int k = method - SOURCE_COLOUR;
        mSourceColours[k] = message.GetDataBufferUBYTE(0);
        // Colours of other sources are only stored; DisplaySourceSelection applies them when such
        // a source is shown.
        if (k == mCurrentSource && mScreen)
            mScreen->SetLCDChannelColour(mSourceColours[k]);
    } else if (method == CHANNEL_NAME) {
        const char* text = message.GetBoundedString(0);
        std::snprintf(mChannelName, sizeof mChannelName, "%s", text ? text : "");
        ShowChannelName();
    } else if (method == CHANNEL_COLOUR) {
        if (message.HasBytes(0, 1) && mScreen)
            mScreen->SetLCDChannelColour(message.GetDataBufferUBYTE(0));
    } else if (method == CHANNEL_METER) {
        if (message.HasBytes(0, 2) && mHasScreen)
            mScreen->SetEastWidgetMeterUpdate(MeterBar(message.GetDataBufferSWORD(0)));
    } else {
        cNetObject::EntrypointMessage(message);
    }
}

// Runs the two timeouts. During a source or preset selection only the selection timeout counts,
// and the value timeout is held.
void cIPCtlrSoftCCSettingManager::ActionTick()
{
    const bool selecting =
        mSwitchState && (mSetting.mFunction == CC_ZONE_SOURCE_SELECT || mSetting.mFunction == CC_PRESET_SELECT);
    if (selecting) {
        // Fires once, on the step from 1 to 0, and then rests at 0 until a press or a turn
        // restarts it. The switch is released through the manager.
        if (mSelectionCountdown > 0 && --mSelectionCountdown == 0 && mManager)
            mManager->SetCCSwitchState(mControl, false);
        return;
    }
    // The name does not replace the value if the time runs out while the switch is pressed.
    if (mValueCountdown > 0 && --mValueCountdown == 0 && !mSwitchState)
        ShowChannelName();
}
