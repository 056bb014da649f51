#pragma once
// 28-band graphic EQ of a zone or crossover way, and its driver. Fader
// changes are folded into one combinational gain reduction per tick; only
// moved bands and bands whose quantised effective gain changed are
// redesigned, written and informed. Type 4 hands the 28 sections to the
// channel's GEQ-PEQ: the unit keeps storing but writes nothing.
//
// Parameters: 0x1000 bypass (1), 0x1001 whole graphic (618: bypass, type,
// 28 x (fader word, b0 b1 b2 -a1 -a2)), 0x1002 type (1), 0x1003 band
// coefficients (21: band, five words; informed only), 0x1004 + b band fader
// and words (22), 0x1020 + b band fader word (2).
// Status blob (619): version 1, 28 x 22 bytes, bypass at 617, type at 618.
// Persistent claims: begin sentinel (2), band words (560), fader words (56),
// bypassed (1), type (1), end sentinel (2).
// Syscall thread only; on the tick list.

#include "GraphicEQConsts.h"
#include "cAudioDriver.h"
#include "cNetObject.h"

class cFPGAMixProc;
class cGraphicEQDriver;
class cNonVolatileStorageManager;
class cParametricEQ;

class cGraphicEQUnit : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 14118;
    static constexpr UWORD SENTINEL_END = 45378;
    static constexpr UBYTE VERSION = 1;
    static constexpr int GRAPHIC_LENGTH = 2 + 22 * GEQ_BANDS;
    static constexpr int STATUS_LENGTH = 1 + 22 * GEQ_BANDS + 2;
    static constexpr SWORD TEMP_BYPASS_TICKS = 9;

    cGraphicEQUnit(const char* name, cGraphicEQDriver* driver, cNonVolatileStorageManager& storage, bool reset,
                   cParametricEQ* geqPeq);
    ~cGraphicEQUnit() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void LoadDefaults(bool reset);
    void Reset() { LoadDefaults(true); }
    void SetRecallFilter(bool safe) { mSafe = safe; }
    void SetTempBypass(bool on);

    UBYTE GetType() const { return *mType; }
    bool IsBypassed() const { return *mBypassed != 0; }
    bool IsTempBypassed() const { return mTempBypass; }
    UWORD GetFader(int band) const { return mFaders[band % GEQ_BANDS]; }
    const ULONG* GetBandWords(int band) const { return mCoeffs + 5 * (band % GEQ_BANDS); }
    float GetEffectiveGain(int band) const { return mLastGains[band % GEQ_BANDS]; }

private:
    bool Parametric() const { return *mType == GEQ_PARAMETRIC; }
    void UpdateGraphic();
    void SendBandCoeffsToDriver(int band);
    void SendBypassedToDriver();
    void FlattenGEQBands();
    void ChangeType(UBYTE type);
    void CalculateNewCoeffs();
    void InformObjectsOfNewSettings();
    void SendSettings(int offset);
    void InformBand(int band);
    void SetGraphic(const cTBNetMessage& m);
    void SetBandFaderAndCoeffAndInform(const cTBNetMessage& m, int band);
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& m);

    cGraphicEQDriver* mDriver;
    cParametricEQ* mGeqPeq;
    UWORD* mBeginSentinel;
    ULONG* mCoeffs;
    UWORD* mFaders;
    UBYTE* mBypassed;
    UBYTE* mType;
    UWORD* mEndSentinel;
    bool mSafe = true;
    bool mTempBypass = false;
    SWORD mTempBypassCount = 0;
    bool mRecalculate = false;
    float mGains[GEQ_BANDS] = {};
    eGEQBellType mBellTypes[GEQ_BANDS] = {};
    float mLastGains[GEQ_BANDS] = {};
    bool mDirty[GEQ_BANDS] = {};
    cTBNetMessage mMessage;
};

class cGraphicEQDriver : public cAudioDriver
{
public:
    cGraphicEQDriver(const char* name, cFPGAMixProc* processor, ULONG coeffBase, ULONG dryAddress,
                     ULONG wetAddress, cNonVolatileStorageManager& storage, cParametricEQ* geqPeq, bool reset);
    ~cGraphicEQDriver() override;

    // Section at base + 5 band, written b2 b1 b0 -a2 -a1.
    void UpdateCoeff(UBYTE band, ULONG b0, ULONG b1, ULONG b2, ULONG a1, ULONG a2);
    void SetBypass(bool bypassed);
    void SetTempBypass(bool on);
    void Reset();
    void SetRecallFilter(bool safe);
    cGraphicEQUnit* GetUnit() const { return mUnit; }

private:
    cFPGAMixProc* mProcessor;
    ULONG mCoeffBase;
    ULONG mDryAddress;
    ULONG mWetAddress;
    cGraphicEQUnit* mUnit = nullptr;
};
