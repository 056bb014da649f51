/*
 * Implements a gate that can also work as a ducker, in three cooperating classes. cGate keeps the
 * settings in persistent memory, answers network messages and passes each change to cGateDriver,
 * which converts it to coefficient words and writes them to the audio processor. cGateIntermediate
 * has no hardware behind it: it caches the same seven parameters and relays them between a gate
 * and an optional partner. Time settings are stored twice, as the encoded word for the network and
 * as the coefficient computed from it.
 */
#include "cGate.h"

#include "BlockLinks.h"
#include "BlockMessages.h"
#include "CoefficientWords.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cFPGAAudioProc.h"
#include "cCoeffLookup.h"
#include "cNonVolatileStorageManager.h"

#include <cmath>

namespace {
// The seven numbers must stay consecutive: range checks run from M_TYPE to M_ENABLE, and
// cGateIntermediate indexes its words by the distance from M_THRESHOLD.
constexpr UWORD M_TYPE = 0x1000;
constexpr UWORD M_THRESHOLD = 0x1001;
constexpr UWORD M_ATTACK = 0x1002;
constexpr UWORD M_HOLD = 0x1003;
constexpr UWORD M_DEPTH = 0x1004;
constexpr UWORD M_RELEASE = 0x1005;
constexpr UWORD M_ENABLE = 0x1006;
// The value 1.0 with 28 fractional bits, that is 2^28.
constexpr ULONG UNITY = 0x10000000;
// The two threshold words lie 30.04 dB and 33.04 dB below the threshold.
constexpr int THRESHOLD1_OFFSET = 7690;
// Gains are in steps of 1/256 dB, so 7690 / 256 = 30.04 and 8458 / 256 = 33.04.
constexpr int THRESHOLD2_OFFSET = 8458;

struct sGateDefaults {
    SWORD mThreshold;
    UWORD mAttack;
    UWORD mHold;
    SWORD mDepth;
    UWORD mRelease;
};
// In dB the gate starts with a threshold of -9216 / 256 = -36 and the ducker with -1792 / 256 =
// -7; both have a depth of 5120 / 256 = 20. The times are encoded words that UWORDToTime decodes.
constexpr sGateDefaults GATE_DEFAULTS = {-9216, 12072, 31374, 5120, 28852};
constexpr sGateDefaults DUCKER_DEFAULTS = {-1792, 25625, 30428, 5120, 28714};

// Both offsets in use are positive, so the result can leave the range at the bottom only: -30000 -
// 7690 = -37690 becomes -32768 instead of wrapping to a high gain.
SWORD SaturatingSubtract(SWORD gain, int offset)
{
    const int v = int(gain) - offset;
    return SWORD(v < -32768 ? -32768 : v);
}
} // namespace

cGate::cGate(const char* name, cGateDriver* driver, cNonVolatileStorageManager& storage)
    : cNetObject(name, 7, false, false), mDriver(driver)
{
    // The claims below define the layout of the persistent block, so their order and sizes must
    // stay as they are for a stored block to be read back correctly.
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    mType = static_cast<ULONG*>(storage.AllocateBBSRAM(4));
    mThreshold = static_cast<SWORD*>(storage.AllocateBBSRAM(2));
    mDepth = static_cast<SWORD*>(storage.AllocateBBSRAM(2));
    mHoldWord = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    mHoldSamples = static_cast<ULONG*>(storage.AllocateBBSRAM(4));
    mReleaseWord = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    mReleaseCoeff = static_cast<ULONG*>(storage.AllocateBBSRAM(4));
    mAttackWord = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    mAttackCoeff = static_cast<ULONG*>(storage.AllocateBBSRAM(4));
    // The flag uses one byte but claims two, so every claim in the block has an even size.
    mEnable = static_cast<UBYTE*>(storage.AllocateBBSRAM(2));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    // With valid sentinels the stored settings go straight to the driver; otherwise LoadDefaults
    // sends the defaults itself, and the block is marked valid after that.
    if (storage.AreSentinelsCorrect(mBeginSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, name)) {
        UpdateGate();
    } else {
        LoadDefaults();
        *mBeginSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    }
    mSafe = false;
}

cGate::~cGate()
{
    Unregister();
}

