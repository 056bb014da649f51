/*
 * Turns one request for a continuous control into one of four driver objects and passes later
 * calls on to it. The constructors that take a format go through Init, which stores the new object
 * in either mCCDriver or mNonLinearDriver and again, as a value interpreter, in mValueInterpreter.
 * The forwarding methods look at those pointers, so calls made before Init or after the driver is
 * deleted do nothing or return 0 or null. Value changes travel the other way, from the interpreter
 * through the ValueChanged slot to ValueChangedSignal.
 */
#include "cUserControlDriverWrapper.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cNonLinearContCntrDriver.h"
#include "cUserControlCCDrivers.h"

cUserControlDriverWrapper::cUserControlDriverWrapper(cUserControl* Control,
                                                     cUserControl::eContinuousControllerType Type)
    : QObject(Control), mContinuousControllerType(Type)
{
}

cUserControlDriverWrapper::cUserControlDriverWrapper(
    const cTBCCFormat* Format, cUserControl* Control, const char* Name, UWORD Min, UWORD Max,
    bool LevelType, cExternalControllerManagerBase* Manager,
    cUserControl::eContinuousControllerType Type)
    : QObject(Control), mContinuousControllerType(Type)
{
    // With no lookup passed, NON_LINEAR given to this constructor is refused in Init and leaves a
    // wrapper without a driver.
    Init(Format, Control, Name, Min, Max, LevelType, nullptr, Manager);
}

cUserControlDriverWrapper::cUserControlDriverWrapper(const cTBCCFormat* Format,
                                                     cUserControl* Control, const char* Name,
                                                     const cNonLinearLookup* Lookup,
                                                     cExternalControllerManagerBase* Manager)
    : QObject(Control), mContinuousControllerType(cUserControl::NON_LINEAR)
{
    // The zeros and false only fill the parameter list; the NON_LINEAR case of Init doesn't use
    // them.
    Init(Format, Control, Name, 0, 0, false, Lookup, Manager);
}

cUserControlDriverWrapper::~cUserControlDriverWrapper()
{
    // Does nothing if the control's AboutToBeDeleted signal has already removed the driver.
    DeleteDriver();
}

void cUserControlDriverWrapper::Init(const cTBCCFormat* Format, cUserControl* Control,
                                     const char* Name, UWORD Min, UWORD Max, bool LevelType,
                                     const cNonLinearLookup* Lookup,
                                     cExternalControllerManagerBase* Manager)
{
    // A second call while a driver exists is ignored without a trace, and its arguments are
    // dropped.
    if (!Control || HasDriver())
        return;
    const int type = int(mContinuousControllerType);
    // DELTA and DELAYED_DELTA serve as the ends of the accepted range. A kind added between them
    // also needs a case in the switch below, or mValueInterpreter is still null when setParent is
    // called on it.
    if (type < cUserControl::DELTA || type > cUserControl::DELAYED_DELTA) {
        TRACE_ERR("Unhandled eContinuousControllerType %d: no driver made", type);
        return;
    }
    // A lookup object whose mTable is null counts as no table.
    if (type == cUserControl::NON_LINEAR && !(Lookup && Lookup->mTable)) {
        TRACE_ERR("NON_LINEAR controller \"%s\" needs a lookup table: no driver made",
                  Name ? Name : "");
        return;
    }
    // Comes after the refusals, so a refused Init leaves the control's type as it was.
    Control->SetContinuousControllerType(mContinuousControllerType);

    // Held across construction, unparenting and the connection, so that dispatch can't reach the
    // driver before the wrapper listens to it.
    SyscallMessagesPollLock();
    switch (mContinuousControllerType) {
    case cUserControl::DELTA: {
        // The local keeps the concrete type because the same object is stored under two pointer
        // types, as driver and as interpreter. The other cases do likewise.
        auto* driver =
            new cUserControlCCDeltaDriverQObject(Format, Control, Name, Min, Max, LevelType, Manager);
        mCCDriver = driver;
        mValueInterpreter = driver;
        break;
    }
    case cUserControl::LINEAR: {
        auto* driver =
            new cUserControlCCDriverQObject(Format, Control, Name, Min, Max, LevelType, Manager);
        mCCDriver = driver;
        mValueInterpreter = driver;
        break;
    }
    case cUserControl::NON_LINEAR: {
        auto* driver =
            new cUserControlNonLinearCCDriverQObject(Format, Control, Name, Lookup, Manager);
        // mCCDriver stays null for this kind; just one of the two driver pointers is set at a
        // time.
        mNonLinearDriver = driver;
        mValueInterpreter = driver;
        break;
    }
    case cUserControl::DELAYED_DELTA: {
        auto* driver = new cUserControlDelayedCCDeltaDriverQObject(Format, Control, Name, Min, Max,
                                                                   LevelType, Manager);
        mCCDriver = driver;
        mValueInterpreter = driver;
        break;
    }
    }
    // Only the wrapper deletes the driver.
    mValueInterpreter->setParent(nullptr);
    // The slot is virtual, so an override in a derived class receives the change.
    connect(mValueInterpreter, &cValueInterpreterQObject::ValueChanged, this,
            &cUserControlDriverWrapper::ValueChanged);
    SyscallMessagesPollUnLock();

    // Direct, so the driver is gone before the emit returns, while the control still exists.
    // Waiting for the wrapper's own destructor would be too late: as a child of the control, it is
    // deleted only after cUserControl's destructor body has run.
    connect(Control, &cUserControl::AboutToBeDeleted, this,
            &cUserControlDriverWrapper::UserControlAboutToBeDeleted, Qt::DirectConnection);
}

