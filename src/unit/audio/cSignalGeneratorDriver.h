#pragma once
// The FPGA side of one test-signal generator of the monitor processor: an
// oscillator (sine) and a noise source through two biquad sections, each
// with its own gain. The generator's six coefficient addresses come from the
// monitor processor in this order: oscillator coefficient, oscillator start
// tap, oscillator gain, first biquad, second biquad, noise gain.
//
// Owns the "Signal Generator %02d" net object. Dispatch and tick threads
// only; the words go through the FDSP command driver.

#include "TBNetTypes.h"

class cFPGAMonitorProc;
class cNonVolatileStorageManager;
class cSignalGeneratorManager;
struct sSigGenParameterList;

class cSignalGeneratorDriver
{
public:
    enum eAddress {
        OSCILLATOR_COEFFICIENT = 0,
        OSCILLATOR_START_TAP = 1,
        OSCILLATOR_GAIN = 2,
        FIRST_BIQUAD = 3,
        SECOND_BIQUAD = 4,
        NOISE_GAIN = 5
    };

    // index 0 to 7: the generator of the monitor processor.
    cSignalGeneratorDriver(cFPGAMonitorProc* monitorProcessor, cNonVolatileStorageManager& storage, UBYTE index);
    virtual ~cSignalGeneratorDriver();

    // Oscillator gain, then noise gain.
    void NewGainCoeffs(ULONG oscillatorGain, ULONG noiseGain);
    // Start tap first, then the coefficient.
    void NewOscCoeffs(ULONG coefficient, ULONG tap);
    // The first five words as the first biquad, the last five as the second.
    void NewFilterCoeffs(const ULONG (&words)[10]);

    cSignalGeneratorManager* GetManager() const { return mManager; }
    UWORD GetAddress(eAddress which) const;

private:
    cSignalGeneratorManager* mManager = nullptr;
    cFPGAMonitorProc* mMonitorProcessor;
    sSigGenParameterList* mAddresses = nullptr;

    cSignalGeneratorDriver(const cSignalGeneratorDriver&) = delete;
    cSignalGeneratorDriver& operator=(const cSignalGeneratorDriver&) = delete;
};
