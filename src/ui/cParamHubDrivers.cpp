/*
 * Holds the value of one hub parameter per object in the form QML works with, and keeps a user's
 * write apart from a value that came from the target. The setValue path stores the value, marks it
 * at the hub as the user's and then signals the change; the hub path stores and signals only, so a
 * received value is not sent back. Value setters drop a value equal to the held one, which also
 * ends a binding that writes back what it was just told. The store must come before the mark,
 * because the hub sends what the driver holds at a later tick.
 */
#include "cParamHubDrivers.h"

#include "ParameterEncodings.h"
#include "TBNetTrace.h"
#include "cParamHub.h"

#include <cmath>

// The hub is the QObject parent, so it deletes its drivers and mHub needs no null check.
cParamHubBoolDriver::cParamHubBoolDriver(cParamHub* hub, int index, bool invert)
    : QObject(hub)
    , mHub(hub)
    , mIndex(index)
    , mInvert(invert)
{
}

void cParamHubBoolDriver::setValue(bool value)
{
    const UBYTE byte = BoolToUBYTE(value);
    if (byte == mValue)
        return;
    mValue = byte;
    mHub->MarkUserValue(mIndex);
    emit valueChanged();
}

void cParamHubBoolDriver::setValueFromHub(bool value)
{
    const UBYTE byte = BoolToUBYTE(value);
    if (byte == mValue)
        return;
    mValue = byte;
    emit valueChanged();
}

cParamHubUBYTEDriver::cParamHubUBYTEDriver(cParamHub* hub, int index)
    : QObject(hub)
    , mHub(hub)
    , mIndex(index)
{
}

void cParamHubUBYTEDriver::setValue(UBYTE value)
{
    if (value == mValue)
        return;
    mValue = value;
    mHub->MarkUserValue(mIndex);
    emit valueChanged();
}

void cParamHubUBYTEDriver::setValueFromHub(UBYTE value)
{
    if (value == mValue)
        return;
    mValue = value;
    emit valueChanged();
}

// The span is taken in int, so a max below min gives a negative span (10 and 4 give -6) instead of
// wrapping.
cParamHubCCDriver::cParamHubCCDriver(cParamHub* hub, int index, UWORD min, UWORD max,
                                     bool zeroAtMin, bool zeroInfAtMax)
    : QObject(hub)
    , mHub(hub)
    , mIndex(index)
    , mMin(min)
    , mMax(max)
    , mSpan(float(int(max) - int(min)))
    , mZeroAtMin(zeroAtMin)
    , mZeroInfAtMax(zeroInfAtMax)
{
}

void cParamHubCCDriver::setValue(float position)
{
    // NaN is unequal to everything, so without its own test it would fall through to the rounding
    // below.
    if (std::isnan(position) || position == mPosition)
        return;
    if (position <= 0.0f) {
        mPosition = 0.0f;
        mRaw = mZeroAtMin ? 0 : mMin;
    } else if (position > 1.0f) {
        mPosition = 1.0f;
        mRaw = SaturatingDoubleToUWORD(double(mMin) + double(std::round(mSpan)));
    } else {
        // Single precision, halves away from zero, as the unit's own faders.
        mPosition = position;
        // With 10..15, position 0.5 gives 2.5, rounded to 3, so raw 13.
        mRaw = SaturatingDoubleToUWORD(double(mMin) + double(std::round(position * mSpan)));
    }
    mHub->MarkUserValue(mIndex);
    emit valueChanged();
}

void cParamHubCCDriver::setValueUWORD(UWORD value)
{
    if (value == mRaw)
        return;
    // Must come before the minimum test: 0 is never above mMin, so it would land at the bottom
    // instead of the top.
    if (value == 0 && mZeroInfAtMax) {
        mRaw = 0;
        mPosition = 1.0f;
    } else if (value <= mMin) {
        // With mZeroAtMin and a minimum of 20, both 7 and 20 become raw 0.
        mRaw = mZeroAtMin ? 0 : mMin;
        mPosition = 0.0f;
    } else if (value <= mMax) {
        // min < value <= max, so the span is positive here.
        mRaw = value;
        mPosition = float(value - mMin) / mSpan;
    } else {
        mRaw = mZeroInfAtMax ? 0 : mMax;
        mPosition = 1.0f;
    }
    mHub->MarkUserValue(mIndex);
    emit valueChanged();
}

