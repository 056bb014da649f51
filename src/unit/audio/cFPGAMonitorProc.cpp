/*
 * Sets up the monitor processor and addresses its units. The constructor fills the signal
 * generator address table, loads the program and writes nine constants; later coefficient writes
 * only add the unit's offset.
 */
#include "cFPGAMonitorProc.h"

const uint64_t cFPGAMonitorProc::MONITOR_FDSP_CODE[cFPGAMonitorProc::PROGRAM_WORDS] = {};

cFPGAMonitorProc::cFPGAMonitorProc(cUSBDriverFDSP* driver) : cFPGAAudioProc(driver, FDSP_MONITOR_PROCESSOR)
{
    // Listed in slot order, not by address. Generator 2 gets 0x5E + 512 = 606 in slot 0.
    const UWORD offsets[sSigGenParameterList::NUMBER_OF_ADDRESSES] = {0x5E, 0x5F, 0x00, 0x02, 0x07, 0x01};
    for (int n = 0; n < NUMBER_OF_SIGNAL_GENERATORS; ++n)
        for (int i = 0; i < sSigGenParameterList::NUMBER_OF_ADDRESSES; ++i)
            mSigGenAddresses[n].mAddresses[i] = UWORD(offsets[i] + UNIT_WORDS * n);
    LoadProgram(MONITOR_FDSP_CODE);
    // Matched with the values by position, so constant 3 gets 0x20000000.
    const UWORD indices[] = {0, 3, 4, 1, 2, 6, 5, 8, 7};
    const ULONG values[] = {0x40000000, 0x20000000, 0x08000000, 0xC0000000, 0,
                            0x10000000, 0x00100000, 256,        512};
    for (int i = 0; i < 9; ++i)
        WriteConstantsMemoryAsULONG(indices[i], values[i]);
}

cFPGAMonitorProc::~cFPGAMonitorProc() = default;

void cFPGAMonitorProc::SetMonitorPFLUtilityCoef(UBYTE unit, UWORD offset, ULONG word)
{
    WriteCoefficientMemory(UWORD(unit * UNIT_WORDS + offset), word);
}
