#pragma once
// The MADI card's per-link records and their card bytes.
//
// Receive configuration, one byte on the card: bit 0 the first flag, bits
// 1-3 the second to fourth flags, bits 4-7 the low four bits of the value.
// Link status, from the link's 24-bit status word w: eleven flags equal to
// bits 7-17 of w in order, and a 7-bit number, bits 0-6 of w (bits 18-23
// unused).

#include "TBNetTypes.h"

struct sMADIRxConfig {
    static constexpr int NUMBER_OF_FLAGS = 4;
    bool mFlags[NUMBER_OF_FLAGS] = {};
    ULONG mValue = 0;

    bool operator==(const sMADIRxConfig& o) const
    {
        for (int i = 0; i < NUMBER_OF_FLAGS; ++i)
            if (mFlags[i] != o.mFlags[i])
                return false;
        return mValue == o.mValue;
    }
    bool operator!=(const sMADIRxConfig& o) const { return !(*this == o); }
};

struct sMADIStatus {
    static constexpr int NUMBER_OF_FLAGS = 11;
    bool mFlags[NUMBER_OF_FLAGS] = {};
    UBYTE mNumber = 0;
};

namespace MADICommon
{
UBYTE MADIRxConfigToUBYTE(const sMADIRxConfig& config);
sMADIStatus ULONGToMADIStatus(ULONG word);
} // namespace MADICommon
