#include "CoefficientWords.h"

#include "TBNetTrace.h"

#include <cmath>
#include <limits>

namespace {
// 2^31: the first value whose truncation no longer fits a signed 32-bit word.
constexpr double TWO_TO_31 = 2147483648.0;
// 2^32: the first value whose truncation no longer fits an unsigned one.
constexpr double TWO_TO_32 = 4294967296.0;
// The rounding offset added to every coefficient word (half of the four low
// bits the coefficient writer clears).
constexpr SLONG COEFF_ROUNDING = 8;
} // namespace

SLONG SaturatingDoubleToSLONG(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= TWO_TO_31)
        return std::numeric_limits<SLONG>::max();
    // Anything above -2^31 - 1 truncates to -2^31 or more.
    if (value <= -TWO_TO_31 - 1.0)
        return std::numeric_limits<SLONG>::min();
    return SLONG(value);
}

ULONG SaturatingDoubleToULONG(double value)
{
    if (std::isnan(value) || value <= -1.0)
        return 0;
    if (value >= TWO_TO_32)
        return std::numeric_limits<ULONG>::max();
    return ULONG(value);
}

SLONG SaturatingDoubleToCoeffWord(double value, double scale)
{
    const double product = value * scale;
    if (std::isnan(product)) {
        TRACE_ERR("Coefficient %g x %g is not a number; written as 0", value, scale);
        return COEFF_ROUNDING;
    }
    const SLONG word = SaturatingDoubleToSLONG(product);
    if (product < TWO_TO_31 - COEFF_ROUNDING && product > -TWO_TO_31 - 1.0)
        return word + COEFF_ROUNDING;
    TRACE_ERR("Coefficient %g x %g is outside the word range; saturated", value, scale);
    if (word > std::numeric_limits<SLONG>::max() - COEFF_ROUNDING)
        return std::numeric_limits<SLONG>::max();
    return word + COEFF_ROUNDING;
}
