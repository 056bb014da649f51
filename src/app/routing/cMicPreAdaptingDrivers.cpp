/*
 * Stands between an input strip's controls and the hub drivers of cInputChannelSource. Reads and
 * change signals come from the channel's own hub driver only, while writes fan out to the right
 * half of a stereo pair. Nothing is cached here, so a value shown is the one the hub driver holds.
 */
#include "routing/cMicPreAdaptingDrivers.h"

#include "cParamHubDrivers.h"
#include "routing/cInputChannelSource.h"

namespace {
// The partner channel's object while source is the left of a stereo pair.
cInputChannelSource* PairedRight(const cInputChannelSource& source)
{
    // Looked up at each write, so pairing or unpairing channels takes effect without reconnecting
    // anything. The right half gets null and drives only itself.
    return source.IsStereoLHS() ? source.Partner() : nullptr;
}
} // namespace

cAdaptingBoolDriver::cAdaptingBoolDriver(QObject* parent)
    : QObject(parent)
{
}

void cAdaptingBoolDriver::setValue(bool value)
{
    // Written before the signal, so that listeners which read the value again do so after the
    // write.
    WriteValue(value);
    emit valueChanged();
}

cMicPrePadAdaptingDriver::cMicPrePadAdaptingDriver(cInputChannelSource& source)
    : cAdaptingBoolDriver(&source)
    , mSource(source)
{
    // The partner's changes are not relayed; this control shows the left preamp.
    if (cParamHubBoolDriver* pad = source.PadHubDriver())
        connect(pad, &cParamHubBoolDriver::valueChanged, this, &cAdaptingBoolDriver::valueChanged);
}

bool cMicPrePadAdaptingDriver::ReadValue() const
{
    const cParamHubBoolDriver* pad = mSource.PadHubDriver();
    // Without a hub driver the switch reads as off.
    return pad && pad->value();
}

void cMicPrePadAdaptingDriver::WriteValue(bool value)
{
    if (cParamHubBoolDriver* pad = mSource.PadHubDriver())
        pad->setValue(value);
    // Goes straight to the partner's hub driver and not through its adapter.
    if (cInputChannelSource* right = PairedRight(mSource))
        if (cParamHubBoolDriver* pad = right->PadHubDriver())
            pad->setValue(value);
}

cMicPre48VAdaptingDriver::cMicPre48VAdaptingDriver(cInputChannelSource& source)
    : cAdaptingBoolDriver(&source)
    , mSource(source)
{
    if (cParamHubBoolDriver* phantom = source.PhantomHubDriver())
        connect(phantom, &cParamHubBoolDriver::valueChanged, this, &cAdaptingBoolDriver::valueChanged);
}

bool cMicPre48VAdaptingDriver::ReadValue() const
{
    const cParamHubBoolDriver* phantom = mSource.PhantomHubDriver();
    return phantom && phantom->value();
}

void cMicPre48VAdaptingDriver::WriteValue(bool value)
{
    if (cParamHubBoolDriver* phantom = mSource.PhantomHubDriver())
        phantom->setValue(value);
    if (cInputChannelSource* right = PairedRight(mSource))
        if (cParamHubBoolDriver* phantom = right->PhantomHubDriver())
            phantom->setValue(value);
}

cMicPreGainAdaptingDriver::cMicPreGainAdaptingDriver(cInputChannelSource& source)
    : cAdaptingCCDriver(&source, GAIN_MIN, GAIN_MAX, false)
    , mSource(source)
{
    if (cParamHubCCDriver* gain = source.GainHubDriver())
        connect(gain, &cParamHubCCDriver::valueChanged, this, &cAdaptingCCDriver::networkValueChanged);
}

int cMicPreGainAdaptingDriver::ReadNetworkValue() const
{
    const cParamHubCCDriver* gain = mSource.GainHubDriver();
    return gain ? gain->valueUWORD() : 0;
}

void cMicPreGainAdaptingDriver::WriteNetworkValue(int value)
{
    // The hub driver keeps the value within its range.
    const UWORD raw = UWORD(qBound(0, value, 0xFFFF));
    if (cParamHubCCDriver* gain = mSource.GainHubDriver())
        gain->setValueUWORD(raw);
    if (cInputChannelSource* right = PairedRight(mSource))
        if (cParamHubCCDriver* gain = right->GainHubDriver())
            gain->setValueUWORD(raw);
}
