/*
 * Builds the eight processing blocks of one mix channel, deletes them, and passes channel-wide
 * events on to them. The constructor packs its arguments into one sBuild, which the Create methods
 * read in turn, most of them placing their block's coefficient words relative to GetBaseAddress.
 * The block pointers stay set from construction to the destructor, so the forwarding methods use
 * them without null checks. A null mix processor is accepted: the blocks are then built with a
 * null pointer and USBStart is skipped.
 */
#include "cMixChannel.h"

#include "FilterDesign.h"
#include "cChannelMapper.h"
#include "cFPGAMixProc.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "processing/cCompressor.h"
#include "processing/cDelayDriver.h"
#include "processing/cGraphicEQUnit.h"
#include "processing/cInsertDriver.h"
#include "processing/cLimiter.h"
#include "processing/cParametricEQ.h"
#include "processing/cSideChainSelect.h"

#include <cstdio>

namespace {
// "<block>, <channel name>".
struct sMixBlockName {
    // The text lives inside the object, so the pointer taken from a temporary is valid only until
    // the end of the full expression, here the construction of one block. Names longer than 127
    // characters are cut.
    char mText[128];
    sMixBlockName(const char* block, const char* channel)
    {
        // %s must not receive a null pointer, so a null channel name prints as nothing after the
        // comma.
        std::snprintf(mText, sizeof mText, "%s, %s", block, channel ? channel : "");
    }
    operator const char*() const { return mText; }
};
} // namespace

cMixChannel::cMixChannel(const char* name, UBYTE mix, cNonVolatileStorageManager& storage, bool stereo,
                         cFPGAMixProc* mixProcessor, cFPGADelayUnit* delayUnit, cChannelMapper* channelMapper,
                         bool forceDefaults, bool xoverWay, UBYTE ways, UBYTE way)
    : mMix(mix)
{
    const sBuild b{name, storage, stereo, mixProcessor, delayUnit, channelMapper, forceDefaults, xoverWay, ways, way};
    // CreateGraphicEQ dereferences mSecondParametricEQ and so must follow its creation. Moving any
    // call also changes the order of the storage claims.
    CreateParametricEQ(b);
    CreateSecondParametricEQ(b);
    CreateGraphicEQ(b);
    CreateCompressor(b);
    CreateSideChainSelect(b);
    CreateInsert(b);
    CreateDelayDriver(b);
    CreateLimiter(b);
    if (mixProcessor)
        mixProcessor->USBStart();
}

cMixChannel::~cMixChannel()
{
    delete mParametricEQ;
    delete mSecondParametricEQ;
    delete mGraphicEQ;
    delete mCompressor;
    delete mSideChainSelect;
    delete mInsert;
    delete mDelay;
    delete mLimiter;
}

UWORD cMixChannel::GetBaseAddress() const
{
    // Mix 2 starts at word 2 x 256 = 512; the modulo wraps a mix number beyond the last channel.
    return UWORD((mMix % cFPGAMixProc::NUMBER_OF_CHANNELS) * cFPGAMixProc::CHANNEL_WORDS);
}

void cMixChannel::CreateParametricEQ(const sBuild& b)
{
    // Of the two parametric EQs only this one receives the crossover way data; the second is built
    // with false and zeros.
    mParametricEQ = new cParametricEQDriver(sMixBlockName("Parametric EQ", b.mName), PEQ_BANDS, b.mStorage, DIVISOR,
                                            SAMPLE_PERIOD, SAMPLE_RATE, COEFFICIENT_SCALE,
                                            UWORD(GetBaseAddress() + PEQ_OFFSET), b.mProcessor, b.mForceDefaults,
                                            true, b.mXOverWay, b.mWays, b.mWay);
}

void cMixChannel::CreateSecondParametricEQ(const sBuild& b)
{
    mSecondParametricEQ = new cParametricEQDriver(sMixBlockName("GEQ-PEQ", b.mName), PEQ_BANDS, b.mStorage, DIVISOR,
                                                  SAMPLE_PERIOD, SAMPLE_RATE, COEFFICIENT_SCALE,
                                                  UWORD(GetBaseAddress() + GEQ_OFFSET), b.mProcessor,
                                                  b.mForceDefaults, false, false, 0, 0);
}

void cMixChannel::CreateGraphicEQ(const sBuild& b)
{
    const UWORD base = GetBaseAddress();
    // For mix 2 the three addresses are 512 + 43 = 555, 512 + 183 = 695 and 512 + 184 = 696.
    mGraphicEQ = new cGraphicEQDriver(sMixBlockName("GEQ", b.mName), b.mProcessor, base + GEQ_OFFSET,
                                      base + GEQ_DRY_BYPASS_OFFSET, base + GEQ_WET_BYPASS_OFFSET, b.mStorage,
                                      mSecondParametricEQ->GetParametricEQ(), b.mForceDefaults);
}

