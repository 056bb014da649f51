/*
 * Computes the five coefficients of first- and second-order IIR sections from a gain, frequency
 * and Q. Each design first passes its frequency, and its Q where it takes one, through the guards,
 * then pre-warps with a tangent or places poles and zeros directly, and writes the results through
 * its reference arguments. The second-order bells and shelves share one prototype mapping, while
 * the other designs write out their own algebra. Finish runs last in each design, so bad input
 * that the guards let through still ends in finite coefficients. Nothing is kept between calls.
 */
#include "cBiquadFunctions.h"

#include "TBNetTrace.h"

#include <cmath>

namespace {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
// Highest design frequency as a fraction of the sample rate: tan(pi f T)
// grows without bound towards fs/2.
constexpr double MAX_FREQUENCY_PER_RATE = 0.45;
// The smallest Q the Q word can carry (1/256).
constexpr double MIN_Q = 1.0 / 256.0;
// Bandwidth scaling of the plain bell, and the HF shelf's corner factor
// (0.159, slightly below 1/2pi).
constexpr double BELL_BANDWIDTH_FACTOR = 0.3023944391;
constexpr double HF_SHELF_CORNER_FACTOR = 0.159;
// Phase scaling of the first-order all-passes.
constexpr double ALLPASS_LPF_PHASE_FACTOR = 0.556;
constexpr double ALLPASS_HPF_PHASE_FACTOR = 0.477;
// Pole radius of the notch by width index.
constexpr double NOTCH_POLE_RADIUS[] = {0.9995, 0.9975, 0.995, 0.993};
constexpr int NOTCH_WIDTHS = int(sizeof NOTCH_POLE_RADIUS / sizeof NOTCH_POLE_RADIUS[0]);

// Caps only the upper end: with a period of 1/96000 s the limit is 43200 Hz. Zero and NaN come
// back unchanged. In designs that form omega / tan(...), zero then gives 0/0, which Finish turns
// into the pass-through section.
double GuardFrequency(const char* design, double frequency, double period)
{
    const double limit = MAX_FREQUENCY_PER_RATE / period;
    if (frequency > limit) {
        TRACE_ERR("%s: frequency %g Hz above %g Hz; designed at %g Hz", design, frequency, limit,
                  limit);
        return limit;
    }
    return frequency;
}

double GuardQ(const char* design, double q)
{
    // Zero, negative, infinite and NaN values are replaced, so callers can divide by the result. A
    // positive Q below MIN_Q is returned as it is.
    if (std::isfinite(q) && q > 0.0)
        return q;
    TRACE_ERR("%s: Q %g is not a positive number; designed with Q %g", design, q, MIN_Q);
    return MIN_Q;
}

// Replaces a section with any non-finite result by the pass-through section.
void Finish(const char* design, double& b0, double& b1, double& b2, double& r4, double& r5)
{
    // A single NaN or infinity replaces all five values, since a mix of old and new coefficients
    // would be a different filter. A divisor of zero ends up here too.
    if (std::isfinite(b0) && std::isfinite(b1) && std::isfinite(b2) && std::isfinite(r4)
        && std::isfinite(r5))
        return;
    TRACE_ERR("%s: section is not finite; pass-through used", design);
    b0 = 1.0;
    b1 = 0.0;
    b2 = 0.0;
    r4 = 0.0;
    r5 = 0.0;
}

// Maps the analogue prototype (p2 s^2 + p1 s + p0) / (q2 s^2 + q1 s + q0)
// through s = K (z - 1) / (z + 1) and divides by the divisor.
void MapPrototype(double p2, double p1, double p0, double q2, double q1, double q0, double k,
                  double divisor, double& b0, double& b1, double& b2, double& r4, double& r5)
{
    // Multiplying both polynomials by (z + 1)^2 clears the fractions: s^2 gives K^2 (z - 1)^2, s
    // gives K (z^2 - 1), and the constant gives (z + 1)^2. Collecting powers of z yields the three
    // terms of each side.
    const double k2 = k * k;
    const double numerator0 = p2 * k2 + p1 * k + p0;
    const double numerator1 = 2.0 * (p0 - p2 * k2);
    const double numerator2 = p2 * k2 - p1 * k + p0;
    const double denominator0 = q2 * k2 + q1 * k + q0;
    const double denominator1 = 2.0 * (q0 - q2 * k2);
    const double denominator2 = q2 * k2 - q1 * k + q0;
    // Dividing by denominator0 makes the leading feedback coefficient 1, as the section's
    // difference equation requires. The two remaining denominator terms change sign because r4 and
    // r5 are added, not subtracted.
    const double scale = denominator0 * divisor;
    b0 = numerator0 / scale;
    b1 = numerator1 / scale;
    b2 = numerator2 / scale;
    r4 = -denominator1 / scale;
    r5 = -denominator2 / scale;
}

// Amplitude ratio of a dB value: 20 dB gives 10, 0 dB gives 1 and -20 dB gives 0.1. The result is
// not negative, so a + 1 in the callers cannot reach zero.
double LinearGain(double gain)
{
    return std::pow(10.0, gain / 20.0);
}

} // namespace

