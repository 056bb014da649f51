/*
 * Keeps a control and the parameters linked to it in step, in both directions. On a poll the net
 * object compares the driver's readings with mValue and mTouched and informs its subscribers of a
 * difference. A message that arrives is checked for length, handed to the driver and passed on,
 * and the value the control then holds becomes mValue, so the next poll does not send it back. The
 * Post functions change nothing themselves but send the object a message that takes this same
 * path. The range lives in the driver as one atomic word, from which clamping and the float
 * conversions work.
 */
#include "cContinuousController.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSystemBuilder.h"

#include <cmath>

// ---- net object

cContinuousController::cContinuousController(const char* name,
                                             cContinuousControllerDriver* driver,
                                             UWORD numberOfParameters)
    : cNetObject(name, numberOfParameters, true, false)
    , mDriver(driver)
{
}

cContinuousController::~cContinuousController()
{
    // Done here, while virtual calls still reach this class's overrides; in the base destructor
    // they would already resolve to cNetObject.
    Unregister();
}

bool cContinuousController::PayloadHolds(const cTBNetMessage& message, int length) const
{
    if (message.HasBytes(0, length))
        return true;
    TRACE_ERR("\"%s\" method 0x%X dropped: payload of %d bytes, %d needed",
              GetName() ? GetName() : "", unsigned(message.mMethod), int(message.GetLength()),
              length);
    return false;
}

void cContinuousController::ActionTick()
{
    // The first poll only adopts the driver's state. The initial mValue of 0 is not a reading, so
    // a fader standing at 500 would otherwise be announced as a move from 0.
    if (mFirstPoll) {
        mFirstPoll = false;
        mValue = mDriver->ReadControllerValue();
        mTouched = mDriver->ReadControllerTouched();
    } else {
        const UWORD value = mDriver->ReadControllerValue();
        const UBYTE touched = mDriver->ReadControllerTouched();
        // The new value is stored before the call because the inform functions take their payload
        // from the members. Value and touched are compared separately, so one tick can send both,
        // the value first.
        if (value != mValue) {
            mValue = value;
            InformObjectsOfNewControllerValue();
        }
        if (touched != mTouched) {
            mTouched = touched;
            InformObjectsOfNewControllerTouched();
        }
    }
    // Going idle needs both conditions: nothing held over for the next tick, and a driver that
    // requests a tick after each change. Any other driver must stay in the tick walk, as its
    // changes are found only by polling.
    if (!HoldsTickWork() && mDriver->PolledOnRequestOnly())
        IdleUntilTickRequested();
}

void cContinuousController::SendPendingChange()
{
    // Before the first poll nothing was announced: the link's sync carries
    // the driver's value.
    if (mFirstPoll)
        return;
    // mValue is updated along with the announcement, so the next tick finds no difference and does
    // not send the change a second time. The touched state is not compared here and waits for that
    // tick.
    const UWORD value = mDriver->ReadControllerValue();
    if (value != mValue) {
        mValue = value;
        InformObjectsOfNewControllerValue();
    }
}

void cContinuousController::InformObjectsOfNewControllerValue()
{
    // mSystemMessage is shared with the touched report and UpdateNewObject, which leave other
    // lengths and methods in it, so these are set anew for each use.
    mSystemMessage.SetLength(2);
    mSystemMessage.SetDataBufferUWORD(mValue, 0);
    // No sender to skip: the change is this object's own.
    mSystemMessage.mConnectionId = INVALID_CONNECTION;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = M_CONTINUOUS_CONTROLLER_VALUE;
    InformOtherObjects(mSystemMessage);
}

void cContinuousController::InformObjectsOfNewControllerTouched()
{
    mSystemMessage.SetLength(1);
    mSystemMessage.SetDataBufferUBYTE(mTouched, 0);
    mSystemMessage.mConnectionId = INVALID_CONNECTION;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = M_CONTINUOUS_CONTROLLER_TOUCHED;
    InformOtherObjects(mSystemMessage);
}