// Gives the step 1 - e^(-interval / time) of an exponential approach, scaled by 2^28. A time equal
// to one side-chain interval yields about 0.632 x 2^28, and longer times yield smaller steps.
ULONG cGate::ConvertTimeToCoeff(UWORD timeWord)
{
    const double interval = double(DSP_SIDECHAIN_SAMPLE_INTERVAL);
    const double v = 1.0 - std::exp(-interval / UWORDToTime(timeWord));
    // Written as a negation so that a NaN also ends at UNITY; a time of zero makes the exponential
    // 0 and v exactly 1.
    if (!(v < 1.0))
        return UNITY;
    return SaturatingDoubleToULONG(v * 268435456.0);
}

// Hold is a plain count of side-chain samples, not an exponential step: a time of 100 intervals
// gives 100.
ULONG cGate::ConvertHoldTimeToCoeff(UWORD timeWord)
{
    return SaturatingDoubleToULONG(UWORDToTime(timeWord) / double(DSP_SIDECHAIN_SAMPLE_INTERVAL));
}

// Sends the stored coefficients without recomputing them, which is why every change of a time word
// must also update its coefficient.
void cGate::UpdateGate()
{
    if (!mDriver)
        return;
    mDriver->ChangeBypass(*mEnable != 0);
    mDriver->ChangeThreshold(*mThreshold);
    mDriver->ChangeDepth(*mType, *mDepth);
    mDriver->ChangeRelease(*mReleaseCoeff);
    mDriver->ChangeAttack(*mAttackCoeff);
    mDriver->ChangeHold(*mHoldSamples);
}

// Changes stored values only and leaves the type alone; callers must follow with
// InformObjectsOfNewSettings and UpdateGate. The gate is left disabled.
void cGate::LoadTypeDefaults(bool ducker)
{
    const sGateDefaults& d = ducker ? DUCKER_DEFAULTS : GATE_DEFAULTS;
    *mThreshold = d.mThreshold;
    *mDepth = d.mDepth;
    *mAttackWord = d.mAttack;
    *mAttackCoeff = ConvertTimeToCoeff(d.mAttack);
    *mHoldWord = d.mHold;
    *mHoldSamples = ConvertHoldTimeToCoeff(d.mHold);
    *mReleaseWord = d.mRelease;
    *mReleaseCoeff = ConvertTimeToCoeff(d.mRelease);
    *mEnable = 0;
}

void cGate::LoadDefaults()
{
    *mType = GATE_TYPE_GATE;
    LoadTypeDefaults(false);
    InformObjectsOfNewSettings();
    UpdateGate();
}

// Keeps a known type and resets the rest to that type's defaults. A stored type that is neither
// gate nor ducker is replaced by the gate type through LoadDefaults.
void cGate::LoadDefaultsByCurrentType()
{
    if (*mType == GATE_TYPE_GATE || *mType == GATE_TYPE_DUCKER) {
        LoadTypeDefaults(*mType == GATE_TYPE_DUCKER);
        InformObjectsOfNewSettings();
        UpdateGate();
        return;
    }
    TRACE_ERR("Unhandled Gate Type: %d", int(*mType));
    LoadDefaults();
}

void cGate::InformByte(UWORD method, UBYTE value)
{
    PrepareInform(mMessage, mHandle, method, 1);
    mMessage.SetDataBufferUBYTE(value, 0);
    InformOtherObjects(mMessage);
}

void cGate::InformWord(UWORD method, UWORD value)
{
    PrepareInform(mMessage, mHandle, method, 2);
    mMessage.SetDataBufferUWORD(value, 0);
    InformOtherObjects(mMessage);
}

void cGate::InformObjectsOfNewSettings()
{
    InformByte(M_TYPE, UBYTE(*mType));
    InformByte(M_ENABLE, BoolToUBYTE(*mEnable != 0));
    InformWord(M_THRESHOLD, GainToUWORD(*mThreshold));
    InformWord(M_DEPTH, GainToUWORD(*mDepth));
    InformWord(M_ATTACK, *mAttackWord);
    InformWord(M_RELEASE, *mReleaseWord);
    InformWord(M_HOLD, *mHoldWord);
}

