/*
 * Runs one wall controller whose size comes from a model table: layers of stored settings, of
 * which only the current layer has live soft switches, soft LEDs and control assignments. Messages
 * from the device go through EntrypointMessage to those live objects, and results leave as
 * parameter messages to whatever is linked. A changed setting is written to its non-volatile image
 * first, and the live object is then rebuilt from that image if its layer is current. LayerChanged
 * rebuilds them all. PackStatus and SetStatus carry the settings of all layers and the brightness
 * as one blob.
 */
#include "cIPCtlrManager.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cIPCtlrLCDScreenManager.h"
#include "cIPCtlrMainframeSceneHeaderGetter.h"
#include "cIPCtlrSoftCCSettingManager.h"
#include "cNonVolatileStorageManager.h"
#include "cSceneHeader.h"
#include "cSoftControl.h"

#include <cstdio>
#include <cstring>

namespace
{
// The seventh number must equal 6 plus the ranges the constructor lays out. For the first row that
// is 19 + 19 + 2 x 6 + 3 x 12 + 3 x 6 x 19 + 6 x 12 = 500, so 506.
const cIPCtlrManager::sModel MODELS[3] = {
    {6, 12, 19, 19, 6, 6, 506, "WC6 -"},
    {6, 8, 23, 23, 8, 0, 538, "WC8 -"},
    {1, 2, 0, 0, 1, 1, 16, "WC1 -"},
};
// With every count zero the loops over layers, controls, switches, LEDs and screens do nothing.
// The constructor recognises this entry by its address.
const cIPCtlrManager::sModel NO_MODEL = {0, 0, 0, 0, 0, 0, 6, "?"};
} // namespace

const cIPCtlrManager::sModel& cIPCtlrManager::Model(eIPControllerManagerType type)
{
    // The type's value is the row number, so the rows of MODELS must stay in the order of the
    // enumeration.
    if (type >= IPC_MANAGER_WC6 && type <= IPC_MANAGER_WC1)
        return MODELS[type];
    return NO_MODEL;
}

cIPCtlrManager::cIPCtlrManager(cIPCtlrManagerHolderBase* holder, const char* name, eIPControllerManagerType type,
                               UBYTE slot, cNonVolatileStorageManager& storage,
                               cIPCtlrMainframeSceneHeaderGetter* getter)
    : cIPCtlrManagerBase(holder, name, type, slot, storage, Model(type).mParameters)
    , mGetter(getter)
    , mModel(Model(type))
{
    if (&mModel == &NO_MODEL) {
        TRACE_ERR("Unknown Manager Type");
        TRACE_ERR("Unknown IP Type");
    }
    const int Y = mModel.mLayers, C = mModel.mControls, S = mModel.mSwitches, L = mModel.mLEDs;
    const int R = mModel.mRotaries;
    // Each range starts where the one before it ends. With 19 switches, 19 LEDs, 6 rotaries, 12
    // controls and 6 layers the offsets from SWITCH_STATE are 19, 38, 44, 50, 62, 74, 86, 200, 314
    // and 428. Inserting a range moves all the later parameter numbers.
    mRanges.mLEDState = UWORD(SWITCH_STATE + S);
    mRanges.mRotarySwitch = UWORD(mRanges.mLEDState + L);
    mRanges.mRotaryLatching = UWORD(mRanges.mRotarySwitch + R);
    mRanges.mValue = UWORD(mRanges.mRotaryLatching + R);
    mRanges.mUnused = UWORD(mRanges.mValue + C);
    mRanges.mRange = UWORD(mRanges.mUnused + C);
    mRanges.mPress = UWORD(mRanges.mRange + C);
    mRanges.mRelease = UWORD(mRanges.mPress + Y * S);
    mRanges.mLEDSetting = UWORD(mRanges.mRelease + Y * S);
    mRanges.mCCSetting = UWORD(mRanges.mLEDSetting + Y * L);

    std::snprintf(mPrefix, sizeof mPrefix, "%s %d", mModel.mPrefix, int(slot) + 1);

    // Claimed item by item, in the stored order.
    auto* begin = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mBrightnessImage = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // The lists grow layer by layer, so a record is found at layer * count + index. Failed claims
    // are pushed as null to keep that arithmetic right, which is why each use of an image tests
    // for null.
    for (int layer = 0; layer < Y; ++layer) {
        for (int c = 0; c < C; ++c)
            mCCImages.push_back(
                static_cast<UBYTE*>(storage.AllocateBBSRAM(cIPCtlrContinuousControllerSetting::STORED_SIZE)));
        for (int s = 0; s < S; ++s) {
            mPressImages.push_back(static_cast<UBYTE*>(storage.AllocateBBSRAM(cSoftControlSetting::STORED_SIZE)));
            mReleaseImages.push_back(
                static_cast<UBYTE*>(storage.AllocateBBSRAM(cSoftControlSetting::STORED_SIZE)));
        }
        for (int l = 0; l < L; ++l)
            mLEDImages.push_back(static_cast<UBYTE*>(storage.AllocateBBSRAM(cSoftControlSetting::STORED_SIZE)));
    }
    auto* end = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    bool valid = begin && end && mBrightnessImage;
    if (valid)
        valid = storage.AreSentinelsCorrect(begin, SENTINEL_BEGINNING, end, SENTINEL_END, nullptr);
    // Covers both foreign contents and a failed claim: whatever was claimed gets sentinels, full
    // brightness (4) and default settings.
    if (!valid) {
        if (begin && end) {
            *begin = SENTINEL_BEGINNING;
            *end = SENTINEL_END;
        }
        if (mBrightnessImage)
            *mBrightnessImage = 4;
        const cIPCtlrContinuousControllerSetting reset;
        for (UBYTE* image : mCCImages)
            if (image)
                reset.ToStoredImage(image);
        const cSoftControlSetting unused;
        for (auto* list : {&mPressImages, &mReleaseImages, &mLEDImages})
            for (UBYTE* image : *list)
                if (image)
                    unused.ToStoredImage(image);
    }
    if (mBrightnessImage)
        mBrightness = *mBrightnessImage;

    // Run-time state, not stored: each control starts at 0 with the full 16-bit range.
    mValues.assign(size_t(C), 0);
    mRangeMin.assign(size_t(C), 0);
    mRangeMax.assign(size_t(C), 0xFFFF);
    mRangeFlag.assign(size_t(C), false);
    mPress.assign(size_t(S), nullptr);
    mRelease.assign(size_t(S), nullptr);
    mLEDs.assign(size_t(L), nullptr);

    char objectName[64];
    // Screens come before the assignments, which keep a pointer to one, and before the soft LEDs,
    // whose creation draws on them.
    for (int d = 0; d < mModel.mScreens; ++d) {
        std::snprintf(objectName, sizeof objectName, "%s LCD Screen Manager %02d", mPrefix, d + 1);
        mScreens.push_back(new cIPCtlrLCDScreenManager(objectName));
    }
    for (int c = 0; c < C; ++c) {
        std::snprintf(objectName, sizeof objectName, "%s Continuous Controller Manager %02d", mPrefix, c + 1);
        const int D = mModel.mScreens;
        // Controls share screens in turn: with 12 controls and 6 screens, indices 1 and 7 both use
        // screen index 1, and c < D tells the first group from the second. Without screens the
        // modulo is not evaluated.
        mAssignments.push_back(new cIPCtlrSoftCCSettingManager(objectName, GetCCSetting(0, c), GetName(), this, c,
                                                               c < D, D > 0 ? mScreens[size_t(c % D)] : nullptr,
                                                               mGetter));
    }
    // The LEDs follow the switches because each is given the name of its press switch.
    CreateSoftSwitches();
    CreateSoftLEDs();
}

