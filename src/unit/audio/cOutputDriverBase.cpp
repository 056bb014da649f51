/*
 * Passes a recall-filter flag on to a pair's digital output object, if present.
 */
#include "cOutputDriverBase.h"

#include "expansion/cDigitalOutput.h"

void cOutputDriverBase::SetDigitalOutputRecallFilter(UWORD pair, bool safe)
{
    if (cDigitalOutput* output = GetDigitalOutput(pair))
        output->SetRecallFilter(safe);
}
