/*
 * Runs one mic preamp from the messages it receives and from its tick. A new gain goes to the
 * driver at once, while a new pad or phantom power value is only stored and starts the sequence
 * that ActionTick carries out. mTrackedGain is the whole-dB gain from which the next tracking
 * delta is measured, so each message that sets the gain either steps it with GainTrackingStep or
 * moves it silently. The driver may be null: values, replies and subscriptions then work without
 * hardware.
 */
#include "cAnalogueInput.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cInputDriverBase.h"
#include "cNonVolatileStorageManager.h"
#include "processing/ProcessingMessages.h"

namespace {
constexpr UBYTE MUTE_TICKS = 5;
constexpr UBYTE SETTLE_TICKS = 20;

UWORD WholeDB(SWORD gain)
{
    // A gain counts 1/256 dB, so clearing the low byte rounds down to a whole dB: 6950 becomes
    // 6912 (27 dB), and -1 becomes -256 when read back as SWORD.
    return UWORD(UWORD(gain) & 0xFF00);
}
} // namespace

cAnalogueInput::cAnalogueInput(cNonVolatileStorageManager& storage, cInputDriverBase* driver, UWORD inputNumber,
                               const char* name)
    : cNetObject(name, 6, true, false)
    , mInputNumber(inputNumber)
    , mDriver(driver)
{
    // The order and sizes of these claims are the storage layout; a change moves the stored values
    // of this object and of those that claim after it.
    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mGain = static_cast<SWORD*>(storage.AllocateBBSRAM(sizeof(SWORD)));
    mPad = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mPhantom = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END, name)) {
        // The defaults go in before the sentinels, so a start cut off between the two finds a
        // mismatch again and reloads them.
        LoadDefaults();
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mSentinelEnd = SENTINEL_END;
    }
    // Start-up sends no delta; the first tracked change is measured from the stored gain.
    mTrackedGain = WholeDB(*mGain);
    if (mDriver) {
        mDriver->SetGain(mInputNumber, *mGain);
        mDriver->SetPad(mInputNumber, *mPad != 0);
        mDriver->SetPhPwr(mInputNumber, *mPhantom != 0);
    }
}

cAnalogueInput::~cAnalogueInput()
{
    Unregister();
}

void cAnalogueInput::LoadDefaults()
{
    *mGain = DEFAULT_GAIN;
    *mPad = 0;
    *mPhantom = 0;
}

void cAnalogueInput::InformWord(UWORD parameter, UWORD value)
{
    // Nothing is built for a parameter nobody subscribes to.
    if (mInformLists && mInformLists[parameter - PARAMETER_BASE])
        nProcessingMessages::InformUWORD(*this, mMessage, parameter, value);
}

void cAnalogueInput::InformByte(UWORD parameter, UBYTE value)
{
    // Nothing is built for a parameter nobody subscribes to.
    if (mInformLists && mInformLists[parameter - PARAMETER_BASE])
        nProcessingMessages::InformUBYTE(*this, mMessage, parameter, value);
}

void cAnalogueInput::InformAll()
{
    // Both gain parameters show the one stored gain, so subscribers of either are told.
    InformWord(PARAMETER_GAIN, GainToUWORD(*mGain));
    InformWord(PARAMETER_GAIN_UNTRACKED, GainToUWORD(*mGain));
    InformByte(PARAMETER_PAD, *mPad ? 1 : 0);
    InformByte(PARAMETER_PHANTOM, *mPhantom ? 1 : 0);
}

void cAnalogueInput::SendNewGainDeltaForGainCompensation(SWORD delta)
{
    InformWord(PARAMETER_TRACKING_DELTA, UWORD(delta));
}

void cAnalogueInput::GainTrackingStep()
{
    const UWORD whole = WholeDB(*mGain);
    // A move within the same whole dB sends nothing: from 6912 to 7000 is still 27 dB.
    if (whole == mTrackedGain)
        return;
    // Old minus new: raising 27 dB to 30 dB gives 6912 - 7680 = -768. The sum is done in int
    // because two SWORDs can lie further apart than a SWORD holds; the clamp below brings it back.
    const int delta = int(SWORD(mTrackedGain)) - int(SWORD(whole));
    mTrackedGain = whole;
    SendNewGainDeltaForGainCompensation(SWORD(delta > 32767 ? 32767 : delta < -32767 ? -32767 : delta));
}

void cAnalogueInput::StartSwitching()
{
    // A change in the middle of a sequence starts it again from the mute. The tick must be
    // requested because ActionTick gives it up when idle.
    mSwitchingState = SWITCH_MUTING;
    mSwitchingCount = MUTE_TICKS;
    RequestTick();
}

void cAnalogueInput::SetGain(GAIN gain)
{
    *mGain = gain;
    if (mDriver)
        mDriver->SetGain(mInputNumber, gain);
    InformWord(PARAMETER_GAIN, GainToUWORD(gain));
    InformWord(PARAMETER_GAIN_UNTRACKED, GainToUWORD(gain));
}