cIPCtlrManager::~cIPCtlrManager()
{
    // Leaving the network comes first, while everything the message handlers touch still exists.
    Unregister();
    for (auto* list : {&mPress, &mRelease, &mLEDs})
        for (cSoftControl*& control : *list) {
            delete control;
            control = nullptr;
        }
    // The assignments were given pointers to the screens, so they are deleted before them.
    for (cIPCtlrSoftCCSettingManager* assignment : mAssignments)
        delete assignment;
    for (cIPCtlrLCDScreenManager* screen : mScreens)
        delete screen;
}

cIPCtlrSoftCCSettingManager* cIPCtlrManager::GetAssignment(int control) const
{
    // Out-of-range indices give null, which lets callers ask for a second control that a model
    // does not have.
    return control >= 0 && control < int(mAssignments.size()) ? mAssignments[size_t(control)] : nullptr;
}

void cIPCtlrManager::SetCCSwitchState(int control, bool state)
{
    const int D = mModel.mScreens;
    if (control < 0 || control >= mModel.mControls || D <= 0)
        return;
    // Controls one screen count apart share a rotary: with 6 screens, control 7 belongs to rotary
    // 1, and assignments 1 and 7 are both told. The flag true marks a change made here;
    // EntrypointMessage passes false for one reported by the device.
    const int rotary = control % D;
    if (rotary < mModel.mRotaries) {
        const UBYTE byte = state ? 1 : 0;
        InformBytes(UWORD(mRanges.mRotarySwitch + rotary), &byte, 1);
    }
    if (cIPCtlrSoftCCSettingManager* a = GetAssignment(rotary))
        a->RotarySwitchStateChanged(state, true);
    if (cIPCtlrSoftCCSettingManager* a = GetAssignment(rotary + D))
        a->RotarySwitchStateChanged(state, true);
}

void cIPCtlrManager::SetContinuousControllerLatching(int rotary, bool latching)
{
    if (rotary < 0 || rotary >= mModel.mRotaries)
        return;
    // Only announced, not kept: an object that links later gets a value worked out from the
    // current layer's stored setting.
    const UBYTE byte = latching ? 1 : 0;
    InformBytes(UWORD(mRanges.mRotaryLatching + rotary), &byte, 1);
}

