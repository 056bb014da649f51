#pragma once
// Second-order IIR section designs. Every filter of the FPGA signal path is a
// chain of sections
//
//   H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
//
// and every design here delivers its five results in the order
// b0, b1, b2, r4 = -a1, r5 = -a2, so that the section computes
//   y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + r4 y[n-1] + r5 y[n-2].
// Where a design takes a divisor d, all five results are divided by d.
//
// Units: gain in dB, frequency in Hz, sample period T in seconds, sample rate
// fs in Hz (the unit runs at 96000 Hz), Q dimensionless.
//
// Guards: a frequency above 0.45 / T is designed at 0.45 / T; a Q that is
// not positive and finite is raised to 1/256; a section whose results are not
// all finite becomes the pass-through section (b0 = 1, the rest 0). Each
// guard that acts is traced. In range the arithmetic follows the formulas in
// the order they are written, so the coefficient words are reproducible bit
// for bit (this library builds without floating-point contraction).
//
// Stateless and reentrant: any thread may call any design.

class cBiquadFunctions
{
public:
    cBiquadFunctions() {}

    // Peaking bell; bandwidth 2 t / (0.3023944391 Q T). Flat for 0 dB.
    static void Bell(const double& gain, const double& frequency, const double& q,
                     const double& divisor, const double& period, double& b0, double& b1,
                     double& b2, double& r4, double& r5);
    // Bell whose boost and cut of the same size are inverse responses.
    static void ConstantQBell(const double& gain, const double& frequency, const double& q,
                              const double& divisor, const double& period, double& b0,
                              double& b1, double& b2, double& r4, double& r5);
    // First-order shelves: LF has gain A at DC and 1 at fs/2, HF the reverse.
    static void LFShelf(const double& gain, const double& frequency, const double& divisor,
                        const double& period, double& b0, double& b1, double& b2, double& r4,
                        double& r5);
    static void HFShelf(const double& gain, const double& frequency, const double& divisor,
                        const double& period, double& b0, double& b1, double& b2, double& r4,
                        double& r5);
    // Second-order high- and low-pass (bilinear transform, pre-warped).
    static void HPF(const double& q, const double& frequency, const double& divisor,
                    const double& period, const double& sampleRate, double& b0, double& b1,
                    double& b2, double& r4, double& r5);
    static void LPF(const double& q, const double& frequency, const double& divisor,
                    const double& period, const double& sampleRate, double& b0, double& b1,
                    double& b2, double& r4, double& r5);
    // Band-pass with unity peak at the frequency and pre-warped band edges.
    static void BandPass(const double& q, const double& frequency, const double& period,
                         double& b0, double& b1, double& b2, double& r4, double& r5);
    // First-order low- and high-pass.
    static void LPRC(const double& frequency, const double& divisor, const double& period,
                     const double& sampleRate, double& b0, double& b1, double& b2, double& r4,
                     double& r5);
    static void HPRC(const double& frequency, const double& divisor, const double& period,
                     const double& sampleRate, double& b0, double& b1, double& b2, double& r4,
                     double& r5);
    // Notch: zeros on the unit circle at the frequency, poles at a radius the
    // width index (clamped to 0..3) selects: 0.9995, 0.9975, 0.995, 0.993.
    static void Notch(const double& frequency, int widthIndex, const double& divisor,
                      const double& period, double& b0, double& b1, double& b2, double& r4,
                      double& r5);
    // All-pass sections: second order, first order inverted, first order.
    static void AllpassBPF(const double& q, const double& frequency, const double& divisor,
                           const double& period, double& b0, double& b1, double& b2, double& r4,
                           double& r5);
    static void AllpassLPF(const double& frequency, const double& divisor, const double& period,
                           double& b0, double& b1, double& b2, double& r4, double& r5);
    static void AllpassHPF(const double& frequency, const double& divisor, const double& period,
                           double& b0, double& b1, double& b2, double& r4, double& r5);
    // Second-order shelves with shape factor S.
    static void LFShelf2nd(const double& gain, const double& frequency, const double& shape,
                           const double& divisor, const double& period, double& b0, double& b1,
                           double& b2, double& r4, double& r5);
    static void HFShelf2nd(const double& gain, const double& frequency, const double& shape,
                           const double& divisor, const double& period, double& b0, double& b1,
                           double& b2, double& r4, double& r5);
};
