#pragma once
// The link-driver stand-in of the option slot: the real driver base (status
// object first, so its block lands where it always did) with the 128
// mic-pre inputs and the 64 digital input and 64 digital output pairs in
// the real drivers' order (input i; for even i digital input i/2, then
// digital output i/2). No link is brought up and nothing is registered with
// the USB layer: settings reach the base, which stores them.

#include "audio/cAnalogueInput.h"
#include "audio/cInputDriverBase.h"
#include "audio/cOutputDriverBase.h"
#include "expansion/cLariatDriverBase.h"

class cDigitalInput;
class cDigitalOutput;

class cLariatLinkDriverStandIn : public cInputDriverBase, public cOutputDriverBase, public cLariatDriverBase
{
public:
    ~cLariatLinkDriverStandIn() override;

    bool USBSetup() override { return false; }
    void UpdateDigitalGain(UWORD) override {}

    void SetGain(UWORD input, GAIN gain) override;
    void SetPad(UWORD input, bool on) override;
    void SetPhPwr(UWORD input, bool on) override;
    void SetSRCBypass(UWORD pair, bool bypass) override;
    void SetSampleRate(UWORD pair, eDigitalOutputSampleRate rate) override;
    cAnalogueInput* GetAnalogueInput(UWORD input) const override;
    cDigitalInput* GetDigitalInput(UWORD pair) const override;
    cDigitalOutput* GetDigitalOutput(UWORD pair) const override;

    using cInputDriverBase::SetAnalogueInputRecallFilter;
    void SetHardwareOffline(bool offline);

protected:
    cLariatLinkDriverStandIn(cUSBManager* manager, const char* objectName, cAudioCoreDM* audioCore,
                             cNonVolatileStorageManager& storage, UBYTE busAddress);
    void CreateInputsAndOutputs(cNonVolatileStorageManager& storage, const char* analogueFormat,
                                const char* digitalInputFormat, const char* digitalOutputFormat);

private:
    cAnalogueInput* mInputs[NUMBER_OF_INPUTS] = {};
    cDigitalInput* mDigitalInputs[NUMBER_OF_PAIRS] = {};
    cDigitalOutput* mDigitalOutputs[NUMBER_OF_PAIRS] = {};
};
