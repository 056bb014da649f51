/*
 * Keeps the FPGA mix matrix: it places the mixes in blocks of six lanes, generates the program
 * that sums them, and turns each send or listen change into one coefficient write. The layout made
 * by LayOutMixes is the shared state; clearing, program building and the setters all derive their
 * rows from it. Without a driver the layout and program are still built, but nothing is written.
 */
#include "cFPGAMixer.h"

#include <cstring>

namespace {
constexpr UBYTE OP_MAC = 1;
constexpr UBYTE OP_START = 2;
constexpr UBYTE OP_END = 3;
constexpr UBYTE OP_STORE = 4;
} // namespace

cFPGAMixer::cFPGAMixer(cUSBDriverFDSP* driver) : mDriver(driver)
{
    if (mDriver)
        mDriver->WriteMixerMicroCode();
    BuildFPGAMixConfig();
}

// The order matters: ZeroMixMatrix and BuildFPGAProgramCode use the block count and row bases that
// LayOutMixes sets. Sends and listens set earlier are lost and must be written again by the
// caller.
void cFPGAMixer::BuildFPGAMixConfig()
{
    std::memset(mProgram, 0, sizeof(mProgram));
    mWords = 0;
    mCycles = 0;
    mAddressShift = 3;
    LayOutMixes();
    ZeroMixMatrix();
    BuildFPGAProgramCode();
}

void cFPGAMixer::LayOutMixes()
{
    mBlocks = 0;
    mMixes = 0;
    mLane = 0;
    for (int m = 0; m < NUMBER_OF_MIXES; ++m)
        AssignMixChannel();
    FinishMixType();
    mInputSourceBase = 0;
    mInputRowBase = 0;
    mMixSourceBase = NUMBER_OF_INPUTS;
    // With 11 blocks the mix rows start at 704 and the listen rows at 1408.
    mMixRowBase = UWORD(mBlocks * 64);
    mListenRowBase = UWORD(mBlocks * 128);
}

// The block advances only when a seventh mix arrives, so a full block stays open until then. Mix
// 13 lands in block 2, lane 1.
void cFPGAMixer::AssignMixChannel()
{
    if (mLane == LANES) {
        ++mBlocks;
        mLane = 0;
    }
    mBlockOfMix[mMixes] = mBlocks;
    mLaneOfMix[mMixes] = mLane;
    ++mMixes;
    ++mLane;
}

// mBlocks is an index while mixes are assigned and becomes a count here. Without this step it
// would stay 10, and mixes 60 to 63 would get no rows cleared and no program.
void cFPGAMixer::FinishMixType()
{
    // Close the partly (or fully) filled last block.
    if (mLane > 0) {
        ++mBlocks;
        mLane = 0;
    }
}

void cFPGAMixer::WriteRow(UWORD row)
{
    if (!mDriver)
        return;
    // A row spans 8 addresses but only the 6 lane words exist as coefficients, so the last two are
    // not written.
    const ULONG zeros[LANES] = {};
    mDriver->SetDSPCommand(FDSP_MIXER, UWORD(row << mAddressShift), zeros, LANES);
}

void cFPGAMixer::ZeroMixMatrix()
{
    for (int input = 0; input < NUMBER_OF_INPUTS; ++input)
        for (int block = 0; block < mBlocks; ++block)
            WriteRow(UWORD(mInputRowBase + block * 64 + input));
    for (int source = 0; source < NUMBER_OF_MIXES; ++source)
        for (int block = 0; block < mBlocks; ++block)
            WriteRow(UWORD(mMixRowBase + block * 64 + source));
    for (int unit = 0; unit < LISTEN_UNITS; ++unit)
        for (int source = 0; source < LISTEN_SOURCES; ++source)
            WriteRow(UWORD(mListenRowBase + unit + 4 * source));
}

// Appends one program word. The count is stored less one in 7 bits, so 64 terms are stored as 63
// and 128 is the most a word can hold.
void cFPGAMixer::BuildTarnWord(UBYTE opcode, UWORD count, UBYTE source, UWORD row, UBYTE lane)
{
    if (mWords >= PROGRAM_WORDS)
        return;
    const uint64_t countField = count > 0 ? uint64_t(count - 1) & 0x7F : 0;
    mProgram[mWords++] = uint64_t(opcode & 7) | (countField << 3) | (uint64_t(source) << 10)
                         | (uint64_t(row & 0xFFF) << 22) | (uint64_t(lane) << 34);
    mCycles = UWORD(mCycles + count);
}

