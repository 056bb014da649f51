/*
 * Keeps a cached copy of a compressor's parameters and passes changes on between linked objects.
 * EntrypointMessage checks an incoming message for length, caches it and relays it; a settings
 * blob or band record is relayed whole and then split into fields, and a field is informed singly
 * if it differs from the cache. StoreField and FieldValue are the matching write and read sides of
 * the key filter cache, and UpdateNewObject answers new subscribers from the cached values.
 * InformField and UpdateNewObject build in the same mMessage, so its content lasts only until the
 * next of them runs.
 */
#include "cCompressorIntermediate.h"

#include "BlockLinks.h"
#include "BlockMessages.h"
#include "ParameterEncodings.h"
#include "Syscall.h"

#include <initializer_list>

namespace {
constexpr UWORD M_FIRST = 0x1000;
constexpr UWORD M_MAKEUP_RANGE = 0x1005;
constexpr UWORD M_TYPE = 0x1008;
constexpr UWORD M_PARALLEL = 0x1022;
constexpr UWORD M_SC_BYPASSED = 0x1023;
constexpr UWORD M_SC_BANDPASS = 0x1024;
constexpr UWORD M_SC_BANDPASS_FREQ = 0x1025;
constexpr UWORD M_SC_SETTINGS = 0x1026;
constexpr UWORD M_SC_BAND_RECORD = 0x1027;
constexpr UWORD M_SC_BAND_GAIN = 0x1029;
constexpr UWORD M_SC_LAST = 0x1034;
constexpr int BAND_RECORD_LENGTH = 29;
constexpr int SETTINGS_LENGTH = 4 + BAND_RECORD_LENGTH * cCompressorIntermediate::BANDS;

// Parameters carried as one byte; of these the four flags are cached
// through UBYTEToBool, the rest as received.
bool IsByteParameter(UWORD p)
{
    // EntrypointMessage gets the payload length it demands from this list by way of FieldValue, so
    // a parameter below 0x1023 left out here is expected, cached and answered as two bytes.
    switch (p) {
    case 0x1001: case 0x1007: case 0x1008: case 0x1009: case 0x100A: case 0x100B: case 0x100C:
    case 0x100F: case 0x1012: case 0x1015: case 0x1019: case 0x101D: case 0x101E: case 0x101F:
    case 0x1022:
        return true;
    default:
        return false;
    }
}
bool IsFlagParameter(UWORD p)
{
    return p == 0x1001 || p == 0x1007 || p == 0x1015 || p == 0x1022;
}

// Limits in SWORD gain units; UpdateNewObject passes them through GainToUWORD before sending.
struct sRange {
    SWORD mMin;
    SWORD mMax;
};
// Make-up ranges of the modelled types 2 .. 9.
constexpr sRange MODEL_RANGES[8] = {{-4608, 4608}, {-4608, 4608}, {-4608, 4608}, {0, 4608},
                                    {0, 4608},     {-4608, 4608}, {-4608, 4608}, {-1280, 3840}};
} // namespace

cCompressorIntermediate::cCompressorIntermediate(const char* name, const char* compressorName,
                                                 const char* partnerName)
    : cNetObject(name, 53, false, false)
{
    // One slot per band, owned by this object and freed in the destructor. The slots are filled
    // before CreateAssignments queues the links, so FieldValue has defined values to answer with
    // from the start.
    mGains = new SWORD[BANDS];
    mFrequencies = new UWORD[BANDS];
    mWidths = new UWORD[BANDS];
    mTypes = new ULONG[BANDS];
    mQTypes = new UBYTE[BANDS];
    mBandBypass = new bool[BANDS];
    for (UBYTE b = 0; b < BANDS; ++b) {
        mGains[b] = 0;
        mFrequencies[b] = 41314; // about 2 kHz
        mWidths[b] = 3328;
        mTypes[b] = 0;
        mQTypes[b] = 0;
        mBandBypass[b] = false;
    }
    mValues[M_TYPE - M_FIRST] = 1;
    CreateAssignments(compressorName, partnerName);
}

