/*
 * Stands between a graphic EQ unit and the objects that display or follow it, keeping a copy of
 * the unit's settings in memory. Links queued at construction bring the unit's changes in;
 * EntrypointMessage updates the copy and informs the objects linked here, including a partner unit
 * if one is named. A whole graphic is compared with the copy and broken into informs for the
 * parameters that differ. New links to single parameters are answered from the copy, without
 * asking the unit.
 */
#include "cGraphicEqIntermediate.h"

#include "BlockLinks.h"
#include "BlockMessages.h"
#include "Syscall.h"
#include "TBNetTrace.h"

namespace {
constexpr UWORD M_BYPASS = 0x1000;
constexpr UWORD M_GRAPHIC = 0x1001;
constexpr UWORD M_TYPE = 0x1002;
constexpr UWORD M_BAND_COEFFS = 0x1003;
constexpr UWORD M_INVALIDATE = 0x1004;
constexpr UWORD M_BAND = 0x1005;
constexpr UWORD M_FADER = 0x1021;
constexpr UWORD M_LAST = 0x103C;
// The unit's own numbers. Here 0x1004 is the invalidate notice, which moves the band and fader
// ranges up by one: the fader of band 5 is 0x1025 in the unit and 0x1026 here.
constexpr UWORD UNIT_BAND = 0x1004;
constexpr UWORD UNIT_FADER = 0x1020;
constexpr int GRAPHIC_LENGTH = 2 + 22 * GEQ_BANDS;
} // namespace

cGraphicEqIntermediate::cGraphicEqIntermediate(const char* name, const char* unitName, const char* partnerName)
    : cNetObject(name, 61, false, false)
{
    // The copy starts flat, so the first graphic received is compared with defined values.
    for (int b = 0; b < GEQ_BANDS; ++b) {
        mFaders[b] = 0x8000;
        nGraphicEQ::BandWords(UBYTE(b), GEQ_BELL_CONST_Q, 0.0f, mCoeffs[b]);
    }
    CreateAssignments(unitName, partnerName);
}

cGraphicEqIntermediate::~cGraphicEqIntermediate()
{
    EndBlockLinks(GetName());
    Unregister();
}

void cGraphicEqIntermediate::CreateAssignments(const char* unit, const char* partner)
{
    const char* self = GetName();
    if (!self || !unit)
        return;
    for (int b = 0; b < GEQ_BANDS; ++b)
        QueueBlockLink(unit, UWORD(UNIT_FADER + b), self, UWORD(M_FADER + b), false, false, true);
    QueueBlockLink(unit, M_BYPASS, self, M_BYPASS, false, false, true);
    QueueBlockLink(unit, M_TYPE, self, M_TYPE, false, false, true);
    QueueBlockLink(unit, M_BAND_COEFFS, self, M_BAND_COEFFS, false, false, false);
    // The partner gets no link for single faders or shared coefficients. The 22-byte band message
    // holds both fader and words, and a unit stores those without designing them again.
    if (partner) {
        for (int b = 0; b < GEQ_BANDS; ++b)
            QueueBlockLink(unit, UWORD(UNIT_BAND + b), self, UWORD(M_BAND + b), false, false, false);
        for (int b = 0; b < GEQ_BANDS; ++b)
            QueueBlockLink(self, UWORD(M_BAND + b), partner, UWORD(UNIT_BAND + b), false, false, false);
        QueueBlockLink(self, M_BYPASS, partner, M_BYPASS, false, false, false);
        QueueBlockLink(self, M_TYPE, partner, M_TYPE, false, false, false);
        QueueBlockLink(self, M_GRAPHIC, partner, M_GRAPHIC, false, false, false);
    }
    // The unit can answer this link with its whole graphic, which EntrypointMessage passes on to
    // the partner, so the partner's link is queued first.
    QueueBlockLink(unit, M_GRAPHIC, self, M_GRAPHIC, true, false, false);
}

// Unlike PrepareInform with this object's handle, this keeps the connection and source of the
// message that caused the change. A length of 2 sends the value as a word; otherwise its low byte
// is sent.
void cGraphicEqIntermediate::InformFrom(const cTBNetMessage& from, UWORD method, UWORD value, int length)
{
    mMessage.SetLength(UWORD(length));
    mMessage.mConnectionId = from.mConnectionId;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = from.mSource;
    mMessage.mMethod = method;
    if (length == 2)
        mMessage.SetDataBufferUWORD(value, 0);
    else
        mMessage.SetDataBufferUBYTE(UBYTE(value), 0);
    InformOtherObjects(mMessage);
}

// The zero byte is only a filler; the arrival of the message is the news.
void cGraphicEqIntermediate::SendGraphInvalidate()
{
    PrepareInform(mMessage, mHandle, M_INVALIDATE, 1);
    mMessage.SetDataBufferUBYTE(0, 0);
    InformOtherObjects(mMessage);
}