// The blob runs from the version in byte 0 to the enable flag in byte 24. Threshold and depth
// travel here as raw signed gains, unlike the single parameters, which pass through GainToUWORD.
void cGate::GetStatus(const cTBNetMessage& request)
{
    PrepareReply(mMessage, request, mHandle, STATUS_LENGTH);
    mMessage.SetDataBufferUBYTE(CURRENT_GATE_VERSION, 0);
    mMessage.SetDataBufferUBYTE(UBYTE(*mType), 1);
    mMessage.SetDataBufferSWORD(*mThreshold, 2);
    mMessage.SetDataBufferSWORD(*mDepth, 4);
    mMessage.SetDataBufferUWORD(*mHoldWord, 6);
    mMessage.SetDataBufferULONG(*mHoldSamples, 8);
    mMessage.SetDataBufferUWORD(*mReleaseWord, 12);
    mMessage.SetDataBufferULONG(*mReleaseCoeff, 14);
    mMessage.SetDataBufferUWORD(*mAttackWord, 18);
    mMessage.SetDataBufferULONG(*mAttackCoeff, 20);
    mMessage.SetDataBufferUBYTE(BoolToUBYTE(*mEnable != 0), 24);
    SyscallSendMessage(mMessage);
}

void cGate::SetStatus(const cTBNetMessage& m)
{
    // Length and version are tested before any setting is touched, so a refused blob changes
    // nothing.
    if (!PayloadFits(m, STATUS_LENGTH, GetName()))
        return;
    if (m.GetDataBufferUBYTE(0) != GATE_VERSION1) {
        TRACE_ERR("Mismatched version numbers: %d", int(m.GetDataBufferUBYTE(0)));
        return;
    }
    const SWORD threshold = m.GetDataBufferSWORD(2);
    // Settings that equal the stored ones are skipped, which spares the processor and the linked
    // objects needless updates.
    if (threshold != *mThreshold) {
        *mThreshold = threshold;
        if (mDriver)
            mDriver->ChangeThreshold(threshold);
        InformWord(M_THRESHOLD, GainToUWORD(threshold));
    }
    const ULONG type = m.GetDataBufferUBYTE(1);
    const SWORD depth = m.GetDataBufferSWORD(4);
    // Type and depth are handled together because the driver needs both to choose its two depth
    // words.
    if (type != *mType || depth != *mDepth) {
        *mType = type;
        *mDepth = depth;
        if (mDriver)
            mDriver->ChangeDepth(type, depth);
        InformByte(M_TYPE, UBYTE(type));
        InformWord(M_DEPTH, GainToUWORD(depth));
    }
    *mHoldSamples = m.GetDataBufferULONG(8);
    // The sample count comes from the blob rather than from a conversion, and it is stored above
    // because ChangeHold reads it here. Release and attack follow the same pattern.
    if (m.GetDataBufferUWORD(6) != *mHoldWord) {
        *mHoldWord = m.GetDataBufferUWORD(6);
        if (mDriver)
            mDriver->ChangeHold(*mHoldSamples);
        InformWord(M_HOLD, *mHoldWord);
    }
    *mReleaseCoeff = m.GetDataBufferULONG(14);
    if (m.GetDataBufferUWORD(12) != *mReleaseWord) {
        *mReleaseWord = m.GetDataBufferUWORD(12);
        if (mDriver)
            mDriver->ChangeRelease(*mReleaseCoeff);
        InformWord(M_RELEASE, *mReleaseWord);
    }
    *mAttackCoeff = m.GetDataBufferULONG(20);
    if (m.GetDataBufferUWORD(18) != *mAttackWord) {
        *mAttackWord = m.GetDataBufferUWORD(18);
        if (mDriver)
            mDriver->ChangeAttack(*mAttackCoeff);
        InformWord(M_ATTACK, *mAttackWord);
    }
    const bool enable = UBYTEToBool(m.GetDataBufferUBYTE(24));
    if (enable != (*mEnable != 0)) {
        *mEnable = BoolToUBYTE(enable);
        if (mDriver)
            mDriver->ChangeBypass(enable);
        InformByte(M_ENABLE, *mEnable);
    }
}