// mValue takes what the control holds after the write, not what was sent. If 1000 arrives and the
// driver quantises it to 996, mValue becomes 996 and the next poll sees no change; keeping 1000
// would make that poll announce 996. The message is left as it came, so 1000 is what gets passed
// on.
bool cContinuousController::ContinuousControllerValue(cTBNetMessage& message)
{
    if (!PayloadHolds(message, 2))
        return false;
    // The driver may clamp or quantise.
    mValue = mDriver->WriteAndReadControllerValue(message.GetDataBufferUWORD(0));
    return true;
}

bool cContinuousController::ContinuousControllerRange(cTBNetMessage& message)
{
    if (!PayloadHolds(message, 5))
        return false;
    const UWORD minimum = message.GetDataBufferUWORD(0);
    const UWORD maximum = message.GetDataBufferUWORD(2);
    const bool levelType = message.GetDataBufferUBYTE(4) != 0;
    // Equal limits are accepted. On a refusal both the stored range and the control's value stay
    // as they were.
    if (maximum < minimum) {
        TRACE_ERR("ControllerRangeUpper = %d, is lower than ControllerRangeLower = %d",
                  int(maximum), int(minimum));
        return true;
    }
    // The range has to be stored before the value is clamped, since ClampValue reads the stored
    // one. StoreRange is private, so an override must call the base version or the clamp below
    // works with the old limits.
    mDriver->WriteControllerRange(minimum, maximum, levelType);
    // The optional value fills bytes 5 and 6, so it is there only from a length of 7. Without it
    // the present value is fitted to the new range: with mValue at 900 and a new range of 0 to
    // 500, the control is set to 500.
    const UWORD value = message.GetLength() > 6 ? message.GetDataBufferUWORD(5) : mValue;
    mValue = mDriver->WriteAndReadControllerValue(mDriver->ClampValue(value));
    return true;
}

bool cContinuousController::ContinuousControllerFaderNULL(cTBNetMessage& message)
{
    if (!PayloadHolds(message, 1))
        return false;
    mDriver->WriteControllerFaderNULL(message.GetDataBufferUBYTE(0) != 0);
    return true;
}

void cContinuousController::EntrypointMessage(cTBNetMessage& message)
{
    // What arrives may move the driver: the next poll compares again.
    RequestTick();
    switch (message.mMethod) {
    case M_CONTINUOUS_CONTROLLER_VALUE:
        // A payload that was too short is neither applied nor passed on. An accepted message keeps
        // the connection id it arrived with, unlike the object's own reports, which set
        // INVALID_CONNECTION.
        if (ContinuousControllerValue(message))
            InformOtherObjects(message);
        break;
    case M_CONTINUOUS_CONTROLLER_TOUCHED:
        TRACE_ERR("M_CONTINUOUS_CONTROLLER_TOUCHED - is read only");
        break;
    case M_CONTINUOUS_CONTROLLER_RANGE:
        // Passed on as it came, also when the range was refused.
        if (ContinuousControllerRange(message))
            InformOtherObjects(message);
        break;
    case M_CONTINUOUS_CONTROLLER_FADER_NULL:
        if (ContinuousControllerFaderNULL(message))
            InformOtherObjects(message);
        break;
    default:
        cNetObject::EntrypointMessage(message);
        break;
    }
}

