#include "cUserControlCCDrivers.h"

#include "ParameterEncodings.h"
#include "TBNetTrace.h"
#include "cUserControl.h"

#include <cstdlib>

namespace {

constexpr UWORD DELTA_PARAMETERS = 5;

// Position to raw value on [minimum, maximum]: range x position in single
// precision, rounded half up in double, clamped, level-type encoded.
UWORD RawForControl(const cContinuousControllerDriver& driver, const cUserControl* control)
{
    const float position = control ? control->GetCurrentPos() : 0.0f;
    const float p = float(driver.GetRange()) * position;
    const int v = int(double(driver.GetMinimum()) + double(p) + 0.5);
    return driver.EncodeLevelTypeValue(driver.ClampValue(v));
}

void MoveControl(const cContinuousControllerDriver& driver, cUserControl* control, UWORD value)
{
    if (control)
        control->UpdateToPos(driver.GetFloatForUWORD(driver.DecodeLevelTypeValue(value)));
}

UBYTE Touched(const cUserControl* control)
{
    return BoolToUBYTE(control && control->IsDragging());
}

void NameControl(cUserControl* control, const char* name)
{
    if (control)
        control->setObjectName(name ? QString::fromLatin1(name) : QString());
}

// The smallest fraction of the span that a fast encoder turn of m steps
// moves. (m - 12) and (m - 26) wrap as bytes.
double MinimumFraction(int m)
{
    switch (m) {
    case 3:
        return 0.0001;
    case 4:
        return 0.00033;
    case 5:
        return 0.001;
    case 6:
        return 0.0033;
    case 7:
        return 0.01;
    case 8:
        return 0.02;
    case 9:
    case 10:
        return 0.04;
    case 11:
    case 12:
        return 0.06;
    default:
        break;
    }
    const double fraction = 0.06 + 0.007 * UBYTE(m - 12);
    return m <= 26 ? fraction : fraction + 0.01 * UBYTE(m - 26);
}

} // namespace

// ---- linear

cUserControlCCDriver::cUserControlCCDriver(cUserControl* Control, const char* Name, UWORD Min,
                                           UWORD Max, bool LevelType)
    : cContinuousControllerDriver(Name, Min, Max, LevelType, true), mUserControl(Control)
{
    NameControl(Control, Name);
}

UBYTE cUserControlCCDriver::ReadControllerTouched()
{
    return Touched(mUserControl);
}

UWORD cUserControlCCDriver::ReadControllerValue()
{
    return RawForControl(*this, mUserControl);
}

void cUserControlCCDriver::WriteControllerValue(UWORD Value)
{
    MoveControl(*this, mUserControl, Value);
}

// ---- delta

cUserControlCCDeltaDriver::cUserControlCCDeltaDriver(cUserControl* Control, const char* Name,
                                                     UWORD Min, UWORD Max, bool LevelType,
                                                     bool MakeOwnObject)
    : cContinuousControllerWithDeltaDriver(Name, Min, Max, LevelType, MakeOwnObject)
    , mUserControl(Control)
{
    NameControl(Control, Name);
}

UBYTE cUserControlCCDeltaDriver::ReadControllerTouched()
{
    return Touched(mUserControl);
}

UWORD cUserControlCCDeltaDriver::ReadControllerValue()
{
    return RawForControl(*this, mUserControl);
}

void cUserControlCCDeltaDriver::WriteControllerValue(UWORD Value)
{
    MoveControl(*this, mUserControl, Value);
}

void cUserControlCCDeltaDriver::WriteControllerDelta(SWORD Delta)
{
    const UWORD span = GetRange();
    if (span == 0 || Delta == 0)
        return;
    if (span >= mLargeRangeThreshold)
        ApplyDeltaForLargeRange(span, Delta);
    else
        ApplyDeltaForSmallRange(span, Delta);
}

void cUserControlCCDeltaDriver::ApplyDeltaForSmallRange(UWORD Span, SWORD Delta)
{
    if (Span == 0)
        return;
    const int step = std::min(int(mLargeRangeThreshold / Span), int(mMaxCountsPerStep));
    const int r = SWORD(mDeltaRemainder + Delta);
    if (r >= step) {
        ApplyRawModifierInt(Delta, unsigned(r / step));
        mDeltaRemainder = SWORD(r % step);
    } else if (r <= -step) {
        ApplyRawModifierInt(Delta, unsigned(-r / step));
        mDeltaRemainder = SWORD(-((-r) % step));
    } else {
        mDeltaRemainder = SWORD(r);
    }
}

void cUserControlCCDeltaDriver::ApplyDeltaForLargeRange(double Span, SWORD Delta)
{
    const int m = std::abs(int(Delta));
    // A zero delta moves nothing here either.
    if (m == 0 || !(Span > 0.0))
        return;
    if (m <= 2) {
        ApplyRawModifierInt(Delta, unsigned(m));
        return;
    }
    // The size of the turn decides, in either direction.
    const double fraction = std::max(double(m) / Span, MinimumFraction(m));
    const unsigned count = unsigned(std::abs(int(fraction * Span + 0.5)));
    ApplyRawModifierInt(Delta, count);
}

