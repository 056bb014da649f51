/*
 * Keeps a graphic EQ's faders, filter words, type and bypass in persistent storage and mirrors
 * them to the audio processor. A single fader message only stores the value and marks the band;
 * ActionTick later works out the effective gains and has the marked bands designed, written and
 * informed. Messages that bring finished words skip that design. In the parametric type the send
 * helpers write nothing, so storage can go on changing while the sections serve the parametric EQ.
 * The driver creates the unit and turns its calls into coefficient writes.
 */
#include "cGraphicEQUnit.h"

#include "BlockMessages.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cFPGAMixProc.h"
#include "cNonVolatileStorageManager.h"
#include "cParametricEQ.h"

namespace {
constexpr UWORD M_BYPASS = 0x1000;
constexpr UWORD M_GRAPHIC = 0x1001;
constexpr UWORD M_TYPE = 0x1002;
constexpr UWORD M_BAND_COEFFS = 0x1003;
constexpr UWORD M_BAND = 0x1004;
constexpr UWORD M_FADER = 0x1020;
constexpr UWORD M_LAST = 0x103B;
// 1.0 with 28 fraction bits, 1 << 28.
constexpr ULONG UNITY = 0x10000000;
constexpr UWORD FLAT_FADER = 0x8000;

// The 0 dB constant-Q bells, in record order.
struct sDefaultWords {
    ULONG mWords[GEQ_BANDS][5];
    sDefaultWords()
    {
        for (int b = 0; b < GEQ_BANDS; ++b)
            nGraphicEQ::BandWords(UBYTE(b), GEQ_BELL_CONST_Q, 0.0f, mWords[b]);
    }
};
const sDefaultWords& Defaults()
{
    static const sDefaultWords defaults;
    return defaults;
}
} // namespace

cGraphicEQUnit::cGraphicEQUnit(const char* name, cGraphicEQDriver* driver, cNonVolatileStorageManager& storage,
                               bool reset, cParametricEQ* geqPeq)
    : cNetObject(name, 60, true, false), mDriver(driver), mGeqPeq(geqPeq)
{
    // The claims carry a size but no key, so their order and sizes must stay as they are for
    // stored settings to be found again.
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    mCoeffs = static_cast<ULONG*>(storage.AllocateBBSRAM(4 * 5 * GEQ_BANDS));
    mFaders = static_cast<UWORD*>(storage.AllocateBBSRAM(2 * GEQ_BANDS));
    mBypassed = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mType = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    if (!storage.AreSentinelsCorrect(mBeginSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, name)
        || reset) {
        // The sentinels follow the defaults, so if the check failed and power goes midway, the
        // next start fails it again and reloads.
        LoadDefaults(true);
        *mBeginSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    } else {
        UpdateGraphic();
        SendBypassedToDriver();
    }
    if (Parametric()) {
        // SendBandCoeffsToDriver refuses to write in this type, so the sections are flattened
        // directly. This must precede SetEnabled, or it would wipe any words the parametric EQ had
        // put there.
        FlattenGEQBands();
        if (mDriver)
            mDriver->SetBypass(false);
    }
    if (mGeqPeq)
        mGeqPeq->SetEnabled(Parametric());
    mSafe = true;
}

cGraphicEQUnit::~cGraphicEQUnit()
{
    Unregister();
}

void cGraphicEQUnit::SendBandCoeffsToDriver(int b)
{
    if (!mDriver || Parametric())
        return;
    const ULONG* w = mCoeffs + 5 * b;
    mDriver->UpdateCoeff(UBYTE(b), w[0], w[1], w[2], w[3], w[4]);
}

void cGraphicEQUnit::UpdateGraphic()
{
    for (int b = 0; b < GEQ_BANDS; ++b)
        SendBandCoeffsToDriver(b);
}

void cGraphicEQUnit::SendBypassedToDriver()
{
    if (mDriver && !Parametric())
        mDriver->SetBypass(*mBypassed != 0);
}

void cGraphicEQUnit::FlattenGEQBands()
{
    if (!mDriver)
        return;
    for (int b = 0; b < GEQ_BANDS; ++b)
        mDriver->UpdateCoeff(UBYTE(b), UNITY, 0, 0, 0, 0);
}

// Mutes the wet path until ActionTick lifts it; a repeated call restarts the count. Refused during
// full bypass, where the wet gain is already 0 and switching off here would raise it to unity
// beside the dry signal.
void cGraphicEQUnit::SetTempBypass(bool on)
{
    if (*mBypassed)
        return;
    mTempBypass = on;
    mTempBypassCount = 0;
    if (mDriver && !Parametric())
        mDriver->SetTempBypass(on);
}

