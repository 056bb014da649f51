/*
 * Stores one output pair's sample-rate code as four bytes and hands it to the output driver, at
 * construction and on each ApplyValue. cDigitalPairBase deals in single bytes, so the overrides
 * narrow and widen the code.
 */
#include "cDigitalOutput.h"

#include "audio/cOutputDriverBase.h"

#include <cstring>

cDigitalOutput::cDigitalOutput(cNonVolatileStorageManager& storage, cOutputDriverBase* driver, UWORD pair,
                               const char* name)
    : cDigitalPairBase(name, pair, UBYTE(DEFAULT_SAMPLE_RATE), true)
    , mDriver(driver)
{
    const ULONG rate = DEFAULT_SAMPLE_RATE;
    mRate = ClaimStorage(storage, &rate, sizeof rate, name);
    // The driver keeps the value until a device holding the pair is found.
    if (mDriver)
        mDriver->SetSampleRate(GetPair(), eDigitalOutputSampleRate(GetSampleRate()));
}

cDigitalOutput::~cDigitalOutput()
{
    // This class's overrides no longer apply once the base destructor runs.
    Unregister();
}

ULONG cDigitalOutput::GetSampleRate() const
{
    ULONG rate;
    std::memcpy(&rate, mRate, sizeof rate);
    return rate;
}

UBYTE cDigitalOutput::GetValue() const
{
    return UBYTE(GetSampleRate());
}

bool cDigitalOutput::HoldsValue(UBYTE value) const
{
    // Compares all four stored bytes: a stored 0x103 is reported as 3 by GetValue, yet does not
    // count as holding 3.
    return ULONG(value) == GetSampleRate();
}

void cDigitalOutput::ApplyValue(UBYTE value)
{
    const ULONG rate = value;
    std::memcpy(mRate, &rate, sizeof rate);
    if (mDriver)
        mDriver->SetSampleRate(GetPair(), eDigitalOutputSampleRate(rate));
}
