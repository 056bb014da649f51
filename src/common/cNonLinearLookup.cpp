#include "cNonLinearLookup.h"

cNonLinearLookup::cNonLinearLookup(const UWORD* table, UBYTE size)
    : mTable(table), mSize(table ? size : 0)
{
}

cNonLinearLookup::~cNonLinearLookup() = default;

UWORD cNonLinearLookup::GetValue(UBYTE position) const
{
    if (mSize == 0)
        return 0;
    return mTable[position < mSize ? position : mSize - 1];
}

UBYTE cNonLinearLookup::GetPosition(UWORD value) const
{
    // Binary search for the last entry <= value.
    int low = 0;
    int high = int(mSize) - 1;
    int found = 0;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (mTable[middle] <= value) {
            found = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return UBYTE(found);
}