void cAnalogueInput::SetPad(bool on)
{
    *mPad = on ? 1 : 0;
    // The driver is not told here: ActionTick hands it the stored value once the input is muted.
    StartSwitching();
    InformByte(PARAMETER_PAD, *mPad);
}

void cAnalogueInput::SetPhPwr(bool on)
{
    *mPhantom = on ? 1 : 0;
    StartSwitching();
    InformByte(PARAMETER_PHANTOM, *mPhantom);
}

void cAnalogueInput::SetOffline(bool offline)
{
    // Going offline only takes a copy. Coming back puts that copy over whatever was stored in the
    // meantime and tells the subscribers.
    if (offline) {
        mOfflineGain = *mGain;
        mOfflinePad = *mPad != 0;
        mOfflinePhantom = *mPhantom != 0;
        return;
    }
    *mGain = mOfflineGain;
    *mPad = mOfflinePad ? 1 : 0;
    *mPhantom = mOfflinePhantom ? 1 : 0;
    InformAll();
}

void cAnalogueInput::ActionTick()
{
    switch (mSwitchingState) {
    case SWITCH_MUTING:
        // The count has its full value only at the first tick of a sequence, so the mute is sent
        // once.
        if (mSwitchingCount == MUTE_TICKS && mDriver)
            mDriver->MuteInput(mInputNumber);
        if (--mSwitchingCount == 0)
            mSwitchingState = SWITCH_SWITCH;
        break;
    case SWITCH_SWITCH:
        if (mDriver) {
            // Read from storage now, so changes made during the muting are included. Both are sent
            // because the sequence does not note which one changed.
            mDriver->SetPhPwr(mInputNumber, *mPhantom != 0);
            mDriver->SetPad(mInputNumber, *mPad != 0);
        }
        mSwitchingCount = SETTLE_TICKS;
        mSwitchingState = SWITCH_SETTLING;
        break;
    case SWITCH_SETTLING:
        // The unmute falls on tick 26 of an undisturbed sequence: 5 muting, 1 switching, 20
        // settling.
        if (--mSwitchingCount == 0) {
            if (mDriver)
                mDriver->UnMuteInput(mInputNumber);
            mSwitchingState = SWITCH_IDLE;
        }
        break;
    default:
        // Nothing moves until StartSwitching, which asks for the tick again.
        IdleUntilTickRequested();
        break;
    }
}

bool cAnalogueInput::SetStatus(const cTBNetMessage& message)
{
    // Length and version are checked before the first value is used, so a refused blob changes
    // nothing.
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("Analogue input status of %d bytes ignored, %d needed", int(message.GetLength()), STATUS_LENGTH);
        return false;
    }
    if (message.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("Mismatched version numbers");
        return false;
    }
    const SWORD gain = message.GetDataBufferSWORD(1);
    const UBYTE pad = message.GetDataBufferUBYTE(3) ? 1 : 0;
    const UBYTE phantom = message.GetDataBufferUBYTE(4) ? 1 : 0;
    // Only values that differ reach the setters; a recall with the same pad and phantom power does
    // not mute the input.
    if (gain != *mGain)
        SetGain(gain);
    if (pad != (*mPad ? 1 : 0))
        SetPad(pad != 0);
    if (phantom != (*mPhantom ? 1 : 0))
        SetPhPwr(phantom != 0);
    // An accepted status counts as a change even if each value was already the same.
    mChanged = true;
    return true;
}

void cAnalogueInput::ReplyStatus(const cTBNetMessage& request, UWORD method, SWORD gain, int length)
{
    mMessage.SetLength(UWORD(length));
    // Length 0 is the bare failure reply. Otherwise only the gain comes from the caller; pad and
    // phantom power are the stored ones.
    if (length) {
        mMessage.SetDataBufferUBYTE(1, 0);
        mMessage.SetDataBufferSWORD(gain, 1);
        mMessage.SetDataBufferUBYTE(*mPad ? 1 : 0, 3);
        mMessage.SetDataBufferUBYTE(*mPhantom ? 1 : 0, 4);
    }
    mMessage.mConnectionId = request.mConnectionId;
    mMessage.mDestination = request.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = method;
    SyscallSendMessage(mMessage);
}

