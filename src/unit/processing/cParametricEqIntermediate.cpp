/*
 * Turns the front-end settings of an EQ's bands into biquad coefficients and keeps them in step
 * with the block that stores the designed words. A front-end write enters through
 * EntrypointMessage, is stored in the per-band arrays, and RefreshBand then designs that band and
 * sends words and settings as one record. Records from the block travel the other way: they are
 * unpacked into the same arrays and announced as single parameters, with no redesign. Front-end
 * band and bypass writes are dropped until the block's own bypass message has set mSynced.
 */
#include "cParametricEqIntermediate.h"

#include "BlockLinks.h"
#include "BlockMessages.h"
#include "CoefficientWords.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cBiquadFunctions.h"
#include "cParametricEQ.h"
#include "nPEQ.h"

#include <cmath>
#include <initializer_list>

namespace {
constexpr double LPF_LOWER_FREQ_LIMIT = 40.0;
// A third-order Butterworth is one second-order section with Q 1.0 plus one first-order section. A
// fourth-order one is two second-order sections with the low and the high Q below. DesignBand
// spreads these halves over neighbouring bands.
constexpr double Q_THIRD_ORDER = 1.0;
constexpr double Q_FOURTH_ORDER_LOW = 0.541196100146;
constexpr double Q_FOURTH_ORDER_HIGH = 1.306562964876;
// Q limits are in the stored word format, 256 times the value RefreshBand works with: 128 is 0.5,
// 1536 is 6.0, 896 is 3.5 and 3968 is 15.5. For notches and table-driven bells the integer part is
// an index, so 896 reaches index 3 and 3968 reaches index 15.
constexpr UWORD Q_RANGE_LOW = 128;
constexpr UWORD Q_RANGE_HIGH = 1536;
constexpr UWORD Q_RANGE_NOTCH_HIGH = 896;
constexpr UWORD Q_RANGE_WIDTH_TABLE_HIGH = 3968;
constexpr int RANGE_LENGTH = 5;
constexpr UWORD M_BYPASS_FRONT_END = 0x1003;
constexpr UWORD M_ALLOW_FULL_RANGE = 0x1005;
// First number of the per-band parameters. They lie in seven consecutive runs of one number per
// band, so run and band can be recovered by division and remainder.
constexpr int FIRST_FRONT_END = 0x1006;

// Raises the corner used for the design only. The stored frequency word is untouched, so a
// Butterworth low-pass set to 20 is designed at 40 while front ends still see their own value.
double Lowest40(double f)
{
    return f < LPF_LOWER_FREQ_LIMIT ? LPF_LOWER_FREQ_LIMIT : f;
}

// Reads the integer part of q as an index into Q_TABLE and drops the fraction: a stored word of
// 1408 is 5.5, which gives index 5 and a Q of 1.415. Clamping at both ends keeps the lookup inside
// the bell widths, whatever word was written.
double BellWidth(double q)
{
    int index = int(q);
    if (index < 0)
        index = 0;
    if (index >= cParametricEqIntermediate::BELL_WIDTHS)
        index = cParametricEqIntermediate::BELL_WIDTHS - 1;
    return cParametricEqIntermediate::Q_TABLE[index];
}
} // namespace

// The last four entries lie beyond BELL_WIDTHS, so BellWidth can't return them. They are the
// Butterworth section values, not widths. Inserting a width means raising BELL_WIDTHS too, or the
// clamp will cut off the end of the list.
const double cParametricEqIntermediate::Q_TABLE[BELL_WIDTHS + 4] = {
    0.92,  0.991, 1.073, 1.169, 1.281, 1.415, 1.492, 1.578, 1.673, 1.781,
    1.903, 2.041, 2.145, 2.388, 2.608, 2.872, 3.194, 3.596, 4.319, 4.801,
    5.765, 7.209, 8.653, 11.096, 12.022,
    0.707106781187, 1.0, 1.306562964876, 0.541196100146};

