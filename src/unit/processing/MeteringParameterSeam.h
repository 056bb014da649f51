#pragma once
// Where the processing blocks learn which parameter of "Metering Repeater"
// carries a meter. One function, so that the metering object's own lookup
// can take its place without touching the blocks.

#include "TBNetTypes.h"

namespace nMeteringSeam {

// Meter types the blocks use.
enum eMeterPoint : ULONG {
    IP_POST_TRIM = 1,
    IP_POST_PEQ = 2,
    IP_POST_DELAY = 4,
    ZONE_POST_PEQ = 11,
    ZONE_POST_FADER = 14,
    ZONE_POST_LIMITER = 18
};

// The parameter method of meter type on channel, or 0 (traced) for a type
// without a meter.
UWORD MeteringParameter(ULONG type, UBYTE channel);

} // namespace nMeteringSeam