void cAnalogueInput::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    switch (method) {
    case M_ALL_SET_CURRENT_STORE:
        // Moves the tracking base without a delta, unlike METHOD_SET_STATUS_TRACKED below.
        if (SetStatus(message))
            mTrackedGain = WholeDB(*mGain);
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mSafe && SetStatus(message))
            mTrackedGain = WholeDB(*mGain);
        return;
    case METHOD_SET_STATUS_TRACKED:
        if (SetStatus(message))
            GainTrackingStep();
        return;
    case M_ALL_GET_CURRENT_STORE: ReplyStatus(message, M_REPLY_OK, *mGain, STATUS_LENGTH); return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        LoadDefaults();
        if (mDriver) {
            mDriver->SetGain(mInputNumber, *mGain);
            mDriver->SetPad(mInputNumber, false);
            mDriver->SetPhPwr(mInputNumber, false);
        }
        mChanged = true;
        InformAll();
        // The return to the default is a tracked change: from 40 dB it sends 10240 - 6912 = 3328.
        GainTrackingStep();
        return;
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE:
        // Fails only while tracking is on and nothing has changed since the last tracking request.
        if (!mTracking || mChanged)
            ReplyStatus(message, M_REPLY_OK, *mGain, STATUS_LENGTH);
        else
            ReplyStatus(message, M_REPLY_FAIL, 0, 0);
        return;
    case M_CURRENT_STORE_TRACKING_CHANGES:
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("Analogue input tracking request ignored: no data");
            return;
        }
        mTracking = message.GetDataBufferUBYTE(0) != 0;
        mChanged = false;
        return;
    case M_ALL_RELATIVE_UPDATE_CURRENT_STORE: {
        if (mTracking && !mChanged) {
            ReplyStatus(message, M_REPLY_FAIL, 0, 0);
            return;
        }
        if (!message.HasBytes(0, 2 * STATUS_LENGTH)) {
            TRACE_ERR("Analogue input relative update of %d bytes ignored, %d needed", int(message.GetLength()),
                      2 * STATUS_LENGTH);
            return;
        }
        // Byte 1 of each blob holds its gain, so the new one is at 5 + 1 = 6. The result is only
        // replied, not stored: with 6912 stored, old 5120 and new 7680 give 9472, which is +37 dB.
        const int oldGain = message.GetDataBufferSWORD(1);
        const int newGain = message.GetDataBufferSWORD(STATUS_LENGTH + 1);
        int gain = int(*mGain) + (newGain - oldGain);
        gain = gain < RELATIVE_MIN_GAIN ? RELATIVE_MIN_GAIN : gain > RELATIVE_MAX_GAIN ? RELATIVE_MAX_GAIN : gain;
        ReplyStatus(message, M_REPLY_OK, SWORD(gain), STATUS_LENGTH);
        return;
    }
    default: break;
    }

    // The tracking delta, 0x1005, is sent only, so a message for it goes to the base class as
    // well.
    if (method < PARAMETER_GAIN || method > PARAMETER_PAD) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // Relies on the two gain parameters having the lowest numbers of the range.
    const int needed = method <= PARAMETER_GAIN_UNTRACKED ? 2 : 1;
    if (!message.HasBytes(0, needed)) {
        TRACE_ERR("Analogue input 0x%X ignored: %d bytes", unsigned(method), int(message.GetLength()));
        return;
    }
    switch (method) {
    case PARAMETER_GAIN: {
        const UWORD word = message.GetDataBufferUWORD(0);
        mChanged = true;
        *mGain = UWORDToGain(word);
        // Reads the stored gain, so it must follow the store above.
        GainTrackingStep();
        if (mDriver)
            mDriver->SetGain(mInputNumber, *mGain);
        InformOtherObjects(message);
        // The line above concerns the parameter of the message; the other gain parameter shows the
        // same value and is informed separately.
        InformWord(PARAMETER_GAIN_UNTRACKED, word);
        break;
    }
    case PARAMETER_GAIN_UNTRACKED: {
        const UWORD word = message.GetDataBufferUWORD(0);
        mChanged = true;
        *mGain = UWORDToGain(word);
        if (mDriver)
            mDriver->SetGain(mInputNumber, *mGain);
        // Keeps this change out of the next tracking delta.
        mTrackedGain = WholeDB(*mGain);
        InformOtherObjects(message);
        InformWord(PARAMETER_GAIN, word);
        break;
    }
    default: {
        UBYTE* stored = method == PARAMETER_PAD ? mPad : mPhantom;
        const UBYTE value = message.GetDataBufferUBYTE(0) ? 1 : 0;
        // A repeated value starts no muted switching, though the other objects are still informed.
        if (value != (*stored ? 1 : 0)) {
            mChanged = true;
            *stored = value;
            StartSwitching();
        }
        InformOtherObjects(message);
        break;
    }
    }
}

void cAnalogueInput::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                     UWORD sourceMethod)
{
    if (sourceMethod < PARAMETER_GAIN || sourceMethod > PARAMETER_PAD) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    if (sourceMethod <= PARAMETER_GAIN_UNTRACKED) {
        mMessage.SetLength(2);
        mMessage.SetDataBufferUWORD(GainToUWORD(*mGain), 0);
    } else {
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE((sourceMethod == PARAMETER_PAD ? *mPad : *mPhantom) ? 1 : 0, 0);
    }
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}
