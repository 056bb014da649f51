/*
 * Keeps a limiter's threshold, attack, release and bypass in battery-backed memory, converts them
 * to coefficient words and mirrors them to linked objects. A parameter message or status recall
 * reaches cLimiter, which stores the value, has cLimiterDriver convert and write it at once, and
 * then informs its followers. The driver creates the limiter and the limiter calls back into the
 * driver, so the two depend on each other from construction on. cLimiterIntermediate sits between
 * the limiter and other listeners, caching the encoded values and optionally passing them to a
 * stereo partner.
 */
#include "cLimiter.h"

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
// The four methods must stay consecutive with bypass last: range checks and link loops run from
// threshold to bypass, and the intermediate indexes its word cache by the distance from the
// threshold. The first three carry a two-byte word, bypass a single byte.
constexpr UWORD M_THRESHOLD = 0x1000;
constexpr UWORD M_ATTACK = 0x1001;
constexpr UWORD M_RELEASE = 0x1002;
constexpr UWORD M_BYPASS = 0x1003;
constexpr ULONG UNITY = 0x10000000;
// The detector compares against a level 30.04 dB below the threshold.
constexpr int THRESHOLD_OFFSET = 7690;
// Time-constant scales of the detector, held in single precision.
constexpr float ATTACK_SCALE = 24.691f;
constexpr float RELEASE_SCALE = 15.758f;

// Gives the one-pole smoothing step for one block period, scaled so that 268435456 equals UNITY. A
// time equal to scale times the period gives 1 - 1/e, about 0.632 of UNITY, and longer times give
// smaller steps. A time of zero makes the exponent minus infinity and the exponential 0, so the
// result is exactly UNITY.
ULONG TimeToCoeff(double seconds, float scale)
{
    const double v = (1.0 - std::exp(-BLOCK_SAMPLE_PERIOD / (seconds / double(scale)))) * 268435456.0;
    const ULONG c = ULONG(SaturatingDoubleToSLONG(v));
    return c >= UNITY ? UNITY : c;
}
} // namespace

cLimiter::cLimiter(const char* name, cLimiterDriver* driver, cNonVolatileStorageManager& storage, bool reset)
    : cNetObject(name, 4, false, false), mDriver(driver)
{
    // The order and sizes of these claims are the layout of the persistent block. Exchanging
    // attack and release, for example, would leave both sentinels valid but swap the two stored
    // times.
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    mThreshold = static_cast<SWORD*>(storage.AllocateBBSRAM(2));
    mAttack = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    mRelease = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    mBypassed = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    if (!storage.AreSentinelsCorrect(mBeginSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, name)
        || reset) {
        LoadDefaults();
        *mBeginSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    } else {
        UpdateLimiter();
    }
    // Starts out safed, so the conditional recall is ignored until this flag is cleared; an
    // unconditional recall still works.
    mSafe = true;
}

cLimiter::~cLimiter()
{
    Unregister();
}

// Pushes all four stored values to the driver regardless of what was written before. The
// constructor needs this for a valid block, because nothing else would bring the restored settings
// to the processor.
void cLimiter::UpdateLimiter()
{
    if (!mDriver)
        return;
    mDriver->ChangeThreshold(*mThreshold);
    mDriver->ChangeAttack(UWORDToTime(*mAttack));
    mDriver->ChangeRelease(UWORDToTime(*mRelease));
    mDriver->ChangeBypass(*mBypassed != 0);
}

// Stores, writes and informs without comparing first, so linked objects get all four values even
// if nothing moved. The default bypass is on, which leaves the limiter out of action until it is
// switched in.
void cLimiter::LoadDefaults()
{
    *mThreshold = DEFAULT_THRESHOLD;
    *mAttack = DEFAULT_ATTACK;
    *mRelease = DEFAULT_RELEASE;
    *mBypassed = 1;
    UpdateLimiter();
    InformObjectsOfNewSettings();
}

void cLimiter::InformWord(UWORD method, UWORD value)
{
    PrepareInform(mMessage, mHandle, method, 2);
    mMessage.SetDataBufferUWORD(value, 0);
    InformOtherObjects(mMessage);
}

void cLimiter::InformByte(UWORD method, UBYTE value)
{
    PrepareInform(mMessage, mHandle, method, 1);
    mMessage.SetDataBufferUBYTE(value, 0);
    InformOtherObjects(mMessage);
}

void cLimiter::InformObjectsOfNewSettings()
{
    // Parameter messages carry the threshold in the encoded gain form, while the store and the
    // status blob hold the raw signed value. The two must not be mixed.
    InformWord(M_THRESHOLD, GainToUWORD(*mThreshold));
    InformWord(M_ATTACK, *mAttack);
    InformWord(M_RELEASE, *mRelease);
    InformByte(M_BYPASS, BoolToUBYTE(*mBypassed != 0));
}