cIPCtlrLCDScreenManager* cIPCtlrManager::GetScreen(int screen) const
{
    return screen >= 0 && screen < int(mScreens.size()) ? mScreens[size_t(screen)] : nullptr;
}

UBYTE* cIPCtlrManager::SettingImage(eKind kind, int layer, int index) const
{
    const int count = kind == LED ? mModel.mLEDs : mModel.mSwitches;
    // Both indices are checked separately, since an index that is too large would otherwise land
    // in the next layer's records. With 19 switches, layer 2, index 3 is entry 2 * 19 + 3 = 41.
    if (layer < 0 || layer >= mModel.mLayers || index < 0 || index >= count)
        return nullptr;
    const std::vector<UBYTE*>& list = kind == PRESS ? mPressImages : kind == RELEASE ? mReleaseImages : mLEDImages;
    return list[size_t(layer * count + index)];
}

cUnitSoftControlSetting cIPCtlrManager::Setting(eKind kind, int layer, int index) const
{
    // Stays at the default setting when there is no image for the indices.
    cUnitSoftControlSetting setting;
    if (const UBYTE* image = SettingImage(kind, layer, index))
        setting.FromStoredImage(image);
    return setting;
}

cSoftControlSetting cIPCtlrManager::GetPressSetting(int layer, int index) const
{
    return Setting(PRESS, layer, index);
}

cIPCtlrContinuousControllerSetting cIPCtlrManager::GetCCSetting(int layer, int index) const
{
    cIPCtlrContinuousControllerSetting setting;
    if (layer >= 0 && layer < mModel.mLayers && index >= 0 && index < mModel.mControls
        && mCCImages[size_t(layer * mModel.mControls + index)])
        setting.FromStoredImage(mCCImages[size_t(layer * mModel.mControls + index)]);
    return setting;
}

UWORD cIPCtlrManager::SettingParameter(eKind kind, int layer, int index) const
{
    // The inverse of the split into layer and index in EntrypointMessage; both must follow the
    // same layer-by-layer order.
    switch (kind) {
    case PRESS:
        return UWORD(mRanges.mPress + layer * mModel.mSwitches + index);
    case RELEASE:
        return UWORD(mRanges.mRelease + layer * mModel.mSwitches + index);
    case LED:
        return UWORD(mRanges.mLEDSetting + layer * mModel.mLEDs + index);
    }
    return 0;
}

void cIPCtlrManager::RemakeControl(eKind kind, int index)
{
    char name[64];
    // Reads the current layer's stored record, so the image and mLayer must be up to date before
    // the call. The index is not checked here.
    const cUnitSoftControlSetting setting = Setting(kind, mLayer, index);
    if (kind == LED) {
        // The old object goes first because the new one takes the same name.
        delete mLEDs[size_t(index)];
        mLEDs[size_t(index)] = nullptr;
        char paired[64];
        std::snprintf(name, sizeof name, "%s Soft LED %02d", mPrefix, index + 1);
        std::snprintf(paired, sizeof paired, "%s Soft Switch Press %02d", mPrefix, index + 1);
        // The LED is given this object's name and its LED-state parameter; messages on that
        // parameter are handled in EntrypointMessage, which updates the screen button and passes
        // them on.
        mLEDs[size_t(index)] = setting.CreateSoftLED(name, paired, GetName(), UWORD(mRanges.mLEDState + index));
        SetupScreen(index);
    } else {
        std::vector<cSoftControl*>& list = kind == PRESS ? mPress : mRelease;
        delete list[size_t(index)];
        list[size_t(index)] = nullptr;
        std::snprintf(name, sizeof name, kind == PRESS ? "%s Soft Switch Press %02d" : "%s Soft Switch Release %02d",
                      mPrefix, index + 1);
        list[size_t(index)] = setting.CreateSoftControl(name, kind == PRESS, GetName());
    }
    ++mRemakes;
}

void cIPCtlrManager::CreateSoftSwitches()
{
    for (int s = 0; s < mModel.mSwitches; ++s) {
        RemakeControl(PRESS, s);
        RemakeControl(RELEASE, s);
    }
}

void cIPCtlrManager::CreateSoftLEDs()
{
    for (int l = 0; l < mModel.mLEDs; ++l)
        RemakeControl(LED, l);
}

