#pragma once
// Stand-ins for the expander link drivers' common part: the link's status
// object (cLariatNetObject, 31 parameters, the 20 stored stereo links),
// and the remote digital input and output pair objects, each with its own
// stored block. cLariatDriverBase builds the 128 real mic-pre inputs and the
// 64 digital input and 64 digital output pairs in the real drivers' order
// (input i; for even i digital input i/2, then digital output i/2), so that
// every block lands where the real drivers put it. No link is brought up
// and nothing is registered with the USB layer: gains, pads and phantom
// power are only stored.

#include "StandInSupport.h"
#include "audio/cAnalogueInput.h"
#include "audio/cInputDriverBase.h"
#include "cNetObject.h"

#include <cstdint>

class cAudioCoreDM;
class cChannelMapper;
class cNonVolatileStorageManager;
class cUSBManager;

class cLariatNetObject : public cNetObject
{
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 31;
    static constexpr UWORD SENTINEL_BEGINNING = 43862;
    static constexpr UWORD SENTINEL_END = 6113;
    static constexpr int NUMBER_OF_STEREO_LINKS = 20;

    cLariatNetObject(const char* name, cNonVolatileStorageManager& storage);
    ~cLariatNetObject() override;

    bool GetStereoLink(int pair) const
    {
        return pair >= 0 && pair < NUMBER_OF_STEREO_LINKS && mBlock.mItems[0][pair] != 0;
    }

private:
    sFramedBlock mBlock;
};

class cDigitalInput : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 44016;
    static constexpr UWORD SENTINEL_END = 47634;

    cDigitalInput(cNonVolatileStorageManager& storage, UWORD pair, const char* name);
    ~cDigitalInput() override;

    void SetRecallFilter(bool safe) { mSafe = safe; }
    bool GetRecallFilter() const { return mSafe; }
    bool GetSRCBypass() const { return mBlock.mItems[0][0] != 0; }

private:
    sFramedBlock mBlock;
    UWORD mPair;
    bool mSafe = false;
};

class cDigitalOutput : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 44016;
    static constexpr UWORD SENTINEL_END = 47634;
    static constexpr ULONG DEFAULT_SAMPLE_RATE = 3;

    cDigitalOutput(cNonVolatileStorageManager& storage, UWORD pair, const char* name);
    ~cDigitalOutput() override;

    void SetRecallFilter(bool safe) { mSafe = safe; }

private:
    sFramedBlock mBlock;
    UWORD mPair;
    bool mSafe = false;
};

class cLariatDriverBase : public cInputDriverBase
{
public:
    static constexpr int NUMBER_OF_INPUTS = 128;
    static constexpr int NUMBER_OF_PAIRS = 64;
    static constexpr GAIN MAX_GAIN = 15360;

    ~cLariatDriverBase() override;

    void SetGain(UWORD input, GAIN gain) override;
    void SetPad(UWORD input, bool on) override;
    void SetPhPwr(UWORD input, bool on) override;
    cAnalogueInput* GetAnalogueInput(UWORD input) const override;
    cNetObject* GetDigitalInput(UWORD pair) const override;
    cDigitalOutput* GetDigitalOutput(UWORD pair) const;

    // Analogue input n's safe flag; the digital pair's through the second.
    using cInputDriverBase::SetAnalogueInputRecallFilter;
    void SetDigitalInputRecallFilter(UWORD pair, bool safe);
    void SetHardwareOffline(bool offline);

    cLariatNetObject* GetLariatNetObject() const { return mLariatNetObject; }
    GAIN GetStoredGain(UWORD input) const { return input < NUMBER_OF_INPUTS ? mGain[input] : 0; }

protected:
    // Claims the status object's block first, as the real base does.
    cLariatDriverBase(const char* objectName, cNonVolatileStorageManager& storage, UBYTE busAddress);
    void CreateInputsAndOutputs(cNonVolatileStorageManager& storage, const char* analogueFormat,
                                const char* digitalInputFormat, const char* digitalOutputFormat);

private:
    cLariatNetObject* mLariatNetObject;
    UBYTE mBusAddress;
    cAnalogueInput* mInputs[NUMBER_OF_INPUTS] = {};
    cDigitalInput* mDigitalInputs[NUMBER_OF_PAIRS] = {};
    cDigitalOutput* mDigitalOutputs[NUMBER_OF_PAIRS] = {};
    GAIN mGain[NUMBER_OF_INPUTS] = {};
    UBYTE mPad[NUMBER_OF_INPUTS];
    UBYTE mPhantom[NUMBER_OF_INPUTS] = {};
};

// The unit's own Tandem port ("SB Net Object").
class cSBDriver : public cLariatDriverBase
{
public:
    cSBDriver(cUSBManager* manager, const char* objectName, cAudioCoreDM* audioCore,
              cNonVolatileStorageManager& storage, cChannelMapper* mapper, uint64_t sourceMac, UBYTE busAddress,
              const char* analogueFormat, const char* digitalInputFormat, const char* digitalOutputFormat);
    ~cSBDriver() override;

    uint64_t GetSourceMac() const { return mSourceMac; }

private:
    uint64_t mSourceMac;
};

// A Tandem card in the option slot ("Port B Plus Lariat Option Card").
class cPortBPlusManager;
class cPortBSocketType;

class cPortBPlusLariatDriver : public cLariatDriverBase
{
public:
    cPortBPlusLariatDriver(cUSBManager* manager, cNonVolatileStorageManager& storage, cChannelMapper* mapper,
                           cAudioCoreDM* audioCore, UBYTE bank, const char* objectName,
                           const char* analogueFormat, const char* digitalInputFormat,
                           const char* digitalOutputFormat, UBYTE busAddress, cPortBPlusManager* slotManager,
                           cPortBSocketType* socketTypes);
    ~cPortBPlusLariatDriver() override;
};
