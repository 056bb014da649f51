/*
 * Connects the channel objects of a Tandem link to the link half and to the channel mapper.
 * Settings from the objects are range-checked here and passed down to cLariatDriverBase. The
 * digital trim that belongs to an input's gain is looked up here, stored, and sent to the mapper
 * if the device manager says the attached device wants it. Mute and unmute use the same mapper
 * call, unmute sending the stored trim. MakeChannels has to run before the getters return any
 * object.
 */
#include "cLariatChannelDriver.h"

#include "OwnedPointers.h"
#include "TBNetTrace.h"
#include "audio/cAnalogueInput.h"
#include "audio/cChannelMapper.h"
#include "cDigitalInput.h"
#include "cDigitalOutput.h"
#include "cLariatDeviceManager.h"
// The two drivers on the channel half: their headers declare the
// instantiations made at the end of this file, and a declaration must come
// before its instantiation in a translation unit (unity batches included).
#include "cPortBPlusLariatDriver.h"
#include "cSBDriver.h"

// The link half is a base class and is destroyed after this body, so the channel objects, which
// were given this driver, still have a complete link half while they are deleted.
template <class tLinkDriver>
cLariatChannelDriver<tLinkDriver>::~cLariatChannelDriver()
{
    DeleteAndClear(mInputs);
    for (int i = 0; i < cLariatDriverBase::NUMBER_OF_PAIRS; ++i) {
        DeleteAndClear(mDigitalInputs[i]);
        DeleteAndClear(mDigitalOutputs[i]);
    }
}

// The objects are given storage as they are made, so changing the order of creation would change
// the order of their stored blocks. Names count from 1: i = 4 makes analogue input 5, digital
// input 3 and digital output 3, while i = 5 makes analogue input 6 alone.
template <class tLinkDriver>
void cLariatChannelDriver<tLinkDriver>::MakeChannels(cNonVolatileStorageManager& storage,
                                                     const char* analogueFormat, const char* digitalInputFormat,
                                                     const char* digitalOutputFormat)
{
    char name[64];
    for (int i = 0; i < cLariatDriverBase::NUMBER_OF_INPUTS; ++i) {
        this->FormatName(name, analogueFormat, i + 1);
        mInputs[i] = new cAnalogueInput(storage, this, UWORD(i), name);
        if ((i & 1) == 0) {
            this->FormatName(name, digitalInputFormat, i / 2 + 1);
            mDigitalInputs[i / 2] = new cDigitalInput(storage, this, UWORD(i / 2), name);
            this->FormatName(name, digitalOutputFormat, i / 2 + 1);
            mDigitalOutputs[i / 2] = new cDigitalOutput(storage, this, UWORD(i / 2), name);
        }
    }
}

// The qualified call goes straight to the link half; an unqualified one would come back to this
// override. The setters below do the same.
template <class tLinkDriver>
void cLariatChannelDriver<tLinkDriver>::SetGain(UWORD input, GAIN gain)
{
    if (input < cLariatDriverBase::NUMBER_OF_INPUTS)
        this->cLariatDriverBase::SetGain(input, gain);
}

template <class tLinkDriver>
void cLariatChannelDriver<tLinkDriver>::SetPad(UWORD input, bool on)
{
    if (input < cLariatDriverBase::NUMBER_OF_INPUTS)
        this->cLariatDriverBase::SetPad(input, on);
}

template <class tLinkDriver>
void cLariatChannelDriver<tLinkDriver>::SetPhPwr(UWORD input, bool on)
{
    if (input < cLariatDriverBase::NUMBER_OF_INPUTS)
        this->cLariatDriverBase::SetPhPwr(input, on);
}

template <class tLinkDriver>
void cLariatChannelDriver<tLinkDriver>::SetSRCBypass(UWORD pair, bool bypass)
{
    if (pair < cLariatDriverBase::NUMBER_OF_PAIRS)
        this->cLariatDriverBase::SetSRCBypass(pair, bypass);
}

template <class tLinkDriver>
void cLariatChannelDriver<tLinkDriver>::SetSampleRate(UWORD pair, eDigitalOutputSampleRate rate)
{
    if (pair < cLariatDriverBase::NUMBER_OF_PAIRS)
        this->cLariatDriverBase::SetSampleRate(pair, rate);
}

