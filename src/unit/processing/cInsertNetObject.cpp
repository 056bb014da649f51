/*
 * Holds an insert's settings in battery-backed memory and feeds them to the driver through a small
 * tick-driven state machine. Messages, status recalls, resets and assignments alter the stored
 * values and call StartChange; none of them writes coefficients directly. ActionTick later mutes,
 * waits, and writes whatever the values are by then, so several quick changes end in one write.
 * Two flags steer scene handling: scene-safe blocks the conditional recall, and the changed flag
 * decides whether a tracked update gets the status or a failure reply.
 */
#include "cInsertNetObject.h"

#include "ParameterEncodings.h"
#include "ProcessingMessages.h"
#include "TBNetTrace.h"
#include "cInsertDriver.h"
#include "cNonVolatileStorageManager.h"

using namespace nProcessingMessages;

namespace {
constexpr UWORD P_ASSIGNED = PARAMETER_BASE + 0;
constexpr UWORD P_BYPASS = PARAMETER_BASE + 1;
constexpr UWORD P_LEVEL_MODE = PARAMETER_BASE + 2;
} // namespace

cInsertNetObject::cInsertNetObject(const char* name, cInsertDriver* driver, cNonVolatileStorageManager& storage,
                                   bool reset)
    : cNetObject(name, 3, true, false)
    , mDriver(driver)
{
    // The claims must keep their order and sizes, since they lay out the persistent block.
    // Swapping fields between the sentinels could leave both sentinels matching while old values
    // are read under the wrong names.
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mBypass = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizeof(UBYTE)));
    mLevelMode = static_cast<ULONG*>(storage.AllocateBBSRAM(sizeof(ULONG)));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mBeginSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, name)
        || reset) {
        // The sentinels are written after the defaults, so if a start with a bad block is cut
        // short here, the next one still finds it invalid and resets again.
        Reset();
        *mBeginSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    }
    // The first ticks mute the return and then write the insert's words.
    StartChange();
}

cInsertNetObject::~cInsertNetObject()
{
    Unregister();
}

void cInsertNetObject::StartChange()
{
    // Calling this during a pending change starts the countdown over at 3, so the return is muted
    // again and the write moves back.
    mChangeState = CHANGE_WAITING;
    mCountdown = CHANGE_COUNTDOWN;
    RequestTick();
}

void cInsertNetObject::SetAssigned(bool assigned, bool forceDigital)
{
    const bool assignedChanged = assigned != mAssigned;
    const bool forceChanged = forceDigital != mForceDigital;
    mAssigned = assigned;
    mForceDigital = forceDigital;
    if (assignedChanged)
        InformUBYTE(*this, mMessage, P_ASSIGNED, BoolToUBYTE(mAssigned));
    // A change of force-digital alone still needs new words, but linked objects are not informed
    // because it is not one of the three parameters. Neither value is in the status blob, so the
    // changed flag stays as it is.
    if (assignedChanged || forceChanged)
        StartChange();
}

void cInsertNetObject::Reset()
{
    // Already at defaults: no mute, no informs and no changed flag. The constructor calls
    // StartChange itself, so the first write happens even then.
    if (*mBypass == 0 && *mLevelMode == 0)
        return;
    mChanged = true;
    *mBypass = 0;
    *mLevelMode = INSERT_LEVEL_DIGITAL;
    StartChange();
    InformUBYTE(*this, mMessage, P_BYPASS, 0);
    InformUBYTE(*this, mMessage, P_LEVEL_MODE, 0);
}

bool cInsertNetObject::ApplyBypass(const cTBNetMessage& message)
{
    if (!HasLength(*this, message, 1))
        return false;
    // Going through bool and back reduces the byte to the two stored encodings, so the comparison
    // below sees real changes only.
    const UBYTE bypass = BoolToUBYTE(UBYTEToBool(message.GetDataBufferUBYTE(0)));
    if (bypass != *mBypass) {
        mChanged = true;
        *mBypass = bypass;
        StartChange();
    }
    // True means the message was well formed, not that the value changed; EntrypointMessage
    // therefore relays repeated values too.
    return true;
}

bool cInsertNetObject::ApplyLevelMode(const cTBNetMessage& message)
{
    if (!HasLength(*this, message, 1))
        return false;
    // Stored as it comes: modes above 2 only close the return path.
    const ULONG mode = message.GetDataBufferUBYTE(0);
    if (mode != *mLevelMode) {
        mChanged = true;
        *mLevelMode = mode;
        StartChange();
    }
    return true;
}

void cInsertNetObject::InsertBypass(const cTBNetMessage& message)
{
    ApplyBypass(message);
}