cCompressorIntermediate::~cCompressorIntermediate()
{
    // Links and registration end before the arrays are freed, because StoreField and FieldValue
    // use these pointers for a message or new subscriber that still arrives.
    EndBlockLinks(GetName());
    Unregister();
    delete[] mGains;
    delete[] mFrequencies;
    delete[] mWidths;
    delete[] mTypes;
    delete[] mQTypes;
    delete[] mBandBypass;
}

// Without a name of its own or a compressor name it queues nothing; without a partner name it
// leaves out just the links to the partner. Key filter fields are linked from here to the
// compressor one by one, but the links from the compressor carry them as whole band records and
// the settings blob.
void cCompressorIntermediate::CreateAssignments(const char* compressor, const char* partner)
{
    const char* self = GetName();
    if (!self || !compressor)
        return;
    // 0x1005 is left out, so the make-up range is not linked to the partner; 0x1009 to 0x1022
    // follow in a loop of their own.
    static const UWORD COMMON[] = {0x1008, 0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1006, 0x1007};
    if (partner) {
        for (UWORD p : COMMON)
            QueueBlockLink(self, p, partner, p, false, false, false);
        for (UWORD p = 0x1009; p <= M_PARALLEL; ++p)
            QueueBlockLink(self, p, partner, p, false, false, false);
    }
    for (UWORD p : {UWORD(0x1008), UWORD(0x1000), UWORD(0x1001), UWORD(0x1002), UWORD(0x1003), UWORD(0x1004)})
        QueueBlockLink(compressor, p, self, p, true, false, true);
    QueueBlockLink(compressor, M_MAKEUP_RANGE, self, M_MAKEUP_RANGE, true, false, false);
    QueueBlockLink(compressor, 0x1006, self, 0x1006, true, false, true);
    QueueBlockLink(compressor, 0x1007, self, 0x1007, true, false, true);
    for (UWORD p = 0x1009; p <= M_PARALLEL; ++p)
        QueueBlockLink(compressor, p, self, p, true, false, true);
    if (partner)
        for (UWORD p : {UWORD(0x1027), UWORD(0x1028), UWORD(0x1026)})
            QueueBlockLink(self, p, partner, p, false, false, false);
    for (UWORD p = M_SC_BYPASSED; p <= M_SC_BANDPASS_FREQ; ++p)
        QueueBlockLink(self, p, compressor, p, false, false, false);
    // Covers six runs of two parameters: band 0 takes 0x1029, 0x102B and so on to 0x1033, band 1
    // takes 0x102A to 0x1034.
    for (UBYTE b = 0; b < BANDS; ++b)
        for (UWORD base = M_SC_BAND_GAIN; base <= 0x1033; base = UWORD(base + BANDS))
            QueueBlockLink(self, UWORD(base + b), compressor, UWORD(base + b), false, false, false);
    QueueBlockLink(compressor, 0x1027, self, 0x1027, false, false, false);
    QueueBlockLink(compressor, 0x1028, self, 0x1028, false, false, false);
    QueueBlockLink(compressor, M_SC_SETTINGS, self, M_SC_SETTINGS, true, false, false);
}

