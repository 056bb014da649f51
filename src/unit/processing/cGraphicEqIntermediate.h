#pragma once
// Front end of a graphic EQ for the application ("GEQ, Zone Channel %02d -
// Intermediate", "GEQ, XOver %02d Way %02d - Intermediate"): caches faders,
// band words, bypass and type, spreads the unit's whole-graphic messages
// over per-parameter informs, announces graph invalidates (0x1004, one byte
// 0), and carries the left-hand unit's designed bands to the right-hand
// unit of a stereo pair. The unit's map shifted by one from 0x1004: 0x1005
// + b band fader and words, 0x1021 + b band fader. Syscall thread only.

#include "GraphicEQConsts.h"
#include "cNetObject.h"

class cGraphicEqIntermediate : public cNetObject
{
public:
    cGraphicEqIntermediate(const char* name, const char* unitName, const char* partnerName);
    ~cGraphicEqIntermediate() override;

    void CreateAssignments(const char* unitName, const char* partnerName);
    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    UWORD GetFader(int band) const { return mFaders[band % GEQ_BANDS]; }
    UBYTE GetType() const { return mType; }

private:
    void GraphicSet(const cTBNetMessage& message);
    void NewBandCoeffData(cTBNetMessage& message);
    void SendGraphInvalidate();
    void SendGraphData(int band);
    void InformFrom(const cTBNetMessage& from, UWORD method, UWORD value, int length);

    UWORD mFaders[GEQ_BANDS];
    ULONG mCoeffs[GEQ_BANDS][5];
    UBYTE mBypassed = 0;
    UBYTE mType = 0;
    cTBNetMessage mMessage;
};
