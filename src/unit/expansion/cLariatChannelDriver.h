#pragma once
// The channel half of a Tandem-link driver, on top of the link half
// tLinkDriver (a cLariatDriverBase): the mic-preamp input driver of the
// link's 128 analogue inputs, the owner of its 64 digital input and 64
// digital output pairs, and the digital trims of the inputs whose devices
// have digital assistance, which go to the channel mapper. The unit's own
// Tandem port (cSBDriver) and the Tandem card in the option slot
// (cPortBPlusLariatDriver) build on it; their channel halves differ only in
// the mapper call that takes an input's gain and in the mapper input their
// first input lands on.
//
// Threads: setters come from message dispatch; UpdateDigitalGain also runs
// from the exchange loop (through the device manager) under the mic-pre
// mutex, which also guards the trims and the mapper pointer. The final
// class makes the channel objects (MakeChannels) and enters the poll table
// in its constructor, and leaves the poll table in its destructor before
// this class deletes the channel objects.

#include "audio/cInputDriverBase.h"
#include "audio/cOutputDriverBase.h"
#include "cLariatDriverBase.h"

#include <utility>

class cAnalogueInput;
class cChannelMapper;
class cDigitalInput;
class cDigitalOutput;

template <class tLinkDriver>
class cLariatChannelDriver : public cInputDriverBase, public cOutputDriverBase, public tLinkDriver
{
public:
    static constexpr SWORD INITIAL_TRIM = -256;
    // The mapper's "off" gain.
    static constexpr GAIN MUTED_GAIN = -32767;

    // The mapper call that takes the gain of one of its inputs.
    using tMapperInputGain = void (cChannelMapper::*)(UBYTE input, GAIN gain);

    ~cLariatChannelDriver() override;

    void SetGain(UWORD input, GAIN gain) override;
    void SetPad(UWORD input, bool on) override;
    void SetPhPwr(UWORD input, bool on) override;
    void SetSRCBypass(UWORD pair, bool bypass) override;
    void SetSampleRate(UWORD pair, eDigitalOutputSampleRate rate) override;
    void MuteInput(UWORD input) override;
    void UnMuteInput(UWORD input) override;
    void UpdateDigitalGain(UWORD input) override;
    cAnalogueInput* GetAnalogueInput(UWORD input) const override;
    cDigitalInput* GetDigitalInput(UWORD pair) const override;
    cDigitalOutput* GetDigitalOutput(UWORD pair) const override;

    void DeviceStatusChanged();
    void SetHardwareOffline(bool offline);
    SWORD GetDigitalTrim(UWORD input) const;

protected:
    // Input i of the driver is mapper input i - firstMapperInput (none
    // below 0); linkArguments make the link half.
    template <class... tLinkArguments>
    cLariatChannelDriver(cChannelMapper* mapper, tMapperInputGain setMapperGain, int firstMapperInput,
                         tLinkArguments&&... linkArguments)
        : tLinkDriver(std::forward<tLinkArguments>(linkArguments)...)
        , mChannelMapper(mapper)
        , mSetMapperGain(setMapperGain)
        , mFirstMapperInput(firstMapperInput)
    {
        for (SWORD& trim : mDigitalTrim)
            trim = INITIAL_TRIM;
    }

    // Makes the channel objects, named by the formats (one number in each).
    // Storage order: input i, and for even i digital input i/2 then digital
    // output i/2.
    void MakeChannels(cNonVolatileStorageManager& storage, const char* analogueFormat,
                      const char* digitalInputFormat, const char* digitalOutputFormat);

    // Guarded by the mic-pre mutex; null detaches (trims are kept but no
    // longer applied).
    cChannelMapper* mChannelMapper;

private:
    // Under the mic-pre mutex: hands gain to the mapper input of input when
    // there is a mapper, the input has one and the device manager answers
    // true to applies for it.
    void SendMapperGain(UWORD input, GAIN gain, bool (cLariatDeviceManager::*applies)(UBYTE port) const);

    cAnalogueInput* mInputs[cLariatDriverBase::NUMBER_OF_INPUTS] = {};
    cDigitalInput* mDigitalInputs[cLariatDriverBase::NUMBER_OF_PAIRS] = {};
    cDigitalOutput* mDigitalOutputs[cLariatDriverBase::NUMBER_OF_PAIRS] = {};
    tMapperInputGain mSetMapperGain;
    int mFirstMapperInput;
    // 1/256 dB, guarded by the mic-pre mutex.
    SWORD mDigitalTrim[cLariatDriverBase::NUMBER_OF_INPUTS];
};