float cParamHubCCDriver::PositionOfReceived(UWORD value) const
{
    if (value == 0 && mZeroInfAtMax)
        return 1.0f;
    if (value <= mMin)
        return 0.0f;
    // Strictly between the limits the span is positive, so equal limits never divide by zero.
    if (value < mMax)
        return float(value - mMin) / mSpan;
    return 1.0f;
}

void cParamHubCCDriver::setValueFromHub(UWORD value)
{
    if (value == mRaw)
        return;
    // Kept as received, not clamped: 400 under a maximum of 300 shows as 1.0, and a later range up
    // to 500 can still place it.
    mRaw = value;
    mPosition = PositionOfReceived(value);
    emit valueChanged();
}

void cParamHubCCDriver::setRange(int Min, int Max, bool ZeroAtMin)
{
    const UWORD min = UWORD(Min);
    const UWORD max = UWORD(Max);
    if (min == mMin && max == mMax && ZeroAtMin == mZeroAtMin)
        return;
    mMin = min;
    mMax = max;
    mZeroAtMin = ZeroAtMin;
    mSpan = float(int(max) - int(min));

    // Judges the held raw value by the new limits, which must be stored by now. Raw 150 in
    // 100..300 sits at 0.25; under 100..200 it stays 150 and moves to 0.5.
    if (mRaw == 0 && mZeroInfAtMax) {
        mPosition = 1.0f;
    } else if (mRaw <= mMin) {
        mRaw = mZeroAtMin ? 0 : mMin;
        mPosition = 0.0f;
    } else if (mRaw <= mMax) {
        mPosition = float(mRaw - mMin) / mSpan;
    } else {
        mRaw = mZeroInfAtMax ? 0 : mMax;
        mPosition = 1.0f;
    }
    // Sent at the next tick even when the raw value stayed, so the target
    // re-applies it under the new range. Not a user's value: a range set
    // while the target's value is still unknown (a page opening as its
    // links are made) must not put the driver's default over it.
    mHub->setDirty(mIndex);
    emit rangeChanged();
    emit valueChanged();
}

cParamHubMultiValDriver::cParamHubMultiValDriver(cParamHub* hub, int index, bool isSigned,
                                                 int itemSize, int count)
    : QObject(hub)
    , mHub(hub)
    , mIndex(index)
    , mSigned(isSigned)
    , mItemSize(itemSize)
{
    // The count sets only the initial length; a later list of another length replaces this one
    // whole.
    for (int i = 0; i < count; ++i)
        mValue.append(0);
}

void cParamHubMultiValDriver::setValue(const QList<int>& value)
{
    if (value == mValue)
        return;
    // Out-of-range items are taken all the same; the send keeps their low
    // 8 or 16 bits.
    for (int item : value) {
        if (mSigned) {
            if (item < -32768 || item > 32767)
                TRACE_ERR("cParamHubMultiValDriver::setValue non-SWORD value submitted");
        } else if (mItemSize == 1) {
            // An item of 300 is traced and stays 300 here, but goes out as 44.
            if (item < 0 || item > 255)
                TRACE_ERR("cParamHubMultiValDriver::setValue non-byte value submitted");
        } else if (item < 0 || item > 65535) {
            TRACE_ERR("cParamHubMultiValDriver::setValue non-UWORD value submitted");
        }
    }
    mValue = value;
    mHub->MarkUserValue(mIndex);
    emit valueChanged();
}

void cParamHubMultiValDriver::setValueFromHub(const QList<int>& value)
{
    if (value == mValue)
        return;
    mValue = value;
    emit valueChanged();
}

cParamHubStringDriver::cParamHubStringDriver(cParamHub* hub, int index)
    : QObject(hub)
    , mHub(hub)
    , mIndex(index)
{
}

void cParamHubStringDriver::setValue(const QString& value)
{
    if (value == mValue)
        return;
    mValue = value;
    mHub->MarkUserValue(mIndex);
    emit valueChanged();
}

void cParamHubStringDriver::setValueFromHub(const QString& value)
{
    if (value == mValue)
        return;
    mValue = value;
    emit valueChanged();
}

cParamHubRangeDriver::cParamHubRangeDriver(cParamHub* hub, int index)
    : QObject(hub)
    , mHub(hub)
    , mIndex(index)
{
}

// Signals even when the limits are unchanged; the CC driver's setRange drops such repeats itself.
void cParamHubRangeDriver::setRangeFromHub(UWORD min, UWORD max, bool zeroAtMin)
{
    mMin = min;
    mMax = max;
    mZeroAtMin = zeroAtMin;
    emit rangeChanged(min, max, zeroAtMin);
}
