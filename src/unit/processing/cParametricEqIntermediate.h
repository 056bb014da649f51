#pragma once
// The front end of a parametric EQ block (and, for a stereo pair, of its
// partner): every band as separate gain, frequency, Q, type and bypass
// parameters for the application. Each front-end change designs the band,
// converts it to coefficient words and sends a band set to the block(s).
//
// Parameters (N bands): 0x1000 band set, 0x1001 all bands, 0x1002 block
// bypass (to and from the blocks), 0x1003 block bypass (front end), 0x1005
// allow full frequency range, then from 0x1006 in runs of N: gain word,
// frequency word, Q word, type, band bypass, frequency range, Q range
// (ranges are 5 bytes: minimum, maximum, 0).
//
// Front-end writes are ignored until the block has sent its bypass (the
// answer to the sync link). Syscall thread only.

#include "cNetObject.h"

class cParametricEqIntermediate : public cNetObject
{
public:
    static constexpr SWORD MAX_BAND_GAIN = 3840; // +-15 dB
    static constexpr UWORD FULL_RANGE_LOW = 10699;  // 20 Hz
    static constexpr UWORD FULL_RANGE_HIGH = 56622; // 20 kHz
    static constexpr int BELL_WIDTHS = 25;
    // Bell widths (Q by index 0-24), then the pass-filter section Qs.
    static const double Q_TABLE[BELL_WIDTHS + 4];

    cParametricEqIntermediate(const char* name, UBYTE bands, const char* blockName,
                              const char* partnerName, double divisor, bool allowFullRange,
                              bool bellWidthTable, double rate, double period, ULONG scale);
    ~cParametricEqIntermediate() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    // The section of one band as the front end describes it: results
    // b0 b1 b2 -a1 -a2. False (nothing filled) for a type without design.
    static bool DesignBand(UBYTE type, UBYTE band, double gainDb, double frequency, double q,
                           double divisor, double period, double rate, bool bellWidthTable,
                           double (&c)[5]);
    static bool DesignFlatBand(UBYTE type, double frequency, double q, double divisor, double period,
                               bool bellWidthTable, double (&c)[5]);

    bool IsSynced() const { return mSynced; }
    UWORD GainBase() const { return mGainBase; }
    UWORD FrequencyBase() const { return mFrequencyBase; }
    UWORD QBase() const { return mQBase; }
    UWORD TypeBase() const { return mTypeBase; }
    UWORD BypassBase() const { return mBypassBase; }
    UWORD FrequencyRangeBase() const { return mFrequencyRangeBase; }
    UWORD QRangeBase() const { return mQRangeBase; }
    SWORD GetGain(UBYTE band) const { return mGains[band]; }

    // Designs band b from the front end and sends its band set.
    void RefreshBand(UBYTE band);

private:
    void FromBlockBandSet(const cTBNetMessage& message);
    void FromBlockAllBands(const cTBNetMessage& message);
    void SetAllowFullRange(bool allow);
    void NormalRange(UBYTE band, UWORD& low, UWORD& high) const;
    void InformWord(UWORD method, UWORD value);
    void InformByte(UWORD method, UBYTE value);
    void InformRange(UWORD method, UWORD low, UWORD high);
    void InformQRange(UBYTE band);
    bool QRangeOf(UBYTE type, UWORD& low, UWORD& high) const;
    void QueueLinks(const char* blockName, const char* partnerName);

    UBYTE mBands;
    double mDivisor;
    bool mAllowFullRange;
    bool mBellWidthTable;
    SWORD* mGains;
    UWORD* mFrequencies;
    UWORD* mQs;
    UBYTE* mTypes;
    UBYTE* mBandBypass;
    UBYTE mBypass = 0;
    double mRate;
    double mPeriod;
    ULONG mScale;
    bool mSynced = false;
    UWORD mGainBase;
    UWORD mFrequencyBase;
    UWORD mQBase;
    UWORD mTypeBase;
    UWORD mFrequencyRangeBase;
    UWORD mQRangeBase;
    UWORD mBypassBase;
    cTBNetMessage mMessage;
};
