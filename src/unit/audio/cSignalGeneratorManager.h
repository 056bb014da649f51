#pragma once
// "Signal Generator %02d" (generator number from 1): the settings of one
// test-signal generator, kept in storage, switched without clicks.
//
// Parameters:
//   0x1000  signal type, UBYTE: 0 sine, 1 white noise, 2 pink noise,
//           3 band-pass noise
//   0x1001  frequency, UWORD frequency word
//   0x1002  level, UWORD GAIN word. Stored 7690 (30.04 dB) below what is
//           reported, so that the default -30 dB at the coefficient reads
//           as +10/256 dB; a level that would fall to off or below is off.
//   0x1003  mute, UBYTE bool
// Every change is relayed to the other subscribers.
// Status blob (methods 10, 11, 14), 7 bytes: version 1, UBYTE type, UWORD
// frequency, SWORD stored level, UBYTE mute.
//
// A new type (or status) zeroes both gains and both biquads at once, loads
// the new signal's coefficients on the 10th tick and restores the gain on
// the 19th; level and mute changes meanwhile are stored and take effect
// then. A frequency change reloads the coefficients at once.
//
// Storage claims: begin sentinel 0xEFEF (2), type (4), frequency (2),
// stored level (2), mute (1), end sentinel 0xAAAA (2).
// Dispatch and tick threads only.

#include "cNetObject.h"

class cNonVolatileStorageManager;
class cSignalGeneratorDriver;

class cSignalGeneratorManager : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 61423;
    static constexpr UWORD SENTINEL_END = 43690;
    static constexpr int STATUS_LENGTH = 7;
    static constexpr UWORD PARAMETER_TYPE = 0x1000;
    static constexpr UWORD PARAMETER_FREQUENCY = 0x1001;
    static constexpr UWORD PARAMETER_LEVEL = 0x1002;
    static constexpr UWORD PARAMETER_MUTE = 0x1003;
    static constexpr int LEVEL_OFFSET = 7690;
    static constexpr UWORD DEFAULT_FREQUENCY = 31249; // 440.03 Hz
    static constexpr SWORD DEFAULT_LEVEL = SWORD(-7680);
    static constexpr double SAMPLE_RATE = 96000.0;
    // Designs take frequencies up to 0.45 of the sample rate, as the biquad
    // designs do; a frequency word can name up to about 76 kHz.
    static constexpr double MAXIMUM_DESIGN_FREQUENCY = 0.45 * SAMPLE_RATE;
    // Ticks after a switch starts: coefficients loaded on the 10th, gain
    // restored on the 19th.
    static constexpr SWORD LOAD_TICK = 9;
    static constexpr SWORD GAIN_TICK = 18;

    enum eSignalType : ULONG { SINE = 0, WHITE_NOISE = 1, PINK_NOISE = 2, BAND_PASS = 3 };

    cSignalGeneratorManager(cSignalGeneratorDriver* driver, cNonVolatileStorageManager& storage, UBYTE index);
    ~cSignalGeneratorManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    // Loads the coefficient set of the stored type.
    void OnSignalChange();
    // Applies the gain unless a switch is running.
    void OnGainChange();
    // Starts the switch sequence: gains and biquads to zero at once.
    void UpdateWhileMuted();

    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);

    // Coefficient words of the designs, for a frequency in Hz (clamped to
    // the design range). Words are trunc(value x 2^30) saturated to 32 bits.
    static ULONG OscCoef(double frequency);
    static ULONG OscTapInit(double frequency);
    static void FillCoeffsWhiteNoise(ULONG (&words)[10]);
    static void FillCoeffsPinkNoise(ULONG (&words)[10]);
    static void FillCoeffsBandPassNoise(double frequency, ULONG (&words)[10]);
    static double DesignFrequency(UWORD frequencyWord);

    ULONG GetSignalType() const { return *mSignalType; }
    UWORD GetFrequency() const { return *mFrequency; }
    SWORD GetStoredLevel() const { return *mLevel; }
    bool GetMute() const { return *mMute != 0; }
    bool IsSwitching() const { return mSwitching; }
    // The level word reported to subscribers: stored level + 7690, or off.
    UWORD ReportedLevelWord() const;

private:
    void ProcessSignalType(const cTBNetMessage& message);
    void ProcessFrequencyControl(const cTBNetMessage& message);
    void ProcessGainControl(const cTBNetMessage& message);
    void ProcessMuteControl(const cTBNetMessage& message);
    // The parameter's value into mMessage.
    void FillParameter(UWORD parameter);
    void InformParameter(UWORD parameter);

    cTBNetMessage mMessage;
    cSignalGeneratorDriver* mDriver;
    UWORD* mSentinelBeginning;
    ULONG* mSignalType;
    UWORD* mFrequency;
    SWORD* mLevel;
    UBYTE* mMute;
    UWORD* mSentinelEnd;
    SWORD mTickCounter = 0;
    bool mSwitching = false;
};
