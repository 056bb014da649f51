/*
 * Turns messages into changes of a cSideChainPEQUnit and reports the results, while the driver
 * class writes the unit's finished words into the processor. A single-field write lets the unit
 * redesign and send, and is announced only if the unit reports a change. Records, settings and
 * status blobs bring their own words, which are stored as given and sent to the driver once the
 * message is unpacked. The driver builds the net object and hands itself to the unit, so the first
 * words flow back through UpdateCoefficients during construction.
 */
#include "cSideChainPEQNetObject.h"

#include "BlockMessages.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cFPGAAudioProc.h"

namespace {
constexpr UWORD M_BYPASSED = 0x1000;
constexpr UWORD M_BAND_PASS = 0x1001;
constexpr UWORD M_BAND_PASS_FREQUENCY = 0x1002;
constexpr UWORD M_SETTINGS = 0x1003;
constexpr UWORD M_BAND_RECORD = 0x1004;
} // namespace

cSideChainPEQNetObject::cSideChainPEQNetObject(const char* name, UBYTE bands, cSideChainDriverInterface* driver,
                                               cNonVolatileStorageManager& storage, double divisor,
                                               double period, double rate, ULONG scale, bool reset)
    : cNetObject(name, UWORD(7 * bands + 4), true, false), mBands(bands)
{
    for (int k = 0; k < 7; ++k)
        mBases[k] = UWORD(M_BAND_RECORD + k * bands);
    mUnit = new cSideChainPEQUnit(bands, driver, storage, divisor, period, rate, scale, reset);
}

cSideChainPEQNetObject::~cSideChainPEQNetObject()
{
    // Unregistered first, since the message handlers and the tick use mUnit without a null test.
    Unregister();
    delete mUnit;
}

// Fields take bytes 0 to 8 and the five words bytes 9 to 28. Word k of band b lies at 5 * b + k in
// the unit, so band 1 starts at word 5. The caller sets the message length and keeps b below the
// band count.
void cSideChainPEQNetObject::PutBandRecord(cTBNetMessage& m, const cSideChainPEQUnit& u, UBYTE b, int offset)
{
    m.SetDataBufferUWORD(GainToUWORD(u.mGains[b]), offset);
    m.SetDataBufferUWORD(u.mFrequencies[b], offset + 2);
    m.SetDataBufferUWORD(u.mWidths[b], offset + 4);
    m.SetDataBufferUBYTE(UBYTE(u.mTypes[b]), offset + 6);
    m.SetDataBufferUBYTE(u.mQTypes[b], offset + 7);
    m.SetDataBufferUBYTE(BoolToUBYTE(u.mBandBypass[b] != 0), offset + 8);
    for (int k = 0; k < 5; ++k)
        m.SetDataBufferULONG(u.mCoeffs[5 * b + k], offset + 9 + 4 * k);
}

void cSideChainPEQNetObject::PackageSettings()
{
    // The length covers the whole blob before any byte is set: 62 bytes for 2 bands, with band 1
    // at 4 + 29 = 33. Target and method stay as PrepareInform or PrepareAnswer left them.
    mMessage.SetLength(UWORD(SettingsLength()));
    mMessage.SetDataBufferUBYTE(BoolToUBYTE(*mUnit->mBypassed != 0), 0);
    mMessage.SetDataBufferUBYTE(BoolToUBYTE(*mUnit->mBandPass != 0), 1);
    mMessage.SetDataBufferUWORD(*mUnit->mBandPassFrequency, 2);
    for (UBYTE b = 0; b < mBands; ++b)
        PutBandRecord(mMessage, *mUnit, b, 4 + BAND_RECORD_LENGTH * b);
}

void cSideChainPEQNetObject::InformObjectsOfNewSettings()
{
    PrepareInform(mMessage, mHandle, M_SETTINGS, UWORD(SettingsLength()));
    PackageSettings();
    InformOtherObjects(mMessage);
}

void cSideChainPEQNetObject::BandFullDataInformObjects(UBYTE band)
{
    PrepareInform(mMessage, mHandle, UWORD(M_BAND_RECORD + band), BAND_RECORD_LENGTH);
    PutBandRecord(mMessage, *mUnit, band, 0);
    InformOtherObjects(mMessage);
}

void cSideChainPEQNetObject::Reset()
{
    // LoadDefaults already sends the words to the driver, so only the listeners remain to be told.
    mUnit->LoadDefaults();
    InformObjectsOfNewSettings();
}

void cSideChainPEQNetObject::ActionTick()
{
    // Advances or ends a running transition; without one the call does nothing. No inform follows:
    // when it ends, only the driver gets new words.
    mUnit->TypeChangeTransition();
}

