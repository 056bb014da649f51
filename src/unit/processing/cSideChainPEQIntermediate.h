#pragma once
// Front end of a gate's key filter ("SCF Gate, Input Channel %02d -
// Intermediate"): the block's band records and settings blobs become one
// parameter per field for the application, the application's single-field
// changes go to the block, and the block's records and blobs go on to the
// right-hand block of a stereo pair, which takes the left block's words as
// they are. Same parameter map as the filter's net object. Syscall thread
// only.

#include "cNetObject.h"

class cSideChainPEQIntermediate : public cNetObject
{
public:
    cSideChainPEQIntermediate(const char* name, UBYTE bands, const char* blockName, const char* partnerName);
    ~cSideChainPEQIntermediate() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void CreateAssignments(const char* blockName, const char* partnerName);

private:
    void SetParametric(const cTBNetMessage& message);
    void SetBandData(UBYTE band, const cTBNetMessage& message, int offset, const cTBNetMessage& sender);
    // Informs one field to everybody but sender.
    void InformField(UWORD method, UWORD value, int length, const cTBNetMessage& sender);
    UWORD FieldValue(UWORD method, int& length) const;

    UBYTE mBands;
    UWORD mBases[7];
    bool mBypassed = false;
    bool mBandPass = false;
    UWORD mBandPassFrequency = 26007;
    SWORD* mGains;
    UWORD* mFrequencies;
    UWORD* mWidths;
    ULONG* mTypes;
    UBYTE* mQTypes;
    UBYTE* mBandBypass;
    cTBNetMessage mMessage;
};