void cIPCtlrManager::SetupScreen(int led)
{
    const int D = mModel.mScreens;
    cIPCtlrLCDScreenManager* screen = nullptr;
    bool north = false;
    // The first D LEDs own the north widgets and the next D the south ones: with 6 screens, LED
    // index 7 is the south widget of screen index 1. Higher LEDs have no widget.
    if (led >= 0 && led < D) {
        screen = mScreens[size_t(led)];
        north = true;
    } else if (led >= D && led < 2 * D) {
        screen = mScreens[size_t(led - D)];
    }
    if (!screen)
        return;
    const cUnitSoftControlSetting setting = Setting(LED, mLayer, led);
    char text[32] = {};
    UBYTE image = LCD_GREEN;
    const SLONG code = setting.GetFunction();
    if (cSoftControlSetting::IsMuteFunction(code)) {
        // An inverted mute lights when the channel is open, hence "On" in green instead of "Mute"
        // in red.
        const bool invert = setting.GetMuteData().mInvert;
        std::snprintf(text, sizeof text, "%s", invert ? "On" : "Mute");
        image = invert ? LCD_GREEN : LCD_RED;
    } else if (code == cSoftControlSetting::PRESET_RECALL) {
        const std::string label =
            mGetter ? mGetter->SceneLabel(setting.GetSceneRecallData().mScene, cIPCtlrLCDScreenManager::TEXT_LENGTH)
                    : std::string();
        std::snprintf(text, sizeof text, "%s", label.c_str());
        image = LCD_GREEN;
    } else if (code == cSoftControlSetting::PAGING) {
        std::snprintf(text, sizeof text, "Page");
        image = LCD_GREEN;
    } else {
        // Any other function clears the widget to an empty text, so no button from an earlier
        // setting or layer stays visible.
        if (north)
            screen->SetNorthWidget(LCD_NORTH_TEXT, "", LCD_GREEN, 0);
        else
            screen->SetSouthWidget(LCD_SOUTH_TEXT, 0, "", LCD_GREEN, 0);
        return;
    }
    // If the control with the same index selects a source or a preset, the button is not drawn and
    // the widget is left as it is.
    if (led < mModel.mControls) {
        const SLONG function = GetCCSetting(mLayer, led).mFunction;
        if (function == CC_ZONE_SOURCE_SELECT || function == CC_PRESET_SELECT)
            return;
    }
    // The button is drawn in its off state; later LED-state messages switch it on and off.
    if (north)
        screen->SetNorthWidget(LCD_NORTH_BUTTON, text, image, 0);
    else
        screen->SetSouthWidget(LCD_SOUTH_BUTTON, 0, text, image, 0);
}

bool cIPCtlrManager::StoreSetting(eKind kind, int layer, int index, const cSoftControlSetting& setting)
{
    UBYTE* image = SettingImage(kind, layer, index);
    if (!image)
        return false;
    // False means that nothing changed or there was nowhere to store it; SetStatus uses this to
    // announce only real changes.
    if (Setting(kind, layer, index) == setting)
        return false;
    // The image is written first because RemakeControl reads it back. Settings of other layers are
    // only stored and take effect when LayerChanged selects their layer.
    setting.ToStoredImage(image);
    if (layer == mLayer)
        RemakeControl(kind, index);
    return true;
}

void cIPCtlrManager::NewSoftSwitchPressSetting(int layer, int index, const cSoftControlSetting& setting)
{
    // This method and the next two store and rebuild but tell no subscriber; a caller that needs
    // the change announced does that itself.
    StoreSetting(PRESS, layer, index, setting);
}

void cIPCtlrManager::NewSoftSwitchReleaseSetting(int layer, int index, const cSoftControlSetting& setting)
{
    StoreSetting(RELEASE, layer, index, setting);
}

void cIPCtlrManager::NewSoftLEDSetting(int layer, int index, const cSoftControlSetting& setting)
{
    StoreSetting(LED, layer, index, setting);
}

void cIPCtlrManager::NewContinuousControllerSetting(int layer, int index,
                                                    const cIPCtlrContinuousControllerSetting& setting)
{
    if (layer < 0 || layer >= mModel.mLayers || index < 0 || index >= mModel.mControls)
        return;
    UBYTE* image = mCCImages[size_t(layer * mModel.mControls + index)];
    if (!image || GetCCSetting(layer, index) == setting)
        return;
    setting.ToStoredImage(image);
    // Other layers need no live update. Below this point the image already holds the new setting,
    // which both the assignment and InformLatching take from storage.
    if (layer != mLayer)
        return;
    if (cIPCtlrSoftCCSettingManager* a = GetAssignment(index))
        a->NewSetting(GetCCSetting(layer, index));
    const int D = mModel.mScreens;
    // Only the second group of controls decides latching: with 6 screens and 6 rotaries, control
    // index 8 affects rotary 2.
    if (mModel.mRotaries > 0 && index >= D && index - D < mModel.mRotaries)
        InformLatching(index - D);
}

void cIPCtlrManager::InformLatching(int rotary)
{
    if (rotary < 0 || rotary >= mModel.mRotaries)
        return;
    // A rotary switch latches when its second control has a function on the current layer.
    const UBYTE latching = GetCCSetting(mLayer, mModel.mScreens + rotary).mFunction != CC_UNUSED ? 1 : 0;
    InformBytes(UWORD(mRanges.mRotaryLatching + rotary), &latching, 1);
}