// Whole-store methods are handled first and return; single parameters then pass a range and length
// check, are stored, sent to the driver and relayed. Other methods go to the base class.
void cGate::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    switch (method) {
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message);
        return;
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(message);
        return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        LoadDefaultsByCurrentType();
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // While mSafe is set this method is ignored, whereas M_ALL_SET_CURRENT_STORE applies
        // regardless.
        if (!mSafe)
            SetStatus(message);
        return;
    default:
        break;
    }
    if (method < M_TYPE || method > M_ENABLE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    const bool byte = method == M_TYPE || method == M_ENABLE;
    if (!PayloadFits(message, byte ? 1 : 2, GetName()))
        return;
    // Byte parameters leave word at 0, since reading two bytes would run past their one-byte
    // payload.
    const UWORD word = byte ? 0 : message.GetDataBufferUWORD(0);
    switch (method) {
    case M_TYPE:
        *mType = message.GetDataBufferUBYTE(0);
        // A new type moves the depth coefficient to the other word, so the depth is rewritten
        // although its value is unchanged.
        if (mDriver)
            mDriver->ChangeDepth(*mType, *mDepth);
        break;
    case M_THRESHOLD:
        *mThreshold = UWORDToGain(word);
        if (mDriver)
            mDriver->ChangeThreshold(*mThreshold);
        break;
    case M_ATTACK:
        *mAttackWord = word;
        *mAttackCoeff = ConvertTimeToCoeff(word);
        if (mDriver)
            mDriver->ChangeAttack(*mAttackCoeff);
        break;
    case M_HOLD:
        *mHoldWord = word;
        *mHoldSamples = ConvertHoldTimeToCoeff(word);
        if (mDriver)
            mDriver->ChangeHold(*mHoldSamples);
        break;
    case M_DEPTH:
        *mDepth = UWORDToGain(word);
        if (mDriver)
            mDriver->ChangeDepth(*mType, *mDepth);
        break;
    case M_RELEASE:
        *mReleaseWord = word;
        *mReleaseCoeff = ConvertTimeToCoeff(word);
        if (mDriver)
            mDriver->ChangeRelease(*mReleaseCoeff);
        break;
    // The range check above leaves M_ENABLE as the only method that gets here. The byte is
    // normalised through bool before it is stored.
    default:
        *mEnable = BoolToUBYTE(UBYTEToBool(message.GetDataBufferUBYTE(0)));
        if (mDriver)
            mDriver->ChangeBypass(*mEnable != 0);
        break;
    }
    InformOtherObjects(message);
}

void cGate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod < M_TYPE || sourceMethod > M_ENABLE) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    const bool byte = sourceMethod == M_TYPE || sourceMethod == M_ENABLE;
    // The answer size must match the setter written below: one byte for type and enable, two for
    // the rest. M_RELEASE is the case that falls to the default.
    PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, byte ? 1 : 2);
    switch (sourceMethod) {
    case M_TYPE: mMessage.SetDataBufferUBYTE(UBYTE(*mType), 0); break;
    case M_ENABLE: mMessage.SetDataBufferUBYTE(BoolToUBYTE(*mEnable != 0), 0); break;
    case M_THRESHOLD: mMessage.SetDataBufferUWORD(GainToUWORD(*mThreshold), 0); break;
    case M_DEPTH: mMessage.SetDataBufferUWORD(GainToUWORD(*mDepth), 0); break;
    case M_ATTACK: mMessage.SetDataBufferUWORD(*mAttackWord, 0); break;
    case M_HOLD: mMessage.SetDataBufferUWORD(*mHoldWord, 0); break;
    default: mMessage.SetDataBufferUWORD(*mReleaseWord, 0); break;
    }
    SyscallSendMessage(mMessage);
}

cGateDriver::cGateDriver(const char* name, cNonVolatileStorageManager& storage, cFPGAAudioProc* processor,
                         UWORD baseAddress)
    : mProcessor(processor), mBaseAddress(baseAddress)
{
    // The cGate constructor already writes coefficients through this driver, so mProcessor and
    // mBaseAddress must be set before this line. mGate itself is still unassigned during those
    // calls.
    mGate = new cGate(name, this, storage);
    mNetObject = mGate;
}

cGateDriver::~cGateDriver()
{
    DestroyAudioObject();
    // mGate points to the same object as mNetObject, so it is merely cleared here.
    mGate = nullptr;
}

void cGateDriver::Reset()
{
    if (mGate)
        mGate->Reset();
}

void cGateDriver::SetRecallFilter(bool safe)
{
    if (mGate)
        mGate->SetRecallFilter(safe);
}

// Offsets are relative to this gate's base address. Without a processor the word is dropped, while
// the settings in cGate remain stored.
void cGateDriver::Write(UWORD offset, ULONG word)
{
    if (mProcessor)
        mProcessor->WriteCoefficientMemory(UWORD(mBaseAddress + offset), word);
}

void cGateDriver::ChangeThreshold(SWORD threshold)
{
    // A threshold of -9216 (-36 dB) is looked up at -16906 and -17674, about -66.04 and -69.04 dB.
    Write(THRESHOLD1, COEFF_LOOKUP.GetCoeffS3d24(SaturatingSubtract(threshold, THRESHOLD1_OFFSET), false));
    Write(THRESHOLD2, COEFF_LOOKUP.GetCoeffS3d24(SaturatingSubtract(threshold, THRESHOLD2_OFFSET), false));
}