// Sends the current state of one parameter to one object. sourceMethod selects the parameter here,
// while the message goes out under destinationMethod, the number it is linked to at the receiving
// end.
void cContinuousController::UpdateNewObject(UWORD connectionId, UWORD handle,
                                            UWORD destinationMethod, UWORD sourceMethod)
{
    switch (sourceMethod) {
    case M_CONTINUOUS_CONTROLLER_RANGE:
        // Five bytes leave out the optional value, so a continuous controller that receives this
        // clamps the value it already has. The three getters each take their own snapshot; they
        // agree because range messages are handled on this same thread.
        mSystemMessage.SetLength(5);
        mSystemMessage.SetDataBufferUWORD(mDriver->GetMinimum(), 0);
        mSystemMessage.SetDataBufferUWORD(mDriver->GetMaximum(), 2);
        mSystemMessage.SetDataBufferUBYTE(mDriver->IsLevelType() ? 0xFF : 0, 4);
        break;
    case M_CONTINUOUS_CONTROLLER_TOUCHED:
        mSystemMessage.SetLength(1);
        mSystemMessage.SetDataBufferUBYTE(mTouched, 0);
        break;
    case M_CONTINUOUS_CONTROLLER_VALUE:
        mSystemMessage.SetLength(2);
        mSystemMessage.SetDataBufferUWORD(mValue, 0);
        break;
    default:
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        // Returns without sending, because nothing has been filled into mSystemMessage for this
        // parameter.
        return;
    }
    mSystemMessage.mConnectionId = connectionId;
    mSystemMessage.mDestination = handle;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = destinationMethod;
    SyscallSendMessage(mSystemMessage);
}

void cContinuousController::PostContinuousControllerValue(UWORD value)
{
    // Any thread: one snapshot, so minimum and maximum belong together.
    const cContinuousControllerDriver::sRange range = mDriver->GetRangeSnapshot();
    const UWORD minimum = range.mMinimum;
    const UWORD maximum = range.mMaximum;
    UWORD posted = value;
    if (value > maximum || value < minimum || maximum < minimum) {
        TRACE_ERR("PostCCValue provided out of range value. Min:%d, Max:%d, Val:%d, \"%s\"",
                  int(minimum), int(maximum), int(value), GetName() ? GetName() : "");
        // With a range of 100 to 500, a posted 600 becomes 500 and a posted 20 becomes 100.
        posted = value > maximum ? maximum : minimum;
    }
    cTBNetMessage message(2);
    // A local message is used because several threads may post at once, while mSystemMessage
    // belongs to the dispatching side. The object addresses itself, so the control and mValue move
    // only when EntrypointMessage handles the message.
    message.SetDataBufferUWORD(posted, 0);
    message.mConnectionId = LOCAL_CONNECTION;
    message.mDestination = mHandle;
    message.mSource = mHandle;
    message.mMethod = M_CONTINUOUS_CONTROLLER_VALUE;
    SyscallSendMessage(message);
}

void cContinuousController::PostContinuousControllerRangeAndValue(UWORD minimum, UWORD maximum,
                                                                  UWORD value)
{
    UWORD posted = value;
    // The value is checked against the limits passed in, not the driver's present ones, which the
    // range message is about to replace.
    if (value > maximum) {
        TRACE_ERR("PostContinuousControllerRangeAndValue provided out of range values. Min:%d, Max:%d, Val:%d",
                  int(minimum), int(maximum), int(value));
        posted = maximum;
    } else if (value < minimum) {
        TRACE_ERR("PostContinuousControllerRangeAndValue provided out of range values. Min:%d, Max:%d, Val:%d",
                  int(minimum), int(maximum), int(value));
        posted = minimum;
    }
    // A maximum below the minimum is refused by the range handler.
    cTBNetMessage range(7);
    // Seven bytes make the range handler take the value at offset 5. The level type is not an
    // argument here, so the stored one is sent again.
    range.SetDataBufferUWORD(minimum, 0);
    range.SetDataBufferUWORD(maximum, 2);
    range.SetDataBufferUBYTE(mDriver->IsLevelType() ? 0xFF : 0, 4);
    range.SetDataBufferUWORD(posted, 5);
    range.mConnectionId = LOCAL_CONNECTION;
    range.mDestination = mHandle;
    range.mSource = mHandle;
    range.mMethod = M_CONTINUOUS_CONTROLLER_RANGE;
    SyscallSendMessage(range);

    // The range handler puts the value into mValue without a value report, so no later poll would
    // announce it; this second message does. It follows the range so that the driver meets the
    // value with the new limits already in place.
    cTBNetMessage message(2);
    message.SetDataBufferUWORD(posted, 0);
    message.mConnectionId = LOCAL_CONNECTION;
    message.mDestination = mHandle;
    message.mSource = mHandle;
    message.mMethod = M_CONTINUOUS_CONTROLLER_VALUE;
    SyscallSendMessage(message);
}

