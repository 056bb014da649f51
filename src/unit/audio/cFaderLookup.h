#pragma once
// The fader law: 256 rising gain words (parameter encoding, 0 off, 0x8000
// 0 dB) from off through -99 dB, 0 dB at position 196, to +10 dB at 255.
// A lookup is made with its last position n and covers positions 0..n.

#include "cNonLinearLookup.h"

class cFaderLookup : public cNonLinearLookup
{
public:
    static constexpr int TABLE_SIZE = 256;

    explicit cFaderLookup(UBYTE lastPosition);

    static const UWORD* Table();
};
