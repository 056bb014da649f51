#pragma once
// "Mixer": the unit's matrix mixer. 64 inputs into 64 mixes (zones first,
// then crossover-way mixes, which take no inputs), 32 control groups whose
// levels and mutes act on assigned inputs, mixes and crosspoints, stereo
// pairing of inputs and zones, zone balance, crossfades on the tick, scene
// status apply with safes, and MIDI hooks. Final gains go to the FPGA
// through the owning cMixerDriver.
//
// Levels are GAIN (1/256 dB, GAIN_OFF off). Every sum is taken in int and
// saturated to the GAIN range (off at or below -32767, +32767 at the top)
// before it is stored.
//
// Parameter map (method = 0x1000 + parameter; x = input x 64 + mix):
//   0x1000+x final crosspoint gain   0x2000+x send level   0x3000+x send time
//   0x4000+x send mute   0x5000+x send on   0x6000+x total crosspoint (read-only)
//   0x7000+i input level   0x7040+i time   0x7080+i mute   0x70C0+i total (read-only)
//   0x7100+m mix level   0x7140+m time   0x7180+m mute   0x71C0+m total (read-only)
//   0x7200+m balance   0x7240+g group level   0x7260+g time   0x7280+g mute
//   0x72A0+i*32+g input group   0x7AA0+m*32+g mix group
//   0x82A0+x crosspoint groups (32 bytes)
// Levels travel as GAIN words (GainToUWORD), times as raw tick counts,
// flags as one byte, the balance as a UWORD.
//
// Status blob (methods 10, 11, 14), 45921 bytes, big-endian, levels raw:
//   0      version 1
//   1      64 mix records of 678 bytes: SWORD level, UWORD time, UBYTE mute,
//          UBYTE balance, 32 group flags, 64 crosspoint records of 10 bytes
//          (SWORD send level, UWORD time, UBYTE mute, UBYTE on, 4 bytes of
//          group bits, group 0 the top bit of the first byte)
//   43393  64 input records of 37 bytes: SWORD level, UWORD time, UBYTE
//          mute, 32 group flags
//   45761  32 group records of 5 bytes: SWORD level, UWORD time, UBYTE mute
//
// Storage claims, in order: begin sentinel 0xBFBC (2), 64 input records
// (2730 each), 64 mix records (48 each), 32 group levels (8 each), 32 group
// mutes, end sentinel 0xC0B0 (2). The records are raw memory images and are
// changed in place, so every change is stored as it is made.
//
// Everything runs on the dispatch thread (messages, ticks, the MIDI
// manager's tick, the ducker); there is no lock.

#include "cMixerConfiguration.h"
#include "cNetObject.h"
#include "cPanLookup.h"
#include "processing/sGainXFade.h"

#include <cstdint>

class cMixerDriver;
class cMultiPriorityDucker;
class cNonVolatileStorageManager;
class cUnitMIDIManager;
class cUnitSceneSafesOrRecallFilter;

constexpr int MIXER_INPUTS = 64;
constexpr int MIXER_MIXES = 64;
constexpr int MIXER_GROUPS = 32;

// One input's stored settings. Flags are one byte, 0 or 1.
struct sInputAttributes {
    sGainXFade mGain;
    UBYTE mMute;
    sGainXFade mXpointGain[MIXER_MIXES];
    UBYTE mXpointMute[MIXER_MIXES];
    UBYTE mXpointOn[MIXER_MIXES];
    UBYTE mXpointGroupAssign[MIXER_MIXES][MIXER_GROUPS];
    UBYTE mGroupAssign[MIXER_GROUPS];
    // Levels off, crosspoints off, unmuted and unassigned; mMute kept.
    void Reset();
};
static_assert(sizeof(sInputAttributes) == 2730, "stored record image");

// One mix's stored settings.
struct sOutputAttributes {
    sGainXFade mGain;
    UBYTE mMute;
    UBYTE mGroupAssign[MIXER_GROUPS];
    GAIN mBalanceLeftGain;
    GAIN mBalanceRightGain;
    UBYTE mBalance;
    // Level off, unassigned, balance centred; mMute kept.
    void Reset();
};
static_assert(sizeof(sOutputAttributes) == 48, "stored record image");
static_assert(sizeof(sGainXFade) == 8, "stored record image");

class cMixer : public cNetObject
{
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 33440;
    static constexpr int STATUS_LENGTH = 45921;
    static constexpr int MIX_RECORD_LENGTH = 678;
    static constexpr int XPOINT_RECORD_LENGTH = 10;
    static constexpr int INPUT_RECORD_LENGTH = 37;
    static constexpr int GROUP_RECORD_LENGTH = 5;
    static constexpr int INPUT_SECTION = 1 + MIXER_MIXES * MIX_RECORD_LENGTH;            // 43393
    static constexpr int GROUP_SECTION = INPUT_SECTION + MIXER_INPUTS * INPUT_RECORD_LENGTH; // 45761
    static constexpr UWORD BEGIN_SENTINEL = 0xBFBC;
    static constexpr UWORD END_SENTINEL = 0xC0B0;
    static constexpr int STEREO_TO_MONO_CUT = 1536; // 6 dB
    static constexpr UBYTE TICKS_PER_STEP = 4;

