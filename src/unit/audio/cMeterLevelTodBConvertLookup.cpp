#include "cMeterLevelTodBConvertLookup.h"

// The three curve fits are evaluated in single precision in exactly this
// order, without fused multiply-add (see the unit's CMakeLists), and
// truncated toward zero, so every build gives the same table the meters on
// the hardware were calibrated against.

namespace {
// Below entry 63 the fits are too coarse; these are the measured levels.
const SWORD LOW_ENTRIES[62] = {
    -21551, -20038, -19109, -18497, -18025, -17602, -17174, -16927, -16695, -16476, -16271,
    -16078, -15896, -15726, -15565, -15414, -15272, -15139, -15014, -14895, -14784, -14678,
    -14579, -14485, -14395, -14310, -14230, -14152, -14078, -14007, -13939, -13873, -13809,
    -13747, -13686, -13627, -13569, -13512, -13456, -13401, -13346, -13292, -13239, -13186,
    -13133, -13081, -13029, -12978, -12928, -12878, -12829, -12781, -12734, -12688, -12644,
    -12602, -12561, -12523, -12487, -12454, -12424, -12397};
} // namespace

const cMeterLevelTodBConvertLookup gMeterTodBLookup;

cMeterLevelTodBConvertLookup::cMeterLevelTodBConvertLookup()
{
    mTable[0] = METER_OFF;
    for (int i = 1; i <= 62; ++i)
        mTable[i] = LOW_ENTRIES[i - 1];
    for (int i = 63; i < TABLE_SIZE - 1; ++i) {
        const float x = float(i) * (1.0f / 16384.0f);
        float y;
        if (i <= 510)
            y = (((1354736384.0f - 15669583872.0f * x) * x - 44888940.0f) * x + 782648.9375f) * x
                - 14753.2236328125f;
        else if (i <= 4094)
            y = (((2645969.5f - 3825582.25f * x) * x - 701389.6875f) * x + 97831.1171875f) * x
                - 10129.40234375f;
        else
            y = ((4465.51708984375f * x - 11887.314453125f) * x + 13108.21484375f) * x
                - 5671.6298828125f;
        mTable[i] = SWORD(int(y));
    }
    mTable[TABLE_SIZE - 1] = 14;
}
