#pragma once
// Design constants and arithmetic of the 28-band graphic EQ (one-third
// octave, 31.25 Hz .. 16 kHz, 96 kHz): per-band bell constants, the
// approximate error a bell adds at its neighbours' centres, the three-pass
// combinational gain reduction that lowers each band by what its neighbours
// add, and the three bell designs.
//
// The error tables, the passes and the quantisation are single precision in
// the order written; this file is built with -ffp-contract=off so that no
// fused multiply-add changes a result. Bell designs are double precision.

#include "TBNetTypes.h"

enum eGEQBellType { GEQ_BELL_CONST_Q = 0, GEQ_BELL_NON_CONST_Q = 1, GEQ_BELL_HYBRID_BOOST = 2 };
enum eGEQType : UBYTE { GEQ_CONST_Q = 0, GEQ_NON_CONST_Q = 1, GEQ_CONST_Q_STRONG = 2, GEQ_HYBRID = 3,
                        GEQ_PARAMETRIC = 4 };

constexpr int GEQ_BANDS = 28;
extern const double GEQ_BAND_FREQUENCIES[GEQ_BANDS];

struct sGraphicEQBiquadCalculationConsts {
    explicit sGraphicEQBiquadCalculationConsts(UBYTE bands);
    UBYTE mBands;
    double mConstQBandwidth[GEQ_BANDS];
    double mNonConstQBandwidth[GEQ_BANDS];
    double mHybridBandwidth[GEQ_BANDS];
    double mCentre[GEQ_BANDS];
    double mBilinear[GEQ_BANDS];
};

struct sGraphicEQBandErrorApproximationConsts {
    static constexpr int TABLE_SIZE = 97;
    sGraphicEQBandErrorApproximationConsts();
    float mConstQ1[2];
    float mConstQ2[2];
    float mConstQ3[3];
    float mNonConstQ[3][TABLE_SIZE];
    float mHybridLinear[3];
    float mHybridCubic[3];
};

extern const sGraphicEQBiquadCalculationConsts g28BandGraphicEQBiquadCalculationConsts;
extern const sGraphicEQBandErrorApproximationConsts gGraphicEQBandErrorApproximationConsts;

namespace nGraphicEQ {
// Error a bell of the given gain (dB) adds at distance 1-3 bands, >= 0.
float ConstQApproxBellError(UBYTE distance, float gain);
float NonConstQApproxBellError(UBYTE distance, float gain);
float HybridBoostApproxBellError(UBYTE distance, float gain);
// Signed sum of the neighbours' errors at band's centre within range.
float ApproxTotalBandError(UBYTE band, UBYTE range, UBYTE bands, const float* gains, const eGEQBellType* types);

// Effective gains (dB, quantised to 1/256 dB) and bell types of the 28
// bands for fader words (GainToUWORD form) under a graphic EQ type; a type
// outside 0-3 is traced and designed as type 0.
void CombinationalGainReduction(UBYTE type, const UWORD* faders, float* gains, eGEQBellType* types);

// b0, b1, b2 and m2 = -a2 of a bell (a1 = b1), double precision.
void ConstQBell(double gain, double w0, double k, double bandwidth, double& b0, double& b1, double& b2,
                double& m2);
void NonConstQBell(double gain, double w0, double k, double bandwidth, double& b0, double& b1, double& b2,
                   double& m2);
void HybridBoostBell(double gain, double w0, double k, double bandwidth, double& b0, double& b1, double& b2,
                     double& m2);
// The band's bell of type as its five words b0, b1, b2, -a1, -a2.
void BandWords(UBYTE band, eGEQBellType type, float gain, ULONG (&words)[5]);
} // namespace nGraphicEQ
