/*
 * Keeps a table index and a raw table value in step and publishes both to other net objects. An
 * incoming value goes through EntrypointMessage to one of the driver's SetAndFlush methods, which
 * clamps it and derives the other value. A drag only marks the bound control dirty, and the next
 * tick turns its position into an index. ActionTick then compares the driver's values with the net
 * object's own copies and informs what differs, so the driver's setters change values and leave
 * the informing to the tick.
 */
#include "cNonLinearContCntrDriver.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cContinuousController.h"
#include "cSystemBuilder.h"
#include "cUserControl.h"

// ---- net object

cNonLinearContCntrNetObject::cNonLinearContCntrNetObject(const char* Name,
                                                         cNonLinearContCntrDriver* Driver,
                                                         UWORD NumberOfParameters)
    : cNetObject(Name, NumberOfParameters, true, false), mDriver(Driver)
{
}

// Unregisters while this class's overrides are still in place; once the base destructor runs,
// virtual calls no longer reach them.
cNonLinearContCntrNetObject::~cNonLinearContCntrNetObject()
{
    Unregister();
}

// Length, source and method are filled in afresh because UpdateNewObject builds its replies in the
// same message object.
void cNonLinearContCntrNetObject::InformWord(UWORD Method, UWORD Value)
{
    mSystemMessage.SetLength(2);
    mSystemMessage.SetDataBufferUWORD(Value, 0);
    // No sender to skip: the change is this object's own.
    mSystemMessage.mConnectionId = INVALID_CONNECTION;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = Method;
    InformOtherObjects(mSystemMessage);
}

void cNonLinearContCntrNetObject::InformObjectsOfNewControllerValue()
{
    InformWord(M_CONTINUOUS_CONTROLLER_VALUE, mNonLinearValue);
}

void cNonLinearContCntrNetObject::InformObjectsOfNewLinearValue()
{
    InformWord(M_NON_LINEAR_LINEAR_VALUE, mLinearValue);
}

void cNonLinearContCntrNetObject::ActionTick()
{
    // A pending drag first, so a step change is informed on this tick.
    mDriver->SyncControl();
    // The first tick only records the raw value, so one set before it is not informed as a change.
    if (mFirstTick) {
        mFirstTick = false;
        mNonLinearValue = mDriver->GetNonLinearValue();
        return;
    }
    // The raw value goes out before the index, each only when it differs from the copy last
    // informed or received.
    const UWORD nonLinear = mDriver->GetNonLinearValue();
    if (nonLinear != mNonLinearValue) {
        mNonLinearValue = nonLinear;
        InformObjectsOfNewControllerValue();
    }
    const UWORD linear = mDriver->GetLinearValue();
    if (linear != mLinearValue) {
        mLinearValue = linear;
        InformObjectsOfNewLinearValue();
    }
}

bool cNonLinearContCntrNetObject::ContinuousControllerValue(cTBNetMessage* Message)
{
    if (!Message->HasBytes(0, 2)) {
        TRACE_ERR("\"%s\" method 0x%X dropped: payload of %d bytes, 2 needed",
                  GetName() ? GetName() : "", unsigned(Message->mMethod),
                  int(Message->GetLength()));
        return false;
    }
    // Keeping the clamped result as the copy stops the next tick from informing this raw value
    // again; an index that changed with it is still informed there.
    mNonLinearValue = mDriver->SetAndFlushNonLinearValueToLinearValue(Message->GetDataBufferUWORD(0));
    return true;
}

bool cNonLinearContCntrNetObject::LinearContinuousControllerValue(cTBNetMessage* Message)
{
    if (!Message->HasBytes(0, 2)) {
        TRACE_ERR("\"%s\" method 0x%X dropped: payload of %d bytes, 2 needed",
                  GetName() ? GetName() : "", unsigned(Message->mMethod),
                  int(Message->GetLength()));
        return false;
    }
    // The mirror case: the index copy is brought up to date here, and the raw value that follows
    // from the index is left for the next tick to inform.
    mLinearValue = mDriver->SetAndFlushLinearValueToNonLinearValue(Message->GetDataBufferUWORD(0));
    return true;
}

