/*
 * Implements the soft controls whose behaviour depends on time or on remembered state.
 * Constructors queue the links; afterwards switch edges, registry ticks and incoming messages
 * drive each object. The switches keep a local copy of level, playback or paging state, updated by
 * messages or by their own actions, and send the result out through their parameters. The LEDs
 * turn reports, mute bytes or meter levels into a colour and pass it on through ShowColour.
 */
#include "cLevelSoftControl.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cMeteringRepeaterBase.h"
#include "cSoftControlSetting.h"

#include <algorithm>

namespace {
// Offsets of the playback switch's own output parameters, added to PARAMETER_BASE; the PLAYBACK_
// values below are parameters of the manager at the other end.
constexpr UWORD START_REQUEST = 2;
constexpr UWORD STATE_REQUEST = 3;
constexpr const char* PLAYBACK_MANAGER = "Playback Manager";
constexpr UWORD PLAYBACK_REPORT = 0x1002;
constexpr UWORD PLAYBACK_START = 0x1006;
constexpr UWORD PLAYBACK_STATE_CHANGE = 0x1007;
// Playback-state report: slot, track (UWORD), channel, state, track name.
constexpr int REPORT_LENGTH = 5;
// Held for this many ticks while playing or paused, a press stops.
constexpr UBYTE STOP_HOLD = 51;
// Compared with "greater than", so a release at count 50 already stops, one tick before the held
// switch would do so by itself.
constexpr UBYTE RELEASE_STOP_HOLD = 49;

// Tells the direction only. Any code not listed counts as down, so an unknown function is caught
// in the constructor's switch, not here.
bool IsUpFunction(SLONG function)
{
    return function == cSoftControlSetting::IP_LEVEL_UP || function == cSoftControlSetting::ZONE_LEVEL_UP
        || function == cSoftControlSetting::CONTROL_GROUP_LEVEL_UP || function == cSoftControlSetting::IP_XP_UP
        || function == cSoftControlSetting::ZONE_XP_UP;
}
} // namespace

// ---------------------------------------------------------------------------
// Level switch

cLevelSoftControl::cLevelSoftControl(const char* name, bool actOnState, SLONG function, UBYTE firstChannel,
                                     UBYTE secondChannel, UWORD minimum, UWORD maximum, bool minusInfinity)
    : cSoftControl(name, 1, actOnState, true)
    , mUp(IsUpFunction(function))
    , mMinimum(minimum)
    , mMaximum(maximum)
    , mMinusInfinity(minusInfinity)
{
    const char* object = "Mixer";
    UWORD parameter = 0;
    // Picks the gain that the switch moves. Crosspoints are laid out in rows of 64: first channel
    // 2 and second channel 5 give 0x2000 + 128 + 5 = 0x2085.
    switch (function) {
    case cSoftControlSetting::IP_LEVEL_UP:
    case cSoftControlSetting::IP_LEVEL_DOWN:
        parameter = UWORD(0x7000 + firstChannel);
        break;
    case cSoftControlSetting::ZONE_LEVEL_UP:
    case cSoftControlSetting::ZONE_LEVEL_DOWN:
        parameter = UWORD(0x7100 + firstChannel);
        break;
    case cSoftControlSetting::CONTROL_GROUP_LEVEL_UP:
    case cSoftControlSetting::CONTROL_GROUP_LEVEL_DOWN:
        parameter = UWORD(0x7240 + firstChannel);
        break;
    case cSoftControlSetting::IP_XP_UP:
    case cSoftControlSetting::IP_XP_DOWN:
        parameter = UWORD(0x2000 + firstChannel * 64 + secondChannel);
        break;
    case cSoftControlSetting::ZONE_XP_UP:
    case cSoftControlSetting::ZONE_XP_DOWN:
        object = "Mix Mixer";
        parameter = UWORD(0x2000 + firstChannel * 64 + secondChannel);
        break;
    default:
        TRACE_ERR("Unknown mLevelFunctionType = %d", int(function));
        // With no target known, no link is queued and the control stays without a gain to move.
        return;
    }
    // The link runs both ways over one parameter: the target's level arrives in mLevel through
    // EntrypointMessage, and Step sends new levels back.
    QueueLink(object, parameter, GetName(), PARAMETER_BASE + OUTPUT, true, true);
}

