#pragma once
// Design constants shared by the audio core's filter code. The FPGA
// processors run at 96 kHz. Channel EQ coefficients are S3.28 words (1.0
// is 0x10000000) and no divisor scales a designed section; a channel's
// parametric EQ has 8 bands. The analyser's and the signal generator's
// biquad words are scaled by 2^30 instead.

#include "TBNetTypes.h"

constexpr double SAMPLE_RATE = 96000.0;
constexpr double SAMPLE_PERIOD = 1.0 / SAMPLE_RATE;
constexpr ULONG COEFFICIENT_SCALE = 0x10000000;
constexpr double DIVISOR = 1.0;
constexpr UBYTE PEQ_BANDS = 8;
constexpr double TWO_TO_30 = 1073741824.0;
