#pragma once
// The monitor processor (FDSP processor 6): the listen, signal-generator and
// analyser units. Unit n owns the 256 coefficient words from n x 256; the
// analyser's band b of unit n starts at n x 256 + 14 + 5 b (five words a
// band). No flag memory and no maths table.

#include "cFPGAAudioProc.h"

// The six coefficient addresses of one signal generator.
struct sSigGenParameterList {
    static constexpr int NUMBER_OF_ADDRESSES = 6;
    UWORD mAddresses[NUMBER_OF_ADDRESSES];
};

class cFPGAMonitorProc : public cFPGAAudioProc
{
public:
    static constexpr int NUMBER_OF_SIGNAL_GENERATORS = 8;
    static constexpr int UNIT_WORDS = 256;
    static constexpr int PROGRAM_WORDS = 512;
    // Opaque firmware of the processor; this build carries a blank image.
    static const uint64_t MONITOR_FDSP_CODE[PROGRAM_WORDS];

    explicit cFPGAMonitorProc(cUSBDriverFDSP* driver);
    ~cFPGAMonitorProc() override;

    void SetFlagMemory(UBYTE, UBYTE, bool) override {}
    void WriteMathsLookupTable() override {}

    UWORD GetProcessorBaseAddress(UBYTE unit) const { return UWORD(unit * UNIT_WORDS); }
    UWORD GetRTABandCoefBaseAddress(UBYTE unit, UBYTE band) const
    {
        return UWORD(unit * UNIT_WORDS + 14 + 5 * band);
    }
    void SetMonitorPFLUtilityCoef(UBYTE unit, UWORD offset, ULONG word);
    sSigGenParameterList* GetSigGenParameterList(UBYTE generator)
    {
        return &mSigGenAddresses[generator % NUMBER_OF_SIGNAL_GENERATORS];
    }

private:
    sSigGenParameterList mSigGenAddresses[NUMBER_OF_SIGNAL_GENERATORS];
};
