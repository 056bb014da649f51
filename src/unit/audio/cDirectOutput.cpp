/*
 * Turns mixer, option and recall messages into the trim coefficient and source selection of an
 * input channel's direct output. cDirectOutput keeps the latest value of each input, derives one
 * effective trim from them and passes it to cDirectOutputDriver, which converts it to a
 * coefficient word and writes it through the input processor. Construction writes the trim as off,
 * and later trims are held back until the first follow-mute value arrives. cDirectOutputGlobal
 * stores the shared source point and follow options and links them by name to the outputs of 64
 * channels. Both objects check the sentinels around their stored values when made and load
 * defaults if these are wrong.
 */
#include "cDirectOutput.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"
#include "cSystemBuilder.h"
#include "processing/cCoeffLookup.h"

#include <cstdio>

namespace {
// GAIN words have 256 steps per dB, so 51 is just under 0.2 dB.
constexpr SWORD SNAP_TO_ZERO = 51; // ±0.2 dB writes 0 dB

// A sum of two levels: off when either is off or the sum reaches off;
// saturated at the top of the GAIN range.
SWORD GainSum(SWORD a, SWORD b)
{
    // Off is tested first because it is a state and not a level: off plus a positive gain would
    // otherwise come out as a very low but audible level.
    if (a <= GAIN_OFF || b <= GAIN_OFF)
        return GAIN_OFF;
    // Added as int, since two SWORD levels can leave the 16-bit range: 30000 + 10000 = 40000
    // becomes 32767, and -20000 + -15000 = -35000 becomes GAIN_OFF.
    const int sum = int(a) + int(b);
    return SWORD(sum >= 32767 ? 32767 : sum <= GAIN_OFF ? GAIN_OFF : sum);
}

// Fills in only the addressing and sends. The caller must have set the length and data first; the
// payload may be longer than a word, as the status replies are.
void SendWordOrByte(cTBNetMessage& m, UWORD connectionId, UWORD handle, UWORD method, UWORD source)
{
    m.mConnectionId = connectionId;
    m.mDestination = handle;
    m.mSource = source;
    m.mMethod = method;
    SyscallSendMessage(m);
}
} // namespace

cDirectOutput::cDirectOutput(const char* name, cDirectOutputDriver* driver, UBYTE channel, bool stereo,
                             cNonVolatileStorageManager& storage)
    : cNetObject(name, 6, false, false)
    , mDriver(driver)
    , mChannel(channel)
    , mStereo(stereo)
{
    // The claims must keep this order and these sizes, because the stored trim is found again only
    // by its place between the two sentinels.
    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mTrim = static_cast<SWORD*>(storage.AllocateBBSRAM(sizeof(SWORD)));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // Wrong sentinels mean the trim cannot be relied on, so it becomes 0 dB. The sentinels are
    // written after it, so they never vouch for a trim that has not been set yet.
    if (!storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END, name)) {
        *mTrim = 0;
        InformTrim();
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mSentinelEnd = SENTINEL_END;
    }
    mSourcePoint = 0;
    if (mDriver)
        mDriver->SetSource(eInputChannelSourcePoint(0));
    CreateAssignments(false);
    mSafe = false;
    // Written directly and not through UpdateDriverTrim, which does nothing before initialisation.
    // This is what makes the output silent from the start.
    if (mDriver)
        mDriver->SetTrim(GAIN_OFF);
}

cDirectOutput::~cDirectOutput()
{
    Unregister();
}