// Reserves 7 numbers per band plus the six block-level ones from 0x1000 to 0x1005. With 4 bands
// that makes 34, ending at 0x1021. The arrays start zeroed and hold no real settings until the
// block's records arrive.
cParametricEqIntermediate::cParametricEqIntermediate(const char* name, UBYTE bands, const char* blockName,
                                                     const char* partnerName, double divisor,
                                                     bool allowFullRange, bool bellWidthTable,
                                                     double rate, double period, ULONG scale)
    : cNetObject(name, UWORD(7 * bands + 6), false, false), mBands(bands), mDivisor(divisor),
      mAllowFullRange(allowFullRange), mBellWidthTable(bellWidthTable), mRate(rate), mPeriod(period),
      mScale(scale)
{
    mGains = new SWORD[bands]();
    mFrequencies = new UWORD[bands]();
    mQs = new UWORD[bands]();
    mTypes = new UBYTE[bands]();
    mBandBypass = new UBYTE[bands]();
    // Order of the runs: gain, frequency, Q, type, band bypass, frequency range, Q range. With 4
    // bands they start at 0x1006, 0x100A, 0x100E, 0x1012, 0x1016, 0x101A and 0x101E. The switches
    // on run in EntrypointMessage and UpdateNewObject depend on this order, so change them
    // together.
    mGainBase = FIRST_FRONT_END;
    mFrequencyBase = UWORD(FIRST_FRONT_END + bands);
    mQBase = UWORD(FIRST_FRONT_END + 2 * bands);
    mTypeBase = UWORD(FIRST_FRONT_END + 3 * bands);
    mBypassBase = UWORD(FIRST_FRONT_END + 4 * bands);
    mFrequencyRangeBase = UWORD(FIRST_FRONT_END + 5 * bands);
    mQRangeBase = UWORD(FIRST_FRONT_END + 6 * bands);
    QueueLinks(blockName, partnerName);
}

cParametricEqIntermediate::~cParametricEqIntermediate()
{
    // Links and registration are ended before the arrays are freed, because the message handlers
    // index those arrays.
    EndBlockLinks(GetName());
    Unregister();
    delete[] mGains;
    delete[] mFrequencies;
    delete[] mQs;
    delete[] mTypes;
    delete[] mBandBypass;
}

// Queues links by object name. Without an own name or a block name nothing is queued. The partner
// is optional, and a null one leaves out just the last three links.
void cParametricEqIntermediate::QueueLinks(const char* blockName, const char* partnerName)
{
    const char* self = GetName();
    if (!self || !blockName)
        return;
    QueueBlockLink(blockName, cParametricEQ::M_EQ_BAND_SET, self, cParametricEQ::M_EQ_BAND_SET, false, false, true);
    QueueBlockLink(blockName, cParametricEQ::M_EQ_ALL_BANDS, self, cParametricEQ::M_EQ_ALL_BANDS, true, false, false);
    QueueBlockLink(blockName, cParametricEQ::M_EQ_BYPASS, self, cParametricEQ::M_EQ_BYPASS, true, false, true);
    if (!partnerName)
        return;
    for (UWORD p : {cParametricEQ::M_EQ_BAND_SET, cParametricEQ::M_EQ_ALL_BANDS, cParametricEQ::M_EQ_BYPASS})
        QueueBlockLink(self, p, partnerName, p, false, false, false);
}

