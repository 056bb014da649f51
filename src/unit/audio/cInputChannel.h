#pragma once
// One of the 64 input channels: builds, owns and addresses the channel's
// twelve processing blocks on the FPGA input processor and the delay unit,
// and hands stereo, reset, insert and recall-filter changes on to them.
//
// Input channel c owns the input-processor coefficient words from c x 128
// (offsets in cFPGAInputProc.h) and delay channel c. Block names carry the
// channel counted from 1 ("Gate Input Channel 01").
//
// The blocks claim their storage in construction order: stereo image,
// digital attenuator, gate side-chain filter, gate, parametric EQ,
// compressor, direct output, insert 1, insert 2, gate side-chain select,
// compressor side-chain select, delay. The unit core finds its storage
// again only when that order and every block's claims stay as they are.
//
// Built, used and deleted on the syscall thread or under the dispatch lock.

#include "TBNetTypes.h"

class cChannelMapper;
class cCompressorDriver;
class cDigitalAttenuatorDriver;
class cDirectOutputDriver;
class cFPGADelayUnit;
class cFPGAInputProc;
class cGateDriver;
class cInputDelayDriver;
class cInsertDriver;
class cNonVolatileStorageManager;
class cParametricEQDriver;
class cSideChainPEQDriver;
class cSideChainSelectDriver;
class cStereoImageDriver;
struct sInputSceneSafeRecallFilter;

class cInputChannel
{
public:
    // Offsets of the channel's coefficient words from c x 128.
    enum : UWORD {
        STEREO_IMAGE_INPUT_OFFSET = 1,
        STEREO_CONTRIBUTION_OFFSET = 2,
        INPUT_TRIM_OFFSET = 3,
        GATE_SIDE_CHAIN_OFFSET = 4,
        INSERT_1_RETURN_OFFSET = 22,
        INSERT_1_BYPASS_OFFSET = 23,
        PEQ_OFFSET = 24,
        COMPRESSOR_SIDE_CHAIN_OFFSET = 64,
        INSERT_2_RETURN_OFFSET = 92,
        INSERT_2_BYPASS_OFFSET = 93,
        INSERT_1_SEND_OFFSET = 94,
        INSERT_2_SEND_OFFSET = 95,
        DIRECT_OUT_TRIM_OFFSET = 96
    };
    // Flag bits of the side-chain selects: stereo, then self-key.
    static constexpr UWORD GATE_STEREO_FLAG = 0;
    static constexpr UWORD GATE_SELF_KEY_FLAG = 1;
    static constexpr UWORD COMPRESSOR_STEREO_FLAG = 2;
    static constexpr UWORD COMPRESSOR_SELF_KEY_FLAG = 3;

    cInputChannel(UBYTE channel, cNonVolatileStorageManager& storage, bool stereo, cFPGAInputProc* inputProcessor,
                  cFPGADelayUnit* delayUnit, cChannelMapper* channelMapper);
    virtual ~cInputChannel();

    // Every block to its defaults (the side-chain selects keep theirs).
    void Reset();
    void AssignInsert1(bool assigned);
    void AssignInsert2(bool assigned);
    void RecallFilterChanged(const sInputSceneSafeRecallFilter& filter);
    void SetStereo(bool stereo);
    void RefreshSideChainSources();

    UBYTE GetChannel() const { return mChannel; }
    UWORD GetBaseAddress() const;

    cStereoImageDriver* GetStereoImageDriver() const { return mStereoImage; }
    cDigitalAttenuatorDriver* GetDigitalAttenuatorDriver() const { return mDigitalAttenuator; }
    cSideChainPEQDriver* GetGateSideChainPEQDriver() const { return mGateSideChainPEQ; }
    cGateDriver* GetGateDriver() const { return mGate; }
    cParametricEQDriver* GetParametricEQDriver() const { return mParametricEQ; }
    cCompressorDriver* GetCompressorDriver() const { return mCompressor; }
    cDirectOutputDriver* GetDirectOutputDriver() const { return mDirectOutput; }
    cInsertDriver* GetInsert1Driver() const { return mInsert1; }
    cInsertDriver* GetInsert2Driver() const { return mInsert2; }
    cSideChainSelectDriver* GetGateSideChainSelectDriver() const { return mGateSideChainSelect; }
    cSideChainSelectDriver* GetCompressorSideChainSelectDriver() const { return mCompressorSideChainSelect; }
    cInputDelayDriver* GetDelayDriver() const { return mDelay; }

private:
    UBYTE mChannel;
    cStereoImageDriver* mStereoImage = nullptr;
    cDigitalAttenuatorDriver* mDigitalAttenuator = nullptr;
    cSideChainPEQDriver* mGateSideChainPEQ = nullptr;
    cGateDriver* mGate = nullptr;
    cParametricEQDriver* mParametricEQ = nullptr;
    cCompressorDriver* mCompressor = nullptr;
    cDirectOutputDriver* mDirectOutput = nullptr;
    cInsertDriver* mInsert1 = nullptr;
    cInsertDriver* mInsert2 = nullptr;
    cSideChainSelectDriver* mGateSideChainSelect = nullptr;
    cSideChainSelectDriver* mCompressorSideChainSelect = nullptr;
    cInputDelayDriver* mDelay = nullptr;

    cInputChannel(const cInputChannel&) = delete;
    cInputChannel& operator=(const cInputChannel&) = delete;
};
