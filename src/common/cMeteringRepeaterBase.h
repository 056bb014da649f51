#pragma once
// A metering repeater: takes the raw meter messages of "Metering Sources",
// applies the meter ballistics (attack, decay, peak hold) and informs every
// meter as a parameter of its own, so a display subscribes to exactly the
// meter it shows. Informs to parameters nobody subscribes to build nothing.
//
// Incoming: 0x1000/0x1001 input meters, 0x1002 zone meters, 0x1006 utility
// and analyser meters, 0x1007 echo-canceller meters (linked from the
// sources' 0x1001, 0x1002, 0x1003, 0x1007, 0x1008); 5627 attack and 5628
// decay (GAIN words), 5629 peak hold (UWORD), 5630 peak reset; 5631-5694 the
// total gain of input 0-63 (GAIN words, linked from "Mixer" 0x70C0 + i).
//
// Outgoing ballistic meters are 4 bytes (SWORD level, SWORD peak); raw
// meters (gain reductions) 3 bytes (SWORD value, UBYTE 0). Levels in
// 1/256 dB, -32767 off.
//
// Status blob (methods 10, 11), 7 bytes: version 1, attack and decay as GAIN
// words, peak hold UWORD. All handling runs on the syscall thread.

#include "TBNetTypes.h"
#include "cNetObject.h"

#include <memory>

// Meter kinds that subscribers name; GetMeteringParameter gives the
// repeater parameter of one channel's meter.
enum eMeterType : UBYTE {
    METER_INPUT_POST_MIC_PRE = 1,
    METER_INPUT_POST_PEQ = 2,
    METER_INPUT_POST_COMPRESSOR = 3,
    METER_INPUT_POST_DELAY = 4,
    METER_INPUT_METER_1 = 5,
    METER_INPUT_METER_2 = 6,
    METER_INPUT_GATE_REDUCTION = 7,
    METER_INPUT_COMPRESSOR_REDUCTION = 8,
    METER_ZONE_POST_MIC_PRE = 9,
    METER_ZONE_METER = 10,
    METER_ZONE_POST_COMPRESSOR_ALT = 11,
    METER_ZONE_POST_GEQ = 12,
    METER_ZONE_POST_COMPRESSOR = 13,
    METER_ZONE_POST_FADER = 14,
    METER_ZONE_POST_INSERT = 15,
    METER_ZONE_COMPRESSOR_REDUCTION_ALT = 16,
    METER_ZONE_COMPRESSOR_REDUCTION = 17,
    METER_ZONE_POST_LIMITER = 18,
    METER_SIGNAL_GENERATOR = 19,
};
// 0 (with a trace) for a type outside 1-19.
UWORD GetMeteringParameter(int type, UBYTE channel);

class cMeteringRepeaterBase : public cNetObject
{
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 1663;
    static constexpr int NUMBER_OF_INPUTS = 64;
    static constexpr int NUMBER_OF_ZONES = 64;
    static constexpr SWORD METER_OFF = -32767;
    static constexpr SWORD DEFAULT_ATTACK = 10240;
    static constexpr SWORD DEFAULT_DECAY = -384;
    static constexpr UWORD DEFAULT_PEAK_HOLD = 25;
    static constexpr int STATUS_LENGTH = 7;
    // Beyond this many waiting messages the ballistics are skipped.
    static constexpr ULONG OVERLOAD_MESSAGES = 2000;

    // Incoming meter messages and the bytes each must hold.
    static constexpr UWORD PARAMETER_INPUT_1 = 0x1000;
    static constexpr UWORD PARAMETER_INPUT_2 = 0x1001;
    static constexpr UWORD PARAMETER_MIX = 0x1002;
    static constexpr UWORD PARAMETER_MONITOR = 0x1006;
    static constexpr UWORD PARAMETER_AEC = 0x1007;
    static constexpr int INPUT_1_NEEDED = 640;
    static constexpr int INPUT_2_NEEDED = 512;
    static constexpr int MIX_NEEDED = 1280;
    static constexpr int MONITOR_NEEDED = 304;
    static constexpr int AEC_NEEDED = 128;