// Callers must sort out 0x1026 to 0x1028 first, since those carry records and have no single field
// value.
UWORD cCompressorIntermediate::FieldValue(UWORD p, int& length) const
{
    length = 2;
    if (p < M_SC_BYPASSED) {
        if (IsByteParameter(p)) {
            length = 1;
            return p == M_TYPE ? UWORD(mType & 0xFF) : mValues[p - M_FIRST];
        }
        return mValues[p - M_FIRST];
    }
    if (p == M_SC_BYPASSED || p == M_SC_BANDPASS) {
        length = 1;
        return BoolToUBYTE(p == M_SC_BYPASSED ? mBypassed : mBandPass);
    }
    if (p == M_SC_BANDPASS_FREQ)
        return mBandPassFrequency;
    // From 0x1029 on, a field takes BANDS consecutive parameters, one per band. 0x102C lies 3 past
    // the start, so run is 3 / 2 = 1 and b is 3 % 2 = 1, which selects mFrequencies[1].
    const int run = (p - M_SC_BAND_GAIN) / BANDS;
    const UBYTE b = UBYTE((p - M_SC_BAND_GAIN) % BANDS);
    switch (run) {
    case 0: return GainToUWORD(mGains[b]);
    case 1: return mFrequencies[b];
    case 2: return mWidths[b];
    case 3: length = 1; return UWORD(mTypes[b] & 0xFF);
    case 4: length = 1; return mQTypes[b];
    default: length = 1; return BoolToUBYTE(mBandBypass[b]);
    }
}

bool cCompressorIntermediate::StoreField(UWORD p, UWORD v)
{
    // Compares after decoding, so two wire bytes that decode to the same bool count as no change.
    const auto store = [](auto& field, auto value) {
        if (field == value)
            return false;
        field = value;
        return true;
    };
    if (p == M_SC_BYPASSED)
        return store(mBypassed, UBYTEToBool(UBYTE(v)));
    if (p == M_SC_BANDPASS)
        return store(mBandPass, UBYTEToBool(UBYTE(v)));
    if (p == M_SC_BANDPASS_FREQ)
        return store(mBandPassFrequency, v);
    const int run = (p - M_SC_BAND_GAIN) / BANDS;
    const UBYTE b = UBYTE((p - M_SC_BAND_GAIN) % BANDS);
    switch (run) {
    case 0: return store(mGains[b], UWORDToGain(v));
    case 1: return store(mFrequencies[b], v);
    case 2: return store(mWidths[b], v);
    case 3: return store(mTypes[b], ULONG(v & 0xFF));
    case 4: return store(mQTypes[b], UBYTE(v));
    default: return store(mBandBypass[b], UBYTEToBool(UBYTE(v)));
    }
}

void cCompressorIntermediate::InformField(UWORD p, const cTBNetMessage& from)
{
    int length = 0;
    // The value is read back from the cache, so StoreField has to run before this method.
    const UWORD value = FieldValue(p, length);
    mMessage.SetLength(UWORD(length));
    // Connection and source are taken over from the incoming message so that its sender can be
    // recognised and left out.
    mMessage.mConnectionId = from.mConnectionId;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = from.mSource;
    mMessage.mMethod = p;
    if (length == 2)
        mMessage.SetDataBufferUWORD(value, 0);
    else
        mMessage.SetDataBufferUBYTE(UBYTE(value), 0);
    InformOtherObjects(mMessage);
}

// Reads nine bytes from offset o; the other 20 of the 29-byte record are not used here. The order
// of fields must match the order of the runs in StoreField, because the index gives the parameter:
// the type of band 1 is 0x1029 + 3 * 2 + 1 = 0x1030. The caller must have checked the length.
void cCompressorIntermediate::SetSideChainBandData(UBYTE b, const cTBNetMessage& m, int o)
{
    const UWORD fields[6] = {m.GetDataBufferUWORD(o),     m.GetDataBufferUWORD(o + 2),
                             m.GetDataBufferUWORD(o + 4), m.GetDataBufferUBYTE(o + 6),
                             m.GetDataBufferUBYTE(o + 7), m.GetDataBufferUBYTE(o + 8)};
    for (int run = 0; run < 6; ++run) {
        const UWORD p = UWORD(M_SC_BAND_GAIN + run * BANDS + b);
        if (StoreField(p, fields[run]))
            InformField(p, m);
    }
}

