#pragma once
// "Automatic Mic Mixer": up to eight automatic mic mixers (AMMs) sharing 64
// channel slots into which the 64 inputs are assigned. With n AMMs (1, 2, 4
// or 8) AMM k owns the C = 64 / n slots k x C .. k x C + C - 1. Each AMM is
// either a gated "NOM" mixer (mics open and close; the open ones are
// attenuated by the number of open mics) or a gain-sharing mixer.
//
// One object, two faces on two threads:
//  - the net object (syscall thread): stored settings, every message, the
//    AMM input gains and the side-chain filter words;
//  - the USB driver "AMM" (the USB manager's exchange loop): reads the two
//    AMM meter blocks, makes the gate and gain decisions and writes the AMM
//    output gain of every input.
// They share the settings through two sCrossThreadMembers copies with
// per-group dirty flags: the syscall copy (storage-backed) and the engine
// copy (heap, engine only). A syscall handler builds a local copy, edits it
// and hands the dirty groups back to the syscall copy; the engine pulls the
// dirty groups from the syscall copy when mFlushToUSB is set.
//
// Locks (all recursive): mMembersMutex guards the syscall copy's flags and
// the values the engine reads during a hand-over; mFlushMutex guards
// mFlushToUSB; mOutputGainsMutex guards mOutputGains and its flag. The
// syscall thread never holds two at once; the engine takes mFlushMutex and
// inside it mMembersMutex, and mOutputGainsMutex alone. The USB manager's
// mutex is held around the engine's whole pass.
//
// Status blob (433 bytes, big-endian): version 1, 64 on flags, 8 SWORD
// solos, number of AMMs, 64 UWORD slots, mode, HPF and LPF words, gate depth
// (UWORD GAIN), hold time x 2, NOM step, 64 priority levels (UWORD GAIN), 64
// chair flags, chair override (UWORD GAIN), 8 best-mic flags, chair
// threshold as (step x 16) XOR 0x8000, 8 bypass flags, follow fader.

#include "audio/cUSBDriverBase.h"
#include "cNetObject.h"

#include <mutex>

class cFPGAInputProc;
class cMixerConfigurationBase;
class cNonVolatileStorageManager;
class cUSBManager;

enum eAMMNumber : ULONG {
    AMM_1 = 0,
    AMM_2,
    AMM_3,
    AMM_4,
    AMM_5,
    AMM_6,
    AMM_7,
    AMM_8,
    NO_AMM = 8
};

class cAutoMicMixer : public cNetObject, public cUSBDriverBase
{
public:
    static constexpr int NUMBER_OF_PARAMETERS = 606;
    static constexpr int INPUTS = 64;
    static constexpr int SLOTS = 64;
    static constexpr int MAX_AMMS = 8;
    static constexpr UWORD EMPTY_SLOT = 254;
    static constexpr UBYTE NO_SLOT = 255;
    static constexpr UWORD SENTINEL_BEGINNING = 19048;
    static constexpr UWORD SENTINEL_END = 11151;
    static constexpr UBYTE AMM_VERSION = 1;
    static constexpr int STATUS_LENGTH = 433;
    static constexpr GAIN AMM_SILENT_GAIN = -24576; // 0xA000, -96 dB
    static constexpr SWORD ChairThresholdLookUp[10] = {-5120,  -6400,  -7680,  -8704,  -10240,
                                                       -11520, -12800, -15360, -16384, -18432};
    static constexpr UWORD INPUT_GAIN_ADDRESS_OFFSET = 97;
    static constexpr UWORD OUTPUT_GAIN_ADDRESS_OFFSET = 0;
    static constexpr UWORD SC_HPF_BASE_ADDRESS = 27;
    static constexpr UWORD SC_LPF_BASE_ADDRESS = 32;
    static constexpr int NUMBER_OF_COEFFS_PER_BIQUAD = 5;
    static constexpr int NUMBER_OF_AMM_BIQUADS = 2;
    static constexpr int AMM_NUMBER_OF_COEFFS = 10;
    static constexpr ULONG UNITY_WORD = 0x10000000;

    // Engine constants.
    static constexpr UWORD INPUT_AMM_1_BASE_ADDRESS = 0xE480;
    static constexpr UWORD INPUT_AMM_2_BASE_ADDRESS = 0xE500;
    static constexpr int READ_ALIGNMENT = 2;
    static constexpr int PAD_BYTES_PER_METER = 3;
    static constexpr int BYTES_PER_METER = 3;
    static constexpr int AMM_METER_BUFFER_SIZE = READ_ALIGNMENT + INPUTS * (PAD_BYTES_PER_METER + BYTES_PER_METER);
    static constexpr int METER_REQUEST_LENGTH = 400;
    static constexpr UBYTE CHAIR_HOLD_TIME = 50;

