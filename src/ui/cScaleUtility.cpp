#include "cScaleUtility.h"

#include <climits>
#include <cmath>

int cScaleUtility::TruncateToInt(float value)
{
    if (!std::isfinite(value) || value >= 2147483648.0f || value < -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(value);
}

int cScaleUtility::GetHeightFromGain(int gain, int bottom, int top, int height)
{
    const float scale = static_cast<float>(height) / static_cast<float>(top - bottom);
    const float value = std::floor(static_cast<float>(gain - bottom) * scale);
    return TruncateToInt(value);
}
