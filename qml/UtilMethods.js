.pragma library

// Conversions between parameter words and gains in 1/256 dB.

var MINUS_INFINITY = -0x7FFF;

// Parameter word to gain: word 0 is off, any other word is word - 0x8000.
function uwordToGain(word) {
    if (word === 0)
        return MINUS_INFINITY;
    return word - 0x8000;
}

// Gain to parameter word: only the exact off gain maps to 0. Neither
// rounds nor clamps; the caller assigns the result to an integer property.
function gainToUWORD(gain) {
    if (gain === MINUS_INFINITY)
        return 0;
    return gain + 0x8000;
}

// Gain to parameter word for values worked out from positions: rounded to
// a whole step and held within 0 to 0xFFFF, so that a position off the
// scale never wraps into a word from the other end.
function gainToUWORDSaturated(gain) {
    if (gain === MINUS_INFINITY)
        return 0;
    return Math.max(0, Math.min(0xFFFF, Math.round(gain) + 0x8000));
}
