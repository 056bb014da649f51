/*
 * Keeps a cached copy of a side-chain filter's fields and translates between whole records and
 * single-field parameters. Records and settings blobs are passed on whole, then split, and each
 * field that differs from the cache is announced by itself. A single-field write is compared with
 * the cache, stored and forwarded to the block; a record or blob that the block sends in reply
 * comes back here and so reaches the partner. Coefficient words are not cached, so records can be
 * relayed but not built here.
 */
#include "cSideChainPEQIntermediate.h"

#include "BlockLinks.h"
#include "BlockMessages.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSideChainPEQNetObject.h"

#include <initializer_list>

namespace {
constexpr UWORD M_BYPASSED = 0x1000;
constexpr UWORD M_BAND_PASS = 0x1001;
constexpr UWORD M_BAND_PASS_FREQUENCY = 0x1002;
constexpr UWORD M_SETTINGS = 0x1003;
constexpr UWORD M_BAND_RECORD = 0x1004;
constexpr int RECORD = cSideChainPEQNetObject::BAND_RECORD_LENGTH;
} // namespace

cSideChainPEQIntermediate::cSideChainPEQIntermediate(const char* name, UBYTE bands, const char* blockName,
                                                     const char* partnerName)
    : cNetObject(name, UWORD(7 * bands + 4), false, false), mBands(bands)
{
    // Run 0 holds the band records and runs 1 to 6 the single fields. With 2 bands the bases are
    // 0x1004, 0x1006 and so on to 0x1010, and the last parameter is 0x1011, which makes the 7 * 2
    // + 4 = 18 parameters given to the base class.
    for (int k = 0; k < 7; ++k)
        mBases[k] = UWORD(M_BAND_RECORD + k * bands);
    mGains = new SWORD[bands]();
    mFrequencies = new UWORD[bands];
    mWidths = new UWORD[bands];
    mTypes = new ULONG[bands]();
    mQTypes = new UBYTE[bands]();
    mBandBypass = new UBYTE[bands]();
    for (UBYTE b = 0; b < bands; ++b) {
        mFrequencies[b] = 41314;
        // These values hold until the block's settings arrive. 3328 is 13 * 256, and
        // cSideChainPEQUnit takes the high byte as the entry of its width table, so this is entry
        // 13.
        mWidths[b] = 3328;
    }
    CreateAssignments(blockName, partnerName);
}

cSideChainPEQIntermediate::~cSideChainPEQIntermediate()
{
    // The links and the registration go first because the message handlers of this object read and
    // write the arrays freed below.
    EndBlockLinks(GetName());
    Unregister();
    delete[] mGains;
    delete[] mFrequencies;
    delete[] mWidths;
    delete[] mTypes;
    delete[] mQTypes;
    delete[] mBandBypass;
}

void cSideChainPEQIntermediate::CreateAssignments(const char* blockName, const char* partnerName)
{
    const char* self = GetName();
    if (!self || !blockName)
        return;
    // The partner gets only records and blobs, which carry finished coefficient words, so it needs
    // no design of its own for them. Single fields are linked to blockName alone.
    if (partnerName) {
        for (UBYTE b = 0; b < mBands; ++b)
            QueueBlockLink(self, UWORD(M_BAND_RECORD + b), partnerName, UWORD(M_BAND_RECORD + b), false, false, false);
        QueueBlockLink(self, M_SETTINGS, partnerName, M_SETTINGS, false, false, false);
    }
    for (UWORD p : {M_BYPASSED, M_BAND_PASS, M_BAND_PASS_FREQUENCY})
        QueueBlockLink(self, p, blockName, p, false, false, false);
    for (UBYTE b = 0; b < mBands; ++b)
        for (int k = 1; k <= 6; ++k)
            QueueBlockLink(self, UWORD(mBases[k] + b), blockName, UWORD(mBases[k] + b), false, false, false);
    for (UBYTE b = 0; b < mBands; ++b)
        QueueBlockLink(blockName, UWORD(M_BAND_RECORD + b), self, UWORD(M_BAND_RECORD + b), false, false, false);
    QueueBlockLink(blockName, M_SETTINGS, self, M_SETTINGS, true, false, false);
}

