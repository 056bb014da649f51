#pragma once
// The 31-band third-octave analyser of the monitor processor: its fixed
// band filters, written once when the audio core is built.
//
// Four analyser units of 16 band sections each (64 sections for 31 bands
// of two channels, plus a spare). Sections hold table rows: even units rows
// 0-3 and 8-19, odd units rows 4-7 and 20-31.

#include "TBNetTypes.h"

class cFPGAMonitorProc;

class cRTAControl
{
public:
    static constexpr int NUMBER_OF_ROWS = 32;
    static constexpr int UNITS = 4;
    static constexpr int SECTIONS_PER_UNIT = 16;

    // One band: gain and the two feedback coefficients of a constant-peak
    // band-pass section at 96 kHz.
    struct sBand {
        double mGain;
        double mFeedback1;
        double mFeedback2;
    };
    static const sBand BAND_TABLE[NUMBER_OF_ROWS];

    cRTAControl() {}

    // Writes every section of every unit.
    static void InitaliseRTA(cFPGAMonitorProc* monitorProcessor);
    // The table row that section of unit holds.
    static int RowOf(int unit, int section);
    // The five words of a row as written: -g, 0, g, c2, c1, each
    // trunc(x x 2^30) + 127.
    static void RowWords(int row, ULONG (&words)[5]);
};