void cNonLinearContCntrNetObject::EntrypointMessage(cTBNetMessage& Message)
{
    switch (Message.mMethod) {
    case M_CONTINUOUS_CONTROLLER_VALUE:
        // The message is passed on only after it was applied, so a short payload ends here.
        if (ContinuousControllerValue(&Message))
            InformOtherObjects(Message);
        break;
    case M_NON_LINEAR_LINEAR_VALUE:
        if (LinearContinuousControllerValue(&Message))
            InformOtherObjects(Message);
        break;
    case M_CONTINUOUS_CONTROLLER_TOUCHED:
        TRACE_ERR("M_CONTINUOUS_CONTROLLER_TOUCHED - is read only");
        break;
    // Range messages are passed on without touching the driver, whose limits come from its table.
    case M_CONTINUOUS_CONTROLLER_RANGE:
    case M_CONTINUOUS_CONTROLLER_FADER_NULL:
    case M_NON_LINEAR_LINEAR_RANGE:
        InformOtherObjects(Message);
        break;
    default:
        cNetObject::EntrypointMessage(Message);
        break;
    }
}

// Sends one object the current state of a parameter. Values come from the net object's copies, not
// from the driver, so a change made since the last tick is not in the reply but follows when the
// tick informs it.
void cNonLinearContCntrNetObject::UpdateNewObject(UWORD ConnectionId, UWORD Handle, UWORD Method,
                                                  UWORD SourceParameter)
{
    switch (SourceParameter) {
    case M_CONTINUOUS_CONTROLLER_VALUE:
        mSystemMessage.SetLength(2);
        mSystemMessage.SetDataBufferUWORD(mNonLinearValue, 0);
        break;
    case M_NON_LINEAR_LINEAR_VALUE:
        mSystemMessage.SetLength(2);
        mSystemMessage.SetDataBufferUWORD(mLinearValue, 0);
        break;
    case M_CONTINUOUS_CONTROLLER_TOUCHED:
        mSystemMessage.SetLength(1);
        mSystemMessage.SetDataBufferUBYTE(0, 0);
        break;
    case M_CONTINUOUS_CONTROLLER_RANGE:
        mSystemMessage.SetLength(5);
        mSystemMessage.SetDataBufferUWORD(mDriver->GetControllerRangeLower(), 0);
        mSystemMessage.SetDataBufferUWORD(mDriver->GetControllerRangeUpper(), 2);
        mSystemMessage.SetDataBufferUBYTE(0, 4);
        break;
    case M_NON_LINEAR_LINEAR_RANGE:
        mSystemMessage.SetLength(5);
        mSystemMessage.SetDataBufferUWORD(mDriver->GetLinearRangeLower(), 0);
        mSystemMessage.SetDataBufferUWORD(mDriver->GetLinearRangeUpper(), 2);
        mSystemMessage.SetDataBufferUBYTE(0, 4);
        break;
    default:
        // The base class takes over completely; returning here keeps the send below from running
        // on a message this switch did not fill.
        cNetObject::UpdateNewObject(ConnectionId, Handle, Method, SourceParameter);
        return;
    }
    mSystemMessage.mConnectionId = ConnectionId;
    mSystemMessage.mDestination = Handle;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = Method;
    SyscallSendMessage(mSystemMessage);
}

// ---- driver

cNonLinearContCntrDriver::cNonLinearContCntrDriver(const char* Name,
                                                   const cNonLinearLookup* Lookup)
    : mLookup(Lookup && Lookup->mTable ? Lookup : nullptr)
    , mNonLinearValue(0)
    , mLinearRangeUpper(mLookup ? mLookup->mLastIndex : 0)
{
    // Without a table the driver still works, but Entry answers 0 and the upper index is 0, so
    // both values stay at 0 whatever is written.
    if (!mLookup)
        TRACE_ERR("Non-linear controller \"%s\" made without a table", Name ? Name : "");
    // The raw value must match the starting index 0: with a first entry of 300 it starts at 300,
    // not 0. This is done before the net object exists to read it.
    mNonLinearValue.store(Entry(0), std::memory_order_relaxed);
    if (Name)
        mNetObject = new cNonLinearContCntrNetObject(Name, this, NUMBER_OF_PARAMETERS);
}

