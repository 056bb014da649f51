/*
 * Turns a stored setting into the object that carries it out, and keeps the settings themselves in
 * battery-backed memory. Both factory methods switch on the function code, unpack the data that
 * belongs to that code and hand back a new object for the caller to delete, or null. The block
 * holds each setting twice, as a ready object and as a stored image, and writes both together.
 */
#include "cUnitSoftControlSetting.h"

#include "TBNetTrace.h"
#include "cLevelSoftControl.h"
#include "cNonVolatileStorageManager.h"
#include "cSoftControl.h"

#include <cstring>

// Null is a normal result for an unused setting, and also the traced result for an unknown code,
// so callers must check for it. Only the layer kind uses ownerName, as the object it writes to.
cSoftControl* cUnitSoftControlSetting::CreateSoftControl(const char* name, bool actOnState,
                                                         const char* ownerName) const
{
    const SLONG code = GetFunction();
    switch (code) {
    case UNUSED:
        return nullptr;
    case INPUT_MUTE:
    case ZONE_MUTE:
    case CONTROL_GROUP_MUTE:
    case IP_XP_MUTE:
    case ZONE_XP_MUTE: {
        const sMuteData d = GetMuteData();
        return new cMuteSoftControl(name, actOnState, code, d.mMuteType, d.mFirstChannel, d.mSecondChannel);
    }
    case PRESET_RECALL:
        return new cSceneRecallSoftControl(name, actOnState, GetSceneRecallData().mScene);
    case EXTERNAL_CONTROL: {
        const sSoftSwitchMIDIStringData d = GetSoftSwitchMIDIStringData();
        return new cCustomMIDISoftControl(name, actOnState, d.mLength, d.mBytes);
    }
    case LAYER_CHANGE:
        return new cLayerSoftControl(name, actOnState, ownerName, GetLayerData().mLayer);
    case AUDIO_PLAYBACK: {
        const sAudioPlaybackData d = GetAudioPlaybackData();
        return new cPlaybackSoftControl(name, d.mTrack, d.mChannel);
    }
    case PAGING: {
        const sPagingData d = GetPagingData();
        return new cPagingSoftControl(name, actOnState, d.mInput, d.mZones);
    }
    default:
        // The level functions are a group of codes recognised by a test rather than by case
        // labels, so an unknown code is reported only after that test fails.
        if (IsLevelFunction(code)) {
            const sLevelData d = GetLevelData();
            return new cLevelSoftControl(name, actOnState, code, d.mFirstChannel, d.mSecondChannel, d.mMinimum,
                                         d.mMaximum, d.mMinusInfinity);
        }
        TRACE_ERR("Invalid Soft Control Function = %d", int(code));
        return nullptr;
    }
}

cSoftControl* cUnitSoftControlSetting::CreateSoftLED(const char* name, const char* pairedSwitch,
                                                     const char* ledObject, UWORD ledParameter) const
{
    const SLONG code = GetFunction();
    switch (code) {
    // Unlike an unused switch, an unused LED still gets an object, which reports its colour as
    // off.
    case UNUSED:
        return new cUnusedSoftLED(name, ledObject, ledParameter);
    case INPUT_MUTE:
    case ZONE_MUTE:
    case CONTROL_GROUP_MUTE:
    case IP_XP_MUTE:
    case ZONE_XP_MUTE: {
        const sMuteData d = GetMuteData();
        // Not inverted, this gives 0 (off) while unmuted and 1 (red) while muted. Inverted, it
        // gives 2 (green) while unmuted and 0 (off) while muted.
        const UBYTE invert = d.mInvert ? 1 : 0;
        return new cMuteSoftLED(name, ledObject, ledParameter, UBYTE(2 * invert), UBYTE(invert ^ 1), code,
                                d.mFirstChannel, d.mSecondChannel);
    }
    case PRESET_RECALL:
        return new cSceneSoftLED(name, ledObject, ledParameter, GetSceneRecallData().mScene, LED_OFF, LED_GREEN);
    // A MIDI string gets no LED; this is an expected case, so nothing is traced.
    case EXTERNAL_CONTROL:
        return nullptr;
    case LAYER_CHANGE:
        // ledObject is passed twice: as the owner of the LED parameter and as the object whose
        // layer is watched.
        return new cLayerSoftLED(name, ledObject, ledParameter, ledObject, GetLayerData().mLayer);
    case AUDIO_PLAYBACK: {
        const sAudioPlaybackData d = GetAudioPlaybackData();
        return new cPlaybackSoftLED(name, ledObject, ledParameter, d.mTrack, d.mChannel);
    }
    case LEVEL_SENSING: {
        const sLevelSensingData d = GetLevelSensingData();
        return new cLevelSensingSoftLED(name, ledObject, ledParameter, d.mMeterType, d.mChannel, d.mOnThreshold,
                                        d.mOffThreshold, d.mHold);
    }
    case PAGING:
        // The only kind that uses pairedSwitch; it takes nothing from its own setting data.
        return new cPagingSoftLED(name, pairedSwitch, ledObject, ledParameter);
    default:
        TRACE_ERR("Invalid Soft LED Function = %d", int(code));
        return nullptr;
    }
}

cSoftControlSettingBlock::cSoftControlSettingBlock(cNonVolatileStorageManager& storage, UWORD beginValue,
                                                   int tables, int count, UWORD endValue)
    : mCount(count)
    , mSettings(size_t(tables * count))
{
    // Allocated as begin sentinel, tables, end sentinel, so the sentinels frame the records.
    // Changing this order or a size changes the stored layout.
    UWORD* begin = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    for (int t = 0; t < tables; ++t)
        mTables.push_back(static_cast<UBYTE*>(storage.AllocateBBSRAM(size_t(count) * cSoftControlSetting::STORED_SIZE)));
    UWORD* end = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mLoaded = storage.AreSentinelsCorrect(begin, beginValue, end, endValue, nullptr);
    // mLoaded stays false after the repair, which tells the owner to write its defaults. The
    // sentinels are written after the records are cleared, so an interrupted clear does not pass
    // for a good block.
    if (!mLoaded) {
        // Zero records read as code 0: no function.
        for (UBYTE* table : mTables)
            std::memset(table, 0, size_t(count) * cSoftControlSetting::STORED_SIZE);
        *begin = beginValue;
        *end = endValue;
    }
    // Runs for loaded and cleared storage alike, so the settings match the images from the start.
    // Record 3 begins 3 * STORED_SIZE bytes into its table.
    for (int t = 0; t < tables; ++t)
        for (int i = 0; i < count; ++i)
            mSettings[Slot(t, i)].FromStoredImage(mTables[size_t(t)] + size_t(i) * cSoftControlSetting::STORED_SIZE);
}

void cSoftControlSettingBlock::Store(int table, int index, const cSoftControlSetting& setting)
{
    // Both copies must change together, or the setting in use would differ from the one read back
    // at the next start.
    mSettings[Slot(table, index)] = setting;
    setting.ToStoredImage(mTables[size_t(table)] + size_t(index) * cSoftControlSetting::STORED_SIZE);
}