void cMixChannel::CreateCompressor(const sBuild& b)
{
    // The address list comes from the processor itself, so without one the compressor gets a null
    // list.
    mCompressor = new cCompressorDriver(sMixBlockName("Compressor", b.mName), b.mStorage, b.mProcessor,
                                        b.mProcessor ? b.mProcessor->GetCompressorParamAddressList(mMix) : nullptr,
                                        GetBaseAddress() + COMPRESSOR_SIDE_CHAIN_OFFSET, mMix, b.mForceDefaults);
}

void cMixChannel::CreateSideChainSelect(const sBuild& b)
{
    // The conversion to the router base class needs the full cChannelMapper type, hence its
    // include; a null mapper stays null.
    cSideChainSelectRouter* router = b.mChannelMapper;
    mSideChainSelect = new cSideChainSelectDriver(sMixBlockName("Compressor side chain", b.mName), router,
                                                  AUDIO_CHANNEL_ZONE, mMix, b.mStereo, true, b.mStorage,
                                                  b.mProcessor, COMPRESSOR_STEREO_FLAG, COMPRESSOR_SELF_KEY_FLAG,
                                                  b.mForceDefaults);
}

void cMixChannel::CreateInsert(const sBuild& b)
{
    const UWORD base = GetBaseAddress();
    mInsert = new cInsertDriver(sMixBlockName("Insert", b.mName), b.mStorage, b.mProcessor,
                                UWORD(base + INSERT_SEND_OFFSET), UWORD(base + INSERT_RETURN_OFFSET),
                                UWORD(base + INSERT_BYPASS_OFFSET), b.mForceDefaults);
}

void cMixChannel::CreateDelayDriver(const sBuild& b)
{
    // The delay takes the plain mix number, not a coefficient address.
    mDelay = new cMixDelayDriver(sMixBlockName("Mix Delay", b.mName), b.mDelayUnit, mMix, b.mStorage, b.mForceDefaults);
}

void cMixChannel::CreateLimiter(const sBuild& b)
{
    const UWORD base = GetBaseAddress();
    // The arguments run threshold, bypass, attack, release, but the words lie as threshold,
    // attack, release, bypass. All four are UWORD, so the compiler would not notice a swap.
    mLimiter = new cLimiterDriver(sMixBlockName("Limiter", b.mName), b.mStorage, b.mProcessor,
                                  UWORD(base + LIMITER_THRESHOLD_OFFSET), UWORD(base + LIMITER_BYPASS_OFFSET),
                                  UWORD(base + LIMITER_ATTACK_OFFSET), UWORD(base + LIMITER_RELEASE_OFFSET),
                                  b.mForceDefaults);
}

void cMixChannel::Reset()
{
    mParametricEQ->Reset();
    mSecondParametricEQ->Reset();
    mGraphicEQ->Reset();
    mCompressor->Reset();
    mSideChainSelect->Reset();
    mInsert->Reset();
    mDelay->Reset();
    mLimiter->Reset();
}

void cMixChannel::RecallFilterChanged(const sMixSceneSafeRecallFilter& filter)
{
    // Six flags serve eight blocks: GEQ_PEQ covers the graphic EQ and the parametric EQ behind it,
    // COMPRESSOR covers the compressor and its side-chain select.
    const bool* f = filter.mFlags;
    mInsert->SetRecallFilter(f[sMixSceneSafeRecallFilter::INSERTS]);
    mParametricEQ->SetRecallFilter(f[sMixSceneSafeRecallFilter::PEQ]);
    mSecondParametricEQ->SetRecallFilter(f[sMixSceneSafeRecallFilter::GEQ_PEQ]);
    mGraphicEQ->SetRecallFilter(f[sMixSceneSafeRecallFilter::GEQ_PEQ]);
    mCompressor->SetRecallFilter(f[sMixSceneSafeRecallFilter::COMPRESSOR]);
    mSideChainSelect->SetRecallFilter(f[sMixSceneSafeRecallFilter::COMPRESSOR]);
    mDelay->SetRecallFilter(f[sMixSceneSafeRecallFilter::DELAY]);
    mLimiter->SetRecallFilter(f[sMixSceneSafeRecallFilter::LIMITER]);
}

void cMixChannel::AssignInsert(bool assigned)
{
    mInsert->AssignInsert(assigned, false);
}

void cMixChannel::SetStereo(bool stereo)
{
    mSideChainSelect->SetStereo(stereo);
}

void cMixChannel::RefreshSideChainSources()
{
    mSideChainSelect->RefreshSource();
}
