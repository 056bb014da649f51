#pragma once
// "Multi Priority Ducker", owned by the matrix mixer: every input may serve
// as a priority input with its own threshold, depth and release; every zone
// names at most two priority inputs. While a priority input's post-fader
// meter is above its threshold its duck gain is its depth; after the level
// falls the duck holds for 16 meter messages and then releases towards
// 0 dB. The mixer adds GetDuckerDepth to each crosspoint's gain.
//
// Parameters: 0x1000 + i threshold of input i (wire GAIN = threshold +
// 18 dB), 0x1040 + i depth (wire GAIN = -depth), 0x1080 + i release (wire
// GAIN = release x 50, dB/s), 0x10C0 + z and 0x1100 + z the priority-1 and
// priority-2 inputs of zone z (0-63, 255 none). Methods 0x100 + i: the meter
// of input i (SWORD level at 0), linked from the metering repeater.
// Status blob (513 bytes): version 1, per input threshold, depth, release as
// SWORDs, then per zone the priority-1 and priority-2 bytes.
// Claims: begin sentinel 45474 (2), 64 input settings of 6 bytes, 64 zones'
// two priority inputs (128), end sentinel 4731 (2).
// Syscall thread only (messages and the mixer's own handlers).

#include "cNetObject.h"

class cMixer;
class cMixerConfigurationBase;
class cNonVolatileStorageManager;
struct sMixSceneSafeRecallFilter;

class cMultiPriorityDucker : public cNetObject
{
public:
    static constexpr int NUMBER_OF_PARAMETERS = 320;
    static constexpr UWORD BEGIN_SENTINEL = 45474;
    static constexpr UWORD END_SENTINEL = 4731;
    static constexpr UBYTE NO_INPUT = 255;
    static constexpr int INPUTS = 64;
    static constexpr int ZONES = 64;
    static constexpr UBYTE VERSION = 1;
    static constexpr int STATUS_LENGTH = 1 + 6 * INPUTS + 2 * ZONES;
    static constexpr SWORD HOLD_TIME = 16;
    static constexpr UWORD METER_PARAMETER = 4680;
    static constexpr UWORD METER_METHOD = 0x100;

    struct sDuckerSettings {
        SWORD mThreshold;
        SWORD mDepth;
        SWORD mRelease;
        void Reset() { *this = {-12288, -7680, 256}; }
    };
    static_assert(sizeof(sDuckerSettings) == 6, "stored record image");

    cMultiPriorityDucker(const char* name, cNonVolatileStorageManager& storage, cMixer& mixer,
                         cMixerConfigurationBase& configuration);
    ~cMultiPriorityDucker() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    // The offset (1/256 dB, <= 0) ducking adds to crosspoint (input, zone).
    SWORD GetDuckerDepth(UBYTE input, UBYTE zone) const;
    void InputStereoChanged(UBYTE pair);
    void SetRecallFilters(const sMixSceneSafeRecallFilter* zones, bool prioritySettingsSafe);
    void CalculateDuckerXPointGains();

    const sDuckerSettings& GetSettings(int input) const { return mSettings[input & 63]; }
    UBYTE GetPriorityInput(int zone, int slot) const { return mPriorityInputs[2 * (zone & 63) + (slot & 1)]; }
    SWORD GetDuckGain(int input) const { return mDuckGain[input & 63]; }
    bool IsPriorityFlagged(int input) const { return mFlagged[input & 63]; }

private:
    int FoldInput(int input) const;
    int FoldZone(int zone) const;
    bool IsUsed(int folded) const;
    void RecomputeZone(int zone);
    void Link(int input, bool remove);
    void ScanPriorityFlags();
    // Stores v as slot's input of zone and does what the change implies.
    void ApplyPriority(int zone, int slot, UBYTE v);
    void Meter(int input, SWORD level);
    void LoadDefaults();
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message, bool honourZoneFilters);
    void SetParameter(cTBNetMessage& message);
    // Fills mMessage's payload with parameter's wire value.
    void PutValue(UWORD parameter);
    void Inform(UWORD parameter);

    cMixer& mMixer;
    cMixerConfigurationBase& mConfiguration;
    UWORD* mBeginSentinel;
    sDuckerSettings* mSettings;
    UBYTE* mPriorityInputs; // zone z: [2z] priority 1, [2z + 1] priority 2
    UWORD* mEndSentinel;
    SWORD mDuckGain[INPUTS] = {};
    SWORD mHoldCount[INPUTS] = {};
    bool mFlagged[INPUTS] = {};
    UBYTE mHighestFlagged = 0;
    SWORD mStereoLevel = -32767;
    bool mActive = false;
    SWORD mApplied[ZONES][2] = {};
    const sMixSceneSafeRecallFilter* mZoneFilters = nullptr;
    bool mPrioritySettingsSafe = true;
    cTBNetMessage mMessage;
};
