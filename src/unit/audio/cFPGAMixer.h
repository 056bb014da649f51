#pragma once
// The FPGA mix matrix (FDSP processor 0): sums the 64 inputs and the 64 mix
// channels into the 64 mix channels and the 4 listen buses.
//
// Mix channel m lies in block m / 6, lane m % 6 (blocks 0-9 full, block 10
// holds mixes 60-63). Coefficient memory is rows of 8 words, command address
// (row << 3) + lane:
//   input to mix   rows 0-703     block x 64 + input
//   mix to mix     rows 704-1407  704 + block x 64 + source mix
//   listen         rows 1408-1423 1408 + unit + 4 x source type, lane unit
// A matrix word is coefficient x 16 + send-source index (4 bits).
//
// Program words (64-bit): bits 0-2 opcode, 3-9 terms - 1, 10-17 first
// source (0-63 inputs, 64-127 mixes; the mix stored for opcode 4), 18-21
// unused, 22-33 first coefficient row, 34 up the lane. Opcodes: 1 multiply-
// accumulate, 2 start a sum with one term, 3 end the sum, 4 store lane.
//
// No lock: callers run on the dispatch thread; the driver serialises.

#include "cUSBDriverFDSP.h"

#include <cstdint>

enum eInputMixSendSourceIndex : UBYTE { INPUT_MIX_SEND_SOURCE_DIRECT = 0 };
enum eMixMixSendSourceIndex : UBYTE { MIX_MIX_SEND_SOURCE_POST_PROCESSING = 3 };
enum eListenSourceType : UBYTE { LISTEN_SOURCE_0 = 0, LISTEN_SOURCE_1, LISTEN_SOURCE_2, LISTEN_SOURCE_3 };

class cFPGAMixer
{
public:
    static constexpr int NUMBER_OF_MIXES = 64;
    static constexpr int NUMBER_OF_INPUTS = 64;
    static constexpr int LANES = 6;
    static constexpr int LISTEN_UNITS = 4;
    static constexpr int LISTEN_SOURCES = 4;
    static constexpr int PROGRAM_WORDS = 1024;
    static constexpr ULONG LISTEN_ON_WORD = 0x07FFFFFC;

    explicit cFPGAMixer(cUSBDriverFDSP* driver);

    // False when writes go nowhere (no driver, or a driver without a
    // device): callers may then skip working out coefficients.
    bool AcceptsWrites() const { return mDriver && mDriver->HasDevice(); }
    void SetInputMixCoefficient(UBYTE input, UBYTE mix, ULONG coefficient, eInputMixSendSourceIndex index);
    void SetMixMixCoefficient(UBYTE sourceMix, UBYTE mix, ULONG coefficient, eMixMixSendSourceIndex index);
    void SetListenOn(UBYTE unit, eListenSourceType source);
    void SetListenOff(UBYTE unit);
    void AttachFXPAFLChannel(UBYTE unit);
    UWORD GetInputDelayCompensation() const { return 0; }
    UWORD GetMixDelayCompensation() const { return 0; }
    // Lays the mixes out again, clears the matrix and reloads the program.
    void BuildFPGAMixConfig();

    UBYTE GetBlockOfMix(UBYTE mix) const { return mBlockOfMix[mix % NUMBER_OF_MIXES]; }
    UBYTE GetLaneOfMix(UBYTE mix) const { return mLaneOfMix[mix % NUMBER_OF_MIXES]; }
    UWORD GetNumberOfProgramWords() const { return mWords; }
    const uint64_t* GetProgram() const { return mProgram; }

private:
    void LayOutMixes();
    void AssignMixChannel();
    void FinishMixType();
    void ZeroMixMatrix();
    void BuildFPGAProgramCode();
    UBYTE BuildMixToMixProgramCode(UBYTE mix, UBYTE count, UBYTE& nextSource);
    void BuildTarnWord(UBYTE opcode, UWORD count, UBYTE source, UWORD row, UBYTE lane);
    void WriteWord(UWORD row, UBYTE lane, ULONG word);
    void WriteRow(UWORD row);

    cUSBDriverFDSP* mDriver;
    UBYTE mBlocks = 0;
    UBYTE mMixes = 0;
    UWORD mCycles = 0;
    UWORD mWords = 0;
    UBYTE mLane = 0;
    UBYTE mBlockOfMix[NUMBER_OF_MIXES] = {};
    UBYTE mLaneOfMix[NUMBER_OF_MIXES] = {};
    UWORD mInputSourceBase = 0;
    UWORD mInputRowBase = 0;
    UWORD mMixSourceBase = 0;
    UWORD mMixRowBase = 0;
    UWORD mListenRowBase = 0;
    UBYTE mAddressShift = 3;
    uint64_t mProgram[PROGRAM_WORDS] = {};
};
