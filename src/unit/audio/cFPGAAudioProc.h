#pragma once
// Models of the FPGA's small DSP processors. Each loads its program and
// constants when it is made; afterwards the processing blocks ask it where
// their coefficients lie and write single words, biquad sections and flag
// bits through it. Every write is one FDSP command (processor, 16-bit
// address, words) through the command driver.
//
// Address spaces of one processor (command addresses):
//   coefficients  the coefficient address itself
//   constants     0xE000 + index (index 0 .. 0x11F)
//   flags         0xE080 + index (index 0 .. 63)
// Coefficient words are 32-bit fixed point whose low 4 bits are written 0;
// constants are written whole.
//
// No lock: all callers run on the dispatch thread, the driver serialises
// the commands under its own mutex.

#include "cUSBDriverFDSP.h"

#include <cstdint>

// One channel's compressor coefficient addresses, in the compressor
// driver's order; each an offset within the channel's block.
struct sCompressorParamAddressList {
    static constexpr int NUMBER_OF_ADDRESSES = 18;
    UWORD mAddresses[NUMBER_OF_ADDRESSES];
};

class cFPGAAudioProc
{
public:
    static constexpr UWORD CONSTANTS_BASE = 0xE000;
    static constexpr UWORD FLAGS_BASE = 0xE080;
    static constexpr int NUMBER_OF_FLAG_WORDS = 64;
    static constexpr int MATHS_TABLE_INDEX = 0x100;
    static constexpr int MATHS_TABLE_SIZE = 32;

    cFPGAAudioProc(cUSBDriverFDSP* driver, eFPGAProcessors processor);
    virtual ~cFPGAAudioProc();

    virtual void SetFlagMemory(UBYTE index, UBYTE bit, bool on) = 0;
    virtual void WriteMathsLookupTable() = 0;

    void WriteConstantsMemoryAsULONG(UWORD index, ULONG value);
    // x scaled by 2^28, truncated toward zero, saturated to 32 bits.
    void WriteConstantsMemoryAsDouble(UWORD index, double x);
    void WriteCoefficientMemory(UWORD address, ULONG word);
    // Five words at address: w0 marked as a section start (low nibble 0001),
    // w1-w4 with their low nibbles cleared.
    void WriteOneBiquad(UWORD address, ULONG w0, ULONG w1, ULONG w2, ULONG w3, ULONG w4);
    void WriteFlagMemory(UBYTE index, ULONG word);
    // Asks the driver to send what is queued now.
    void USBStart();

    eFPGAProcessors GetProcessor() const { return mProcessor; }

    // trunc(i x ln 2 / 16 x 2^28) with the low 4 bits cleared, i = 0..31.
    static ULONG MathsTableWord(int i);

protected:
    // Microcode and program load of construction; image holds the
    // processor's program words.
    void LoadProgram(const uint64_t* image);
    void WriteMathsTable();

    cUSBDriverFDSP* mDriver;
    eFPGAProcessors mProcessor;

private:
    void Command(UWORD address, const ULONG* words, UBYTE count);

    cFPGAAudioProc(const cFPGAAudioProc&) = delete;
    cFPGAAudioProc& operator=(const cFPGAAudioProc&) = delete;
};
