/*
 * Builds one input channel's twelve processing blocks on the heap, ties them to their FPGA words
 * and passes later changes on to them. The constructor packs its arguments into an sBuild and
 * hands it to one Create method per block; each names its block through sBlockName and, where the
 * block needs coefficient words, takes the address from At or GetBaseAddress. The remaining
 * methods fan a change out to the blocks it concerns. They use the block pointers unchecked,
 * because construction fills them all.
 */
#include "cInputChannel.h"

#include "FilterDesign.h"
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
constexpr UBYTE SIDE_CHAIN_BANDS = 2;

// The block's object name with the channel counted from 1.
struct sBlockName {
    // Room for 63 characters and the terminator; snprintf cuts a longer name short instead of
    // overrunning the array.
    char mText[64];
    sBlockName(const char* format, UBYTE channel) { std::snprintf(mText, sizeof mText, format, int(channel) + 1); }
    // The pointer is valid only while the sBlockName lives. As a temporary argument it lives to
    // the end of the full expression, so the text lasts through the block's constructor but no
    // longer.
    operator const char*() const { return mText; }
};
} // namespace

cInputChannel::cInputChannel(UBYTE channel, cNonVolatileStorageManager& storage, bool stereo,
                             cFPGAInputProc* inputProcessor, cFPGADelayUnit* delayUnit,
                             cChannelMapper* channelMapper)
    : mChannel(channel)
{
    // mChannel is already set by the initialiser list, which the names and addresses made in the
    // Create methods depend on. A null processor is handed to the blocks as it is.
    const sBuild b{storage, stereo, inputProcessor, delayUnit, channelMapper};
    CreateStereoImageDriver(b);
    CreateDigitalAttenuator(b);
    CreateSideChainGate(b);
    CreateGate(b);
    CreateParametricEQ(b);
    CreateCompressor(b);
    CreateDirectOutput(b);
    CreateInsert1(b);
    CreateInsert2(b);
    CreateSideChainSelectors(b);
    CreateDelayDriver(b);
    // Started last, when all blocks exist. Without a processor the blocks are still built, but
    // nothing is started.
    if (inputProcessor)
        inputProcessor->USBStart();
}

void cInputChannel::CreateStereoImageDriver(const sBuild& b)
{
    // The even test is true for the first of two neighbouring channels: channel 0, named 01, gives
    // true and channel 1, named 02, gives false.
    mStereoImage = new cStereoImageDriver(sBlockName("Stereo Image Input Channel %02d", mChannel), mChannel % 2 == 0,
                                          b.mStorage, mChannel, b.mProcessor, At(STEREO_IMAGE_INPUT_OFFSET),
                                          At(STEREO_CONTRIBUTION_OFFSET), b.mStereo);
}

void cInputChannel::CreateDigitalAttenuator(const sBuild& b)
{
    mDigitalAttenuator = new cDigitalAttenuatorDriver(sBlockName("Digital Attenuator Input Channel %02d", mChannel),
                                                      b.mStorage, b.mProcessor, At(INPUT_TRIM_OFFSET), false);
}

void cInputChannel::CreateSideChainGate(const sBuild& b)
{
    mGateSideChainPEQ = new cSideChainPEQDriver(sBlockName("SCF Gate, Input Channel %02d", mChannel), SIDE_CHAIN_BANDS,
                                                b.mStorage, DIVISOR, SAMPLE_PERIOD, SAMPLE_RATE, COEFFICIENT_SCALE,
                                                At(GATE_SIDE_CHAIN_OFFSET), b.mProcessor, false);
}

void cInputChannel::CreateGate(const sBuild& b)
{
    // The gate gets the channel's base address with no offset added, unlike the blocks addressed
    // through At.
    mGate = new cGateDriver(sBlockName("Gate Input Channel %02d", mChannel), b.mStorage, b.mProcessor,
                            GetBaseAddress());
}

void cInputChannel::CreateParametricEQ(const sBuild& b)
{
    mParametricEQ = new cParametricEQDriver(sBlockName("Parametric EQ, Input Channel %02d", mChannel), PEQ_BANDS,
                                            b.mStorage, DIVISOR, SAMPLE_PERIOD, SAMPLE_RATE, COEFFICIENT_SCALE,
                                            At(PEQ_OFFSET), b.mProcessor, false, true, false, 0, 0);
}

void cInputChannel::CreateCompressor(const sBuild& b)
{
    // The parameter addresses are looked up in the processor by channel, so without a processor
    // the list is null; only the side-chain address is computed here.
    mCompressor = new cCompressorDriver(sBlockName("Compressor Input Channel %02d", mChannel), b.mStorage, b.mProcessor,
                                        b.mProcessor ? b.mProcessor->GetCompressorParamAddressList(mChannel)
                                                     : nullptr,
                                        At(COMPRESSOR_SIDE_CHAIN_OFFSET), mChannel, false);
}

