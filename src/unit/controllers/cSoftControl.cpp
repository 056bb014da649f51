/*
 * Implements the common base of soft switches and soft LEDs and the kinds that need no ticks. A
 * constructor queues parameter links with the system builder through QueueLink. A switch then
 * turns its acting edge into a message sent by InformParameter, while an LED turns an incoming
 * state into a colour and sends it with ShowColour. Every send of an object goes through its one
 * mOutMessage, so that message is filled afresh each time.
 */
#include "cSoftControl.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSoftControlSetting.h"
#include "cSystemBuilder.h"

#include <cstring>

namespace {
constexpr const char* SCENE_MANAGER = "Unit Scene Manager";
constexpr const char* MIDI_MANAGER = "MIDI Manager";
// Shared by the layer switch, which writes this parameter of its owner, and the layer LED, which
// listens to it.
constexpr UWORD LAYER_PARAMETER = 0x1005;
} // namespace

// ---------------------------------------------------------------------------
// Base

cSoftControl::cSoftControl(const char* name, UWORD numberOfParameters, bool actOnState, bool scanForTick)
    : cNetObject(name, numberOfParameters, scanForTick, false)
    , mActOnState(actOnState)
{
    // A switch acts for its user: what it informs waits behind a recall as
    // a peer's request does.
    mOutMessage.mUserRequest = true;
}

// The derived kinds here have defaulted destructors, so this call takes the object out of the
// registry for all of them.
cSoftControl::~cSoftControl()
{
    Unregister();
}

// Does nothing by default, so LEDs, which have no switch edge to act on, need no override.
void cSoftControl::SwitchStateChanged(bool) {}

void cSoftControl::LinkFailedCallback(sParameterLinkingCommand* command)
{
    // A failed link is only traced; the control lives on without that connection.
    if (command)
        TRACE_ERR("Soft control link \"%s\" %d to \"%s\" %d not made", command->mSourcePath,
                  int(command->mSourceParameter), command->mDestinationPath, int(command->mDestinationParameter));
}

// Fills a link command and hands it to the system builder's list. The direction matters: the
// source's value travels to the destination, and bidirect asks for the way back too.
void cSoftControl::QueueLink(const char* sourcePath, UWORD sourceParameter, const char* destinationPath,
                             UWORD destinationParameter, bool sync, bool bidirect)
{
    // Without a builder the link is given up with a trace, and the control still gets constructed.
    if (!gSystemBuilder) {
        TRACE_ERR("No system builder: soft control link of \"%s\" to \"%s\" not queued", sourcePath,
                  destinationPath);
        return;
    }
    sParameterLinkingCommand command;
    // If either path is refused, nothing is queued.
    if (!command.SetSourcePath(sourcePath) || !command.SetDestinationPath(destinationPath))
        return;
    command.mSourceParameter = sourceParameter;
    command.mDestinationParameter = destinationParameter;
    command.mSync = sync;
    command.mRemove = false;
    command.mLinkFailedCallback = &cSoftControl::LinkFailedCallback;
    gSystemBuilder->AddLinkCommandToList(command, bidirect);
}

void cSoftControl::InformParameter(UWORD index, const UBYTE* bytes, int length)
{
    // The length is set before the copy so that the message matches the bytes that follow. A
    // length of 0 is allowed and skips the copy, so bytes may then be null.
    mOutMessage.SetLength(UWORD(length));
    if (length > 0)
        std::memcpy(mOutMessage.GetDataBuffer(), bytes, size_t(length));
    // Connection, source and method are written on every send, because the same message object
    // serves all parameters of the control.
    mOutMessage.mConnectionId = INVALID_CONNECTION;
    mOutMessage.mSource = GetHandle();
    mOutMessage.mMethod = UWORD(PARAMETER_BASE + index);
    InformOtherObjects(mOutMessage);
}

void cSoftControl::InformUBYTE(UWORD index, UBYTE value)
{
    InformParameter(index, &value, 1);
}

void cSoftControl::InformUWORD(UWORD index, UWORD value)
{
    // High byte first: 0x1234 goes out as 0x12, 0x34.
    const UBYTE bytes[2] = {UBYTE(value >> 8), UBYTE(value & 0xFF)};
    InformParameter(index, bytes, 2);
}

// ---------------------------------------------------------------------------
// Mute switch

