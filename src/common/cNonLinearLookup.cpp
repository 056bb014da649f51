#include "cNonLinearLookup.h"

#include "TBNetTrace.h"

UBYTE cNonLinearLookup::GetIndex(UWORD value) const
{
    if (mLastIndex == 0 || value >= mTable[mLastIndex])
        return mLastIndex;

    // Halving search. high only ever holds positions whose entry is above
    // value (it starts at N, and value is below entry N), so middle < high
    // while low < high: every round narrows [low, high] and the loop ends
    // even on a table that is out of order.
    UBYTE low = 0;
    UBYTE high = mLastIndex;
    for (;;) {
        const UBYTE middle = UBYTE(low + (high - low) / 2);
        const UWORD entry = mTable[middle];
        if (entry == value)
            return middle;
        if (entry > value)
            high = middle;
        else
            low = UBYTE(middle + 1);
        if (low == middle)
            return middle;
    }
}

void cNonLinearLookup::Diagnose() const
{
    for (int i = 1; i <= mLastIndex; ++i) {
        if (mTable[i - 1] >= mTable[i])
            TRACE_ERR("Index: %d >= %d  --  Value: %d >= %d", i - 1, i, int(mTable[i - 1]),
                      int(mTable[i]));
    }
}