cLevelSoftControl::~cLevelSoftControl() = default;

// The sum is made in int, so a level near 0xFFFF cannot wrap to a low one. With a maximum of
// 32768, a step of 256 from 32700 gives 32956 and is held at 32768.
bool cLevelSoftControl::StepUp(UWORD current, UWORD step, UWORD minimum, UWORD maximum, UWORD& result)
{
    if (current == maximum)
        return false;
    // From off, the first step lands on the minimum whatever the step size, so the ramp does not
    // crawl through the range below it.
    if (current == 0)
        result = minimum;
    else
        result = UWORD(std::min<int>(int(current) + int(step), int(maximum)));
    return true;
}

bool cLevelSoftControl::StepDown(UWORD current, UWORD step, UWORD minimum, bool minusInfinity, UWORD& result)
{
    if (current == 0)
        return false;
    // Signed arithmetic lets a result below zero be seen. With a minimum of 1000, a step of 256
    // from 1100 gives 844, which becomes 0 if minus infinity is allowed and 1000 if not.
    const int next = int(current) - int(step);
    if (next < 0 || next < int(minimum))
        result = minusInfinity ? 0 : minimum;
    else
        result = UWORD(next);
    return true;
}

void cLevelSoftControl::Step(UWORD step)
{
    UWORD next = 0;
    const bool stepped = mUp ? StepUp(mLevel, step, mMinimum, mMaximum, next)
                             : StepDown(mLevel, step, mMinimum, mMinusInfinity, next);
    if (!stepped)
        return;
    // The local copy moves at once, so the next tick steps on from here without waiting for the
    // target to report back.
    mLevel = next;
    InformUWORD(OUTPUT, mLevel);
}

