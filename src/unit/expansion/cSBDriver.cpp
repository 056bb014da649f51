#include "cSBDriver.h"

#include "TBNetTrace.h"
#include "audio/cAnalogueInput.h"
#include "audio/cChannelMapper.h"
#include "cDigitalInput.h"
#include "cDigitalOutput.h"
#include "cLariatDeviceManager.h"

cSBDriver::cSBDriver(cUSBManager* manager, const char* objectName, cAudioCoreDM* audioCore,
                     cNonVolatileStorageManager& storage, cChannelMapper* mapper, uint64_t sourceMAC,
                     UBYTE busAddress, const char* analogueFormat, const char* digitalInputFormat,
                     const char* digitalOutputFormat)
    : cSBDriverBase(manager, objectName, audioCore, storage, sourceMAC, busAddress)
    , mChannelMapper(mapper)
{
    for (SWORD& trim : mDigitalTrim)
        trim = INITIAL_TRIM;
    // Storage order: input i, and for even i digital input i/2 then digital
    // output i/2.
    char name[64];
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
    Initialised();
}

cSBDriver::~cSBDriver()
{
    RemoveDriver();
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

void cSBDriver::SetGain(UWORD input, GAIN gain)
{
    if (input < NUMBER_OF_INPUTS)
        cLariatDriverBase::SetGain(input, gain);
}

void cSBDriver::SetPad(UWORD input, bool on)
{
    if (input < NUMBER_OF_INPUTS)
        cLariatDriverBase::SetPad(input, on);
}

void cSBDriver::SetPhPwr(UWORD input, bool on)
{
    if (input < NUMBER_OF_INPUTS)
        cLariatDriverBase::SetPhPwr(input, on);
}

void cSBDriver::SetSRCBypass(UWORD pair, bool bypass)
{
    if (pair < NUMBER_OF_PAIRS)
        cLariatDriverBase::SetSRCBypass(pair, bypass);
}

void cSBDriver::SetSampleRate(UWORD pair, eDigitalOutputSampleRate rate)
{
    if (pair < NUMBER_OF_PAIRS)
        cLariatDriverBase::SetSampleRate(pair, rate);
}

void cSBDriver::UpdateDigitalGain(UWORD input)
{
    if (input >= NUMBER_OF_INPUTS)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    const SWORD trim = GetMicPreLookup(input, GetStoredGain(input)).mTrim;
    mDigitalTrim[input] = trim;
    if (mChannelMapper && mDeviceManager && mDeviceManager->PortHasDigitalAssistance(UBYTE(input)))
        mChannelMapper->SetSBInputGain(UBYTE(input), trim);
}

void cSBDriver::MuteInput(UWORD input)
{
    if (input >= NUMBER_OF_INPUTS)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    if (mChannelMapper && mDeviceManager && mDeviceManager->IsAnalogueInput(UBYTE(input)))
        mChannelMapper->SetSBInputGain(UBYTE(input), MUTED_GAIN);
}

void cSBDriver::UnMuteInput(UWORD input)
{
    if (input >= NUMBER_OF_INPUTS)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    if (mChannelMapper && mDeviceManager && mDeviceManager->IsAnalogueInput(UBYTE(input)))
        mChannelMapper->SetSBInputGain(UBYTE(input), mDigitalTrim[input]);
}

cAnalogueInput* cSBDriver::GetAnalogueInput(UWORD input) const
{
    if (input >= NUMBER_OF_INPUTS) {
        TRACE_ERR("Invalid Port Number %d", int(input));
        return nullptr;
    }
    return mInputs[input];
}

cDigitalInput* cSBDriver::GetDigitalInput(UWORD pair) const
{
    if (pair >= NUMBER_OF_PAIRS) {
        TRACE_ERR("Invalid Port Number %d", int(pair));
        return nullptr;
    }
    return mDigitalInputs[pair];
}

cDigitalOutput* cSBDriver::GetDigitalOutput(UWORD pair) const
{
    if (pair >= NUMBER_OF_PAIRS) {
        TRACE_ERR("Invalid Port Number %d", int(pair));
        return nullptr;
    }
    return mDigitalOutputs[pair];
}

void cSBDriver::DeviceStatusChanged()
{
    for (int input = 0; input < NUMBER_OF_INPUTS; ++input)
        UpdateDigitalGain(UWORD(input));
}

void cSBDriver::SetHardwareOffline(bool offline)
{
    for (cAnalogueInput* input : mInputs)
        if (input)
            input->SetOffline(offline);
}

void cSBDriver::SetChannelMapper(cChannelMapper* mapper)
{
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    mChannelMapper = mapper;
}

SWORD cSBDriver::GetDigitalTrim(UWORD input) const
{
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    return input < NUMBER_OF_INPUTS ? mDigitalTrim[input] : SWORD(0);
}
