#pragma once
// The key filter of a gate or compressor detector: a chain of n biquad
// sections (two in every use). Normally a high-pass and a low-pass band; in
// band-pass mode the same band-pass section in every position. When the
// band-pass becomes audible a 12 kHz band-pass is sent first and the set
// frequency follows on the third owner tick, so the detector never sees a
// sudden narrow section at a low frequency.
//
// Persistent claims, in order (n bands): begin sentinel (2), bypassed (1),
// band-pass enabled (1), band-pass frequency word (2), gains (2n),
// frequency words (2n), width indices (2n), types (4n), Q types (n),
// band bypasses (n), coefficient words b0 b1 b2 -a1 -a2 (20n), explicit-Q
// flags (n), explicit Q values (8n), end sentinel (2).
//
// Not a net object: its owner (the gate's key filter object, a compressor)
// builds blobs from the persistent fields and calls it on the syscall thread.

#include "TBNetTypes.h"
#include "nPEQ.h"

class cNonVolatileStorageManager;

// Receiver of a band's five coefficient words, b0 b1 b2 -a1 -a2.
class cSideChainDriverInterface
{
public:
    virtual void UpdateCoefficients(UBYTE band, ULONG w0, ULONG w1, ULONG w2, ULONG w3, ULONG w4) = 0;

protected:
    ~cSideChainDriverInterface() = default;
};

class cSideChainPEQUnit
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 17233;
    static constexpr UWORD SENTINEL_END = 64114;
    static constexpr int TRANSITION_DELAY_IN_MS = 40;
    static constexpr UWORD NUMBER_OF_FRAMES_FOR_TEMP_TRANSITION = 2;
    static constexpr double LPF_LOWER_FREQ_LIMIT = 40.0;
    static constexpr double BAND_PASS_Q = 2.9;
    static constexpr double CONTOUR_GAIN_DB = -9.0;
    static constexpr UWORD TRANSITION_FREQUENCY_WORD = 53226; // 12 kHz
    static constexpr UWORD DEFAULT_BAND_PASS_FREQUENCY = 26007; // 200 Hz
    static constexpr UWORD DEFAULT_WIDTH_INDEX = 3328;
    static constexpr int WIDTHS = 25;
    static const double WIDTH_TABLE[WIDTHS];

    cSideChainPEQUnit(UBYTE bands, cSideChainDriverInterface* driver, cNonVolatileStorageManager& storage,
                      double divisor, double period, double rate, ULONG scale, bool reset);
    virtual ~cSideChainPEQUnit();

    void LoadDefaults();
    // False when the band's type has no design: its words stay as they are.
    bool RefreshBand(UBYTE band, bool defaultQ);
    void SendAllCoefsToDriver();
    void SendBandCoeffsToDriver(UBYTE band);
    void TypeChangeTransition();
    void SetTransitionChange(bool on);

    bool SetBypassed(bool bypassed);
    bool SetBandPass(bool enabled);
    bool SetBandPassFreq(UWORD frequency);
    bool PartialSetParametricData(bool bypassed, bool bandPass, UWORD frequency);
    bool CompleteParametricData(bool bypassed, bool bandPass, UWORD frequency);

    bool SetBandGain(UBYTE band, SWORD gain);
    bool SetBandFrequency(UBYTE band, UWORD frequency);
    bool SetBandWidthIndex(UBYTE band, UWORD width);
    bool SetBandType(UBYTE band, nPEQ::eParametricEqType type);
    bool SetBandQType(UBYTE band, UBYTE qType);
    bool SetBandBypass(UBYTE band, bool bypass);

    void SetBandFullData(UBYTE band, SWORD gain, UWORD frequency, UWORD width, ULONG type, UBYTE qType,
                         bool bypass, ULONG w0, ULONG w1, ULONG w2, ULONG w3, ULONG w4, bool send);
    bool UpdateBandFullData(UBYTE band, SWORD gain, UWORD frequency, UWORD width, ULONG type,
                            UBYTE qType, bool bypass, ULONG w0, ULONG w1, ULONG w2, ULONG w3, ULONG w4);
    void SetBandDataWithQ(UBYTE band, SWORD gain, UWORD frequency, double q, ULONG type, UBYTE qType,
                          bool bypass);

    // False, traced, for a type this filter does not design (nothing filled).
    bool CalculateCoeffs(ULONG type, UBYTE qType, double gainDb, double frequency, double q,
                         double (&c)[5]) const;
    bool CalculateFlatResponseCoeffs(ULONG type, double frequency, double q, double (&c)[5]) const;

    UBYTE GetBandCount() const { return mBands; }
    bool IsTransitionActive() const { return mTransitionActive; }

    // The persistent fields; owners read them to build their blobs.
    UBYTE* mBypassed;
    UBYTE* mBandPass;
    UWORD* mBandPassFrequency;
    SWORD* mGains;
    UWORD* mFrequencies;
    UWORD* mWidths;
    ULONG* mTypes;
    UBYTE* mQTypes;
    UBYTE* mBandBypass;
    ULONG* mCoeffs;
    UBYTE* mExplicitQ;
    double* mQValues;

private:
    void StartTransition();
    void RefreshAndSendAll();
    void RefreshAndSend(UBYTE band);

    UBYTE mBands;
    double mDivisor;
    double mPeriod;
    double mRate;
    ULONG mScale;
    cSideChainDriverInterface* mDriver;
    bool mTransitionActive = false;
    UWORD mTransitionFrameCount = 0;
    UWORD* mBeginSentinel;
    UWORD* mEndSentinel;
};