void cBiquadFunctions::Bell(const double& gain, const double& frequency, const double& q,
                            const double& divisor, const double& period, double& b0, double& b1,
                            double& b2, double& r4, double& r5)
{
    const double f = GuardFrequency("Bell", frequency, period);
    const double qq = GuardQ("Bell", q);
    const double a = LinearGain(gain);
    const double omega = TWO_PI * f;
    const double t = std::tan(PI * f * period);
    // On the unit circle the mapping gives s = j K tan(pi f T), so this K puts the prototype's
    // omega exactly on f, without the usual bilinear shift.
    const double k = omega / t;
    // At the centre s^2 and omega^2 cancel and only the damping terms remain, so the gain there is
    // (1 + boost) / (1 - boost) = a. For a = 2, boost is 1/3 and the ratio is (4/3) / (2/3) = 2.
    // At 0 dB boost is 0 and both polynomials are equal.
    const double boost = (a - 1.0) / (a + 1.0);
    const double bandwidth = 2.0 * t / (BELL_BANDWIDTH_FACTOR * qq * period);
    const double omega2 = omega * omega;
    MapPrototype(1.0, (1.0 + boost) * bandwidth, omega2, 1.0, (1.0 - boost) * bandwidth, omega2,
                 k, divisor, b0, b1, b2, r4, r5);
    Finish("Bell", b0, b1, b2, r4, r5);
}

void cBiquadFunctions::ConstantQBell(const double& gain, const double& frequency, const double& q,
                                     const double& divisor, const double& period, double& b0,
                                     double& b1, double& b2, double& r4, double& r5)
{
    const double f = GuardFrequency("ConstantQBell", frequency, period);
    const double qq = GuardQ("ConstantQBell", q);
    const double a = LinearGain(gain);
    const double omega = TWO_PI * f;
    const double t = std::tan(PI * f * period);
    const double k = omega / t;
    const double bandwidth = 2.0 * t / (qq * period);
    // Boost widens the numerator, cut the denominator: +x dB and -x dB are
    // inverse sections.
    const double numeratorDamping = a >= 1.0 ? bandwidth * a : bandwidth;
    // The centre gain is the ratio of the two dampings. With a = 2 the numerator has twice the
    // bandwidth; with a = 0.5 the denominator has. At exactly 0 dB both equal the plain bandwidth
    // and the response is flat. For a boost the poles depend on Q and frequency, not on gain.
    const double denominatorDamping = a < 1.0 ? bandwidth / a : bandwidth;
    const double omega2 = omega * omega;
    MapPrototype(1.0, numeratorDamping, omega2, 1.0, denominatorDamping, omega2, k, divisor, b0,
                 b1, b2, r4, r5);
    Finish("ConstantQBell", b0, b1, b2, r4, r5);
}

void cBiquadFunctions::LFShelf(const double& gain, const double& frequency, const double& divisor,
                               const double& period, double& b0, double& b1, double& b2,
                               double& r4, double& r5)
{
    const double f = GuardFrequency("LFShelf", frequency, period);
    const double a = LinearGain(gain);
    const double omega = TWO_PI * f;
    const double t = std::tan(PI * f * period);
    const double k = omega / t;
    // Prototype (s + P) / (s + M): A at DC, 1 at high frequencies.
    const double p = TWO_PI * omega * a / (a + 1.0);
    // The corners P and M have the ratio a and a sum that does not change with gain. At 0 dB they
    // coincide, b1 equals -r4, and zero and pole cancel.
    const double m = TWO_PI * omega / (a + 1.0);
    // The first-order mapping multiplies through by (z + 1), giving (K + M) z + (M - K) below the
    // line. Dividing by K + M normalises it, which is why r4 carries K - M.
    const double scale = (k + m) * divisor;
    b0 = (k + p) / scale;
    b1 = (p - k) / scale;
    b2 = 0.0;
    r4 = (k - m) / scale;
    r5 = 0.0;
    Finish("LFShelf", b0, b1, b2, r4, r5);
}

