#pragma once
// Stand-in for the echo-canceller controller. The unit builds the real one
// only when the 16-channel echo-canceller module is fitted, which never
// happens in-process; the stand-in has no meter data.

#include "TBNetTypes.h"

class cAECController
{
public:
    static constexpr int NUMBER_OF_METERS = 64;

    virtual ~cAECController() = default;
    // The 64 raw meter values of the module, or null when it gives none.
    virtual const ULONG* GetMeterDataPointer() const { return nullptr; }
};
