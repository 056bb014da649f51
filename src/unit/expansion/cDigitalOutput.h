#pragma once
// One stereo pair of digital outputs on the devices of a Tandem link: its
// output sample-rate code (eDigitalOutputSampleRate), stored, handed to the
// owning output driver.
//
// Parameter 4096 (0x1000): rate, UBYTE.
// Status blob, 2 bytes: version 1, rate (low byte).
// Storage claims: begin sentinel (2), rate (4), end sentinel (2).
// Unlike the input, a recall of the rate already held still counts as a
// change for the scene tracking.
// Syscall thread (or under the dispatch lock).

#include "cDigitalPairBase.h"

class cOutputDriverBase;

class cDigitalOutput : public cDigitalPairBase
{
public:
    static constexpr ULONG DEFAULT_SAMPLE_RATE = 3;
    static constexpr UWORD PARAMETER_SAMPLE_RATE = PARAMETER_VALUE;

    cDigitalOutput(cNonVolatileStorageManager& storage, cOutputDriverBase* driver, UWORD pair, const char* name);
    ~cDigitalOutput() override;

    ULONG GetSampleRate() const;

private:
    UBYTE GetValue() const override;
    bool HoldsValue(UBYTE value) const override;
    void ApplyValue(UBYTE value) override;

    cOutputDriverBase* mDriver;
    // Stored unaligned: read and written through memcpy.
    UBYTE* mRate;
};
