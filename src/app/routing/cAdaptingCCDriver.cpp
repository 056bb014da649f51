/*
 * Passes both setters to the subclass's WriteNetworkValue first and signals afterwards, so a
 * binding that rereads on the signal gets what the subclass then reports.
 */
#include "routing/cAdaptingCCDriver.h"

cAdaptingCCDriver::cAdaptingCCDriver(QObject* parent, int min, int max, bool zeroAtMin)
    : QObject(parent)
    , mMin(min)
    , mMax(max)
    , mZeroAtMin(zeroAtMin)
{
}

void cAdaptingCCDriver::setNetworkValue(int value)
{
    WriteNetworkValue(value);
    emit networkValueChanged();
}

void cAdaptingCCDriver::setValueUWORD(int value)
{
    WriteNetworkValue(value);
    emit networkValueChanged();
}