void cDirectOutput::CreateAssignments(bool remove)
{
    if (!gSystemBuilder)
        return;
    // Clearing the lowest bit gives both sides of a pair the left channel's mixer parameters:
    // stereo channel 5 links to 0x7004, 0x7084 and 0x70C4, mono channel 5 to 0x7005, 0x7085 and
    // 0x70C5.
    const UBYTE n = mStereo ? UBYTE(mChannel & ~1) : mChannel;
    const UWORD links[3][2] = {{UWORD(0x7000 + n), METHOD_FADER},
                               {UWORD(0x7080 + n), METHOD_MUTE},
                               {UWORD(0x70C0 + n), PARAMETER_TOTAL_GAIN}};
    for (const auto& link : links) {
        sParameterLinkingCommand command;
        command.SetSourcePath("Mixer");
        command.SetDestinationPath(GetName());
        command.mSourceParameter = link[0];
        command.mDestinationParameter = link[1];
        command.mSync = true;
        command.mRemove = remove;
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
}

void cDirectOutput::SetStereo(bool stereo)
{
    if (stereo == mStereo)
        return;
    // The old links must be removed while mStereo still holds its old value, since the source
    // parameters are worked out from it. Changing mStereo first would ask for the removal of links
    // that were never made and leave the old ones in place.
    CreateAssignments(true);
    mStereo = stereo;
    CreateAssignments(false);
}

// The options are tried in order of precedence. Follow mute silences a muted channel whatever else
// is set; follow all then uses total gain and mute, and hides follow fader; the fader counts only
// when follow all is off. With a trim of -512 (-2 dB), follow all on, a total gain of -1536 (-6
// dB) and no mute, the result is -2048 (-8 dB).
SWORD cDirectOutput::EffectiveTrim() const
{
    if (mFollowMute && mMuted)
        return GAIN_OFF;
    if (mFollowAll)
        return mMuted ? GAIN_OFF : GainSum(*mTrim, mTotalGain);
    if (mFollowFader)
        return GainSum(*mTrim, mFaderGain);
    return *mTrim;
}

// Every later trim write passes through here. Until mInitialised is set the call does nothing, so
// changes that arrive earlier are only stored and take effect with the first follow-mute value.
void cDirectOutput::UpdateDriverTrim()
{
    if (mInitialised && mDriver)
        mDriver->SetTrim(EffectiveTrim());
}

void cDirectOutput::InformTrim()
{
    // The lists are indexed by the parameter's distance from PARAMETER_BASE. Without a list for
    // the trim there is nobody to tell, so no message is built.
    if (!mInformLists || !mInformLists[PARAMETER_TRIM - PARAMETER_BASE])
        return;
    mMessage.SetLength(2);
    mMessage.SetDataBufferUWORD(GainToUWORD(*mTrim), 0);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = PARAMETER_TRIM;
    InformOtherObjects(mMessage);
}

// Only the trim goes back to 0 dB; the source point and follow options are left as they are,
// because they come from the global object.
void cDirectOutput::Reset()
{
    *mTrim = 0;
    UpdateDriverTrim();
    InformTrim();
}

// Applies a stored blob of at least 3 bytes: version, then the trim as a raw SWORD at offset 1. A
// short blob or another version leaves the trim untouched, and an equal trim causes neither a
// write nor a message.
void cDirectOutput::SetStatus(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("Direct output status of %d bytes ignored, %d needed", int(message.GetLength()), STATUS_LENGTH);
        return;
    }
    if (message.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("Direct output version mismatch");
        return;
    }
    const SWORD trim = message.GetDataBufferSWORD(1);
    if (trim != *mTrim) {
        *mTrim = trim;
        UpdateDriverTrim();
        InformTrim();
    }
}

