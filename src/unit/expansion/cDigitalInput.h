#pragma once
// One stereo pair of digital inputs on the devices of a Tandem link: its
// sample-rate-converter bypass, stored, handed to the owning input driver.
//
// Parameter 4096 (0x1000): SRC bypass, UBYTE bool.
// Status blob, 2 bytes: version 1, bypass.
// Storage claims: begin sentinel (2), bypass (1), end sentinel (2).
// A recall of the bypass already held is no change.
// Syscall thread (or under the dispatch lock).

#include "cDigitalPairBase.h"

class cInputDriverBase;

class cDigitalInput : public cDigitalPairBase
{
public:
    static constexpr UWORD PARAMETER_SRC_BYPASS = PARAMETER_VALUE;

    cDigitalInput(cNonVolatileStorageManager& storage, cInputDriverBase* driver, UWORD pair, const char* name);
    ~cDigitalInput() override;

    bool GetSRCBypass() const { return *mBypass != 0; }

private:
    UBYTE GetValue() const override;
    bool HoldsValue(UBYTE value) const override;
    void ApplyValue(UBYTE value) override;

    cInputDriverBase* mDriver;
    UBYTE* mBypass;
};
