#pragma once
// The tap points along a channel's processing that a monitor (PAFL) bus can
// listen to. Received as one byte; a value above the list is still a value
// of the type (fixed underlying type) and is refused where it is used.

#include "TBNetTypes.h"

namespace nMonitor {
enum eMonitorSourcePoint : UBYTE {
    MONITOR_OFF = 0,
    POST_PREAMP = 1,
    POST_TRIM = 2,
    POST_GATE = 3,
    POST_GATE_SIDE_CHAIN = 4,
    POST_INSERT_A = 5,
    POST_PEQ = 6,
    POST_COMPRESSOR = 7,
    POST_COMPRESSOR_SIDE_CHAIN = 8,
    POST_INSERT_B = 9,
    POST_GEQ_PEQ = 10,
    POST_DELAY = 11,
    POST_AMM = 12,
    PRE_POST_FADER = 13,
    POST_LIMITER = 14,
    NUMBER_OF_MONITOR_POINTS = 15
};

// True for the tap points 1 to 14 (a channel is listened to).
inline bool IsListenPoint(eMonitorSourcePoint point)
{
    return point >= POST_PREAMP && point <= POST_LIMITER;
}
} // namespace nMonitor
