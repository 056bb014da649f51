/*
 * Translates between crossover points, with a frequency and two filter types, and band sets for
 * the parametric EQ blocks of a zone's ways. The constructor queues the links to those blocks.
 * Their all-bands messages fill the stored types and frequencies through TakeWay, while
 * application changes go the other way through RefreshPoint and RefreshBand. Bypass sends flat
 * sections but keeps the stored types and frequencies. Outgoing messages are built in the one
 * mMessage, so each must be sent before the next is prepared.
 */
#include "cXOverIntermediate.h"

#include "BlockLinks.h"
#include "BlockMessages.h"
#include "CoefficientWords.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cBiquadFunctions.h"
#include "cParametricEQ.h"
#include "nPEQ.h"

#include <cstdio>

namespace {
constexpr UWORD M_WAY0_BYPASS = 0x1002;
// The ranges follow each other without gaps: four band-set parameters, four for all bands, six
// types, three frequencies, then the bypass. EntrypointMessage uses the start of one range as the
// end of the one before, so a base cannot move alone.
constexpr UWORD M_BAND_SET_BASE = 0x1003;
constexpr UWORD M_ALL_BANDS_BASE = 0x1007;
constexpr UWORD M_TYPE_BASE = 0x100B;
constexpr UWORD M_FREQUENCY_BASE = 0x1011;
constexpr UWORD M_BYPASS = 0x1014;
constexpr UWORD FREQ_400_HZ = 30615;
constexpr double FLAT_FREQUENCY = 1000.0;
constexpr double Q_THIRD_ORDER = 1.0;
// The two fourth-order values are the Qs of the two second-order sections that together make a
// fourth-order Butterworth filter; neither section gives that response alone.
constexpr double Q_FOURTH_ORDER_LOW = 0.541196100146;
constexpr double Q_FOURTH_ORDER_HIGH = 1.306562964876;
constexpr double DIVISOR = 1.0;

void WayBlockName(char (&out)[64], int zone, int way, int ways)
{
    // The way's mix channel is "XOver Zone %02d Way %02d - %02d".
    std::snprintf(out, sizeof out, "Parametric EQ, XOver Zone %02d Way %02d - %02d", zone, way, ways);
}
} // namespace

cXOverIntermediate::cXOverIntermediate(const char* name, UBYTE zone, UBYTE ways, bool stereoLinked)
    : cNetObject(name, 21, false, false), mZone(zone), mWays(ways)
{
    for (UWORD& f : mFrequencies)
        f = FREQ_400_HZ;
    for (UBYTE& t : mTypes)
        t = nPEQ::PEQ_LPASS_LWR_24;
    const char* self = GetName();
    if (!self)
        return;
    // A way's block goes with the next crossover change: when two changes
    // follow each other, a link queued for the first may find its block
    // already gone, and must not hold up the links behind it.
    for (int w = 0; w < ways && w < 4; ++w) {
        char block[64];
        // Names count zones and ways from 1 while the members count from 0: zone 0, way 0 of 2
        // becomes "Zone 01 Way 01 - 02".
        WayBlockName(block, zone + 1, w + 1, ways);
        QueueBlockLink(block, cParametricEQ::M_EQ_BAND_SET, self, UWORD(M_BAND_SET_BASE + w), false, false, true);
        QueueBlockLink(block, cParametricEQ::M_EQ_ALL_BANDS, self, UWORD(M_ALL_BANDS_BASE + w), true, false, true);
        if (w == 0)
            QueueBlockLink(block, cParametricEQ::M_EQ_BYPASS, self, M_WAY0_BYPASS, true, false, true);
        // For a linked pair the same band sets and bypass also drive the blocks of the next zone,
        // hence zone + 2 in a name that counts from 1. No all-bands link is queued from the
        // partner, so the state is learnt from this zone's blocks.
        if (stereoLinked) {
            char partner[64];
            WayBlockName(partner, zone + 2, w + 1, ways);
            QueueBlockLink(self, UWORD(M_BAND_SET_BASE + w), partner, cParametricEQ::M_EQ_BAND_SET,
                           false, false, false);
            if (w == 0)
                QueueBlockLink(self, M_WAY0_BYPASS, partner, cParametricEQ::M_EQ_BYPASS, false, false, false);
        }
    }
}

cXOverIntermediate::~cXOverIntermediate()
{
    EndBlockLinks(GetName());
    Unregister();
}

void cXOverIntermediate::InformByte(UWORD method, UBYTE value)
{
    PrepareInform(mMessage, mHandle, method, 1);
    mMessage.SetDataBufferUBYTE(value, 0);
    InformOtherObjects(mMessage);
}

