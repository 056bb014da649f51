/*
 * Passes the words computed by a signal generator's manager on to the coefficient memory of the
 * monitor processor. The manager calls the New methods, which look up their targets in the address
 * list fetched at construction. Without a monitor processor they write nothing, while the manager
 * still keeps its settings.
 */
#include "cSignalGeneratorDriver.h"

#include "cFPGAMonitorProc.h"
#include "cSignalGeneratorManager.h"

cSignalGeneratorDriver::cSignalGeneratorDriver(cFPGAMonitorProc* monitorProcessor,
                                               cNonVolatileStorageManager& storage, UBYTE index)
    : mMonitorProcessor(monitorProcessor)
{
    if (mMonitorProcessor)
        mAddresses = mMonitorProcessor->GetSigGenParameterList(index);
    // Must come after the address list is set: the manager's constructor already calls back into
    // NewGainCoeffs and NewFilterCoeffs on this driver.
    mManager = new cSignalGeneratorManager(this, storage, index);
}

cSignalGeneratorDriver::~cSignalGeneratorDriver()
{
    delete mManager;
}

UWORD cSignalGeneratorDriver::GetAddress(eAddress which) const
{
    return mAddresses ? mAddresses->mAddresses[which] : 0;
}

void cSignalGeneratorDriver::NewGainCoeffs(ULONG oscillatorGain, ULONG noiseGain)
{
    if (!mMonitorProcessor)
        return;
    mMonitorProcessor->WriteCoefficientMemory(GetAddress(OSCILLATOR_GAIN), oscillatorGain);
    mMonitorProcessor->WriteCoefficientMemory(GetAddress(NOISE_GAIN), noiseGain);
}

void cSignalGeneratorDriver::NewOscCoeffs(ULONG coefficient, ULONG tap)
{
    if (!mMonitorProcessor)
        return;
    mMonitorProcessor->WriteCoefficientMemory(GetAddress(OSCILLATOR_START_TAP), tap);
    mMonitorProcessor->WriteCoefficientMemory(GetAddress(OSCILLATOR_COEFFICIENT), coefficient);
}

void cSignalGeneratorDriver::NewFilterCoeffs(const ULONG (&words)[10])
{
    if (!mMonitorProcessor)
        return;
    mMonitorProcessor->WriteOneBiquad(GetAddress(FIRST_BIQUAD), words[0], words[1], words[2], words[3], words[4]);
    mMonitorProcessor->WriteOneBiquad(GetAddress(SECOND_BIQUAD), words[5], words[6], words[7], words[8], words[9]);
}