// Reads one field from the cache in its message form and reports its size in bytes. The method
// must be one of the three block fields or lie in runs 1 to 6; callers test this first, since the
// last case would take any later run as band bypass.
UWORD cSideChainPEQIntermediate::FieldValue(UWORD method, int& length) const
{
    length = 1;
    switch (method) {
    case M_BYPASSED: return BoolToUBYTE(mBypassed);
    case M_BAND_PASS: return BoolToUBYTE(mBandPass);
    case M_BAND_PASS_FREQUENCY: length = 2; return mBandPassFrequency;
    default: break;
    }
    // With 2 bands, method 0x100B gives 0x100B - 0x1006 = 5, so run 2 and band 1: the width word
    // of the second band. Runs 0 to 2 are two-byte words, the others single bytes.
    const int run = (method - mBases[1]) / mBands;
    const UBYTE b = UBYTE((method - mBases[1]) % mBands);
    length = run < 3 ? 2 : 1;
    switch (run) {
    case 0: return GainToUWORD(mGains[b]);
    case 1: return mFrequencies[b];
    case 2: return mWidths[b];
    case 3: return UWORD(mTypes[b] & 0xFF);
    case 4: return mQTypes[b];
    default: return BoolToUBYTE(mBandBypass[b] != 0);
    }
}

void cSideChainPEQIntermediate::InformField(UWORD method, UWORD value, int length, const cTBNetMessage& sender)
{
    mMessage.SetLength(UWORD(length));
    // Connection and source are copied from the message that caused the change, so the inform
    // skips its sender. mMessage is overwritten on each call, so the message being unpacked must
    // be a different object.
    mMessage.mConnectionId = sender.mConnectionId;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = sender.mSource;
    mMessage.mMethod = method;
    if (length == 2)
        mMessage.SetDataBufferUWORD(value, 0);
    else
        mMessage.SetDataBufferUBYTE(UBYTE(value), 0);
    InformOtherObjects(mMessage);
}

// Unpacks one record starting at offset o: 0 for a lone record, 4 + 29 * b inside a settings blob.
// Only the nine field bytes are read; the coefficient words behind them are of use to the blocks
// alone.
void cSideChainPEQIntermediate::SetBandData(UBYTE b, const cTBNetMessage& m, int o, const cTBNetMessage& sender)
{
    const SWORD gain = UWORDToGain(m.GetDataBufferUWORD(o));
    if (gain != mGains[b]) {
        mGains[b] = gain;
        InformField(UWORD(mBases[1] + b), GainToUWORD(gain), 2, sender);
    }
    const UWORD frequency = m.GetDataBufferUWORD(o + 2);
    if (frequency != mFrequencies[b]) {
        mFrequencies[b] = frequency;
        InformField(UWORD(mBases[2] + b), frequency, 2, sender);
    }
    const UWORD width = m.GetDataBufferUWORD(o + 4);
    if (width != mWidths[b]) {
        mWidths[b] = width;
        InformField(UWORD(mBases[3] + b), width, 2, sender);
    }
    const ULONG type = m.GetDataBufferUBYTE(o + 6);
    if (type != mTypes[b]) {
        mTypes[b] = type;
        InformField(UWORD(mBases[4] + b), UWORD(type), 1, sender);
    }
    const UBYTE qType = m.GetDataBufferUBYTE(o + 7);
    if (qType != mQTypes[b]) {
        mQTypes[b] = qType;
        InformField(UWORD(mBases[5] + b), qType, 1, sender);
    }
    const UBYTE bypass = BoolToUBYTE(UBYTEToBool(m.GetDataBufferUBYTE(o + 8)));
    if (bypass != mBandBypass[b]) {
        mBandBypass[b] = bypass;
        InformField(UWORD(mBases[6] + b), bypass, 1, sender);
    }
}