void cInsertNetObject::InsertLevelMode(const cTBNetMessage& message)
{
    ApplyLevelMode(message);
}

void cInsertNetObject::GetStatus(const cTBNetMessage& request)
{
    // The stored mode goes out, even while force-digital makes the driver use mode 0. The blob is
    // written as version 2 whatever version was last recalled.
    const UBYTE blob[STATUS_SIZE] = {INSERT_VERSION2, *mBypass, UBYTE(*mLevelMode)};
    Reply(*this, mMessage, request, blob, STATUS_SIZE);
}

void cInsertNetObject::SetStatus(const cTBNetMessage& message)
{
    if (!HasLength(*this, message, STATUS_SIZE))
        return;
    const UBYTE version = message.GetDataBufferUBYTE(0);
    if (version != INSERT_VERSION1 && version != INSERT_VERSION2) {
        TRACE_ERR("insert version mismatch %d", int(version));
        return;
    }
    const UBYTE bypass = BoolToUBYTE(UBYTEToBool(message.GetDataBufferUBYTE(1)));
    ULONG mode = message.GetDataBufferUBYTE(2);
    if (version == INSERT_VERSION1)
        mode = UBYTEToBool(UBYTE(mode)) ? INSERT_LEVEL_DIGITAL : INSERT_LEVEL_CONSUMER;
    // Set before the comparison, so a recall that matches the current values still counts as a
    // change for tracking, although it causes no mute and no informs.
    mChanged = true;
    if (bypass == *mBypass && mode == *mLevelMode)
        return;
    *mBypass = bypass;
    *mLevelMode = mode;
    StartChange();
    InformUBYTE(*this, mMessage, P_BYPASS, *mBypass);
    InformUBYTE(*this, mMessage, P_LEVEL_MODE, UBYTE(*mLevelMode));
}

void cInsertNetObject::UpdateCurrentStore(const cTBNetMessage& request)
{
    // Answering does not clear the changed flag, so further requests get the blob too until
    // SetTrackingChanges is called.
    if (!mTracking || mChanged)
        GetStatus(request);
    else
        ReplyFail(*this, mMessage, request);
}

void cInsertNetObject::SetTrackingChanges(const cTBNetMessage& message)
{
    if (!HasLength(*this, message, 1))
        return;
    mTracking = message.GetDataBufferUBYTE(0) != 0;
    mChanged = false;
}

void cInsertNetObject::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message);
        return;
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(message);
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mSceneSafe)
            SetStatus(message);
        return;
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE:
        UpdateCurrentStore(message);
        return;
    case M_CURRENT_STORE_TRACKING_CHANGES:
        SetTrackingChanges(message);
        return;
    case P_ASSIGNED:
        // Assignment comes in through SetAssigned; a message for it is traced and dropped without
        // being relayed.
        TRACE_ERR("Insert needs to be assigned via the channel mapper");
        return;
    case P_BYPASS:
        if (ApplyBypass(message))
            InformOtherObjects(message);
        return;
    case P_LEVEL_MODE:
        if (ApplyLevelMode(message))
            InformOtherObjects(message);
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

void cInsertNetObject::ActionTick()
{
    // From StartChange the countdown is 3. Tick one mutes and leaves 2, tick two leaves 1, tick
    // three leaves 0 and selects the write state, and tick four writes the words. The mute is tied
    // to the full countdown, so it happens once per start.
    if (mChangeState == CHANGE_WAITING) {
        if (mCountdown == CHANGE_COUNTDOWN && mDriver)
            mDriver->MuteReturn(MUTE_LEVEL);
        if (mCountdown)
            --mCountdown;
        if (mCountdown == 0)
            mChangeState = CHANGE_WRITE;
    } else if (mChangeState == CHANGE_WRITE) {
        mChangeState = CHANGE_IDLE;
        // Force-digital overrides the mode just for this write. With mode 1 stored, mode 0 is
        // written while it is set, and mode 1 comes back once it is cleared.
        if (mDriver)
            mDriver->SetBypassAndLevel(mAssigned, IsBypassed(), mForceDigital ? INSERT_LEVEL_DIGITAL : *mLevelMode);
    } else {
        // Nothing moves until StartChange, which asks for the tick again.
        IdleUntilTickRequested();
    }
}

void cInsertNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                       UWORD sourceMethod)
{
    switch (sourceMethod) {
    case P_ASSIGNED:
        SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, BoolToUBYTE(mAssigned));
        return;
    case P_BYPASS:
        SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, *mBypass);
        return;
    case P_LEVEL_MODE:
        SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, UBYTE(*mLevelMode));
        return;
    default:
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
}
