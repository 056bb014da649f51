#pragma once
// "Port B Dante": the mic-pre settings of every channel of a Dante card,
// linked both ways to the slot's analogue input objects, the module's
// version text, the socket type of every channel and the persistent
// internal network bridge flag.
//
// Parameters: 0x1000 version text ("UF V<major>.<minor>"), 0x1001 + c gain
// of channel c (UWORD), 0x1081 + c pad and 0x1101 + c phantom power (bool),
// 0x1181 internal network bridge (bool, persistent). Status blob (10, 11,
// 14): version 1, bridge flag. Method 14 is ignored while recall-safe
// (true until the audio core says otherwise).
//
// Threads: messages and the tick on the syscall thread. The per-channel
// records and pending flags are shared with the driver's exchange loop and
// guarded by mChannelMutex (lock order: the USB manager's mutex, then this
// one).

#include "cNetObject.h"
#include "OptionCardSupport.h"

#include <mutex>
#include <string>

class cEthernetSwitchSetup;
class cNonVolatileStorageManager;
class cPortBPlusDante;
class cPortBSocketType;
struct sDanteSPIMessage;

// One mic-pre setting as it goes to the module.
struct sDanteMicPre {
    UBYTE mChannel = 0;
    UWORD mGain = 0;
    UBYTE mFlags = 0;
};

class cPortBPlusDanteNetObject : public cNetObject
{
public:
    static constexpr int NUMBER_OF_CHANNELS = 128;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 386;
    static constexpr UWORD PARAMETER_VERSION = 0x1000;
    static constexpr UWORD PARAMETER_GAIN = 0x1001;
    static constexpr UWORD PARAMETER_PAD = 0x1081;
    static constexpr UWORD PARAMETER_PHANTOM = 0x1101;
    static constexpr UWORD PARAMETER_BRIDGE = 0x1181;
    static constexpr UBYTE VERSION1 = 1;
    static constexpr int STATUS_LENGTH = 2;
    // +5 dB as a gain word.
    static constexpr UWORD DEFAULT_GAIN = 0x8500;
    // Parameters of the analogue input objects the channels link to.
    static constexpr UWORD INPUT_GAIN = 4097;
    static constexpr UWORD INPUT_PHANTOM = 4099;
    static constexpr UWORD INPUT_PAD = 4100;
    // Shortest payload (positions 0 up) of each received report.
    static constexpr UWORD MIC_PRE_REPORT_LENGTH = 8;
    static constexpr UWORD CHANNEL_STATUS_LENGTH = 20;
    static constexpr UWORD VERSION_REPORT_LENGTH = 6;

    // Claims the bridge block, hands the flag to the switch and queues the
    // links to the input objects named by inputFormat (numbers from 1).
    cPortBPlusDanteNetObject(const char* name, cPortBPlusDante* driver, cPortBSocketType* socketTypes,
                             const char* inputFormat, cNonVolatileStorageManager& storage,
                             cEthernetSwitchSetup* ethernetSwitch, bool channels128);
    ~cPortBPlusDanteNetObject() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void CreateAssignments(const char* inputFormat, bool channels128);
    // Handles one received message as the tick does.
    void ProcessMessage(const sDanteSPIMessage& message);

    void SetRecallSafe(bool safe) { mRecallSafe = safe; }
    bool GetRecallSafe() const { return mRecallSafe; }
    bool GetBridge() const { return mBridge.Get(); }
    bool BridgeBlockWasValid() const { return mBridge.WasValid(); }
    const std::string& GetVersionText() const { return mVersionText; }

    // Exchange loop side, each under mChannelMutex. HasPendingChannel
    // clears the some-channel flag when it finds none pending.
    bool HasPendingChannel();
    bool TakeLowestPendingChannel(sDanteMicPre& micPre);
    sDanteMicPre GetChannel(UBYTE channel);

private:
    struct sChannel {
        UWORD mGain = DEFAULT_GAIN;
        bool mPad = false;
        bool mPhantom = false;
        bool mPending = false;
    };

    void SetStatus(const cTBNetMessage& message);
    void SetChannelParameter(const cTBNetMessage& message);
    void MicPreReport(const sDanteSPIMessage& message);
    void ChannelStatusReport(const sDanteSPIMessage& message);
    void VersionReport(const sDanteSPIMessage& message);
    void InformVersion();

    cPortBPlusDante* mDriver;
    cPortBSocketType* mSocketTypes;
    int mNumberOfChannels;
    std::mutex mChannelMutex;
    sChannel mChannels[NUMBER_OF_CHANNELS];
    bool mSomeChannelPending = false;
    std::string mVersionText = "Version Unknown";
    bool mMicPreInput[NUMBER_OF_CHANNELS] = {};
    bool mRecallSafe = true;
    cBridgeSetting mBridge;
    cTBNetMessage mMessage;
};