void cBiquadFunctions::HFShelf(const double& gain, const double& frequency, const double& divisor,
                               const double& period, double& b0, double& b1, double& b2,
                               double& r4, double& r5)
{
    const double f = GuardFrequency("HFShelf", frequency, period);
    const double a = LinearGain(gain);
    const double omega = TWO_PI * f;
    const double t = std::tan(PI * f * period);
    const double k = omega / t;
    // Prototype (A/(A+1) s + W) / (1/(A+1) s + W): 1 at DC, A at high
    // frequencies.
    const double w = HF_SHELF_CORNER_FACTOR * omega;
    const double p = a / (a + 1.0);
    // This q is the denominator's s coefficient, not a quality factor. p + q is 1 and p / q is a,
    // so at 0 dB both are 0.5 and the section is flat.
    const double q = 1.0 / (a + 1.0);
    const double scale = (w + q * k) * divisor;
    // At z = 1 the k terms cancel and numerator and denominator are both 2w, giving gain 1. At z =
    // -1 the w terms cancel and p / q = a is left.
    b0 = (w + p * k) / scale;
    b1 = (w - p * k) / scale;
    b2 = 0.0;
    r4 = (q * k - w) / scale;
    r5 = 0.0;
    Finish("HFShelf", b0, b1, b2, r4, r5);
}

void cBiquadFunctions::HPF(const double& q, const double& frequency, const double& divisor,
                           const double& period, const double& sampleRate, double& b0,
                           double& b1, double& b2, double& r4, double& r5)
{
    const double f = GuardFrequency("HPF", frequency, period);
    const double qq = GuardQ("HPF", q);
    // Standard bilinear transform s = c (z - 1) / (z + 1) with the corner
    // pre-warped to c t.
    const double c = 2.0 * sampleRate;
    // Both c and warped carry the factor 2 * sampleRate, which cancels in the ratios below. The
    // corner is therefore set by the period alone, but dropping the factor could change the last
    // bits of the results.
    const double warped = 2.0 * sampleRate * std::tan(PI * f * period);
    const double c2 = c * c;
    const double warped2 = warped * warped;
    // This is the s term of the prototype s^2 / (s^2 + s W / Q + W^2) after the mapping. The gain
    // at the corner equals Q, so Q = 0.7071 puts it 3 dB down.
    const double damping = c * warped / qq;
    const double scale = (c2 + warped2 + damping) * divisor;
    // The feed-forward weights 1, -2, 1 put a double zero at DC. Example with divisor 1, Q = 1 and
    // a corner at a quarter of the sample rate: the tangent is 1, so b0 = 1/3, b1 = -2/3, b2 =
    // 1/3, r4 = 0 and r5 = -1/3, up to rounding.
    b0 = c2 / scale;
    b1 = -2.0 * c2 / scale;
    b2 = b0;
    r4 = 2.0 * (c2 - warped2) / scale;
    r5 = -(c2 + warped2 - damping) / scale;
    Finish("HPF", b0, b1, b2, r4, r5);
}

void cBiquadFunctions::LPF(const double& q, const double& frequency, const double& divisor,
                           const double& period, const double& sampleRate, double& b0,
                           double& b1, double& b2, double& r4, double& r5)
{
    const double f = GuardFrequency("LPF", frequency, period);
    const double qq = GuardQ("LPF", q);
    const double c = 2.0 * sampleRate;
    const double warped = 2.0 * sampleRate * std::tan(PI * f * period);
    const double c2 = c * c;
    const double warped2 = warped * warped;
    const double damping = c * warped / qq;
    const double scale = (c2 + warped2 + damping) * divisor;
    // The denominator is that of HPF for the same arguments; only the numerator differs. Weights
    // 1, 2, 1 put a double zero at fs/2, and at DC both sides come to 4 * warped2, for unity gain.
    b0 = warped2 / scale;
    b1 = 2.0 * warped2 / scale;
    b2 = b0;
    r4 = 2.0 * (c2 - warped2) / scale;
    r5 = -(c2 + warped2 - damping) / scale;
    Finish("LPF", b0, b1, b2, r4, r5);
}

