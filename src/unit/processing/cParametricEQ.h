#pragma once
// Parametric EQ block: the store and FPGA writer of one chain of biquad
// sections. Bands arrive designed (coefficient words plus their front-end
// description) from the PEQ or crossover intermediate; the block designs
// nothing but its defaults.
//
// Band record, 28 bytes big-endian: 0-19 the words b0 b1 b2 -a1 -a2 (each
// trunc(v x scale) + 8), 20 gain SWORD, 22 frequency word, 24 Q word,
// 26 type, 27 band bypass.
// Parameters: 0x1000 band set (band byte + record, 29 bytes), 0x1001 all
// bands (records, then the block bypass byte: 28 N + 1), 0x1002 block bypass.
// Status blob: version 1, the records, the block bypass (28 N + 2 bytes).
//
// Persistent claims, in order: begin sentinel, 5 N SLONG words, N gains,
// N frequencies, N Q words, N types, N band bypasses, block bypass, end
// sentinel. Syscall thread only.

#include "cAudioDriver.h"
#include "cNetObject.h"

class cFPGAAudioProc;
class cNonVolatileStorageManager;
class cParametricEQDriver;

class cParametricEQ : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 48561;
    static constexpr UWORD SENTINEL_END = 43839;
    static constexpr UBYTE PEQ_VERSION1 = 1;
    static constexpr int BAND_RECORD_LENGTH = 28;
    static constexpr int BAND_SET_LENGTH = 1 + BAND_RECORD_LENGTH;
    static constexpr UWORD M_EQ_BAND_SET = 0x1000;
    static constexpr UWORD M_EQ_ALL_BANDS = 0x1001;
    static constexpr UWORD M_EQ_BYPASS = 0x1002;

    cParametricEQ(const char* name, UBYTE bands, cNonVolatileStorageManager& storage, double divisor,
                  double period, double rate, ULONG scale, bool reset, bool enabled, bool xover,
                  UBYTE ways, UBYTE wayIndex, cParametricEQDriver* driver);
    ~cParametricEQ() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void SetEnabled(bool enabled);
    void Reset();
    void LoadDefaults();
    void UpdateParametric();
    void UpdateCoeffCache(UBYTE band, double b0, double b1, double b2, double r4, double r5);
    void InformObjectsOfNewSettings();
    void SetBypassed(const cTBNetMessage& message);
    void SetRecallFilter(bool safe) { mSafe = safe; }

    int AllBandsLength() const { return BAND_RECORD_LENGTH * mBands + 1; }
    int StatusLength() const { return BAND_RECORD_LENGTH * mBands + 2; }
    UBYTE GetBandCount() const { return mBands; }
    bool IsSceneSafe() const { return mSafe; }
    bool IsEnabled() const { return mEnabled; }
    bool IsXOver() const { return mXOver; }
    UBYTE GetNumberOfXOverWays() const { return mNumberOfXOverWays; }
    UBYTE GetXOverBandNumber() const { return mXOverBandNumber; }
    // Stored words of band b, b0 b1 b2 -a1 -a2.
    const SLONG* GetBandWords(UBYTE band) const { return mCoeffs + 5 * band; }

private:
    void SetBandDefaults(UBYTE band, UBYTE type, UWORD frequency);
    void LoadXOverDefaults();
    void SetXOverBand(UBYTE band, UBYTE type, UWORD frequency);
    void WriteBand(UBYTE band);
    // Stores one 28-byte record from offset; returns whether anything differed.
    bool StoreRecord(UBYTE band, const cTBNetMessage& message, int offset, bool writeWhenChanged);
    void PutRecord(cTBNetMessage& message, UBYTE band, int offset) const;
    void FillAllBands(cTBNetMessage& message) const;
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);
    void StoreWords(UBYTE band, const double (&c)[5]);

    UBYTE mBands;
    double mPeriod;
    double mRate;
    double mDivisor;
    ULONG mScale;
    bool mXOver;
    UBYTE mNumberOfXOverWays;
    UBYTE mXOverBandNumber;
    UWORD* mBeginSentinel;
    SLONG* mCoeffs;
    SWORD* mGains;
    UWORD* mFrequencies;
    UWORD* mQs;
    UBYTE* mTypes;
    UBYTE* mBandBypass;
    UBYTE* mBypass;
    UWORD* mEndSentinel;
    bool mSafe = true;
    cParametricEQDriver* mDriver;
    bool mEnabled;
    cTBNetMessage mMessage;
};

class cParametricEQDriver : public cAudioDriver
{
public:
    cParametricEQDriver(const char* name, UBYTE bands, cNonVolatileStorageManager& storage,
                        double divisor, double period, double rate, ULONG scale, UWORD baseAddress,
                        cFPGAAudioProc* processor, bool reset, bool enabled, bool xover,
                        UBYTE ways = 0, UBYTE wayIndex = 0);
    ~cParametricEQDriver() override;

    // One section at base + 5 band, written b2 b1 b0 -a2 -a1.
    void UpdateCoefficients(int band, ULONG b0, ULONG b1, ULONG b2, ULONG r4, ULONG r5);
    void Reset();
    void SetRecallFilter(bool safe);
    cParametricEQ* GetParametricEQ() const { return mPEQ; }

private:
    cFPGAAudioProc* mProcessor = nullptr;
    UWORD mBaseAddress = 0;
    cParametricEQ* mPEQ = nullptr;
};
