#pragma once
// How a mic preamp's net object reaches its hardware: the unit's local
// preamps, and the Tandem and Port B expander inputs, each implement it.
// Inputs are numbered from 0 at their driver.

#include "TBNetTypes.h"

class cAnalogueInput;
class cDigitalInput;

class cInputDriverBase
{
public:
    virtual ~cInputDriverBase() = default;
    virtual void SetGain(UWORD input, GAIN gain) = 0;
    virtual void SetPad(UWORD input, bool on) = 0;
    virtual void SetPhPwr(UWORD input, bool on) = 0;
    virtual void MuteInput(UWORD) {}
    virtual void UnMuteInput(UWORD) {}
    virtual void SetSRCBypass(UWORD, bool) {}
    virtual cAnalogueInput* GetAnalogueInput(UWORD input) const = 0;
    virtual cDigitalInput* GetDigitalInput(UWORD) const { return nullptr; }

    void SetAnalogueInputRecallFilter(UWORD input, bool safe);
    // The recall-filter flag of the pair's digital input object, if any.
    void SetDigitalInputRecallFilter(UWORD pair, bool safe);
    void MIDISetGain(UWORD input, GAIN gain);
    void MIDISetPad(UWORD input, bool on);
    void MIDISetPhPwr(UWORD input, bool on);
    bool GetPad(UWORD input) const;
    bool GetPhantomPower(UWORD input) const;
};
