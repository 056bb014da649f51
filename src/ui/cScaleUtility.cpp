/*
 * Converts between gains and pixel heights in single precision; the integer results pass through
 * TruncateToInt, so a degenerate scale yields INT_MIN instead of an undefined cast.
 */
#include "cScaleUtility.h"

#include <climits>
#include <cmath>

int cScaleUtility::TruncateToInt(float value)
{
    // The limits are not symmetric: 2^31 does not fit an int but -2^31 does. INT_MAX itself has no
    // exact float, hence the comparison with 2^31.
    if (!std::isfinite(value) || value >= 2147483648.0f || value < -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(value);
}

int cScaleUtility::GetHeightFromGain(int gain, int bottom, int top, int height)
{
    const float scale = static_cast<float>(height) / static_cast<float>(top - bottom);
    // Floor, not truncation, keeps steps even across the bottom: at scale 0.5, 3 units above give
    // 1 and 3 units below give -2.
    const float value = std::floor(static_cast<float>(gain - bottom) * scale);
    return TruncateToInt(value);
}

int cScaleUtility::GetHeightFromGain(int gain, float pixelsPerUnit, int bottom)
{
    return TruncateToInt(std::floor(static_cast<float>(gain - bottom) * pixelsPerUnit));
}

float cScaleUtility::GetFloatHeightFromGain(int gain, float pixelsPerUnit, int bottom)
{
    return static_cast<float>(gain - bottom) * pixelsPerUnit;
}

int cScaleUtility::ScaleLevel(int level, float scale, int bottom)
{
    return TruncateToInt(std::floor(static_cast<float>(level - bottom) * scale));
}

int cScaleUtility::ScaleHeight(float height, float scale, int bottom)
{
    // Ceil undoes the floor of ScaleLevel: with scale 0.5 and bottom 0, height 1 gives level 2,
    // which scales back to 1.
    return TruncateToInt(static_cast<float>(bottom) + std::ceil(height / scale));
}

float cScaleUtility::ScaleLevelFloat(int level, float scale, int bottom, int top,
                                     float maximumHeight)
{
    // The limits are tested on the level, before any scaling.
    if (level > top)
        return std::trunc(maximumHeight);
    if (level < bottom)
        return 0.0f;
    return static_cast<float>(level - bottom) * scale;
}