    // Outgoing meters.
    static constexpr UWORD INPUT_POST_PRE = 4104;
    static constexpr UWORD INPUT_POST_PEQ = 4168;
    static constexpr UWORD INPUT_POST_COMP = 4232;
    static constexpr UWORD INPUT_POST_DELAY = 4296;
    static constexpr UWORD INPUT_PRE_FADER = 4360;
    static constexpr UWORD INPUT_METER_1 = 4424;
    static constexpr UWORD INPUT_METER_2 = 4488;
    static constexpr UWORD INPUT_GATE_GR = 4552;
    static constexpr UWORD INPUT_COMP_GR = 4616;
    static constexpr UWORD INPUT_POST_FADER = 4680;
    static constexpr UWORD ZONE_FIRST = 4744; // eight ballistic levels follow, 64 apart
    static constexpr UWORD ZONE_POST_LIMITER = 5128;
    static constexpr UWORD ZONE_POST_INSERT = 5192;
    static constexpr UWORD ZONE_METER_2 = 5256;
    static constexpr UWORD ZONE_COMP_GR = 5320;
    static constexpr UWORD ZONE_LIMITER_GR = 5384;
    static constexpr UWORD UTILITY_FIRST = 5448;
    static constexpr UWORD ANALYSER_1_LEFT = 5496;
    static constexpr UWORD ANALYSER_1_RIGHT = 5527;
    static constexpr UWORD ANALYSER_2_FIRST = 5558;
    static constexpr UWORD ANALYSER_2_SECOND = 5589;
    static constexpr UWORD ANALYSER_1_COMBINED = 5620;
    static constexpr UWORD ANALYSER_1_PEAK_BAND = 5621;
    static constexpr UWORD ANALYSER_2_COMBINED = 5622;
    static constexpr UWORD ANALYSER_2_PEAK_BAND = 5623;
    static constexpr UWORD SILENCE = 5624;
    static constexpr UWORD SILENCE_FLAG = 5625;
    static constexpr UWORD HIGHEST_METER = 5626;
    static constexpr UWORD ATTACK = 5627;
    static constexpr UWORD DECAY = 5628;
    static constexpr UWORD PEAK_HOLD = 5629;
    static constexpr UWORD PEAK_RESET = 5630;
    static constexpr UWORD INPUT_TOTAL_GAIN = 5631;
    static constexpr UWORD AEC_FIRST = 5695;
    static constexpr int ANALYSER_BANDS = 31;
    static constexpr int COMBINED_LENGTH = 2 * ANALYSER_BANDS + 1;

    struct sMeteringData {
        SWORD mLevel = METER_OFF;
        SWORD mPeak = METER_OFF;
        UWORD mHoldCountdown = 0;
    };

    // ownsSettings: the repeater keeps attack, decay and peak hold itself at
    // their defaults; otherwise a derived class points them into its
    // storage before any message arrives. prefix goes before "Mixer" in the
    // links of the input total gains.
    cMeteringRepeaterBase(const char* name, bool ownsSettings, const char* prefix, UWORD numberOfParameters);
    ~cMeteringRepeaterBase() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    // Links (or, with remove, unlinks) the five meter messages of the
    // sources at sourcePath to this repeater.
    void CreateAssignments(const char* sourcePath, bool remove, bool datagram);

    void LoadDefaults();
    void MeterDisplayPeakReset();
    void InformOtherObjectsOfMeteringBallistics();
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);

    // One ballistic update of record with the new value v.
    void RampMeter(sMeteringData& record, SWORD v) const;

    SWORD GetAttack() const { return *mAttack; }
    SWORD GetDecay() const { return *mDecay; }
    UWORD GetPeakHold() const { return *mPeakHold; }
    // The record of a ballistic meter parameter (4104-5758), or null.
    const sMeteringData* GetMeter(UWORD parameter) const;
    SWORD GetInputTotalGain(int input) const { return mInputTotalGains[input & 63]; }

protected:
    virtual void RepeatMeteringInputMetering1(const cTBNetMessage& message);
    virtual void RepeatMeteringInputMetering2(const cTBNetMessage& message);
    virtual void RepeatMeteringMixMetering(const cTBNetMessage& message);

    void ProcessHighestMeter();
    void CalculateAndSendPostFadeInputMeter(int input, SWORD value);
    void RepeatMonitorProcUtilityMeters(const cTBNetMessage& message);
    void RepeatMonitorProcRTAMeters(const cTBNetMessage& message);
    void RepeatMeteringAECMetering(const cTBNetMessage& message);

    // Set by the owner of the settings: the repeater's own values, or a
    // derived class's non-volatile block.
    SWORD* mAttack = nullptr;
    SWORD* mDecay = nullptr;
    UWORD* mPeakHold = nullptr;

private:
    sMeteringData* Record(UWORD parameter) { return &mMeters[parameter - PARAMETER_BASE]; }
    // Ramps the meter's record with v and informs it (level, peak).
    void RampAndInform(UWORD parameter, SWORD v);
    void InformBallistic(UWORD parameter);
    void InformRaw(UWORD parameter, SWORD v);
    void InformUWORD(UWORD parameter, UWORD value);
    void InformUBYTE(UWORD parameter, UBYTE value);
    bool Subscribed(UWORD parameter) const
    {
        return mInformLists && mInformLists[parameter - PARAMETER_BASE];
    }
    void RaiseHighest(SWORD v)
    {
        if (v > mHighestCandidate)
            mHighestCandidate = v;
    }
    void SendOut(UWORD parameter);
    void RepeatAnalyser(const cTBNetMessage& message, int& offset, UWORD firstSet, UWORD secondSet,
                        cTBNetMessage& combined, UWORD combinedParameter, UWORD peakBandParameter);
    void CreateTotalGainAssignments(const char* prefix);

    struct sOwnedSettings {
        SWORD mAttack = DEFAULT_ATTACK;
        SWORD mDecay = DEFAULT_DECAY;
        UWORD mPeakHold = DEFAULT_PEAK_HOLD;
    };
    std::unique_ptr<sOwnedSettings> mOwnedSettings;
    std::unique_ptr<sMeteringData[]> mMeters;
    SWORD mInputTotalGains[NUMBER_OF_INPUTS];
    SWORD mHighestCandidate = METER_OFF;
    cTBNetMessage mOut;
    cTBNetMessage mAnalyser1Message;
    cTBNetMessage mAnalyser2Message;
};
