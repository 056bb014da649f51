#pragma once
// The fader law: 256 rising gain words (parameter encoding, 0 off, 0x8000
// 0 dB) from off through -99 dB, 0 dB at position 196, to +10 dB at 255.
// A lookup uses the first n positions.

#include "cNonLinearLookup.h"

class cFaderLookup : public cNonLinearLookup
{
public:
    static constexpr int TABLE_SIZE = 256;

    explicit cFaderLookup(UBYTE positions);

    static const UWORD* Table();
};
