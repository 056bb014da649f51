#pragma once
// "Zero dB Mic-Pre": a net object whose five parameters never change. Linked
// with sync onto a preamp's gain, phantom power and pad and unlinked again,
// it sets that preamp to +20 dB, phantom off and pad on once. A write of any
// other value is answered to the other subscribers with the fixed value.
//
//   4096 UWORD 0x9400 (+20 dB)   4097 UBYTE 0   4098 UBYTE 1
//   4099 UWORD 0x8000 (0 dB)     4100 UWORD 0 (off)

#include "cNetObject.h"

class cZerodBInput : public cNetObject
{
public:
    static constexpr int NUMBER_OF_PARAMETERS = 5;

    explicit cZerodBInput(const char* name);
    ~cZerodBInput() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

private:
    cTBNetMessage mMessage;
};
