/*
 * Keeps an attenuator's trim, phase, mute and gain tracking in non-volatile storage and turns the
 * first three into one coefficient for the audio processor. Messages change the stored values,
 * Refresh passes them to the driver's ChangeDatt, and subscribers are then informed. Preamp gain
 * changes arrive as deltas and move the trim only while gain tracking is on. mRunningTrim shadows
 * the trim without the tracking limit, so code that sets the trim directly must set it too.
 */
#include "cDigitalAttenuator.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cFPGAAudioProc.h"
#include "cNonVolatileStorageManager.h"
#include "processing/cCoeffLookup.h"
#include "processing/ProcessingMessages.h"

namespace {
// The sum is formed in int, where two SWORD values cannot overflow, and then held between GAIN_OFF
// and 32767: 32700 + 100 gives 32767 instead of wrapping to a negative gain.
SWORD SaturatingGainSum(int a, int b)
{
    const int sum = a + b;
    return SWORD(sum > 32767 ? 32767 : sum < GAIN_OFF ? GAIN_OFF : sum);
}
} // namespace

cDigitalAttenuator::cDigitalAttenuator(const char* name, cDigitalAttenuatorDriver* driver,
                                       cNonVolatileStorageManager& storage, bool forceDefaults)
    : cNetObject(name, 4, false, false)
    , mDriver(driver)
{
    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mTrim = static_cast<SWORD*>(storage.AllocateBBSRAM(sizeof(SWORD)));
    mPhase = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mMute = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mGainTracking = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    const bool intact =
        storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END, name);
    // Gain tracking is cleared separately because LoadDefaults leaves it alone. The sentinels are
    // written only after the values, so storage is not marked valid before it holds defaults.
    if (!intact || forceDefaults) {
        *mGainTracking = 0;
        LoadDefaults();
        Refresh();
        InformObjectsOfNewSettings();
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mSentinelEnd = SENTINEL_END;
    } else {
        // Intact settings only have to reach the processor again; nothing is informed, since no
        // value has changed.
        Refresh();
    }
    // The running trim is not stored, so after a restart it begins at the limited trim and any
    // excess beyond the tracking limit is gone.
    mRunningTrim = *mTrim;
}

cDigitalAttenuator::~cDigitalAttenuator()
{
    Unregister();
}

// Changes the values only; callers follow it with Refresh and InformObjectsOfNewSettings to bring
// the processor and subscribers into line.
void cDigitalAttenuator::LoadDefaults()
{
    *mTrim = 0;
    mRunningTrim = 0;
    *mPhase = 0;
    *mMute = 0;
}

// Goes further than the copy-default message, which keeps the gain tracking setting.
void cDigitalAttenuator::Reset()
{
    LoadDefaults();
    *mGainTracking = 0;
    Refresh();
    InformObjectsOfNewSettings();
}

// Mute replaces the trim only on its way to the driver, so the stored trim survives and returns on
// unmuting.
void cDigitalAttenuator::Refresh()
{
    if (mDriver)
        mDriver->ChangeDatt(*mMute ? GAIN_OFF : *mTrim, *mPhase != 0);
}

// The parameter's distance from PARAMETER_BASE is the index into mInformLists, so it must be one
// of this object's own parameters.
void cDigitalAttenuator::InformWord(UWORD parameter, UWORD value)
{
    // Nothing is built for a parameter nobody subscribes to.
    if (mInformLists && mInformLists[parameter - PARAMETER_BASE])
        nProcessingMessages::InformUWORD(*this, mMessage, parameter, value);
}

void cDigitalAttenuator::InformByte(UWORD parameter, UBYTE value)
{
    // Nothing is built for a parameter nobody subscribes to.
    if (mInformLists && mInformLists[parameter - PARAMETER_BASE])
        nProcessingMessages::InformUBYTE(*this, mMessage, parameter, value);
}

void cDigitalAttenuator::InformObjectsOfNewSettings()
{
    InformWord(PARAMETER_TRIM, GainToUWORD(*mTrim));
    InformByte(PARAMETER_PHASE, *mPhase ? 1 : 0);
    InformByte(PARAMETER_MUTE, *mMute ? 1 : 0);
    InformByte(PARAMETER_TRACKING, *mGainTracking ? 1 : 0);
}