// Fills the payload from the copy, so the copy must be updated first. The caller sets the
// addressing before and sends after.
void cGraphicEqIntermediate::SendGraphData(int b)
{
    mMessage.SetLength(21);
    mMessage.SetDataBufferUBYTE(UBYTE(b), 0);
    for (int k = 0; k < 5; ++k)
        mMessage.SetDataBufferULONG(mCoeffs[b][k], 1 + 4 * k);
}

void cGraphicEqIntermediate::GraphicSet(const cTBNetMessage& m)
{
    bool graph = false;
    for (int b = 0; b < GEQ_BANDS; ++b) {
        const int o = 2 + 22 * b;
        const UWORD fader = m.GetDataBufferUWORD(o);
        if (fader != mFaders[b]) {
            mFaders[b] = fader;
            InformFrom(m, UWORD(M_FADER + b), fader, 2);
        }
        bool words = false;
        for (int k = 0; k < 5; ++k)
            words |= m.GetDataBufferULONG(o + 2 + 4 * k) != mCoeffs[b][k];
        if (words) {
            // The copy has to be written before SendGraphData, which reads it.
            for (int k = 0; k < 5; ++k)
                mCoeffs[b][k] = m.GetDataBufferULONG(o + 2 + 4 * k);
            PrepareInform(mMessage, mHandle, M_BAND_COEFFS, 21);
            SendGraphData(b);
            InformOtherObjects(mMessage);
            graph = true;
        }
    }
    const UBYTE bypassed = m.GetDataBufferUBYTE(0);
    if (bypassed != mBypassed) {
        mBypassed = bypassed;
        InformFrom(m, M_BYPASS, bypassed, 1);
        graph = true;
    }
    const UBYTE type = m.GetDataBufferUBYTE(1);
    if (type != mType) {
        mType = type;
        InformFrom(m, M_TYPE, type, 1);
    }
    // One notice covers all changed bands and the bypass; a change of fader or type alone sends
    // none.
    if (graph)
        SendGraphInvalidate();
}

void cGraphicEqIntermediate::NewBandCoeffData(cTBNetMessage& m)
{
    const UBYTE b = m.GetDataBufferUBYTE(0);
    // The band comes from the message and indexes the copy, so 28 and above are refused.
    if (b >= GEQ_BANDS) {
        TRACE_ERR("%s: band %d refused", GetName(), int(b));
        return;
    }
    bool differs = false;
    for (int k = 0; k < 5; ++k)
        differs |= m.GetDataBufferULONG(1 + 4 * k) != mCoeffs[b][k];
    // Words already known, for instance from a whole graphic handled earlier, are not informed
    // again.
    if (!differs)
        return;
    for (int k = 0; k < 5; ++k)
        mCoeffs[b][k] = m.GetDataBufferULONG(1 + 4 * k);
    InformOtherObjects(m);
    SendGraphInvalidate();
}

void cGraphicEqIntermediate::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method == M_BYPASS || method == M_TYPE) {
        if (!PayloadFits(message, 1, GetName()))
            return;
        (method == M_BYPASS ? mBypassed : mType) = message.GetDataBufferUBYTE(0);
        InformOtherObjects(message);
    } else if (method == M_GRAPHIC) {
        if (!PayloadFits(message, GRAPHIC_LENGTH, GetName()))
            return;
        GraphicSet(message);
        // The separate informs from GraphicSet serve links to single parameters; the full message
        // still goes on for those linked to the whole graphic.
        InformOtherObjects(message);
    } else if (method == M_BAND_COEFFS) {
        if (PayloadFits(message, 21, GetName()))
            NewBandCoeffData(message);
    } else if (method >= M_BAND && method < M_FADER) {
        // Passed on without touching the copy, which takes its words from the shared coefficient
        // message that the unit sends as well.
        if (PayloadFits(message, 22, GetName()))
            InformOtherObjects(message);
    } else if (method >= M_FADER && method <= M_LAST) {
        if (!PayloadFits(message, 2, GetName()))
            return;
        mFaders[method - M_FADER] = message.GetDataBufferUWORD(0);
        InformOtherObjects(message);
    } else {
        cNetObject::EntrypointMessage(message);
    }
}

void cGraphicEqIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                             UWORD sourceMethod)
{
    const UWORD p = sourceMethod;
    if (p == M_BAND_COEFFS) {
        // One message holds one band, so a new link receives 28 answers in band order.
        for (int b = 0; b < GEQ_BANDS; ++b) {
            PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, 21);
            SendGraphData(b);
            SyscallSendMessage(mMessage);
        }
        return;
    }
    if (p == M_BYPASS || p == M_TYPE || p == M_INVALIDATE) {
        PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, 1);
        // The invalidate method has no stored value and is answered with 0.
        mMessage.SetDataBufferUBYTE(p == M_BYPASS ? mBypassed : p == M_TYPE ? mType : 0, 0);
        SyscallSendMessage(mMessage);
        return;
    }
    if (p >= M_FADER && p <= M_LAST) {
        PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, 2);
        mMessage.SetDataBufferUWORD(mFaders[p - M_FADER], 0);
        SyscallSendMessage(mMessage);
        return;
    }
    cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
