/*
 * Presents seven parameter drivers as the two bands a PEQ graph draws and edits. Reads and writes
 * look up the driver for a band at the moment of the call, depending on the band-pass switch, and
 * no value is cached here. Changes return through the drivers' valueChanged signals, which the
 * slots turn into FreqChanged and TypeChanged with a band number, or into FullyBypassedChanged.
 * Until CreateConnections has run, the drivers are null, so reads answer 0 or false and writes do
 * nothing.
 */
#include "editors/cSideChainPEQDriverInterface.h"

#include "cParamHubDrivers.h"

cSideChainPEQDriverInterface::cSideChainPEQDriverInterface(QObject* parent) : cPEQDriverInterface(parent) {}

// A null driver is accepted: it gets no connection, and the getters answer 0 or false in its
// place. Each call adds connections and removes none, so passing the same driver in two calls
// makes its changes arrive twice.
void cSideChainPEQDriverInterface::CreateConnections(cParamHubCCDriver* highPassFreq, cParamHubCCDriver* lowPassFreq,
                                                     cParamHubCCDriver* bandPassFreq,
                                                     cParamHubUBYTEDriver* highPassType,
                                                     cParamHubUBYTEDriver* lowPassType,
                                                     cParamHubBoolDriver* bandPassEnable, cParamHubBoolDriver* bypass)
{
    mHighPassFreq = highPassFreq;
    mLowPassFreq = lowPassFreq;
    mBandPassFreq = bandPassFreq;
    mHighPassType = highPassType;
    mLowPassType = lowPassType;
    mBandPassEnable = bandPassEnable;
    mBypass = bypass;
    if (mHighPassFreq)
        connect(mHighPassFreq, &cParamHubCCDriver::valueChanged, this, &cSideChainPEQDriverInterface::hpfFreqChanged);
    if (mLowPassFreq)
        connect(mLowPassFreq, &cParamHubCCDriver::valueChanged, this, &cSideChainPEQDriverInterface::lpfFreqChanged);
    if (mHighPassType)
        connect(mHighPassType, &cParamHubUBYTEDriver::valueChanged, this,
                &cSideChainPEQDriverInterface::hpfTypeChanged);
    if (mLowPassType)
        connect(mLowPassType, &cParamHubUBYTEDriver::valueChanged, this, &cSideChainPEQDriverInterface::lpfTypeChanged);
    if (mBandPassEnable)
        connect(mBandPassEnable, &cParamHubBoolDriver::valueChanged, this,
                &cSideChainPEQDriverInterface::bandPassEnableChanged);
    if (mBandPassFreq)
        connect(mBandPassFreq, &cParamHubCCDriver::valueChanged, this,
                &cSideChainPEQDriverInterface::bandPassFreqChanged);
    if (mBypass)
        connect(mBypass, &cParamHubBoolDriver::valueChanged, this, &cSideChainPEQDriverInterface::bypassChanged);
}

// Without an enable driver the band-pass counts as off, which leaves band 0 to the high-pass.
bool cSideChainPEQDriverInterface::BandPassOn() const
{
    return mBandPassEnable && mBandPassEnable->value();
}

// Every index except 1 takes the band 0 choice, so index 2 reads the same driver as index 0. The
// result changes when the band-pass is switched, so look it up for each use instead of keeping it.
cParamHubCCDriver* cSideChainPEQDriverInterface::FreqDriver(uint BandIndex) const
{
    if (BandIndex == 1)
        return mLowPassFreq;
    return BandPassOn() ? mBandPassFreq : mHighPassFreq;
}

GAIN cSideChainPEQDriverInterface::GetGain(uint) const
{
    return 0;
}

UWORD cSideChainPEQDriverInterface::GetFreq(uint BandIndex) const
{
    const cParamHubCCDriver* driver = FreqDriver(BandIndex);
    return driver ? UWORD(driver->valueUWORD()) : 0;
}

UWORD cSideChainPEQDriverInterface::GetQualityFactor(uint) const
{
    return 0;
}

// The limits come from the driver in use, so the range of band 0 can change when the band-pass is
// switched.
UWORD cSideChainPEQDriverInterface::GetFreqMin(uint BandIndex) const
{
    const cParamHubCCDriver* driver = FreqDriver(BandIndex);
    return driver ? UWORD(driver->min()) : 0;
}

UWORD cSideChainPEQDriverInterface::GetFreqMax(uint BandIndex) const
{
    const cParamHubCCDriver* driver = FreqDriver(BandIndex);
    return driver ? UWORD(driver->max()) : 0;
}