// ---- driver

cContinuousControllerDriver::cContinuousControllerDriver(const char* name, UWORD minimum,
                                                         UWORD maximum, bool levelType,
                                                         bool createObject)
{
    // Stored before the net object exists, so that the object never meets the initial range of
    // zeros.
    StoreRange(minimum, maximum, levelType);
    // A derived driver passes createObject as false to make its own kind of net object. The object
    // gets this pointer before the derived driver is constructed, and a tick now would reach pure
    // virtual reads; hence the rule to hold the dispatch lock.
    if (name && createObject)
        mNetObject = new cContinuousController(name, this, 4);
}

cContinuousControllerDriver::~cContinuousControllerDriver()
{
    // The derived part of the driver is already destroyed here, so the object must not be polled
    // any more; the deleter's dispatch lock covers this gap too.
    DestroyAudioObject();
}

void cContinuousControllerDriver::StoreRange(UWORD minimum, UWORD maximum, bool levelType)
{
    // The values are widened before shifting, as a shift by 32 does not fit a 32-bit int. Minimum
    // 16, maximum 1023 and level type give 0x103FF0010.
    mRangeWord.store(uint64_t(minimum) | uint64_t(maximum) << 16 | uint64_t(levelType ? 1 : 0) << 32);
}

cContinuousControllerDriver::sRange cContinuousControllerDriver::GetRangeSnapshot() const
{
    const uint64_t word = mRangeWord.load();
    sRange range;
    range.mMinimum = UWORD(word);
    range.mMaximum = UWORD(word >> 16);
    // Without the test, a minimum of 500 and a maximum of 100 would wrap to 65136.
    // GetFloatForUWORD also relies on the 0 to avoid its division.
    range.mRange = range.mMaximum > range.mMinimum ? UWORD(range.mMaximum - range.mMinimum) : 0;
    range.mLevelType = (word >> 32 & 1) != 0;
    return range;
}

void cContinuousControllerDriver::WriteControllerRange(UWORD minimum, UWORD maximum,
                                                       bool levelType)
{
    StoreRange(minimum, maximum, levelType);
}

UWORD cContinuousControllerDriver::WriteAndReadControllerValue(UWORD value)
{
    WriteControllerValue(value);
    return ReadControllerValue();
}

void cContinuousControllerDriver::WriteControllerFaderNULL(bool faderNull)
{
    mFaderNull = faderNull;
}

const char* cContinuousControllerDriver::OwnName() const
{
    if (!mNetObject || !mNetObject->GetName()) {
        TRACE_ERR("Audio object not created!");
        return nullptr;
    }
    return mNetObject->GetName();
}

void cContinuousControllerDriver::Link(const char* path, UWORD parameter, UBYTE remove,
                                       bool bidirectional)
{
    if (remove != 0)
        SendPendingChangeBeforeUnlink();
    // The first path and parameter are the source, the second the follower; ReverseLink passes the
    // same pairs swapped.
    QueueParameterLink(path, parameter, OwnName(), M_CONTINUOUS_CONTROLLER_VALUE, true, remove != 0,
                       bidirectional, LinkFailedOption(mDropFailedLinks));
}

void cContinuousControllerDriver::ReverseLink(const char* path, UWORD parameter, UBYTE remove,
                                              bool bidirectional)
{
    if (remove != 0)
        SendPendingChangeBeforeUnlink();
    QueueParameterLink(OwnName(), M_CONTINUOUS_CONTROLLER_VALUE, path, parameter, true, remove != 0,
                       bidirectional, LinkFailedOption(mDropFailedLinks));
}

void cContinuousControllerDriver::SendPendingChangeBeforeUnlink()
{
    if (!mNetObject)
        return;
    // SendPendingChange uses mValue and mSystemMessage, which the syscall thread's ticks and
    // messages use as well, so the lock must be held across the whole call.
    cSyscallPollLocker lock;
    NetObject()->SendPendingChange();
}