void cLimiter::GetStatus(const cTBNetMessage& request)
{
    // Layout: version in byte 0, raw threshold in 1 and 2, attack in 3 and 4, release in 5 and 6,
    // bypass in 7. SetStatus reads the same offsets, so a change here needs a matching one there
    // and a new version number.
    PrepareReply(mMessage, request, mHandle, STATUS_LENGTH);
    mMessage.SetDataBufferUBYTE(LIMITER_VERSION1, 0);
    mMessage.SetDataBufferSWORD(*mThreshold, 1);
    mMessage.SetDataBufferUWORD(*mAttack, 3);
    mMessage.SetDataBufferUWORD(*mRelease, 5);
    mMessage.SetDataBufferUBYTE(BoolToUBYTE(*mBypassed != 0), 7);
    SyscallSendMessage(mMessage);
}

void cLimiter::SetStatus(const cTBNetMessage& m)
{
    if (!PayloadFits(m, STATUS_LENGTH, GetName()))
        return;
    if (m.GetDataBufferUBYTE(0) != LIMITER_VERSION1) {
        TRACE_ERR("Invalid version number");
        return;
    }
    const SWORD threshold = m.GetDataBufferSWORD(1);
    // Each field is compared on its own, so recalling a blob that differs in attack alone writes
    // one coefficient and sends one inform, and an identical blob does nothing.
    if (threshold != *mThreshold) {
        *mThreshold = threshold;
        if (mDriver)
            mDriver->ChangeThreshold(threshold);
        InformWord(M_THRESHOLD, GainToUWORD(threshold));
    }
    const UWORD attack = m.GetDataBufferUWORD(3);
    if (attack != *mAttack) {
        *mAttack = attack;
        if (mDriver)
            mDriver->ChangeAttack(UWORDToTime(attack));
        InformWord(M_ATTACK, attack);
    }
    const UWORD release = m.GetDataBufferUWORD(5);
    if (release != *mRelease) {
        *mRelease = release;
        if (mDriver)
            mDriver->ChangeRelease(UWORDToTime(release));
        InformWord(M_RELEASE, release);
    }
    const bool bypassed = UBYTEToBool(m.GetDataBufferUBYTE(7));
    if (bypassed != (*mBypassed != 0)) {
        *mBypassed = BoolToUBYTE(bypassed);
        if (mDriver)
            mDriver->ChangeBypass(bypassed);
        InformByte(M_BYPASS, *mBypassed);
    }
}

// Unlike SetStatus, this writes and informs even when the value is unchanged. The incoming message
// itself is relayed, so followers receive the sender's encoding.
void cLimiter::SetParameter(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (!PayloadFits(message, method == M_BYPASS ? 1 : 2, GetName()))
        return;
    switch (method) {
    case M_THRESHOLD:
        *mThreshold = UWORDToGain(message.GetDataBufferUWORD(0));
        if (mDriver)
            mDriver->ChangeThreshold(*mThreshold);
        break;
    case M_ATTACK:
        *mAttack = message.GetDataBufferUWORD(0);
        if (mDriver)
            mDriver->ChangeAttack(UWORDToTime(*mAttack));
        break;
    case M_RELEASE:
        *mRelease = message.GetDataBufferUWORD(0);
        if (mDriver)
            mDriver->ChangeRelease(UWORDToTime(*mRelease));
        break;
    // Bypass lands here because EntrypointMessage passes on just the four parameter methods; a
    // fifth one would need its own case and length.
    default:
        *mBypassed = BoolToUBYTE(UBYTEToBool(message.GetDataBufferUBYTE(0)));
        if (mDriver)
            mDriver->ChangeBypass(*mBypassed != 0);
        break;
    }
    InformOtherObjects(message);
}

void cLimiter::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message);
        return;
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(message);
        return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        LoadDefaults();
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mSafe)
            SetStatus(message);
        return;
    case M_THRESHOLD:
    case M_ATTACK:
    case M_RELEASE:
    case M_BYPASS:
        SetParameter(message);
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

void cLimiter::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod < M_THRESHOLD || sourceMethod > M_BYPASS) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // The payload length chosen here must agree with the setter used below: one byte for bypass,
    // two for the others.
    PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, sourceMethod == M_BYPASS ? 1 : 2);
    switch (sourceMethod) {
    case M_THRESHOLD: mMessage.SetDataBufferUWORD(GainToUWORD(*mThreshold), 0); break;
    case M_ATTACK: mMessage.SetDataBufferUWORD(*mAttack, 0); break;
    case M_RELEASE: mMessage.SetDataBufferUWORD(*mRelease, 0); break;
    default: mMessage.SetDataBufferUBYTE(*mBypassed, 0); break;
    }
    SyscallSendMessage(mMessage);
}