// The new type is stored first because Parametric(), and so each helper below, reads it. On
// leaving the parametric type, the parametric EQ is disabled before UpdateGraphic puts the stored
// words back into the sections. No band is redesigned here. For the other types the wet path is
// then muted for some ticks, unless full bypass is on.
void cGraphicEQUnit::ChangeType(UBYTE type)
{
    *mType = type;
    if (Parametric()) {
        FlattenGEQBands();
        if (mDriver)
            mDriver->SetBypass(false);
    }
    if (mGeqPeq)
        mGeqPeq->SetEnabled(Parametric());
    UpdateGraphic();
    if (!Parametric()) {
        SendBypassedToDriver();
        if (!*mBypassed)
            SetTempBypass(true);
    }
}

// With reset false the type is left alone, so in the parametric type the flat settings reach
// storage only. With reset true the type returns to constant Q; that must happen before
// UpdateGraphic, which would otherwise write nothing for a unit coming from the parametric type.
void cGraphicEQUnit::LoadDefaults(bool reset)
{
    for (int b = 0; b < GEQ_BANDS; ++b) {
        mFaders[b] = FLAT_FADER;
        for (int k = 0; k < 5; ++k)
            mCoeffs[5 * b + k] = Defaults().mWords[b][k];
        // Matches the 0 dB words just stored, so the next tick compares its gains with what is
        // loaded.
        mLastGains[b] = 0.0f;
    }
    *mBypassed = 0;
    SendBypassedToDriver();
    if (reset && *mType != GEQ_CONST_Q) {
        *mType = GEQ_CONST_Q;
        if (mGeqPeq)
            mGeqPeq->SetEnabled(false);
        if (!*mBypassed)
            SetTempBypass(true);
    }
    UpdateGraphic();
    InformObjectsOfNewSettings();
}

void cGraphicEQUnit::ActionTick()
{
    // However many faders moved since the last tick, one pass handles them. In the parametric type
    // the flag stays set and the work waits for a change of type.
    if (mRecalculate && !Parametric()) {
        mRecalculate = false;
        nGraphicEQ::CombinationalGainReduction(*mType, mFaders, mGains, mBellTypes);
        for (int b = 0; b < GEQ_BANDS; ++b)
            if (mGains[b] != mLastGains[b]) {
                // Moving one fader can shift the effective gain of other bands, so each is
                // compared. A moved band is marked already and is redesigned even if its gain
                // comes out equal.
                mLastGains[b] = mGains[b];
                mDirty[b] = true;
            }
        CalculateNewCoeffs();
    }
    if (mTempBypass) {
        // Nine ticks count from 0 to 9 and the tenth lifts the mute. If full bypass came on
        // meanwhile, the count stays at 9 and the lift waits, because it sets the wet gain to
        // unity.
        if (mTempBypassCount == TEMP_BYPASS_TICKS) {
            if (!*mBypassed) {
                mTempBypass = false;
                mTempBypassCount = 0;
                if (mDriver && !Parametric())
                    mDriver->SetTempBypass(false);
            }
        } else {
            ++mTempBypassCount;
        }
    }
}

void cGraphicEQUnit::CalculateNewCoeffs()
{
    for (int b = 0; b < GEQ_BANDS; ++b) {
        if (!mDirty[b])
            continue;
        mDirty[b] = false;
        ULONG w[5];
        nGraphicEQ::BandWords(UBYTE(b), mBellTypes[b], mLastGains[b], w);
        for (int k = 0; k < 5; ++k)
            mCoeffs[5 * b + k] = w[k];
        SendBandCoeffsToDriver(b);
        InformBand(b);
    }
}

// Sends the band in two shapes: 22 bytes with the fader under the band's own method, and 21 bytes
// led by the band number under a shared one. Both use mMessage, so the first must go out before
// the second is prepared.
void cGraphicEQUnit::InformBand(int b)
{
    PrepareInform(mMessage, mHandle, UWORD(M_BAND + b), 22);
    mMessage.SetDataBufferUWORD(mFaders[b], 0);
    for (int k = 0; k < 5; ++k)
        mMessage.SetDataBufferULONG(mCoeffs[5 * b + k], 2 + 4 * k);
    InformOtherObjects(mMessage);
    PrepareInform(mMessage, mHandle, M_BAND_COEFFS, 21);
    mMessage.SetDataBufferUBYTE(UBYTE(b), 0);
    for (int k = 0; k < 5; ++k)
        mMessage.SetDataBufferULONG(mCoeffs[5 * b + k], 1 + 4 * k);
    InformOtherObjects(mMessage);
}

