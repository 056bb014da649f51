#pragma once
// Gain-to-multiplier tables of the FPGA gain stages. A GAIN (1/256 dB,
// GAIN_OFF = off) becomes the linear multiplier word of one of three
// fixed-point scalings:
//
//   table 1  GetCoeffS4d27  scale 2^27  (0 dB = 0x08000000)
//   table 2  GetCoeffS3d24  scale 2^28  (0 dB = 0x10000000; the S3.24 value
//                                        sits in the top 28 bits)
//   table 3  GetCoeffS1d23  scale 2^30  (0 dB = 0x40000000; S1.23 in the
//                                        top 25 bits)
//
// Each table runs from its top gain down to the common bottom gain in steps
// of about 1/entries-per-dB dB; a lookup rounds the gain up to the table's
// step. Words are unsigned: the high entries do not fit a signed word, and
// callers that need another scale shift them right.
//
// The shared instance is built on first use and never changed afterwards, so
// any thread may read it without a lock.

#include "TBNetTypes.h"

#include <vector>

class cCoeffLookup
{
public:
    // Tables k = 1..3 from topk down to bottom (1/256 dB each).
    cCoeffLookup(UWORD entriesPerDb, SWORD bottom, SWORD top1, SWORD top2, SWORD top3);
    virtual ~cCoeffLookup();
    cCoeffLookup(const cCoeffLookup&) = delete;
    cCoeffLookup& operator=(const cCoeffLookup&) = delete;

    // Off gives 0; below the bottom the last entry; within one step of the
    // top (or above it) entry 0.
    ULONG GetCoeffS4d27(SWORD gain) const;
    // Off gives 0; below the bottom the last entry; within one step of the
    // top (or above it) 0xFFFFFFFF, the largest word. With negate set the
    // two's complement of the word is returned.
    ULONG GetCoeffS3d24(SWORD gain, bool negate) const;
    ULONG GetCoeffS1d23(SWORD gain) const;

private:
    struct sTable {
        UWORD mCount = 0;
        SWORD mTop = 0;
        std::vector<ULONG> mEntries;
        SLONG mSpan = 0; // bottom - top (negative)
    };
    enum class eAtTop { FIRST_ENTRY, ALL_ONES };

    static void Build(sTable& table, UWORD entriesPerDb, SWORD bottom, SWORD top, double scale);
    static ULONG Lookup(const sTable& table, SWORD gain, eAtTop atTop);

    sTable mTable1;
    sTable mTable2;
    sTable mTable3;
};

// The shared tables: 10 entries per dB, bottom -128 dB, tops +25, +24 and
// +12 dB. Built on first use (thread-safe), so no static initialiser depends
// on the order in which translation units start.
const cCoeffLookup& GetCoeffLookup();
#define COEFF_LOOKUP (GetCoeffLookup())
