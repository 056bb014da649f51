/*
 * Stores one input pair's converter bypass and hands it to the input driver, at construction and
 * on each ApplyValue. Message handling lies in cDigitalPairBase, which reaches the value through
 * the private overrides.
 */
#include "cDigitalInput.h"

#include "audio/cInputDriverBase.h"

cDigitalInput::cDigitalInput(cNonVolatileStorageManager& storage, cInputDriverBase* driver, UWORD pair,
                             const char* name)
    : cDigitalPairBase(name, pair, 0, false)
    , mDriver(driver)
{
    const UBYTE off = 0;
    // Must precede the driver call, since GetSRCBypass reads through mBypass.
    mBypass = ClaimStorage(storage, &off, sizeof off, name);
    // The driver keeps the value until a device holding the pair is found.
    if (mDriver)
        mDriver->SetSRCBypass(GetPair(), GetSRCBypass());
}

cDigitalInput::~cDigitalInput()
{
    // Called here because this class's overrides no longer apply once the base destructor runs.
    Unregister();
}

UBYTE cDigitalInput::GetValue() const
{
    return GetSRCBypass() ? 1 : 0;
}

bool cDigitalInput::HoldsValue(UBYTE value) const
{
    return (value != 0) == GetSRCBypass();
}

void cDigitalInput::ApplyValue(UBYTE value)
{
    *mBypass = value != 0 ? 1 : 0;
    if (mDriver)
        mDriver->SetSRCBypass(GetPair(), value != 0);
}