// Designs one active section into c, in the order b0 b1 b2 -a1 -a2 that the record uses. Returns
// false for an unknown type and leaves c unwritten, so the caller must not send it.
bool cParametricEqIntermediate::DesignBand(UBYTE type, UBYTE band, double g, double f, double q,
                                           double d, double t, double fs, bool bellWidthTable,
                                           double (&c)[5])
{
    // Third- and fourth-order filters need two sections, and the band's parity picks which half it
    // supplies. For a 24 dB Butterworth over bands 0 and 1, band 0 gets Q 0.541 and band 1 gets Q
    // 1.307. Both bands must carry the same type, and a type write here changes one band only.
    const bool even = (band & 1) == 0;
    switch (type) {
    case nPEQ::PEQ_BELL:
        cBiquadFunctions::Bell(g, f, bellWidthTable ? BellWidth(q) : q, d, t, c[0], c[1], c[2], c[3], c[4]);
        return true;
    case nPEQ::PEQ_BELL_CONSTANT_Q:
        cBiquadFunctions::ConstantQBell(g, f, q, d, t, c[0], c[1], c[2], c[3], c[4]);
        return true;
    case nPEQ::PEQ_LFSHELF:
        cBiquadFunctions::LFShelf(g, f, d, t, c[0], c[1], c[2], c[3], c[4]);
        return true;
    case nPEQ::PEQ_HFSHELF:
        cBiquadFunctions::HFShelf(g, f, d, t, c[0], c[1], c[2], c[3], c[4]);
        return true;
    case nPEQ::PEQ_LPASS_BUTT_12:
        cBiquadFunctions::LPF(BUTTERWORTH_Q, Lowest40(f), d, t, fs, c[0], c[1], c[2], c[3], c[4]);
        return true;
    case nPEQ::PEQ_LPASS_BUTT_18:
        if (even)
            cBiquadFunctions::LPF(Q_THIRD_ORDER, Lowest40(f), d, t, fs, c[0], c[1], c[2], c[3], c[4]);
        else
            cBiquadFunctions::LPRC(Lowest40(f), d, t, fs, c[0], c[1], c[2], c[3], c[4]);
        return true;
    case nPEQ::PEQ_LPASS_BUTT_24:
        cBiquadFunctions::LPF(even ? Q_FOURTH_ORDER_LOW : Q_FOURTH_ORDER_HIGH, Lowest40(f), d, t, fs, c[0],
                              c[1], c[2], c[3], c[4]);
        return true;
    // A Linkwitz-Riley 12 dB slope is two equal first-order sections in series, so parity plays no
    // part and each band of the pair gets the same design.
    case nPEQ::PEQ_LPASS_LWR_12:
    case nPEQ::PEQ_LPASS_1ST_ORDER:
        cBiquadFunctions::LPRC(f, d, t, fs, c[0], c[1], c[2], c[3], c[4]);
        return true;
    // Two equal Butterworth sections in series form the 24 dB Linkwitz-Riley slope. One band
    // therefore supplies half of it, again without regard to parity.
    case nPEQ::PEQ_LPASS_LWR_24:
        cBiquadFunctions::LPF(BUTTERWORTH_Q, f, d, t, fs, c[0], c[1], c[2], c[3], c[4]);
        return true;
    case nPEQ::PEQ_HPASS_BUTT_12:
    case nPEQ::PEQ_HPASS_LWR_24:
        cBiquadFunctions::HPF(BUTTERWORTH_Q, f, d, t, fs, c[0], c[1], c[2], c[3], c[4]);
        return true;
    case nPEQ::PEQ_HPASS_BUTT_18:
        if (even)
            cBiquadFunctions::HPF(Q_THIRD_ORDER, f, d, t, fs, c[0], c[1], c[2], c[3], c[4]);
        else
            cBiquadFunctions::HPRC(f, d, t, fs, c[0], c[1], c[2], c[3], c[4]);
        return true;
    case nPEQ::PEQ_HPASS_BUTT_24:
        cBiquadFunctions::HPF(even ? Q_FOURTH_ORDER_LOW : Q_FOURTH_ORDER_HIGH, f, d, t, fs, c[0], c[1], c[2],
                              c[3], c[4]);
        return true;
    case nPEQ::PEQ_HPASS_LWR_12:
    case nPEQ::PEQ_HPASS_1ST_ORDER:
        cBiquadFunctions::HPRC(f, d, t, fs, c[0], c[1], c[2], c[3], c[4]);
        return true;
    case nPEQ::PEQ_NOTCH:
        // q holds at most 65535/256, so the width index always fits an int.
        cBiquadFunctions::Notch(f, int(q), d, t, c[0], c[1], c[2], c[3], c[4]);
        return true;
    default:
        return false;
    }
}