bool cMuteSoftControl::MuteTarget(SLONG function, UBYTE firstChannel, UBYTE secondChannel, const char*& object,
                                  UWORD& parameter)
{
    // Both the mute switch and the mute LED look up their target here, so the two agree on the
    // address. The object is set even for an unknown function, so callers must go by the return
    // value and not by the pointer.
    object = "Mixer";
    switch (function) {
    case cSoftControlSetting::INPUT_MUTE:
        parameter = UWORD(0x7080 + firstChannel);
        return true;
    case cSoftControlSetting::ZONE_MUTE:
        parameter = UWORD(0x7180 + firstChannel);
        return true;
    case cSoftControlSetting::CONTROL_GROUP_MUTE:
        parameter = UWORD(0x7280 + firstChannel);
        return true;
    case cSoftControlSetting::IP_XP_MUTE:
        // Crosspoints take 64 parameters per first channel: channels 1 and 4 give 0x4000 + 64 + 4
        // = 0x4044.
        parameter = UWORD(0x4000 + firstChannel * 64 + secondChannel);
        return true;
    case cSoftControlSetting::ZONE_XP_MUTE:
        object = "Mix Mixer";
        parameter = UWORD(0x4000 + firstChannel * 64 + secondChannel);
        return true;
    default:
        TRACE_ERR("Unknown MuteFunctionType = %d", int(function));
        return false;
    }
}

cMuteSoftControl::cMuteSoftControl(const char* name, bool actOnState, SLONG function, SLONG muteType,
                                   UBYTE firstChannel, UBYTE secondChannel)
    : cSoftControl(name, 1, actOnState, false)
    , mMuteType(muteType)
{
    const char* object = nullptr;
    UWORD parameter = 0;
    // The two-way link brings the target's mute into mMuted and carries the switch's changes back.
    if (MuteTarget(function, firstChannel, secondChannel, object, parameter))
        QueueLink(object, parameter, GetName(), PARAMETER_BASE + OUTPUT, true, true);
}

cMuteSoftControl::~cMuteSoftControl() = default;

void cMuteSoftControl::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod == PARAMETER_BASE + OUTPUT) {
        // Any non-zero byte counts as muted. Following the target here makes a toggle start from
        // its latest reported state, even when the mute was changed elsewhere.
        if (message.HasBytes(0, 1))
            mMuted = message.GetDataBufferUBYTE(0) != 0;
        else
            TRACE_ERR("%s: mute state without its byte", GetName());
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cMuteSoftControl::SwitchStateChanged(bool state)
{
    if (state != mActOnState)
        return;
    // A toggle flips the local copy, so a second press undoes the first even before the target
    // reports back. Of the other types, SET_MUTE_ON mutes and the rest unmute.
    if (mMuteType == cSoftControlSetting::TOGGLE)
        mMuted = !mMuted;
    else
        mMuted = mMuteType == cSoftControlSetting::SET_MUTE_ON;
    InformUBYTE(OUTPUT, BoolToUBYTE(mMuted));
}

// ---------------------------------------------------------------------------
// Scene recall switch

cSceneRecallSoftControl::cSceneRecallSoftControl(const char* name, bool actOnState, UWORD scene)
    : cSoftControl(name, 1, actOnState, false)
    , mScene(scene)
{
    // One-way link: the switch sends its scene number and hears nothing back about the current
    // scene.
    QueueLink(GetName(), PARAMETER_BASE + OUTPUT, SCENE_MANAGER, PARAMETER_BASE, false, false);
}

cSceneRecallSoftControl::~cSceneRecallSoftControl() = default;

void cSceneRecallSoftControl::SwitchStateChanged(bool state)
{
    if (state == mActOnState)
        InformUWORD(OUTPUT, mScene);
}

// ---------------------------------------------------------------------------
// Layer switch

cLayerSoftControl::cLayerSoftControl(const char* name, bool actOnState, const char* ownerName, UBYTE layer)
    : cSoftControl(name, 1, actOnState, false)
    , mOwnerName(ownerName ? ownerName : "")
    , mLayer(layer)
{
    // A null owner has become an empty name; one above 63 characters is cut, and the link below
    // uses the cut name.
    if (mOwnerName.size() > 63)
        mOwnerName.resize(63);
    QueueLink(GetName(), PARAMETER_BASE + OUTPUT, mOwnerName.c_str(), LAYER_PARAMETER, false, false);
}

cLayerSoftControl::~cLayerSoftControl() = default;

void cLayerSoftControl::SwitchStateChanged(bool state)
{
    if (state == mActOnState)
        InformUBYTE(OUTPUT, mLayer);
}

// ---------------------------------------------------------------------------
// MIDI string switch

cCustomMIDISoftControl::cCustomMIDISoftControl(const char* name, bool actOnState, int length, const UBYTE* bytes)
    : cSoftControl(name, 1, actOnState, false)
{
    // A string that is empty, null or longer than MAX_LENGTH is left out whole, never cut, since
    // part of a MIDI message would mean something else.
    if (length > 0 && length <= MAX_LENGTH && bytes) {
        mLength = UBYTE(length);
        std::memcpy(mBytes, bytes, size_t(length));
    }
    QueueLink(GetName(), PARAMETER_BASE + OUTPUT, MIDI_MANAGER, PARAMETER_BASE, false, false);
}

cCustomMIDISoftControl::~cCustomMIDISoftControl() = default;

void cCustomMIDISoftControl::SwitchStateChanged(bool state)
{
    // The stored bytes are the whole payload; their number travels as the message length.
    if (state == mActOnState)
        InformParameter(OUTPUT, mBytes, mLength);
}

// ---------------------------------------------------------------------------
// LEDs

cSoftLED::cSoftLED(const char* name, UWORD numberOfParameters)
    : cSoftControl(name, numberOfParameters, true, false)
{
    // An LED shows the unit's state: what it informs is internal traffic.
    SetInformsUserRequests(false);
}

// Sends even when the colour is unchanged. A caller that wants no repeats compares mColour first,
// as the level-sensing LED does.
void cSoftLED::ShowColour(UBYTE colour)
{
    mColour = colour;
    InformUBYTE(OUTPUT, colour);
}

cUnusedSoftLED::cUnusedSoftLED(const char* name, const char* ledObject, UWORD ledParameter)
    : cSoftLED(name, 1)
{
    QueueLink(GetName(), PARAMETER_BASE + OUTPUT, ledObject, ledParameter, true, false);
}

cUnusedSoftLED::~cUnusedSoftLED() = default;

void cUnusedSoftLED::EntrypointMessage(cTBNetMessage& message)
{
    // Takes the input message and drops it, so this LED never changes colour.
    if (message.mMethod == PARAMETER_BASE + INPUT)
        return;
    cNetObject::EntrypointMessage(message);
}

// This LED never calls ShowColour, so a newly linked object gets its "off" from here, addressed to
// that object alone. Other parameters keep the base behaviour.
void cUnusedSoftLED::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod != PARAMETER_BASE + OUTPUT) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    cTBNetMessage message(1);
    message.SetDataBufferUBYTE(LED_OFF, 0);
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mSource = GetHandle();
    message.mMethod = destinationMethod;
    SyscallSendMessage(message);
}