cNonLinearContCntrDriver::~cNonLinearContCntrDriver()
{
    DestroyAudioObject();
}

// The index is cut to eight bits, so 256 would read entry 0; callers in this class pass 0, the
// upper index or a range-limited index.
UWORD cNonLinearContCntrDriver::Entry(UWORD Index) const
{
    return mLookup ? mLookup->mTable[UBYTE(Index)] : UWORD(0);
}

// Relies on the table ascending, so that its first and last used entries are the limits. With
// entries from 100 to 900, 1000 becomes 900, 50 becomes 100, and 130 stays 130 even if it is no
// entry.
UWORD cNonLinearContCntrDriver::ClampToTable(UWORD Value) const
{
    const UWORD top = Entry(mLinearRangeUpper);
    if (Value > top)
        return top;
    return std::max(Value, Entry(0));
}

UWORD cNonLinearContCntrDriver::IndexOf(UWORD Value) const
{
    return mLookup ? mLookup->GetIndex(Value) : UWORD(0);
}

// The target is the source of the link and this object's raw value the destination; ReverseLink
// swaps the two. Both need a named net object, because links are queued by name.
void cNonLinearContCntrDriver::Link(const char* Target, UWORD Parameter, UBYTE Remove,
                                    bool Bidirect)
{
    if (!mNetObject || !mNetObject->GetName()) {
        TRACE_ERR("Audio object not created!");
        return;
    }
    QueueParameterLink(Target, Parameter, mNetObject->GetName(), M_CONTINUOUS_CONTROLLER_VALUE,
                       true, Remove != 0, Bidirect);
}

void cNonLinearContCntrDriver::ReverseLink(const char* Target, UWORD Parameter, UBYTE Remove,
                                           bool Bidirect)
{
    if (!mNetObject || !mNetObject->GetName()) {
        TRACE_ERR("Audio object not created!");
        return;
    }
    QueueParameterLink(mNetObject->GetName(), M_CONTINUOUS_CONTROLLER_VALUE, Target, Parameter,
                       true, Remove != 0, Bidirect);
}

UWORD cNonLinearContCntrDriver::GetControllerRangeLower() const
{
    return Entry(0);
}

UWORD cNonLinearContCntrDriver::GetControllerRangeUpper() const
{
    return Entry(mLinearRangeUpper);
}

UWORD cNonLinearContCntrDriver::RangeLimitLinearValue(UWORD Value) const
{
    if (Value < mLinearRangeLower)
        return mLinearRangeLower;
    if (Value > mLinearRangeUpper)
        return mLinearRangeUpper;
    return Value;
}

// Leaves the raw value as it was, so the pair can disagree until one of the flush methods is
// called.
void cNonLinearContCntrDriver::SetLinearValue(UWORD Value)
{
    const UWORD index = RangeLimitLinearValue(Value);
    if (index == GetLinearValue())
        return;
    mLinearValue.store(index, std::memory_order_relaxed);
    InternalValueChanged();
}

// An unchanged index returns before the raw value is touched. A raw value of 130 lying between
// entries 100 and 150 therefore survives when its own index is written again, instead of jumping
// to an entry.
UWORD cNonLinearContCntrDriver::SetAndFlushLinearValueToNonLinearValue(UWORD Index)
{
    const UWORD index = RangeLimitLinearValue(Index);
    if (index == GetLinearValue())
        return index;
    // Both values are stored before the hook runs, because the override in the bound driver reads
    // them both.
    mNonLinearValue.store(ClampToTable(Entry(index)), std::memory_order_relaxed);
    mLinearValue.store(index, std::memory_order_relaxed);
    InternalValueChanged();
    return index;
}

void cNonLinearContCntrDriver::SyncLinearValue(UWORD Index)
{
    SetAndFlushLinearValueToNonLinearValue(Index);
}

// The raw value is kept as given within the table's limits, and only the index is looked up from
// it. The hook runs even when nothing changed, unlike in the index setter.
UWORD cNonLinearContCntrDriver::SetAndFlushNonLinearValueToLinearValue(UWORD Value)
{
    const UWORD value = ClampToTable(Value);
    mNonLinearValue.store(value, std::memory_order_relaxed);
    mLinearValue.store(RangeLimitLinearValue(IndexOf(value)), std::memory_order_relaxed);
    InternalValueChanged();
    return value;
}