// Designs the section for a bypassed band by setting its gain to zero. Bells and shelves keep
// their own shape function. The other known types have no gain to zero, so they are replaced by a
// bell of zero gain.
bool cParametricEqIntermediate::DesignFlatBand(UBYTE type, double f, double q, double d, double t,
                                               bool bellWidthTable, double (&c)[5])
{
    if (type == nPEQ::PEQ_BELL) {
        cBiquadFunctions::Bell(0.0, f, bellWidthTable ? std::trunc(q) : q, d, t, c[0], c[1], c[2], c[3], c[4]);
        return true;
    }
    if (type == nPEQ::PEQ_LFSHELF) {
        cBiquadFunctions::LFShelf(0.0, f, d, t, c[0], c[1], c[2], c[3], c[4]);
        return true;
    }
    if (type == nPEQ::PEQ_HFSHELF) {
        cBiquadFunctions::HFShelf(0.0, f, d, t, c[0], c[1], c[2], c[3], c[4]);
        return true;
    }
    // Relies on PEQ_NOTCH having the highest value among the types. A type numbered above it would
    // be rejected here, and a band of that type could not be bypassed until this test is widened.
    if (type <= nPEQ::PEQ_NOTCH) {
        cBiquadFunctions::Bell(0.0, f, FLAT_SECTION_Q, d, t, c[0], c[1], c[2], c[3], c[4]);
        return true;
    }
    return false;
}

// Rebuilds one band from the stored settings and sends it as a band set record. Gain and Q words
// are divided by 256, so a gain word of 1536 is 6.0 and a Q word of 181 is about 0.707. Callers
// store the new value first, since nothing is passed in but the band number.
void cParametricEqIntermediate::RefreshBand(UBYTE band)
{
    if (band >= mBands)
        return;
    const double g = double(mGains[band]) / 256.0;
    const double q = double(mQs[band]) / 256.0;
    const double f = UWORDToFreq(mFrequencies[band]);
    double c[5];
    // Either bypass flattens the words, which is why a change of the block bypass has to refresh
    // each band and not just set a flag.
    const bool designed = (mBypass || mBandBypass[band])
                              ? DesignFlatBand(mTypes[band], f, q, mDivisor, mPeriod, mBellWidthTable, c)
                              : DesignBand(mTypes[band], band, g, f, q, mDivisor, mPeriod, mRate,
                                           mBellWidthTable, c);
    if (!designed) {
        // The blocks keep the band's previous words.
        TRACE_ERR("Unknown filter type!!");
        return;
    }
    // The offsets are those of the stored record shifted by one for the leading band byte: words
    // at 1, 5, 9, 13 and 17, then gain at 21. The settings go out as stored even when the words
    // are flat, so a bypassed band with gain word 1536 still reports 1536 and can be designed
    // again later.
    PrepareInform(mMessage, mHandle, cParametricEQ::M_EQ_BAND_SET, cParametricEQ::BAND_SET_LENGTH);
    mMessage.SetDataBufferUBYTE(band, 0);
    for (int k = 0; k < 5; ++k)
        mMessage.SetDataBufferSLONG(SaturatingDoubleToCoeffWord(c[k], double(mScale)), 1 + 4 * k);
    mMessage.SetDataBufferSWORD(mGains[band], 21);
    mMessage.SetDataBufferUWORD(mFrequencies[band], 23);
    mMessage.SetDataBufferUWORD(mQs[band], 25);
    mMessage.SetDataBufferUBYTE(mTypes[band], 27);
    mMessage.SetDataBufferUBYTE(mBandBypass[band], 28);
    InformOtherObjects(mMessage);
}

