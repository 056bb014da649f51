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

// Placement of a pop-up whose parent is the window's overlay
// (Overlay.overlay), in window coordinates: centred, POPUP_MARGIN pixels
// clear of every edge, and no larger than the room inside the margins (a
// pop-up held smaller scrolls its content). `room` is the overlay's width
// or height, 0 while the pop-up has no window yet.
var POPUP_MARGIN = 10;

// The most a pop-up may take along one axis.
function popupRoom(room) {
    return Math.max(0, room - 2 * POPUP_MARGIN);
}

// The size a pop-up wanting `wanted` pixels gets along one axis.
function popupSize(wanted, room) {
    return Math.min(wanted, popupRoom(room));
}

// Where a pop-up of `size` pixels starts along one axis: centred, never
// nearer an edge than the margin.
function popupOffset(room, size) {
    return Math.round(Math.max(POPUP_MARGIN, (room - size) / 2));
}