// Only fills in the bands; the caller prepares the message before and sends it after. With the
// status blob's offset of 1, band 27 starts at 1 + 594 = 595 and ends just before the bypass byte
// at 617.
void cGraphicEQUnit::SendSettings(int offset)
{
    for (int b = 0; b < GEQ_BANDS; ++b) {
        const int o = offset + 22 * b;
        mMessage.SetDataBufferUWORD(mFaders[b], o);
        for (int k = 0; k < 5; ++k)
            mMessage.SetDataBufferULONG(mCoeffs[5 * b + k], o + 2 + 4 * k);
    }
}

void cGraphicEQUnit::InformObjectsOfNewSettings()
{
    PrepareInform(mMessage, mHandle, M_GRAPHIC, GRAPHIC_LENGTH);
    mMessage.SetDataBufferUBYTE(*mBypassed, 0);
    mMessage.SetDataBufferUBYTE(*mType, 1);
    SendSettings(2);
    InformOtherObjects(mMessage);
}

void cGraphicEQUnit::SetGraphic(const cTBNetMessage& m)
{
    // Stored before the type is handled, so that ChangeType sends the new words. They are taken as
    // received and start no recalculation.
    for (int b = 0; b < GEQ_BANDS; ++b) {
        const int o = 2 + 22 * b;
        mFaders[b] = m.GetDataBufferUWORD(o);
        for (int k = 0; k < 5; ++k)
            mCoeffs[5 * b + k] = m.GetDataBufferULONG(o + 2 + 4 * k);
    }
    const UBYTE bypassed = m.GetDataBufferUBYTE(0);
    if (bypassed != *mBypassed) {
        *mBypassed = bypassed;
        SendBypassedToDriver();
    }
    const UBYTE type = m.GetDataBufferUBYTE(1);
    if (type != *mType)
        ChangeType(type);
    UpdateGraphic();
}

void cGraphicEQUnit::SetBandFaderAndCoeffAndInform(const cTBNetMessage& m, int b)
{
    mFaders[b] = m.GetDataBufferUWORD(0);
    for (int k = 0; k < 5; ++k)
        mCoeffs[5 * b + k] = m.GetDataBufferULONG(2 + 4 * k);
    SendBandCoeffsToDriver(b);
    PrepareInform(mMessage, mHandle, UWORD(M_FADER + b), 2);
    mMessage.SetDataBufferUWORD(mFaders[b], 0);
    InformOtherObjects(mMessage);
    PrepareInform(mMessage, mHandle, M_BAND_COEFFS, 21);
    mMessage.SetDataBufferUBYTE(UBYTE(b), 0);
    for (int k = 0; k < 5; ++k)
        mMessage.SetDataBufferULONG(mCoeffs[5 * b + k], 1 + 4 * k);
    InformOtherObjects(mMessage);
}

void cGraphicEQUnit::GetStatus(const cTBNetMessage& request)
{
    PrepareReply(mMessage, request, mHandle, STATUS_LENGTH);
    mMessage.SetDataBufferUBYTE(VERSION, 0);
    SendSettings(1);
    mMessage.SetDataBufferUBYTE(*mBypassed, 617);
    mMessage.SetDataBufferUBYTE(*mType, 618);
    SyscallSendMessage(mMessage);
}

void cGraphicEQUnit::SetStatus(const cTBNetMessage& m)
{
    if (!PayloadFits(m, STATUS_LENGTH, GetName()))
        return;
    if (m.GetDataBufferUBYTE(0) != VERSION) {
        TRACE_ERR("Version number mismatch");
        return;
    }
    // A blob equal to the current state causes neither a write nor an inform; otherwise one inform
    // at the end covers all changes.
    bool changed = false;
    const UBYTE bypassed = m.GetDataBufferUBYTE(617);
    if (bypassed != *mBypassed) {
        *mBypassed = bypassed;
        SendBypassedToDriver();
        changed = true;
    }
    const UBYTE type = m.GetDataBufferUBYTE(618);
    bool wasParametric = false;
    if (type != *mType) {
        wasParametric = Parametric();
        ChangeType(type);
        changed = true;
    }
    for (int b = 0; b < GEQ_BANDS; ++b) {
        const int o = 1 + 22 * b;
        const UWORD fader = m.GetDataBufferUWORD(o);
        if (fader != mFaders[b]) {
            mFaders[b] = fader;
            changed = true;
        }
        bool words = false;
        for (int k = 0; k < 5; ++k) {
            const ULONG w = m.GetDataBufferULONG(o + 2 + 4 * k);
            if (w != mCoeffs[5 * b + k]) {
                mCoeffs[5 * b + k] = w;
                words = true;
            }
        }
        // ChangeType ran before these words were stored and sent the old ones, so changed bands
        // must be sent again. After the parametric type each band is.
        if (words || wasParametric) {
            SendBandCoeffsToDriver(b);
            changed = true;
        }
    }
    if (changed)
        InformObjectsOfNewSettings();
}