// This helper, its two siblings and RefreshBand all build their message in mMessage. None may be
// called between another's PrepareInform and InformOtherObjects, or the half-built message is
// overwritten.
void cParametricEqIntermediate::InformWord(UWORD method, UWORD value)
{
    PrepareInform(mMessage, mHandle, method, 2);
    mMessage.SetDataBufferUWORD(value, 0);
    InformOtherObjects(mMessage);
}

void cParametricEqIntermediate::InformByte(UWORD method, UBYTE value)
{
    PrepareInform(mMessage, mHandle, method, 1);
    mMessage.SetDataBufferUBYTE(value, 0);
    InformOtherObjects(mMessage);
}

// A range payload is five bytes: low word, high word and a closing zero byte. The range answers in
// UpdateNewObject use the same layout.
void cParametricEqIntermediate::InformRange(UWORD method, UWORD low, UWORD high)
{
    PrepareInform(mMessage, mHandle, method, RANGE_LENGTH);
    mMessage.SetDataBufferUWORD(low, 0);
    mMessage.SetDataBufferUWORD(high, 2);
    mMessage.SetDataBufferUBYTE(0, 4);
    InformOtherObjects(mMessage);
}

void cParametricEqIntermediate::InformQRange(UBYTE band)
{
    const bool notch = mTypes[band] == nPEQ::PEQ_NOTCH;
    InformRange(UWORD(mQRangeBase + band), notch ? 0 : Q_RANGE_LOW, notch ? Q_RANGE_NOTCH_HIGH : Q_RANGE_HIGH);
}

// Writes low and high only when it returns true, so callers must test the result before reading
// them. In table mode the bell range starts at 0, because the integer part is then an index and 0
// is its first valid value.
bool cParametricEqIntermediate::QRangeOf(UBYTE type, UWORD& low, UWORD& high) const
{
    switch (type) {
    case nPEQ::PEQ_LFSHELF:
    case nPEQ::PEQ_HFSHELF:
    case nPEQ::PEQ_LPASS_BUTT_12:
    case nPEQ::PEQ_HPASS_BUTT_12:
        low = Q_RANGE_LOW;
        high = Q_RANGE_HIGH;
        return true;
    case nPEQ::PEQ_BELL:
    case nPEQ::PEQ_BELL_CONSTANT_Q:
        low = mBellWidthTable ? 0 : Q_RANGE_LOW;
        high = mBellWidthTable ? Q_RANGE_WIDTH_TABLE_HIGH : Q_RANGE_HIGH;
        return true;
    case nPEQ::PEQ_NOTCH:
        low = 0;
        high = Q_RANGE_NOTCH_HIGH;
        return true;
    default:
        TRACE_ERR("Unknown filter type!!");
        return false;
    }
}

// Gives the restricted frequency range of a band, in stored frequency words. Three bands use the
// first three rows of the four-band table, and six bands the first six of the eight-band one. An
// unsupported band count yields 0 for both limits. The band must be below mBands, as the row is
// not checked.
void cParametricEqIntermediate::NormalRange(UBYTE band, UWORD& low, UWORD& high) const
{
    low = 0;
    high = 0;
    struct sRange {
        UWORD mLow, mHigh;
    };
    static const sRange ONE[] = {{10699, 41314}};
    static const sRange TWO[] = {{10699, 47406}, {22611, 56622}};
    static const sRange FOUR[] = {{10699, 26007}, {14420, 36707}, {32098, 54709}, {41314, 56622}};
    static const sRange EIGHT[] = {{10699, 30615}, {10699, 30615}, {19915, 39831}, {19915, 39831},
                                   {36707, 56622}, {36707, 56622}, {36707, 56622}, {36707, 56622}};
    const sRange* table = nullptr;
    switch (mBands) {
    case 1: table = ONE; break;
    case 2: table = TWO; break;
    case 3:
    case 4: table = FOUR; break;
    case 6:
    case 8: table = EIGHT; break;
    default: TRACE_ERR("Unknown number of bands"); return;
    }
    low = table[band].mLow;
    high = table[band].mHigh;
}

