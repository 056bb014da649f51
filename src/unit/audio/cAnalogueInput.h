#pragma once
// One mic preamp: gain, pad and phantom power, stored, with a muted
// switching sequence for pad and phantom power and the gain-tracking delta
// for the channel's digital attenuator.
//
// Parameters: 0x1001 gain with tracking, 0x1002 gain without (GAIN words),
// 0x1003 phantom power, 0x1004 pad (UBYTE bool), 0x1005 tracking delta
// (SWORD, sent only: previous whole-dB gain minus new whole-dB gain).
// Status blob (methods 10, 11, 14, 15, 256), 5 bytes: version 1, SWORD gain,
// pad, phantom power; method 19 carries two (old, then new).
// Storage claims: begin sentinel (2), gain (2), pad (1), phantom (1), end
// sentinel (2).
// Switching: mute at the first tick, switch at the sixth, unmute 20 ticks
// later. Syscall thread only.

#include "cNetObject.h"

class cInputDriverBase;
class cNonVolatileStorageManager;

class cAnalogueInput : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 4900;
    static constexpr UWORD SENTINEL_END = 10280;
    static constexpr SWORD DEFAULT_GAIN = 6912; // +27 dB
    static constexpr int STATUS_LENGTH = 5;
    static constexpr UWORD PARAMETER_GAIN = 0x1001;
    static constexpr UWORD PARAMETER_GAIN_UNTRACKED = 0x1002;
    static constexpr UWORD PARAMETER_PHANTOM = 0x1003;
    static constexpr UWORD PARAMETER_PAD = 0x1004;
    static constexpr UWORD PARAMETER_TRACKING_DELTA = 0x1005;
    static constexpr UWORD METHOD_SET_STATUS_TRACKED = 256;
    // Relative updates keep the gain within +5 .. +60 dB.
    static constexpr int RELATIVE_MIN_GAIN = 1280;
    static constexpr int RELATIVE_MAX_GAIN = 15360;
    enum eSwitching : SLONG { SWITCH_IDLE = 0, SWITCH_MUTING = 1, SWITCH_SWITCH = 2, SWITCH_SETTLING = 3 };

    cAnalogueInput(cNonVolatileStorageManager& storage, cInputDriverBase* driver, UWORD inputNumber,
                   const char* name);
    ~cAnalogueInput() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void SetGain(GAIN gain);
    void SetPad(bool on);
    void SetPhPwr(bool on);
    void SetOffline(bool offline);
    void SetRecallFilter(bool safe) { mSafe = safe; }
    void SendNewGainDeltaForGainCompensation(SWORD delta);

    GAIN GetGain() const { return *mGain; }
    bool GetPad() const { return *mPad != 0; }
    bool GetPhantomPower() const { return *mPhantom != 0; }
    SLONG GetSwitchingState() const { return mSwitchingState; }

private:
    void LoadDefaults();
    bool SetStatus(const cTBNetMessage& message);
    void GainTrackingStep();
    void StartSwitching();
    void ReplyStatus(const cTBNetMessage& request, UWORD method, SWORD gain, int length);
    void InformWord(UWORD parameter, UWORD value);
    void InformByte(UWORD parameter, UBYTE value);
    void InformAll();

    SLONG mSwitchingState = SWITCH_IDLE;
    UBYTE mSwitchingCount = 0;
    UWORD mInputNumber;
    cInputDriverBase* mDriver;
    UWORD* mSentinelBeginning;
    SWORD* mGain;
    UBYTE* mPad;
    UBYTE* mPhantom;
    UWORD* mSentinelEnd;
    UWORD mTrackedGain = 0;
    SWORD mOfflineGain = 0;
    bool mOfflinePad = false;
    bool mOfflinePhantom = false;
    bool mSafe = false;
    bool mTracking = false;
    bool mChanged = false;
    cTBNetMessage mMessage;
};