void cLevelSoftControl::EntrypointMessage(cTBNetMessage& message)
{
    // A level set elsewhere replaces the local copy, even during a ramp, and the next step starts
    // from it. Nothing is sent in answer, which keeps the two-way link from echoing.
    if (message.mMethod == PARAMETER_BASE + OUTPUT) {
        if (message.HasBytes(0, 2))
            mLevel = message.GetDataBufferUWORD(0);
        else
            TRACE_ERR("%s: level without its two bytes", GetName());
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cLevelSoftControl::SwitchStateChanged(bool state)
{
    // The edge opposite to the acting one only ends the ramp. With mActOnState false, the release
    // starts the ramp and the press ends it.
    if (state != mActOnState) {
        mRamping = false;
        return;
    }
    // ActionTick leaves the tick walk when no ramp is running, so a tick must be requested here or
    // the level would stop after the first 1 dB step.
    mRamping = true;
    RequestTick();
    Step(PRESS_STEP);
}

void cLevelSoftControl::ActionTick()
{
    // Ten ticks after the press the level has moved by 256 + 10 * 76 = 1016, just under 4 dB,
    // unless a limit was met.
    if (mRamping)
        Step(TICK_STEP);
    // Out of the tick walk until the next press starts a ramp.
    if (!mRamping)
        IdleUntilTickRequested();
}

// ---------------------------------------------------------------------------
// Playback switch

cPlaybackSoftControl::cPlaybackSoftControl(const char* name, UWORD track, SLONG channel)
    : cSoftControl(name, 4, true, true)
    , mTrack(track)
    , mChannel(UBYTE(channel))
{
    // Track 0 stands for no track: no links are queued, and SwitchStateChanged ignores the switch
    // as well.
    if (mTrack == 0)
        return;
    // Two links carry requests out to the manager and the third brings its reports in; mState and
    // mSlot change only through those reports.
    QueueLink(GetName(), PARAMETER_BASE + START_REQUEST, PLAYBACK_MANAGER, PLAYBACK_START, false, false);
    QueueLink(GetName(), PARAMETER_BASE + STATE_REQUEST, PLAYBACK_MANAGER, PLAYBACK_STATE_CHANGE, false, false);
    QueueLink(PLAYBACK_MANAGER, PLAYBACK_REPORT, GetName(), PARAMETER_BASE + OUTPUT, true, false);
}

cPlaybackSoftControl::~cPlaybackSoftControl() = default;

void cPlaybackSoftControl::RequestState(UBYTE state)
{
    // Only slots 0 to 2 can be addressed. NO_SLOT is 255, so pause, resume and stop are dropped
    // until a report has named the slot.
    if (mSlot > 2)
        return;
    const UBYTE bytes[2] = {mSlot, state};
    InformParameter(STATE_REQUEST, bytes, 2);
}

void cPlaybackSoftControl::SwitchStateChanged(bool state)
{
    // A repeated edge is dropped, so it cannot reset the hold count or act twice.
    if (mTrack == 0 || state == mPressed)
        return;
    mPressed = state;
    // A press only starts the count; the short-press action waits for the release, when the length
    // of the press is known.
    if (state) {
        mHoldCount = 0;
        return;
    }
    // A long hold must not fall through to the switch below: once the track has stopped, mState is
    // STOPPED and the release would start it again. In that case the slot is already cleared and
    // RequestState sends nothing.
    if (mHoldCount > RELEASE_STOP_HOLD) {
        RequestState(STOPPED);
        return;
    }
    switch (mState) {
    case STOPPED: {
        // A start names channel and track, since a stopped track has no slot. The track goes high
        // byte first: 300 is sent as 0x01, 0x2C.
        const UBYTE bytes[3] = {mChannel, UBYTE(mTrack >> 8), UBYTE(mTrack & 0xFF)};
        InformParameter(START_REQUEST, bytes, 3);
        break;
    }
    case PAUSED:
        RequestState(PLAYING);
        break;
    case PLAYING:
        RequestState(PAUSED);
        break;
    default:
        break;
    }
}

void cPlaybackSoftControl::ActionTick()
{
    // Time counts only while the track is playing or paused, so a long press on a stopped track
    // still starts it on release.
    if (!mPressed || (mState != PLAYING && mState != PAUSED))
        return;
    mHoldCount = UBYTE(mHoldCount + 1);
    // The stop goes out while the switch is still held and is repeated on following ticks; a
    // report of the stopped state ends the counting.
    if (mHoldCount >= STOP_HOLD)
        RequestState(STOPPED);
}

void cPlaybackSoftControl::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod == PARAMETER_BASE + OUTPUT) {
        if (!message.HasBytes(0, REPORT_LENGTH)) {
            TRACE_ERR("%s: playback report of %d bytes dropped", GetName(), int(message.GetLength()));
            return;
        }
        const UBYTE slot = message.GetDataBufferUBYTE(0);
        // A report belongs to this switch if it names the known slot, or else the same track and
        // channel. The second test is how the slot is first learned.
        const bool ours = (mSlot != NO_SLOT && slot == mSlot)
            || (message.GetDataBufferUWORD(1) == mTrack && message.GetDataBufferUBYTE(3) == mChannel);
        if (!ours)
            return;
        mSlot = slot;
        mState = message.GetDataBufferUBYTE(4);
        // A stopped track gives up its slot; keeping the number would make a later report about
        // another track in that slot look like ours.
        if (mState == STOPPED)
            mSlot = NO_SLOT;
        return;
    }
    // Messages to the remaining parameters of this switch end here and do not reach the base
    // class.
    if (message.mMethod >= PARAMETER_BASE + INPUT && message.mMethod <= PARAMETER_BASE + STATE_REQUEST)
        return;
    cNetObject::EntrypointMessage(message);
}