void cDigitalAttenuator::NewPreAmpCompensationDelta(SWORD delta)
{
    if (!*mGainTracking)
        return;
    // The running trim keeps what the limit cut off, so raising and then
    // lowering the preamp by the same amount returns to the same trim.
    mRunningTrim = SaturatingGainSum(mRunningTrim, delta);
    // With the running trim 300 above TRACKING_LIMIT, the stored trim is the limit itself; a delta
    // of -500 then leaves it 200 below the limit. A trim set directly beyond the limit is pulled
    // back to it by the next delta.
    const int limited = mRunningTrim > TRACKING_LIMIT ? TRACKING_LIMIT
                        : mRunningTrim < -TRACKING_LIMIT ? -TRACKING_LIMIT
                                                         : mRunningTrim;
    *mTrim = SWORD(limited);
    InformWord(PARAMETER_TRIM, GainToUWORD(*mTrim));
    Refresh();
}

// The layout is version 1, the trim as SWORD in bytes 1 and 2, phase, mute and two zero bytes.
// Gain tracking is not part of it, so a recall does not alter that setting.
void cDigitalAttenuator::GetStatus(const cTBNetMessage& request)
{
    mMessage.SetLength(STATUS_LENGTH);
    mMessage.SetDataBufferUBYTE(1, 0);
    mMessage.SetDataBufferSWORD(*mTrim, 1);
    mMessage.SetDataBufferUBYTE(*mPhase ? 1 : 0, 3);
    mMessage.SetDataBufferUBYTE(*mMute ? 1 : 0, 4);
    mMessage.SetDataBufferUBYTE(0, 5);
    mMessage.SetDataBufferUBYTE(0, 6);
    mMessage.mConnectionId = request.mConnectionId;
    mMessage.mDestination = request.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = M_REPLY_OK;
    SyscallSendMessage(mMessage);
}

void cDigitalAttenuator::SetStatus(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("Digital attenuator status of %d bytes ignored, %d needed", int(message.GetLength()),
                  STATUS_LENGTH);
        return;
    }
    if (message.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("Mismatched version numbers");
        return;
    }
    const SWORD trim = message.GetDataBufferSWORD(1);
    // Flags are reduced to 0 or 1 before the comparison, so a received 5 and a stored 1 do not
    // count as a difference.
    const UBYTE phase = message.GetDataBufferUBYTE(3) ? 1 : 0;
    const UBYTE mute = message.GetDataBufferUBYTE(4) ? 1 : 0;
    if (trim != *mTrim || phase != (*mPhase ? 1 : 0) || mute != (*mMute ? 1 : 0)) {
        *mTrim = trim;
        *mPhase = phase;
        *mMute = mute;
        // A recalled trim is a new starting point: excess kept from earlier preamp deltas must not
        // carry over into it.
        mRunningTrim = trim;
        Refresh();
        InformObjectsOfNewSettings();
    }
    // Set even when the recalled values equal the current ones, so the next absolute update
    // request gets the full status.
    mChanged = true;
}

