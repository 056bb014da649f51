/*
 * Binds the source selector's level and fade-time controls to their owners. A control's write ends
 * in the owner's setter, and the owner's change signal comes back as networkValueChanged, so no
 * copy of the value is kept here.
 */
#include "routing/cSourceSelectorAdapters.h"

#include "routing/cSourceSelectorBackend.h"
#include "routing/cSourceSelectorSourceBackend.h"

// The source is both the QObject parent and the object read from, so the adapter does not outlive
// it.
cSourceSelectorOnLevelAdapter::cSourceSelectorOnLevelAdapter(cSourceSelectorSourceBackend& source)
    : cAdaptingCCDriver(&source, LEVEL_MIN, LEVEL_MAX, false)
    , mSource(source)
{
    connect(&source, &cSourceSelectorSourceBackend::onLevelChanged, this, &cAdaptingCCDriver::networkValueChanged);
}

int cSourceSelectorOnLevelAdapter::ReadNetworkValue() const
{
    return mSource.onLevel();
}

void cSourceSelectorOnLevelAdapter::WriteNetworkValue(int value)
{
    mSource.setOnLevel(value);
}

cSourceSelectorOnFadeTimeAdapter::cSourceSelectorOnFadeTimeAdapter(cSourceSelectorBackend& selector)
    : cAdaptingCCDriver(&selector, 0, cSourceSelectorBackend::MAX_FADE_TIME, false)
    , mSelector(selector)
{
    connect(&selector, &cSourceSelectorBackend::onFadeTimeChanged, this, &cAdaptingCCDriver::networkValueChanged);
}

int cSourceSelectorOnFadeTimeAdapter::ReadNetworkValue() const
{
    return mSelector.onFadeTime();
}

void cSourceSelectorOnFadeTimeAdapter::WriteNetworkValue(int value)
{
    // The cast keeps 16 bits and relies on the range 0 to MAX_FADE_TIME given to the base class.
    mSelector.setOnFadeTime(UWORD(value));
}

cSourceSelectorOffFadeTimeAdapter::cSourceSelectorOffFadeTimeAdapter(cSourceSelectorBackend& selector)
    : cAdaptingCCDriver(&selector, 0, cSourceSelectorBackend::MAX_FADE_TIME, false)
    , mSelector(selector)
{
    connect(&selector, &cSourceSelectorBackend::offFadeTimeChanged, this, &cAdaptingCCDriver::networkValueChanged);
}

int cSourceSelectorOffFadeTimeAdapter::ReadNetworkValue() const
{
    return mSelector.offFadeTime();
}

void cSourceSelectorOffFadeTimeAdapter::WriteNetworkValue(int value)
{
    // The setter stores, signals and sends, so the write comes back through the connection above.
    mSelector.setOffFadeTime(UWORD(value));
}
