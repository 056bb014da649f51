/*
 * Joins a switch control to cSwitchBaseDriver: reads come from the control's atomic state and
 * writes go to its SetState, while mSwitchState serves when there is no control. The wrapper
 * creates such a driver for a control, passes its Pressed signal on and deletes it when the
 * control announces its end. Both creation and deletion happen under cSyscallPollLocker.
 */
#include "cSwitchWidgetDriver.h"

#include "Syscall.h"
#include "cSwitchControl.h"
#include "cSwitchWidget.h"

cSwitchWidgetDriver::cSwitchWidgetDriver(const char* Name, cSwitchControl* Control,
                                         QObject* Parent)
    : QObject(Parent), cSwitchBaseDriver(Name, true), mSwitchControl(Control)
{
    if (mSwitchControl)
        mSwitchControl->SetName(Name);
}

cSwitchWidgetDriver::cSwitchWidgetDriver(cSwitchControl* Control, const char* Name)
    : cSwitchWidgetDriver(Name, Control, nullptr)
{
}

cSwitchWidgetDriver::~cSwitchWidgetDriver() = default;

UBYTE cSwitchWidgetDriver::ReadSwitch()
{
    return mSwitchControl ? mSwitchControl->mCurrentState.load() : mSwitchState.load();
}

void cSwitchWidgetDriver::WriteSwitch(UBYTE State)
{
    // Read before the write, as the comparison below needs the former state. Pressed goes out for
    // every write: sending 5 to a two-state control at 0 emits Pressed(5) and no StateChanged.
    const UBYTE old = ReadSwitch();
    SetSwitchValue(State);
    emit Pressed(State);
    // A control refuses a state outside its range and keeps its own: only a
    // state it took is a change.
    if (State != old && ReadSwitch() == State)
        emit StateChanged(State);
}

void cSwitchWidgetDriver::SetSwitchValue(UBYTE State)
{
    if (mSwitchControl)
        mSwitchControl->SetState(State);
    else
        mSwitchState.store(State);
}

cSwitchControlDriverWrapper::cSwitchControlDriverWrapper(QObject* Parent) : QObject(Parent) {}

cSwitchControlDriverWrapper::cSwitchControlDriverWrapper(cSwitchControlWidget* Control,
                                                         const char* Name)
    : QObject(Control)
{
    MakeDriver(Control, Name);
    // A direct connection deletes the driver inside the emit, while the control still exists. A
    // queued call would come after the control is gone.
    if (Control)
        connect(Control, &cSwitchControlWidget::AboutToBeDeleted, this,
                &cSwitchControlDriverWrapper::SwitchControlAboutToBeDeleted,
                Qt::DirectConnection);
}

cSwitchControlDriverWrapper::cSwitchControlDriverWrapper(cSwitchControlObject* Control,
                                                         const char* Name)
    : QObject(Control)
{
    MakeDriver(Control, Name);
    if (Control)
        connect(Control, &cSwitchControlObject::AboutToBeDeleted, this,
                &cSwitchControlDriverWrapper::SwitchControlAboutToBeDeleted,
                Qt::DirectConnection);
}

cSwitchControlDriverWrapper::~cSwitchControlDriverWrapper()
{
    SwitchControlAboutToBeDeleted();
}

void cSwitchControlDriverWrapper::MakeDriver(cSwitchControl* Control, const char* Name)
{
    {
        cSyscallPollLocker lock;
        mDriver = new cSwitchWidgetDriver(Control, Name);
    }
    // Connected after the inner scope, so the lock is held only while the driver is made.
    connect(mDriver, &cSwitchWidgetDriver::Pressed, this, &cSwitchControlDriverWrapper::Pressed);
}

void cSwitchControlDriverWrapper::SwitchControlAboutToBeDeleted()
{
    if (!mDriver)
        return;
    cSyscallPollLocker lock;
    delete mDriver;
    // Later calls then return at the top. They do happen: a cSwitchWidget emits the signal from
    // two destructors, and the wrapper's own destructor calls this as well.
    mDriver = nullptr;
}

void cSwitchControlDriverWrapper::Link(const char* Target, UWORD Parameter, UBYTE Remove,
                                       UBYTE Sync)
{
    // The qualified name calls the base class's Link directly, without virtual dispatch. Once the
    // driver is gone the request is dropped.
    if (mDriver)
        mDriver->cSwitchBaseDriver::Link(Target, Parameter, Remove, Sync, true);
}

cNetObject* cSwitchControlDriverWrapper::GetAudioObject() const
{
    return mDriver ? mDriver->NetObject() : nullptr;
}
