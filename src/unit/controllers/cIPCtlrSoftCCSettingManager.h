#pragma once
// Carries out one continuous control's setting for the current layer: links
// itself to the unit parameter the function addresses, converts between
// the control's position and the parameter's value, and fills the control's
// screen with the channel name and colour, the value, the bars or a source
// or scene selection. Syscall thread only.
//
// Parameters: command 0x100 number of sources of the zone; 0x1000 the
// controlled value; 0x1001 the zone's current source; 0x1002-0x1015 source
// names; 0x1016-0x1029 source colours; 0x102A scene to recall; 0x102B
// channel name; 0x102C channel colour; 0x102D channel meter (1/256 dB).

#include "cIPCtlrContinuousControllerSetting.h"
#include "cNetObject.h"

#include <string>

class cIPCtlrManager;
class cIPCtlrLCDScreenManager;
class cIPCtlrMainframeSceneHeaderGetter;

class cIPCtlrSoftCCSettingManager : public cNetObject
{
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 46;
    static constexpr int MAX_SOURCES = 20;
    static constexpr int SELECTION_TICKS = 500;
    static constexpr int VALUE_TICKS = 75;
    static constexpr UWORD NUMBER_OF_SOURCES = 0x100;
    static constexpr UWORD VALUE = 0x1000;
    static constexpr UWORD CURRENT_SOURCE = 0x1001;
    static constexpr UWORD SOURCE_NAME = 0x1002;
    static constexpr UWORD SOURCE_COLOUR = 0x1016;
    static constexpr UWORD RECALL = 0x102A;
    static constexpr UWORD CHANNEL_NAME = 0x102B;
    static constexpr UWORD CHANNEL_COLOUR = 0x102C;
    static constexpr UWORD CHANNEL_METER = 0x102D;

    cIPCtlrSoftCCSettingManager(const char* name, const cIPCtlrContinuousControllerSetting& setting,
                                const char* managerName, cIPCtlrManager* manager, int control, bool hasScreen,
                                cIPCtlrLCDScreenManager* screen, cIPCtlrMainframeSceneHeaderGetter* getter);
    ~cIPCtlrSoftCCSettingManager() override;

    void NewSetting(const cIPCtlrContinuousControllerSetting& setting);
    void ContinuousControllerValueChanged(UWORD value);
    void RotarySwitchStateChanged(bool pressed, bool fromUnit);
    bool GetRotarySwitchState() const { return mSwitchState; }

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;

    const cIPCtlrContinuousControllerSetting& GetSetting() const { return mSetting; }
    int GetNumberOfSources() const { return mNumberOfSources; }
    int GetSelectedSource() const { return mSelectedSource; }
    UWORD GetSelectedScene() const { return mSelectedScene; }

    // Fader bar of a value: 0 up to 17664, then rising to 255 at 35328 and
    // held there.
    static UBYTE FaderBar(UWORD value);
    // Meter bar of a level in 1/256 dB: 0 below -80 dB, 255 at 0 dB and above.
    static UBYTE MeterBar(SWORD level);
    // The middle-line text of a value ("-Inf " or "%5.1f" dB).
    static std::string ValueText(UWORD value);

private:
    void ConfigureFromSetting(bool remove);
    void LinkSourceNamesAndColours(bool remove);
    void DisplaySourceSelection(int source);
    void DisplaySceneSelection(UWORD scene);
    void ShowChannelName();
    void InformWord(UWORD method, UWORD value);
    void InformByte(UWORD method, UBYTE value);
    std::string SceneName(int scene) const;

    cIPCtlrContinuousControllerSetting mSetting;
    std::string mManagerName;
    cIPCtlrManager* mManager;
    int mControl;
    bool mHasScreen;
    cIPCtlrLCDScreenManager* mScreen;
    cIPCtlrMainframeSceneHeaderGetter* mGetter;
    int mNumberOfSources = 0;
    char mSourceNames[MAX_SOURCES][17] = {};
    UBYTE mSourceColours[MAX_SOURCES] = {};
    int mCurrentSource = 0;
    int mSelectedSource = 0;
    UWORD mSelectedScene = 0;
    bool mSwitchState = false;
    int mSelectionCountdown = 0;
    char mChannelName[9] = {};
    int mValueCountdown = 0;
    cTBNetMessage mOut;
};