    // The settings and their derived tables. Three uses: the syscall copy
    // (settings in storage, nothing owned), the engine copy and short-lived
    // local copies (settings on the heap).
    struct sCrossThreadMembers {
        // Groups with a dirty flag each, in flag order.
        enum eGroup {
            G_CHANNELS,
            G_ACTIVE,
            G_SOLO,
            G_PRIORITY,
            G_BMO,
            G_BYPASS,
            G_CHAIR,
            G_INPUTS_TO_PROCESS,
            G_NUMBER_TO_PROCESS,
            G_FADER_GAIN,
            G_MUTED,
            G_NUMBER_ACTIVE,
            NUMBER_OF_GROUPS
        };

        UWORD* mAMMChannels;   // [64] slot -> input, 254 empty
        bool* mActiveIPs;      // [64]
        SWORD* mSoloChannel;   // [8] -1 none
        GAIN* mPriorityLevel;  // [64]
        bool* mBMO;            // [8]
        bool* mBypass;         // [8]
        bool* mChairChannel;   // [64]
        bool* mMode;           // true gated NOM, false gain sharing
        UWORD* mHoldTime;      // engine passes
        UBYTE* mAttenPerOpenMic;
        GAIN* mChairOverrideGain;
        bool* mFollowFaderMode;
        UBYTE* mNumberOfAMMs;
        GAIN* mGateDepth;
        SWORD* mChairThreshold; // step 1..10
        GAIN mChairThresholdGain = ChairThresholdLookUp[4];
        UBYTE mAMMChannelIndex[INPUTS];
        eAMMNumber mAMMNumber[INPUTS];
        UWORD mInputsToProcess[SLOTS];
        UBYTE mNumberOfInputsToProcess[MAX_AMMS];
        bool mChannelMuted[INPUTS];
        GAIN mAMMFaderGain[INPUTS];
        UBYTE mNumberOfActiveInputs[MAX_AMMS];
        GAIN mPrevSendGain[INPUTS];
        GAIN mSendGain[INPUTS];
        bool mAnyAMMActive = false;
        bool mResetIntermediates = false;
        bool mSendGainsChanged = false;
        UBYTE mChannelsPerAMM = 32;
        bool mDirty[NUMBER_OF_GROUPS] = {};
        bool mPrevSendGainDirty[INPUTS] = {};
        bool mPrevSendGainGroupDirty = false;
        bool mSendGainDirty[INPUTS] = {};
        bool mSendGainForceWrite[INPUTS] = {};
        bool mSendGainGroupDirty = false;
        bool mStorageBacked;

        // Heap copy: settings zeroed, tables as at start-up.
        sCrossThreadMembers();
        // Storage-backed copy: settings in the caller's storage.
        struct sStorage {
            UWORD* mAMMChannels;
            bool* mActiveIPs;
            SWORD* mSoloChannel;
            GAIN* mPriorityLevel;
            bool* mBMO;
            bool* mBypass;
            bool* mChairChannel;
            bool* mMode;
            UWORD* mHoldTime;
            UBYTE* mAttenPerOpenMic;
            GAIN* mChairOverrideGain;
            bool* mFollowFaderMode;
            UBYTE* mNumberOfAMMs;
            GAIN* mGateDepth;
            SWORD* mChairThreshold;
        };
        explicit sCrossThreadMembers(const sStorage& storage);
        // A heap copy of other's values and flags.
        sCrossThreadMembers(const sCrossThreadMembers& other);
        ~sCrossThreadMembers();
        sCrossThreadMembers& operator=(const sCrossThreadMembers&) = delete;

        void CopyMembers(const sCrossThreadMembers& source);
        void CopyDirty(const sCrossThreadMembers& source);
        // Pulls the dirty groups of source into this copy, clearing them in
        // source. The caller holds mMembersMutex when either is the syscall
        // copy.
        void GetDirtyMembers(sCrossThreadMembers& source);
        void ClearGroupFlags();

        void SetSendPair(int input, GAIN send, GAIN previous);
        void RecomputeAnyAMMActive();

    private:
        void InitialiseTables();
        struct sHeapSettings;
        sHeapSettings* mHeap = nullptr;
    };

    cAutoMicMixer(cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration,
                  cFPGAInputProc* inputProcessor, cUSBManager* usbManager);
    ~cAutoMicMixer() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;
    bool USBSetup() override;
    void USBReturn() override;

    // An input pair (0-31) turned stereo or mono. Syscall thread.
    void NewInputStereo(UBYTE pair, bool stereo);
    void SetSceneSafe(bool safe) { mSceneSafe = safe; }
    bool GetSceneSafe() const { return mSceneSafe; }