// Learns crossover state from one way's band records. Band 6 supplies the frequency and low-pass
// type of the point above the way, band 0 the high-pass type of the point below. In a four-way
// zone, way 0 fills point 0 and mTypes[0], while way 3 fills only mTypes[5].
void cXOverIntermediate::TakeWay(UBYTE way, const cTBNetMessage& message)
{
    const int record = cParametricEQ::BAND_RECORD_LENGTH;
    if (way + 1 < mWays) {
        // A point's frequency is taken from its low-pass side alone; the way above adds just its
        // type. Within a record the frequency is at byte 22 and the type at 26, one less than in a
        // band set, which starts with the band number.
        mFrequencies[way] = message.GetDataBufferUWORD(record * 6 + 22);
        mTypes[2 * way] = message.GetDataBufferUBYTE(record * 6 + 26);
    }
    if (way >= 1 && way <= POINTS)
        mTypes[2 * way - 1] = message.GetDataBufferUBYTE(26);
    // Sends all types and frequencies, including those this way did not change.
    for (int i = 0; i < 2 * POINTS; ++i)
        InformByte(UWORD(M_TYPE_BASE + i), mTypes[i]);
    for (int k = 0; k < POINTS; ++k) {
        PrepareInform(mMessage, mHandle, UWORD(M_FREQUENCY_BASE + k), 2);
        mMessage.SetDataBufferUWORD(mFrequencies[k], 0);
        InformOtherObjects(mMessage);
    }
}

// Computes one biquad section of a crossover filter and sends it as a band set to the way's block.
// A filter takes two neighbouring bands, and the parity of the band number tells which of its two
// sections this is.
void cXOverIntermediate::RefreshBand(UBYTE way, int filter, int point, UBYTE band)
{
    double c[5];
    const UBYTE type = mTypes[filter];
    const double f = UWORDToFreq(mFrequencies[point]);
    const double t = BLOCK_SAMPLE_PERIOD;
    const double fs = BLOCK_SAMPLE_RATE;
    const bool even = (band & 1) == 0;
    const bool lower = type >= nPEQ::PEQ_LPASS_BUTT_12 && type <= nPEQ::PEQ_LPASS_1ST_ORDER;
    const bool higher = type >= nPEQ::PEQ_HPASS_BUTT_12 && type <= nPEQ::PEQ_HPASS_1ST_ORDER;
    // An unknown type is refused only while the crossover is active. Under bypass the section
    // becomes flat whatever the type, so the check does not apply.
    if (!mBypass && !lower && !higher) {
        // No section no design fills is ever sent: the band keeps its words.
        TRACE_ERR("%s - Invalid filter type!! BandNumber = %d, SelectSwitch = %d", GetName(), int(band),
                  int(type));
        return;
    }
    // Low-pass types 4 to 9 and high-pass types 10 to 15 both map to 0 to 5, so one switch serves
    // both. Type 14, for example, gives 4: two equal second-order sections with the Butterworth Q,
    // which make a 24 dB Linkwitz-Riley filter. Slopes that need a single section leave the odd
    // band flat.
    const int slope = lower ? type - nPEQ::PEQ_LPASS_BUTT_12 : type - nPEQ::PEQ_HPASS_BUTT_12;
    enum { FLAT, SECOND, FIRST } kind = FLAT;
    double q = BUTTERWORTH_Q;
    switch (slope) {
    case 0: kind = even ? SECOND : FLAT; break;
    case 1: kind = even ? SECOND : FIRST; q = Q_THIRD_ORDER; break;
    case 2: kind = SECOND; q = even ? Q_FOURTH_ORDER_LOW : Q_FOURTH_ORDER_HIGH; break;
    case 3: kind = FIRST; break;
    case 4: kind = SECOND; break;
    default: kind = even ? FIRST : FLAT; break;
    }
    if (mBypass)
        kind = FLAT;
    // A bell with 0 dB gain passes the signal unchanged, so its frequency has no effect on the
    // result.
    if (kind == FLAT)
        cBiquadFunctions::Bell(0.0, FLAT_FREQUENCY, FLAT_SECTION_Q, DIVISOR, t, c[0], c[1], c[2], c[3], c[4]);
    else if (kind == SECOND && lower)
        cBiquadFunctions::LPF(q, f, DIVISOR, t, fs, c[0], c[1], c[2], c[3], c[4]);
    else if (kind == SECOND)
        cBiquadFunctions::HPF(q, f, DIVISOR, t, fs, c[0], c[1], c[2], c[3], c[4]);
    else if (lower)
        cBiquadFunctions::LPRC(f, DIVISOR, t, fs, c[0], c[1], c[2], c[3], c[4]);
    else
        cBiquadFunctions::HPRC(f, DIVISOR, t, fs, c[0], c[1], c[2], c[3], c[4]);

    PrepareInform(mMessage, mHandle, UWORD(M_BAND_SET_BASE + way), cParametricEQ::BAND_SET_LENGTH);
    mMessage.SetDataBufferUBYTE(band, 0);
    // Five four-byte coefficients fill bytes 1 to 20, right up to the field at 21.
    for (int k = 0; k < 5; ++k)
        mMessage.SetDataBufferSLONG(SaturatingDoubleToCoeffWord(c[k], double(COEFF_SCALE_S3_28)), 1 + 4 * k);
    mMessage.SetDataBufferSWORD(0, 21);
    // The stored frequency and type go along even with a flat section, so the block is still told
    // the selected filter during bypass.
    mMessage.SetDataBufferUWORD(mFrequencies[point], 23);
    mMessage.SetDataBufferUWORD(512, 25);
    mMessage.SetDataBufferUBYTE(type, 27);
    mMessage.SetDataBufferUBYTE(0, 28);
    InformOtherObjects(mMessage);
}

