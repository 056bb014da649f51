/*
 * Connects a control's 0.0 to 1.0 position to the raw values of a continuous-controller net
 * object. Reads scale the position to the driver's range and writes do the reverse through
 * UpdateToPos; both then pass the raw value to ValueSeen, from which the QObject drivers feed
 * their text interpreter. The delta drivers add encoder steps, and the delayed net object holds
 * back value reports until the control rests. The QObject constructors finally register the net
 * object with an external controller manager, if one is given.
 */
#include "cUserControlCCDrivers.h"

#include "ParameterEncodings.h"
#include "TBNetTrace.h"
#include "cUserControl.h"

namespace {

constexpr UWORD DELTA_PARAMETERS = 5;

void NameControl(cUserControl* control, const char* name)
{
    if (control)
        control->setObjectName(name ? QString::fromLatin1(name) : QString());
}

} // namespace

// ---- the control's side

template <class tDriverBase>
cUserControlBinding<tDriverBase>::cUserControlBinding(cUserControl* Control, const char* Name,
                                                      UWORD Min, UWORD Max, bool LevelType,
                                                      bool MakeOwnObject)
    : tDriverBase(Name, Min, Max, LevelType, MakeOwnObject), mUserControl(Control)
{
    NameControl(Control, Name);
}

template <class tDriverBase>
UBYTE cUserControlBinding<tDriverBase>::ReadControllerTouched()
{
    // A missing control counts as untouched.
    return BoolToUBYTE(mUserControl && mUserControl->IsDragging());
}

template <class tDriverBase>
UWORD cUserControlBinding<tDriverBase>::ReadControllerValue()
{
    // Range x position in single precision, rounded half up in double.
    const float position = mUserControl ? mUserControl->GetCurrentPos() : 0.0f;
    const float p = float(this->GetRange()) * position;
    // The cut to int after adding 0.5 does the rounding: minimum 0, range 255 and position 0.5
    // give 127.5 + 0.5 = 128. Without a control the position is 0.0, which yields the minimum.
    const int v = int(double(this->GetMinimum()) + double(p) + 0.5);
    const UWORD value = this->EncodeLevelTypeValue(this->ClampValue(v));
    ValueSeen(value);
    return value;
}

template <class tDriverBase>
void cUserControlBinding<tDriverBase>::WriteControllerValue(UWORD Value)
{
    if (mUserControl)
        mUserControl->UpdateToPos(this->GetFloatForUWORD(this->DecodeLevelTypeValue(Value)));
    // Passes on the value as received, still in level-type encoding, which is the same form
    // ReadControllerValue reports.
    ValueSeen(Value);
}

// The member bodies are in this source file and the header declares these instances extern, so a
// binding over another driver base needs its own line here to link.
template class cUserControlBinding<cContinuousControllerDriver>;
template class cUserControlBinding<cContinuousControllerWithDeltaDriver>;

// ---- linear

cUserControlCCDriver::cUserControlCCDriver(cUserControl* Control, const char* Name, UWORD Min,
                                           UWORD Max, bool LevelType)
    : cUserControlBinding(Control, Name, Min, Max, LevelType, true)
{
}

// ---- delta

cUserControlCCDeltaDriver::cUserControlCCDeltaDriver(cUserControl* Control, const char* Name,
                                                     UWORD Min, UWORD Max, bool LevelType,
                                                     bool MakeOwnObject)
    : cUserControlBinding(Control, Name, Min, Max, LevelType, MakeOwnObject)
{
}

void cUserControlCCDeltaDriver::WriteControllerDelta(SWORD Delta)
{
    mDeltaStepper.Apply(*this, Delta);
}

// ---- delayed informing

cDelayedContinuousControllerWithDelta::cDelayedContinuousControllerWithDelta(
    const char* Name, cUserControlCCDeltaDriver* Driver, UWORD NumberOfParameters)
    : cContinuousControllerWithDelta(Name, Driver, NumberOfParameters)
{
}

// Polls the control once per tick. A changed value is stored at once but reported later: a change
// at tick 100 sets the countdown to 50, and if ticks 101 to 150 see no other change, tick 150
// informs. Each further change starts the count again.
void cDelayedContinuousControllerWithDelta::ActionTick()
{
    SlowDeltaGeneration();
    // The first poll only records the starting value and touch state, so objects are not informed
    // of a change that never happened.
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
        // Zero means nothing is waiting. Testing for it before the decrement keeps the unsigned
        // counter from wrapping to 65535 and makes each settled move inform once.
        mSettleCountdown = SETTLE_TICKS;
    } else if (mSettleCountdown != 0 && --mSettleCountdown == 0) {
        InformObjectsOfNewControllerValue();
    }
    const UBYTE touched = mDriver->ReadControllerTouched();
    // Touch does not wait for the countdown, so a release is informed while the last value may
    // still be pending.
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
    // Registration uses the net object's name, so it has to follow the driver base's construction
    // and is skipped when there is no net object.
    if (Manager && mNetObject)
        SetExternalControllerParams(Control, mNetObject->GetName(), Manager,
                                    M_CONTINUOUS_CONTROLLER_VALUE, M_CONTINUOUS_CONTROLLER_RANGE,
                                    cExternalControllerManagerBase::ABSOLUTE_CONTROL);
}

cUserControlCCDeltaDriverQObject::cUserControlCCDeltaDriverQObject(
    const cTBCCFormat* Format, cUserControl* Control, const char* Name, UWORD Min, UWORD Max,
    bool LevelType, cExternalControllerManagerBase* Manager)
    : cUserControlCCDeltaDriverQObject(Format, Control, Name, Min, Max, LevelType, Manager, false)
{
}

// Both delta kinds are built here. Passing !Delayed as MakeOwnObject keeps the driver base from
// making a plain net object when the delayed one is to take its place.
cUserControlCCDeltaDriverQObject::cUserControlCCDeltaDriverQObject(
    const cTBCCFormat* Format, cUserControl* Control, const char* Name, UWORD Min, UWORD Max,
    bool LevelType, cExternalControllerManagerBase* Manager, bool Delayed)
    : cTBCCValueInterpreterQObject(Min, Format, Control)
    , cUserControlCCDeltaDriver(Control, Name, Min, Max, LevelType, !Delayed)
{
    // Made in the body because the net object takes this driver as its argument, and before the
    // registration below, which needs its name. A delayed driver without a name gets no net object
    // here.
    if (Delayed && Name)
        mNetObject = new cDelayedContinuousControllerWithDelta(Name, this, DELTA_PARAMETERS);
    if (Manager && mNetObject)
        SetExternalControllerParams(Control, mNetObject->GetName(), Manager,
                                    M_CONTINUOUS_CONTROLLER_DELTA, 0,
                                    cExternalControllerManagerBase::DELTA_CONTROL);
}

cUserControlDelayedCCDeltaDriverQObject::cUserControlDelayedCCDeltaDriverQObject(
    const cTBCCFormat* Format, cUserControl* Control, const char* Name, UWORD Min, UWORD Max,
    bool LevelType, cExternalControllerManagerBase* Manager)
    : cUserControlCCDeltaDriverQObject(Format, Control, Name, Min, Max, LevelType, Manager, true)
{
}
