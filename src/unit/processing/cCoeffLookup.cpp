/*
 * Converts gains in 1/256 dB into fixed-point amplitude words through three precomputed tables,
 * which share a bottom and a density but differ in top gain and scale. The constructor fills them,
 * and the getters then only read them through one common lookup. GetCoeffLookup hands out a single
 * shared instance.
 */
#include "cCoeffLookup.h"

#include "CoefficientWords.h"
#include "TBNetTrace.h"

#include <cmath>

namespace {
constexpr double SCALE_TABLE1 = 134217728.0;  // 2^27
constexpr double SCALE_TABLE2 = 268435456.0;  // 2^28
constexpr double SCALE_TABLE3 = 1073741824.0; // 2^30
// 10^(g / 5120) is the linear amplitude of g / 256 dB.
constexpr double GAIN_UNITS_PER_DECADE = 5120.0;
constexpr SWORD GAIN_UNITS_PER_DB = 256;
} // namespace

cCoeffLookup::cCoeffLookup(UWORD entriesPerDb, SWORD bottom, SWORD top1, SWORD top2, SWORD top3)
{
    Build(mTable1, entriesPerDb, bottom, top1, SCALE_TABLE1);
    Build(mTable2, entriesPerDb, bottom, top2, SCALE_TABLE2);
    Build(mTable3, entriesPerDb, bottom, top3, SCALE_TABLE3);
}

cCoeffLookup::~cCoeffLookup() = default;

void cCoeffLookup::Build(sTable& table, UWORD entriesPerDb, SWORD bottom, SWORD top,
                         double scale)
{
    // Whole dB from top to bottom, each truncated toward zero, held in 16 bits.
    const int wholeDb = top / GAIN_UNITS_PER_DB - bottom / GAIN_UNITS_PER_DB;
    // With 10 entries per dB, 6400 down to -32768 spans 25 + 128 = 153 dB, so 1530 entries.
    table.mCount = UWORD(int(entriesPerDb) * wholeDb);
    table.mTop = top;
    table.mSpan = SLONG(bottom) - SLONG(top);
    // Lookup divides by mSpan, so a span that is not negative must leave mCount at 0, which Lookup
    // tests first.
    if (table.mCount == 0 || table.mSpan >= 0) {
        TRACE_ERR("Gain table from %d to %d with %u entries per dB is empty", int(top),
                  int(bottom), unsigned(entriesPerDb));
        table.mCount = 0;
        return;
    }
    table.mEntries.resize(table.mCount);
    for (UWORD i = 0; i < table.mCount; ++i) {
        // Gains fall from the top as i rises. In that table a step is 25.6 units, so entry 1 is
        // built for 6375.
        const SWORD gain = SWORD(top + int64_t(i) * table.mSpan / table.mCount);
        table.mEntries[i] =
            SaturatingDoubleToULONG(std::pow(10.0, gain / GAIN_UNITS_PER_DECADE) * scale);
    }
}

ULONG cCoeffLookup::Lookup(const sTable& table, SWORD gain, eAtTop atTop)
{
    if (gain == GAIN_OFF || table.mCount == 0)
        return 0;
    // Rounds toward zero, i.e. to the entry at or just above the gain. Wider
    // than 32 bits so that no gain and table size can overflow it.
    const int64_t index = (int64_t(gain) - table.mTop) * table.mCount / table.mSpan;
    // The bottom gain itself gives an index equal to mCount, one past the end.
    if (index >= table.mCount)
        return table.mEntries[table.mCount - 1];
    // Also reached by gains less than one step below the top.
    if (index <= 0)
        return atTop == eAtTop::FIRST_ENTRY ? table.mEntries[0] : 0xFFFFFFFFu;
    return table.mEntries[size_t(index)];
}

ULONG cCoeffLookup::GetCoeffS4d27(SWORD gain) const
{
    return Lookup(mTable1, gain, eAtTop::FIRST_ENTRY);
}

ULONG cCoeffLookup::GetCoeffS3d24(SWORD gain, bool negate) const
{
    const ULONG word = Lookup(mTable2, gain, eAtTop::ALL_ONES);
    // Two's complement negation; the zero returned for GAIN_OFF stays zero.
    return negate ? ULONG(0u - word) : word;
}

ULONG cCoeffLookup::GetCoeffS1d23(SWORD gain) const
{
    return Lookup(mTable3, gain, eAtTop::ALL_ONES);
}

const cCoeffLookup& GetCoeffLookup()
{
    // Built on the first call; C++ makes this initialisation thread-safe.
    static const cCoeffLookup lookup(10, -32768, 6400, 6144, 3072);
    return lookup;
}