void cSideChainPEQIntermediate::SetParametric(const cTBNetMessage& m)
{
    const bool bypassed = UBYTEToBool(m.GetDataBufferUBYTE(0));
    if (bypassed != mBypassed) {
        mBypassed = bypassed;
        InformField(M_BYPASSED, BoolToUBYTE(bypassed), 1, m);
    }
    const bool bandPass = UBYTEToBool(m.GetDataBufferUBYTE(1));
    if (bandPass != mBandPass) {
        mBandPass = bandPass;
        InformField(M_BAND_PASS, BoolToUBYTE(bandPass), 1, m);
    }
    const UWORD frequency = m.GetDataBufferUWORD(2);
    if (frequency != mBandPassFrequency) {
        mBandPassFrequency = frequency;
        InformField(M_BAND_PASS_FREQUENCY, frequency, 2, m);
    }
    for (UBYTE b = 0; b < mBands; ++b)
        SetBandData(b, m, 4 + RECORD * b, m);
}

void cSideChainPEQIntermediate::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method == M_SETTINGS) {
        if (!PayloadFits(message, 4 + RECORD * mBands, GetName()))
            return;
        InformOtherObjects(message);
        SetParametric(message);
        return;
    }
    if (method >= mBases[0] && method < mBases[1]) {
        if (!PayloadFits(message, RECORD, GetName()))
            return;
        InformOtherObjects(message);
        SetBandData(UBYTE(method - mBases[0]), message, 0, message);
        return;
    }
    const bool single = method == M_BYPASSED || method == M_BAND_PASS || method == M_BAND_PASS_FREQUENCY
                        || (method >= mBases[1] && method < UWORD(mBases[6] + mBands));
    if (!single) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    int length;
    const UWORD cached = FieldValue(method, length);
    if (!PayloadFits(message, length, GetName()))
        return;
    UWORD value = length == 2 ? message.GetDataBufferUWORD(0) : message.GetDataBufferUBYTE(0);
    // Bools and gains compare in their stored form.
    const bool isBool = method == M_BYPASSED || method == M_BAND_PASS
                        || (method >= mBases[6] && method < UWORD(mBases[6] + mBands));
    if (isBool)
        value = BoolToUBYTE(UBYTEToBool(UBYTE(value)));
    else if (method >= mBases[1] && method < mBases[2])
        value = GainToUWORD(UWORDToGain(value));
    // An unchanged value is dropped here, which keeps a value echoed between the application and
    // the block from going round again.
    if (value == cached)
        return;
    if (method == M_BYPASSED) {
        mBypassed = value != 0;
    } else if (method == M_BAND_PASS) {
        mBandPass = value != 0;
    } else if (method == M_BAND_PASS_FREQUENCY) {
        mBandPassFrequency = value;
    } else {
        const int run = (method - mBases[1]) / mBands;
        const UBYTE b = UBYTE((method - mBases[1]) % mBands);
        switch (run) {
        case 0: mGains[b] = UWORDToGain(value); break;
        case 1: mFrequencies[b] = value; break;
        case 2: mWidths[b] = value; break;
        case 3: mTypes[b] = value; break;
        case 4: mQTypes[b] = UBYTE(value); break;
        default: mBandBypass[b] = UBYTE(value); break;
        }
    }
    InformOtherObjects(message);
}

void cSideChainPEQIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                                UWORD sourceMethod)
{
    const bool single = sourceMethod == M_BYPASSED || sourceMethod == M_BAND_PASS
                        || sourceMethod == M_BAND_PASS_FREQUENCY
                        || (sourceMethod >= mBases[1] && sourceMethod < UWORD(mBases[6] + mBands));
    // Only single fields can be answered from the cache. Records and the settings blob go to the
    // base class, as this object holds no coefficient words to fill them with.
    if (!single) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    int length;
    const UWORD value = FieldValue(sourceMethod, length);
    PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, UWORD(length));
    if (length == 2)
        mMessage.SetDataBufferUWORD(value, 0);
    else
        mMessage.SetDataBufferUBYTE(UBYTE(value), 0);
    SyscallSendMessage(mMessage);
}
