#pragma once
// The drivers of the two mixer net objects: they turn a gain (1/256 dB) into
// the FPGA's fixed-point word. Every gain below -26603 (about -103.9 dB),
// off included, gives coefficient 0 without a table lookup.
//
//   cMixerDriver     owns "Mixer"; input-to-mix words (send-source index 0)
//                    and the mix processor's mix output gains
//   cMixMixerDriver  mix-to-mix words (send-source index 3)

#include "cAudioDriver.h"
#include "TBNetTypes.h"

class cFPGAMixer;
class cFPGAMixProc;
class cMixer;
class cMixerConfigurationBase;
class cNonVolatileStorageManager;
class cUnitSceneSafesOrRecallFilter;

constexpr SWORD MATRIX_GAIN_CUT = -26603;

// The matrix coefficient of a gain: 0 below the cut, else the S4.27 table
// value shifted right by 4 (the FPGA mixer adds the 4-bit source index).
ULONG MatrixCoefficient(GAIN gain);

class cMixerDriver : public cAudioDriver
{
public:
    cMixerDriver(cNonVolatileStorageManager& storage, cFPGAMixer* mixer, cFPGAMixProc* mixProcessor,
                 cMixerConfigurationBase& configuration);
    ~cMixerDriver() override;

    void SetMatrixGain(UBYTE input, UBYTE mix, GAIN gain);
    // False when SetMatrixGain would write nothing (no FPGA mixer, or no
    // device behind it).
    bool AcceptsMatrixGains() const;
    void SetMixGain(UBYTE mix, GAIN gain);
    void InputStereoChanged(UBYTE pair);
    void ZoneStereoChanged(UBYTE pair);
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter* filters);

    cMixer* GetMixer() const;

private:
    cFPGAMixer* mFPGAMixer;
    cFPGAMixProc* mFPGAMixProc;
};

class cMixMixer;

class cMixMixerDriver : public cAudioDriver
{
public:
    cMixMixerDriver(cNonVolatileStorageManager& storage, cFPGAMixer* mixer,
                    cMixerConfigurationBase& configuration);
    ~cMixMixerDriver() override;

    void SetMatrixGain(UBYTE fromZone, UBYTE toMix, GAIN gain);
    void ZoneStereoChanged(UBYTE pair);
    void MixerConfigurationChanged();
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter* filters);

    cMixMixer* GetMixMixer() const;

private:
    cFPGAMixer* mFPGAMixer;
};
