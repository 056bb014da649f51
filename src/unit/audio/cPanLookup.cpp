/*
 * Turns a pan or balance position into a pair of gain offsets. Both laws share Lookup, which reads
 * one table from its two ends.
 */
#include "cPanLookup.h"

#include "TBNetTrace.h"

namespace {

// Constant-power pan: -4 dB at the centre.
constexpr SWORD PAN_TABLE[cPanLookup::NUMBER_OF_POSITIONS] = {
    0,     -5,    -12,   -23,   -35,   -51,   -68,   -86,   -107,  -129,  -152,  -176,  -201,
    -227,  -255,  -283,  -312,  -342,  -372,  -403,  -435,  -468,  -501,  -535,  -570,  -605,
    -640,  -676,  -713,  -750,  -788,  -826,  -865,  -904,  -944,  -984,  -1024, -1024, -1024,
    -1066, -1107, -1149, -1191, -1234, -1277, -1321, -1366, -1410, -1456, -1502, -1549, -1597,
    -1646, -1696, -1749, -1803, -1861, -1923, -1990, -2064, -2147, -2243, -2355, -2488, -2649,
    -2848, -3098, -3413, -3819, -4345, -5037, -5958, -7202, -8914, GAIN_OFF};

// Balance: the far side stays at 0 dB while the near side falls.
constexpr SWORD BALANCE_TABLE[cPanLookup::NUMBER_OF_POSITIONS] = {
    0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    0,     -85,   -170,  -255,  -340,  -425,  -512,  -640,  -768,  -896,  -1152, -1260, -1368,
    -1476, -1584, -1920, -2080, -2240, -2400, -2560, -2880, -3200, -3520, -3840, -4160, -4480,
    -4800, -5120, -5760, -6400, -7040, -7680, -8480, -9280, -10080, GAIN_OFF};

} // namespace

// The table must have NUMBER_OF_POSITIONS entries, as no length is passed along. Position is
// unsigned, so one upper check covers the whole range.
void cPanLookup::Lookup(const SWORD* table, GAIN& left, GAIN& right, UBYTE position)
{
    if (position >= NUMBER_OF_POSITIONS) {
        TRACE_ERR("Value Out of Range = %d", int(position));
        return;
    }
    // At pan position 0 left gets 0 and right gets table[74], GAIN_OFF. At 37 both read the same
    // entry, -1024, which is -4 dB.
    left = table[position];
    right = table[NUMBER_OF_POSITIONS - 1 - position];
}

void cPanLookup::GetPanGains(GAIN& left, GAIN& right, UBYTE position) const
{
    Lookup(PAN_TABLE, left, right, position);
}

// Position 45 gives left -512, or -2 dB, while right reads table[29] and stays at 0. From 35 to 39
// both sides are at 0.
void cPanLookup::GetBalanceGains(GAIN& left, GAIN& right, UBYTE position) const
{
    Lookup(BALANCE_TABLE, left, right, position);
}