    cMixer(cMixerDriver* driver, cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration);
    ~cMixer() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void InputStereoChanged(UBYTE pair);
    void ZoneStereoChanged(UBYTE pair);
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter* filters);
    // After a ducking change: the 64 crosspoints into mix.
    void CalculateZoneXpointGains(UBYTE mix);
    cMultiPriorityDucker* GetDucker() const { return mDucker; }
    void SetUnitMIDIManager(cUnitMIDIManager* manager);
    void SyncMIDIStashes();

    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message, bool all);
    // Every total input, crosspoint and mix.
    void CalculateAndSetGains();
    void SetOutputBalance(UBYTE mix, UBYTE position);

    // MIDI set hooks: applied as the parameter write (partners included) and
    // informed to every subscriber, not sent back to MIDI.
    void MIDISetInputMainGain(UBYTE input, UWORD gain);
    void MIDISetInputMainMute(UBYTE input, bool mute);
    void MIDISetOutputMainGain(UBYTE zone, UWORD gain);
    void MIDISetOutputMainMute(UBYTE zone, bool mute);
    void MIDISetGroupGain(UBYTE group, UWORD gain);
    void MIDISetGroupMute(UBYTE group, bool mute);
    void MIDISetInputSendGain(UBYTE input, UBYTE zone, UWORD gain);
    void MIDISetInputSendMute(UBYTE input, UBYTE zone, bool mute);
    // MIDI get hooks: send the target level or the mute to the MIDI manager.
    void MIDIGetInputGain(UBYTE input);
    void MIDIGetOutputGain(UBYTE zone);
    void MIDIGetGroupGain(UBYTE group);
    void MIDIGetInputSendGain(UBYTE input, UBYTE zone);
    void MIDIGetInputMute(UBYTE input);
    void MIDIGetOutputMute(UBYTE zone);
    void MIDIGetGroupMute(UBYTE group);
    void MIDIGetInputSendMute(UBYTE input, UBYTE zone);

    bool IsInputChannelMutedByGroup(UBYTE input) const;
    bool IsOutputChannelMutedByGroup(UBYTE mix) const;
    bool IsMatrixChannelMutedByGroup(UBYTE input, UBYTE mix) const;

    // Read access for the audio core, tests and benchmarks.
    GAIN GetRawGain(int input, int mix) const { return mRawGains[input & 63][mix & 63]; }
    GAIN GetTotalInputMainGain(int input) const { return mTotalInputMainGains[input & 63]; }
    GAIN GetTotalMatrixMainGain(int input, int mix) const { return mTotalMatrixMainGains[input & 63][mix & 63]; }
    GAIN GetTotalOutputMainGain(int mix) const { return mTotalOutputMainGains[mix & 63]; }
    const sInputAttributes& GetInputAttributes(int input) const { return mInputAttributes[input & 63]; }
    const sOutputAttributes& GetOutputAttributes(int mix) const { return mOutputAttributes[mix & 63]; }
    const sGainXFade& GetGroupGain(int group) const { return mGroupGains[group & 31]; }
    bool IsFading() const { return mFading; }

