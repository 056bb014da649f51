/*
 * Presents two frequency drivers to a graph as filter bands. Reads go straight to the driver
 * picked by band index, so no frequency is held here that could go stale. An edit from the graph
 * goes out through the driver's setter, and a driver's valueChanged goes to the graph as
 * FreqChanged. Until CreateConnections supplies a driver, its band reads 0 for frequency and
 * limits, and edits to it are dropped.
 */
#include "editors/cFilterPEQDriverInterface.h"

#include "cParamHubDrivers.h"
#include "processing/nPEQ.h"

void cFilterPEQDriverInterface::CreateConnections(cParamHubCCDriver* highPass, cParamHubCCDriver* lowPass)
{
    // The old drivers are cut off before the pointers change; otherwise a replaced driver would
    // still reach these slots, and a second call with the same driver would make each change emit
    // twice. Null is accepted and leaves that band without a driver.
    if (mHighPass)
        disconnect(mHighPass, nullptr, this, nullptr);
    if (mLowPass)
        disconnect(mLowPass, nullptr, this, nullptr);
    mHighPass = highPass;
    mLowPass = lowPass;
    if (mHighPass)
        connect(mHighPass, &cParamHubCCDriver::valueChanged, this, &cFilterPEQDriverInterface::hpfFreqChanged);
    if (mLowPass)
        connect(mLowPass, &cParamHubCCDriver::valueChanged, this, &cFilterPEQDriverInterface::lpfFreqChanged);
}

GAIN cFilterPEQDriverInterface::GetGain(uint) const
{
    return 0;
}

UWORD cFilterPEQDriverInterface::GetFreq(uint BandIndex) const
{
    cParamHubCCDriver* driver = Driver(BandIndex);
    return driver ? UWORD(driver->valueUWORD()) : 0;
}

UWORD cFilterPEQDriverInterface::GetQualityFactor(uint) const
{
    return 0;
}

UWORD cFilterPEQDriverInterface::GetFreqMin(uint BandIndex) const
{
    cParamHubCCDriver* driver = Driver(BandIndex);
    return driver ? UWORD(driver->min()) : 0;
}

UWORD cFilterPEQDriverInterface::GetFreqMax(uint BandIndex) const
{
    cParamHubCCDriver* driver = Driver(BandIndex);
    return driver ? UWORD(driver->max()) : 0;
}

UBYTE cFilterPEQDriverInterface::GetType(uint BandIndex) const
{
    return BandIndex == 0 ? UBYTE(nPEQ::PEQ_HPASS_BUTT_12) : UBYTE(nPEQ::PEQ_LPASS_BUTT_12);
}

bool cFilterPEQDriverInterface::IsBypassed(uint) const
{
    return false;
}

bool cFilterPEQDriverInterface::IsFullyBypassed() const
{
    return false;
}

void cFilterPEQDriverInterface::SetBandGain(uint, GAIN)
{
}

void cFilterPEQDriverInterface::SetBandFreq(uint BandIndex, UWORD Freq)
{
    // Emits nothing itself: the graph hears of the edit only through the driver's valueChanged.
    if (cParamHubCCDriver* driver = Driver(BandIndex))
        driver->setValueUWORD(Freq);
}

void cFilterPEQDriverInterface::SetBandQualityFactor(uint, UWORD)
{
}

void cFilterPEQDriverInterface::SetBandFreqRange(uint, UWORD, UWORD)
{
}

void cFilterPEQDriverInterface::SetBandType(uint, UBYTE)
{
}

void cFilterPEQDriverInterface::SetBandBypassed(uint, bool)
{
}

void cFilterPEQDriverInterface::SetFullyBypassed(bool)
{
}

void cFilterPEQDriverInterface::lpfFreqChanged()
{
    if (mLowPass)
        emit FreqChanged(1, UWORD(mLowPass->valueUWORD()));
}

void cFilterPEQDriverInterface::hpfFreqChanged()
{
    if (mHighPass)
        emit FreqChanged(0, UWORD(mHighPass->valueUWORD()));
}
