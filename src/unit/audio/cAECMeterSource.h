#pragma once
// Where the metering driver reads the echo-canceller module's 64 raw meter
// words (16 channels x 4 meters). The module's controller fills them on the
// USB thread; readers load them relaxed, without a lock.

#include "TBNetTypes.h"

#include <atomic>

class cAECMeterSource
{
public:
    static constexpr int NUMBER_OF_METERS = 64;

    virtual ~cAECMeterSource() = default;
    // The 64 meter words, or null when the module gives none.
    virtual const std::atomic<SLONG>* GetMeterDataPointer() const = 0;
};
