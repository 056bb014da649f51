#pragma once
// The expanders behind a Tandem card in the option slot ("Port B Plus
// Lariat Option Card"): the mic-preamp input driver of their 128 analogue
// inputs, the owner of their 64 digital input and 64 digital output pairs,
// and the link driver. It also publishes the socket type of every Port B
// channel from the cards of the devices it finds.
//
// Threads: setters come from message dispatch; UpdateDigitalGain also runs
// from the exchange loop under the mic-pre mutex; NewDeviceStatus runs on
// the syscall thread (the link status object's tick). Detach takes the
// driver out of the poll table and lets go of the channel mapper, the slot
// manager and the socket-type object before the audio core deletes them.

#include "audio/cInputDriverBase.h"
#include "audio/cOutputDriverBase.h"
#include "cPortBPlusLariatDriverBase.h"

class cAnalogueInput;
class cChannelMapper;
class cDigitalInput;
class cDigitalOutput;
class cPortBSocketType;

class cPortBPlusLariatDriver : public cInputDriverBase, public cOutputDriverBase, public cPortBPlusLariatDriverBase
{
public:
    static constexpr SWORD INITIAL_TRIM = -256;
    static constexpr GAIN MUTED_GAIN = -32767;

    cPortBPlusLariatDriver(cUSBManager* manager, cNonVolatileStorageManager& storage, cChannelMapper* mapper,
                           cAudioCoreDM* audioCore, UBYTE bank, const char* objectName,
                           const char* analogueFormat, const char* digitalInputFormat,
                           const char* digitalOutputFormat, UBYTE busAddress, cPortBPlusManager* slotManager,
                           cPortBSocketType* socketTypes);
    ~cPortBPlusLariatDriver() override;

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
    void NewDeviceStatus(const sDiscoveredSnakeDevice& device) override;

    void DeviceStatusChanged();
    void SetHardwareOffline(bool offline);
    void Detach();
    SWORD GetDigitalTrim(UWORD input) const;
    // Writes the socket types of the channels of one device's cards.
    void UpdatePortBSocketTypes(const sDiscoveredSnakeDevice& device);

private:
    cAnalogueInput* mInputs[NUMBER_OF_INPUTS] = {};
    cDigitalInput* mDigitalInputs[NUMBER_OF_PAIRS] = {};
    cDigitalOutput* mDigitalOutputs[NUMBER_OF_PAIRS] = {};
    cChannelMapper* mChannelMapper;
    cPortBSocketType* mSocketTypes;
    // 1/256 dB, guarded by the mic-pre mutex.
    SWORD mDigitalTrim[NUMBER_OF_INPUTS];
};