void cGraphicEQUnit::EntrypointMessage(cTBNetMessage& message)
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
        LoadDefaults(false);
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // A unit starts out safe and ignores this recall; the plain set above does not look at the
        // flag.
        if (!mSafe)
            SetStatus(message);
        return;
    default:
        break;
    }
    if (method == M_BYPASS || method == M_TYPE) {
        if (!PayloadFits(message, 1, GetName()))
            return;
        const UBYTE v = message.GetDataBufferUBYTE(0);
        if (method == M_BYPASS && v != *mBypassed) {
            *mBypassed = v;
            SendBypassedToDriver();
        } else if (method == M_TYPE && v != *mType) {
            ChangeType(v);
        }
        InformOtherObjects(message);
        return;
    }
    if (method == M_GRAPHIC) {
        if (!PayloadFits(message, GRAPHIC_LENGTH, GetName()))
            return;
        SetGraphic(message);
        InformOtherObjects(message);
        return;
    }
    // 0x1020 - 0x1004 = 28, so the band index stays within 0 to 27.
    if (method >= M_BAND && method < M_FADER) {
        if (!PayloadFits(message, 22, GetName()))
            return;
        SetBandFaderAndCoeffAndInform(message, method - M_BAND);
        InformOtherObjects(message);
        return;
    }
    if (method >= M_FADER && method <= M_LAST) {
        if (!PayloadFits(message, 2, GetName()))
            return;
        // Nothing reaches the driver here; the next tick outside the parametric type designs the
        // band.
        mFaders[method - M_FADER] = message.GetDataBufferUWORD(0);
        mDirty[method - M_FADER] = true;
        mRecalculate = true;
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cGraphicEQUnit::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod != M_GRAPHIC) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, GRAPHIC_LENGTH);
    mMessage.SetDataBufferUBYTE(*mBypassed, 0);
    mMessage.SetDataBufferUBYTE(*mType, 1);
    SendSettings(2);
    SyscallSendMessage(mMessage);
}

cGraphicEQDriver::cGraphicEQDriver(const char* name, cFPGAMixProc* processor, ULONG coeffBase, ULONG dryAddress,
                                   ULONG wetAddress, cNonVolatileStorageManager& storage, cParametricEQ* geqPeq,
                                   bool reset)
    : mProcessor(processor), mCoeffBase(coeffBase), mDryAddress(dryAddress), mWetAddress(wetAddress)
{
    // The unit's constructor already writes through this driver, so the processor and addresses
    // have to be set first, as the initialiser list does.
    mUnit = new cGraphicEQUnit(name, this, storage, reset, geqPeq);
    mNetObject = mUnit;
}

cGraphicEQDriver::~cGraphicEQDriver()
{
    DestroyAudioObject();
    mUnit = nullptr;
}

void cGraphicEQDriver::UpdateCoeff(UBYTE band, ULONG b0, ULONG b1, ULONG b2, ULONG a1, ULONG a2)
{
    // Band 27 starts at base + 135; callers keep the band below 28.
    if (mProcessor)
        mProcessor->WriteOneBiquad(UWORD(mCoeffBase + 5 * band), b2, b1, b0, a2, a1);
}

void cGraphicEQDriver::SetBypass(bool bypassed)
{
    if (!mProcessor)
        return;
    mProcessor->WriteCoefficientMemory(UWORD(mDryAddress), bypassed ? UNITY : 0);
    mProcessor->WriteCoefficientMemory(UWORD(mWetAddress), bypassed ? 0 : UNITY);
}

void cGraphicEQDriver::SetTempBypass(bool on)
{
    // After SetBypass(false) the dry gain is 0, so a wet gain of 0 leaves no signal from either
    // path. The dry gain is untouched, so one write brings the sound back.
    if (mProcessor)
        mProcessor->WriteCoefficientMemory(UWORD(mWetAddress), on ? 0 : UNITY);
}

void cGraphicEQDriver::Reset()
{
    if (mUnit)
        mUnit->Reset();
}

void cGraphicEQDriver::SetRecallFilter(bool safe)
{
    if (mUnit)
        mUnit->SetRecallFilter(safe);
}
