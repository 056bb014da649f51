/*
 * Expands a short list of breakpoints into a full table of fader gain words at compile time and
 * hands it to the lookup base class.
 */
#include "cFaderLookup.h"

#include <array>
#include <cstddef>

namespace {

// Above position 0 the word is 32768 + 256 x dB, so -10 dB is 30208.
struct sBreakpoint {
    int mPosition;
    int mWord;
};

// Position and gain word of each bend of the law; straight lines between.
// -99, -93.41, -69, -50, -40, -10, -5, 0, +5, +5.46 and +10 dB.
constexpr sBreakpoint BREAKPOINTS[] = {{0, 0},        {1, 7424},     {2, 8856},     {8, 15104},
                                       {16, 19968},   {31, 22528},   {124, 30208},  {157, 31488},
                                       {196, 32768},  {231, 34048},  {232, 34167},  {255, 35328}};

// Positions must rise strictly, or the division fails. Results round down: position 60 gives 22528
// + 7680 x 29 / 93 = 24922. Neighbouring segments share an end point and write the same word
// there.
constexpr std::array<UWORD, cFaderLookup::TABLE_SIZE> BuildTable()
{
    std::array<UWORD, cFaderLookup::TABLE_SIZE> table{};
    for (std::size_t b = 0; b + 1 < sizeof(BREAKPOINTS) / sizeof(BREAKPOINTS[0]); ++b) {
        const sBreakpoint from = BREAKPOINTS[b];
        const sBreakpoint to = BREAKPOINTS[b + 1];
        for (int p = from.mPosition; p <= to.mPosition; ++p)
            table[std::size_t(p)] = UWORD(from.mWord + (to.mWord - from.mWord) * (p - from.mPosition)
                                                      / (to.mPosition - from.mPosition));
    }
    return table;
}

constexpr std::array<UWORD, cFaderLookup::TABLE_SIZE> FADER_TABLE = BuildTable();

} // namespace

cFaderLookup::cFaderLookup(UBYTE lastPosition) : cNonLinearLookup(FADER_TABLE.data(), lastPosition) {}

const UWORD* cFaderLookup::Table()
{
    return FADER_TABLE.data();
}