void cUserControlDriverWrapper::DeleteDriver()
{
    // mValueInterpreter points to the object being deleted, so it is cleared and not deleted
    // itself. Clearing the pointers inside the lock also makes a repeated call harmless, as when
    // the signal comes first and the destructor follows.
    if (mCCDriver) {
        SyscallMessagesPollLock();
        delete mCCDriver;
        mCCDriver = nullptr;
        mValueInterpreter = nullptr;
        SyscallMessagesPollUnLock();
    } else if (mNonLinearDriver) {
        SyscallMessagesPollLock();
        delete mNonLinearDriver;
        mNonLinearDriver = nullptr;
        mValueInterpreter = nullptr;
        SyscallMessagesPollUnLock();
    }
}

void cUserControlDriverWrapper::UserControlAboutToBeDeleted()
{
    DeleteDriver();
}

void cUserControlDriverWrapper::ValueChanged()
{
    // An override that doesn't call this or emit the signal itself keeps the change from the
    // wrapper's listeners.
    emit ValueChangedSignal();
}

void cUserControlDriverWrapper::Link(const char* Target, UWORD Parameter, UBYTE Remove,
                                     bool Bidirect)
{
    // Without a driver the request is dropped, not kept for a later Init.
    if (mNonLinearDriver)
        mNonLinearDriver->Link(Target, Parameter, Remove, Bidirect);
    else if (mCCDriver)
        mCCDriver->Link(Target, Parameter, Remove, Bidirect);
}

void cUserControlDriverWrapper::ReverseLink(const char* Target, UWORD Parameter, UBYTE Remove,
                                            bool Bidirect)
{
    if (mNonLinearDriver)
        mNonLinearDriver->ReverseLink(Target, Parameter, Remove, Bidirect);
    else if (mCCDriver)
        mCCDriver->ReverseLink(Target, Parameter, Remove, Bidirect);
}

void cUserControlDriverWrapper::LinkRange(const char* Target, UWORD Parameter, UBYTE Remove)
{
    // Tests the kind and not the pointer, so the misuse is traced even when no driver has been
    // built.
    if (mContinuousControllerType == cUserControl::NON_LINEAR) {
        TRACE_ERR("LinkRange called for NON_LINEAR");
        return;
    }
    if (mCCDriver)
        mCCDriver->LinkRange(Target, Parameter, Remove);
}

void cUserControlDriverWrapper::ReverseLinkRange(const char* Target, UWORD Parameter,
                                                 UBYTE Remove)
{
    if (mContinuousControllerType == cUserControl::NON_LINEAR) {
        TRACE_ERR("LinkRange called for NON_LINEAR");
        return;
    }
    if (mCCDriver)
        mCCDriver->ReverseLinkRange(Target, Parameter, Remove);
}

void cUserControlDriverWrapper::PostContinuousControllerValue(UWORD Value)
{
    if (mContinuousControllerType == cUserControl::NON_LINEAR) {
        TRACE_ERR("PostContinuousControllerValue called for NON_LINEAR");
        return;
    }
    if (mCCDriver)
        mCCDriver->PostContinuousControllerValue(Value);
}

void cUserControlDriverWrapper::PostContinuousControllerRangeAndValue(UWORD Min, UWORD Max,
                                                                      UWORD Value)
{
    if (mContinuousControllerType == cUserControl::NON_LINEAR) {
        TRACE_ERR("PostContinuousControllerRangeAndValue called for NON_LINEAR");
        return;
    }
    if (mCCDriver)
        mCCDriver->PostContinuousControllerRangeAndValue(Min, Max, Value);
}

UWORD cUserControlDriverWrapper::GetControllerRangeLower() const
{
    if (mNonLinearDriver)
        return mNonLinearDriver->GetControllerRangeLower();
    // A range of 0 to 0 can also mean that there is no driver; HasDriver tells the two apart.
    return mCCDriver ? mCCDriver->GetMinimum() : UWORD(0);
}

UWORD cUserControlDriverWrapper::GetControllerRangeUpper() const
{
    if (mNonLinearDriver)
        return mNonLinearDriver->GetControllerRangeUpper();
    return mCCDriver ? mCCDriver->GetMaximum() : UWORD(0);
}

cNetObject* cUserControlDriverWrapper::GetAudioObject() const
{
    if (mNonLinearDriver)
        return mNonLinearDriver->GetNetObject();
    return mCCDriver ? mCCDriver->NetObject() : nullptr;
}
