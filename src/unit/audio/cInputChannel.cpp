#include "cInputChannel.h"

#include "cChannelMapper.h"
#include "cDigitalAttenuator.h"
#include "cDirectOutput.h"
#include "cFPGAInputProc.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "processing/cCompressor.h"
#include "processing/cDelayDriver.h"
#include "processing/cGate.h"
#include "processing/cInsertDriver.h"
#include "processing/cParametricEQ.h"
#include "processing/cSideChainPEQNetObject.h"
#include "processing/cSideChainSelect.h"
#include "processing/cStereoImageDriver.h"

#include <cstdio>

namespace {
constexpr UBYTE PEQ_BANDS = 8;
constexpr UBYTE SIDE_CHAIN_BANDS = 2;
constexpr double DIVISOR = 1.0;
constexpr double SAMPLE_RATE = 96000.0;
constexpr double SAMPLE_PERIOD = 1.0 / SAMPLE_RATE;
constexpr ULONG COEFFICIENT_SCALE = 0x10000000;

// The block's object name with the channel counted from 1.
struct sName {
    char mText[64];
    sName(const char* format, UBYTE channel) { std::snprintf(mText, sizeof mText, format, int(channel) + 1); }
    operator const char*() const { return mText; }
};
} // namespace

cInputChannel::cInputChannel(UBYTE channel, cNonVolatileStorageManager& storage, bool stereo,
                             cFPGAInputProc* inputProcessor, cFPGADelayUnit* delayUnit,
                             cChannelMapper* channelMapper)
    : mChannel(channel)
{
    const UWORD base = GetBaseAddress();
    const auto at = [base](UWORD offset) { return UWORD(base + offset); };
    cSideChainSelectRouter* router = channelMapper;

    mStereoImage = new cStereoImageDriver(sName("Stereo Image Input Channel %02d", channel), channel % 2 == 0,
                                          storage, channel, inputProcessor, at(STEREO_IMAGE_INPUT_OFFSET),
                                          at(STEREO_CONTRIBUTION_OFFSET), stereo);
    mDigitalAttenuator = new cDigitalAttenuatorDriver(sName("Digital Attenuator Input Channel %02d", channel),
                                                      storage, inputProcessor, at(INPUT_TRIM_OFFSET), false);
    mGateSideChainPEQ = new cSideChainPEQDriver(sName("SCF Gate, Input Channel %02d", channel), SIDE_CHAIN_BANDS,
                                                storage, DIVISOR, SAMPLE_PERIOD, SAMPLE_RATE, COEFFICIENT_SCALE,
                                                at(GATE_SIDE_CHAIN_OFFSET), inputProcessor, false);
    mGate = new cGateDriver(sName("Gate Input Channel %02d", channel), storage, inputProcessor, base);
    mParametricEQ = new cParametricEQDriver(sName("Parametric EQ, Input Channel %02d", channel), PEQ_BANDS, storage,
                                            DIVISOR, SAMPLE_PERIOD, SAMPLE_RATE, COEFFICIENT_SCALE, at(PEQ_OFFSET),
                                            inputProcessor, false, true, false, 0, 0);
    mCompressor = new cCompressorDriver(sName("Compressor Input Channel %02d", channel), storage, inputProcessor,
                                        inputProcessor ? inputProcessor->GetCompressorParamAddressList(channel)
                                                       : nullptr,
                                        at(COMPRESSOR_SIDE_CHAIN_OFFSET), channel, false);
    mDirectOutput = new cDirectOutputDriver(sName("Direct Output, Input Channel %02d", channel), channel, stereo,
                                            storage, inputProcessor, at(DIRECT_OUT_TRIM_OFFSET));
    mInsert1 = new cInsertDriver(sName("Insert 1, Input Channel %02d", channel), storage, inputProcessor,
                                 at(INSERT_1_SEND_OFFSET), at(INSERT_1_RETURN_OFFSET), at(INSERT_1_BYPASS_OFFSET),
                                 false);
    mInsert2 = new cInsertDriver(sName("Insert 2, Input Channel %02d", channel), storage, inputProcessor,
                                 at(INSERT_2_SEND_OFFSET), at(INSERT_2_RETURN_OFFSET), at(INSERT_2_BYPASS_OFFSET),
                                 false);
    mGateSideChainSelect = new cSideChainSelectDriver(sName("Gate side chain, Input Channel %02d", channel), router,
                                                      AUDIO_CHANNEL_INPUT, channel, stereo, false, storage,
                                                      inputProcessor, GATE_STEREO_FLAG, GATE_SELF_KEY_FLAG, false);
    mCompressorSideChainSelect = new cSideChainSelectDriver(
        sName("Compressor side chain, Input Channel %02d", channel), router, AUDIO_CHANNEL_INPUT, channel, stereo,
        true, storage, inputProcessor, COMPRESSOR_STEREO_FLAG, COMPRESSOR_SELF_KEY_FLAG, false);
    mDelay = new cInputDelayDriver(sName("Delay, Input Channel %02d", channel), delayUnit, channel, storage);

    if (inputProcessor)
        inputProcessor->USBStart();
}