UBYTE cSideChainPEQDriverInterface::GetType(uint BandIndex) const
{
    if (BandIndex == 1)
        return mLowPassType ? mLowPassType->value() : 0;
    // The band-pass has no type driver. Band 0 reports 0 whatever the high-pass type holds, the
    // same value bandPassEnableChanged announces.
    if (BandPassOn())
        return 0;
    return mHighPassType ? mHighPassType->value() : 0;
}

bool cSideChainPEQDriverInterface::IsBypassed(uint) const
{
    return false;
}

bool cSideChainPEQDriverInterface::IsFullyBypassed() const
{
    return mBypass && mBypass->value();
}

// Gain, quality factor, range and bypass are not editable through this interface: the calls are
// accepted, write no driver and emit nothing.
void cSideChainPEQDriverInterface::SetBandGain(uint, GAIN) {}
void cSideChainPEQDriverInterface::SetBandQualityFactor(uint, UWORD) {}
void cSideChainPEQDriverInterface::SetBandFreqRange(uint, UWORD, UWORD) {}
void cSideChainPEQDriverInterface::SetBandBypassed(uint, bool) {}
void cSideChainPEQDriverInterface::SetFullyBypassed(bool) {}

void cSideChainPEQDriverInterface::SetBandFreq(uint BandIndex, UWORD Freq)
{
    // The driver clamps to its range.
    if (cParamHubCCDriver* driver = FreqDriver(BandIndex))
        driver->setValueUWORD(Freq);
}

void cSideChainPEQDriverInterface::SetBandType(uint BandIndex, UBYTE Type)
{
    // With the band-pass on, type writes are dropped for both bands, so the hidden high-pass type
    // cannot be changed by an edit meant for the band-pass.
    if (BandPassOn())
        return;
    // Unlike FreqDriver, an index above 1 finds no driver here and is ignored instead of landing
    // on band 0.
    cParamHubUBYTEDriver* driver = BandIndex == 1 ? mLowPassType : BandIndex == 0 ? mHighPassType : nullptr;
    if (driver)
        driver->setValue(Type);
}

// The driver is used unchecked because CreateConnections connects this slot only when the driver
// is set; a direct call needs the same. A change made while the band-pass is on stays silent, and
// bandPassEnableChanged announces the value later.
void cSideChainPEQDriverInterface::hpfFreqChanged()
{
    if (!BandPassOn())
        emit FreqChanged(0, UWORD(mHighPassFreq->valueUWORD()));
}

void cSideChainPEQDriverInterface::lpfFreqChanged()
{
    if (!BandPassOn())
        emit FreqChanged(1, UWORD(mLowPassFreq->valueUWORD()));
}

void cSideChainPEQDriverInterface::hpfTypeChanged()
{
    if (!BandPassOn())
        emit TypeChanged(0, mHighPassType->value());
}

void cSideChainPEQDriverInterface::lpfTypeChanged()
{
    if (!BandPassOn())
        emit TypeChanged(1, mLowPassType->value());
}

void cSideChainPEQDriverInterface::bandPassFreqChanged()
{
    if (BandPassOn())
        emit FreqChanged(0, UWORD(mBandPassFreq->valueUWORD()));
}

// The switch gives band 0 another driver without any frequency or type value moving, so the values
// must be announced again here. Switching off also repeats band 1, whose changes were held back
// while the band-pass was on.
void cSideChainPEQDriverInterface::bandPassEnableChanged()
{
    if (BandPassOn()) {
        if (mBandPassFreq)
            emit FreqChanged(0, UWORD(mBandPassFreq->valueUWORD()));
        emit TypeChanged(0, 0);
        return;
    }
    // Each only while the band-pass is still off: a receiver may turn it on.
    if (mLowPassFreq && !BandPassOn())
        emit FreqChanged(1, UWORD(mLowPassFreq->valueUWORD()));
    if (mHighPassFreq && !BandPassOn())
        emit FreqChanged(0, UWORD(mHighPassFreq->valueUWORD()));
    if (mLowPassType && !BandPassOn())
        emit TypeChanged(1, mLowPassType->value());
    if (mHighPassType && !BandPassOn())
        emit TypeChanged(0, mHighPassType->value());
}

void cSideChainPEQDriverInterface::bypassChanged()
{
    emit FullyBypassedChanged(IsFullyBypassed());
}
