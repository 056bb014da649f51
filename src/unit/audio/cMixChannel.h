#pragma once
// One of the 64 mix channels of the FPGA mix processor - a zone, one way of
// a zone's crossover or a spare mix - assembled from its eight processing
// blocks. The audio core names the channel ("Zone 06", "XOver Zone 01 Way
// 02 - 03", "Unused Mix 64") and that name completes every block's name
// ("Parametric EQ, Zone 06").
//
// Mix channel m owns the mix-processor coefficient words from m x 256
// (offsets in cFPGAMixProc.h) and delay channel 64 + m. The second
// parametric EQ and the graphic EQ share the words at base + 43: the
// graphic EQ is realised through the second parametric EQ's net object.
//
// The blocks claim their storage in construction order: parametric EQ,
// second parametric EQ, graphic EQ, compressor, side-chain select, insert,
// delay, limiter.
//
// Built, used and deleted on the syscall thread or under the dispatch lock.

#include "TBNetTypes.h"

class cChannelMapper;
class cCompressorDriver;
class cFPGADelayUnit;
class cFPGAMixProc;
class cGraphicEQDriver;
class cInsertDriver;
class cLimiterDriver;
class cMixDelayDriver;
class cNonVolatileStorageManager;
class cParametricEQDriver;
class cSideChainSelectDriver;
struct sMixSceneSafeRecallFilter;

class cMixChannel
{
public:
    // Offsets of the channel's coefficient words from m x 256.
    enum : UWORD {
        INSERT_RETURN_OFFSET = 1,
        INSERT_BYPASS_OFFSET = 2,
        PEQ_OFFSET = 3,
        GEQ_OFFSET = 43,
        GEQ_DRY_BYPASS_OFFSET = 183,
        GEQ_WET_BYPASS_OFFSET = 184,
        COMPRESSOR_SIDE_CHAIN_OFFSET = 185,
        INSERT_SEND_OFFSET = 213,
        LIMITER_THRESHOLD_OFFSET = 215,
        LIMITER_ATTACK_OFFSET = 216,
        LIMITER_RELEASE_OFFSET = 217,
        LIMITER_BYPASS_OFFSET = 218
    };
    // Flag bits of the compressor's side-chain select: stereo, then self-key.
    static constexpr UWORD COMPRESSOR_STEREO_FLAG = 0;
    static constexpr UWORD COMPRESSOR_SELF_KEY_FLAG = 1;

    // forceDefaults (a rebuild after a mixer-configuration change) makes
    // every block load its defaults instead of its stored settings.
    cMixChannel(const char* name, UBYTE mix, cNonVolatileStorageManager& storage, bool stereo,
                cFPGAMixProc* mixProcessor, cFPGADelayUnit* delayUnit, cChannelMapper* channelMapper,
                bool forceDefaults, bool xoverWay, UBYTE ways, UBYTE way);
    virtual ~cMixChannel();

    void Reset();
    void RecallFilterChanged(const sMixSceneSafeRecallFilter& filter);
    void AssignInsert(bool assigned);
    void SetStereo(bool stereo);
    void RefreshSideChainSources();

    UBYTE GetMix() const { return mMix; }
    UWORD GetBaseAddress() const;

    cParametricEQDriver* GetParametricEQDriver() const { return mParametricEQ; }
    cParametricEQDriver* GetSecondParametricEQDriver() const { return mSecondParametricEQ; }
    cGraphicEQDriver* GetGraphicEQDriver() const { return mGraphicEQ; }
    cCompressorDriver* GetCompressorDriver() const { return mCompressor; }
    cSideChainSelectDriver* GetSideChainSelectDriver() const { return mSideChainSelect; }
    cInsertDriver* GetInsertDriver() const { return mInsert; }
    cMixDelayDriver* GetDelayDriver() const { return mDelay; }
    cLimiterDriver* GetLimiterDriver() const { return mLimiter; }

private:
    struct sBuild {
        const char* mName;
        cNonVolatileStorageManager& mStorage;
        bool mStereo;
        cFPGAMixProc* mProcessor;
        cFPGADelayUnit* mDelayUnit;
        cChannelMapper* mChannelMapper;
        bool mForceDefaults;
        bool mXOverWay;
        UBYTE mWays;
        UBYTE mWay;
    };
    void CreateParametricEQ(const sBuild& b);
    void CreateSecondParametricEQ(const sBuild& b);
    void CreateGraphicEQ(const sBuild& b);
    void CreateCompressor(const sBuild& b);
    void CreateSideChainSelect(const sBuild& b);
    void CreateInsert(const sBuild& b);
    void CreateDelayDriver(const sBuild& b);
    void CreateLimiter(const sBuild& b);

    UBYTE mMix;
    cParametricEQDriver* mParametricEQ = nullptr;
    cParametricEQDriver* mSecondParametricEQ = nullptr;
    cGraphicEQDriver* mGraphicEQ = nullptr;
    cCompressorDriver* mCompressor = nullptr;
    cSideChainSelectDriver* mSideChainSelect = nullptr;
    cInsertDriver* mInsert = nullptr;
    cMixDelayDriver* mDelay = nullptr;
    cLimiterDriver* mLimiter = nullptr;

    cMixChannel(const cMixChannel&) = delete;
    cMixChannel& operator=(const cMixChannel&) = delete;
};
