/*
 * Turns gains into fixed-point words for the FPGA and passes configuration changes on to the net
 * objects. Each driver creates its net object with a pointer back to itself, so calls run both
 * ways: change notices go down to the net object, and gains come back through the driver to the
 * hardware. A missing FPGA object turns the gain calls into no-ops.
 */
#include "cMixerDriver.h"

#include "cFPGAMixProc.h"
#include "cFPGAMixer.h"
#include "cMixMixer.h"
#include "cMixer.h"
#include "processing/cCoeffLookup.h"

ULONG MatrixCoefficient(GAIN gain)
{
    // The cut itself is still looked up: -26603 uses the table, -26604 gives 0. A table value of
    // 0x08000000 (1.0 in S4.27) becomes 0x00800000, leaving the top four bits free.
    if (gain < MATRIX_GAIN_CUT)
        return 0;
    return COEFF_LOOKUP.GetCoeffS4d27(gain) >> 4;
}

cMixerDriver::cMixerDriver(cNonVolatileStorageManager& storage, cFPGAMixer* mixer, cFPGAMixProc* mixProcessor,
                           cMixerConfigurationBase& configuration)
    : mFPGAMixer(mixer), mFPGAMixProc(mixProcessor)
{
    // Created in the body, after the FPGA pointers are set, because the net object receives this
    // driver.
    mNetObject = new cMixer(this, storage, configuration);
}

cMixerDriver::~cMixerDriver()
{
    DestroyAudioObject();
}

cMixer* cMixerDriver::GetMixer() const
{
    // The unchecked cast relies on the constructor having stored a cMixer here.
    return static_cast<cMixer*>(mNetObject);
}

bool cMixerDriver::AcceptsMatrixGains() const
{
    return mFPGAMixer && mFPGAMixer->AcceptsWrites();
}

void cMixerDriver::SetMatrixGain(UBYTE input, UBYTE mix, GAIN gain)
{
    // A group change hands over all 4096 crosspoints: without a device the
    // coefficient lookups would be thrown away.
    if (AcceptsMatrixGains())
        mFPGAMixer->SetInputMixCoefficient(input, mix, MatrixCoefficient(gain), INPUT_MIX_SEND_SOURCE_DIRECT);
}

void cMixerDriver::SetMixGain(UBYTE mix, GAIN gain)
{
    if (!mFPGAMixProc)
        return;
    // Scaled differently from the matrix: 1.0 in S3.24, 0x01000000, becomes 0x00400000.
    const ULONG coefficient = gain < MATRIX_GAIN_CUT ? 0 : COEFF_LOOKUP.GetCoeffS3d24(gain, false) >> 2;
    mFPGAMixProc->SetMixDirectOutCoefficient(mix, coefficient);
}

void cMixerDriver::InputStereoChanged(UBYTE pair)
{
    GetMixer()->InputStereoChanged(pair);
}

void cMixerDriver::ZoneStereoChanged(UBYTE pair)
{
    GetMixer()->ZoneStereoChanged(pair);
}

void cMixerDriver::SetRecallFilters(const cUnitSceneSafesOrRecallFilter* filters)
{
    GetMixer()->SetRecallFilters(filters);
}

cMixMixerDriver::cMixMixerDriver(cNonVolatileStorageManager& storage, cFPGAMixer* mixer,
                                 cMixerConfigurationBase& configuration)
    : mFPGAMixer(mixer)
{
    mNetObject = new cMixMixer(this, storage, configuration);
}

cMixMixer* cMixMixerDriver::GetMixMixer() const
{
    return static_cast<cMixMixer*>(mNetObject);
}

void cMixMixerDriver::ZoneStereoChanged(UBYTE pair)
{
    GetMixMixer()->ZoneStereoChanged(pair);
}

void cMixMixerDriver::MixerConfigurationChanged()
{
    GetMixMixer()->MixerConfigurationChanged();
}

void cMixMixerDriver::SetRecallFilters(const cUnitSceneSafesOrRecallFilter* filters)
{
    GetMixMixer()->SetRecallFilters(filters);
}

cMixMixerDriver::~cMixMixerDriver()
{
    DestroyAudioObject();
}

void cMixMixerDriver::SetMatrixGain(UBYTE fromZone, UBYTE toMix, GAIN gain)
{
    if (mFPGAMixer)
        mFPGAMixer->SetMixMixCoefficient(fromZone, toMix, MatrixCoefficient(gain),
                                         MIX_MIX_SEND_SOURCE_POST_PROCESSING);
}