void cIPCtlrManager::SetContinuousControllerValue(int control, UWORD value)
{
    if (control < 0 || control >= mModel.mControls)
        return;
    // Kept so that UpdateNewObject can give it to an object that links later. The message carries
    // the high byte first: 0x1234 goes out as 0x12, 0x34.
    mValues[size_t(control)] = value;
    const UBYTE bytes[2] = {UBYTE(value >> 8), UBYTE(value)};
    InformBytes(UWORD(mRanges.mValue + control), bytes, 2);
}

void cIPCtlrManager::SetContinuousControllerRange(int control, UWORD minimum, UWORD maximum, bool flag)
{
    if (control < 0 || control >= mModel.mControls)
        return;
    mRangeMin[size_t(control)] = minimum;
    mRangeMax[size_t(control)] = maximum;
    mRangeFlag[size_t(control)] = flag;
    // Five bytes: minimum and maximum, each high byte first, then the flag.
    const UBYTE bytes[5] = {UBYTE(minimum >> 8), UBYTE(minimum), UBYTE(maximum >> 8), UBYTE(maximum),
                            UBYTE(flag ? 1 : 0)};
    InformBytes(UWORD(mRanges.mRange + control), bytes, 5);
}

void cIPCtlrManager::NewSceneHeader(UWORD scene)
{
    // Only recall LEDs of the current layer that name this scene are redrawn; other layers read
    // the label when they are selected.
    for (int l = 0; l < mModel.mLEDs; ++l) {
        const cUnitSoftControlSetting setting = Setting(LED, mLayer, l);
        if (setting.GetFunction() == cSoftControlSetting::PRESET_RECALL
            && setting.GetSceneRecallData().mScene == scene)
            SetupScreen(l);
    }
}

void cIPCtlrManager::InformBrightness()
{
    // The level goes into the high byte, and the same word is sent three times: level 3 gives
    // 0x0300 in each place.
    const UWORD word = UWORD(mBrightness * 256);
    const UBYTE bytes[6] = {UBYTE(word >> 8), UBYTE(word), UBYTE(word >> 8), UBYTE(word), UBYTE(word >> 8), UBYTE(word)};
    InformBytes(BRIGHTNESS, bytes, 6);
}

void cIPCtlrManager::BrightnessSwitchPressed(bool pressed)
{
    // Steps on the press only, so one push and release moves a single level: 0, 1, 2, 3, 4 and
    // back to 0.
    if (!pressed)
        return;
    mBrightness = UWORD(mBrightness + 1);
    if (mBrightness > 4)
        mBrightness = 0;
    if (mBrightnessImage)
        *mBrightnessImage = mBrightness;
    InformBrightness();
}

void cIPCtlrManager::LayerChanged(UBYTE layer)
{
    if (layer >= mModel.mLayers) {
        TRACE_ERR("%s: layer %u refused", GetName(), unsigned(layer));
        return;
    }
    // Set before anything is rebuilt, since RemakeControl, SetupScreen and InformLatching all read
    // the current layer from it. It is not written to the storage.
    mLayer = layer;
    for (int c = 0; c < mModel.mControls; ++c) {
        // Value and range are reset before the assignment gets its new setting, so the reset
        // cannot overwrite what the assignment sets. The new range is announced, the zeroed value
        // is not.
        mValues[size_t(c)] = 0;
        SetContinuousControllerRange(c, 0, 0xFFFF, false);
        if (cIPCtlrSoftCCSettingManager* a = GetAssignment(c))
            a->NewSetting(GetCCSetting(layer, c));
    }
    for (int m = 0; m < mModel.mRotaries; ++m)
        InformLatching(m);
    CreateSoftSwitches();
    // Comes after the assignments have their new settings; each LED also redraws its screen
    // widget.
    CreateSoftLEDs();
}

bool cIPCtlrManager::ParameterIndex(UWORD method, UWORD base, int count, int& index) const
{
    // An empty range never matches, so callers can divide the index by a count without meeting
    // zero, as with the model that has no switches. On false, index keeps its old value.
    if (count <= 0 || method < base || method >= base + count)
        return false;
    index = method - base;
    return true;
}

void cIPCtlrManager::PackStatus(cTBNetMessage& message) const
{
    // Three bytes of version and brightness, then the records. This pass must count exactly what
    // the second one packs, as the message length is set in between.
    int length = 3;
    for (int layer = 0; layer < mModel.mLayers; ++layer) {
        for (int s = 0; s < mModel.mSwitches; ++s)
            length += Setting(PRESS, layer, s).GetPackedLength() + Setting(RELEASE, layer, s).GetPackedLength();
        for (int l = 0; l < mModel.mLEDs; ++l)
            length += Setting(LED, layer, l).GetPackedLength();
        length += mModel.mControls * cIPCtlrContinuousControllerSetting::MESSAGE_LENGTH;
    }
    message.SetLength(UWORD(length));
    message.SetDataBufferUBYTE(1, 0);
    message.SetDataBufferUWORD(mBrightness, 1);
    int position = 3;
    // Within a layer the order is press and release pairs, LEDs, then controls. The storage has
    // the controls first, so the blob is not a copy of the memory block.
    for (int layer = 0; layer < mModel.mLayers; ++layer) {
        for (int s = 0; s < mModel.mSwitches; ++s) {
            Setting(PRESS, layer, s).PackMessage(message, position);
            Setting(RELEASE, layer, s).PackMessage(message, position);
        }
        for (int l = 0; l < mModel.mLEDs; ++l)
            Setting(LED, layer, l).PackMessage(message, position);
        for (int c = 0; c < mModel.mControls; ++c)
            GetCCSetting(layer, c).PackMessage(message, position);
    }
}