cInputChannel::~cInputChannel()
{
    delete mStereoImage;
    delete mGateSideChainPEQ;
    delete mGate;
    delete mParametricEQ;
    delete mCompressor;
    delete mDigitalAttenuator;
    delete mDirectOutput;
    delete mGateSideChainSelect;
    delete mCompressorSideChainSelect;
    delete mInsert1;
    delete mInsert2;
    delete mDelay;
}

UWORD cInputChannel::GetBaseAddress() const
{
    return UWORD((mChannel % cFPGAInputProc::NUMBER_OF_CHANNELS) * cFPGAInputProc::CHANNEL_WORDS);
}

void cInputChannel::Reset()
{
    mParametricEQ->Reset();
    mDigitalAttenuator->Reset();
    mStereoImage->Reset();
    mGateSideChainPEQ->Reset();
    mGate->Reset();
    mCompressor->Reset();
    mDirectOutput->Reset();
    mInsert1->Reset();
    mInsert2->Reset();
    mDelay->Reset();
}

void cInputChannel::AssignInsert1(bool assigned)
{
    mInsert1->AssignInsert(assigned, false);
}

void cInputChannel::AssignInsert2(bool assigned)
{
    mInsert2->AssignInsert(assigned, false);
}

void cInputChannel::RecallFilterChanged(const sInputSceneSafeRecallFilter& filter)
{
    const bool* f = filter.mFlags;
    mDigitalAttenuator->SetRecallFilter(f[sInputSceneSafeRecallFilter::TRIM]);
    mStereoImage->SetRecallFilter(f[sInputSceneSafeRecallFilter::STEREO_IMAGE]);
    mGateSideChainPEQ->SetRecallFilter(f[sInputSceneSafeRecallFilter::GATE]);
    mGate->SetRecallFilter(f[sInputSceneSafeRecallFilter::GATE]);
    mGateSideChainSelect->SetRecallFilter(f[sInputSceneSafeRecallFilter::GATE]);
    mParametricEQ->SetRecallFilter(f[sInputSceneSafeRecallFilter::PEQ]);
    mCompressorSideChainSelect->SetRecallFilter(f[sInputSceneSafeRecallFilter::COMPRESSOR]);
    mCompressor->SetRecallFilter(f[sInputSceneSafeRecallFilter::COMPRESSOR]);
    mDelay->SetRecallFilter(f[sInputSceneSafeRecallFilter::DELAY]);
    mInsert1->SetRecallFilter(f[sInputSceneSafeRecallFilter::INSERTS]);
    mInsert2->SetRecallFilter(f[sInputSceneSafeRecallFilter::INSERTS]);
    mDirectOutput->SetRecallFilter(f[sInputSceneSafeRecallFilter::DIRECT_OUT]);
}

void cInputChannel::SetStereo(bool stereo)
{
    mStereoImage->SetStereo(stereo);
    mDirectOutput->SetStereo(stereo);
    mGateSideChainSelect->SetStereo(stereo);
    mCompressorSideChainSelect->SetStereo(stereo);
}

void cInputChannel::RefreshSideChainSources()
{
    mGateSideChainSelect->RefreshSource();
    mCompressorSideChainSelect->RefreshSource();
}