// Publishes the range of each band. Lifting the restriction leaves the frequencies alone, while
// imposing it pulls stray ones to the nearest limit. With 4 bands, a frequency word of 30000 in
// band 0 becomes 26007, and the same word in band 3 becomes 41314.
void cParametricEqIntermediate::SetAllowFullRange(bool allow)
{
    mAllowFullRange = allow;
    for (UBYTE b = 0; b < mBands; ++b) {
        if (allow) {
            InformRange(UWORD(mFrequencyRangeBase + b), FULL_RANGE_LOW, FULL_RANGE_HIGH);
            continue;
        }
        UWORD low, high;
        NormalRange(b, low, high);
        InformRange(UWORD(mFrequencyRangeBase + b), low, high);
        UWORD f = mFrequencies[b];
        if (f < low)
            f = low;
        if (f > high)
            f = high;
        // Only a frequency that actually moved is announced and redesigned, so bands already
        // within range cause no coefficient traffic.
        if (f != mFrequencies[b]) {
            mFrequencies[b] = f;
            InformWord(UWORD(mFrequencyBase + b), f);
            RefreshBand(b);
        }
    }
}

// Takes over a record from the block. Only fields that differ are announced to front ends. The
// coefficient words are neither kept nor recomputed here, since the record already carries them,
// and they travel on with the relayed message.
void cParametricEqIntermediate::FromBlockBandSet(const cTBNetMessage& message)
{
    const UBYTE b = message.GetDataBufferUBYTE(0);
    if (b >= mBands) {
        TRACE_ERR("%s: band set for band %d of %d dropped", GetName(), int(b), int(mBands));
        return;
    }
    const SWORD gain = message.GetDataBufferSWORD(21);
    if (gain != mGains[b]) {
        mGains[b] = gain;
        InformWord(UWORD(mGainBase + b), GainToUWORD(gain));
    }
    const UWORD frequency = message.GetDataBufferUWORD(23);
    if (frequency != mFrequencies[b]) {
        mFrequencies[b] = frequency;
        InformWord(UWORD(mFrequencyBase + b), frequency);
    }
    const UWORD q = message.GetDataBufferUWORD(25);
    if (q != mQs[b]) {
        mQs[b] = q;
        InformWord(UWORD(mQBase + b), q);
    }
    const UBYTE type = message.GetDataBufferUBYTE(27);
    if (type != mTypes[b]) {
        mTypes[b] = type;
        InformByte(UWORD(mTypeBase + b), type);
    }
    const UBYTE bypass = message.GetDataBufferUBYTE(28);
    if (bypass != mBandBypass[b]) {
        mBandBypass[b] = bypass;
        InformByte(UWORD(mBypassBase + b), bypass);
    }
    InformOtherObjects(message);
}

// Takes over a full set from the block. There is no leading band byte here, so the gain of band b
// is at 28 b + 20, which is 76 for band 2, against 21 in a band set. With 4 bands the block bypass
// follows the records at offset 112.
void cParametricEqIntermediate::FromBlockAllBands(const cTBNetMessage& message)
{
    InformOtherObjects(message);
    const int record = cParametricEQ::BAND_RECORD_LENGTH;
    for (UBYTE b = 0; b < mBands; ++b) {
        mGains[b] = message.GetDataBufferSWORD(record * b + 20);
        mFrequencies[b] = message.GetDataBufferUWORD(record * b + 22);
        mQs[b] = message.GetDataBufferUWORD(record * b + 24);
        mTypes[b] = message.GetDataBufferUBYTE(record * b + 26);
        mBandBypass[b] = message.GetDataBufferUBYTE(record * b + 27);
    }
    mBypass = message.GetDataBufferUBYTE(record * mBands);
    // Announcing waits until the whole set is stored, so no front end is told of a value while
    // later bands still hold old ones. Unlike a band set, unchanged values are sent too.
    for (UBYTE b = 0; b < mBands; ++b) {
        InformByte(UWORD(mTypeBase + b), mTypes[b]);
        InformQRange(b);
        InformWord(UWORD(mGainBase + b), GainToUWORD(mGains[b]));
        InformWord(UWORD(mFrequencyBase + b), mFrequencies[b]);
        InformWord(UWORD(mQBase + b), mQs[b]);
        InformByte(UWORD(mBypassBase + b), mBandBypass[b]);
    }
}

