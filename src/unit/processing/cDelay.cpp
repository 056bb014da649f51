/*
 * Holds one channel's delay and bypass in persistent storage and hands them to the driver from the
 * tick, not from the call that changed them. The setters store a new value, flag it and restart a
 * small state machine through StartChange; ActionTick takes it from CHANGE_WAITING through
 * CHANGE_WRITE to CHANGE_IDLE and makes the driver calls. Messages, status blobs and direct calls
 * share SetDelay and SetBypass, so several changes before the write end in one write of the latest
 * values.
 */
#include "cDelay.h"

#include "ParameterEncodings.h"
#include "ProcessingMessages.h"
#include "TBNetTrace.h"
#include "cDelayDriver.h"
#include "cNonVolatileStorageManager.h"

using namespace nProcessingMessages;

namespace {
constexpr UWORD P_DELAY = PARAMETER_BASE + 0;
constexpr UWORD P_BYPASS = PARAMETER_BASE + 1;
constexpr UWORD P_MUTE_ON_CHANGE = PARAMETER_BASE + 2;
} // namespace

cDelay::cDelay(const char* name, cDelayDriver* driver, cNonVolatileStorageManager& storage, bool reset)
    : cNetObject(name, 3, true, false)
    , mDriver(driver)
{
    // The claim order fixes where each value lies in storage, so reordering or inserting a claim
    // would make existing contents be read as something else.
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mDelay = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mBypass = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizeof(UBYTE)));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mBeginSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, name)
        || reset) {
        // The sentinels are written after the defaults, so a block that failed the check is not
        // marked valid before it has been filled.
        LoadDefaults();
        *mBeginSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    }
    // Whatever is stored goes to the delay line on the first ticks.
    mDelayChanged = true;
    // One flag is enough to start the write, which covers delay and bypass together.
    mBypassChanged = false;
    mChangeState = CHANGE_WAITING;
    mCountdown = CHANGE_COUNTDOWN;
}

cDelay::~cDelay()
{
    Unregister();
}

// Restarts the wait even if one is running, so the countdown counts from the latest change.
// RequestTick is needed because ActionTick gives up its ticks when idle.
void cDelay::StartChange()
{
    mChangeState = CHANGE_WAITING;
    mCountdown = CHANGE_COUNTDOWN;
    RequestTick();
}

void cDelay::SetDelay(UWORD samples)
{
    // Repeating the current value starts nothing, so it neither mutes nor rewrites the delay line.
    if (samples == *mDelay)
        return;
    *mDelay = samples;
    mDelayChanged = true;
    StartChange();
}

void cDelay::SetBypass(bool bypass)
{
    if (bypass == IsBypassed())
        return;
    *mBypass = BoolToUBYTE(bypass);
    mBypassChanged = true;
    StartChange();
}

void cDelay::SetDelayAndInformOthers(UWORD samples)
{
    SetDelay(samples);
    InformUWORD(*this, mMessage, P_DELAY, *mDelay);
}

void cDelay::SetBypassAndInformOthers(bool bypass)
{
    SetBypass(bypass);
    InformUBYTE(*this, mMessage, P_BYPASS, *mBypass);
}

// The second setter only restarts the wait begun by the first: a delay of 480 without bypass leads
// to a single write of 0. Both values are informed even if they were already at their defaults.
void cDelay::LoadDefaults()
{
    SetBypass(true);
    InformUBYTE(*this, mMessage, P_BYPASS, 1);
    SetDelay(0);
    InformUWORD(*this, mMessage, P_DELAY, 0);
}

void cDelay::GetStatus(const cTBNetMessage& request)
{
    // A delay of 480 is 0x01E0 and goes out as 0x01 and 0xE0 in bytes 1 and 2, where SetStatus
    // reads it back as one UWORD.
    const UBYTE blob[STATUS_SIZE] = {DELAY_VERSION1, UBYTE(*mDelay >> 8), UBYTE(*mDelay & 0xFF), *mBypass};
    Reply(*this, mMessage, request, blob, STATUS_SIZE);
}

void cDelay::SetStatus(const cTBNetMessage& message)
{
    if (!HasLength(*this, message, STATUS_SIZE))
        return;
    const UBYTE version = message.GetDataBufferUBYTE(0);
    if (version > DELAY_VERSION1) {
        TRACE_ERR("Invalid version number");
        return;
    }
    SetDelay(message.GetDataBufferUWORD(1));
    SetBypass(UBYTEToBool(message.GetDataBufferUBYTE(3)));
    InformUWORD(*this, mMessage, P_DELAY, *mDelay);
    InformUBYTE(*this, mMessage, P_BYPASS, *mBypass);
}

void cDelay::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message);
        return;
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(message);
        return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        LoadDefaults();
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // The safe flag blocks just this recall; M_ALL_SET_CURRENT_STORE applies the status
        // regardless.
        if (!mSceneSafe)
            SetStatus(message);
        return;
    case P_DELAY:
        if (!HasLength(*this, message, 2))
            return;
        SetDelay(message.GetDataBufferUWORD(0));
        InformOtherObjects(message);
        return;
    case P_BYPASS:
        if (!HasLength(*this, message, 1))
            return;
        SetBypass(UBYTEToBool(message.GetDataBufferUBYTE(0)));
        InformOtherObjects(message);
        return;
    case P_MUTE_ON_CHANGE:
        if (!HasLength(*this, message, 1))
            return;
        // Not kept in storage, and starts no change by itself. Switched off during a countdown, it
        // lets the next tick select CHANGE_WRITE, which still ends in UnMuteDelay.
        mMuteOnChange = UBYTEToBool(message.GetDataBufferUBYTE(0));
        InformOtherObjects(message);
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

// With mute on change the countdown runs 3, 2, 1, 0 over three ticks and the fourth writes;
// without it the first tick only selects CHANGE_WRITE and the second writes.
void cDelay::ActionTick()
{
    // Nothing moves until StartChange, which asks for the tick again.
    if ((!mDelayChanged && !mBypassChanged) || mChangeState == CHANGE_IDLE) {
        IdleUntilTickRequested();
        return;
    }
    if (mChangeState == CHANGE_WRITE) {
        // Flags and state are cleared with or without a driver, so the next tick goes idle unless
        // a new change has come in.
        mDelayChanged = false;
        mBypassChanged = false;
        mChangeState = CHANGE_IDLE;
        if (mDriver) {
            mDriver->SetDelay(IsBypassed() ? 0 : *mDelay);
            mDriver->UnMuteDelay();
        }
        return;
    }
    if (mChangeState != CHANGE_WAITING)
        return;
    if (!mMuteOnChange) {
        mChangeState = CHANGE_WRITE;
        return;
    }
    // Holds on the first tick of a countdown; a change arriving midway resets the count and so
    // mutes again.
    if (mCountdown == CHANGE_COUNTDOWN && mDriver)
        mDriver->MuteDelay(MUTE_LEVEL);
    if (mCountdown)
        --mCountdown;
    if (mCountdown == 0)
        mChangeState = CHANGE_WRITE;
}

void cDelay::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    switch (sourceMethod) {
    case P_DELAY:
        SendUWORD(*this, mMessage, connectionId, handle, destinationMethod, *mDelay);
        return;
    case P_BYPASS:
        SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, *mBypass);
        return;
    case P_MUTE_ON_CHANGE:
        SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, BoolToUBYTE(mMuteOnChange));
        return;
    default:
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
}