void cBiquadFunctions::BandPass(const double& q, const double& frequency, const double& period,
                                double& b0, double& b1, double& b2, double& r4, double& r5)
{
    const double f = GuardFrequency("BandPass", frequency, period);
    const double qq = GuardQ("BandPass", q);
    // Band edges f (r +- x) / 2: their difference is f / Q, their product f^2;
    // each is pre-warped on its own.
    const double x = 1.0 / qq;
    const double r = std::sqrt(x * x + 4.0);
    const double upper = std::tan(PI * period * f * (r + x) / 2.0);
    const double lower = std::tan(PI * period * f * (r - x) / 2.0);
    const double width = upper - lower;
    // The prototype is s W / (s^2 + s W + upper * lower) under s = (z - 1) / (z + 1). Its
    // numerator becomes W (z^2 - 1), so b1 is zero and the response vanishes at DC and at fs/2.
    // This design takes no divisor.
    const double scale = 1.0 + width + upper * lower;
    b0 = width / scale;
    b1 = 0.0;
    b2 = -b0;
    r4 = (2.0 - 2.0 * upper * lower) / scale;
    r5 = -(1.0 - width + upper * lower) / scale;
    Finish("BandPass", b0, b1, b2, r4, r5);
}

void cBiquadFunctions::LPRC(const double& frequency, const double& divisor, const double& period,
                            const double& sampleRate, double& b0, double& b1, double& b2,
                            double& r4, double& r5)
{
    const double f = GuardFrequency("LPRC", frequency, period);
    const double c = 2.0 * sampleRate;
    const double warped = 2.0 * sampleRate * std::tan(PI * f * period);
    // Maps W / (s + W). With divisor 1 and f at a quarter of the sample rate, warped equals c,
    // giving b0 = b1 = 0.5 and r4 = 0. Equal b0 and b1 place the zero at fs/2.
    const double scale = (c + warped) * divisor;
    b0 = warped / scale;
    b1 = warped / scale;
    b2 = 0.0;
    r4 = (c - warped) / scale;
    r5 = 0.0;
    Finish("LPRC", b0, b1, b2, r4, r5);
}

void cBiquadFunctions::HPRC(const double& frequency, const double& divisor, const double& period,
                            const double& sampleRate, double& b0, double& b1, double& b2,
                            double& r4, double& r5)
{
    const double f = GuardFrequency("HPRC", frequency, period);
    const double c = 2.0 * sampleRate;
    const double warped = 2.0 * sampleRate * std::tan(PI * f * period);
    // Same pole as LPRC, with the zero at DC instead. For equal arguments and divisor 1 the two
    // responses add up to exactly one, apart from rounding, so changing one design alone breaks
    // that sum.
    const double scale = (c + warped) * divisor;
    b0 = c / scale;
    b1 = -c / scale;
    b2 = 0.0;
    r4 = (c - warped) / scale;
    r5 = 0.0;
    Finish("HPRC", b0, b1, b2, r4, r5);
}

void cBiquadFunctions::Notch(const double& frequency, int widthIndex, const double& divisor,
                             const double& period, double& b0, double& b1, double& b2, double& r4,
                             double& r5)
{
    const double f = GuardFrequency("Notch", frequency, period);
    int index = widthIndex;
    // The clamp must come before the table read: -1 reads entry 0 and 7 reads entry 3.
    if (index < 0)
        index = 0;
    if (index >= NOTCH_WIDTHS)
        index = NOTCH_WIDTHS - 1;
    // A radius nearer 1 puts the poles closer to the zeros and narrows the notch, so index 0 is
    // the narrowest. Every radius is below 1, which keeps the poles inside the unit circle.
    const double radius = NOTCH_POLE_RADIUS[index];
    const double c = std::cos(TWO_PI * f * period);
    b0 = 1.0 / divisor;
    b1 = -2.0 * c / divisor;
    b2 = 1.0 / divisor;
    r4 = 2.0 * radius * c / divisor;
    r5 = -(radius * radius) / divisor;
    Finish("Notch", b0, b1, b2, r4, r5);
}

void cBiquadFunctions::AllpassBPF(const double& q, const double& frequency, const double& divisor,
                                  const double& period, double& b0, double& b1, double& b2,
                                  double& r4, double& r5)
{
    const double f = GuardFrequency("AllpassBPF", frequency, period);
    const double qq = GuardQ("AllpassBPF", q);
    const double theta = PI * f * period;
    const double beta = theta * theta / (qq * std::tan(theta));
    // For positive f and Q, theta stays below pi/2 and beta is positive, so gamma lies between -1
    // and 1 and the poles stay inside the unit circle.
    const double gamma = (1.0 - beta) / (1.0 + beta);
    const double c = std::cos(TWO_PI * f * period);
    // The numerator is the denominator with its coefficients reversed (gamma, -(1 + gamma) c, 1),
    // which makes the magnitude 1 at every frequency with divisor 1. At f the output is inverted.
    // Changing one coefficient without its mirror breaks the all-pass property.
    b0 = gamma / divisor;
    b1 = -(1.0 + gamma) * c / divisor;
    b2 = 1.0 / divisor;
    r4 = (1.0 + gamma) * c / divisor;
    r5 = -gamma / divisor;
    Finish("AllpassBPF", b0, b1, b2, r4, r5);
}