// Store messages are handled first and return; what remains is a parameter, a tracking delta or
// something for the base class.
void cDigitalAttenuator::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    switch (method) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mSafe)
            SetStatus(message);
        return;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); return;
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE:
        // While changes are tracked and none has been noted, an empty M_REPLY_FAIL takes the place
        // of the status. Answering does not clear mChanged; only a new tracking request does.
        if (mSceneTracking && !mChanged) {
            mMessage.SetLength(0);
            mMessage.mConnectionId = message.mConnectionId;
            mMessage.mDestination = message.mSource;
            mMessage.mSource = mHandle;
            mMessage.mMethod = M_REPLY_FAIL;
            SyscallSendMessage(mMessage);
        } else {
            GetStatus(message);
        }
        return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        LoadDefaults();
        Refresh();
        InformObjectsOfNewSettings();
        return;
    case M_CURRENT_STORE_TRACKING_CHANGES:
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("Digital attenuator tracking request ignored: no data");
            return;
        }
        mSceneTracking = message.GetDataBufferUBYTE(0) != 0;
        mChanged = false;
        return;
    default: break;
    }

    const int needed = (method == PARAMETER_TRIM || method == METHOD_GAIN_TRACKING_DELTA) ? 2 : 1;
    const bool known = method == METHOD_GAIN_TRACKING_DELTA || (method >= PARAMETER_TRIM && method <= PARAMETER_TRACKING);
    // Unknown methods go to the base class before the length check, because the byte counts above
    // hold only for this object's own methods.
    if (!known) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!message.HasBytes(0, needed)) {
        TRACE_ERR("Digital attenuator 0x%X ignored: %d bytes", unsigned(method), int(message.GetLength()));
        return;
    }
    switch (method) {
    case METHOD_GAIN_TRACKING_DELTA: NewPreAmpCompensationDelta(message.GetDataBufferSWORD(0)); break;
    case PARAMETER_TRIM:
        mChanged = true;
        *mTrim = UWORDToGain(message.GetDataBufferUWORD(0));
        // A trim set by hand restarts the running trim, so later deltas count from the value just
        // set.
        mRunningTrim = *mTrim;
        Refresh();
        InformOtherObjects(message);
        break;
    case PARAMETER_PHASE:
        mChanged = true;
        *mPhase = message.GetDataBufferUBYTE(0) ? 1 : 0;
        Refresh();
        InformOtherObjects(message);
        break;
    case PARAMETER_MUTE:
        mChanged = true;
        *mMute = message.GetDataBufferUBYTE(0) ? 1 : 0;
        Refresh();
        InformOtherObjects(message);
        break;
    // Only PARAMETER_TRACKING is left here, because the range check let nothing else through. It
    // needs no Refresh, as it affects only later deltas, and it leaves mChanged alone.
    default:
        *mGainTracking = message.GetDataBufferUBYTE(0) ? 1 : 0;
        InformOtherObjects(message);
        break;
    }
}

void cDigitalAttenuator::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                         UWORD sourceMethod)
{
    if (sourceMethod < PARAMETER_TRIM || sourceMethod > PARAMETER_TRACKING) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    if (sourceMethod == PARAMETER_TRIM) {
        mMessage.SetLength(2);
        mMessage.SetDataBufferUWORD(GainToUWORD(*mTrim), 0);
    } else {
        // The array order must follow the parameter numbering from PARAMETER_PHASE on: phase,
        // mute, tracking.
        const UBYTE* values[3] = {mPhase, mMute, mGainTracking};
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(*values[sourceMethod - PARAMETER_PHASE] ? 1 : 0, 0);
    }
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}

cDigitalAttenuatorDriver::cDigitalAttenuatorDriver(const char* name, cNonVolatileStorageManager& storage,
                                                   cFPGAAudioProc* processor, UWORD coefficientAddress,
                                                   bool forceDefaults)
    : mProcessor(processor)
    , mCoefficientAddress(coefficientAddress)
{
    // The attenuator's constructor calls back into ChangeDatt, so the processor and coefficient
    // address must already be set, as the initialiser list does.
    mAttenuator = new cDigitalAttenuator(name, this, storage, forceDefaults);
    mNetObject = mAttenuator;
}

cDigitalAttenuatorDriver::~cDigitalAttenuatorDriver()
{
    DestroyAudioObject();
    mAttenuator = nullptr;
}

// A trim at or below GAIN_OFF gives 0 whatever the phase. Trims within SNAP_TO_ZERO of 0 use the
// coefficient for exactly 0, so tiny offsets leave the gain unaltered.
ULONG cDigitalAttenuatorDriver::CoefficientWord(SWORD trim, bool invert)
{
    if (trim <= GAIN_OFF)
        return 0;
    const SWORD gain = (trim >= -SNAP_TO_ZERO && trim <= SNAP_TO_ZERO) ? SWORD(0) : trim;
    ULONG word = COEFF_LOOKUP.GetCoeffS3d24(gain, false) >> 2;
    // Phase inversion is the two's complement of the word: 1 becomes all ones, which is -1 when
    // read as signed.
    if (invert)
        word = ULONG(0) - word;
    return word;
}

void cDigitalAttenuatorDriver::ChangeDatt(SWORD trim, bool invert)
{
    // Without a processor the write is skipped, while settings are still stored and informed.
    if (mProcessor)
        mProcessor->WriteCoefficientMemory(mCoefficientAddress, CoefficientWord(trim, invert));
}

void cDigitalAttenuatorDriver::Reset()
{
    if (mAttenuator)
        mAttenuator->Reset();
}

void cDigitalAttenuatorDriver::SetRecallFilter(bool safe)
{
    if (mAttenuator)
        mAttenuator->SetRecallFilter(safe);
}