cLimiterDriver::cLimiterDriver(const char* name, cNonVolatileStorageManager& storage, cFPGAAudioProc* processor,
                               UWORD thresholdAddress, UWORD bypassAddress, UWORD attackAddress,
                               UWORD releaseAddress, bool reset)
    : mProcessor(processor), mThresholdAddress(thresholdAddress), mBypassAddress(bypassAddress),
      mAttackAddress(attackAddress), mReleaseAddress(releaseAddress)
{
    // The limiter's constructor already writes coefficients through this driver, before mLimiter
    // and mNetObject are set. That works because the processor and the addresses are filled in the
    // initializer list; moving them into the body after this line would break it.
    mLimiter = new cLimiter(name, this, storage, reset);
    mNetObject = mLimiter;
}

cLimiterDriver::~cLimiterDriver()
{
    DestroyAudioObject();
    // mLimiter is a second pointer to the object in mNetObject, so it is cleared along with it.
    mLimiter = nullptr;
}

void cLimiterDriver::Reset()
{
    if (mLimiter)
        mLimiter->LoadDefaults();
}

void cLimiterDriver::SetRecallFilter(bool safe)
{
    if (mLimiter)
        mLimiter->SetRecallFilter(safe);
}

void cLimiterDriver::Write(UWORD address, ULONG word)
{
    if (mProcessor)
        mProcessor->WriteCoefficientMemory(address, word);
}

void cLimiterDriver::ChangeThreshold(SWORD threshold)
{
    // Saturated on 16 bits: a threshold near -128 dB stays at the table's
    // bottom instead of wrapping to its top.
    const int level = int(threshold) - THRESHOLD_OFFSET;
    // At 256 steps per dB, a threshold of 0 looks up -7690, while -30000 would give -37690 and is
    // held at -32768.
    Write(mThresholdAddress, COEFF_LOOKUP.GetCoeffS3d24(SWORD(level < -32768 ? -32768 : level), false));
}

ULONG cLimiterDriver::ConvertAttackTimeToCoeff(double seconds)
{
    return TimeToCoeff(seconds, ATTACK_SCALE);
}

ULONG cLimiterDriver::ConvertReleaseTimeToCoeff(double seconds)
{
    return TimeToCoeff(seconds, RELEASE_SCALE);
}

void cLimiterDriver::ChangeAttack(double seconds)
{
    Write(mAttackAddress, ConvertAttackTimeToCoeff(seconds));
}

void cLimiterDriver::ChangeRelease(double seconds)
{
    Write(mReleaseAddress, ConvertReleaseTimeToCoeff(seconds));
}

void cLimiterDriver::ChangeBypass(bool bypassed)
{
    // The sense is the reverse of the parameter: a bypassed limiter gets 0 and an active one
    // UNITY.
    Write(mBypassAddress, bypassed ? 0 : UNITY);
}

cLimiterIntermediate::cLimiterIntermediate(const char* name, const char* limiterName, const char* partnerName)
    : cNetObject(name, 4, false, false)
{
    CreateAssignments(limiterName, partnerName);
}

cLimiterIntermediate::~cLimiterIntermediate()
{
    // Ends the links by the name they were queued under, before the object unregisters.
    EndBlockLinks(GetName());
    Unregister();
}

void cLimiterIntermediate::CreateAssignments(const char* limiterName, const char* partnerName)
{
    const char* self = GetName();
    if (!self || !limiterName)
        return;
    // The last argument makes the links to the limiter two-way. Those to the partner below are
    // one-way, so changes made at the partner do not come back over them.
    for (UWORD p = M_THRESHOLD; p <= M_BYPASS; ++p)
        QueueBlockLink(limiterName, p, self, p, true, false, true);
    if (partnerName)
        for (UWORD p = M_THRESHOLD; p <= M_BYPASS; ++p)
            QueueBlockLink(self, p, partnerName, p, true, false, false);
}

void cLimiterIntermediate::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method < M_THRESHOLD || method > M_BYPASS) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!PayloadFits(message, method == M_BYPASS ? 1 : 2, GetName()))
        return;
    // Bypass is kept apart as a bool, so the word index runs from 0 for threshold to 2 for
    // release. Words are cached still encoded and can be sent out again without conversion.
    if (method == M_BYPASS)
        mBypassed = UBYTEToBool(message.GetDataBufferUBYTE(0));
    else
        mWords[method - M_THRESHOLD] = message.GetDataBufferUWORD(0);
    InformOtherObjects(message);
}

void cLimiterIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                           UWORD sourceMethod)
{
    if (sourceMethod < M_THRESHOLD || sourceMethod > M_BYPASS) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, sourceMethod == M_BYPASS ? 1 : 2);
    if (sourceMethod == M_BYPASS)
        mMessage.SetDataBufferUBYTE(BoolToUBYTE(mBypassed), 0);
    else
        mMessage.SetDataBufferUWORD(mWords[sourceMethod - M_THRESHOLD], 0);
    SyscallSendMessage(mMessage);
}