void cContinuousControllerDriver::LinkRange(const char* path, UWORD parameter, UBYTE remove)
{
    // Range links run one way only. No pending change is sent before a removal, since polling
    // covers the value and touched state but not the range.
    QueueParameterLink(path, parameter, OwnName(), M_CONTINUOUS_CONTROLLER_RANGE, true, remove != 0, false,
                       LinkFailedOption(mDropFailedLinks));
}

void cContinuousControllerDriver::ReverseLinkRange(const char* path, UWORD parameter,
                                                   UBYTE remove)
{
    QueueParameterLink(OwnName(), M_CONTINUOUS_CONTROLLER_RANGE, path, parameter, true, remove != 0, false,
                       LinkFailedOption(mDropFailedLinks));
}

void cContinuousControllerDriver::PostContinuousControllerValue(UWORD value)
{
    if (cContinuousController* object = NetObject())
        object->PostContinuousControllerValue(value);
    else
        TRACE_ERR("Audio object not created!");
}

void cContinuousControllerDriver::PostContinuousControllerRangeAndValue(UWORD minimum,
                                                                        UWORD maximum, UWORD value)
{
    if (cContinuousController* object = NetObject())
        object->PostContinuousControllerRangeAndValue(minimum, maximum, value);
    else
        TRACE_ERR("Audio object not created!");
}

namespace {
// The int parameter lets values outside 16 bits be limited instead of cut off: 70000 gives the
// maximum rather than 4464, and -5 gives the minimum.
UWORD Clamp(const cContinuousControllerDriver::sRange& range, int value)
{
    if (value > int(range.mMaximum))
        return range.mMaximum;
    if (value < int(range.mMinimum))
        return range.mMinimum;
    return UWORD(value);
}
} // namespace

UWORD cContinuousControllerDriver::ClampValue(int value) const
{
    return Clamp(GetRangeSnapshot(), value);
}

UWORD cContinuousControllerDriver::EncodeLevelTypeValue(const UWORD& value) const
{
    const sRange range = GetRangeSnapshot();
    // With a level-type range of 16 to 1023, 16 is sent as 0 and 17 stays 17. DecodeLevelTypeValue
    // turns the 0 back into 16, so values within the range survive the round trip.
    return range.mLevelType && value == range.mMinimum ? UWORD(0) : value;
}

UWORD cContinuousControllerDriver::DecodeLevelTypeValue(const UWORD& value) const
{
    const sRange range = GetRangeSnapshot();
    return range.mLevelType && value == 0 ? range.mMinimum : value;
}

float cContinuousControllerDriver::GetFloatForUWORD(UWORD value) const
{
    const sRange range = GetRangeSnapshot();
    // Clamping first keeps the result between 0 and 1: in a range of 100 to 500, 200 gives 0.25
    // and 600 gives 1. An encoded 0 below the minimum is raised to it and gives 0 too.
    const UWORD clamped = Clamp(range, value);
    if (range.mRange == 0)
        return 0.0f;
    if (range.mLevelType && clamped == 0)
        return 0.0f;
    return float(clamped - range.mMinimum) / float(range.mRange);
}

UWORD cContinuousControllerDriver::GetUWORDForFloat(float value) const
{
    // NaN falls to 0 with the negatives.
    float f = value >= 0.0f ? value : 0.0f;
    if (f > 1.0f)
        f = 1.0f;
    const sRange range = GetRangeSnapshot();
    // On a level-type control exactly 0 gives the encoded off value, not the minimum. In a range
    // of 16 to 1023, 0.0001 already gives 16, because its offset of 0.1007 rounds to 0.
    if (range.mLevelType && f <= 0.0f)
        return 0;
    // Only the offset is rounded, and with f at most 1 the result cannot pass the maximum. For 100
    // to 500, 0.25 gives 100 + 100 = 200.
    return UWORD(int(float(range.mMinimum) + roundf(float(range.mRange) * f)));
}