UBYTE cFPGAMixer::BuildMixToMixProgramCode(UBYTE mix, UBYTE count, UBYTE& nextSource)
{
    if (count > 4) {
        BuildTarnWord(OP_MAC, count, UBYTE(mMixSourceBase + nextSource),
                      UWORD(mMixRowBase + mix * mMixes + nextSource), 0);
    } else {
        for (int i = 0; i < count; ++i)
            BuildTarnWord(OP_MAC, 1, UBYTE(mMixSourceBase + nextSource + i),
                          UWORD(mMixRowBase + mix * mMixes + nextSource + i), 0);
    }
    nextSource = UBYTE(nextSource + count);
    return UBYTE((count + LANES - 1) / LANES);
}

// Each block is one pass over 128 terms, 64 inputs then 64 mixes, followed by a store per lane.
// Eleven blocks need 11 x 4 + 64 = 108 words.
void cFPGAMixer::BuildFPGAProgramCode()
{
    for (int block = 0; block < mBlocks; ++block) {
        const UWORD inputRow = UWORD(mInputRowBase + 64 * block);
        BuildTarnWord(OP_START, 1, UBYTE(mInputSourceBase), inputRow, 0);
        BuildTarnWord(OP_MAC, 63, UBYTE(mInputSourceBase + 1), UWORD(inputRow + 1), 0);
        BuildTarnWord(OP_MAC, 64, UBYTE(mMixSourceBase), UWORD(mMixRowBase + 64 * block), 0);
        BuildTarnWord(OP_END, 1, 0, 0, 0);
        for (int lane = 0; lane < LANES; ++lane) {
            const int mix = block * LANES + lane;
            // The last block has only four mixes, so its lanes 4 and 5 get no store.
            if (mix < NUMBER_OF_MIXES)
                BuildTarnWord(OP_STORE, 1, UBYTE(mix), 0, UBYTE(lane));
        }
    }
    if (mDriver)
        mDriver->LoadDSPProgramCode(FDSP_MIXER, mProgram);
}

void cFPGAMixer::WriteWord(UWORD row, UBYTE lane, ULONG word)
{
    if (mDriver)
        mDriver->SetDSPCommand(FDSP_MIXER, UWORD((row << mAddressShift) + lane), &word, 1);
}

// Input 5 to mix 13 is row 2 x 64 + 5 = 133, lane 1, so address 1065. The coefficient moves up
// four bits to make room for the index: 0x100 with index 3 gives 0x1003, and anything above 28
// bits is lost.
void cFPGAMixer::SetInputMixCoefficient(UBYTE input, UBYTE mix, ULONG coefficient,
                                        eInputMixSendSourceIndex index)
{
    if (mix >= NUMBER_OF_MIXES || input >= NUMBER_OF_INPUTS)
        return;
    WriteWord(UWORD(mInputRowBase + mBlockOfMix[mix] * 64 + input), mLaneOfMix[mix],
              ULONG(coefficient * 16u + (index & 0xF)));
}

void cFPGAMixer::SetMixMixCoefficient(UBYTE sourceMix, UBYTE mix, ULONG coefficient,
                                      eMixMixSendSourceIndex index)
{
    if (mix >= NUMBER_OF_MIXES || sourceMix >= NUMBER_OF_MIXES)
        return;
    WriteWord(UWORD(mMixRowBase + mBlockOfMix[mix] * 64 + sourceMix), mLaneOfMix[mix],
              ULONG(coefficient * 16u + (index & 0xF)));
}

// Each source type has its own row, so a source switched on earlier stays on until SetListenOff.
void cFPGAMixer::SetListenOn(UBYTE unit, eListenSourceType source)
{
    if (unit >= LISTEN_UNITS || source >= LISTEN_SOURCES)
        return;
    WriteWord(UWORD(mListenRowBase + unit + 4 * source), unit, LISTEN_ON_WORD);
}

void cFPGAMixer::SetListenOff(UBYTE unit)
{
    if (unit >= LISTEN_UNITS)
        return;
    // Stops before source type 3, so the word set by AttachFXPAFLChannel survives.
    for (int source = 0; source < 3; ++source)
        WriteWord(UWORD(mListenRowBase + unit + 4 * source), unit, 0);
}

void cFPGAMixer::AttachFXPAFLChannel(UBYTE unit)
{
    if (unit >= LISTEN_UNITS)
        return;
    WriteWord(UWORD(mListenRowBase + unit + 4 * 3), unit, LISTEN_ON_WORD);
}