void cDirectOutput::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    // Whole-object methods are dealt with first and return, so the code below sees only parameters
    // and mixer values.
    switch (method) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mSafe)
            SetStatus(message);
        return;
    case M_ALL_GET_CURRENT_STORE:
        mMessage.SetLength(STATUS_LENGTH);
        mMessage.SetDataBufferUBYTE(1, 0);
        mMessage.SetDataBufferSWORD(*mTrim, 1);
        SendWordOrByte(mMessage, message.mConnectionId, message.mSource, M_REPLY_OK, mHandle);
        return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE: Reset(); return;
    default: break;
    }

    // The required length is settled before any data is read, so the second switch can read its
    // byte or word without further checks. A new parameter needs an entry in both switches.
    int needed;
    switch (method) {
    case METHOD_FADER:
    case PARAMETER_TRIM:
    case PARAMETER_TOTAL_GAIN: needed = 2; break;
    case METHOD_MUTE:
    case PARAMETER_SOURCE:
    case PARAMETER_FOLLOW_FADER:
    case PARAMETER_FOLLOW_MUTE:
    case PARAMETER_FOLLOW_ALL: needed = 1; break;
    default: cNetObject::EntrypointMessage(message); return;
    }
    if (!message.HasBytes(0, needed)) {
        TRACE_ERR("Direct output 0x%X ignored: %d bytes", unsigned(method), int(message.GetLength()));
        return;
    }
    switch (method) {
    case METHOD_FADER:
        mFaderGain = UWORDToGain(message.GetDataBufferUWORD(0));
        // The fader gain is stored even when it is not followed, so switching follow fader on
        // later uses the current position at once. Mute and total gain are kept in the same way.
        if (mFollowFader)
            UpdateDriverTrim();
        break;
    case METHOD_MUTE:
        mMuted = message.GetDataBufferUBYTE(0) != 0;
        // Both options depend on the mute: follow mute on its own, follow all as part of the
        // total.
        if (mFollowMute || mFollowAll)
            UpdateDriverTrim();
        break;
    case PARAMETER_SOURCE:
        mSourcePoint = message.GetDataBufferUBYTE(0);
        if (mDriver)
            mDriver->SetSource(eInputChannelSourcePoint(mSourcePoint));
        InformOtherObjects(message);
        break;
    case PARAMETER_TRIM:
        *mTrim = UWORDToGain(message.GetDataBufferUWORD(0));
        UpdateDriverTrim();
        InformOtherObjects(message);
        break;
    case PARAMETER_FOLLOW_FADER:
        mFollowFader = message.GetDataBufferUBYTE(0) != 0;
        UpdateDriverTrim();
        break;
    case PARAMETER_FOLLOW_ALL:
        mFollowAll = message.GetDataBufferUBYTE(0) != 0;
        UpdateDriverTrim();
        break;
    case PARAMETER_FOLLOW_MUTE:
        mFollowMute = message.GetDataBufferUBYTE(0) != 0;
        // The first follow-mute value, on or off, releases the output. The flag must be set before
        // the update below, which would otherwise be skipped.
        mInitialised = true;
        UpdateDriverTrim();
        break;
    // Only PARAMETER_TOTAL_GAIN can get here, since the length switch has already sent unknown
    // methods to the base class.
    default:
        mTotalGain = UWORDToGain(message.GetDataBufferUWORD(0));
        if (mFollowAll)
            UpdateDriverTrim();
        break;
    }
}

// Sends a newly linked object the current value of sourceMethod, addressed to the method it wants
// it under. Fader, mute and total gain are inputs from the mixer and fall through to the base
// class.
void cDirectOutput::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                    UWORD sourceMethod)
{
    switch (sourceMethod) {
    case PARAMETER_SOURCE:
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(mSourcePoint, 0);
        break;
    case PARAMETER_TRIM:
        mMessage.SetLength(2);
        mMessage.SetDataBufferUWORD(GainToUWORD(*mTrim), 0);
        break;
    case PARAMETER_FOLLOW_FADER:
    case PARAMETER_FOLLOW_MUTE:
    case PARAMETER_FOLLOW_ALL: {
        const bool value = sourceMethod == PARAMETER_FOLLOW_FADER  ? mFollowFader
                           : sourceMethod == PARAMETER_FOLLOW_MUTE ? mFollowMute
                                                                   : mFollowAll;
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(value ? 1 : 0, 0);
        break;
    }
    default: cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod); return;
    }
    SendWordOrByte(mMessage, connectionId, handle, destinationMethod, mHandle);
}