// Handles the block-level numbers in the first switch and the per-band runs by arithmetic after
// it. Payload length is checked before any field is read, and a message that fails is neither
// stored nor relayed.
void cParametricEqIntermediate::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    switch (method) {
    case cParametricEQ::M_EQ_BAND_SET:
        if (PayloadFits(message, cParametricEQ::BAND_SET_LENGTH, GetName()))
            FromBlockBandSet(message);
        return;
    case cParametricEQ::M_EQ_ALL_BANDS:
        if (PayloadFits(message, cParametricEQ::BAND_RECORD_LENGTH * mBands + 1, GetName()))
            FromBlockAllBands(message);
        return;
    case cParametricEQ::M_EQ_BYPASS:
        if (!PayloadFits(message, 1, GetName()))
            return;
        mBypass = message.GetDataBufferUBYTE(0);
        InformByte(M_BYPASS_FRONT_END, mBypass);
        InformOtherObjects(message);
        // Opens the gate for front-end writes. Before this point the arrays may still hold the
        // constructor's zeros, and a design made from them would be sent out over the settings
        // held by the block.
        mSynced = true;
        return;
    case M_BYPASS_FRONT_END:
        if (!mSynced || !PayloadFits(message, 1, GetName()))
            return;
        mBypass = message.GetDataBufferUBYTE(0);
        InformByte(cParametricEQ::M_EQ_BYPASS, mBypass);
        // The block bypass is part of each band's design, so the whole chain is redesigned from
        // the stored settings. That also brings back the real curves when the bypass is released.
        for (UBYTE b = 0; b < mBands; ++b)
            RefreshBand(b);
        InformOtherObjects(message);
        return;
    case M_ALLOW_FULL_RANGE:
        if (!PayloadFits(message, 1, GetName()))
            return;
        // Only a four-band object applies the switch to its own frequencies. The message is
        // relayed for other band counts as well.
        if (mBands == 4)
            SetAllowFullRange(UBYTEToBool(message.GetDataBufferUBYTE(0)));
        else
            TRACE_ERR("Setting Full Freq Range for < 4 band PEQ");
        InformOtherObjects(message);
        return;
    default:
        break;
    }
    // Q ranges are output only, so the accepted numbers stop at mQRangeBase. With zero bands this
    // interval is empty, which also keeps the division below from ever seeing a zero divisor.
    if (method < mGainBase || method >= mQRangeBase) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!mSynced)
        return;
    // With 4 bands, method 0x1010 is 10 past the base: 10 / 4 gives run 2, the Q words, and 10 % 4
    // gives band 2.
    const int run = (method - mGainBase) / mBands;
    const UBYTE b = UBYTE((method - mGainBase) % mBands);
    // Types and band bypasses are single bytes, a frequency range takes five bytes, and gain,
    // frequency and Q are words.
    const int needed = (run == 3 || run == 4) ? 1 : (run == 5 ? RANGE_LENGTH : 2);
    if (!PayloadFits(message, needed, GetName()))
        return;
    InformOtherObjects(message);
    switch (run) {
    case 0: {
        GAIN g = UWORDToGain(message.GetDataBufferUWORD(0));
        // Limits the stored gain on both sides, so neither the design nor the record sent to the
        // block exceeds MAX_BAND_GAIN.
        if (g > MAX_BAND_GAIN)
            g = MAX_BAND_GAIN;
        if (g < -MAX_BAND_GAIN)
            g = -MAX_BAND_GAIN;
        mGains[b] = g;
        RefreshBand(b);
        break;
    }
    case 1:
        mFrequencies[b] = message.GetDataBufferUWORD(0);
        RefreshBand(b);
        break;
    case 2:
        mQs[b] = message.GetDataBufferUWORD(0);
        RefreshBand(b);
        break;
    case 3:
        mTypes[b] = message.GetDataBufferUBYTE(0);
        RefreshBand(b);
        InformQRange(b);
        break;
    case 4:
        mBandBypass[b] = message.GetDataBufferUBYTE(0);
        RefreshBand(b);
        break;
    default: // frequency range: relayed only
        break;
    }
}