void cIPCtlrManager::ReplyStatus(const cTBNetMessage& request)
{
    cTBNetMessage reply;
    PackStatus(reply);
    nIPCtlr::SendTo(reply, request.mConnectionId, request.mSource, M_REPLY_OK, GetHandle());
}

bool cIPCtlrManager::SetStatus(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, 3)) {
        TRACE_ERR("%s: short status refused", GetName());
        return false;
    }
    if (message.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("Version number mismatch, Version  = %d", int(message.GetDataBufferUBYTE(0)));
        return false;
    }
    // Every record is read before anything is applied, so a cut blob
    // changes nothing.
    struct sRecord {
        eKind mKind;
        int mLayer;
        int mIndex;
        cSoftControlSetting mSetting;
    };
    // Each switch or LED record carries its own address, while the controls are kept in plain
    // order and their layer and index are worked out from the position.
    std::vector<sRecord> records;
    std::vector<cIPCtlrContinuousControllerSetting> controls;
    int position = 3;
    for (int layer = 0; layer < mModel.mLayers; ++layer) {
        for (int s = 0; s < mModel.mSwitches; ++s)
            for (eKind kind : {PRESS, RELEASE}) {
                cSoftControlSetting setting;
                if (!setting.FromMessage(message, position)) {
                    TRACE_ERR("%s: status cut short", GetName());
                    return false;
                }
                records.push_back({kind, layer, s, setting});
            }
        for (int l = 0; l < mModel.mLEDs; ++l) {
            cSoftControlSetting setting;
            if (!setting.FromMessage(message, position)) {
                TRACE_ERR("%s: status cut short", GetName());
                return false;
            }
            records.push_back({LED, layer, l, setting});
        }
        for (int c = 0; c < mModel.mControls; ++c) {
            cIPCtlrContinuousControllerSetting setting;
            if (!setting.FromMessage(message, position)) {
                TRACE_ERR("%s: status cut short", GetName());
                return false;
            }
            controls.push_back(setting);
        }
    }
    // Reached only when every record was readable. A level above 4 is cut to 4, the highest the
    // brightness switch can reach.
    mBrightness = std::min<UWORD>(message.GetDataBufferUWORD(1), 4);
    if (mBrightnessImage)
        *mBrightnessImage = mBrightness;
    InformBrightness();
    cTBNetMessage out;
    for (const sRecord& r : records) {
        if (StoreSetting(r.mKind, r.mLayer, r.mIndex, r.mSetting)) {
            // out is filled again for each record, so it is sent before the next one is packed.
            // Unchanged records are neither written nor announced.
            r.mSetting.SetLengthAndPackMessage(out);
            InformBytes(SettingParameter(r.mKind, r.mLayer, r.mIndex), out.GetDataBuffer(), out.GetLength());
        }
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        // With 12 controls, i = 30 is layer 2, control 6. The parameters have the same order, so i
        // is also the offset into that range.
        const int layer = int(i) / mModel.mControls, c = int(i) % mModel.mControls;
        if (GetCCSetting(layer, c) != controls[i]) {
            NewContinuousControllerSetting(layer, c, controls[i]);
            controls[i].SetLengthAndPackMessage(out);
            InformBytes(UWORD(mRanges.mCCSetting + i), out.GetDataBuffer(), out.GetLength());
        }
    }
    return true;
}