void cBiquadFunctions::AllpassLPF(const double& frequency, const double& divisor,
                                  const double& period, double& b0, double& b1, double& b2,
                                  double& r4, double& r5)
{
    const double f = GuardFrequency("AllpassLPF", frequency, period);
    const double u = std::tan(TWO_PI * f * period * ALLPASS_LPF_PHASE_FACTOR);
    // u = 1 gives alpha = 0, an inverted one-sample delay. The response (alpha - z^-1) / (1 -
    // alpha z^-1) is -1 at DC and +1 at fs/2, so b0 and r4 must stay equal.
    const double alpha = (1.0 - u) / (1.0 + u);
    b0 = alpha / divisor;
    b1 = -1.0 / divisor;
    b2 = 0.0;
    r4 = alpha / divisor;
    r5 = 0.0;
    Finish("AllpassLPF", b0, b1, b2, r4, r5);
}

void cBiquadFunctions::AllpassHPF(const double& frequency, const double& divisor,
                                  const double& period, double& b0, double& b1, double& b2,
                                  double& r4, double& r5)
{
    const double f = GuardFrequency("AllpassHPF", frequency, period);
    const double u = std::tan(TWO_PI * f * period * ALLPASS_HPF_PHASE_FACTOR);
    // The sign is opposite to AllpassLPF, giving (alpha + z^-1) / (1 + alpha z^-1), which is +1 at
    // DC and -1 at fs/2. For positive f the capped angle stays below pi/2, so u is positive and
    // |alpha| is below 1.
    const double alpha = (u - 1.0) / (u + 1.0);
    b0 = alpha / divisor;
    b1 = 1.0 / divisor;
    b2 = 0.0;
    r4 = -alpha / divisor;
    r5 = 0.0;
    Finish("AllpassHPF", b0, b1, b2, r4, r5);
}

void cBiquadFunctions::LFShelf2nd(const double& gain, const double& frequency,
                                  const double& shape, const double& divisor,
                                  const double& period, double& b0, double& b1, double& b2,
                                  double& r4, double& r5)
{
    const double f = GuardFrequency("LFShelf2nd", frequency, period);
    // The square root is taken because p and m enter the constant terms squared. For a = 4 the
    // root is 2, boost is 1/3, p / m is 2, and the DC gain p^2 / m^2 is 4 again.
    const double root = std::sqrt(LinearGain(gain));
    const double omega = TWO_PI * f;
    const double k = omega / std::tan(PI * f * period);
    const double boost = (root - 1.0) / (root + 1.0);
    const double p = (1.0 + boost) * PI;
    const double m = (1.0 - boost) * PI;
    const double omega2 = omega * omega;
    // Shape scales the s^2 term on both sides, so the gain at high frequencies is 1. Shape 1 makes
    // each polynomial a perfect square, (s + p omega)^2 over (s + m omega)^2; above 1 the roots
    // become complex pairs.
    MapPrototype(shape, 2.0 * p * omega, p * p * omega2, shape, 2.0 * m * omega, m * m * omega2, k,
                 divisor, b0, b1, b2, r4, r5);
    Finish("LFShelf2nd", b0, b1, b2, r4, r5);
}

void cBiquadFunctions::HFShelf2nd(const double& gain, const double& frequency,
                                  const double& shape, const double& divisor,
                                  const double& period, double& b0, double& b1, double& b2,
                                  double& r4, double& r5)
{
    const double f = GuardFrequency("HFShelf2nd", frequency, period);
    const double root = std::sqrt(LinearGain(gain));
    const double omega = TWO_PI * f;
    const double k = omega / std::tan(PI * f * period);
    const double boost = (root - 1.0) / (root + 1.0);
    const double p = (1.0 + boost) * PI;
    const double m = (1.0 - boost) * PI;
    const double omega2 = omega * omega;
    // Mirror of LFShelf2nd: the squared factors sit on s^2 and shape on the constant term. DC gain
    // is therefore 1, and the gain at high frequencies is p^2 / m^2, the full linear gain.
    MapPrototype(p * p, 2.0 * p * omega, shape * omega2, m * m, 2.0 * m * omega, shape * omega2, k,
                 divisor, b0, b1, b2, r4, r5);
    Finish("HFShelf2nd", b0, b1, b2, r4, r5);
}
