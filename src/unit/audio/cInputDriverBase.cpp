/*
 * Passes recall-filter and MIDI changes for a numbered input to the input object that the derived
 * driver looks up, and drops them when the lookup gives null. The MIDI setters call the object,
 * not this driver's own SetGain, SetPad or SetPhPwr.
 */
#include "cInputDriverBase.h"

#include "cAnalogueInput.h"
#include "expansion/cDigitalInput.h"

void cInputDriverBase::SetAnalogueInputRecallFilter(UWORD input, bool safe)
{
    if (cAnalogueInput* a = GetAnalogueInput(input))
        a->SetRecallFilter(safe);
}

void cInputDriverBase::SetDigitalInputRecallFilter(UWORD pair, bool safe)
{
    // Null unless the driver overrides GetDigitalInput.
    if (cDigitalInput* d = GetDigitalInput(pair))
        d->SetRecallFilter(safe);
}

void cInputDriverBase::MIDISetGain(UWORD input, GAIN gain)
{
    if (cAnalogueInput* a = GetAnalogueInput(input))
        a->SetGain(gain);
}

void cInputDriverBase::MIDISetPad(UWORD input, bool on)
{
    if (cAnalogueInput* a = GetAnalogueInput(input))
        a->SetPad(on);
}

void cInputDriverBase::MIDISetPhPwr(UWORD input, bool on)
{
    if (cAnalogueInput* a = GetAnalogueInput(input))
        a->SetPhPwr(on);
}

bool cInputDriverBase::GetPad(UWORD input) const
{
    const cAnalogueInput* a = GetAnalogueInput(input);
    // A missing input reads as off.
    return a && a->GetPad();
}

bool cInputDriverBase::GetPhantomPower(UWORD input) const
{
    const cAnalogueInput* a = GetAnalogueInput(input);
    return a && a->GetPhantomPower();
}
