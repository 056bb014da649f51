#pragma once
// Turning designed doubles into the 32-bit words the FPGA processors take.
// Every double-to-word step of the processing blocks goes through these, so
// that an out-of-range or non-finite value always gives a defined, saturated
// word instead of an undefined conversion.
//
// Coefficient word: trunc(value x scale) as a signed 32-bit number, then + 8.
// With the usual scale 2^28 the word is S3.28 fixed point (values below +-8).
// The coefficient writer clears the low four bits of every word, so the added
// 8 rounds the truncated value to the nearest multiple of 16.

#include "TBNetTypes.h"

// The usual coefficient scale: 1.0 is 0x10000000.
constexpr ULONG COEFF_SCALE_S3_28 = 0x10000000;

// Truncates toward zero; NaN gives 0, values beyond the range give the
// nearest end of it.
SLONG SaturatingDoubleToSLONG(double value);
ULONG SaturatingDoubleToULONG(double value);

// trunc(value x scale) saturated to signed 32 bits, then + 8 (saturating at
// 0x7FFFFFFF). A NaN product gives 8 (zero); NaN and saturation are traced.
SLONG SaturatingDoubleToCoeffWord(double value, double scale = COEFF_SCALE_S3_28);
