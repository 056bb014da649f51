#pragma once
// Level of a raw FPGA meter value in 1/256 dB (GAIN; -32767 is off). Entry
// i stands for the 15-bit meter value 2i. The table is built once, before
// main, and never changes afterwards, so any thread may read it.

#include "TBNetTypes.h"

class cMeterLevelTodBConvertLookup
{
public:
    static constexpr int TABLE_SIZE = 16384;
    static constexpr SWORD METER_OFF = -32767;

    cMeterLevelTodBConvertLookup();

    // value: a 15-bit meter value (a raw value already shifted to full scale
    // 0x7FFF); anything above 0x7FFF is full scale, 0 dB.
    SWORD GetdBFromMeter(ULONG value) const
    {
        return value > 0x7FFF ? SWORD(0) : mTable[value >> 1];
    }
    SWORD GetEntry(int index) const { return index >= 0 && index < TABLE_SIZE ? mTable[index] : METER_OFF; }

private:
    SWORD mTable[TABLE_SIZE];
};

extern const cMeterLevelTodBConvertLookup gMeterTodBLookup;
