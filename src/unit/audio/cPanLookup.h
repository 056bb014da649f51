#pragma once
// The pan and balance laws: gain offsets (1/256 dB, GAIN_OFF off) for a
// position 0..74, 37 the centre. The left side takes table[position], the
// right side table[74 - position], so both laws are mirror images.

#include "TBNetTypes.h"

class cPanLookup
{
public:
    static constexpr UBYTE NUMBER_OF_POSITIONS = 75;
    static constexpr UBYTE CENTRE = 37;

    // A position above 74 is traced and leaves left and right unchanged.
    void GetPanGains(GAIN& left, GAIN& right, UBYTE position) const;
    void GetBalanceGains(GAIN& left, GAIN& right, UBYTE position) const;

private:
    static void Lookup(const SWORD* table, GAIN& left, GAIN& right, UBYTE position);
};