void cUserControlCCDeltaDriver::ApplyRawModifierInt(SWORD Delta, unsigned Count)
{
    // Values as the control reads them, with a level-type minimum (read as
    // 0) taken as the minimum, so small steps can leave it.
    const int minimum = GetMinimum();
    const int maximum = GetMaximum();
    const int current = DecodeLevelTypeValue(ReadControllerValue());
    if (Delta >= 0) {
        const int target = int(std::min<long>(long(current) + long(Count), long(maximum)));
        WriteControllerValue(UWORD(target));
        if (DecodeLevelTypeValue(ReadControllerValue()) == current && current < maximum)
            WriteControllerValue(UWORD(current + 1));
    } else {
        const int target = int(std::max<long>(long(current) - long(Count), long(minimum)));
        WriteControllerValue(UWORD(target));
        if (DecodeLevelTypeValue(ReadControllerValue()) == current && current > minimum)
            WriteControllerValue(UWORD(current - 1));
    }
}

// ---- delayed informing

cDelayedContinuousControllerWithDelta::cDelayedContinuousControllerWithDelta(
    const char* Name, cUserControlCCDeltaDriver* Driver, UWORD NumberOfParameters)
    : cContinuousControllerWithDelta(Name, Driver, NumberOfParameters)
{
}

void cDelayedContinuousControllerWithDelta::ActionTick()
{
    SlowDeltaGeneration();
    if (mFirstPoll) {
        mFirstPoll = false;
        mValue = mDriver->ReadControllerValue();
        mTouched = mDriver->ReadControllerTouched();
        mSettleCountdown = 0;
        return;
    }
    const UWORD value = mDriver->ReadControllerValue();
    if (value != mValue) {
        mValue = value;
        mSettleCountdown = SETTLE_TICKS;
    } else if (mSettleCountdown != 0 && --mSettleCountdown == 0) {
        InformObjectsOfNewControllerValue();
    }
    const UBYTE touched = mDriver->ReadControllerTouched();
    if (touched != mTouched) {
        mTouched = touched;
        InformObjectsOfNewControllerTouched();
    }
}

// ---- driver QObjects

cUserControlCCDriverQObject::cUserControlCCDriverQObject(const cTBCCFormat* Format,
                                                         cUserControl* Control, const char* Name,
                                                         UWORD Min, UWORD Max, bool LevelType,
                                                         cExternalControllerManagerBase* Manager)
    : cTBCCValueInterpreterQObject(Min, Format, Control)
    , cUserControlCCDriver(Control, Name, Min, Max, LevelType)
{
    if (Manager && mNetObject)
        SetExternalControllerParams(Control, mNetObject->GetName(), Manager,
                                    M_CONTINUOUS_CONTROLLER_VALUE, M_CONTINUOUS_CONTROLLER_RANGE,
                                    cExternalControllerManagerBase::ABSOLUTE_CONTROL);
}

UWORD cUserControlCCDriverQObject::ReadControllerValue()
{
    const UWORD value = cUserControlCCDriver::ReadControllerValue();
    EmitInterpretedValue(value);
    return value;
}

void cUserControlCCDriverQObject::WriteControllerValue(UWORD Value)
{
    cUserControlCCDriver::WriteControllerValue(Value);
    EmitInterpretedValue(Value);
}

cUserControlCCDeltaDriverQObject::cUserControlCCDeltaDriverQObject(
    const cTBCCFormat* Format, cUserControl* Control, const char* Name, UWORD Min, UWORD Max,
    bool LevelType, cExternalControllerManagerBase* Manager)
    : cTBCCValueInterpreterQObject(Min, Format, Control)
    , cUserControlCCDeltaDriver(Control, Name, Min, Max, LevelType, true)
{
    if (Manager && mNetObject)
        SetExternalControllerParams(Control, mNetObject->GetName(), Manager,
                                    M_CONTINUOUS_CONTROLLER_DELTA, 0,
                                    cExternalControllerManagerBase::DELTA_CONTROL);
}

UWORD cUserControlCCDeltaDriverQObject::ReadControllerValue()
{
    const UWORD value = cUserControlCCDeltaDriver::ReadControllerValue();
    EmitInterpretedValue(value);
    return value;
}

void cUserControlCCDeltaDriverQObject::WriteControllerValue(UWORD Value)
{
    cUserControlCCDeltaDriver::WriteControllerValue(Value);
    EmitInterpretedValue(Value);
}

cUserControlDelayedCCDeltaDriverQObject::cUserControlDelayedCCDeltaDriverQObject(
    const cTBCCFormat* Format, cUserControl* Control, const char* Name, UWORD Min, UWORD Max,
    bool LevelType, cExternalControllerManagerBase* Manager)
    : cTBCCValueInterpreterQObject(Min, Format, Control)
    , cUserControlCCDeltaDriver(Control, Name, Min, Max, LevelType, false)
{
    if (Name)
        mNetObject = new cDelayedContinuousControllerWithDelta(Name, this, DELTA_PARAMETERS);
    if (Manager && mNetObject)
        SetExternalControllerParams(Control, mNetObject->GetName(), Manager,
                                    M_CONTINUOUS_CONTROLLER_DELTA, 0,
                                    cExternalControllerManagerBase::DELTA_CONTROL);
}

UWORD cUserControlDelayedCCDeltaDriverQObject::ReadControllerValue()
{
    const UWORD value = cUserControlCCDeltaDriver::ReadControllerValue();
    EmitInterpretedValue(value);
    return value;
}

void cUserControlDelayedCCDeltaDriverQObject::WriteControllerValue(UWORD Value)
{
    cUserControlCCDeltaDriver::WriteControllerValue(Value);
    EmitInterpretedValue(Value);
}