// Changes the raw value alone and calls no hook, so the index and a bound control stay put; the
// next tick still informs the new raw value.
void cNonLinearContCntrDriver::WritedBControllerValue(UWORD Value)
{
    mNonLinearValue.store(ClampToTable(Value), std::memory_order_relaxed);
}

// Despite taking an index, this stores only the table entry found there; the driver's own index is
// not moved and no hook is called.
void cNonLinearContCntrDriver::FlushLinearValueTodBValue(UWORD Index)
{
    mNonLinearValue.store(ClampToTable(Entry(RangeLimitLinearValue(Index))),
                          std::memory_order_relaxed);
}

// Catches the index up with a raw value written on its own, for example by WritedBControllerValue,
// and always calls the hook.
void cNonLinearContCntrDriver::FlushdBValueToLinearValue()
{
    mLinearValue.store(RangeLimitLinearValue(IndexOf(GetNonLinearValue())),
                       std::memory_order_relaxed);
    InternalValueChanged();
}

// ---- bound to a control

cUserControlNonLinearCCDriverQObject::cUserControlNonLinearCCDriverQObject(
    const cTBCCFormat* Format, cUserControl* Control, const char* Name,
    const cNonLinearLookup* Lookup, cExternalControllerManagerBase* Manager)
    : cTBCCValueInterpreterQObject(Lookup && Lookup->mTable ? Lookup->mTable[0] : UWORD(0), Format,
                                   Control)
    , cNonLinearContCntrDriver(Name, Lookup)
    , mUserControl(Control)
{
    // Without a control the driver still serves the network; only the naming, the external
    // controller and the drag connection are left out.
    if (!Control)
        return;
    Control->setObjectName(Name ? QString::fromLatin1(Name) : QString());
    // The external controller is bound to the index, not the raw value, so equal travel gives
    // equal steps through an unevenly spaced table.
    if (Manager && mNetObject)
        SetExternalControllerParams(Control, mNetObject->GetName(), Manager,
                                    M_NON_LINEAR_LINEAR_VALUE, M_NON_LINEAR_LINEAR_RANGE,
                                    cExternalControllerManagerBase::ABSOLUTE_CONTROL);
    connect(Control, &cUserControl::PositionChanged, this,
            &cUserControlNonLinearCCDriverQObject::PositionChanged);
}

// Index 5 in a range of 0 to 20 gives 0.25. The guard avoids dividing by zero when the range holds
// a single index.
float cUserControlNonLinearCCDriverQObject::CalculatePosition(UWORD Index) const
{
    if (mLinearRangeUpper <= mLinearRangeLower)
        return 0.0f;
    return float(Index - mLinearRangeLower) / float(mLinearRangeUpper - mLinearRangeLower);
}

// Only notes that a move happened; the tick does the work. The position that already belongs to
// the current index is not counted as a move.
void cUserControlNonLinearCCDriverQObject::PositionChanged(float Position)
{
    if (CalculatePosition(GetLinearValue()) != Position)
        mPositionDirty.store(true, std::memory_order_relaxed);
}

void cUserControlNonLinearCCDriverQObject::SyncControl()
{
    // The flag is cleared before the position is read, so a move arriving in between sets it again
    // and is picked up by the next tick.
    if (!mPositionDirty.exchange(false, std::memory_order_relaxed) || !mUserControl)
        return;
    const float span = float(mLinearRangeUpper - mLinearRangeLower);
    // Adding 0.5 before the cut to int rounds to the nearest step: over a range of 0 to 10,
    // position 0.44 gives 4 and 0.46 gives 5.
    const int index =
        mLinearRangeLower + int(double(span * mUserControl->GetCurrentPos()) + 0.5);
    SyncLinearValue(UWORD(index));
}

// The control is placed by index while the interpreter is given the raw value. Writing the
// position back is what snaps a dragged control to its step.
void cUserControlNonLinearCCDriverQObject::InternalValueChanged()
{
    if (mUserControl)
        mUserControl->UpdateToPos(CalculatePosition(GetLinearValue()));
    EmitInterpretedValue(GetNonLinearValue());
}