// The mapper gets the shifted number, the device manager the driver's own. With a first mapper
// input of 8, input 10 is mapper input 2 and input 3 has none.
template <class tLinkDriver>
void cLariatChannelDriver<tLinkDriver>::SendMapperGain(UWORD input, GAIN gain,
                                                       bool (cLariatDeviceManager::*applies)(UBYTE port) const)
{
    const int mapperInput = int(input) - mFirstMapperInput;
    if (mChannelMapper && this->mDeviceManager && mapperInput >= 0 && (this->mDeviceManager->*applies)(UBYTE(input)))
        (mChannelMapper->*mSetMapperGain)(UBYTE(mapperInput), gain);
}

// The trim is stored even if the mapper is not told, so that UnMuteInput has it later. The device
// manager takes the same mutex again inside SendMapperGain, which works because it is recursive.
template <class tLinkDriver>
void cLariatChannelDriver<tLinkDriver>::UpdateDigitalGain(UWORD input)
{
    if (input >= cLariatDriverBase::NUMBER_OF_INPUTS)
        return;
    std::lock_guard<std::recursive_mutex> lock(this->mMicPreMutex);
    const SWORD trim = this->GetMicPreLookup(input, this->GetStoredGain(input)).mTrim;
    mDigitalTrim[input] = trim;
    SendMapperGain(input, trim, &cLariatDeviceManager::PortHasDigitalAssistance);
}

// Leaves mDigitalTrim as it is, for UnMuteInput to restore. The test is for an analogue input,
// which is wider than digital assistance and also covers deluxe mic cards.
template <class tLinkDriver>
void cLariatChannelDriver<tLinkDriver>::MuteInput(UWORD input)
{
    if (input >= cLariatDriverBase::NUMBER_OF_INPUTS)
        return;
    std::lock_guard<std::recursive_mutex> lock(this->mMicPreMutex);
    SendMapperGain(input, MUTED_GAIN, &cLariatDeviceManager::IsAnalogueInput);
}

template <class tLinkDriver>
void cLariatChannelDriver<tLinkDriver>::UnMuteInput(UWORD input)
{
    if (input >= cLariatDriverBase::NUMBER_OF_INPUTS)
        return;
    std::lock_guard<std::recursive_mutex> lock(this->mMicPreMutex);
    SendMapperGain(input, mDigitalTrim[input], &cLariatDeviceManager::IsAnalogueInput);
}

// Null for a number out of range, and also before MakeChannels has run.
template <class tLinkDriver>
cAnalogueInput* cLariatChannelDriver<tLinkDriver>::GetAnalogueInput(UWORD input) const
{
    if (input >= cLariatDriverBase::NUMBER_OF_INPUTS) {
        TRACE_ERR("Invalid Port Number %d", int(input));
        return nullptr;
    }
    return mInputs[input];
}

template <class tLinkDriver>
cDigitalInput* cLariatChannelDriver<tLinkDriver>::GetDigitalInput(UWORD pair) const
{
    if (pair >= cLariatDriverBase::NUMBER_OF_PAIRS) {
        TRACE_ERR("Invalid Port Number %d", int(pair));
        return nullptr;
    }
    return mDigitalInputs[pair];
}

template <class tLinkDriver>
cDigitalOutput* cLariatChannelDriver<tLinkDriver>::GetDigitalOutput(UWORD pair) const
{
    if (pair >= cLariatDriverBase::NUMBER_OF_PAIRS) {
        TRACE_ERR("Invalid Port Number %d", int(pair));
        return nullptr;
    }
    return mDigitalOutputs[pair];
}

// Whether a port has digital assistance depends on the device now attached, so the trims of all
// inputs are looked up and sent again.
template <class tLinkDriver>
void cLariatChannelDriver<tLinkDriver>::DeviceStatusChanged()
{
    for (int input = 0; input < cLariatDriverBase::NUMBER_OF_INPUTS; ++input)
        UpdateDigitalGain(UWORD(input));
}

template <class tLinkDriver>
void cLariatChannelDriver<tLinkDriver>::SetHardwareOffline(bool offline)
{
    // Entries are null until MakeChannels has filled them.
    for (cAnalogueInput* input : mInputs)
        if (input)
            input->SetOffline(offline);
}

template <class tLinkDriver>
SWORD cLariatChannelDriver<tLinkDriver>::GetDigitalTrim(UWORD input) const
{
    std::lock_guard<std::recursive_mutex> lock(this->mMicPreMutex);
    return input < cLariatDriverBase::NUMBER_OF_INPUTS ? mDigitalTrim[input] : SWORD(0);
}

// The two link halves the channel half is built on.
template class cLariatChannelDriver<cSBDriverBase>;
// The member bodies are in this source file, so a further link half needs its own instantiation
// line here.
template class cLariatChannelDriver<cPortBPlusLariatDriverBase>;