void cInputChannel::CreateDirectOutput(const sBuild& b)
{
    mDirectOutput = new cDirectOutputDriver(sBlockName("Direct Output, Input Channel %02d", mChannel), mChannel,
                                            b.mStereo, b.mStorage, b.mProcessor, At(DIRECT_OUT_TRIM_OFFSET));
}

void cInputChannel::CreateInsert1(const sBuild& b)
{
    // The three words do not lie together: channel 1, with base 128, has its send at 222, return
    // at 150 and bypass at 151. All three are plain UWORDs, so the compiler would not notice a
    // swapped pair.
    mInsert1 = new cInsertDriver(sBlockName("Insert 1, Input Channel %02d", mChannel), b.mStorage, b.mProcessor,
                                 At(INSERT_1_SEND_OFFSET), At(INSERT_1_RETURN_OFFSET), At(INSERT_1_BYPASS_OFFSET),
                                 false);
}

void cInputChannel::CreateInsert2(const sBuild& b)
{
    // Here the return and bypass sit just below the sends: channel 1 has its send at 223, return
    // at 220 and bypass at 221.
    mInsert2 = new cInsertDriver(sBlockName("Insert 2, Input Channel %02d", mChannel), b.mStorage, b.mProcessor,
                                 At(INSERT_2_SEND_OFFSET), At(INSERT_2_RETURN_OFFSET), At(INSERT_2_BYPASS_OFFSET),
                                 false);
}

void cInputChannel::CreateSideChainSelectors(const sBuild& b)
{
    // Converting to the router type needs the full cChannelMapper definition, hence its include. A
    // null mapper stays null.
    cSideChainSelectRouter* router = b.mChannelMapper;
    mGateSideChainSelect = new cSideChainSelectDriver(sBlockName("Gate side chain, Input Channel %02d", mChannel),
                                                      router, AUDIO_CHANNEL_INPUT, mChannel, b.mStereo, false,
                                                      b.mStorage, b.mProcessor, GATE_STEREO_FLAG, GATE_SELF_KEY_FLAG,
                                                      false);
    // Takes flag bits 2 and 3 where the gate's select takes 0 and 1, so the two selects of a
    // channel never share a bit.
    mCompressorSideChainSelect = new cSideChainSelectDriver(
        sBlockName("Compressor side chain, Input Channel %02d", mChannel), router, AUDIO_CHANNEL_INPUT, mChannel,
        b.mStereo, true, b.mStorage, b.mProcessor, COMPRESSOR_STEREO_FLAG, COMPRESSOR_SELF_KEY_FLAG, false);
}

void cInputChannel::CreateDelayDriver(const sBuild& b)
{
    // The delay is addressed by channel number in the delay unit, so it takes no input-processor
    // address.
    mDelay = new cInputDelayDriver(sBlockName("Delay, Input Channel %02d", mChannel), b.mDelayUnit, mChannel,
                                   b.mStorage);
}

cInputChannel::~cInputChannel()
{
    // The deletes need the complete driver types, which the class header only forward-declares;
    // the includes above supply them.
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
    // The modulo wraps a channel number at or above NUMBER_OF_CHANNELS back to the first words.
    // With 128 words per channel, channel 5 starts at 640.
    return UWORD((mChannel % cFPGAInputProc::NUMBER_OF_CHANNELS) * cFPGAInputProc::CHANNEL_WORDS);
}

UWORD cInputChannel::At(UWORD offset) const
{
    // The trim of channel 2 is at 2 x 128 + 3 = 259.
    return UWORD(GetBaseAddress() + offset);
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
    // Eight flags drive the twelve blocks: GATE covers the gate, its side-chain filter and its
    // select, COMPRESSOR the compressor and its select, INSERTS both inserts. Each call sets all
    // twelve, so a cleared flag is passed on as well.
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
    // These are the four blocks that were given the stereo state at construction. Another block
    // built from b.mStereo must be added here too, or it would keep its initial state.
    mStereoImage->SetStereo(stereo);
    mDirectOutput->SetStereo(stereo);
    mGateSideChainSelect->SetStereo(stereo);
    mCompressorSideChainSelect->SetStereo(stereo);
}

void cInputChannel::RefreshSideChainSources()
{
    // Only the two selects were given the router, so no other block needs this call.
    mGateSideChainSelect->RefreshSource();
    mCompressorSideChainSelect->RefreshSource();
}