    // Syscall thread: the settings as the settings side holds them.
    const sCrossThreadMembers& GetSyscallMembers() const { return mSyscallMembers; }
    UWORD GetHPFFreq() const { return *mHPFFreq; }
    UWORD GetLPFFreq() const { return *mLPFFreq; }
    UBYTE GetPAFLSource() const { return *mPAFLSource; }
    // Engine thread (or with the engine stopped): its copy and state.
    const sCrossThreadMembers& GetEngineMembers() const { return *mEngineMembers; }
    bool IsGateOpen(int input) const { return mGateOpen[input & 63]; }
    UBYTE GetHoldCounter(int input) const { return mHoldCounter[input & 63]; }
    SWORD GetLastOpenChannel(int amm) const { return mLastOpenChannel[amm & 7]; }
    UBYTE GetBestMic(int amm) const { return mBestMic[amm & 7]; }
    UBYTE GetNumberOfChairsOpen(int amm) const { return mNumberOfChairsOpen[amm & 7]; }
    // The limits the tables rely on, shared by status loads and the
    // start-up check of the stored settings: n 1, 2, 4 or 8; every slot an
    // input 0-63 or empty, no input in two slots; chair step 1-10; every
    // input that is on has a slot. False, with the reason traced, otherwise.
    static bool AreSettingsValid(const sCrossThreadMembers& m, const char* name);

private:
    using tLock = std::lock_guard<std::recursive_mutex>;

    // Settings side.
    void Reset();
    void RebuildIndexFromTable(sCrossThreadMembers& m);
    void DropStereoInputs(sCrossThreadMembers& m);
    void UpdateInputsToProcessOnSyscall(sCrossThreadMembers& m);
    bool AssignInputToAMMOnSyscall(sCrossThreadMembers& m, int input, int amm, int position);
    bool UnassignInputFromAMMOnSyscall(sCrossThreadMembers& m, int input);
    void UpdateActiveInputStateOnSyscall(sCrossThreadMembers& m, bool on, int input);
    bool SetChannelSoloOnSyscall(sCrossThreadMembers& m, bool on, int input);
    void RecountAndResetSendGains(sCrossThreadMembers& m);
    void HandOver(sCrossThreadMembers& local);
    void SetFlush();
    void CalculateAMMInputGainFromLocal(const sCrossThreadMembers& m, int input);
    void UpdateAndCalculateSCCoeffsOnSyscall();
    void CreateStaticAssignments();

    void SetParameter(cTBNetMessage& message);
    void SetActiveIPsOnSyscall(cTBNetMessage& message, int input);
    void SetChannelSoloFromMessage(cTBNetMessage& message, int input);
    void SetChairChannelFromMessage(cTBNetMessage& message, int input);
    void SetBMO(cTBNetMessage& message, int amm);
    void SetBypass(cTBNetMessage& message, int amm);
    void SetAMMChannelsOnSyscall(cTBNetMessage& message);
    void SetNumberOfAMMsOnSyscall(cTBNetMessage& message);
    void SetChannelMute(cTBNetMessage& message, int input, bool second);
    void SetAMMFaderGain(cTBNetMessage& message, int input);
    void SetChairThreshold(cTBNetMessage& message);
    void SetStatus(const cTBNetMessage& message, bool parameterForm);
    void PackGetStatusMessage(cTBNetMessage& message) const;
    // Fills mMessage's payload with parameter's current value.
    void PutValue(UWORD method, const sCrossThreadMembers& from);
    // Informs parameter method's value as held in from (a local copy not
    // yet handed over), or in the syscall copy.
    void Inform(UWORD method, const sCrossThreadMembers* from = nullptr);
    void AnswerSender(const cTBNetMessage& request, UWORD method);

    // Engine side.
    void ReadMeterBlock(ULONG* meters);
    void UpdateLastOpenChannelOnUSB(int amm);
    void NOMCalcOnUSB(int amm);
    UBYTE CalculateGatesOnUSB(int amm, bool bestMic);
    void DGCalcOnUSB(int amm);
    void SendGainControlMessageToFPGAOnUSB();

    cMixerConfigurationBase& mConfiguration;
    cFPGAInputProc* mInputProcessor;
    // Storage of the settings outside the copies; claimed, in storage
    // order, while the syscall copy is made.
    UWORD* mBeginSentinel = nullptr;
    UWORD* mHPFFreq = nullptr;
    UWORD* mLPFFreq = nullptr;
    UBYTE* mPAFLSource = nullptr;
    UWORD* mEndSentinel = nullptr;
    sCrossThreadMembers mSyscallMembers;
    sCrossThreadMembers* mEngineMembers;
    bool mSceneSafe = false;

    // Engine working state.
    UBYTE mHoldCounter[INPUTS] = {};
    GAIN mAMM2Level[INPUTS] = {};
    bool mGateOpen[INPUTS] = {};
    GAIN mAMM1Level[INPUTS] = {};
    UBYTE mNumberOfChairsOpen[MAX_AMMS] = {};
    UBYTE mBestMic[MAX_AMMS] = {};
    SWORD mLastOpenChannel[MAX_AMMS];
    ULONG mAMM1Meter[INPUTS] = {};
    ULONG mAMM2Meter[INPUTS] = {};

    bool mMixerInputMute[INPUTS];
    bool mSecondMute[INPUTS];
    GAIN mDGGain[INPUTS];
    UWORD mChannelBaseAddress[INPUTS];

    std::recursive_mutex mMembersMutex;
    std::recursive_mutex mFlushMutex;
    bool mFlushToUSB = true;
    std::recursive_mutex mOutputGainsMutex;
    bool mOutputGainsChanged = false;
    GAIN mOutputGains[INPUTS];

    cTBNetMessage mMessage;
};