void cIPCtlrManager::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    const int S = mModel.mSwitches, L = mModel.mLEDs, C = mModel.mControls, Y = mModel.mLayers;
    int index = 0;
    if (method == M_ALL_GET_CURRENT_STORE) {
        ReplyStatus(message);
        return;
    }
    if (method == M_ALL_SET_CURRENT_STORE || method == M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED) {
        // Recall safe blocks the conditional store as a whole; the unconditional one is applied
        // regardless.
        if (method == M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED && mRecallSafe)
            return;
        SetStatus(message);
        return;
    }
    // Most state messages need one byte; the branches below drop an empty one without an answer.
    const bool oneByte = message.HasBytes(0, 1);
    if (method == BRIGHTNESS_SWITCH) {
        if (oneByte)
            BrightnessSwitchPressed(message.GetDataBufferUBYTE(0) != 0);
        return;
    }
    if (method == LAYER) {
        if (!oneByte)
            return;
        const UBYTE layer = message.GetDataBufferUBYTE(0);
        // Checked here as well as in LayerChanged, so that a refused layer is not passed on to the
        // other objects.
        if (layer >= Y) {
            TRACE_ERR("%s: layer %u refused", GetName(), unsigned(layer));
            return;
        }
        LayerChanged(layer);
        InformOtherObjects(message);
        return;
    }
    if (ParameterIndex(method, SWITCH_STATE, S, index)) {
        if (!oneByte)
            return;
        const bool state = message.GetDataBufferUBYTE(0) != 0;
        // Both controls hear both edges; each was told at creation whether it is the press or the
        // release one.
        if (mPress[size_t(index)])
            mPress[size_t(index)]->SwitchStateChanged(state);
        if (mRelease[size_t(index)])
            mRelease[size_t(index)]->SwitchStateChanged(state);
        InformOtherObjects(message);
        return;
    }
    if (ParameterIndex(method, mRanges.mLEDState, L, index)) {
        if (!oneByte)
            return;
        const UBYTE colour = message.GetDataBufferUBYTE(0);
        const int D = mModel.mScreens;
        // The same split as in SetupScreen: north for the first D LEDs, south for the next D.
        // Higher LEDs have no button and are only passed on.
        if (index < D)
            mScreens[size_t(index)]->SetNorthWidgetState(colour);
        else if (index < 2 * D)
            mScreens[size_t(index - D)]->SetSouthWidgetState(colour);
        InformOtherObjects(message);
        return;
    }
    if (ParameterIndex(method, mRanges.mRotarySwitch, mModel.mRotaries, index)) {
        if (!oneByte)
            return;
        const bool state = message.GetDataBufferUBYTE(0) != 0;
        // Both assignments sharing the rotary are told. Unlike a soft switch state, this one is
        // not passed on to other objects.
        if (cIPCtlrSoftCCSettingManager* a = GetAssignment(index))
            a->RotarySwitchStateChanged(state, false);
        if (cIPCtlrSoftCCSettingManager* a = GetAssignment(index + mModel.mScreens))
            a->RotarySwitchStateChanged(state, false);
        return;
    }
    if (ParameterIndex(method, mRanges.mValue, C, index)) {
        if (!message.HasBytes(0, 2))
            return;
        const UWORD value = message.GetDataBufferUWORD(0);
        // The assignment hears the value before it is kept, so the value kept for later links is
        // the one received, whatever the assignment set meanwhile.
        if (cIPCtlrSoftCCSettingManager* a = GetAssignment(index))
            a->ContinuousControllerValueChanged(value);
        mValues[size_t(index)] = value;
        InformOtherObjects(message);
        return;
    }
    eKind kind = PRESS;
    bool isSetting = false;
    int layer = 0;
    if (ParameterIndex(method, mRanges.mPress, Y * S, index)) {
        kind = PRESS;
        isSetting = true;
    } else if (ParameterIndex(method, mRanges.mRelease, Y * S, index)) {
        kind = RELEASE;
        isSetting = true;
    } else if (ParameterIndex(method, mRanges.mLEDSetting, Y * L, index)) {
        kind = LED;
        isSetting = true;
    }
    if (isSetting) {
        // The count cannot be zero, because an empty range never matches. With 19 switches, index
        // 41 is layer 2, switch 3.
        const int count = kind == LED ? L : S;
        layer = index / count;
        cSoftControlSetting setting;
        int position = 0;
        if (!setting.FromMessage(message, position))
            return;
        // The message is passed on even if the setting was already stored; a message that cannot
        // be read is dropped before this.
        StoreSetting(kind, layer, index % count, setting);
        InformOtherObjects(message);
        return;
    }
    if (ParameterIndex(method, mRanges.mCCSetting, Y * C, index)) {
        cIPCtlrContinuousControllerSetting setting;
        int position = 0;
        if (!setting.FromMessage(message, position))
            return;
        NewContinuousControllerSetting(index / C, index % C, setting);
        InformOtherObjects(message);
        return;
    }
    cIPCtlrManagerBase::EntrypointMessage(message);
}

void cIPCtlrManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    const int S = mModel.mSwitches, L = mModel.mLEDs, C = mModel.mControls, Y = mModel.mLayers;
    int index = 0;
    cTBNetMessage out;
    auto one = [&out](UBYTE value) {
        out.SetLength(1);
        out.SetDataBufferUBYTE(value, 0);
    };
    // Answers a new link with the current value of its parameter. Switch states are not kept here,
    // so they have no branch and go to the base class.
    if (sourceMethod == LAYER) {
        one(mLayer);
    } else if (sourceMethod == BRIGHTNESS) {
        out.SetLength(6);
        // The same three words as InformBrightness sends, so a new link and a later change look
        // alike.
        for (int i = 0; i < 3; ++i)
            out.SetDataBufferUWORD(UWORD(mBrightness * 256), 2 * i);
    } else if (ParameterIndex(sourceMethod, mRanges.mLEDState, L, index)) {
        one(mLEDs[size_t(index)] ? mLEDs[size_t(index)]->GetLEDColour() : 0);
    } else if (ParameterIndex(sourceMethod, mRanges.mPress, Y * S, index)) {
        Setting(PRESS, index / S, index % S).SetLengthAndPackMessage(out);
    } else if (ParameterIndex(sourceMethod, mRanges.mRelease, Y * S, index)) {
        Setting(RELEASE, index / S, index % S).SetLengthAndPackMessage(out);
    } else if (ParameterIndex(sourceMethod, mRanges.mLEDSetting, Y * L, index)) {
        Setting(LED, index / L, index % L).SetLengthAndPackMessage(out);
    } else if (ParameterIndex(sourceMethod, mRanges.mCCSetting, Y * C, index)) {
        GetCCSetting(index / C, index % C).SetLengthAndPackMessage(out);
    } else if (ParameterIndex(sourceMethod, mRanges.mValue, C, index)) {
        out.SetLength(2);
        out.SetDataBufferUWORD(mValues[size_t(index)], 0);
    } else if (ParameterIndex(sourceMethod, mRanges.mRange, C, index)) {
        out.SetLength(5);
        out.SetDataBufferUWORD(mRangeMin[size_t(index)], 0);
        out.SetDataBufferUWORD(mRangeMax[size_t(index)], 2);
        out.SetDataBufferUBYTE(mRangeFlag[size_t(index)] ? 1 : 0, 4);
    } else if (ParameterIndex(sourceMethod, mRanges.mRotarySwitch, mModel.mRotaries, index)) {
        // Both assignments of a rotary are told of each change, and the first one answers for the
        // pair.
        const cIPCtlrSoftCCSettingManager* a = GetAssignment(index);
        one(a && a->GetRotarySwitchState() ? 1 : 0);
    } else if (ParameterIndex(sourceMethod, mRanges.mRotaryLatching, mModel.mRotaries, index)) {
        one(GetCCSetting(mLayer, mModel.mScreens + index).mFunction != CC_UNUSED ? 1 : 0);
    } else {
        cIPCtlrManagerBase::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    nIPCtlr::SendTo(out, connectionId, handle, destinationMethod, GetHandle());
}

void cIPCtlrManager::CreateAssignments()
{
    char path[96];
    char object[64];
    // Each call overwrites the shared path buffer, so a path serves only the links queued directly
    // after it. When no path can be formed, that link is left out.
    auto device = [&](const char* format, int number) {
        std::snprintf(object, sizeof object, format, number);
        return DevicePath(object, path, sizeof path);
    };
    // The direction follows the data: switches and rotaries link from the device to this object,
    // LEDs, latching and screens from this object to the device.
    for (int s = 0; s < mModel.mSwitches; ++s)
        if (device("IP Controller Soft Switch %02d", s + 1))
            nIPCtlr::QueueLink(path, PARAMETER_BASE, GetName(), UWORD(SWITCH_STATE + s), false, false);
    for (int l = 0; l < mModel.mLEDs; ++l)
        if (device("IP Controller Soft LED %02d", l + 1))
            nIPCtlr::QueueLink(GetName(), UWORD(mRanges.mLEDState + l), path, PARAMETER_BASE, true, false);
    for (int m = 0; m < mModel.mRotaries; ++m)
        if (device("IP Controller Multi CC Switch %02d", m + 1))
            nIPCtlr::QueueLink(path, PARAMETER_BASE, GetName(), UWORD(mRanges.mRotarySwitch + m), true, true);
    for (int m = 0; m < mModel.mRotaries; ++m)
        if (device("IP Controller Latching Switch Control %02d", m + 1))
            nIPCtlr::QueueLink(GetName(), UWORD(mRanges.mRotaryLatching + m), path, PARAMETER_BASE, true, false);
    for (int c = 0; c < mModel.mControls; ++c)
        if (device("IP Controller Continuous Ctlr %02d", c + 1)) {
            // Two links for each control: its range goes to the device's parameter 0x1002, its
            // value to the base parameter.
            nIPCtlr::QueueLink(GetName(), UWORD(mRanges.mRange + c), path, 0x1002, true, false);
            nIPCtlr::QueueLink(GetName(), UWORD(mRanges.mValue + c), path, PARAMETER_BASE, true, true);
        }
    for (int d = 0; d < mModel.mScreens; ++d)
        if (device("IP Controller LCD Screen %02d", d + 1))
            mScreens[size_t(d)]->LinkToLCDScreen(path);
    if (DevicePath("IP Controller Brightness Object", path, sizeof path))
        nIPCtlr::QueueLink(GetName(), BRIGHTNESS, path, PARAMETER_BASE, true, false);
    // This model gets no link for a brightness switch, so its level changes only through a status
    // or a direct message.
    if (GetManagerType() != IPC_MANAGER_WC1 && DevicePath("IP Controller Brightness Switch", path, sizeof path))
        nIPCtlr::QueueLink(path, PARAMETER_BASE, GetName(), BRIGHTNESS_SWITCH, false, false);
}
