#pragma once
// How a digital output pair's net object reaches its hardware: the Tandem
// link drivers implement it. Pairs are numbered from 0 at their driver.

#include "TBNetTypes.h"

class cDigitalOutput;

// Rate code of a digital output pair as the devices take it.
enum eDigitalOutputSampleRate : ULONG {
    OUTPUT_RATE_0 = 0,
    OUTPUT_RATE_1 = 1,
    OUTPUT_RATE_2 = 2,
    OUTPUT_RATE_3 = 3
};

class cOutputDriverBase
{
public:
    virtual ~cOutputDriverBase() = default;
    virtual void SetSampleRate(UWORD pair, eDigitalOutputSampleRate rate) = 0;
    virtual cDigitalOutput* GetDigitalOutput(UWORD pair) const = 0;

    // The recall-filter flag of the pair's digital output object, if any.
    void SetDigitalOutputRecallFilter(UWORD pair, bool safe);
};
