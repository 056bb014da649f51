/*
 * Turns raw control values into a value text and a unit text, and passes a control's connection
 * requests on to an external controller manager. A new value goes through a duplicate check in
 * EmitInterpretedValue, crosses to this object's thread as a queued signal, is stored there and is
 * formatted by Broadcast. Format and exponent changes take the same queued route, so the three
 * inputs of Broadcast are updated on one thread. The connection slots do nothing until
 * SetExternalControllerParams has supplied a manager.
 */
#include "cTBCCValueInterpreterQObject.h"

#include "cTBCCFormat.h"
#include "cUserControl.h"

#include <QVariant>

namespace {
// The queued self-connections carry these types between threads.
const int REGISTERED_TYPES = [] {
    qRegisterMetaType<UWORD>("UWORD");
    // Only the pointer is queued, not the format behind it, so a format must stay alive until its
    // request is applied and for as long as it is the current one.
    qRegisterMetaType<const cTBCCFormat*>("const cTBCCFormat*");
    return 0;
}();
} // namespace

// The stored value and the last posted one both start at InitialValue, so posting that same value
// first is dropped. Showing the initial texts takes a call to Broadcast.
cTBCCValueInterpreterQObject::cTBCCValueInterpreterQObject(UWORD InitialValue,
                                                           const cTBCCFormat* Format,
                                                           QObject* Parent)
    : cValueInterpreterQObject(Parent)
    , mValue(InitialValue)
    , mLastEmittedValue(InitialValue)
    , mFormat(Format)
{
    (void)REGISTERED_TYPES;
    // Queued even for a caller on this object's own thread: the change is applied when the event
    // loop runs, so GetFormat right after SetFormat still returns the old format.
    connect(this, &cTBCCValueInterpreterQObject::RequestInterpretedValue, this,
            &cTBCCValueInterpreterQObject::InterpretedValueRequested, Qt::QueuedConnection);
    connect(this, &cTBCCValueInterpreterQObject::RequestExponentChange, this,
            &cTBCCValueInterpreterQObject::ExponentChangeRequested, Qt::QueuedConnection);
    connect(this, &cTBCCValueInterpreterQObject::RequestFormatChange, this,
            &cTBCCValueInterpreterQObject::FormatChangeRequested, Qt::QueuedConnection);
}

cTBCCValueInterpreterQObject::~cTBCCValueInterpreterQObject()
{
    // A manager that has this control attached forgets it; the links go
    // with the driver's net object.
    if (mExternalControllerManager)
        mExternalControllerManager->WidgetDriverDeleted(mUserControl);
}

void cTBCCValueInterpreterQObject::EmitInterpretedValue(UWORD Value)
{
    // The exchange stores the new value and fetches the old one in a single step. Posting 5, 5, 7
    // after a 4 queues two requests, for 5 and 7. Relaxed order is enough because the value
    // travels in the signal, not through this atomic.
    if (mLastEmittedValue.exchange(Value, std::memory_order_relaxed) == Value)
        return;
    emit RequestInterpretedValue(Value);
}

void cTBCCValueInterpreterQObject::InterpretedValueRequested(UWORD NewValue)
{
    if (NewValue == mValue)
        return;
    mValue = NewValue;
    Broadcast();
}

void cTBCCValueInterpreterQObject::ExponentChangeRequested(double NewExponent)
{
    // A NaN always differs.
    if (NewExponent == mExponent)
        return;
    mExponent = NewExponent;
    Broadcast();
}

void cTBCCValueInterpreterQObject::FormatChangeRequested(const cTBCCFormat* Format)
{
    // The pointers are compared, so altering the current format in place and setting it again
    // brings no new texts.
    if (Format == mFormat)
        return;
    mFormat = Format;
    Broadcast();
}

void cTBCCValueInterpreterQObject::Broadcast()
{
    // Without a format, or with DONT_INTERPRET, the texts sent earlier stay as they are, while
    // ValueChanged still goes out for listeners that read the number.
    if (mFormat && mFormat->mTBCCType != cTBCCFormat::DONT_INTERPRET) {
        const cValueUnitStrings texts = mFormat->InterpretValue(mValue, mExponent);
        emit ValueTextChanged(texts.mValue);
        emit UnitsTextChanged(texts.mUnits);
    }
    emit ValueChanged();
}

void cTBCCValueInterpreterQObject::SetExternalControllerParams(
    cUserControl* Control, const char* ObjectName, cExternalControllerManagerBase* Manager,
    UWORD ValueParameter, UWORD RangeParameter,
    cExternalControllerManagerBase::eControlType ControlType)
{
    mUserControl = Control;
    // The name is kept as a pointer, so the string must stay valid for as long as connection
    // requests can arrive.
    mObjectName = ObjectName;
    mExternalControllerManager = Manager;
    mValueParameter = ValueParameter;
    mRangeParameter = RangeParameter;
    mControlType = ControlType;
    if (!Control)
        return;
    Control->SetMouseControlSuspended(Control->IsConnectable());
    // Unique connections let this run again for the same control. A second toggle connection would
    // undo the first one on every touch.
    connect(Control, &cUserControl::ToggleConnection, this,
            &cTBCCValueInterpreterQObject::ToggleConnection, Qt::UniqueConnection);
    connect(Control, &cUserControl::ConnectionRequested, this,
            &cTBCCValueInterpreterQObject::ConnectionRequested, Qt::UniqueConnection);
    connect(Control, &cUserControl::DisconnectionRequested, this,
            &cTBCCValueInterpreterQObject::DisconnectionRequested, Qt::UniqueConnection);
}

bool cTBCCValueInterpreterQObject::ControlAttached() const
{
    // The attachment state lives in a property of the control and is not copied here. No control,
    // or a property that was not set, gives an invalid QVariant, which reads as false.
    const QVariant connected = mUserControl ? mUserControl->property("ControlConnected") : QVariant();
    return connected.toBool();
}

void cTBCCValueInterpreterQObject::ToggleConnection()
{
    if (!mExternalControllerManager)
        return;
    if (ControlAttached())
        mExternalControllerManager->DisconnectWidget(mUserControl);
    else
        mExternalControllerManager->ConnectWidget(mUserControl, mObjectName, mValueParameter,
                                                  mRangeParameter, mControlType);
}

void cTBCCValueInterpreterQObject::ConnectionRequested()
{
    // Unlike a toggle, a repeated request is harmless: a control that is already attached is left
    // alone.
    if (mExternalControllerManager && !ControlAttached())
        mExternalControllerManager->ConnectWidget(mUserControl, mObjectName, mValueParameter,
                                                  mRangeParameter, mControlType);
}

void cTBCCValueInterpreterQObject::DisconnectionRequested()
{
    if (mExternalControllerManager && ControlAttached())
        mExternalControllerManager->DisconnectWidget(mUserControl);
}
