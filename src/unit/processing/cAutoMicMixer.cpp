/*
 * Mixes up to 64 microphones automatically in one, two, four or eight groups. Message handlers
 * change the settings on the syscall thread, either directly or in a working copy that HandOver
 * merges, and raise a flush flag. The engine runs in USB exchanges on its own copy: USBSetup pulls
 * what is marked as changed and requests meters, then USBReturn turns the levels into gains by
 * gating or gain sharing and writes them to the input processor. ActionTick publishes the gains.
 * Two mutexes guard the hand-over between the sides, and the flush mutex is taken before the
 * members mutex.
 */
#include "cAutoMicMixer.h"

#include "BlockMessages.h"
#include "CoefficientWords.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cFPGAInputProc.h"
#include "audio/cMeterLevelTodBConvertLookup.h"
#include "cBiquadFunctions.h"
#include "cCoeffLookup.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "cSystemBuilder.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Parameter numbers (method - 0x1000).
constexpr int P_OUTPUT_GAINS = 0;
// Each block marked with input spans 64 numbers and each marked with AMM spans 8, so the next
// constant follows directly: 1 + 64 = 65, 266 + 8 = 274. Moving one constant means moving all
// those behind it.
constexpr int P_ACTIVE = 1;           // + input
constexpr int P_NUMBER_OF_AMMS = 65;
constexpr int P_CHANNELS = 66;
constexpr int P_GATE_DEPTH = 67;
constexpr int P_HOLD_TIME = 68;
constexpr int P_ATTEN = 69;
constexpr int P_PRIORITY = 70;        // + input
constexpr int P_MODE = 134;
constexpr int P_HPF = 135;
constexpr int P_LPF = 136;
constexpr int P_SOLO = 137;           // + input
constexpr int P_CHAIR = 201;          // + input
constexpr int P_CHAIR_OVERRIDE = 265;
constexpr int P_BMO = 266;            // + AMM
constexpr int P_INPUT_WORD = 274;     // + input, relayed only
constexpr int P_CHAIR_THRESHOLD = 338;
constexpr int P_BYPASS = 339;         // + AMM
constexpr int P_FOLLOW_FADER = 347;
constexpr int P_MUTED = 348;          // + input, published
constexpr int P_FADER_GAIN = 412;     // + input
constexpr int P_SECOND_MUTE = 476;    // + input
constexpr int P_MIXER_MUTE = 540;     // + input
constexpr int P_STATUS = 604;
constexpr int P_PAFL = 605;

constexpr UWORD M(int parameter)
{
    // Turns a parameter number into the method number used on the wire.
    return UWORD(PARAMETER_BASE + parameter);
}

// First of 64 consecutive mixer parameters, to which the input number is added; the same holds for
// the next constant.
constexpr UWORD MIXER_INPUT_MUTE = 0x7080;
constexpr UWORD MIXER_TOTAL_INPUT_GAIN = 0x70C0;

// Status blob offsets.
constexpr int B_ACTIVE = 1;
// The fields follow each other without a gap: eight solo words from 65 end at 80, and 64 slot
// words from 82 end at 209. PackGetStatusMessage and SetStatus both use these offsets, so one
// change here moves a field for both.
constexpr int B_SOLO = 65;
constexpr int B_NUMBER_OF_AMMS = 81;
constexpr int B_CHANNELS = 82;
constexpr int B_MODE = 210;
constexpr int B_HPF = 211;
constexpr int B_LPF = 213;
constexpr int B_GATE_DEPTH = 215;
constexpr int B_HOLD_TIME = 217;
constexpr int B_ATTEN = 219;
constexpr int B_PRIORITY = 220;
constexpr int B_CHAIR = 348;
constexpr int B_CHAIR_OVERRIDE = 412;
constexpr int B_BMO = 414;
constexpr int B_CHAIR_THRESHOLD = 422;
constexpr int B_BYPASS = 424;
constexpr int B_FOLLOW_FADER = 432;

// Defaults.
constexpr GAIN DEFAULT_CHAIR_OVERRIDE = -2560;
constexpr UWORD DEFAULT_HPF = 10699; // 20 Hz
constexpr UWORD DEFAULT_LPF = 56622; // 20 kHz
constexpr GAIN DEFAULT_GATE_DEPTH = -10240;
constexpr UWORD DEFAULT_HOLD_TIME = 150;
constexpr SWORD DEFAULT_CHAIR_STEP = 5;
constexpr UBYTE DEFAULT_NUMBER_OF_AMMS = 2;

// Below this the AMM input gain word is 0 (about -103.9 dB).
constexpr GAIN INPUT_GAIN_FLOOR = -26603;
// Priority levels within +-0.2 dB count as 0 dB.
constexpr GAIN PRIORITY_DEAD_BAND = 51;
constexpr double SC_FILTER_Q = 0.70710678118654752440;
// Lowest corner used for the low pass, whatever frequency is stored.
constexpr double SC_LPF_LOWEST = 40.0;

// Engine constants.
constexpr GAIN NOM_STEPS[3] = {-768, -1152, -1536};
// Gains count 256 to the dB, so these are -3, -4.5 and -6 dB, close to the attenuation for each
// doubling of the open mics.
constexpr GAIN ADAPTIVE_OPEN_THRESHOLD = -2559;
constexpr GAIN BEST_MIC_OPEN_THRESHOLD = -18431;
constexpr GAIN LOW_LEVEL_LIMIT = -16384;
constexpr GAIN BEST_MIC_HANDICAP = 512;
// A window of 6 dB, within which DGCalcOnUSB ignores a falling gain.
constexpr int GAIN_SHARING_HOLD_WINDOW = 1536;
constexpr GAIN GAIN_SHARING_KEEP_BELOW = -16385;