void cSideChainPEQNetObject::GetStatus(const cTBNetMessage& request)
{
    PrepareReply(mMessage, request, mHandle, UWORD(StatusLength()));
    const cSideChainPEQUnit& u = *mUnit;
    mMessage.SetDataBufferUBYTE(VERSION, 0);
    for (UBYTE b = 0; b < mBands; ++b) {
        // Status records are as long as band records but start with the five words, followed by
        // the fields from byte 20, with the gain signed instead of packed. For 2 bands, band 1
        // starts at 30, the tail at 59, and the blob is 63 bytes.
        const int o = 1 + BAND_RECORD_LENGTH * b;
        for (int k = 0; k < 5; ++k)
            mMessage.SetDataBufferULONG(u.mCoeffs[5 * b + k], o + 4 * k);
        mMessage.SetDataBufferSWORD(u.mGains[b], o + 20);
        mMessage.SetDataBufferUWORD(u.mFrequencies[b], o + 22);
        mMessage.SetDataBufferUWORD(u.mWidths[b], o + 24);
        mMessage.SetDataBufferUBYTE(UBYTE(u.mTypes[b]), o + 26);
        mMessage.SetDataBufferUBYTE(u.mQTypes[b], o + 27);
        mMessage.SetDataBufferUBYTE(BoolToUBYTE(u.mBandBypass[b] != 0), o + 28);
    }
    const int tail = 1 + BAND_RECORD_LENGTH * mBands;
    mMessage.SetDataBufferUBYTE(BoolToUBYTE(*u.mBypassed != 0), tail);
    mMessage.SetDataBufferUBYTE(BoolToUBYTE(*u.mBandPass != 0), tail + 1);
    mMessage.SetDataBufferUWORD(*u.mBandPassFrequency, tail + 2);
    SyscallSendMessage(mMessage);
}

void cSideChainPEQNetObject::SetStatus(const cTBNetMessage& m)
{
    if (!PayloadFits(m, StatusLength(), GetName()))
        return;
    if (m.GetDataBufferUBYTE(0) != VERSION) {
        TRACE_ERR("SideChainPEQ - Mismatch version numbers: %d", int(m.GetDataBufferUBYTE(0)));
        return;
    }
    bool changed = false;
    for (UBYTE b = 0; b < mBands; ++b) {
        const int o = 1 + BAND_RECORD_LENGTH * b;
        // The right side of |= is evaluated even when changed is already true, so each band is
        // stored; a short-circuiting or would skip the bands after the first change.
        changed |= mUnit->UpdateBandFullData(
            b, m.GetDataBufferSWORD(o + 20), m.GetDataBufferUWORD(o + 22), m.GetDataBufferUWORD(o + 24),
            m.GetDataBufferUBYTE(o + 26), m.GetDataBufferUBYTE(o + 27), UBYTEToBool(m.GetDataBufferUBYTE(o + 28)),
            m.GetDataBufferULONG(o), m.GetDataBufferULONG(o + 4), m.GetDataBufferULONG(o + 8),
            m.GetDataBufferULONG(o + 12), m.GetDataBufferULONG(o + 16));
    }
    const int tail = 1 + BAND_RECORD_LENGTH * mBands;
    // Comes after the bands because it may start a transition, which redesigns each band from the
    // fields just stored.
    changed |= mUnit->PartialSetParametricData(UBYTEToBool(m.GetDataBufferUBYTE(tail)),
                                               UBYTEToBool(m.GetDataBufferUBYTE(tail + 1)),
                                               m.GetDataBufferUWORD(tail + 2));
    if (!changed)
        return;
    mUnit->SendAllCoefsToDriver();
    InformObjectsOfNewSettings();
}

void cSideChainPEQNetObject::SetParametric(const cTBNetMessage& m)
{
    mUnit->PartialSetParametricData(UBYTEToBool(m.GetDataBufferUBYTE(0)), UBYTEToBool(m.GetDataBufferUBYTE(1)),
                                    m.GetDataBufferUWORD(2));
    for (UBYTE b = 0; b < mBands; ++b) {
        const int o = 4 + BAND_RECORD_LENGTH * b;
        // The last argument withholds each band's own write, so that the words go out together
        // after the loop.
        mUnit->SetBandFullData(b, UWORDToGain(m.GetDataBufferUWORD(o)), m.GetDataBufferUWORD(o + 2),
                               m.GetDataBufferUWORD(o + 4), m.GetDataBufferUBYTE(o + 6),
                               m.GetDataBufferUBYTE(o + 7), UBYTEToBool(m.GetDataBufferUBYTE(o + 8)),
                               m.GetDataBufferULONG(o + 9), m.GetDataBufferULONG(o + 13),
                               m.GetDataBufferULONG(o + 17), m.GetDataBufferULONG(o + 21),
                               m.GetDataBufferULONG(o + 25), false);
    }
    mUnit->SendAllCoefsToDriver();
}

void cSideChainPEQNetObject::SetBandFullData(const cTBNetMessage& m)
{
    const UBYTE b = UBYTE(m.mMethod - M_BAND_RECORD);
    if (b >= mBands) {
        TRACE_ERR("Band out of range: %d", int(b));
        return;
    }
    mUnit->SetBandFullData(b, UWORDToGain(m.GetDataBufferUWORD(0)), m.GetDataBufferUWORD(2),
                           m.GetDataBufferUWORD(4), m.GetDataBufferUBYTE(6), m.GetDataBufferUBYTE(7),
                           UBYTEToBool(m.GetDataBufferUBYTE(8)), m.GetDataBufferULONG(9),
                           m.GetDataBufferULONG(13), m.GetDataBufferULONG(17), m.GetDataBufferULONG(21),
                           m.GetDataBufferULONG(25), true);
}

