#pragma once
// Front end of a compressor for the application ("Compressor Input Channel
// %02d - Intermediate", "Compressor, Zone Channel %02d - Intermediate"):
// caches the compressor's parameters in wire form, splits the key filter's
// settings blobs and band records into one parameter per field, and carries
// changes made through it, or on its compressor, to the right-hand
// compressor of a stereo pair. Same parameter map as the compressor; it
// checks no values, so a type the compressors refuse is still cached.
// Syscall thread only (the constructor only queues link commands).

#include "cNetObject.h"

class cCompressorIntermediate : public cNetObject
{
public:
    static constexpr UBYTE BANDS = 2;

    cCompressorIntermediate(const char* name, const char* compressorName, const char* partnerName);
    ~cCompressorIntermediate() override;

    void CreateAssignments(const char* compressorName, const char* partnerName);
    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

private:
    void SetSideChainParametric(const cTBNetMessage& message);
    void SetSideChainBandData(UBYTE band, const cTBNetMessage& message, int offset);
    // Stores a side-chain field parameter's wire value; false when it was
    // already cached.
    bool StoreField(UWORD parameter, UWORD value);
    // The cached wire value of a field parameter and its length (1 or 2).
    UWORD FieldValue(UWORD parameter, int& length) const;
    // Informs one field to every subscriber but the sender of from.
    void InformField(UWORD parameter, const cTBNetMessage& from);

    // 0x1000 .. 0x1022 in wire form (0x1005 unused); the type is kept
    // whole as received.
    UWORD mValues[0x23] = {};
    ULONG mType = 1;
    bool mBypassed = false;
    bool mBandPass = false;
    UWORD mBandPassFrequency = 26007; // 200 Hz
    SWORD* mGains;
    UWORD* mFrequencies;
    UWORD* mWidths;
    ULONG* mTypes;
    UBYTE* mQTypes;
    bool* mBandBypass;
    cTBNetMessage mMessage;
};