cDirectOutputDriver::cDirectOutputDriver(const char* name, UBYTE channel, bool stereo,
                                         cNonVolatileStorageManager& storage, cFPGAInputProc* processor,
                                         UWORD trimAddress)
    : mProcessor(processor)
    , mTrimAddress(trimAddress)
{
    // The cDirectOutput constructor already calls SetSource and SetTrim on this driver, so
    // mProcessor and mTrimAddress must be set beforehand, as the initialiser list does.
    // mDirectOutput is still null during those calls, and neither method uses it.
    mDirectOutput = new cDirectOutput(name, this, channel, stereo, storage);
    mNetObject = mDirectOutput;
}

cDirectOutputDriver::~cDirectOutputDriver()
{
    DestroyAudioObject();
    // This is the same object as mNetObject, so the pointer is cleared once DestroyAudioObject has
    // run; the forwarding methods test it for null.
    mDirectOutput = nullptr;
}

// Off becomes a true zero coefficient. Gains from -51 to 51 count as 0 dB, so 40 and 0 give the
// same word.
ULONG cDirectOutputDriver::CoefficientWord(SWORD gain)
{
    if (gain <= GAIN_OFF)
        return 0;
    if (gain >= -SNAP_TO_ZERO && gain <= SNAP_TO_ZERO)
        gain = 0;
    return COEFF_LOOKUP.GetCoeffS3d24(gain, false);
}

void cDirectOutputDriver::SetTrim(SWORD gain)
{
    if (mProcessor)
        mProcessor->WriteCoefficientMemory(mTrimAddress, CoefficientWord(gain));
}

void cDirectOutputDriver::SetSource(eInputChannelSourcePoint point)
{
    if (mProcessor)
        mProcessor->SetDirectOutSourcePoint(point);
}

void cDirectOutputDriver::Reset()
{
    if (mDirectOutput)
        mDirectOutput->Reset();
}

void cDirectOutputDriver::SetRecallFilter(bool safe)
{
    if (mDirectOutput)
        mDirectOutput->SetRecallFilter(safe);
}

void cDirectOutputDriver::SetStereo(bool stereo)
{
    if (mDirectOutput)
        mDirectOutput->SetStereo(stereo);
}

cDirectOutputGlobal::cDirectOutputGlobal(cNonVolatileStorageManager& storage)
    : cNetObject("Global Direct Outputs", 4, false, false)
{
    // Follow mute is claimed before follow fader, unlike the parameter and blob order. Swapping
    // the claims would exchange the two options in storage that is already filled.
    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mSourcePoint = static_cast<ULONG*>(storage.AllocateBBSRAM(sizeof(ULONG)));
    mFollowMute = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mFollowFader = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mFollowAll = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END,
                                     "Global Direct Outputs")) {
        *mSourcePoint = DEFAULT_SOURCE_POINT;
        *mFollowMute = 0;
        *mFollowFader = 0;
        *mFollowAll = 0;
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mSentinelEnd = SENTINEL_END;
    }
    CreateAssignments();
}

cDirectOutputGlobal::~cDirectOutputGlobal()
{
    Unregister();
}

void cDirectOutputGlobal::CreateAssignments()
{
    if (!gSystemBuilder)
        return;
    // Follow mute comes last on purpose: its arrival lets a direct output start writing its trim,
    // so the source point and the other two options are queued ahead of it.
    const UWORD links[4][2] = {{0x1000, 0x1000}, {0x1001, 0x1002}, {0x1003, 0x1004}, {0x1002, 0x1003}};
    for (int c = 1; c <= 64; ++c) {
        // Links are made by path, so this text must match the name each direct output was created
        // with, including the two-digit number, such as "Direct Output, Input Channel 07".
        char name[48];
        snprintf(name, sizeof name, "Direct Output, Input Channel %02d", c);
        for (const auto& link : links) {
            sParameterLinkingCommand command;
            command.SetSourcePath(GetName());
            command.SetDestinationPath(name);
            command.mSourceParameter = link[0];
            command.mDestinationParameter = link[1];
            command.mSync = true;
            gSystemBuilder->AddLinkCommandToList(command, false);
        }
    }
}

