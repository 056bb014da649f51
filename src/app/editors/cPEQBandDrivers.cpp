/*
 * Binds one equaliser band to its parameters on a shared hub and translates between the type value
 * the hub carries and a position in the editors' type selector. The constructor takes one driver
 * per parameter, offset by the band number, and lets the two range drivers set the limits of the
 * frequency and width drivers. Later reads and writes go through those drivers, so no parameter
 * value is kept here.
 */
#include "editors/cPEQBandDrivers.h"

#include "TBNetTrace.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "processing/nPEQ.h"

// Positions serve as selector indices in both directions, so reordering entries changes which type
// a given choice writes.
const QList<int> cPEQBandDrivers::mPEQTypeValues = {
    nPEQ::PEQ_BELL,    nPEQ::PEQ_BELL_CONSTANT_Q, nPEQ::PEQ_LFSHELF,
    nPEQ::PEQ_HFSHELF, nPEQ::PEQ_LPASS_BUTT_12,   nPEQ::PEQ_HPASS_BUTT_12};

// band runs from 0 to 7 because the parameter blocks lie eight apart: band 2 has its gain at 4104
// and frequency at 4112, while band 8 would take 4110, the first band's frequency, as its gain.
cPEQBandDrivers::cPEQBandDrivers(cParamHub& hub, int band, UWORD freqMin, UWORD freqMax, bool,
                                 QObject* parent)
    : QObject(parent)
    , mBand(band)
    , mTypeDriver(hub.UBYTEDriverForParam(UWORD(TYPE_PARAM + band)))
    , mFreqDriver(hub.CCDriverForParam(UWORD(FREQ_PARAM + band), freqMin, freqMax, false, false))
    , mWidthDriver(hub.CCDriverForParam(UWORD(WIDTH_PARAM + band), WIDTH_MIN, WIDTH_MAX, false, false))
    , mGainDriver(hub.CCDriverForParam(UWORD(GAIN_PARAM + band), GAIN_MIN, GAIN_MAX, false, false))
    , mBypassDriver(hub.BoolDriverForParam(UWORD(BYPASS_PARAM + band), false))
    , mFreqRangeDriver(hub.RangeDriverForParam(UWORD(FREQ_RANGE_PARAM + band)))
    , mWidthRangeDriver(hub.RangeDriverForParam(UWORD(WIDTH_RANGE_PARAM + band)))
{
    // A range from the unit narrows or widens the band's driver and clamps
    // its value into it.
    connect(mFreqRangeDriver, &cParamHubRangeDriver::rangeChanged, mFreqDriver,
            &cParamHubCCDriver::setRange);
    connect(mWidthRangeDriver, &cParamHubRangeDriver::rangeChanged, mWidthDriver,
            &cParamHubCCDriver::setRange);
    connect(mTypeDriver, &cParamHubUBYTEDriver::valueChanged, this,
            &cPEQBandDrivers::peqTypeValueChanged);
}

int cPEQBandDrivers::peqTypeValue() const
{
    return mPEQTypeValues.indexOf(int(mTypeDriver->value()));
}

void cPEQBandDrivers::setPEQTypeValue(int index)
{
    if (index < 0 || index >= mPEQTypeValues.size()) {
        TRACE_ERR("PEQ type index %d out of range, ignored", index);
        return;
    }
    mTypeDriver->setValue(UBYTE(mPEQTypeValues.at(index)));
}

// Bypass and the two ranges are not copied; they stay this band's own.
void cPEQBandDrivers::CopyFrom(const cPEQBandDrivers* other)
{
    if (!other || other == this)
        return;
    mTypeDriver->setValue(other->mTypeDriver->value());
    mFreqDriver->setValueUWORD(UWORD(other->mFreqDriver->valueUWORD()));
    mWidthDriver->setValueUWORD(UWORD(other->mWidthDriver->valueUWORD()));
    mGainDriver->setValueUWORD(UWORD(other->mGainDriver->valueUWORD()));
}
