#pragma once
// The input processor (FDSP processor 1). Input channel c owns the 128
// coefficient words from c x 128; offsets within the block:
//   0 gate base, 1 stereo image input, 2 stereo contribution, 3 input trim,
//   4 gate side-chain filter (2 sections), 22 insert 1 return, 23 insert 1
//   bypass, 24 parametric EQ (8 sections), 64 compressor side-chain filter,
//   0x4A-0x5B compressor, 92 insert 2 return, 93 insert 2 bypass, 94 insert
//   1 send, 95 insert 2 send, 96 direct output trim.
// Listen bus k (0-3) selects its point with constant 19 + k and its unit
// with 23 + k; constant 18 selects the direct-output tap of all channels.

#include "cFPGAAudioProc.h"

enum eInputChannelSourcePoint : UBYTE {
    POST_PREAMP = 0,
    POST_GATE = 2,
    POST_INS_A_RET = 3,
    POST_PEQ = 4,
    POST_COMP = 5,
    POST_INS_B_RET = 6,
    POST_DELAY = 7
};

class cFPGAInputProc : public cFPGAAudioProc
{
public:
    static constexpr int NUMBER_OF_CHANNELS = 64;
    static constexpr int CHANNEL_WORDS = 128;
    static constexpr UWORD DIRECT_OUT_SOURCE_CONSTANT = 18;
    static constexpr int PROGRAM_WORDS = 512;
    // Opaque firmware of the processor; this build carries a blank image.
    static const uint64_t INPUT_FDSP_CODE[PROGRAM_WORDS];

    explicit cFPGAInputProc(cUSBDriverFDSP* driver);
    ~cFPGAInputProc() override;

    // Sets or clears bit (bit mod 32) of flag word index and writes the word.
    void SetFlagMemory(UBYTE index, UBYTE bit, bool on) override;
    void WriteMathsLookupTable() override;

    UWORD GetChannelBaseAddress(UBYTE channel) const { return Base(channel); }
    UWORD GetStereoImageInputCoeffAddress(UBYTE channel) const { return UWORD(Base(channel) + 1); }
    UWORD GetStereoImageStereoContributionCoeffAddress(UBYTE channel) const { return UWORD(Base(channel) + 2); }
    UWORD GetInputTrimCoefficientAddress(UBYTE channel) const { return UWORD(Base(channel) + 3); }
    UWORD GetGateSideChainPEQAddress(UBYTE channel) const { return UWORD(Base(channel) + 4); }
    UWORD GetInsertReturn1ParameterAddress(UBYTE channel) const { return UWORD(Base(channel) + 22); }
    UWORD GetInsertBypass1ParameterAddress(UBYTE channel) const { return UWORD(Base(channel) + 23); }
    UWORD GetPEQCoeffBase(UBYTE channel) const { return UWORD(Base(channel) + 24); }
    UWORD GetCompSideChainPEQAddress(UBYTE channel) const { return UWORD(Base(channel) + 64); }
    UWORD GetInsertReturn2ParameterAddress(UBYTE channel) const { return UWORD(Base(channel) + 92); }
    UWORD GetInsertBypass2ParameterAddress(UBYTE channel) const { return UWORD(Base(channel) + 93); }
    UWORD GetInsertSend1ParamaterAddress(UBYTE channel) const { return UWORD(Base(channel) + 94); }
    UWORD GetInsertSend2ParamaterAddress(UBYTE channel) const { return UWORD(Base(channel) + 95); }
    UWORD GetDirectOutTrimAddress(UBYTE channel) const { return UWORD(Base(channel) + 96); }
    sCompressorParamAddressList* GetCompressorParamAddressList(UBYTE channel)
    {
        return &mCompressorAddresses[channel % NUMBER_OF_CHANNELS];
    }
    // Constant indices of listen bus k (0-3).
    static UWORD GetListenPointPtr(UBYTE bus) { return UWORD(19 + (bus & 3)); }
    static UWORD GetListenUnitPtr(UBYTE bus) { return UWORD(23 + (bus & 3)); }

    // The tap of every channel's direct output; an unknown point is traced
    // and writes 0.
    void SetDirectOutSourcePoint(eInputChannelSourcePoint point);

    ULONG GetFlagShadow(UBYTE index) const { return mFlagShadow[index % NUMBER_OF_FLAG_WORDS]; }

private:
    static UWORD Base(UBYTE channel) { return UWORD((channel % NUMBER_OF_CHANNELS) * CHANNEL_WORDS); }
    void WriteConstants();

    sCompressorParamAddressList mCompressorAddresses[NUMBER_OF_CHANNELS];
    ULONG mFlagShadow[NUMBER_OF_FLAG_WORDS] = {};
};