void cSideChainPEQNetObject::EntrypointMessage(cTBNetMessage& message)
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
        Reset();
        return;
    // The recall that respects mSafe: with the flag set the status is skipped, while
    // M_ALL_SET_CURRENT_STORE still applies one.
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mSafe)
            SetStatus(message);
        return;
    case M_BYPASSED:
    case M_BAND_PASS:
        if (!PayloadFits(message, 1, GetName()))
            return;
        // These two settings affect the design of all bands, so a change is announced with the
        // whole blob and not as one field.
        if (method == M_BYPASSED ? mUnit->SetBypassed(UBYTEToBool(message.GetDataBufferUBYTE(0)))
                                 : mUnit->SetBandPass(UBYTEToBool(message.GetDataBufferUBYTE(0))))
            InformObjectsOfNewSettings();
        return;
    case M_BAND_PASS_FREQUENCY:
        if (PayloadFits(message, 2, GetName()) && mUnit->SetBandPassFreq(message.GetDataBufferUWORD(0)))
            InformObjectsOfNewSettings();
        return;
    case M_SETTINGS:
        if (!PayloadFits(message, SettingsLength(), GetName()))
            return;
        SetParametric(message);
        InformOtherObjects(message);
        return;
    default:
        break;
    }
    if (method >= mBases[0] && method < mBases[1]) {
        if (!PayloadFits(message, BAND_RECORD_LENGTH, GetName()))
            return;
        InformOtherObjects(message);
        SetBandFullData(message);
        return;
    }
    if (method >= mBases[1] && method < UWORD(mBases[6] + mBands)) {
        // With 2 bands, 0x100F gives 9, so run 4 and band 1: the Q type of the second band, one
        // byte long.
        const int run = (method - mBases[1]) / mBands;
        const UBYTE b = UBYTE((method - mBases[1]) % mBands);
        if (!PayloadFits(message, run < 3 ? 2 : 1, GetName()))
            return;
        bool changed = false;
        switch (run) {
        case 0: changed = mUnit->SetBandGain(b, UWORDToGain(message.GetDataBufferUWORD(0))); break;
        case 1: changed = mUnit->SetBandFrequency(b, message.GetDataBufferUWORD(0)); break;
        case 2: changed = mUnit->SetBandWidthIndex(b, message.GetDataBufferUWORD(0)); break;
        case 3:
            changed = mUnit->SetBandType(b, nPEQ::eParametricEqType(message.GetDataBufferUBYTE(0)));
            break;
        case 4: changed = mUnit->SetBandQType(b, message.GetDataBufferUBYTE(0)); break;
        default: changed = mUnit->SetBandBypass(b, UBYTEToBool(message.GetDataBufferUBYTE(0))); break;
        }
        // The record is built after the setter has run, so it holds the redesigned words as well
        // as the changed field. A repeated value sends nothing.
        if (changed)
            BandFullDataInformObjects(b);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cSideChainPEQNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                             UWORD sourceMethod)
{
    // A new link to the settings gets the present state as a full blob; other parameters are left
    // to the base class.
    if (sourceMethod != M_SETTINGS) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, UWORD(SettingsLength()));
    PackageSettings();
    SyscallSendMessage(mMessage);
}

cSideChainPEQDriver::cSideChainPEQDriver(const char* name, UBYTE bands, cNonVolatileStorageManager& storage,
                                         double divisor, double period, double rate, ULONG scale,
                                         ULONG baseAddress, cFPGAAudioProc* processor, bool reset)
    : mProcessor(processor), mBaseAddress(baseAddress)
{
    // The unit calls UpdateCoefficients while this line runs, so mProcessor and mBaseAddress must
    // be set before it. mObject is still null then, and UpdateCoefficients does not use it.
    mObject = new cSideChainPEQNetObject(name, bands, this, storage, divisor, period, rate, scale, reset);
    mNetObject = mObject;
}

cSideChainPEQDriver::~cSideChainPEQDriver()
{
    DestroyAudioObject();
    mObject = nullptr;
}

void cSideChainPEQDriver::UpdateCoefficients(UBYTE band, ULONG w0, ULONG w1, ULONG w2, ULONG w3, ULONG w4)
{
    // The unit keeps its words as b0 b1 b2 -a1 -a2, and the order is turned only here. Band 1 goes
    // to base + 5. Without a processor the write is dropped, but the unit still holds the words.
    if (mProcessor)
        mProcessor->WriteOneBiquad(UWORD(band * 5 + mBaseAddress), w2, w1, w0, w4, w3);
}

void cSideChainPEQDriver::Reset()
{
    if (mObject)
        mObject->Reset();
}

void cSideChainPEQDriver::SetRecallFilter(bool safe)
{
    if (mObject)
        mObject->SetRecallFilter(safe);
}
