#pragma once
// The unit's manager of one WC6, WC8 or WC1 slot: on top of the connection
// it keeps per layer what every soft switch, soft LED and continuous control
// does (persistent), builds the soft controls, soft LEDs and screen
// managers of the current layer, links them to the controller's objects
// once it is connected and serves every setting and live value as a
// parameter. Syscall thread only.
//
// Non-volatile block after the connection block: sentinel 13869,
// brightness UWORD, per layer C continuous-control records (24 bytes), S
// press/release pairs and L LED records (72 bytes), sentinel 29483; every
// item claimed on its own.

#include "cIPCtlrContinuousControllerSetting.h"
#include "cIPCtlrManagerBase.h"
#include "cUnitSoftControlSetting.h"

#include <vector>

class cIPCtlrLCDScreenManager;
class cIPCtlrMainframeSceneHeaderGetter;
class cSoftControl;
class cIPCtlrSoftCCSettingManager;

class cIPCtlrManager : public cIPCtlrManagerBase
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 13869;
    static constexpr UWORD SENTINEL_END = 29483;
    static constexpr UWORD BRIGHTNESS_SWITCH = 0x1003;
    static constexpr UWORD BRIGHTNESS = 0x1004;
    static constexpr UWORD LAYER = 0x1005;
    static constexpr UWORD SWITCH_STATE = 0x1006;

    struct sModel {
        int mLayers;
        int mControls;
        int mSwitches;
        int mLEDs;
        int mScreens;
        int mRotaries;
        UWORD mParameters;
        const char* mPrefix;
    };
    static const sModel& Model(eIPControllerManagerType type);

    cIPCtlrManager(cIPCtlrManagerHolderBase* holder, const char* name, eIPControllerManagerType type, UBYTE slot,
                   cNonVolatileStorageManager& storage, cIPCtlrMainframeSceneHeaderGetter* getter);
    ~cIPCtlrManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    void SetRecallSafe(bool safe) { mRecallSafe = safe; }
    bool GetRecallSafe() const { return mRecallSafe; }
    void NewSceneHeader(UWORD scene);

    void NewSoftSwitchPressSetting(int layer, int index, const cSoftControlSetting& setting);
    void NewSoftSwitchReleaseSetting(int layer, int index, const cSoftControlSetting& setting);
    void NewSoftLEDSetting(int layer, int index, const cSoftControlSetting& setting);
    void NewContinuousControllerSetting(int layer, int index, const cIPCtlrContinuousControllerSetting& setting);

    void SetContinuousControllerValue(int control, UWORD value);
    void SetContinuousControllerRange(int control, UWORD minimum, UWORD maximum, bool flag);
    void SetCCSwitchState(int control, bool state);
    void SetContinuousControllerLatching(int rotary, bool latching);
    cIPCtlrSoftCCSettingManager* GetAssignment(int control) const;

    // For tests and the status readers.
    const sModel& GetModel() const { return mModel; }
    UBYTE GetLayer() const { return mLayer; }
    UWORD GetBrightness() const { return mBrightness; }
    const char* GetPrefix() const { return mPrefix; }
    int GetSoftControlRemakes() const { return mRemakes; }
    cIPCtlrLCDScreenManager* GetScreen(int screen) const;
    cSoftControlSetting GetPressSetting(int layer, int index) const;
    cIPCtlrContinuousControllerSetting GetCCSetting(int layer, int index) const;
    // The status blob as sent.
    void PackStatus(cTBNetMessage& message) const;
    // Reads a status blob; false (traced) for another version or a short one.
    bool SetStatus(const cTBNetMessage& message);

protected:
    void CreateAssignments() override;

private:
    enum eKind { PRESS = 0, RELEASE = 1, LED = 2 };
    struct sRanges {
        UWORD mLEDState;
        UWORD mRotarySwitch;
        UWORD mRotaryLatching;
        UWORD mValue;
        UWORD mUnused;
        UWORD mRange;
        UWORD mPress;
        UWORD mRelease;
        UWORD mLEDSetting;
        UWORD mCCSetting;
    };

    UBYTE* SettingImage(eKind kind, int layer, int index) const;
    cUnitSoftControlSetting Setting(eKind kind, int layer, int index) const;
    bool StoreSetting(eKind kind, int layer, int index, const cSoftControlSetting& setting);
    UWORD SettingParameter(eKind kind, int layer, int index) const;
    void CreateSoftSwitches();
    void CreateSoftLEDs();
    void RemakeControl(eKind kind, int index);
    void SetupScreen(int led);
    void BrightnessSwitchPressed(bool pressed);
    void InformBrightness();
    void LayerChanged(UBYTE layer);
    void InformLatching(int rotary);
    bool ParameterIndex(UWORD method, UWORD base, int count, int& index) const;
    void ReplyStatus(const cTBNetMessage& request);

    cIPCtlrMainframeSceneHeaderGetter* mGetter;
    const sModel& mModel;
    sRanges mRanges;
    char mPrefix[10] = {};
    // Per layer, then index.
    std::vector<UBYTE*> mCCImages;
    std::vector<UBYTE*> mPressImages;
    std::vector<UBYTE*> mReleaseImages;
    std::vector<UBYTE*> mLEDImages;
    UWORD* mBrightnessImage = nullptr;
    UWORD mBrightness = 4;
    std::vector<cIPCtlrLCDScreenManager*> mScreens;
    std::vector<cIPCtlrSoftCCSettingManager*> mAssignments;
    std::vector<UWORD> mValues;
    std::vector<UWORD> mRangeMin;
    std::vector<UWORD> mRangeMax;
    std::vector<bool> mRangeFlag;
    std::vector<cSoftControl*> mPress;
    std::vector<cSoftControl*> mRelease;
    std::vector<cSoftControl*> mLEDs;
    UBYTE mLayer = 0;
    bool mRecallSafe = false;
    int mRemakes = 0;
    std::vector<UBYTE> mFallback;
};
