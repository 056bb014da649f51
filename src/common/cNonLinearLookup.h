#pragma once
// Maps between the positions 0..N of a control with a non-linear law and the
// raw parameter words they stand for. The table holds N + 1 words, strictly
// ascending; it is neither owned nor copied and must outlive the lookup
// (copies share it). Reading entry i gives the word of position i;
// GetIndex finds the position for a word.

#include "TBNetTypes.h"

class cNonLinearLookup
{
public:
    cNonLinearLookup(const UWORD* table, UBYTE lastIndex) : mTable(table), mLastIndex(lastIndex) {}

    // The smallest position whose entry is at or above value, or N when value
    // is at or above the last entry (and always for N = 0). The result is in
    // 0..N whatever the table holds.
    UBYTE GetIndex(UWORD value) const;

    // Reports, as an internal error, every pair of neighbours that is not
    // strictly ascending. Changes nothing.
    void Diagnose() const;

    const UWORD* mTable;
    UBYTE mLastIndex;
};