// ---------------------------------------------------------------------------
// Playback LED

cPlaybackSoftLED::cPlaybackSoftLED(const char* name, const char* ledObject, UWORD ledParameter, UWORD track,
                                   SLONG channel)
    : cSoftLED(name, 2)
    , mTrack(track)
    , mChannel(UBYTE(channel))
{
    QueueLink(GetName(), PARAMETER_BASE + OUTPUT, ledObject, ledParameter, false, false);
    // Without a track the LED keeps its output link but receives no reports.
    if (mTrack != 0)
        QueueLink(PLAYBACK_MANAGER, PLAYBACK_REPORT, GetName(), PARAMETER_BASE + INPUT, true, false);
}

cPlaybackSoftLED::~cPlaybackSoftLED() = default;

void cPlaybackSoftLED::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod == PARAMETER_BASE + INPUT) {
        if (!message.HasBytes(0, REPORT_LENGTH))
            return;
        // The LED keeps no slot, so each report has to match by both track and channel.
        if (message.GetDataBufferUWORD(1) != mTrack || message.GetDataBufferUBYTE(3) != mChannel)
            return;
        switch (message.GetDataBufferUBYTE(4)) {
        case cPlaybackSoftControl::STOPPED:
            mColour = LED_OFF;
            break;
        case cPlaybackSoftControl::PAUSED:
            mColour = LED_WHITE;
            break;
        case cPlaybackSoftControl::PLAYING:
            mColour = LED_BLUE;
            break;
        default:
            TRACE_ERR("Unknown Playback State");
            break;
        }
        // An unknown state leaves mColour unchanged, so the previous colour is sent again.
        ShowColour(mColour);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

// ---------------------------------------------------------------------------
// Paging switch

cPagingSoftControl::cPagingSoftControl(const char* name, bool actOnState, UBYTE input, const bool* zones)
    : cSoftControl(name, 1, actOnState, true)
{
    if (!zones)
        return;
    // All selected zones hang on the one output parameter, so a single inform reaches every
    // crosspoint. Input 3 and zone 10 address 0x4000 + 192 + 10 = 0x40CA.
    for (int z = 0; z < cSoftControlSetting::NUMBER_OF_PAGING_ZONES; ++z)
        if (zones[z])
            QueueLink(GetName(), PARAMETER_BASE + OUTPUT, "Mixer", UWORD(0x4000 + input * 64 + z), false, true);
}

cPagingSoftControl::~cPagingSoftControl() = default;

void cPagingSoftControl::SwitchStateChanged(bool state)
{
    // A press toggles. Released after 5 ticks, the count is still 11 and paging stays on until the
    // next press; released after 20 ticks, the count is 0 and paging ends.
    if (state) {
        if (mActive) {
            mActive = false;
        } else {
            mActive = true;
            mLatchCount = LATCH_TICKS;
        }
    } else {
        if (mLatchCount != 0)
            return;
        mActive = false;
    }
    // The parameter is a mute, so active paging sends 0 and idle sends 1.
    InformUBYTE(OUTPUT, mActive ? 0 : 1);
}

void cPagingSoftControl::ActionTick()
{
    // Counts on after an early release too, as long as paging is active; the release has already
    // been judged by then.
    if (mActive && mLatchCount != 0)
        --mLatchCount;
}

void cPagingSoftControl::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod == PARAMETER_BASE + OUTPUT) {
        // A crosspoint muted elsewhere while paging is unmuted again: the
        // control's own doing, not its user's request.
        if (mActive && message.HasBytes(0, 1) && message.GetDataBufferUBYTE(0) != 0) {
            // The flag is lowered for this one inform and raised again at once, because later
            // presses must still go out as user requests.
            SetInformsUserRequests(false);
            InformUBYTE(OUTPUT, 0);
            SetInformsUserRequests(true);
        }
        return;
    }
    cNetObject::EntrypointMessage(message);
}

