#pragma once
// A lookup over an ascending table of UWORD values that the caller owns and
// keeps alive; the lookup never copies it. Positions run from 0 to size - 1.

#include "TBNetTypes.h"

class cNonLinearLookup
{
public:
    cNonLinearLookup(const UWORD* table, UBYTE size);
    virtual ~cNonLinearLookup();

    UBYTE GetSize() const { return mSize; }
    // The value at position; a position past the end gives the last value,
    // an empty table 0.
    UWORD GetValue(UBYTE position) const;
    // The highest position whose value is not above value (0 below the first).
    UBYTE GetPosition(UWORD value) const;

private:
    const UWORD* mTable;
    UBYTE mSize;
};