GAIN Saturate(int v)
{
    return GAIN(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

bool IsValidAMMCount(int n)
{
    // Counts that divide the 64 slots evenly, giving 64, 32, 16 or 8 slots for each AMM.
    return n == 1 || n == 2 || n == 4 || n == 8;
}

// Meter-read request of one AMM level block: a bus read of 400 bytes from
// the input processor's meter select 0x68 at address.
void BuildMeterRequest(UBYTE* packet, UWORD address)
{
    // The packet is cleared first and just the bytes set below differ from zero. The two requests
    // of one pass differ in the address alone.
    std::memset(packet, 0, cAutoMicMixer::METER_REQUEST_LENGTH);
    packet[0] = 0x01;
    packet[1] = 0x90;
    packet[2] = 0x02;
    packet[5] = 0x01;
    packet[6] = 0x86;
    packet[7] = 0x5F;
    packet[10] = 0x68;
    PutUWORD(packet + 12, address);
}

} // namespace


// ---------------------------------------------------------------------------
// sCrossThreadMembers

struct cAutoMicMixer::sCrossThreadMembers::sHeapSettings {
    // Memory for the copies that do not live in non-volatile storage. The fields match those of
    // the storage block, so the same pointer members serve both kinds of instance, and the order
    // of the fields here is free.
    UWORD mAMMChannels[SLOTS];
    bool mActiveIPs[INPUTS];
    SWORD mSoloChannel[MAX_AMMS];
    GAIN mPriorityLevel[INPUTS];
    bool mBMO[MAX_AMMS];
    bool mBypass[MAX_AMMS];
    bool mChairChannel[INPUTS];
    bool mMode;
    UWORD mHoldTime;
    UBYTE mAttenPerOpenMic;
    GAIN mChairOverrideGain;
    bool mFollowFaderMode;
    UBYTE mNumberOfAMMs;
    GAIN mGateDepth;
    SWORD mChairThreshold;
};

void cAutoMicMixer::sCrossThreadMembers::InitialiseTables()
{
    // Sets up the derived tables, which are not part of the stored settings: no input has a slot,
    // nothing is muted and all gains are 0 dB.
    for (int i = 0; i < INPUTS; ++i) {
        mAMMChannelIndex[i] = NO_SLOT;
        mAMMNumber[i] = NO_AMM;
        mInputsToProcess[i] = EMPTY_SLOT;
        mChannelMuted[i] = false;
        mAMMFaderGain[i] = 0;
        mPrevSendGain[i] = 0;
        mSendGain[i] = 0;
    }
    std::memset(mNumberOfInputsToProcess, 0, sizeof mNumberOfInputsToProcess);
    std::memset(mNumberOfActiveInputs, 0, sizeof mNumberOfActiveInputs);
}

cAutoMicMixer::sCrossThreadMembers::sCrossThreadMembers() : mStorageBacked(false)
{
    // The pointers are aimed into a block of this instance's own, so the code that reads the
    // settings need not know which kind of copy it has.
    mHeap = new sHeapSettings();
    mAMMChannels = mHeap->mAMMChannels;
    mActiveIPs = mHeap->mActiveIPs;
    mSoloChannel = mHeap->mSoloChannel;
    mPriorityLevel = mHeap->mPriorityLevel;
    mBMO = mHeap->mBMO;
    mBypass = mHeap->mBypass;
    mChairChannel = mHeap->mChairChannel;
    mMode = &mHeap->mMode;
    mHoldTime = &mHeap->mHoldTime;
    mAttenPerOpenMic = &mHeap->mAttenPerOpenMic;
    mChairOverrideGain = &mHeap->mChairOverrideGain;
    mFollowFaderMode = &mHeap->mFollowFaderMode;
    mNumberOfAMMs = &mHeap->mNumberOfAMMs;
    mGateDepth = &mHeap->mGateDepth;
    mChairThreshold = &mHeap->mChairThreshold;
    // A valid shape until values are copied in.
    *mNumberOfAMMs = DEFAULT_NUMBER_OF_AMMS;
    *mChairThreshold = DEFAULT_CHAIR_STEP;
    // Slots have to be marked empty by hand, because 0 would name input 0.
    for (int s = 0; s < SLOTS; ++s)
        mAMMChannels[s] = EMPTY_SLOT;
    InitialiseTables();
}

cAutoMicMixer::sCrossThreadMembers::sCrossThreadMembers(const sStorage& storage) : mStorageBacked(true)
{
    // The settings are used where they lie in storage, so an assignment through these pointers
    // changes the stored value directly. The memory is not owned here.
    mAMMChannels = storage.mAMMChannels;
    mActiveIPs = storage.mActiveIPs;
    mSoloChannel = storage.mSoloChannel;
    mPriorityLevel = storage.mPriorityLevel;
    mBMO = storage.mBMO;
    mBypass = storage.mBypass;
    mChairChannel = storage.mChairChannel;
    mMode = storage.mMode;
    mHoldTime = storage.mHoldTime;
    mAttenPerOpenMic = storage.mAttenPerOpenMic;
    mChairOverrideGain = storage.mChairOverrideGain;
    mFollowFaderMode = storage.mFollowFaderMode;
    mNumberOfAMMs = storage.mNumberOfAMMs;
    mGateDepth = storage.mGateDepth;
    mChairThreshold = storage.mChairThreshold;
    InitialiseTables();
}

// Delegating to the default constructor gives the copy its own heap block. Copying the pointers
// instead would let a working copy edit the stored settings.
cAutoMicMixer::sCrossThreadMembers::sCrossThreadMembers(const sCrossThreadMembers& other)
    : sCrossThreadMembers()
{
    CopyMembers(other);
    CopyDirty(other);
}

cAutoMicMixer::sCrossThreadMembers::~sCrossThreadMembers()
{
    // Storage-backed instances did not allocate their settings and must not free them.
    if (!mStorageBacked)
        delete mHeap;
}

void cAutoMicMixer::sCrossThreadMembers::CopyMembers(const sCrossThreadMembers& o)
{
    // The settings are reached through pointers, so their sizes are spelled out: sizeof on these
    // members would give the size of a pointer. The true arrays further down can use sizeof.
    std::memcpy(mAMMChannels, o.mAMMChannels, SLOTS * sizeof(UWORD));
    std::memcpy(mActiveIPs, o.mActiveIPs, INPUTS * sizeof(bool));
    std::memcpy(mSoloChannel, o.mSoloChannel, MAX_AMMS * sizeof(SWORD));
    std::memcpy(mPriorityLevel, o.mPriorityLevel, INPUTS * sizeof(GAIN));
    std::memcpy(mBMO, o.mBMO, MAX_AMMS * sizeof(bool));
    std::memcpy(mBypass, o.mBypass, MAX_AMMS * sizeof(bool));
    std::memcpy(mChairChannel, o.mChairChannel, INPUTS * sizeof(bool));
    *mMode = *o.mMode;
    *mHoldTime = *o.mHoldTime;
    *mAttenPerOpenMic = *o.mAttenPerOpenMic;
    *mChairOverrideGain = *o.mChairOverrideGain;
    *mFollowFaderMode = *o.mFollowFaderMode;
    *mNumberOfAMMs = *o.mNumberOfAMMs;
    *mGateDepth = *o.mGateDepth;
    *mChairThreshold = *o.mChairThreshold;
    mChairThresholdGain = o.mChairThresholdGain;
    std::memcpy(mAMMChannelIndex, o.mAMMChannelIndex, sizeof mAMMChannelIndex);
    std::memcpy(mAMMNumber, o.mAMMNumber, sizeof mAMMNumber);
    std::memcpy(mInputsToProcess, o.mInputsToProcess, sizeof mInputsToProcess);
    std::memcpy(mNumberOfInputsToProcess, o.mNumberOfInputsToProcess, sizeof mNumberOfInputsToProcess);
    std::memcpy(mChannelMuted, o.mChannelMuted, sizeof mChannelMuted);
    std::memcpy(mAMMFaderGain, o.mAMMFaderGain, sizeof mAMMFaderGain);
    std::memcpy(mNumberOfActiveInputs, o.mNumberOfActiveInputs, sizeof mNumberOfActiveInputs);
    std::memcpy(mPrevSendGain, o.mPrevSendGain, sizeof mPrevSendGain);
    std::memcpy(mSendGain, o.mSendGain, sizeof mSendGain);
    mAnyAMMActive = o.mAnyAMMActive;
    mResetIntermediates = o.mResetIntermediates;
    mSendGainsChanged = o.mSendGainsChanged;
    mChannelsPerAMM = o.mChannelsPerAMM;
}

// Change marks are kept apart from CopyMembers so that a caller decides whether they come along.
// The reset and send latches count as members and are copied there.
void cAutoMicMixer::sCrossThreadMembers::CopyDirty(const sCrossThreadMembers& o)
{
    std::memcpy(mDirty, o.mDirty, sizeof mDirty);
    std::memcpy(mPrevSendGainDirty, o.mPrevSendGainDirty, sizeof mPrevSendGainDirty);
    mPrevSendGainGroupDirty = o.mPrevSendGainGroupDirty;
    std::memcpy(mSendGainDirty, o.mSendGainDirty, sizeof mSendGainDirty);
    std::memcpy(mSendGainForceWrite, o.mSendGainForceWrite, sizeof mSendGainForceWrite);
    mSendGainGroupDirty = o.mSendGainGroupDirty;
}

// Leaves the forced writes, the reset latch and the pending send in place, which the constructor
// relies on for the first engine pass.
void cAutoMicMixer::sCrossThreadMembers::ClearGroupFlags()
{
    std::memset(mDirty, 0, sizeof mDirty);
    std::memset(mPrevSendGainDirty, 0, sizeof mPrevSendGainDirty);
    std::memset(mSendGainDirty, 0, sizeof mSendGainDirty);
    mPrevSendGainGroupDirty = false;
    mSendGainGroupDirty = false;
}

// Moves changes one stage on: from a working copy into the syscall copy, and from there into the
// engine copy. Scalars are copied each time, arrays when their group is marked. A moved mark is
// cleared in the source and set here, so changes gather until the next stage pulls them. The
// caller holds the members mutex.
void cAutoMicMixer::sCrossThreadMembers::GetDirtyMembers(sCrossThreadMembers& s)
{
    *mMode = *s.mMode;
    *mHoldTime = *s.mHoldTime;
    *mAttenPerOpenMic = *s.mAttenPerOpenMic;
    *mChairOverrideGain = *s.mChairOverrideGain;
    *mFollowFaderMode = *s.mFollowFaderMode;
    *mNumberOfAMMs = *s.mNumberOfAMMs;
    *mGateDepth = *s.mGateDepth;
    *mChairThreshold = *s.mChairThreshold;
    mChannelsPerAMM = s.mChannelsPerAMM;
    mChairThresholdGain = s.mChairThresholdGain;
    mAnyAMMActive = s.mAnyAMMActive;

    // Latches are merged, not copied: a later hand-over without a reset must not cancel one that
    // the engine has yet to see.
    if (s.mResetIntermediates) {
        mResetIntermediates = true;
        s.mResetIntermediates = false;
    }
    if (s.mSendGainsChanged) {
        mSendGainsChanged = true;
        s.mSendGainsChanged = false;
    }

    for (int g = 0; g < NUMBER_OF_GROUPS; ++g) {
        if (!s.mDirty[g])
            continue;
        switch (g) {
        // The slot table and its two reverse tables describe the same assignment, so they move
        // together.
        case G_CHANNELS:
            std::memcpy(mAMMChannels, s.mAMMChannels, SLOTS * sizeof(UWORD));
            std::memcpy(mAMMChannelIndex, s.mAMMChannelIndex, sizeof mAMMChannelIndex);
            std::memcpy(mAMMNumber, s.mAMMNumber, sizeof mAMMNumber);
            break;
        case G_ACTIVE:
            std::memcpy(mActiveIPs, s.mActiveIPs, INPUTS * sizeof(bool));
            break;
        case G_SOLO:
            std::memcpy(mSoloChannel, s.mSoloChannel, MAX_AMMS * sizeof(SWORD));
            break;
        case G_PRIORITY:
            std::memcpy(mPriorityLevel, s.mPriorityLevel, INPUTS * sizeof(GAIN));
            break;
        case G_BMO:
            std::memcpy(mBMO, s.mBMO, MAX_AMMS * sizeof(bool));
            break;
        case G_BYPASS:
            std::memcpy(mBypass, s.mBypass, MAX_AMMS * sizeof(bool));
            break;
        case G_CHAIR:
            std::memcpy(mChairChannel, s.mChairChannel, INPUTS * sizeof(bool));
            break;
        case G_INPUTS_TO_PROCESS:
            std::memcpy(mInputsToProcess, s.mInputsToProcess, sizeof mInputsToProcess);
            break;
        case G_NUMBER_TO_PROCESS:
            std::memcpy(mNumberOfInputsToProcess, s.mNumberOfInputsToProcess, sizeof mNumberOfInputsToProcess);
            break;
        case G_FADER_GAIN:
            std::memcpy(mAMMFaderGain, s.mAMMFaderGain, sizeof mAMMFaderGain);
            break;
        case G_MUTED:
            std::memcpy(mChannelMuted, s.mChannelMuted, sizeof mChannelMuted);
            break;
        case G_NUMBER_ACTIVE:
            std::memcpy(mNumberOfActiveInputs, s.mNumberOfActiveInputs, sizeof mNumberOfActiveInputs);
            break;
        default:
            break;
        }
        mDirty[g] = true;
        s.mDirty[g] = false;
    }

    // Send gains are taken input by input because the engine computes its own values meanwhile.
    // Copying the whole array would put old gains over inputs that no message touched.
    if (s.mPrevSendGainGroupDirty) {
        for (int i = 0; i < INPUTS; ++i)
            if (s.mPrevSendGainDirty[i]) {
                mPrevSendGain[i] = s.mPrevSendGain[i];
                mPrevSendGainDirty[i] = true;
                s.mPrevSendGainDirty[i] = false;
            }
        mPrevSendGainGroupDirty = true;
        s.mPrevSendGainGroupDirty = false;
    }
    if (s.mSendGainGroupDirty) {
        for (int i = 0; i < INPUTS; ++i)
            if (s.mSendGainDirty[i]) {
                mSendGain[i] = s.mSendGain[i];
                mSendGainDirty[i] = true;
                s.mSendGainDirty[i] = false;
            }
        // Set even if no single input was marked: the group mark alone makes the engine write
        // every output again, which mute and bypass changes use.
        mSendGainGroupDirty = true;
        s.mSendGainGroupDirty = false;
    }
    // Forced writes have no group mark, so they are looked at in every call.
    for (int i = 0; i < INPUTS; ++i)
        if (s.mSendGainForceWrite[i]) {
            mSendGainForceWrite[i] = true;
            s.mSendGainForceWrite[i] = false;
        }
}

// Callers pass two different gains, and the force flag guarantees the write even if the engine
// later computes an equal pair. An input joining a mix starts at GAIN_OFF; one leaving it goes to
// 0 dB.
void cAutoMicMixer::sCrossThreadMembers::SetSendPair(int input, GAIN send, GAIN previous)
{
    mSendGain[input] = send;
    mPrevSendGain[input] = previous;
    mSendGainDirty[input] = true;
    mPrevSendGainDirty[input] = true;
    mSendGainGroupDirty = true;
    mPrevSendGainGroupDirty = true;
    mSendGainForceWrite[input] = true;
    mSendGainsChanged = true;
}

// Decides whether the engine requests meters at all. It walks the slots, not the inputs, so an
// input without a slot does not count; empty slots are skipped by the range test.
void cAutoMicMixer::sCrossThreadMembers::RecomputeAnyAMMActive()
{
    mAnyAMMActive = false;
    for (int s = 0; s < SLOTS; ++s) {
        const UWORD x = mAMMChannels[s];
        if (x < INPUTS && mActiveIPs[x]) {
            mAnyAMMActive = true;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Construction

namespace {
template <typename T>
T* Claim(cNonVolatileStorageManager& storage, size_t bytes)
{
    // The size is given in bytes for the whole array: 128 for the 64 slot words.
    return static_cast<T*>(storage.AllocateBBSRAM(bytes));
}

cAutoMicMixer::sCrossThreadMembers::sStorage ClaimSettings(cNonVolatileStorageManager& storage,
                                                           UWORD*& begin, UWORD*& hpf, UWORD*& lpf,
                                                           UBYTE*& pafl, UWORD*& end)
{
    // The claim order is the layout of the stored block, with the begin sentinel first and the end
    // sentinel last. Inserting or resizing a claim shifts the fields behind it in a block already
    // stored.
    cAutoMicMixer::sCrossThreadMembers::sStorage s;
    begin = Claim<UWORD>(storage, 2);
    s.mAMMChannels = Claim<UWORD>(storage, 128);
    s.mActiveIPs = Claim<bool>(storage, 64);
    s.mSoloChannel = Claim<SWORD>(storage, 16);
    s.mMode = Claim<bool>(storage, 1);
    hpf = Claim<UWORD>(storage, 2);
    lpf = Claim<UWORD>(storage, 2);
    s.mGateDepth = Claim<GAIN>(storage, 2);
    s.mHoldTime = Claim<UWORD>(storage, 2);
    s.mAttenPerOpenMic = Claim<UBYTE>(storage, 1);
    s.mPriorityLevel = Claim<GAIN>(storage, 128);
    s.mChairChannel = Claim<bool>(storage, 64);
    s.mChairOverrideGain = Claim<GAIN>(storage, 2);
    s.mBMO = Claim<bool>(storage, 8);
    s.mChairThreshold = Claim<SWORD>(storage, 2);
    s.mBypass = Claim<bool>(storage, 8);
    s.mFollowFaderMode = Claim<bool>(storage, 1);
    s.mNumberOfAMMs = Claim<UBYTE>(storage, 1);
    pafl = Claim<UBYTE>(storage, 1);
    end = Claim<UWORD>(storage, 2);
    return s;
}

// A stored bool is a byte the storage may have damaged; anything but 0
// reads as true, written back as 1 so later reads are well defined.
void NormaliseBools(bool* flags, int count)
{
    // The flags are read as bytes, since loading a bool from a byte other than 0 or 1 is undefined
    // in C++.
    UBYTE* raw = reinterpret_cast<UBYTE*>(flags);
    for (int i = 0; i < count; ++i)
        raw[i] = raw[i] ? 1 : 0;
}
} // namespace

cAutoMicMixer::cAutoMicMixer(cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration,
                             cFPGAInputProc* inputProcessor, cUSBManager* usbManager)
    : cNetObject("Automatic Mic Mixer", NUMBER_OF_PARAMETERS, true, false)
    , cUSBDriverBase(usbManager, "AMM")
    , mConfiguration(configuration)
    , mInputProcessor(inputProcessor)
    , mSyscallMembers(ClaimSettings(storage, mBeginSentinel, mHPFFreq, mLPFFreq, mPAFLSource, mEndSentinel))
    , mEngineMembers(new sCrossThreadMembers())
{
    sCrossThreadMembers& m = mSyscallMembers;
    // A value of -1 means that no mic has been held or closed yet in this AMM.
    for (int k = 0; k < MAX_AMMS; ++k)
        mLastOpenChannel[k] = -1;

    for (int i = 0; i < INPUTS; ++i) {
        // Without an input processor the addresses are still filled, 128 apart, though no write
        // uses them.
        mChannelBaseAddress[i] = mInputProcessor ? mInputProcessor->GetChannelBaseAddress(UBYTE(i)) : UWORD(i * 128);
        // Outputs start at unity so that audio passes before the engine has made its first pass.
        if (mInputProcessor)
            mInputProcessor->WriteCoefficientMemory(UWORD(mChannelBaseAddress[i] + OUTPUT_GAIN_ADDRESS_OFFSET),
                                                    UNITY_WORD);
        m.mAMMFaderGain[i] = 0;
        m.mChannelMuted[i] = false;
        // The first mute message is compared with mChannelMuted, which starts as false, so a mixer
        // that reports unmuted causes no change here.
        mMixerInputMute[i] = true;
        mSecondMute[i] = false;
    }

    if (storage.AreSentinelsCorrect(mBeginSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, GetName())) {
        // Must come before the settings are validated, because validation already reads these
        // flags as bools.
        NormaliseBools(m.mActiveIPs, INPUTS);
        NormaliseBools(m.mBMO, MAX_AMMS);
        NormaliseBools(m.mBypass, MAX_AMMS);
        NormaliseBools(m.mChairChannel, INPUTS);
        NormaliseBools(m.mMode, 1);
        NormaliseBools(m.mFollowFaderMode, 1);
        // Stored settings meet the same limits as a status load; settings
        // that do not are replaced by the defaults.
        if (AreSettingsValid(m, GetName())) {
            // The slots per AMM are derived, not stored, and RebuildIndexFromTable divides by
            // them, so they are set first.
            m.mChannelsPerAMM = UBYTE(SLOTS / *m.mNumberOfAMMs);
            RebuildIndexFromTable(m);
        } else {
            Reset();
        }
    } else {
        Reset();
        *mBeginSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    }

    // An input may have become half of a stereo pair since the settings were stored. The slot
    // index must exist before this, and the lists and counts below must be built after it.
    DropStereoInputs(m);
    m.RecomputeAnyAMMActive();
    // Steps run from 1 to 10 and the table from 0 to 9. Both the validation and the defaults keep
    // the step in that range.
    m.mChairThresholdGain = ChairThresholdLookUp[*m.mChairThreshold - 1];
    std::memset(m.mNumberOfActiveInputs, 0, sizeof m.mNumberOfActiveInputs);
    m.mResetIntermediates = true;
    UpdateInputsToProcessOnSyscall(m);
    UpdateAndCalculateSCCoeffsOnSyscall();
    RecountAndResetSendGains(m);
    for (int i = 0; i < INPUTS; ++i)
        CalculateAMMInputGainFromLocal(m, i);

    // What listeners see until the engine has computed something: off for an input that takes part
    // in a mix, 0 dB for one that is idle, unassigned or bypassed.
    for (int i = 0; i < INPUTS; ++i) {
        mDGGain[i] = GAIN_OFF;
        const eAMMNumber k = m.mAMMNumber[i];
        mOutputGains[i] = (m.mActiveIPs[i] && k < NO_AMM && !m.mBypass[k]) ? GAIN_OFF : GAIN(0);
    }
    mOutputGainsChanged = true;

    CreateStaticAssignments();

    // The engine starts from every value; both copies keep only the latched
    // reset, the pending write and the forced writes, so the first pass
    // clears the working state and writes every input's output gain.
    mEngineMembers->CopyMembers(m);
    mEngineMembers->CopyDirty(m);
    m.ClearGroupFlags();
    mEngineMembers->ClearGroupFlags();

    // Registered last, when both copies are ready for the exchange loop.
    AddDriver(16, 1);
}

cAutoMicMixer::~cAutoMicMixer()
{
    // The driver goes first: the engine works on mEngineMembers, which are freed below.
    RemoveDriver();
    Unregister();
    delete mEngineMembers;
}

void cAutoMicMixer::Reset()
{
    // Writes the stored settings without the mutex and sets no change marks. That fits its use in
    // the constructor, which copies the whole set to the engine afterwards and adds the driver
    // last.
    sCrossThreadMembers& m = mSyscallMembers;
    for (int s = 0; s < SLOTS; ++s)
        m.mAMMChannels[s] = EMPTY_SLOT;
    for (int i = 0; i < INPUTS; ++i) {
        m.mActiveIPs[i] = false;
        m.mChairChannel[i] = false;
        m.mPriorityLevel[i] = 0;
        m.mAMMChannelIndex[i] = NO_SLOT;
        m.mAMMNumber[i] = NO_AMM;
    }
    for (int k = 0; k < MAX_AMMS; ++k) {
        m.mSoloChannel[k] = -1;
        m.mBMO[k] = true;
        m.mBypass[k] = false;
    }
    *m.mMode = true;
    *m.mChairOverrideGain = DEFAULT_CHAIR_OVERRIDE;
    *mHPFFreq = DEFAULT_HPF;
    *mLPFFreq = DEFAULT_LPF;
    *m.mGateDepth = DEFAULT_GATE_DEPTH;
    *m.mHoldTime = DEFAULT_HOLD_TIME;
    *m.mAttenPerOpenMic = 0;
    *m.mChairThreshold = DEFAULT_CHAIR_STEP;
    *m.mFollowFaderMode = true;
    *m.mNumberOfAMMs = DEFAULT_NUMBER_OF_AMMS;
    *mPAFLSource = 0;
    // Kept in step with the default count: 64 / 2 = 32 slots for each AMM.
    m.mChannelsPerAMM = UBYTE(SLOTS / DEFAULT_NUMBER_OF_AMMS);
    m.mAnyAMMActive = false;
}

bool cAutoMicMixer::AreSettingsValid(const sCrossThreadMembers& m, const char* name)
{
    // The count is tested first, because the solo check further down divides 64 by it. The checks
    // stop at the first violation and change nothing.
    const int n = *m.mNumberOfAMMs;
    if (!IsValidAMMCount(n)) {
        TRACE_ERR("%s: settings refused, number of AMMs %d", name, n);
        return false;
    }
    const SWORD step = *m.mChairThreshold;
    // The step later indexes a table of ten entries with step - 1.
    if (step < 1 || step > 10) {
        TRACE_ERR("%s: settings refused, chair threshold step %d", name, int(step));
        return false;
    }
    bool seen[INPUTS] = {};
    int slotOf[INPUTS] = {};
    for (int s = 0; s < SLOTS; ++s) {
        const UWORD x = m.mAMMChannels[s];
        if (x == EMPTY_SLOT)
            continue;
        if (x >= INPUTS) {
            TRACE_ERR("%s: settings refused, slot %d holds %d", name, s, int(x));
            return false;
        }
        // The reverse index holds one slot for an input, so a second slot could not be
        // represented.
        if (seen[x]) {
            TRACE_ERR("%s: settings refused, input %d in two slots", name, int(x));
            return false;
        }
        seen[x] = true;
        slotOf[x] = s;
    }
    // An active input needs an AMM, as the active counts and the bypass test are looked up by AMM
    // number.
    for (int i = 0; i < INPUTS; ++i)
        if (m.mActiveIPs[i] && !seen[i]) {
            TRACE_ERR("%s: settings refused, input %d on without a slot", name, i);
            return false;
        }
    // A solo is -1 or an input in one of its own AMM's slots (AMM k holds
    // slots k * c to k * c + c - 1): any other value would index the tables
    // out of range or solo an input of another AMM.
    const int perAMM = SLOTS / n;
    for (int k = 0; k < MAX_AMMS; ++k) {
        const SWORD solo = m.mSoloChannel[k];
        if (solo == -1)
            continue;
        // With two AMMs there are 32 slots each: an input in slot 40 gives 40 / 32 = 1 and can be
        // the solo of AMM index 1 alone.
        if (k >= n || solo < 0 || solo >= INPUTS || !seen[solo] || slotOf[solo] / perAMM != k) {
            TRACE_ERR("%s: settings refused, solo %d of AMM %d names none of its inputs", name,
                      int(solo), k + 1);
            return false;
        }
    }
    return true;
}

void cAutoMicMixer::RebuildIndexFromTable(sCrossThreadMembers& m)
{
    // Derives slot and AMM of each input from the slot table; mChannelsPerAMM must already fit the
    // AMM count. With 16 slots for each AMM, an input in slot 37 gets AMM index 2.
    const int c = m.mChannelsPerAMM;
    for (int i = 0; i < INPUTS; ++i) {
        m.mAMMChannelIndex[i] = NO_SLOT;
        m.mAMMNumber[i] = NO_AMM;
    }
    for (int s = 0; s < SLOTS; ++s) {
        const UWORD x = m.mAMMChannels[s];
        if (x < INPUTS) {
            m.mAMMChannelIndex[x] = UBYTE(s);
            m.mAMMNumber[x] = eAMMNumber(s / c);
        }
    }
}

void cAutoMicMixer::DropStereoInputs(sCrossThreadMembers& m)
{
    // Removes inputs that are stereo now, with their on, chair and priority settings. It leaves
    // the process lists and active counts alone, so both callers rebuild those afterwards.
    for (int i = 0; i < INPUTS; ++i) {
        const UBYTE slot = m.mAMMChannelIndex[i];
        if (slot == NO_SLOT || !mConfiguration.IsInputStereo(i))
            continue;
        const eAMMNumber k = m.mAMMNumber[i];
        // Only a solo naming the dropped input goes; another input's solo
        // in the same AMM stays.
        if (k < NO_AMM && m.mSoloChannel[k] == i) {
            m.mSoloChannel[k] = -1;
            m.mDirty[sCrossThreadMembers::G_SOLO] = true;
        }
        m.mAMMChannels[slot] = EMPTY_SLOT;
        m.mAMMChannelIndex[i] = NO_SLOT;
        m.mAMMNumber[i] = NO_AMM;
        m.mActiveIPs[i] = false;
        m.mChairChannel[i] = false;
        m.mPriorityLevel[i] = 0;
        m.mDirty[sCrossThreadMembers::G_CHANNELS] = true;
        m.mDirty[sCrossThreadMembers::G_ACTIVE] = true;
        m.mDirty[sCrossThreadMembers::G_CHAIR] = true;
        m.mDirty[sCrossThreadMembers::G_PRIORITY] = true;
    }
}

void cAutoMicMixer::UpdateInputsToProcessOnSyscall(sCrossThreadMembers& m)
{
    // Packs the used slots of each AMM to the front of its part of the list, so the engine can
    // stop after the count. Slots holding 3, empty, 5 become 3, 5, empty, with a count of 2.
    const int n = *m.mNumberOfAMMs;
    const int c = m.mChannelsPerAMM;
    for (int k = 0; k < n && k < MAX_AMMS; ++k) {
        int count = 0;
        for (int q = 0; q < c; ++q) {
            const UWORD x = m.mAMMChannels[k * c + q];
            if (x != EMPTY_SLOT)
                m.mInputsToProcess[k * c + count++] = x;
        }
        // The rest is overwritten so that inputs from an earlier, longer list do not remain.
        for (int q = count; q < c; ++q)
            m.mInputsToProcess[k * c + q] = EMPTY_SLOT;
        m.mNumberOfInputsToProcess[k] = UBYTE(count);
    }
    m.mDirty[sCrossThreadMembers::G_INPUTS_TO_PROCESS] = true;
    m.mDirty[sCrossThreadMembers::G_NUMBER_TO_PROCESS] = true;
}

void cAutoMicMixer::RecountAndResetSendGains(sCrossThreadMembers& m)
{
    // Counts from zero instead of adjusting, for use after the whole table was replaced. An active
    // input starts from GAIN_OFF, also in a bypassed AMM; SetStatus raises those to 0 dB
    // afterwards.
    std::memset(m.mNumberOfActiveInputs, 0, sizeof m.mNumberOfActiveInputs);
    for (int i = 0; i < INPUTS; ++i) {
        const eAMMNumber k = m.mAMMNumber[i];
        if (m.mActiveIPs[i] && k < NO_AMM) {
            ++m.mNumberOfActiveInputs[k];
            m.SetSendPair(i, GAIN_OFF, 0);
        } else {
            m.SetSendPair(i, 0, GAIN_OFF);
        }
    }
    m.mDirty[sCrossThreadMembers::G_NUMBER_ACTIVE] = true;
}

void cAutoMicMixer::CreateStaticAssignments()
{
    // Through these links the mixer's mute and total gain of input i arrive as parameters
    // P_MIXER_MUTE + i and P_FADER_GAIN + i, which SetParameter passes to SetChannelMute and
    // SetAMMFaderGain.
    for (int i = 0; i < INPUTS; ++i) {
        QueueParameterLink("Mixer", UWORD(MIXER_INPUT_MUTE + i), GetName(), M(P_MIXER_MUTE + i), true, false, false);
        QueueParameterLink("Mixer", UWORD(MIXER_TOTAL_INPUT_GAIN + i), GetName(), M(P_FADER_GAIN + i), true, false,
                           false);
    }
}

// ---------------------------------------------------------------------------
// Settings side: building blocks

void cAutoMicMixer::SetFlush()
{
    // Callers must have released the members mutex. USBSetup takes the flush mutex first and the
    // members mutex inside it, so taking them here in the opposite order could deadlock.
    tLock lock(mFlushMutex);
    mFlushToUSB = true;
}

void cAutoMicMixer::HandOver(sCrossThreadMembers& local)
{
    {
        // The inner scope ends the lock before SetFlush takes the other mutex. By then the data is
        // in place, so an engine that sees the flag also finds the change.
        tLock lock(mMembersMutex);
        mSyscallMembers.GetDirtyMembers(local);
    }
    SetFlush();
}

void cAutoMicMixer::CalculateAMMInputGainFromLocal(const sCrossThreadMembers& m, int input)
{
    // A mute wins over the fader, and the fader counts only in follow mode; otherwise the gain is
    // 0 dB. Working copies may be passed, so the gain can be written before the hand-over.
    GAIN g = 0;
    if (m.mChannelMuted[input])
        g = AMM_SILENT_GAIN;
    else if (*m.mFollowFaderMode)
        g = m.mAMMFaderGain[input];
    const ULONG word = g < INPUT_GAIN_FLOOR ? 0 : COEFF_LOOKUP.GetCoeffS3d24(g, false);
    if (mInputProcessor)
        mInputProcessor->WriteCoefficientMemory(UWORD(mChannelBaseAddress[input] + INPUT_GAIN_ADDRESS_OFFSET), word);
}

void cAutoMicMixer::UpdateAndCalculateSCCoeffsOnSyscall()
{
    const double fH = UWORDToFreq(*mHPFFreq);
    // A stored low-pass frequency below 40 Hz stays as stored; only the value used for the
    // calculation is raised.
    double fL = UWORDToFreq(*mLPFFreq);
    if (fL < SC_LPF_LOWEST)
        fL = SC_LPF_LOWEST;
    double h[5];
    double l[5];
    cBiquadFunctions::HPF(SC_FILTER_Q, fH, 1.0, BLOCK_SAMPLE_PERIOD, BLOCK_SAMPLE_RATE, h[0], h[1], h[2], h[3], h[4]);
    cBiquadFunctions::LPF(SC_FILTER_Q, fL, 1.0, BLOCK_SAMPLE_PERIOD, BLOCK_SAMPLE_RATE, l[0], l[1], l[2], l[3], l[4]);
    if (!mInputProcessor)
        return;
    // b2, b1, b0, r5, r4 at consecutive constants.
    const int order[NUMBER_OF_COEFFS_PER_BIQUAD] = {2, 1, 0, 4, 3};
    for (int j = 0; j < NUMBER_OF_COEFFS_PER_BIQUAD; ++j) {
        // Converted with saturation, so a coefficient outside the word's range is limited instead
        // of wrapping.
        mInputProcessor->WriteConstantsMemoryAsULONG(UWORD(SC_HPF_BASE_ADDRESS + j),
                                                     ULONG(SaturatingDoubleToCoeffWord(h[order[j]])));
        mInputProcessor->WriteConstantsMemoryAsULONG(UWORD(SC_LPF_BASE_ADDRESS + j),
                                                     ULONG(SaturatingDoubleToCoeffWord(l[order[j]])));
    }
}

bool cAutoMicMixer::AssignInputToAMMOnSyscall(sCrossThreadMembers& m, int input, int amm, int position)
{
    // The range test comes first because the input number indexes the tables right below.
    if (amm >= int(NO_AMM) || input > 63 || input < 0 || amm < 0) {
        TRACE_ERR("Invalid Input or AMM - Input: %d AMM: %d", input, amm);
        return false;
    }
    const int c = m.mChannelsPerAMM;
    const int slot = amm * c + position;
    // The input must be free and mono, the AMM must exist with room left, and the slot must be
    // empty. The fill count dates from the last UpdateInputsToProcessOnSyscall call, so the test
    // of the slot itself protects a run of several assignments.
    if (m.mAMMChannelIndex[input] != NO_SLOT || amm >= *m.mNumberOfAMMs || m.mNumberOfInputsToProcess[amm] >= c
        || position < 0 || position >= c || m.mAMMChannels[slot] != EMPTY_SLOT || mConfiguration.IsInputStereo(input))
        return false;
    m.mAMMChannels[slot] = UWORD(input);
    m.mAMMChannelIndex[input] = UBYTE(slot);
    m.mAMMNumber[input] = eAMMNumber(slot / c);
    m.mDirty[sCrossThreadMembers::G_CHANNELS] = true;
    // A newly assigned input is switched on. This runs after mAMMNumber is set, since turning on
    // an input without an AMM is refused.
    UpdateActiveInputStateOnSyscall(m, true, input);
    // The working copy is passed because the syscall copy still holds the old state until the
    // hand-over.
    Inform(M(P_ACTIVE + input), &m);
    return true;
}

// Takes an input out together with its solo, chair, on state and priority, and informs from the
// copy being edited. It returns false if the input had no slot. The process lists are left as they
// were, so callers rebuild them after the last removal.
bool cAutoMicMixer::UnassignInputFromAMMOnSyscall(sCrossThreadMembers& m, int input)
{
    const UBYTE slot = m.mAMMChannelIndex[input];
    if (slot == NO_SLOT)
        return false;
    // Without an AMM the output goes back to unity, and the forced write makes sure the engine
    // sends that word.
    m.mSendGainForceWrite[input] = true;
    m.mSendGainsChanged = true;
    const eAMMNumber k = m.mAMMNumber[input];
    if (k < NO_AMM && m.mSoloChannel[k] == input) {
        m.mSoloChannel[k] = -1;
        m.mDirty[sCrossThreadMembers::G_SOLO] = true;
        Inform(M(P_SOLO + input), &m);
    }
    if (m.mChairChannel[input]) {
        m.mChairChannel[input] = false;
        m.mDirty[sCrossThreadMembers::G_CHAIR] = true;
        Inform(M(P_CHAIR + input), &m);
    }
    // Has to run while mAMMNumber still names the AMM, or that AMM's active count would not go
    // down.
    if (m.mActiveIPs[input]) {
        UpdateActiveInputStateOnSyscall(m, false, input);
        Inform(M(P_ACTIVE + input), &m);
    }
    m.mPriorityLevel[input] = 0;
    m.mDirty[sCrossThreadMembers::G_PRIORITY] = true;
    Inform(M(P_PRIORITY + input), &m);
    m.mAMMChannels[slot] = EMPTY_SLOT;
    m.mAMMChannelIndex[input] = NO_SLOT;
    m.mAMMNumber[input] = NO_AMM;
    m.mDirty[sCrossThreadMembers::G_CHANNELS] = true;
    // Needed after the slot is empty, because the calculation walks the slot table.
    m.RecomputeAnyAMMActive();
    return true;
}

void cAutoMicMixer::UpdateActiveInputStateOnSyscall(sCrossThreadMembers& m, bool on, int input)
{
    // An unchanged state returns early, so the active count cannot be raised or lowered twice for
    // one input.
    if (m.mActiveIPs[input] == on)
        return;
    const eAMMNumber k = m.mAMMNumber[input];
    if (on && k >= NO_AMM) {
        TRACE_ERR("Cannot set unassigned input to active.");
        return;
    }
    m.mActiveIPs[input] = on;
    m.mDirty[sCrossThreadMembers::G_ACTIVE] = true;
    m.RecomputeAnyAMMActive();
    // Reached without an AMM only when switching off; there is then no count, solo or send gain to
    // adjust.
    if (k >= NO_AMM)
        return;
    m.mDirty[sCrossThreadMembers::G_NUMBER_ACTIVE] = true;
    if (on) {
        ++m.mNumberOfActiveInputs[k];
        // In a running AMM the input enters from GAIN_OFF and the engine raises it. In a bypassed
        // AMM it goes to 0 dB straight away, as the engine computes no gain there.
        if (!m.mBypass[k])
            m.SetSendPair(input, GAIN_OFF, 0);
        else
            m.SetSendPair(input, 0, GAIN_OFF);
        CalculateAMMInputGainFromLocal(m, input);
        return;
    }
    // The guard keeps the unsigned count from wrapping below zero.
    if (m.mNumberOfActiveInputs[k] > 0)
        --m.mNumberOfActiveInputs[k];
    m.SetSendPair(input, 0, GAIN_OFF);
    // Chair and solo depend on an active input, so switching off clears both and tells the
    // editors.
    if (m.mChairChannel[input]) {
        m.mChairChannel[input] = false;
        m.mDirty[sCrossThreadMembers::G_CHAIR] = true;
        Inform(M(P_CHAIR + input), &m);
    }
    if (m.mSoloChannel[k] == input) {
        m.mSoloChannel[k] = -1;
        m.mDirty[sCrossThreadMembers::G_SOLO] = true;
        Inform(M(P_SOLO + input), &m);
    }
}

bool cAutoMicMixer::SetChannelSoloOnSyscall(sCrossThreadMembers& m, bool on, int input)
{
    // The return value tells the caller whether to relay the message: true for an accepted change,
    // false for a request that changes nothing or is refused.
    bool soloSomewhere = false;
    for (int k = 0; k < MAX_AMMS; ++k)
        if (m.mSoloChannel[k] == input)
            soloSomewhere = true;
    if (on == soloSomewhere)
        return false;
    const eAMMNumber k = m.mAMMNumber[input];
    if (k > AMM_8) {
        TRACE_ERR("Invalid AMMNumber: %d", int(k));
        return false;
    }
    if (on) {
        // An input that is off cannot be soloed. Informing the unchanged value puts the sender's
        // display right.
        if (!m.mActiveIPs[input]) {
            Inform(M(P_SOLO + input), &m);
            return false;
        }
        // An AMM holds one solo, so a new one replaces the old. The inform for the previous input
        // is built after the change and therefore reports it as off.
        const SWORD previous = m.mSoloChannel[k];
        m.mSoloChannel[k] = SWORD(input);
        m.mDirty[sCrossThreadMembers::G_SOLO] = true;
        if (previous >= 0 && previous < INPUTS)
            Inform(M(P_SOLO + previous), &m);
        return true;
    }
    m.mSoloChannel[k] = -1;
    m.mDirty[sCrossThreadMembers::G_SOLO] = true;
    return true;
}

// ---------------------------------------------------------------------------
// Settings side: values on the wire

void cAutoMicMixer::PutValue(UWORD method, const sCrossThreadMembers& m)
{
    // Fills length and payload of mMessage for one parameter; the caller has prepared the header.
    // The values come from the given copy, except for the filters, the PAFL source and the status
    // blob, which are read from the stored settings. An unlisted parameter gets length 0.
    const int p = method - PARAMETER_BASE;
    auto putByte = [&](UBYTE v) {
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(v, 0);
    };
    auto putWord = [&](UWORD v) {
        mMessage.SetLength(2);
        mMessage.SetDataBufferUWORD(v, 0);
    };
    if (p == P_OUTPUT_GAINS) {
        mMessage.SetLength(2 * INPUTS);
        // The engine writes these gains from the exchange loop, so they are read under their own
        // mutex.
        tLock lock(mOutputGainsMutex);
        for (int i = 0; i < INPUTS; ++i)
            mMessage.SetDataBufferSWORD(mOutputGains[i], 2 * i);
        mOutputGainsChanged = false;
    } else if (p >= P_ACTIVE && p < P_ACTIVE + INPUTS) {
        putByte(BoolToUBYTE(m.mActiveIPs[p - P_ACTIVE]));
    } else if (p == P_NUMBER_OF_AMMS) {
        putByte(*m.mNumberOfAMMs);
    } else if (p == P_CHANNELS) {
        mMessage.SetLength(SLOTS);
        // One byte for each slot here, whereas the status blob uses two.
        for (int s = 0; s < SLOTS; ++s)
            mMessage.SetDataBufferUBYTE(UBYTE(m.mAMMChannels[s]), s);
    } else if (p == P_GATE_DEPTH) {
        putWord(GainToUWORD(*m.mGateDepth));
    } else if (p == P_HOLD_TIME) {
        putWord(*m.mHoldTime);
    } else if (p == P_ATTEN) {
        putByte(*m.mAttenPerOpenMic);
    } else if (p >= P_PRIORITY && p < P_PRIORITY + INPUTS) {
        putWord(GainToUWORD(m.mPriorityLevel[p - P_PRIORITY]));
    } else if (p == P_MODE) {
        putByte(BoolToUBYTE(*m.mMode));
    } else if (p == P_HPF) {
        putWord(*mHPFFreq);
    } else if (p == P_LPF) {
        putWord(*mLPFFreq);
    } else if (p >= P_SOLO && p < P_SOLO + INPUTS) {
        // Solo is stored as one input number for each AMM, so the flag of an input is found by
        // searching them.
        bool solo = false;
        for (int k = 0; k < MAX_AMMS; ++k)
            solo = solo || m.mSoloChannel[k] == p - P_SOLO;
        putByte(BoolToUBYTE(solo));
    } else if (p >= P_CHAIR && p < P_CHAIR + INPUTS) {
        putByte(BoolToUBYTE(m.mChairChannel[p - P_CHAIR]));
    } else if (p == P_CHAIR_OVERRIDE) {
        putWord(GainToUWORD(*m.mChairOverrideGain));
    } else if (p >= P_BMO && p < P_BMO + MAX_AMMS) {
        putByte(BoolToUBYTE(m.mBMO[p - P_BMO]));
    } else if (p >= P_INPUT_WORD && p < P_INPUT_WORD + INPUTS) {
        // These words are relayed between objects and not stored, so a fixed value is sent.
        putWord(0x8000);
    } else if (p == P_CHAIR_THRESHOLD) {
        // Step 5 becomes 5 * 16 = 80, sent as 0x8050. SetChairThreshold reverses this.
        putWord(UWORD((*m.mChairThreshold * 16) ^ 0x8000));
    } else if (p >= P_BYPASS && p < P_BYPASS + MAX_AMMS) {
        putByte(BoolToUBYTE(m.mBypass[p - P_BYPASS]));
    } else if (p == P_FOLLOW_FADER) {
        putByte(BoolToUBYTE(*m.mFollowFaderMode));
    } else if (p >= P_MUTED && p < P_MUTED + INPUTS) {
        putByte(BoolToUBYTE(m.mChannelMuted[p - P_MUTED]));
    } else if (p == P_STATUS) {
        PackGetStatusMessage(mMessage);
    } else if (p == P_PAFL) {
        putByte(*mPAFLSource);
    } else {
        mMessage.SetLength(0);
    }
}

void cAutoMicMixer::Inform(UWORD method, const sCrossThreadMembers* from)
{
    // Builds an inform for all linked objects from mSyscallMembers, or from a working copy that
    // has not been handed over yet.
    PrepareInform(mMessage, mHandle, method, 0);
    PutValue(method, from ? *from : mSyscallMembers);
    InformOtherObjects(mMessage);
}

void cAutoMicMixer::AnswerSender(const cTBNetMessage& request, UWORD method)
{
    // Answers the sender alone with the value that stands, which is how refused settings are
    // corrected.
    PrepareAnswer(mMessage, request.mConnectionId, request.mSource, method, mHandle, 0);
    PutValue(method, mSyscallMembers);
    SyscallSendMessage(mMessage);
}

void cAutoMicMixer::PackGetStatusMessage(cTBNetMessage& out) const
{
    // Reads the syscall copy and the stored filter frequencies. The PAFL source, mutes and fader
    // gains are not in the blob.
    const sCrossThreadMembers& m = mSyscallMembers;
    out.SetLength(STATUS_LENGTH);
    out.SetDataBufferUBYTE(AMM_VERSION, 0);
    for (int i = 0; i < INPUTS; ++i) {
        out.SetDataBufferUBYTE(BoolToUBYTE(m.mActiveIPs[i]), B_ACTIVE + i);
        out.SetDataBufferUWORD(GainToUWORD(m.mPriorityLevel[i]), B_PRIORITY + 2 * i);
        out.SetDataBufferUBYTE(BoolToUBYTE(m.mChairChannel[i]), B_CHAIR + i);
    }
    for (int k = 0; k < MAX_AMMS; ++k) {
        out.SetDataBufferSWORD(m.mSoloChannel[k], B_SOLO + 2 * k);
        out.SetDataBufferUBYTE(BoolToUBYTE(m.mBMO[k]), B_BMO + k);
        out.SetDataBufferUBYTE(BoolToUBYTE(m.mBypass[k]), B_BYPASS + k);
    }
    out.SetDataBufferUBYTE(*m.mNumberOfAMMs, B_NUMBER_OF_AMMS);
    for (int s = 0; s < SLOTS; ++s)
        out.SetDataBufferUWORD(m.mAMMChannels[s], B_CHANNELS + 2 * s);
    out.SetDataBufferUBYTE(BoolToUBYTE(*m.mMode), B_MODE);
    out.SetDataBufferUWORD(*mHPFFreq, B_HPF);
    out.SetDataBufferUWORD(*mLPFFreq, B_LPF);
    out.SetDataBufferUWORD(GainToUWORD(*m.mGateDepth), B_GATE_DEPTH);
    // The hold time travels doubled in the blob, 150 as 300, and SetStatus halves it. The single
    // parameter carries it undoubled.
    out.SetDataBufferUWORD(UWORD(*m.mHoldTime * 2), B_HOLD_TIME);
    out.SetDataBufferUBYTE(*m.mAttenPerOpenMic, B_ATTEN);
    out.SetDataBufferUWORD(GainToUWORD(*m.mChairOverrideGain), B_CHAIR_OVERRIDE);
    out.SetDataBufferUWORD(UWORD((*m.mChairThreshold * 16) ^ 0x8000), B_CHAIR_THRESHOLD);
    out.SetDataBufferUBYTE(BoolToUBYTE(*m.mFollowFaderMode), B_FOLLOW_FADER);
}

// ---------------------------------------------------------------------------
// Settings side: messages

void cAutoMicMixer::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message, false);
        return;
    case M_ALL_GET_CURRENT_STORE:
        PrepareReply(mMessage, message, mHandle, 0);
        PackGetStatusMessage(mMessage);
        SyscallSendMessage(mMessage);
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mSceneSafe)
            SetStatus(message, false);
        return;
    default:
        break;
    }
    // The lower bound has to be tested as well, because SetParameter subtracts PARAMETER_BASE
    // without a check. Other methods go to the base class.
    if (message.mMethod >= PARAMETER_BASE && message.mMethod < M(NUMBER_OF_PARAMETERS)) {
        SetParameter(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cAutoMicMixer::SetParameter(cTBNetMessage& message)
{
    sCrossThreadMembers& m = mSyscallMembers;
    const int p = message.mMethod - PARAMETER_BASE;

    // Gains and combined mutes are results computed here, so a message must not overwrite them.
    if (p == P_OUTPUT_GAINS || (p >= P_MUTED && p < P_MUTED + INPUTS)) {
        TRACE_ERR("%s: parameter %d is published only, not settable", GetName(), p);
        return;
    }
    // The slot table and the status blob have their own lengths and are handled before the one or
    // two byte check.
    if (p == P_CHANNELS) {
        if (PayloadFits(message, SLOTS, GetName()))
            SetAMMChannelsOnSyscall(message);
        return;
    }
    if (p == P_STATUS) {
        SetStatus(message, true);
        return;
    }
    // Lists the parameters read as a word below. A new word parameter must be added here, or one
    // byte would pass the check and two would be read.
    const bool wordParameter = p == P_GATE_DEPTH || p == P_HOLD_TIME || (p >= P_PRIORITY && p < P_PRIORITY + INPUTS)
                               || p == P_HPF || p == P_LPF || p == P_CHAIR_OVERRIDE
                               || (p >= P_INPUT_WORD && p < P_INPUT_WORD + INPUTS) || p == P_CHAIR_THRESHOLD
                               || (p >= P_FADER_GAIN && p < P_FADER_GAIN + INPUTS);
    if (!PayloadFits(message, wordParameter ? 2 : 1, GetName()))
        return;

    // A scalar setting: stored under the members mutex when it changed, the
    // engine told to pull, and relayed either way.
    auto direct = [&](auto* stored, auto value, int group) {
        if (*stored != value) {
            {
                tLock lock(mMembersMutex);
                *stored = value;
                // Group -1 marks a scalar, which GetDirtyMembers copies each time; an element of
                // an array needs its group marked to reach the engine.
                if (group >= 0)
                    m.mDirty[group] = true;
            }
            SetFlush();
        }
        InformOtherObjects(message);
    };

    if (p >= P_ACTIVE && p < P_ACTIVE + INPUTS) {
        SetActiveIPsOnSyscall(message, p - P_ACTIVE);
    } else if (p == P_NUMBER_OF_AMMS) {
        SetNumberOfAMMsOnSyscall(message);
    } else if (p == P_GATE_DEPTH) {
        direct(m.mGateDepth, UWORDToGain(message.GetDataBufferUWORD(0)), -1);
    } else if (p == P_HOLD_TIME) {
        direct(m.mHoldTime, message.GetDataBufferUWORD(0), -1);
    } else if (p == P_ATTEN) {
        direct(m.mAttenPerOpenMic, message.GetDataBufferUBYTE(0), -1);
    } else if (p >= P_PRIORITY && p < P_PRIORITY + INPUTS) {
        GAIN g = UWORDToGain(message.GetDataBufferUWORD(0));
        // A priority of 40 is stored as 0 and one of 52 stays; the message itself is relayed as
        // received.
        if (g >= -PRIORITY_DEAD_BAND && g <= PRIORITY_DEAD_BAND)
            g = 0;
        direct(&m.mPriorityLevel[p - P_PRIORITY], g, sCrossThreadMembers::G_PRIORITY);
    } else if (p == P_MODE) {
        direct(m.mMode, UBYTEToBool(message.GetDataBufferUBYTE(0)), -1);
    } else if (p == P_HPF || p == P_LPF) {
        // The filter frequencies are not shared with the engine. They are stored without the mutex
        // or a flush, and the coefficients are written directly.
        UWORD* stored = p == P_HPF ? mHPFFreq : mLPFFreq;
        const UWORD v = message.GetDataBufferUWORD(0);
        if (*stored != v) {
            *stored = v;
            UpdateAndCalculateSCCoeffsOnSyscall();
        }
        InformOtherObjects(message);
    } else if (p >= P_SOLO && p < P_SOLO + INPUTS) {
        SetChannelSoloFromMessage(message, p - P_SOLO);
    } else if (p >= P_CHAIR && p < P_CHAIR + INPUTS) {
        SetChairChannelFromMessage(message, p - P_CHAIR);
    } else if (p == P_CHAIR_OVERRIDE) {
        direct(m.mChairOverrideGain, UWORDToGain(message.GetDataBufferUWORD(0)), -1);
    } else if (p >= P_BMO && p < P_BMO + MAX_AMMS) {
        SetBMO(message, p - P_BMO);
    } else if (p >= P_INPUT_WORD && p < P_INPUT_WORD + INPUTS) {
        InformOtherObjects(message);
    } else if (p == P_CHAIR_THRESHOLD) {
        SetChairThreshold(message);
    } else if (p >= P_BYPASS && p < P_BYPASS + MAX_AMMS) {
        SetBypass(message, p - P_BYPASS);
    } else if (p == P_FOLLOW_FADER) {
        const bool v = UBYTEToBool(message.GetDataBufferUBYTE(0));
        if (*m.mFollowFaderMode != v) {
            {
                tLock lock(mMembersMutex);
                *m.mFollowFaderMode = v;
            }
            SetFlush();
        }
        // Follow mode selects the source of the input gain, so the word of every input is written
        // again.
        for (int i = 0; i < INPUTS; ++i)
            CalculateAMMInputGainFromLocal(m, i);
        InformOtherObjects(message);
    } else if (p >= P_FADER_GAIN && p < P_FADER_GAIN + INPUTS) {
        SetAMMFaderGain(message, p - P_FADER_GAIN);
    } else if (p >= P_SECOND_MUTE && p < P_SECOND_MUTE + INPUTS) {
        SetChannelMute(message, p - P_SECOND_MUTE, true);
    } else if (p >= P_MIXER_MUTE && p < P_MIXER_MUTE + INPUTS) {
        SetChannelMute(message, p - P_MIXER_MUTE, false);
    } else if (p == P_PAFL) {
        const signed char v = message.GetDataBufferSBYTE(0);
        // Just these four source points are accepted. A refused or unchanged value ends here
        // without being relayed.
        if (v != 0 && v != 3 && v != 4 && v != 7) {
            TRACE_ERR("Unhandled PAFL Source Point %d", int(v));
            return;
        }
        if (*mPAFLSource == UBYTE(v))
            return;
        *mPAFLSource = UBYTE(v);
        InformOtherObjects(message);
    }
}

void cAutoMicMixer::SetActiveIPsOnSyscall(cTBNetMessage& message, int input)
{
    const sCrossThreadMembers& m = mSyscallMembers;
    const bool on = UBYTEToBool(message.GetDataBufferUBYTE(0));
    // Stereo inputs and inputs without a slot cannot be switched on. The standing value is sent
    // out instead of the refused one.
    if (on && (mConfiguration.IsInputStereo(input) || m.mAMMChannelIndex[input] == NO_SLOT)) {
        Inform(M(P_ACTIVE + input));
        return;
    }
    // The usual pattern for a larger change: copy under the lock, edit the copy without holding
    // the engine up, then merge the marked parts under the lock again.
    std::unique_ptr<sCrossThreadMembers> local;
    {
        tLock lock(mMembersMutex);
        local.reset(new sCrossThreadMembers(m));
    }
    UpdateActiveInputStateOnSyscall(*local, on, input);
    HandOver(*local);
    InformOtherObjects(message);
}

void cAutoMicMixer::SetChannelSoloFromMessage(cTBNetMessage& message, int input)
{
    const bool on = UBYTEToBool(message.GetDataBufferUBYTE(0));
    std::unique_ptr<sCrossThreadMembers> local;
    {
        tLock lock(mMembersMutex);
        local.reset(new sCrossThreadMembers(mSyscallMembers));
    }
    // The relay depends on the result; informs about a replaced solo have already been sent from
    // the working copy.
    const bool accepted = SetChannelSoloOnSyscall(*local, on, input);
    if (accepted)
        InformOtherObjects(message);
    HandOver(*local);
}

void cAutoMicMixer::SetChairChannelFromMessage(cTBNetMessage& message, int input)
{
    const bool on = UBYTEToBool(message.GetDataBufferUBYTE(0));
    std::unique_ptr<sCrossThreadMembers> local;
    {
        tLock lock(mMembersMutex);
        local.reset(new sCrossThreadMembers(mSyscallMembers));
    }
    // Clearing the chair is accepted in any state. Setting it needs an active input, otherwise the
    // standing value is sent.
    if (!on) {
        local->mChairChannel[input] = false;
        local->mDirty[sCrossThreadMembers::G_CHAIR] = true;
        InformOtherObjects(message);
    } else if (local->mActiveIPs[input]) {
        local->mChairChannel[input] = true;
        local->mDirty[sCrossThreadMembers::G_CHAIR] = true;
        InformOtherObjects(message);
    } else {
        Inform(M(P_CHAIR + input), local.get());
    }
    HandOver(*local);
}

void cAutoMicMixer::SetBMO(cTBNetMessage& message, int amm)
{
    sCrossThreadMembers& m = mSyscallMembers;
    const bool v = UBYTEToBool(message.GetDataBufferUBYTE(0));
    // An unchanged flag is still relayed, even for an AMM beyond the current count.
    if (m.mBMO[amm] == v) {
        InformOtherObjects(message);
        return;
    }
    if (amm >= *m.mNumberOfAMMs) {
        // An AMM that does not exist keeps its flag; the other editors are
        // not told the refused value.
        Inform(M(P_BMO + amm));
        return;
    }
    {
        tLock lock(mMembersMutex);
        m.mBMO[amm] = v;
        m.mDirty[sCrossThreadMembers::G_BMO] = true;
    }
    SetFlush();
    InformOtherObjects(message);
}

void cAutoMicMixer::SetBypass(cTBNetMessage& message, int amm)
{
    const sCrossThreadMembers& m = mSyscallMembers;
    const bool v = UBYTEToBool(message.GetDataBufferUBYTE(0));
    // Unlike the best-mic flag, an unchanged bypass is not relayed.
    if (m.mBypass[amm] == v)
        return;
    if (amm >= *m.mNumberOfAMMs) {
        Inform(M(P_BYPASS + amm));
        return;
    }
    std::unique_ptr<sCrossThreadMembers> local;
    {
        tLock lock(mMembersMutex);
        local.reset(new sCrossThreadMembers(m));
    }
    local->mBypass[amm] = v;
    local->mDirty[sCrossThreadMembers::G_BYPASS] = true;
    // Bypass decides between unity and a computed word in SendGainControlMessageToFPGAOnUSB, so
    // the group mark has every output written again in either direction.
    local->mSendGainGroupDirty = true;
    // NOMCalcOnUSB leaves the gains of a bypassed AMM alone, so 0 dB has to be set here when
    // bypass goes on.
    if (v)
        for (int i = 0; i < INPUTS; ++i)
            if (local->mActiveIPs[i] && local->mAMMNumber[i] == eAMMNumber(amm)) {
                local->mSendGain[i] = 0;
                local->mSendGainDirty[i] = true;
                local->mSendGainForceWrite[i] = true;
                local->mSendGainsChanged = true;
            }
    HandOver(*local);
    InformOtherObjects(message);
}

void cAutoMicMixer::SetChairThreshold(cTBNetMessage& message)
{
    sCrossThreadMembers& m = mSyscallMembers;
    // 0x8050 gives 80 / 16 = 5. The division drops a remainder, so 0x8058 is also 5, and 0x80B0
    // gives 11 and is refused.
    const SWORD step = SWORD(SWORD(message.GetDataBufferUWORD(0) - 0x8000) / 16);
    if (step < 1 || step > 10) {
        TRACE_ERR("%s: chair threshold step %d refused", GetName(), int(step));
        AnswerSender(message, M(P_CHAIR_THRESHOLD));
        return;
    }
    if (*m.mChairThreshold != step) {
        {
            // Step and looked-up gain change under one lock, so the engine cannot pull one without
            // the other.
            tLock lock(mMembersMutex);
            *m.mChairThreshold = step;
            m.mChairThresholdGain = ChairThresholdLookUp[step - 1];
        }
        SetFlush();
    }
    InformOtherObjects(message);
}

void cAutoMicMixer::SetAMMChannelsOnSyscall(cTBNetMessage& message)
{
    std::unique_ptr<sCrossThreadMembers> local;
    {
        tLock lock(mMembersMutex);
        local.reset(new sCrossThreadMembers(mSyscallMembers));
    }
    // Works in two passes: the first clears every slot whose content changes, the second fills. So
    // two inputs can swap slots, since both are free when the second pass assigns them. A moved
    // input comes back switched on, but loses its solo, chair and priority.
    sCrossThreadMembers& m = *local;
    UWORD requested[SLOTS];
    bool removed = false;
    for (int s = 0; s < SLOTS; ++s) {
        UWORD r = message.GetDataBufferUBYTE(s);
        // A number out of range is traced and treated as an empty slot; the rest of the table is
        // still used.
        if (r >= 65 && r != EMPTY_SLOT) {
            TRACE_ERR("Invalid input number: %d", int(r));
            r = EMPTY_SLOT;
        }
        requested[s] = r;
        const UWORD current = m.mAMMChannels[s];
        // The call stands before the || so that it runs even when an earlier slot has already set
        // the flag.
        if (current != EMPTY_SLOT && current != r)
            removed = UnassignInputFromAMMOnSyscall(m, current) || removed;
    }
    // The assignment below compares the fill count of an AMM with its size, so the counts must
    // reflect the removals first.
    if (removed)
        UpdateInputsToProcessOnSyscall(m);
    const int c = m.mChannelsPerAMM;
    bool assigned = false;
    bool allAssigned = true;
    for (int s = 0; s < SLOTS; ++s) {
        if (m.mAMMChannels[s] == requested[s])
            continue;
        assigned = true;
        // With 16 slots for each AMM, slot 37 is position 5 of AMM index 2.
        if (!AssignInputToAMMOnSyscall(m, requested[s], s / c, s % c))
            allAssigned = false;
    }
    if (assigned)
        UpdateInputsToProcessOnSyscall(m);
    HandOver(m);
    // The request is relayed only if the table now matches it. Otherwise the real table is sent,
    // which is why the hand-over has to come first.
    if (allAssigned)
        InformOtherObjects(message);
    else
        Inform(M(P_CHANNELS));
}

void cAutoMicMixer::SetNumberOfAMMsOnSyscall(cTBNetMessage& message)
{
    const int requested = message.GetDataBufferUBYTE(0);
    if (!IsValidAMMCount(requested)) {
        TRACE_ERR("Invalid number of AMMs: %d", requested);
        return;
    }
    // The count is written by this thread, so it can be read here without the mutex.
    const int n = *mSyscallMembers.mNumberOfAMMs;
    if (requested == n)
        return;
    std::unique_ptr<sCrossThreadMembers> local;
    {
        tLock lock(mMembersMutex);
        local.reset(new sCrossThreadMembers(mSyscallMembers));
    }
    sCrossThreadMembers& m = *local;
    // The table is laid out again for the new size and each remaining AMM keeps its number. From 2
    // to 4 AMMs, index 1 moves from slots 32-47 to 16-31, and what stood in 48-63 is dropped. From
    // 4 to 2, it moves from 16-31 to 32-47, and indexes 2 and 3 are dropped.
    const int c = SLOTS / n;
    const int c2 = SLOTS / requested;
    UWORD table[SLOTS];
    if (requested > n) {
        // Smaller AMMs: each keeps the first C' of its slots.
        for (int j = 0; j < n; ++j)
            for (int q = c2; q < c; ++q)
                if (m.mAMMChannels[j * c + q] != EMPTY_SLOT)
                    UnassignInputFromAMMOnSyscall(m, m.mAMMChannels[j * c + q]);
        // The new layout is built in a separate table, because source and target slots overlap.
        for (int s = 0; s < SLOTS; ++s)
            table[s] = EMPTY_SLOT;
        for (int j = 0; j < n; ++j)
            for (int q = 0; q < c2; ++q)
                table[j * c2 + q] = m.mAMMChannels[j * c + q];
    } else {
        // Larger AMMs: the AMMs from m on go with their inputs.
        for (int s = requested * c; s < SLOTS; ++s)
            if (m.mAMMChannels[s] != EMPTY_SLOT)
                UnassignInputFromAMMOnSyscall(m, m.mAMMChannels[s]);
        for (int s = 0; s < SLOTS; ++s)
            table[s] = EMPTY_SLOT;
        for (int j = 0; j < requested; ++j)
            for (int q = 0; q < c; ++q)
                table[j * c2 + q] = m.mAMMChannels[j * c + q];
    }
    std::memcpy(m.mAMMChannels, table, sizeof table);
    // Only the slot index needs correcting. Kept inputs stay in the same AMM, so mAMMNumber and
    // the active counts still hold.
    for (int s = 0; s < SLOTS; ++s)
        if (table[s] < INPUTS)
            m.mAMMChannelIndex[table[s]] = UBYTE(s);
    m.mDirty[sCrossThreadMembers::G_CHANNELS] = true;

    // Written before the informs below read them from the syscall copy.
    const bool turnOn = requested > n;
    // The AMMs between the old and the new count. Added ones start with best mic on and bypass
    // off; removed ones are left the opposite way.
    const int first = turnOn ? n : requested;
    const int last = turnOn ? requested : n;
    for (int k = first; k < last; ++k) {
        m.mBypass[k] = !turnOn;
        m.mBMO[k] = turnOn;
    }
    m.mDirty[sCrossThreadMembers::G_BYPASS] = true;
    m.mDirty[sCrossThreadMembers::G_BMO] = true;
    m.mSendGainGroupDirty = true;

    m.RecomputeAnyAMMActive();
    *m.mNumberOfAMMs = UBYTE(requested);
    // Has to follow the new size before the lists are rebuilt, since they are placed by it.
    m.mChannelsPerAMM = UBYTE(c2);
    UpdateInputsToProcessOnSyscall(m);
    // Comes before the informs, which read the syscall copy.
    HandOver(m);
    for (int k = first; k < last; ++k) {
        Inform(M(P_BYPASS + k));
        Inform(M(P_BMO + k));
    }
    InformOtherObjects(message);
    // Sent in addition to the relayed count, because the slots were moved or dropped.
    Inform(M(P_CHANNELS));
}

void cAutoMicMixer::NewInputStereo(UBYTE pair, bool stereo)
{
    if (pair >= INPUTS / 2)
        return;
    std::unique_ptr<sCrossThreadMembers> local;
    {
        tLock lock(mMembersMutex);
        local.reset(new sCrossThreadMembers(mSyscallMembers));
    }
    bool removed = false;
    if (stereo) {
        // Pair 3 covers inputs 6 and 7. Both calls run whatever the first returns, as the call
        // stands before the ||. Going back to mono assigns nothing again.
        removed = UnassignInputFromAMMOnSyscall(*local, 2 * pair) || removed;
        removed = UnassignInputFromAMMOnSyscall(*local, 2 * pair + 1) || removed;
        if (removed)
            UpdateInputsToProcessOnSyscall(*local);
    }
    HandOver(*local);
    if (removed)
        Inform(M(P_CHANNELS));
}

void cAutoMicMixer::SetChannelMute(cTBNetMessage& message, int input, bool second)
{
    sCrossThreadMembers& m = mSyscallMembers;
    const bool v = UBYTEToBool(message.GetDataBufferUBYTE(0));
    if (second)
        mSecondMute[input] = v;
    else
        mMixerInputMute[input] = v;
    // Either source mutes the input, so clearing one while the other is set changes nothing and
    // nothing is published. Listeners get the combined state as P_MUTED, not the message received.
    const bool muted = mMixerInputMute[input] || mSecondMute[input];
    if (muted == m.mChannelMuted[input])
        return;
    {
        tLock lock(mMembersMutex);
        m.mChannelMuted[input] = muted;
        m.mDirty[sCrossThreadMembers::G_MUTED] = true;
        // Muting changes the output word without changing the send gain, so the group mark is
        // needed to get it written.
        m.mSendGainGroupDirty = true;
    }
    SetFlush();
    CalculateAMMInputGainFromLocal(m, input);
    Inform(M(P_MUTED + input));
}

void cAutoMicMixer::SetAMMFaderGain(cTBNetMessage& message, int input)
{
    sCrossThreadMembers& m = mSyscallMembers;
    GAIN g = UWORDToGain(message.GetDataBufferUWORD(0));
    // An off fader is stored as the silent gain, and the comparison below uses that form, so
    // repeated off messages count as unchanged.
    if (g == GAIN_OFF)
        g = AMM_SILENT_GAIN;
    if (g == m.mAMMFaderGain[input])
        return;
    {
        tLock lock(mMembersMutex);
        m.mAMMFaderGain[input] = g;
        m.mDirty[sCrossThreadMembers::G_FADER_GAIN] = true;
    }
    SetFlush();
    // Written to the processor directly from this thread; the engine is not needed for the input
    // gain.
    CalculateAMMInputGainFromLocal(m, input);
    InformOtherObjects(message);
}

void cAutoMicMixer::SetStatus(const cTBNetMessage& message, bool parameterForm)
{
    if (!PayloadFits(message, STATUS_LENGTH, GetName()))
        return;
    // As a parameter, a refused blob is answered with the status that stands; as a store command
    // it is dropped after the trace.
    auto refuse = [&]() {
        if (parameterForm)
            AnswerSender(message, M(P_STATUS));
    };
    if (message.GetDataBufferUBYTE(0) != AMM_VERSION) {
        TRACE_ERR("AMM - Mismatch version numbers");
        refuse();
        return;
    }
    std::unique_ptr<sCrossThreadMembers> local;
    {
        tLock lock(mMembersMutex);
        local.reset(new sCrossThreadMembers(mSyscallMembers));
    }
    sCrossThreadMembers& m = *local;
    // The blob is unpacked into the working copy alone, so the stored settings and the engine stay
    // as they were if validation fails.
    for (int i = 0; i < INPUTS; ++i) {
        m.mActiveIPs[i] = UBYTEToBool(message.GetDataBufferUBYTE(B_ACTIVE + i));
        m.mPriorityLevel[i] = UWORDToGain(message.GetDataBufferUWORD(B_PRIORITY + 2 * i));
        m.mChairChannel[i] = UBYTEToBool(message.GetDataBufferUBYTE(B_CHAIR + i));
    }
    for (int k = 0; k < MAX_AMMS; ++k) {
        m.mSoloChannel[k] = message.GetDataBufferSWORD(B_SOLO + 2 * k);
        m.mBMO[k] = UBYTEToBool(message.GetDataBufferUBYTE(B_BMO + k));
        m.mBypass[k] = UBYTEToBool(message.GetDataBufferUBYTE(B_BYPASS + k));
    }
    *m.mNumberOfAMMs = message.GetDataBufferUBYTE(B_NUMBER_OF_AMMS);
    for (int s = 0; s < SLOTS; ++s)
        m.mAMMChannels[s] = message.GetDataBufferUWORD(B_CHANNELS + 2 * s);
    *m.mMode = UBYTEToBool(message.GetDataBufferUBYTE(B_MODE));
    *m.mGateDepth = UWORDToGain(message.GetDataBufferUWORD(B_GATE_DEPTH));
    *m.mHoldTime = UWORD(message.GetDataBufferUWORD(B_HOLD_TIME) / 2);
    *m.mAttenPerOpenMic = message.GetDataBufferUBYTE(B_ATTEN);
    *m.mChairOverrideGain = UWORDToGain(message.GetDataBufferUWORD(B_CHAIR_OVERRIDE));
    *m.mChairThreshold = SWORD(SWORD(message.GetDataBufferUWORD(B_CHAIR_THRESHOLD) - 0x8000) / 16);
    *m.mFollowFaderMode = UBYTEToBool(message.GetDataBufferUBYTE(B_FOLLOW_FADER));
    // Checked whole before anything changes: the counts divide and the
    // entries index the tables.
    if (!AreSettingsValid(m, GetName())) {
        refuse();
        return;
    }
    // From here on the blob is accepted. The derived values follow in order: slots for each AMM,
    // then the index that divides by them, then lists, counts and gains.
    m.mChannelsPerAMM = UBYTE(SLOTS / *m.mNumberOfAMMs);
    RebuildIndexFromTable(m);
    // Every array was replaced, so every group is marked for the hand-over.
    for (int g = 0; g < sCrossThreadMembers::NUMBER_OF_GROUPS; ++g)
        m.mDirty[g] = true;
    m.mSendGainGroupDirty = true;

    *mHPFFreq = message.GetDataBufferUWORD(B_HPF);
    *mLPFFreq = message.GetDataBufferUWORD(B_LPF);
    DropStereoInputs(m);
    m.RecomputeAnyAMMActive();
    m.mChairThresholdGain = ChairThresholdLookUp[*m.mChairThreshold - 1];
    // Has the engine drop gates, hold counters and best mics that belong to the previous
    // assignment.
    m.mResetIntermediates = true;
    UpdateInputsToProcessOnSyscall(m);
    UpdateAndCalculateSCCoeffsOnSyscall();
    RecountAndResetSendGains(m);
    for (int i = 0; i < INPUTS; ++i)
        CalculateAMMInputGainFromLocal(m, i);
    for (int i = 0; i < INPUTS; ++i) {
        const eAMMNumber k = m.mAMMNumber[i];
        // Undoes the GAIN_OFF start that RecountAndResetSendGains gave to active inputs of
        // bypassed AMMs; the engine would not raise them.
        if (m.mActiveIPs[i] && k < NO_AMM && m.mBypass[k]) {
            m.mSendGain[i] = 0;
            m.mSendGainDirty[i] = true;
            m.mSendGainForceWrite[i] = true;
            m.mSendGainsChanged = true;
        }
    }
    // The informs below read the syscall copy, so the merge has to be done by now.
    HandOver(m);
    local.reset();

    // The parameter form skips this blob, but both forms publish the single values that follow.
    if (!parameterForm)
        Inform(M(P_STATUS));
    for (int i = 0; i < INPUTS; ++i)
        Inform(M(P_ACTIVE + i));
    for (int i = 0; i < INPUTS; ++i)
        Inform(M(P_SOLO + i));
    const int scalars[] = {P_NUMBER_OF_AMMS, P_CHANNELS, P_MODE, P_HPF, P_LPF, P_GATE_DEPTH, P_HOLD_TIME, P_ATTEN};
    for (int p : scalars)
        Inform(M(p));
    for (int i = 0; i < INPUTS; ++i)
        Inform(M(P_PRIORITY + i));
    for (int i = 0; i < INPUTS; ++i)
        Inform(M(P_CHAIR + i));
    Inform(M(P_CHAIR_OVERRIDE));
    for (int k = 0; k < MAX_AMMS; ++k)
        Inform(M(P_BMO + k));
    Inform(M(P_CHAIR_THRESHOLD));
    for (int k = 0; k < MAX_AMMS; ++k)
        Inform(M(P_BYPASS + k));
    Inform(M(P_FOLLOW_FADER));
}

void cAutoMicMixer::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    const int p = sourceMethod - PARAMETER_BASE;
    // The block from fader gain to mixer mute holds values received from elsewhere, so there is
    // nothing of this object's own to send. The first comparison also covers methods below the
    // base, for which p is negative.
    if (sourceMethod < PARAMETER_BASE || p >= NUMBER_OF_PARAMETERS
        || (p >= P_FADER_GAIN && p < P_MIXER_MUTE + INPUTS)) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // The slot table goes to the linked objects as an inform instead of a single answer.
    if (p == P_CHANNELS) {
        Inform(sourceMethod);
        return;
    }
    PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, 0);
    PutValue(sourceMethod, mSyscallMembers);
    SyscallSendMessage(mMessage);
}

void cAutoMicMixer::ActionTick()
{
    // The gains are copied under the lock and sent after it is released, so the engine does not
    // wait for the messages.
    GAIN gains[INPUTS];
    {
        tLock lock(mOutputGainsMutex);
        // Without a new engine result nothing is sent, so the tick rate limits the number of
        // messages.
        if (!mOutputGainsChanged)
            return;
        std::memcpy(gains, mOutputGains, sizeof gains);
        mOutputGainsChanged = false;
    }
    PrepareInform(mMessage, mHandle, M(P_OUTPUT_GAINS), 2 * INPUTS);
    for (int i = 0; i < INPUTS; ++i)
        mMessage.SetDataBufferSWORD(gains[i], 2 * i);
    InformOtherObjects(mMessage);
}

// ---------------------------------------------------------------------------
// Engine (USB manager's exchange loop)

bool cAutoMicMixer::USBSetup()
{
    // One kick allows one pass. The method returns true only if both meter requests were written
    // and their replies are to be read.
    if (!mKicked)
        return false;
    mKicked = false;
    sCrossThreadMembers& e = *mEngineMembers;
    {
        // Fixed order: flush mutex outside, members mutex inside. Setting code must not hold the
        // members mutex while it takes the flush mutex.
        tLock flush(mFlushMutex);
        if (mFlushToUSB) {
            {
                tLock members(mMembersMutex);
                // With nothing active and no gain to send, the engine just goes idle. The marks
                // stay in the syscall copy and are pulled on a later flush, when there is work.
                if (mSyscallMembers.mAnyAMMActive || mSyscallMembers.mSendGainsChanged) {
                    e.GetDirtyMembers(mSyscallMembers);
                } else {
                    e.mAnyAMMActive = false;
                    e.mSendGainsChanged = false;
                }
            }
            mFlushToUSB = false;
        }
    }
    // No meters are needed while idle, but a pending gain still goes out, for example the return
    // to unity after the last input was switched off.
    if (!e.mAnyAMMActive) {
        if (e.mSendGainsChanged)
            SendGainControlMessageToFPGAOnUSB();
        return false;
    }
    UBYTE packet[METER_REQUEST_LENGTH];
    // USBReturn reads the two replies in the order of these requests.
    BuildMeterRequest(packet, INPUT_AMM_1_BASE_ADDRESS);
    WritePacket(packet, sizeof packet);
    BuildMeterRequest(packet, INPUT_AMM_2_BASE_ADDRESS);
    WritePacket(packet, sizeof packet);
    return true;
}

void cAutoMicMixer::ReadMeterBlock(ULONG* meters)
{
    UBYTE block[AMM_METER_BUFFER_SIZE] = {};
    ReadReply(block, sizeof block);
    for (int i = 0; i < INPUTS; ++i) {
        // Each meter is preceded by padding and arrives as three bytes, high byte first: 01 02 03
        // becomes 0x010203.
        const UBYTE* v = block + READ_ALIGNMENT + i * (PAD_BYTES_PER_METER + BYTES_PER_METER) + PAD_BYTES_PER_METER;
        meters[i] = (ULONG(v[0]) << 16) | (ULONG(v[1]) << 8) | ULONG(v[2]);
    }
}

void cAutoMicMixer::USBReturn()
{
    sCrossThreadMembers& e = *mEngineMembers;
    // Handled before the levels are read, so that the first pass after a reset starts with closed
    // gates and no held mic.
    if (e.mResetIntermediates) {
        e.mResetIntermediates = false;
        std::memset(mHoldCounter, 0, sizeof mHoldCounter);
        std::memset(mAMM2Level, 0, sizeof mAMM2Level);
        std::memset(mGateOpen, 0, sizeof mGateOpen);
        std::memset(mAMM1Level, 0, sizeof mAMM1Level);
        std::memset(mNumberOfChairsOpen, 0, sizeof mNumberOfChairsOpen);
        std::memset(mBestMic, 0, sizeof mBestMic);
        for (int k = 0; k < MAX_AMMS; ++k)
            mLastOpenChannel[k] = -1;
    }
    ReadMeterBlock(mAMM1Meter);
    ReadMeterBlock(mAMM2Meter);
    for (int i = 0; i < INPUTS; ++i) {
        // The shift takes the 24-bit meter down to its upper 18 bits for the lookup.
        const GAIN l1 = gMeterTodBLookup.GetdBFromMeter(mAMM1Meter[i] >> 6);
        const GAIN l2 = gMeterTodBLookup.GetdBFromMeter(mAMM2Meter[i] >> 6);
        // Off is replaced by the silent gain, the value that the later comparisons test for.
        mAMM1Level[i] = l1 == GAIN_OFF ? AMM_SILENT_GAIN : l1;
        mAMM2Level[i] = l2 == GAIN_OFF ? AMM_SILENT_GAIN : l2;
    }
    const int n = *e.mNumberOfAMMs;
    for (int k = 0; k < n && k < MAX_AMMS; ++k) {
        // Mode off shares the gain between the inputs by level; mode on opens and closes gates.
        // Only the gating needs the last open mic.
        if (!*e.mMode) {
            DGCalcOnUSB(k);
        } else {
            UpdateLastOpenChannelOnUSB(k);
            NOMCalcOnUSB(k);
        }
    }
    SendGainControlMessageToFPGAOnUSB();
}

void cAutoMicMixer::UpdateLastOpenChannelOnUSB(int amm)
{
    // Keeps the held mic usable. If it was switched off, or none was chosen yet, the lowest active
    // input of the AMM takes its place; with no active input left it becomes -1.
    const sCrossThreadMembers& e = *mEngineMembers;
    const int c = e.mNumberOfActiveInputs[amm];
    auto lowestOn = [&]() {
        for (int i = 0; i < INPUTS; ++i)
            if (e.mActiveIPs[i] && e.mAMMNumber[i] == eAMMNumber(amm))
                return SWORD(i);
        return SWORD(-1);
    };
    SWORD& last = mLastOpenChannel[amm];
    if (last >= 0 && last < INPUTS && !e.mActiveIPs[last]) {
        if (c == 0) {
            last = -1;
        } else {
            const SWORD found = lowestOn();
            if (found >= 0)
                last = found;
        }
    } else if (last < 0 && c != 0) {
        const SWORD found = lowestOn();
        if (found >= 0)
            last = found;
    }
}

UBYTE cAutoMicMixer::CalculateGatesOnUSB(int amm, bool bestMic)
{
    const sCrossThreadMembers& e = *mEngineMembers;
    const int c = e.mChannelsPerAMM;
    // Limited to the slots of one AMM, so the list pointer cannot run into the next AMM's part.
    const int count = e.mNumberOfInputsToProcess[amm] < c ? e.mNumberOfInputsToProcess[amm] : c;
    const UWORD* list = e.mInputsToProcess + amm * c;
    mNumberOfChairsOpen[amm] = 0;
    int open = 0;
    for (int j = 0; j < count; ++j) {
        const int x = list[j];
        if (x >= INPUTS)
            continue;
        // A muted or inactive mic closes at once, without hold time, and does not become the held
        // mic.
        if (!e.mActiveIPs[x] || e.mChannelMuted[x]) {
            mGateOpen[x] = false;
            continue;
        }
        const bool chair = e.mChairChannel[x];
        // Chairs are judged by the second level and the chair threshold, even in best-mic mode.
        // Others use the first level, and in best-mic mode just the chosen one can open.
        bool passes;
        if (chair)
            passes = mAMM2Level[x] > e.mChairThresholdGain;
        else if (bestMic)
            passes = mAMM1Level[x] >= BEST_MIC_OPEN_THRESHOLD && x == mBestMic[amm];
        else
            passes = mAMM1Level[x] >= ADAPTIVE_OPEN_THRESHOLD;
        if (passes) {
            // The hold counter is reloaded on every pass above the threshold, so the hold starts
            // when the level drops. Chairs have their own fixed time.
            mGateOpen[x] = true;
            ++open;
            if (chair) {
                mHoldCounter[x] = CHAIR_HOLD_TIME;
                ++mNumberOfChairsOpen[amm];
            } else {
                mHoldCounter[x] = UBYTE(*e.mHoldTime & 0xFF);
            }
        } else if (mGateOpen[x]) {
            // With a hold time of 150 the gate stays open for 149 passes below the threshold and
            // closes on the next one.
            mHoldCounter[x] = UBYTE(mHoldCounter[x] - 1);
            if (mHoldCounter[x] == 0) {
                // The closing mic is not counted and lowers this pass's
                // count by one.
                mGateOpen[x] = false;
                mLastOpenChannel[amm] = SWORD(x);
                if (open > 0)
                    --open;
                if (chair && mNumberOfChairsOpen[amm] > 0)
                    --mNumberOfChairsOpen[amm];
            } else {
                ++open;
                if (chair)
                    ++mNumberOfChairsOpen[amm];
            }
        }
    }
    // The count sets the attenuation in NOMCalcOnUSB and decides whether the last mic is held.
    return UBYTE(open);
}

void cAutoMicMixer::NOMCalcOnUSB(int amm)
{
    sCrossThreadMembers& e = *mEngineMembers;
    const int c = e.mChannelsPerAMM;
    const int count = e.mNumberOfInputsToProcess[amm] < c ? e.mNumberOfInputsToProcess[amm] : c;
    const UWORD* list = e.mInputsToProcess + amm * c;
    const bool bmo = e.mBMO[amm];

    // Prepares the levels before the gates are judged. At or below -64 dB the first level is
    // silenced. In best-mic mode the others lose 2 dB against the current best: with the best at
    // -5120, a rival at -4700 counts as -5212 and loses, while one at -4500 counts as -5012 and
    // takes over.
    for (int j = 0; j < count; ++j) {
        const int x = list[j];
        if (x >= INPUTS || !e.mActiveIPs[x])
            continue;
        if (mAMM2Level[x] <= LOW_LEVEL_LIMIT)
            mAMM1Level[x] = AMM_SILENT_GAIN;
        else if (bmo && x != mBestMic[amm])
            mAMM2Level[x] = GAIN(mAMM2Level[x] - BEST_MIC_HANDICAP);
    }

    int open;
    if (bmo) {
        if (count > 0) {
            int best = -1;
            GAIN bestLevel = AMM_SILENT_GAIN;
            for (int j = 0; j < count; ++j) {
                const int x = list[j];
                // Chairs do not compete for best mic, because they open by their own threshold.
                if (x >= INPUTS || !e.mActiveIPs[x] || e.mChairChannel[x])
                    continue;
                if (mAMM2Level[x] > bestLevel) {
                    bestLevel = mAMM2Level[x];
                    best = x;
                }
            }
            // If no candidate is above silence, the previous best mic stays chosen.
            if (best >= 0)
                mBestMic[amm] = UBYTE(best);
        }
        open = CalculateGatesOnUSB(amm, true);
    } else {
        open = CalculateGatesOnUSB(amm, false);
    }

    // The gates were still evaluated above, so their state is current when bypass ends; only the
    // gains are left alone.
    if (e.mBypass[amm])
        return;

    // Solo puts its input at 0 dB and silences the other active ones, whatever the gates say.
    // Muted inputs can be skipped, as the send routine writes 0 for them.
    const SWORD solo = e.mSoloChannel[amm];
    if (solo >= 0) {
        for (int j = 0; j < count; ++j) {
            const int x = list[j];
            if (x >= INPUTS)
                continue;
            if (x == solo)
                e.mSendGain[x] = 0;
            else if (e.mActiveIPs[x] && !e.mChannelMuted[x])
                e.mSendGain[x] = AMM_SILENT_GAIN;
        }
        return;
    }

    // An open chair lowers the other open mics by this amount, -10 dB by default; the chair itself
    // is spared in the loop below.
    const GAIN h = mNumberOfChairsOpen[amm] != 0 ? *e.mChairOverrideGain : GAIN(0);
    GAIN a = 0;
    // Four open mics with the first step give log10(4) * 10 / 3 * -768, cut to -1541, about -6 dB.
    // One open mic is not lowered.
    if (open >= 2) {
        const UBYTE stepIndex = *e.mAttenPerOpenMic;
        GAIN step = NOM_STEPS[0];
        if (stepIndex < 3)
            step = NOM_STEPS[stepIndex];
        else
            TRACE_ERR("Unhandled mAttenPerOpenMic: %d", int(stepIndex));
        a = GAIN(std::trunc(std::log10(double(open)) * 10.0 / 3.0 * step));
    }

    // With no gate open the attenuation above is still 0, so the held mic stays at 0 dB. The
    // return leaves the gains of the others as the previous passes set them.
    const SWORD last = mLastOpenChannel[amm];
    if (open == 0 && last >= 0 && last < INPUTS) {
        // Last mic hold: the last mic to close stays up while none is open.
        e.mSendGain[last] = e.mChannelMuted[last] ? AMM_SILENT_GAIN : a;
        return;
    }
    for (int j = 0; j < count; ++j) {
        const int x = list[j];
        if (x >= INPUTS)
            continue;
        // Mute comes first, then the gate: an open chair gets the shared attenuation, another open
        // mic also the chair override, for example -1541 - 2560 = -4101, and a closed one the gate
        // depth.
        if (e.mActiveIPs[x]) {
            if (e.mChannelMuted[x])
                e.mSendGain[x] = AMM_SILENT_GAIN;
            else if (mGateOpen[x])
                e.mSendGain[x] = e.mChairChannel[x] ? a : Saturate(a + h);
            else
                e.mSendGain[x] = *e.mGateDepth;
        } else if (e.mChannelMuted[x]) {
            e.mSendGain[x] = AMM_SILENT_GAIN;
        }
    }
}

void cAutoMicMixer::DGCalcOnUSB(int amm)
{
    // Each input gets its level minus the level of the sum, so the gains share one total. Two
    // inputs at -5120 sum to about -4349, and each gets -771, close to -3 dB. A single input ends
    // near 0 dB.
    sCrossThreadMembers& e = *mEngineMembers;
    const int c = e.mChannelsPerAMM;
    const int count = e.mNumberOfInputsToProcess[amm] < c ? e.mNumberOfInputsToProcess[amm] : c;
    const UWORD* list = e.mInputsToProcess + amm * c;
    if (count == 0)
        return;
    double sum = 0.0;
    // Stays 0 if no listed input is active, which avoids the logarithm of zero.
    double t = 0.0;
    for (int j = 0; j < count; ++j) {
        const int x = list[j];
        if (x >= INPUTS || !e.mActiveIPs[x])
            continue;
        GAIN level;
        // A silent input or a silent priority stays silent instead of being raised by the other
        // term.
        if (mAMM2Level[x] <= AMM_SILENT_GAIN || e.mPriorityLevel[x] <= AMM_SILENT_GAIN)
            level = AMM_SILENT_GAIN;
        else
            level = Saturate(mAMM2Level[x] + e.mPriorityLevel[x]);
        mAMM2Level[x] = level;
        // Converts the level to a linear amplitude; its square is added, so the sum is one of
        // powers.
        const double linear = std::pow(10.0, level / 256.0 * 0.05);
        sum += linear * linear;
        t = 20.0 * std::log10(std::sqrt(sum)) * 256.0;
    }
    // The share offset; t lies within the 16-bit level range plus 18 dB
    // for 64 inputs, so the truncation is defined.
    const int offset = int(std::trunc(-t));
    const bool bypassed = e.mBypass[amm];
    for (int j = 0; j < count; ++j) {
        const int x = list[j];
        if (x >= INPUTS)
            continue;
        // Computed for the listed inputs even when bypassed or muted, since mDGGain is what gets
        // published in this mode.
        const GAIN g = Saturate(mAMM2Level[x] + offset);
        mDGGain[x] = g;
        if (e.mActiveIPs[x] && !e.mChannelMuted[x] && !bypassed)
            e.mSendGain[x] = g;
        const GAIN s = e.mSendGain[x];
        const GAIN p = e.mPrevSendGain[x];
        // Keeps the gain sent last if both are below -64 dB or if the new one is lower by less
        // than 6 dB. From -771, a result of -1500 is ignored and -2400 is used; a rise takes
        // effect at once. A kept gain also needs no new write.
        if ((s <= GAIN_SHARING_KEEP_BELOW && p <= GAIN_SHARING_KEEP_BELOW)
            || (p - GAIN_SHARING_HOLD_WINDOW < s && s < p))
            e.mSendGain[x] = p;
        else if (e.mChannelMuted[x])
            e.mSendGain[x] = AMM_SILENT_GAIN;
    }
}

void cAutoMicMixer::SendGainControlMessageToFPGAOnUSB()
{
    sCrossThreadMembers& e = *mEngineMembers;
    for (int i = 0; i < INPUTS; ++i) {
        // An input is written if the group is marked, its gain changed or a write is forced, which
        // saves writes for steady gains.
        if (!e.mSendGainGroupDirty && e.mSendGain[i] == e.mPrevSendGain[i] && !e.mSendGainForceWrite[i])
            continue;
        const GAIN a = e.mSendGain[i];
        // The engine compares the next pass with what was really sent.
        e.mPrevSendGain[i] = a;
        e.mSendGainForceWrite[i] = false;
        const eAMMNumber k = e.mAMMNumber[i];
        ULONG word = UNITY_WORD;
        // Unity unless the input takes part in a running mix: unassigned, inactive and bypassed
        // inputs pass unchanged, and within a mix a mute gives 0.
        if (k < NO_AMM && !e.mBypass[k] && e.mActiveIPs[i])
            word = e.mChannelMuted[i] ? 0 : COEFF_LOOKUP.GetCoeffS3d24(a, false);
        if (mInputProcessor)
            mInputProcessor->WriteCoefficientMemory(UWORD(mChannelBaseAddress[i] + OUTPUT_GAIN_ADDRESS_OFFSET), word);
    }
    // Everything pending has now been written, so the marks are cleared to let the next pass skip
    // steady inputs.
    e.mSendGainGroupDirty = false;
    e.mSendGainsChanged = false;
    std::memset(e.mSendGainDirty, 0, sizeof e.mSendGainDirty);
    std::memset(e.mPrevSendGainDirty, 0, sizeof e.mPrevSendGainDirty);
    e.mPrevSendGainGroupDirty = false;

    // Gives the result to ActionTick under the lock that it and PutValue use. Gating publishes the
    // gains sent, gain sharing the computed shares before the hold window is applied.
    tLock lock(mOutputGainsMutex);
    mOutputGainsChanged = true;
    std::memcpy(mOutputGains, *e.mMode ? e.mSendGain : mDGGain, sizeof mOutputGains);
}
