#pragma once
// The one record by which unit objects, the patch pages and scenes name an
// audio source.
//
// On the wire: 3 bytes, UBYTE type then the number as a big-endian UWORD.
// In persistent memory: 8 bytes, 32-bit type, 16-bit number, 2 reserved
// bytes (never read), native byte order.

#include "TBNetTypes.h"

enum eAudioSourceType : ULONG {
    LOCAL_INPUT_SOURCE = 0,        // 0-11, the unit's own inputs
    NO_SOURCE = 1,                 // number 0
    MIXER_OUTPUT_SOURCE = 2,       // 0-63
    INPUT_DIRECT_OUT_SOURCE = 3,   // 0-63
    PLAYBACK_SOURCE = 4,           // 0-3
    SIGNAL_GENERATOR_SOURCE = 5,   // 0-7
    AEC_OUTPUT_SOURCE = 6,         // 0-255
    IO_PORT_INPUT_SOURCE = 7,      // 0-127
    TANDEM_INPUT_SOURCE = 8,       // 0-127
    ZONE_SOURCE = 9,               // below the number of zones
    XOVER_WAY_SOURCE = 10,         // high byte zone, low byte way
    MONITOR_OUT_SOURCE = 11,       // 0-15, even left, odd right
    INPUT_INSERT_A_SEND_SOURCE = 12,
    INPUT_INSERT_B_SEND_SOURCE = 13,
    ZONE_INSERT_SEND_SOURCE = 14,
    NOT_IMPLEMENTED_SOURCE = 15
};

struct sAudioSource {
    static constexpr int WIRE_SIZE = 3;

    ULONG mSourceType = NO_SOURCE;
    UWORD mSourceNumber = 0;
    UWORD mReserved = 0;

    bool operator==(const sAudioSource& o) const
    {
        return mSourceType == o.mSourceType && mSourceNumber == o.mSourceNumber;
    }
    bool operator!=(const sAudioSource& o) const { return !(*this == o); }

    // The caller checks that 3 bytes are there.
    static sAudioSource FromWire(const UBYTE* p)
    {
        sAudioSource s;
        s.mSourceType = p[0];
        s.mSourceNumber = UWORD((p[1] << 8) | p[2]);
        return s;
    }
    // A stored type above 255 cannot travel; it goes as 255, a type that
    // resolves to silence.
    void ToWire(UBYTE* p) const
    {
        p[0] = UBYTE(mSourceType > 255 ? 255 : mSourceType);
        p[1] = UBYTE(mSourceNumber >> 8);
        p[2] = UBYTE(mSourceNumber);
    }
};
static_assert(sizeof(sAudioSource) == 8, "persistent record image");