// Re-sends the chosen sides of one point. Point 1 writes its low-pass from mTypes[2] to bands 6
// and 7 of way 1, and its high-pass from mTypes[3] to bands 0 and 1 of way 2.
void cXOverIntermediate::RefreshPoint(int point, bool lower, bool higher)
{
    if (point < 0 || point >= POINTS) {
        TRACE_ERR("FreqNumber out of range - %d", point);
        return;
    }
    if (lower) {
        RefreshBand(UBYTE(point), 2 * point, point, 6);
        RefreshBand(UBYTE(point), 2 * point, point, 7);
    }
    if (higher) {
        RefreshBand(UBYTE(point + 1), 2 * point + 1, point, 0);
        RefreshBand(UBYTE(point + 1), 2 * point + 1, point, 1);
    }
}

void cXOverIntermediate::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method == M_WAY0_BYPASS) {
        if (!PayloadFits(message, 1, GetName()))
            return;
        // The block has already changed its bypass, so this only updates the state and tells the
        // application; no bands are sent.
        mBypass = UBYTEToBool(message.GetDataBufferUBYTE(0));
        InformByte(M_BYPASS, BoolToUBYTE(mBypass));
        return;
    }
    if (method >= M_BAND_SET_BASE && method < M_ALL_BANDS_BASE) {
        TRACE_ERR("NYI!");
        InformOtherObjects(message);
        return;
    }
    if (method >= M_ALL_BANDS_BASE && method < M_TYPE_BASE) {
        // Requires all eight records, which covers the offsets TakeWay reads in bands 0 and 6.
        if (!PayloadFits(message, cParametricEQ::BAND_RECORD_LENGTH * 8 + 1, GetName()))
            return;
        InformOtherObjects(message);
        TakeWay(UBYTE(method - M_ALL_BANDS_BASE), message);
        return;
    }
    if (method >= M_TYPE_BASE && method < M_FREQUENCY_BASE) {
        if (!PayloadFits(message, 1, GetName()))
            return;
        // Even indexes are low-pass types and odd ones high-pass. Method 0x100E gives filter 3,
        // the high-pass of point 1, so only that side's two bands are sent again.
        const int filter = method - M_TYPE_BASE;
        mTypes[filter] = message.GetDataBufferUBYTE(0);
        const bool lower = (filter & 1) == 0;
        RefreshPoint(filter / 2, lower, !lower);
        InformOtherObjects(message);
        return;
    }
    if (method >= M_FREQUENCY_BASE && method < M_BYPASS) {
        if (!PayloadFits(message, 2, GetName()))
            return;
        const int point = method - M_FREQUENCY_BASE;
        mFrequencies[point] = message.GetDataBufferUWORD(0);
        // Both sides of a point share its frequency, so one change sends four band sets.
        RefreshPoint(point, true, true);
        InformOtherObjects(message);
        return;
    }
    if (method == M_BYPASS) {
        if (!PayloadFits(message, 1, GetName()))
            return;
        // The flag must be set before the refresh, because RefreshBand reads it to choose between
        // flat and filter sections.
        mBypass = message.GetDataBufferUBYTE(0) != 0;
        InformByte(M_WAY0_BYPASS, BoolToUBYTE(mBypass));
        // A zone has one point fewer than it has ways: two ways refresh point 0 alone.
        for (int k = 0; k + 1 < mWays && k < POINTS; ++k)
            RefreshPoint(k, true, true);
        InformOtherObjects(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cXOverIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                         UWORD sourceMethod)
{
    // Types, frequencies and bypass are answered from the stored state, with two bytes for a
    // frequency and one for the others. Requests for the block-side parameters go to the base
    // class.
    if (sourceMethod >= M_TYPE_BASE && sourceMethod <= M_BYPASS) {
        const bool word = sourceMethod >= M_FREQUENCY_BASE && sourceMethod < M_BYPASS;
        PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, word ? 2 : 1);
        if (word)
            mMessage.SetDataBufferUWORD(mFrequencies[sourceMethod - M_FREQUENCY_BASE], 0);
        else if (sourceMethod == M_BYPASS)
            mMessage.SetDataBufferUBYTE(BoolToUBYTE(mBypass), 0);
        else
            mMessage.SetDataBufferUBYTE(mTypes[sourceMethod - M_TYPE_BASE], 0);
        SyscallSendMessage(mMessage);
        return;
    }
    cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
