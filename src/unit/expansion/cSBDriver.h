#pragma once
// The driver of the unit's own Tandem port ("SB Net Object"): the
// mic-preamp input driver of the port's 128 analogue inputs, the owner of
// its 64 digital input and 64 digital output pairs, and the port's link
// driver. Digital trims of the inputs whose devices have digital assistance
// go to the channel mapper.
//
// Threads: setters come from message dispatch; UpdateDigitalGain also runs
// from the exchange loop (through the device manager) under the mic-pre
// mutex. The channel mapper is detached (and the driver out of the poll
// table) before the mapper is deleted.

#include "audio/cInputDriverBase.h"
#include "audio/cOutputDriverBase.h"
#include "cSBDriverBase.h"

class cAnalogueInput;
class cChannelMapper;
class cDigitalInput;
class cDigitalOutput;

class cSBDriver : public cInputDriverBase, public cOutputDriverBase, public cSBDriverBase
{
public:
    static constexpr SWORD INITIAL_TRIM = -256;
    // The mapper's "off" gain.
    static constexpr GAIN MUTED_GAIN = -32767;

    cSBDriver(cUSBManager* manager, const char* objectName, cAudioCoreDM* audioCore,
              cNonVolatileStorageManager& storage, cChannelMapper* mapper, uint64_t sourceMAC, UBYTE busAddress,
              const char* analogueFormat, const char* digitalInputFormat, const char* digitalOutputFormat);
    ~cSBDriver() override;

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
    // Null detaches: trims are kept but no longer applied.
    void SetChannelMapper(cChannelMapper* mapper);
    SWORD GetDigitalTrim(UWORD input) const;

private:
    cAnalogueInput* mInputs[NUMBER_OF_INPUTS] = {};
    cDigitalInput* mDigitalInputs[NUMBER_OF_PAIRS] = {};
    cDigitalOutput* mDigitalOutputs[NUMBER_OF_PAIRS] = {};
    cChannelMapper* mChannelMapper;
    // 1/256 dB, guarded by the mic-pre mutex.
    SWORD mDigitalTrim[NUMBER_OF_INPUTS];
};