void cCompressorIntermediate::SetSideChainParametric(const cTBNetMessage& m)
{
    if (StoreField(M_SC_BYPASSED, m.GetDataBufferUBYTE(0)))
        InformField(M_SC_BYPASSED, m);
    if (StoreField(M_SC_BANDPASS, m.GetDataBufferUBYTE(1)))
        InformField(M_SC_BANDPASS, m);
    if (StoreField(M_SC_BANDPASS_FREQ, m.GetDataBufferUWORD(2)))
        InformField(M_SC_BANDPASS_FREQ, m);
    // The band records follow four head bytes: band 0 starts at 4, band 1 at 33, and the blob ends
    // at 62, the length EntrypointMessage checks for.
    for (UBYTE b = 0; b < BANDS; ++b)
        SetSideChainBandData(b, m, 4 + BAND_RECORD_LENGTH * b);
}

void cCompressorIntermediate::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD p = message.mMethod;
    if (p < M_FIRST || p > M_SC_LAST) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (p == M_MAKEUP_RANGE) {
        // Relayed but not cached; UpdateNewObject works the range out from the type instead.
        if (PayloadFits(message, 5, GetName()))
            InformOtherObjects(message);
        return;
    }
    if (p == M_SC_SETTINGS || (p >= M_SC_BAND_RECORD && p < UWORD(M_SC_BAND_RECORD + BANDS))) {
        const bool settings = p == M_SC_SETTINGS;
        if (!PayloadFits(message, settings ? SETTINGS_LENGTH : BAND_RECORD_LENGTH, GetName()))
            return;
        // The blob is relayed even when no field changed. InformField then builds in mMessage
        // rather than in message, so the payload still to be read is not overwritten.
        InformOtherObjects(message);
        if (settings)
            SetSideChainParametric(message);
        else
            SetSideChainBandData(UBYTE(p - M_SC_BAND_RECORD), message, 0);
        return;
    }
    int length = 0;
    // Called for the length alone; the cached value it returns is dropped.
    FieldValue(p, length);
    if (!PayloadFits(message, length, GetName()))
        return;
    const UWORD value = length == 2 ? message.GetDataBufferUWORD(0) : message.GetDataBufferUBYTE(0);
    if (p <= M_PARALLEL) {
        if (p == M_TYPE)
            mType = value;
        // The cache holds a flag as the round trip through bool gives it, while the relayed
        // message keeps the byte as received. These parameters are relayed even if the value is
        // unchanged.
        mValues[p - M_FIRST] = IsFlagParameter(p) ? BoolToUBYTE(UBYTEToBool(UBYTE(value))) : value;
        InformOtherObjects(message);
        return;
    }
    // An unchanged key filter field stops here, so a value that comes back round the links is not
    // passed on again.
    if (StoreField(p, value))
        InformOtherObjects(message);
}

void cCompressorIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                              UWORD sourceMethod)
{
    const UWORD p = sourceMethod;
    // Blobs and band records are not assembled from the cache; such a request is left to the base
    // class.
    if (p < M_FIRST || p > M_SC_LAST || p == M_SC_SETTINGS
        || (p >= M_SC_BAND_RECORD && p < UWORD(M_SC_BAND_RECORD + BANDS))) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    if (p == M_MAKEUP_RANGE) {
        // Type 9 picks MODEL_RANGES[7], -1280 to 3840; types 0, 1 and those above 9 get 0 to 4608.
        // The answer holds the lower limit at byte 0, the upper at byte 2 and a 0 at byte 4.
        const sRange range = mType >= 2 && mType <= 9 ? MODEL_RANGES[mType - 2] : sRange{0, 4608};
        PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, 5);
        mMessage.SetDataBufferUWORD(GainToUWORD(range.mMin), 0);
        mMessage.SetDataBufferUWORD(GainToUWORD(range.mMax), 2);
        mMessage.SetDataBufferUBYTE(0, 4);
        SyscallSendMessage(mMessage);
        return;
    }
    int length = 0;
    const UWORD value = FieldValue(p, length);
    PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, UWORD(length));
    if (length == 2)
        mMessage.SetDataBufferUWORD(value, 0);
    else
        mMessage.SetDataBufferUBYTE(UBYTE(value), 0);
    SyscallSendMessage(mMessage);
}
