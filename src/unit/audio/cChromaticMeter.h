#pragma once
// "Chromatic Meter": turns a meter level into the colour of the front-panel
// status LED through five level steps, loudest first. Step i covers levels
// at or above its threshold and below step i - 1's (step 0 up to full
// scale); below step 4 the LED is dark, above -3 dB it is full red.
//
// Each step has a threshold (1/256 dB), a colour and an intensity mode:
// 0 fixed, 1 a ramp across the run of adjacent steps of the same colour,
// 2 a ramp across the whole scale (0 at -68 dB, 1 at full scale). The
// intensity is looked up per whole dB below full scale (68 entries), rebuilt
// whenever a step changes.
//
// Parameters (payloads big-endian):
//   0x1000-0x1004 step threshold, UWORD in the GAIN word encoding
//   0x1005-0x1009 step colour, UBYTE red, green, blue
//   0x100A-0x100E step intensity mode, UBYTE
//   0x100F        LED colour, UBYTE red, green, blue (output only)
// Command 0x100: SWORD meter level (1/256 dB), answered by informing 0x100F.
// Status blob (10 sets, 11 answers), 31 bytes: version 1, then per step
// SWORD threshold, UBYTE red, green, blue, UBYTE mode. Method 12 restores
// the defaults.
// Storage claims: begin sentinel 0x66B5 (2), the five step records as laid
// out in sChromaticMeterStep (60), end sentinel 0x66B7 (2).
//
// Runs on the dispatch thread.

#include "cNetObject.h"
#include "cTBNetMessage.h"

#include <array>
#include <cstddef>

class cNonVolatileStorageManager;

// One step as it is kept in non-volatile memory: the layout is the stored
// format.
struct sChromaticMeterStep {
    SWORD mThreshold;
    UBYTE mRed;
    UBYTE mGreen;
    UBYTE mBlue;
    UBYTE mPadding[3];
    SLONG mIntensityMode;
};
static_assert(sizeof(sChromaticMeterStep) == 12, "stored chromatic meter step is 12 bytes");

class cChromaticMeter : public cNetObject
{
public:
    static constexpr int NUMBER_OF_STEPS = 5;
    static constexpr UBYTE NO_STEP = NUMBER_OF_STEPS;
    static constexpr int LOOKUP_ENTRIES = 68;
    static constexpr int STATUS_LENGTH = 1 + 6 * NUMBER_OF_STEPS;
    static constexpr UWORD BEGIN_SENTINEL = 26293;
    static constexpr UWORD END_SENTINEL = 26295;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 16;
    static constexpr UWORD THRESHOLD_BASE = PARAMETER_BASE;
    static constexpr UWORD COLOUR_BASE = PARAMETER_BASE + 5;
    static constexpr UWORD MODE_BASE = PARAMETER_BASE + 10;
    static constexpr UWORD LED_COLOUR = PARAMETER_BASE + 15;
    static constexpr UWORD METER_LEVEL = NON_PARAMETER_BASE;

    enum eIntensityMode { FIXED = 0, VARIABLE_1 = 1, VARIABLE_2 = 2 };

    struct sColour {
        UBYTE mRed;
        UBYTE mGreen;
        UBYTE mBlue;
    };

    explicit cChromaticMeter(cNonVolatileStorageManager& storage);
    ~cChromaticMeter() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    // Computes the LED colour for the SWORD level in message and informs it.
    void MeterValue(const cTBNetMessage& message);
    // The colour for level, as MeterValue informs it.
    sColour ColourForLevel(SWORD level) const;
    // The first step whose threshold is at or below level; NO_STEP below
    // step 4's threshold.
    UBYTE MeterValueToStep(SWORD level) const;
    float GetColourIntensityFactor(UBYTE step, SWORD level) const;
    void CreateIntensityLookup();
    void InformOtherObjectsOfNewSettings();
    void LoadDefaults();
    // Defaults, lookup, and every setting informed.
    void Reset();
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);

    SWORD GetMaximumLevel(UBYTE step) const;
    SWORD GetMinimumLevel(UBYTE step) const;
    // The top and bottom of the run of equal colours around step.
    void GetMaxMinLevelRange(UBYTE step, SWORD& maximum, SWORD& minimum) const;

    const sChromaticMeterStep& GetStep(int step) const { return mSteps[step]; }
    float GetLookupEntry(int n) const { return mIntensityLookup[std::size_t(n)]; }

private:
    bool SameColour(int a, int b) const;
    void InformThreshold(int step);
    void InformColour(int step);
    void InformMode(int step);
    void PackSetting(UWORD method);
    void PrepareInform(UWORD method);

    cTBNetMessage mMessage;
    UWORD* mBeginSentinel;
    sChromaticMeterStep* mSteps;
    UWORD* mEndSentinel;
    std::array<float, LOOKUP_ENTRIES> mIntensityLookup{};
};