// Index 0 source point, 1 follow fader, 2 follow mute, 3 follow all: the
// order of the parameters and of the status blob.
UBYTE cDirectOutputGlobal::Value(int index) const
{
    switch (index) {
    // The source point is stored as a ULONG but travels as a byte, so only its low 8 bits are
    // reported.
    case 0: return UBYTE(*mSourcePoint);
    case 1: return *mFollowFader ? 1 : 0;
    case 2: return *mFollowMute ? 1 : 0;
    default: return *mFollowAll ? 1 : 0;
    }
}

void cDirectOutputGlobal::SetValue(int index, UBYTE value)
{
    switch (index) {
    case 0: *mSourcePoint = value; break;
    case 1: *mFollowFader = value ? 1 : 0; break;
    case 2: *mFollowMute = value ? 1 : 0; break;
    default: *mFollowAll = value ? 1 : 0; break;
    }
}

// Tells listeners about a value that changed through a status blob. A parameter message is passed
// on as received instead.
void cDirectOutputGlobal::Inform(UWORD parameter, UBYTE value)
{
    if (!mInformLists || !mInformLists[parameter - PARAMETER_BASE])
        return;
    mMessage.SetLength(1);
    mMessage.SetDataBufferUBYTE(value, 0);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = parameter;
    InformOtherObjects(mMessage);
}

void cDirectOutputGlobal::GetStatus(const cTBNetMessage& request)
{
    mMessage.SetLength(STATUS_LENGTH);
    mMessage.SetDataBufferUBYTE(1, 0);
    for (int i = 0; i < 4; ++i)
        mMessage.SetDataBufferUBYTE(Value(i), 1 + i);
    mMessage.SetDataBufferUBYTE(0, 5);
    SendWordOrByte(mMessage, request.mConnectionId, request.mSource, M_REPLY_OK, mHandle);
}

void cDirectOutputGlobal::SetStatus(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("Global direct outputs status of %d bytes ignored, %d needed", int(message.GetLength()),
                  STATUS_LENGTH);
        return;
    }
    if (message.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("Version number mismatch");
        return;
    }
    for (int i = 0; i < 4; ++i) {
        UBYTE value = message.GetDataBufferUBYTE(1 + i);
        // Options are reduced to 0 or 1 before the comparison, so a stored 1 and a received 7
        // count as equal and cause no message. The source point is compared as it is.
        if (i > 0)
            value = value ? 1 : 0;
        if (value != Value(i)) {
            SetValue(i, value);
            Inform(UWORD(PARAMETER_BASE + i), value);
        }
    }
}

void cDirectOutputGlobal::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    switch (method) {
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); return;
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mSafe)
            SetStatus(message);
        return;
    default: break;
    }
    // Four parameters follow one another from PARAMETER_BASE, so the offset serves directly as the
    // index for Value and SetValue.
    if (method < PARAMETER_BASE || method > PARAMETER_BASE + 3) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!message.HasBytes(0, 1)) {
        TRACE_ERR("Global direct outputs 0x%X ignored: no data", unsigned(method));
        return;
    }
    const int index = method - PARAMETER_BASE;
    UBYTE value = message.GetDataBufferUBYTE(0);
    if (index > 0)
        value = value ? 1 : 0;
    // A repeated value is dropped here and listeners hear only of real changes.
    if (value != Value(index)) {
        SetValue(index, value);
        InformOtherObjects(message);
    }
}

void cDirectOutputGlobal::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                          UWORD sourceMethod)
{
    if (sourceMethod < PARAMETER_BASE || sourceMethod > PARAMETER_BASE + 3) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mMessage.SetLength(1);
    mMessage.SetDataBufferUBYTE(Value(sourceMethod - PARAMETER_BASE), 0);
    SendWordOrByte(mMessage, connectionId, handle, destinationMethod, mHandle);
}