private:
    struct sParameter;
    static sParameter Decode(UWORD method);

    // Gain arithmetic.
    GAIN CalculateTotalInputMainGain(int input) const;
    GAIN CalculateTotalMatrixMainGain(int input, int mix) const;
    GAIN CalculateTotalOutputMainGain(int mix) const;
    GAIN CalculateGain(int input, int mix) const;
    // CalculateGain with the configuration's answers for this input and mix
    // given, so a pass over many crosspoints asks them once.
    GAIN FinalGain(const sInputAttributes& a, int input, int mix, bool stereoInput, bool zone,
                   bool zoneStereo) const;
    GAIN CalculateMixGain(int mix) const;
    // Adds the levels of the groups assigned (flags) to level; off when a
    // group is muted or off.
    GAIN AddGroups(int level, const UBYTE* assigned) const;

    // Recomputation with informs and driver writes.
    void UpdateTotalInput(int input);
    void UpdateTotalMatrix(int input, int mix);
    void UpdateFinalGain(int input, int mix);
    void UpdateCrosspoint(int input, int mix);
    void UpdateInput(int input);
    void UpdateMix(int mix);
    // CalculateAndSetGains restricted to what the groups flagged in changed
    // can move; the same informs and driver writes in the same order.
    void CalculateAndSetGroupGains(const bool* changed);
    // FinalGain's pair rules by mix, for a mono input [0] and the left [1]
    // and right [2] halves of a stereo input: off whatever the levels, and
    // the cut when both halves sum into a mono zone.
    struct sMixRules {
        UBYTE mBlocked[3][MIXER_MIXES];
        SWORD mCut[3][MIXER_MIXES];
    };
    // The final gains of input's row after its total moved, for the mixes
    // whose matrix total stayed; CalculateAndSetGroupGains' common case.
    void UpdateRowFinalGains(int input, bool write, const sMixRules& rules);
    // Brings mGroupXpoints in line with a crosspoint's group flags; called
    // after every write to mXpointGroupAssign.
    void IndexCrosspointGroups(int input, int mix);
    void IndexAllCrosspointGroups();
    void SetRawGainAndInform(int input, int mix, GAIN gain);

    // Pair rules; a zone half is only ever a mix below the number of zones.
    bool IsZone(int mix) const { return mix < mConfiguration.GetNumberOfZones(); }
    bool ZoneLeft(int mix) const { return IsZone(mix) && mConfiguration.IsZoneLeftHalf(mix); }
    bool ZoneRight(int mix) const { return IsZone(mix) && mConfiguration.IsZoneRightHalf(mix); }
    bool ZoneStereo(int mix) const { return IsZone(mix) && mConfiguration.IsZoneStereo(mix); }
    bool InputLeft(int input) const { return mConfiguration.IsInputLeftHalf(input); }
    bool InputRight(int input) const { return mConfiguration.IsInputRightHalf(input); }
    // The crosspoint and its partners; returns how many (1-4).
    int Partners(int input, int mix, int (*out)[2]) const;

    // Writes shared by parameters and MIDI hooks. Each returns false when
    // the write addressed a right half and was ignored.
    bool ApplySendLevel(int input, int mix, GAIN gain);
    bool ApplySendMute(int input, int mix, bool mute);
    bool ApplyInputLevel(int input, GAIN gain);
    bool ApplyInputMute(int input, bool mute);
    bool ApplyMixLevel(int mix, GAIN gain);
    bool ApplyMixMute(int mix, bool mute);
    void ApplyGroupLevel(int group, GAIN gain);
    void ApplyGroupMute(int group, bool mute);

    void HandleWrite(cTBNetMessage& message, const sParameter& p);
    // Fills mMessage with the present value of p; false for no parameter.
    bool BuildValue(const sParameter& p);

    // Informs of derived values, to every subscriber.
    // Nothing is built for a parameter nobody subscribes to; the check is
    // inline because whole passes over the matrix make these calls.
    bool HasSubscribers(UWORD method) const
    {
        return mInformLists && mInformLists[method - PARAMETER_BASE];
    }
    void InformWord(UWORD method, UWORD value)
    {
        if (HasSubscribers(method))
            SendWordInform(method, value);
    }
    void SendWordInform(UWORD method, UWORD value);
    void InformByte(UWORD method, UBYTE value);
    void InformGain(UWORD method, GAIN gain)
    {
        if (HasSubscribers(method))
            SendWordInform(method, GainToWord(gain));
    }
    void InformCrosspointGroups(int input, int mix);
    // The stored value of a parameter copied to a pair partner.
    void InformValue(UWORD method);
    static UWORD GainToWord(GAIN gain);

    // Sets a level from a status; true when it started a ramp.
    bool ApplyStatusLevel(sGainXFade& level, SWORD value, bool fade, UWORD informMethod);
    void CopyLeftToRightAfterStatus();

    cTBNetMessage mMessage;
    cMixerDriver* mDriver;
    cMixerConfigurationBase& mConfiguration;
    GAIN mRawGains[MIXER_INPUTS][MIXER_MIXES];
    GAIN mTotalInputMainGains[MIXER_INPUTS];
    GAIN mTotalMatrixMainGains[MIXER_INPUTS][MIXER_MIXES];
    GAIN mTotalOutputMainGains[MIXER_MIXES];
    // The crosspoints of each group, by input: bit m of [g][i] is set when
    // crosspoint (i, m) is assigned to group g. Derived from the stored
    // flags, never stored itself.
    uint64_t mGroupXpoints[MIXER_GROUPS][MIXER_INPUTS] = {};
    UWORD* mBeginSentinel;
    sInputAttributes* mInputAttributes;
    sOutputAttributes* mOutputAttributes;
    sGainXFade* mGroupGains;
    UBYTE* mGroupMutes;
    UWORD* mEndSentinel;
    cPanLookup mPanLookup;
    bool mFading = false;
    UBYTE mTickDivider = TICKS_PER_STEP;
    cUnitMIDIManager* mUnitMIDIManager = nullptr;
    const cUnitSceneSafesOrRecallFilter* mRecallFilters = nullptr;
    cMultiPriorityDucker* mDucker = nullptr;
};
