#pragma once
// The unit's "Metering Repeater": a metering repeater whose ballistics
// settings live in non-volatile memory.
// Storage claims, in order: begin sentinel (2), attack (2), decay (2), peak
// hold (2), end sentinel (2); native byte order.

#include "cMeteringRepeaterBase.h"

class cNonVolatileStorageManager;

class cUnitMeteringRepeater : public cMeteringRepeaterBase
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 45395;
    static constexpr UWORD SENTINEL_END = 5825;

    cUnitMeteringRepeater(const char* name, const char* prefix, cNonVolatileStorageManager& storage);
    ~cUnitMeteringRepeater() override;

private:
    UWORD* mSentinelBeginning;
    UWORD* mSentinelEnd;
};