// Sends the current value of one parameter to an object that has just linked to it. The reply is
// addressed to that connection and handle with SyscallSendMessage, while the Inform helpers
// address the linked objects in general.
void cParametricEqIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                                UWORD sourceMethod)
{
    auto answerWord = [&](UWORD value) {
        PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, 2);
        mMessage.SetDataBufferUWORD(value, 0);
        SyscallSendMessage(mMessage);
    };
    auto answerByte = [&](UBYTE value) {
        PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, 1);
        mMessage.SetDataBufferUBYTE(value, 0);
        SyscallSendMessage(mMessage);
    };
    auto answerRange = [&](UWORD low, UWORD high) {
        PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, RANGE_LENGTH);
        mMessage.SetDataBufferUWORD(low, 0);
        mMessage.SetDataBufferUWORD(high, 2);
        mMessage.SetDataBufferUBYTE(0, 4);
        SyscallSendMessage(mMessage);
    };
    // A band set describes a single band, so it can't convey the state of the whole chain to a
    // newcomer and is left unanswered.
    if (sourceMethod == cParametricEQ::M_EQ_BAND_SET) {
        TRACE_ERR("M_EQ_BAND_SET - Do not sysnc to this (illogical)");
        return;
    }
    if (sourceMethod == M_BYPASS_FRONT_END) {
        answerByte(mBypass);
        return;
    }
    if (sourceMethod == M_ALLOW_FULL_RANGE) {
        TRACE_ERR("Don't sync to individual channel Full Range PEQ Settings.  Sync to the PEQAttr object");
        return;
    }
    // Here the interval reaches to the end of the Q ranges, one run further than in
    // EntrypointMessage, because ranges can be read although they can't be written. Other numbers,
    // among them the full set and the block bypass, go to the base class.
    if (sourceMethod < mGainBase || sourceMethod >= mQRangeBase + mBands) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    const int run = (sourceMethod - mGainBase) / mBands;
    const UBYTE b = UBYTE((sourceMethod - mGainBase) % mBands);
    switch (run) {
    case 0: answerWord(GainToUWORD(mGains[b])); break;
    case 1: answerWord(mFrequencies[b]); break;
    case 2: answerWord(mQs[b]); break;
    case 3: answerByte(mTypes[b]); break;
    case 4: answerByte(mBandBypass[b]); break;
    case 5: {
        // The full range is the default and is narrowed only while the restriction is on, so a
        // late joiner gets the limits that SetAllowFullRange last published.
        UWORD low = FULL_RANGE_LOW, high = FULL_RANGE_HIGH;
        if (!mAllowFullRange)
            NormalRange(b, low, high);
        answerRange(low, high);
        break;
    }
    default: {
        UWORD low, high;
        // No reply is sent when the band's type has no Q range, since low and high are then unset.
        if (QRangeOf(mTypes[b], low, high))
            answerRange(low, high);
        break;
    }
    }
}
