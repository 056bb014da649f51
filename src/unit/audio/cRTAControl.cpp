/*
 * Turns a fixed table of band-pass filters into coefficient words and writes them to the monitor
 * processor. InitaliseRTA walks every section of every unit: RowOf picks the table row, RowWords
 * scales it to five words, and one biquad write sends them. No state is kept between calls.
 */
#include "cRTAControl.h"

#include "FilterDesign.h"
#include "cFPGAMonitorProc.h"
#include "processing/CoefficientWords.h"

#include <limits>

namespace {
// Scales so that 1.0 is 2^30, then adds 127: 1.0 becomes 0x4000007F. Near 2.0 the addition could
// pass the signed maximum, so the result stops at 0x7FFFFFFF instead of wrapping to a negative
// coefficient.
ULONG Word(double value)
{
    const SLONG word = SaturatingDoubleToSLONG(value * TWO_TO_30);
    return ULONG(word > std::numeric_limits<SLONG>::max() - 127 ? std::numeric_limits<SLONG>::max() : word + 127);
}
} // namespace

// Rows 0-30: 20 Hz to 20 kHz, Q about 2.9 falling to 2.1 at the top,
// g = (1 + c2) / 2. Row 31 repeats row 30 for the spare section.
const cRTAControl::sBand cRTAControl::BAND_TABLE[NUMBER_OF_ROWS] = {
    {0.000225638, 1.99954701, -0.999548724},  {0.000282032, 1.99943326, -0.999435936},
    {0.000349696, 1.999296493, -0.999300608}, {0.000451175, 1.9990908, -0.999097651},
    {0.000563905, 1.998861487, -0.998872191}, {0.000710416, 1.998562179, -0.998579168},
    {0.000901943, 1.998168724, -0.998196115}, {0.001127174, 1.997702863, -0.997745652},
    {0.001408571, 1.99711602, -0.997182858},  {0.001802261, 1.996286014, -0.996395478},
    {0.002251813, 1.995325415, -0.995496374}, {0.002813185, 1.994106658, -0.99437363},
    {0.003542028, 1.992492414, -0.992915944}, {0.00449353, 1.990330664, -0.99101294},
    {0.005610631, 1.987713909, -0.988778737}, {0.007059142, 1.984193736, -0.985881717},
    {0.008947038, 1.979389443, -0.982105924}, {0.011159007, 1.973447438, -0.977681987},
    {0.013910281, 1.965582533, -0.972179439}, {0.017736817, 1.953763316, -0.964526366},
    {0.022074464, 1.939115654, -0.955851072}, {0.02744419, 1.919124519, -0.94511162},
    {0.034339856, 1.890403016, -0.931320288}, {0.043216482, 1.848319554, -0.913567037},
    {0.053462547, 1.792503111, -0.893074906}, {0.066478046, 1.710299741, -0.867043908},
    {0.083007696, 1.587610689, -0.833984609}, {0.101790491, 1.423622739, -0.796419019},
    {0.12434228, 1.193523508, -0.75131544},   {0.154362031, 0.836504874, -0.691275939},
    {0.186727862, 0.400722465, -0.626544277}, {0.186727862, 0.400722465, -0.626544277},
};

// Units 0 and 2 hold the same rows, as do 1 and 3, so an even and an odd unit together cover all
// 32 rows once. In unit 1, section 3 gives row 7 and section 4 jumps to row 20.
int cRTAControl::RowOf(int unit, int section)
{
    if (unit % 2 == 0)
        return section < 4 ? section : section + 4;
    return section < 4 ? section + 4 : section + 16;
}

void cRTAControl::RowWords(int row, ULONG (&words)[5])
{
    const sBand& b = BAND_TABLE[row % NUMBER_OF_ROWS];
    words[0] = Word(-b.mGain);
    // A plain 0, because Word(0) would give 127.
    words[1] = 0;
    words[2] = Word(b.mGain);
    // The second feedback coefficient goes out before the first, the reverse of their order in
    // sBand.
    words[3] = Word(b.mFeedback2);
    words[4] = Word(b.mFeedback1);
}

void cRTAControl::InitaliseRTA(cFPGAMonitorProc* monitorProcessor)
{
    if (!monitorProcessor)
        return;
    for (int unit = 0; unit < UNITS; ++unit)
        for (int section = 0; section < SECTIONS_PER_UNIT; ++section) {
            ULONG w[5];
            RowWords(RowOf(unit, section), w);
            monitorProcessor->WriteOneBiquad(monitorProcessor->GetRTABandCoefBaseAddress(UBYTE(unit), UBYTE(section)),
                                             w[0], w[1], w[2], w[3], w[4]);
        }
}