cMuteSoftLED::cMuteSoftLED(const char* name, const char* ledObject, UWORD ledParameter, UBYTE colourUnmuted,
                           UBYTE colourMuted, SLONG function, UBYTE firstChannel, UBYTE secondChannel)
    : cSoftLED(name, 2)
    , mColourUnmuted(colourUnmuted)
    , mColourMuted(colourMuted)
{
    // Until the first mute message arrives, the LED counts as unmuted.
    mColour = colourUnmuted;
    QueueLink(GetName(), PARAMETER_BASE + OUTPUT, ledObject, ledParameter, false, false);
    const char* object = nullptr;
    UWORD parameter = 0;
    // An unknown function leaves the LED with its output link only.
    if (cMuteSoftControl::MuteTarget(function, firstChannel, secondChannel, object, parameter))
        QueueLink(object, parameter, GetName(), PARAMETER_BASE + INPUT, true, false);
}

cMuteSoftLED::~cMuteSoftLED() = default;

void cMuteSoftLED::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod == PARAMETER_BASE + INPUT) {
        if (message.HasBytes(0, 1))
            ShowColour(message.GetDataBufferUBYTE(0) != 0 ? mColourMuted : mColourUnmuted);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

cSceneSoftLED::cSceneSoftLED(const char* name, const char* ledObject, UWORD ledParameter, UWORD scene,
                             UBYTE colourOther, UBYTE colourCurrent)
    : cSoftLED(name, 2)
    , mScene(scene)
    , mColourOther(colourOther)
    , mColourCurrent(colourCurrent)
{
    QueueLink(GetName(), PARAMETER_BASE + OUTPUT, ledObject, ledParameter, false, false);
    // Listens to the same scene manager parameter that the scene recall switch writes.
    QueueLink(SCENE_MANAGER, PARAMETER_BASE, GetName(), PARAMETER_BASE + INPUT, true, false);
}

cSceneSoftLED::~cSceneSoftLED() = default;

void cSceneSoftLED::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod == PARAMETER_BASE + INPUT) {
        // Each scene number received is compared anew, so the LED changes to its other colour as
        // soon as a different scene is reported.
        if (message.HasBytes(0, 2))
            ShowColour(message.GetDataBufferUWORD(0) == mScene ? mColourCurrent : mColourOther);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

cLayerSoftLED::cLayerSoftLED(const char* name, const char* ledObject, UWORD ledParameter, const char* layerObject,
                             UBYTE layer)
    : cSoftLED(name, 2)
    , mLayer(layer)
{
    QueueLink(GetName(), PARAMETER_BASE + OUTPUT, ledObject, ledParameter, false, false);
    // The layer comes from the named object, and a report of this LED's own layer shows white, any
    // other off.
    QueueLink(layerObject, LAYER_PARAMETER, GetName(), PARAMETER_BASE + INPUT, true, false);
}

cLayerSoftLED::~cLayerSoftLED() = default;

void cLayerSoftLED::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod == PARAMETER_BASE + INPUT) {
        // A message without its byte changes nothing, and the colour shown last stays.
        if (message.HasBytes(0, 1))
            ShowColour(message.GetDataBufferUBYTE(0) == mLayer ? LED_WHITE : LED_OFF);
        return;
    }
    cNetObject::EntrypointMessage(message);
}