void cGateDriver::ChangeDepth(ULONG type, SWORD depth)
{
    // -depth of -32768 would not fit; the lookup's bottom answers alike.
    const SWORD negated = depth == -32768 ? SWORD(32767) : SWORD(-depth);
    const ULONG k = COEFF_LOOKUP.GetCoeffS3d24(negated, false);
    // Depth is held as a positive amount and looked up negated, so 5120 becomes -20 dB. The gate
    // puts that coefficient in DEPTH2 and unity in DEPTH1, the ducker the reverse; an unknown type
    // writes neither word.
    if (type == GATE_TYPE_GATE) {
        Write(DEPTH1, UNITY);
        Write(DEPTH2, k);
    } else if (type == GATE_TYPE_DUCKER) {
        Write(DEPTH1, k);
        Write(DEPTH2, UNITY);
    } else {
        TRACE_ERR("Unhandled Tpye: %d", int(type));
    }
}

void cGateDriver::ChangeAttack(ULONG coefficient)
{
    Write(ATTACK, coefficient);
}

void cGateDriver::ChangeRelease(ULONG coefficient)
{
    Write(RELEASE, coefficient);
}

void cGateDriver::ChangeHold(ULONG samples)
{
    // The count is placed 4 bits up, so 1000 becomes 16000. 0x0FFFFFFF is the largest count that
    // survives the shift, and larger ones get its result, 0xFFFFFFF0, instead of losing their top
    // bits.
    Write(HOLD, samples > 0x0FFFFFFFu ? 0xFFFFFFF0u : samples << 4);
}

// True switches the gate on by writing unity to the enable word; false writes 0.
void cGateDriver::ChangeBypass(bool enable)
{
    Write(ENABLE, enable ? UNITY : 0);
}

cGateIntermediate::cGateIntermediate(const char* name, const char* gateName, const char* partnerName)
    : cNetObject(name, 7, false, false)
{
    CreateAssignments(gateName, partnerName);
}

cGateIntermediate::~cGateIntermediate()
{
    // Links are ended by name before the object unregisters, as they were queued by name.
    EndBlockLinks(GetName());
    Unregister();
}

void cGateIntermediate::CreateAssignments(const char* gateName, const char* partnerName)
{
    const char* self = GetName();
    if (!self || !gateName)
        return;
    // Every linked parameter must be listed here; one left out would reach neither this object nor
    // the partner.
    static const UWORD ORDER[] = {M_TYPE, M_THRESHOLD, M_DEPTH, M_ATTACK, M_RELEASE, M_HOLD, M_ENABLE};
    for (UWORD p : ORDER)
        QueueBlockLink(gateName, p, self, p, true, false, true);
    // Partner links start at this object, so the partner follows what is relayed here and not the
    // gate directly.
    if (partnerName)
        for (UWORD p : ORDER)
            QueueBlockLink(self, p, partnerName, p, false, false, false);
}

void cGateIntermediate::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method < M_TYPE || method > M_ENABLE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    const bool byte = method == M_TYPE || method == M_ENABLE;
    if (!PayloadFits(message, byte ? 1 : 2, GetName()))
        return;
    // The five word parameters are kept in their network encoding, with threshold at index 0,
    // attack 1, hold 2, depth 3 and release 4.
    if (method == M_TYPE)
        mType = message.GetDataBufferUBYTE(0);
    else if (method == M_ENABLE)
        mEnable = UBYTEToBool(message.GetDataBufferUBYTE(0));
    else
        mWords[method - M_THRESHOLD] = message.GetDataBufferUWORD(0);
    InformOtherObjects(message);
}

void cGateIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                        UWORD sourceMethod)
{
    if (sourceMethod < M_TYPE || sourceMethod > M_ENABLE) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    const bool byte = sourceMethod == M_TYPE || sourceMethod == M_ENABLE;
    // The sizes mirror those accepted by EntrypointMessage, and the words go out exactly as they
    // were cached.
    PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, byte ? 1 : 2);
    if (sourceMethod == M_TYPE)
        mMessage.SetDataBufferUBYTE(mType, 0);
    else if (sourceMethod == M_ENABLE)
        mMessage.SetDataBufferUBYTE(BoolToUBYTE(mEnable), 0);
    else
        mMessage.SetDataBufferUWORD(mWords[sourceMethod - M_THRESHOLD], 0);
    SyscallSendMessage(mMessage);
}
