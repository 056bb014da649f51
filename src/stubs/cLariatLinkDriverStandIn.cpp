/*
 * Builds and owns the analogue inputs and the digital input and output pairs of a link driver, and
 * hands settings on to cLariatDriverBase. The constructor makes none of these objects: a derived
 * class has to call CreateInputsAndOutputs, and until then the getters return null for valid
 * indexes too. The destructor deletes whatever was made.
 */
#include "cLariatLinkDriverStandIn.h"

#include "TBNetTrace.h"
#include "expansion/cDigitalInput.h"
#include "expansion/cDigitalOutput.h"

#include <cstdio>

namespace
{
// Names come from the drivers' own constant formats, each taking one number.
void FormatName(char (&buffer)[64], const char* format, int number)
{
    // snprintf cuts an over-long name to 63 characters plus the terminator. A null format falls
    // back to two digits, so number 5 gives "05".
    std::snprintf(buffer, sizeof(buffer), format ? format : "%02d", number);
}
} // namespace

cLariatLinkDriverStandIn::cLariatLinkDriverStandIn(cUSBManager* manager, const char* objectName,
                                                   cAudioCoreDM* audioCore, cNonVolatileStorageManager& storage,
                                                   UBYTE busAddress)
    : cLariatDriverBase(manager, objectName, audioCore, storage, busAddress)
{
}

cLariatLinkDriverStandIn::~cLariatLinkDriverStandIn()
{
    // Taking each pointer by reference lets the null reach the array itself. Entries never filled
    // are null already, and deleting null does nothing.
    for (cAnalogueInput*& input : mInputs) {
        delete input;
        input = nullptr;
    }
    for (int i = 0; i < NUMBER_OF_PAIRS; ++i) {
        delete mDigitalInputs[i];
        mDigitalInputs[i] = nullptr;
        delete mDigitalOutputs[i];
        mDigitalOutputs[i] = nullptr;
    }
}

void cLariatLinkDriverStandIn::CreateInputsAndOutputs(cNonVolatileStorageManager& storage,
                                                      const char* analogueFormat, const char* digitalInputFormat,
                                                      const char* digitalOutputFormat)
{
    char name[64];
    // Each object is handed the storage as it is made, so this order must stay. Names count from
    // 1, indexes from 0: i = 2 makes input index 2 named with 3, then digital pair index 1 named
    // with 2; i = 3 makes an analogue input only.
    for (int i = 0; i < NUMBER_OF_INPUTS; ++i) {
        FormatName(name, analogueFormat, i + 1);
        mInputs[i] = new cAnalogueInput(storage, this, UWORD(i), name);
        if ((i & 1) == 0) {
            FormatName(name, digitalInputFormat, i / 2 + 1);
            mDigitalInputs[i / 2] = new cDigitalInput(storage, this, UWORD(i / 2), name);
            FormatName(name, digitalOutputFormat, i / 2 + 1);
            mDigitalOutputs[i / 2] = new cDigitalOutput(storage, this, UWORD(i / 2), name);
        }
    }
}

void cLariatLinkDriverStandIn::SetGain(UWORD input, GAIN gain)
{
    // The qualified name matters here and in the setters below: without it the override would call
    // itself without end.
    cLariatDriverBase::SetGain(input, gain);
}

void cLariatLinkDriverStandIn::SetPad(UWORD input, bool on)
{
    cLariatDriverBase::SetPad(input, on);
}

void cLariatLinkDriverStandIn::SetPhPwr(UWORD input, bool on)
{
    cLariatDriverBase::SetPhPwr(input, on);
}

void cLariatLinkDriverStandIn::SetSRCBypass(UWORD pair, bool bypass)
{
    cLariatDriverBase::SetSRCBypass(pair, bypass);
}

cAnalogueInput* cLariatLinkDriverStandIn::GetAnalogueInput(UWORD input) const
{
    if (input >= NUMBER_OF_INPUTS) {
        TRACE_ERR("Invalid Port Number %d", int(input));
        return nullptr;
    }
    return mInputs[input];
}

void cLariatLinkDriverStandIn::SetSampleRate(UWORD pair, eDigitalOutputSampleRate rate)
{
    cLariatDriverBase::SetSampleRate(pair, rate);
}

cDigitalInput* cLariatLinkDriverStandIn::GetDigitalInput(UWORD pair) const
{
    if (pair >= NUMBER_OF_PAIRS) {
        TRACE_ERR("Invalid Port Number %d", int(pair));
        return nullptr;
    }
    return mDigitalInputs[pair];
}

cDigitalOutput* cLariatLinkDriverStandIn::GetDigitalOutput(UWORD pair) const
{
    if (pair >= NUMBER_OF_PAIRS) {
        TRACE_ERR("Invalid Port Number %d", int(pair));
        return nullptr;
    }
    return mDigitalOutputs[pair];
}

void cLariatLinkDriverStandIn::SetHardwareOffline(bool offline)
{
    // Null entries are skipped, so this may run before the inputs exist. The digital pairs are not
    // touched.
    for (cAnalogueInput* input : mInputs)
        if (input)
            input->SetOffline(offline);
}