// A newly linked crosspoint is told the present mute state, built from mActive and sent to that
// one object only, so the other zones get no repeat.
void cPagingSoftControl::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                         UWORD sourceMethod)
{
    if (sourceMethod != PARAMETER_BASE + OUTPUT) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    cTBNetMessage message(1);
    message.SetDataBufferUBYTE(mActive ? 0 : 1, 0);
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mSource = GetHandle();
    message.mMethod = destinationMethod;
    SyscallSendMessage(message);
}

// ---------------------------------------------------------------------------
// Paging LED

cPagingSoftLED::cPagingSoftLED(const char* name, const char* pairedSwitch, const char* ledObject,
                               UWORD ledParameter)
    : cSoftLED(name, 2)
{
    QueueLink(GetName(), PARAMETER_BASE + OUTPUT, ledObject, ledParameter, false, false);
    // Without a paired switch (the level-sensing bank) the LED stays off.
    if (pairedSwitch && pairedSwitch[0])
        QueueLink(pairedSwitch, PARAMETER_BASE, GetName(), PARAMETER_BASE + INPUT, true, false);
}

cPagingSoftLED::~cPagingSoftLED() = default;

void cPagingSoftLED::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod == PARAMETER_BASE + INPUT) {
        // The paired switch sends a mute byte, hence the inverted test: 0 means unmuted, which is
        // paging.
        if (message.HasBytes(0, 1))
            ShowColour(message.GetDataBufferUBYTE(0) == 0 ? LED_GREEN : LED_OFF);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

// ---------------------------------------------------------------------------
// Level-sensing LED

cLevelSensingSoftLED::cLevelSensingSoftLED(const char* name, const char* ledObject, UWORD ledParameter,
                                           int meterType, UBYTE channel, SWORD onThreshold, SWORD offThreshold,
                                           UWORD hold)
    : cSoftLED(name, 2)
    , mOnThreshold(onThreshold)
    , mOffThreshold(offThreshold)
    , mHold(hold)
    , mHoldCount(hold)
{
    QueueLink(GetName(), PARAMETER_BASE + OUTPUT, ledObject, ledParameter, false, false);
    const UWORD meter = GetMeteringParameter(meterType, channel);
    // A parameter of 0 means there is no meter to follow; the LED then has an output link only.
    if (meter != 0)
        QueueLink("Metering Repeater", meter, GetName(), PARAMETER_BASE + INPUT, false, false);
}

cLevelSensingSoftLED::~cLevelSensingSoftLED() = default;

void cLevelSensingSoftLED::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod == PARAMETER_BASE + INPUT) {
        if (message.HasBytes(0, 2))
            Level(SWORD(message.GetDataBufferSWORD(0)));
        return;
    }
    cNetObject::EntrypointMessage(message);
}

// With thresholds of -18 dB (-4608) and -30 dB (-7680) and a hold of 50, a level of -4608 turns
// the LED on. A level of -7681 starts the countdown, and the fiftieth update from there, that one
// included, turns it off.
void cLevelSensingSoftLED::Level(SWORD level)
{
    if (level >= mOnThreshold) {
        if (mColour != 1)
            ShowColour(1);
        // Reaching the on threshold reloads the hold and forgets an earlier dip, so the countdown
        // starts afresh.
        mHoldCount = mHold;
        mBelowOff = false;
        return;
    }
    if (level < mOffThreshold)
        mBelowOff = true;
    // Between the thresholds nothing changes until a dip has been seen; after a dip, levels in
    // this band count down as well.
    if (!mBelowOff)
        return;
    if (mHoldCount != 0)
        --mHoldCount;
    // Colour is sent only on a change. A hold of 0 turns the LED off on the very update that dips.
    if (mHoldCount == 0 && mColour != 0)
        ShowColour(0);
}
