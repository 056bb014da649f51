#pragma once
// The mix processor (FDSP processor 2). Mix channel m owns the 256
// coefficient words from m x 256; offsets within the block:
//   0 external input trim, 1 insert return, 2 insert bypass, 3 parametric EQ
//   (8 sections), 43 graphic EQ (also the second parametric EQ), 183 GEQ dry
//   bypass, 184 GEQ wet bypass, 185 compressor side-chain filter, 0xC3-0xD4
//   compressor, 213 insert send, 214 mix direct-out gain, 215-218 limiter.
// Listen bus k (0-3) selects its point with constant 22 + k and its unit
// with 26 + k.

#include "cFPGAAudioProc.h"

class cFPGAMixProc : public cFPGAAudioProc
{
public:
    static constexpr int NUMBER_OF_CHANNELS = 64;
    static constexpr int CHANNEL_WORDS = 256;
    static constexpr int PROGRAM_WORDS = 512;
    static constexpr UWORD DIRECT_OUT_OFFSET = 214;
    // Opaque firmware of the processor; this build carries a blank image.
    static const uint64_t MIX_FDSP_CODE[PROGRAM_WORDS];

    explicit cFPGAMixProc(cUSBDriverFDSP* driver);
    ~cFPGAMixProc() override;

    void SetFlagMemory(UBYTE index, UBYTE bit, bool on) override;
    void WriteMathsLookupTable() override;

    UWORD GetChannelBaseAddress(UBYTE channel) const { return Base(channel); }
    UWORD GetExternalInputTrimCoefficientAddress(UBYTE channel) const { return Base(channel); }
    UWORD GetInsertReturnParameterAddress(UBYTE channel) const { return UWORD(Base(channel) + 1); }
    UWORD GetInsertBypassParameterAddress(UBYTE channel) const { return UWORD(Base(channel) + 2); }
    UWORD GetPEQCoeffBase(UBYTE channel) const { return UWORD(Base(channel) + 3); }
    UWORD GetGEQCoeffBase(UBYTE channel) const { return UWORD(Base(channel) + 43); }
    UWORD GetGEQDryBypassParamAddress(UBYTE channel) const { return UWORD(Base(channel) + 183); }
    UWORD GetGEQWetBypassParamAddress(UBYTE channel) const { return UWORD(Base(channel) + 184); }
    UWORD GetCompSideChainPEQAddress(UBYTE channel) const { return UWORD(Base(channel) + 185); }
    UWORD GetInsertSendParameterAddress(UBYTE channel) const { return UWORD(Base(channel) + 213); }
    sCompressorParamAddressList* GetCompressorParamAddressList(UBYTE channel)
    {
        return &mCompressorAddresses[channel % NUMBER_OF_CHANNELS];
    }
    static UWORD GetListenPointPtr(UBYTE bus) { return UWORD(22 + (bus & 3)); }
    static UWORD GetListenUnitPtr(UBYTE bus) { return UWORD(26 + (bus & 3)); }

    // The gain word of a mix channel's output (offset 214).
    void SetMixDirectOutCoefficient(UBYTE channel, ULONG word);

    ULONG GetFlagShadow(UBYTE index) const { return mFlagShadow[index % NUMBER_OF_FLAG_WORDS]; }

private:
    static UWORD Base(UBYTE channel) { return UWORD((channel % NUMBER_OF_CHANNELS) * CHANNEL_WORDS); }

    sCompressorParamAddressList mCompressorAddresses[NUMBER_OF_CHANNELS];
    ULONG mFlagShadow[NUMBER_OF_FLAG_WORDS] = {};
};
