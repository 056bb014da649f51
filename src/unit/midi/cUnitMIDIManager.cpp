/*
 * Translates between MIDI and the unit's mixers, playback, soft controls, source selectors and
 * scene recalls. Incoming notes, NRPN entries and System Exclusive sets are not applied at once:
 * they are stashed per control with a pending flag, and UpdateSettingsFromMIDI hands the flagged
 * ones to the mixers on the tick, before a query and before a scene recall. In the other direction
 * the Send methods, NewSource and CurrentSceneNumber build MIDI bytes and pass them through
 * Report. The gain stashes serve both directions, because a relative step counts from the stash;
 * the reports and the Sync methods therefore keep them at the mixers' values. A recall asked
 * before the scene manager is linked is held until a tick finds the link.
 */
#include "cUnitMIDIManager.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cAudioCoreDM.h"
#include "audio/cMixMixer.h"
#include "audio/cMixer.h"
#include "audio/cPlaybackManager.h"
#include "controllers/cMIDISoftControlManager.h"
#include "cMixerConfiguration.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"

#include <cstring>

namespace
{
// An NRPN entry takes three messages: 99 carries the index of the control, 98 the function (gain
// or gain step), and 6 the value, which triggers the action.
constexpr UBYTE CC_BANK_SELECT = 0;
constexpr UBYTE CC_DATA_ENTRY = 6;
constexpr UBYTE CC_DATA_ENTRY_FINE = 38;
constexpr UBYTE CC_NRPN_FINE = 98;
constexpr UBYTE CC_NRPN_COARSE = 99;

// These are the command byte of a System Exclusive message, at index 9. The reports for send
// levels, send mutes and sources use the same numbers as the commands that set them.
constexpr UBYTE COMMAND_QUERY = 1;
constexpr UBYTE COMMAND_SEND_LEVEL = 2;
constexpr UBYTE COMMAND_SEND_MUTE = 3;
constexpr UBYTE COMMAND_SEND_STEP = 4;
constexpr UBYTE COMMAND_PLAYBACK = 6;
constexpr UBYTE COMMAND_SOFT_CONTROL = 7;
constexpr UBYTE COMMAND_SOURCE_SELECT = 8;

// The function asked for by COMMAND_QUERY, in the low four bits of its first argument. A send
// query names level or mute in the byte after that, with the values below.
constexpr UBYTE QUERY_MUTE = 9;
constexpr UBYTE QUERY_GAIN = 11;
constexpr UBYTE QUERY_SEND = 15;
constexpr UBYTE SEND_QUERY_LEVEL = 2;
constexpr UBYTE SEND_QUERY_MUTE = 3;

// The two values a gain step accepts; Step refuses others and leaves the stash as it was.
constexpr UBYTE STEP_DOWN = 63;
constexpr UBYTE STEP_UP = 127;
// The most characters of a source name that are sent; a longer name is cut, a shorter one is not
// padded.
constexpr int NAME_LENGTH = 16;

// A byte inside a System Exclusive message must be a data byte; a name
// character outside 7-bit ASCII would end the message at the receiver.
inline UBYTE NameByte(char c)
{
    // The conversion comes before the comparison: where char is signed, a character such as 0xE9
    // would be negative, pass as below 0x80 and go out as a status byte.
    const UBYTE b = UBYTE(c);
    return b < 0x80 ? b : UBYTE('?');
}
} // namespace

// The mixers, playback manager, soft controls and audio core may each be null: messages for them
// are then accepted or refused without an effect. The configuration is a reference and has to
// outlive this object, since the zone count and stereo pairs are read from it on each use.
cUnitMIDIManager::cUnitMIDIManager(const char* name, cMixer* mixer, cMixMixer* mixMixer, cPlaybackManager* playback,
                                   cMIDISoftControlManager* softControls, cMixerConfigurationBase& configuration,
                                   cAudioCoreDM* audioCore)
    : cMIDIManager(name, nullptr, NUMBER_OF_PARAMETERS)
    , mConfiguration(configuration)
    , mMixer(mixer)
    , mMixMixer(mixMixer)
    , mPlayback(playback)
    , mSoftControls(softControls)
    , mAudioCore(audioCore)
{
    // Called from the body, when the stashes are constructed, because the mixers write into them
    // through the Sync methods.
    SetAsMainMIDIManager();
    CreateAssignments("Unit Scene Manager");
    // It sets the mixers by calls of its own: what a peer streams to it
    // waits behind a recall whatever the recall sets.
    if (gRegistryRouter)
        gRegistryRouter->MarkActsOnOthers(GetHandle());
}

cUnitMIDIManager::~cUnitMIDIManager()
{
    // The mixers outlive the map: leave them no pointer to it.
    if (mMixer)
        mMixer->SetUnitMIDIManager(nullptr);
    if (mMixMixer)
        mMixMixer->SetUnitMIDIManager(nullptr);
}

// Registers this object with both mixers as the receiver of their reports; the destructor takes
// the registration back.
void cUnitMIDIManager::SetAsMainMIDIManager()
{
    // Each fills the gain stashes through the Sync operations.
    if (mMixer)
        mMixer->SetUnitMIDIManager(this);
    if (mMixMixer)
        mMixMixer->SetUnitMIDIManager(this);
}

// Queues a link from the scene manager's parameter to SCENE_PARAMETER here. While that parameter
// has no entry in the inform list, ProcessProgramChange holds a recall instead of asking for it.
// Without a system builder, or when either path is refused, nothing is queued.
void cUnitMIDIManager::CreateAssignments(const char* source)
{
    if (!gSystemBuilder) {
        TRACE_ERR("%s: no system builder for the link to \"%s\"", GetName(), source ? source : "");
        return;
    }
    sParameterLinkingCommand command;
    if (!command.SetSourcePath(source) || !command.SetDestinationPath(GetName()))
        return;
    command.mSourceParameter = PARAMETER_BASE;
    command.mDestinationParameter = SCENE_PARAMETER;
    command.mSync = true;
    mSceneLink.Queue(command, true);
}

void cUnitMIDIManager::EntrypointMessage(cTBNetMessage& message)
{
    // The same parameter carries both directions: AskForScene sends the wanted scene from it, and
    // the current scene arrives on it. The arrival is handled here entirely and does not reach the
    // base class.
    if (message.mMethod == SCENE_PARAMETER) {
        CurrentSceneNumber(message);
        return;
    }
    cMIDIManager::EntrypointMessage(message);
    // A recall's own MIDI string: what it sets is the recall's, set before
    // the recall ends, not on a tick after what was asked behind it.
    if (gRegistryRouter && gRegistryRouter->DeliveringHoldersWork())
        UpdateSettingsFromMIDI();
}

// The order matters: the base class has its turn first, then whatever is stashed goes to the
// mixers, and only then is a held recall asked for, so that earlier settings do not land on top of
// the recalled scene.
void cUnitMIDIManager::ActionTick()
{
    cMIDIManager::ActionTick();
    UpdateSettingsFromMIDI();
    mSceneLink.Tick();
    AskForHeldScene();
}

// A negative mHeldScene means that none is held. The held number is cleared before the scene is
// asked for, so it is asked for once, and the streams stopped by ProcessProgramChange are released
// after the request has gone out.
void cUnitMIDIManager::AskForHeldScene()
{
    if (mHeldScene < 0 || GetNumberOfInformListItems(SCENE_PARAMETER) == 0)
        return;
    const UWORD scene = UWORD(mHeldScene);
    mHeldScene = -1;
    mHeldSceneTold = false;
    AskForScene(scene);
    RestsGoOn();
}

void cUnitMIDIManager::AskForScene(UWORD scene)
{
    // mMessage outlives the call, so length, addressing and method are all set again. The payload
    // is the scene number as one UWORD, the same form CurrentSceneNumber reads.
    mMessage.SetLength(2);
    mMessage.SetDataBufferUWORD(scene, 0);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = SCENE_PARAMETER;
    InformOtherObjects(mMessage);
}

// ---------------------------------------------------------------------------
// Channels and indices

cUnitMIDIManager::eArea cUnitMIDIManager::Area(UBYTE channel) const
{
    // The areas lie on consecutive channels from the base channel up. With base channel 4, channel
    // 5 gives offset 1, the zone area; channel 3 gives -1 and belongs to no area. The mask lets a
    // whole status byte or a channel byte be passed.
    const int offset = int(channel & 0x0F) - int(mBaseChannel);
    return offset >= 0 && offset < NO_AREA ? eArea(offset) : NO_AREA;
}

int cUnitMIDIManager::NumberOfZones() const
{
    // A configuration without a zone count gives 0, which makes every zone index invalid. The cap
    // at ZONES keeps a larger count from indexing past the stash arrays.
    const int zones = mConfiguration.mNumberOfZones ? mConfiguration.GetNumberOfZones() : 0;
    return zones < ZONES ? zones : ZONES;
}

// Tells whether a stash exists for the index. NO_AREA is refused too, so callers need no separate
// test of the channel, and the default branch of their own switches can only be the group area.
bool cUnitMIDIManager::IsValidIndex(eArea area, int index) const
{
    switch (area) {
    case INPUT_AREA:
        return index >= 0 && index < INPUTS;
    case ZONE_AREA:
        return index >= 0 && index < NumberOfZones();
    case GROUP_AREA:
        return index >= 0 && index < GROUPS;
    default:
        return false;
    }
}

// Gives the left input of a stereo pair: if 5 is configured as a right half it becomes 4, while 4
// stays 4. Only steps are folded, so that steps sent to either half add up in one stash; absolute
// values stay on the index addressed.
int cUnitMIDIManager::FoldInput(int input) const
{
    return (input & 1) && mConfiguration.mInputStereoPairs && mConfiguration.IsInputRightHalf(input) ? input - 1
                                                                                                    : input;
}

int cUnitMIDIManager::FoldZone(int zone) const
{
    return (zone & 1) && mConfiguration.mZoneStereoPairs && mConfiguration.IsZoneRightHalf(zone) ? zone - 1 : zone;
}

bool cUnitMIDIManager::MIDIChannelIsValid(UBYTE status)
{
    return Area(GetMIDIChannel(status)) != NO_AREA;
}

// ---------------------------------------------------------------------------
// Conversions

UWORD cUnitMIDIManager::MIDIByteToCCValue(UBYTE value)
{
    // Zero is a case of its own, since the formula below would give 20480 for it.
    if (value == 0)
        return 0;
    if (value == 105)
        return 0x8000; // exactly 0 dB
    // Spreads 1 to 127 over 20596 to 35328. The ULONG keeps the product from overflowing 16 bits,
    // and the division rounds down: 64 gives 20480 + 7482 = 27962. For 105 the formula would give
    // 32755, a little short of 0x8000, hence the exception above.
    return UWORD(20480 + (ULONG(value) * 14848) / 127);
}

UBYTE cUnitMIDIManager::CCValueToMIDIByte(UWORD word)
{
    if (word == 0)
        return 0;
    if (word < 20481)
        return 1;
    // Byte 127 maps to 35328, and (35328 - 20480) / 116 would be 128, which is no MIDI data byte;
    // larger words would go further still.
    if (word > 35327)
        return 127;
    // Dividing by 116 brings each byte produced by MIDIByteToCCValue back to itself: 27962 gives
    // 7482 / 116 = 64, and 0x8000 gives 12288 / 116 = 105. A gain set by MIDI is thus reported
    // with the byte that was sent.
    return UBYTE((word - 20480) / 116);
}

// ---------------------------------------------------------------------------
// Incoming map

bool cUnitMIDIManager::ProcessNoteOn(UBYTE channel, UBYTE note, UBYTE velocity)
{
    const eArea area = Area(channel);
    // The note number is the index of the input, zone or group, counted from 0.
    if (!IsValidIndex(area, note))
        return false;
    // Velocity 0 is the release of a note. It is taken but changes nothing, so the release that
    // follows a mute note, as in the mute reports, does not undo the mute.
    if (velocity == 0)
        return true;
    const UBYTE muted = MIDIByteToBool(velocity) ? 1 : 0;
    switch (area) {
    case INPUT_AREA:
        mInputMute[note] = muted;
        mInputMutePending[note] = 1;
        break;
    case ZONE_AREA:
        mZoneMute[note] = muted;
        mZoneMutePending[note] = 1;
        break;
    default:
        mGroupMute[note] = muted;
        mGroupMutePending[note] = 1;
        break;
    }
    // Without this flag UpdateSettingsFromMIDI returns at once and the pending entry would wait
    // for some other change.
    mChangePending = true;
    return true;
}

bool cUnitMIDIManager::ProcessControlChange(UBYTE channel, UBYTE controller, UBYTE value, bool fromStream)
{
    if (Area(channel) == NO_AREA)
        return false;
    // The port and the streams keep their own NRPN numbers, so that neither
    // disturbs the other's half-finished entry.
    UBYTE& fine = fromStream ? mStreamNRPNFine : mPortNRPNFine;
    UBYTE& coarse = fromStream ? mStreamNRPNCoarse : mPortNRPNCoarse;
    // Selecting an NRPN only stores its numbers; they stay after a data entry, so further values
    // for the same control need only controller 6. For example 99 = 5, 98 = NRPN_GAIN, 6 = 105 on
    // the base channel stashes input 5 at exactly 0 dB.
    switch (controller) {
    case CC_NRPN_COARSE:
        coarse = value;
        return true;
    case CC_NRPN_FINE:
        fine = value;
        return true;
    // The bank counts for the next program change. Banks 0 to 3 are accepted, which covers scenes
    // 0 to 511 before the limit of HIGHEST_SCENE applies.
    case CC_BANK_SELECT:
        if (value > 3)
            return false;
        mCurrentBank = value;
        return true;
    case CC_DATA_ENTRY:
        // The fine number goes in as the parameter and the coarse one as the index of the control.
        return NewParameterValueMSB(value, fine, channel, coarse);
    case CC_DATA_ENTRY_FINE:
        return NewParameterValueLSB(value, fine, channel, coarse);
    default:
        return false;
    }
}

bool cUnitMIDIManager::ProcessProgramChange(UBYTE program)
{
    // Bank 2 with program 5 is scene 2 * 128 + 5 = 261. The bank is the one last selected or, if
    // later, the one of the last scene reported by the scene manager.
    const UWORD scene = UWORD(mCurrentBank * 128 + program);
    if (scene > HIGHEST_SCENE)
        return true; // taken, and dropped
    // What came before the change reaches the mixers before the recall;
    // what comes after it in the stream waits for the recall.
    UpdateSettingsFromMIDI();
    if (GetNumberOfInformListItems(SCENE_PARAMETER) == 0) {
        // No scene manager linked yet (the unit is starting): the recall is
        // asked once the link is made; nothing behind it overtakes it.
        if (!mHeldSceneTold)
            TRACE_NOTIF("%s: program change for scene %d held until the scene manager is linked", GetName(),
                      int(scene));
        mHeldSceneTold = true;
        // Only one scene is held; a later program change replaces it. The trace above is written
        // once per hold.
        mHeldScene = scene;
    } else {
        AskForScene(scene);
    }
    RestOfStreamWaits();
    return true;
}

bool cUnitMIDIManager::NewParameterValueMSB(UBYTE value, UBYTE parameter, UBYTE channel, UBYTE index)
{
    if (parameter == NRPN_GAIN_STEP)
        return IncrementMainGainMSB(value, channel, index);
    if (parameter == NRPN_GAIN)
        return MainGainMSB(value, channel, index);
    return false;
}

bool cUnitMIDIManager::NewParameterValueLSB(UBYTE value, UBYTE parameter, UBYTE channel, UBYTE index)
{
    if (parameter == NRPN_GAIN_STEP)
        return IncrementMainGainLSB(value, channel, index);
    if (parameter == NRPN_GAIN)
        return MainGainLSB(value, channel, index);
    return false;
}

// Stashes an absolute gain as the MIDI byte itself; it becomes a mixer word only when it is
// applied. Several values for one control between two ticks therefore reach the mixer as one call
// with the last value.
bool cUnitMIDIManager::MainGainMSB(UBYTE value, UBYTE channel, UBYTE index)
{
    const eArea area = Area(channel);
    if (!IsValidIndex(area, index))
        return false;
    switch (area) {
    case INPUT_AREA:
        mInputGain[index] = value;
        mInputGainPending[index] = 1;
        break;
    case ZONE_AREA:
        mZoneGain[index] = value;
        mZoneGainPending[index] = 1;
        break;
    default:
        mGroupGain[index] = value;
        mGroupGainPending[index] = 1;
        break;
    }
    mChangePending = true;
    return true;
}

// Moves the stash by one and stops at 0 and 127. A step against a limit still counts as taken, so
// the caller flags the unchanged value and it is sent to the mixer again.
bool cUnitMIDIManager::Step(UBYTE& stash, UBYTE value)
{
    if (value == STEP_DOWN) {
        if (stash > 0)
            --stash;
        return true;
    }
    if (value == STEP_UP) {
        if (stash < 127)
            ++stash;
        return true;
    }
    return false;
}

bool cUnitMIDIManager::IncrementMainGainMSB(UBYTE value, UBYTE channel, UBYTE index)
{
    const eArea area = Area(channel);
    if (!IsValidIndex(area, index))
        return false;
    switch (area) {
    case INPUT_AREA: {
        // The index was checked before folding, and folding only lowers an odd index by one, so
        // the result is still within the array.
        const int i = FoldInput(index);
        if (!Step(mInputGain[i], value))
            return false;
        mInputGainPending[i] = 1;
        break;
    }
    case ZONE_AREA: {
        const int z = FoldZone(index);
        if (!Step(mZoneGain[z], value))
            return false;
        mZoneGainPending[z] = 1;
        break;
    }
    default:
        if (!Step(mGroupGain[index], value))
            return false;
        mGroupGainPending[index] = 1;
        break;
    }
    mChangePending = true;
    return true;
}

bool cUnitMIDIManager::MainGainLSB(UBYTE, UBYTE channel, UBYTE index)
{
    // The fine byte has no effect; it is taken when it addresses a control.
    return IsValidIndex(Area(channel), index);
}

// The step is made by the coarse byte alone, so a sender that follows it with a fine byte moves
// the gain once, not twice.
bool cUnitMIDIManager::IncrementMainGainLSB(UBYTE, UBYTE channel, UBYTE index)
{
    return IsValidIndex(Area(channel), index);
}

// Returns only whether the query was taken. The value goes out separately, when the mixer calls
// the matching gain report.
bool cUnitMIDIManager::GetMainGain(UBYTE channel, UBYTE index)
{
    const eArea area = Area(channel);
    if (!mMixer || !IsValidIndex(area, index))
        return false;
    ApplyBeforeQuery();
    if (area == INPUT_AREA)
        mMixer->MIDIGetInputGain(index);
    else if (area == ZONE_AREA)
        mMixer->MIDIGetOutputGain(index);
    else
        mMixer->MIDIGetGroupGain(index);
    return true;
}

// ---------------------------------------------------------------------------
// System Exclusive

bool cUnitMIDIManager::ProcessSysex()
{
    const int length = mSysexLength;
    const UBYTE* m = mSysex;
    // F0, id, model, two ignored bytes, channel, command, F7 at least.
    if (length < SYSEX_HEADER_LENGTH + 1 || length > BUFFER_SIZE || m[0] != 0xF0 || m[length - 1] != 0xF7)
        return false;
    if (std::memcmp(m + 1, MANUFACTURER_ID, sizeof MANUFACTURER_ID) != 0
        || std::memcmp(m + 4, MODEL_ID, sizeof MODEL_ID) != 0)
        return false;
    // The channel byte picks the area for queries and sends. For playback, soft controls and
    // source selection it only has to name a valid area.
    const eArea area = Area(m[8]);
    if (area == NO_AREA)
        return false;
    const UBYTE command = m[9];
    const UBYTE* arguments = m + SYSEX_HEADER_LENGTH;
    // A send level message of 15 bytes has a header of 10, which leaves 15 - 10 - 1 = 4 arguments:
    // source, destination channel, zone and value.
    const int count = length - SYSEX_HEADER_LENGTH - 1; // the F7 is no argument
    switch (command) {
    case COMMAND_QUERY:
        return GetValue(area, arguments, count);
    case COMMAND_SEND_LEVEL:
        return SetSendLevel(area, arguments, count);
    case COMMAND_SEND_MUTE:
        return SetSendMute(area, arguments, count);
    case COMMAND_SEND_STEP:
        return SetSendLevelIncDec(area, arguments, count);
    case COMMAND_PLAYBACK:
        return TrackPlayback(arguments, count);
    case COMMAND_SOFT_CONTROL:
        return SoftControl(arguments, count);
    case COMMAND_SOURCE_SELECT:
        return SourceSelect(arguments, count);
    default:
        return false; // 5 and anything outside 1-8
    }
}

bool cUnitMIDIManager::GetValue(eArea area, const UBYTE* a, int count)
{
    if (count < 1 || !mMixer)
        return false;
    ApplyBeforeQuery();
    // GetMainGain expects a channel, so the area is turned back into one; Area then finds the same
    // area again.
    const UBYTE channel = UBYTE(mBaseChannel + area);
    switch (a[0] & 0x0F) {
    case QUERY_MUTE: {
        if (count < 2 || !IsValidIndex(area, a[1]))
            return false;
        if (area == INPUT_AREA)
            mMixer->MIDIGetInputMute(a[1]);
        else if (area == ZONE_AREA)
            mMixer->MIDIGetOutputMute(a[1]);
        else
            mMixer->MIDIGetGroupMute(a[1]);
        return true;
    }
    // The arguments are the function, the NRPN number, which has to be NRPN_GAIN, and the index of
    // the control.
    case QUERY_GAIN:
        if (count < 3 || a[1] != NRPN_GAIN)
            return false;
        return GetMainGain(channel, a[2]);
    // The function byte is skipped, so GetSysex counts its arguments from the sub-command.
    case QUERY_SEND:
        return GetSysex(area, a + 1, count - 1);
    default:
        return false;
    }
}

bool cUnitMIDIManager::GetSysex(eArea area, const UBYTE* a, int count)
{
    // Sub-command, source, destination channel (B+1), destination zone.
    if (count < 4 || a[2] != mBaseChannel + ZONE_AREA)
        return false;
    const UBYTE sub = a[0];
    const UBYTE source = a[1];
    const UBYTE zone = a[3];
    if (sub != SEND_QUERY_LEVEL && sub != SEND_QUERY_MUTE)
        return false;
    const int zones = NumberOfZones();
    // Sends exist from inputs to zones, held by the mixer, and from zones to zones, held by the
    // mix mixer. A group has none, so a query on the group channel is refused.
    if (area == INPUT_AREA && mMixer && source < INPUTS && zone < zones) {
        if (sub == SEND_QUERY_LEVEL)
            mMixer->MIDIGetInputSendGain(source, zone);
        else
            mMixer->MIDIGetInputSendMute(source, zone);
        return true;
    }
    if (area == ZONE_AREA && mMixMixer && source < zones && zone < zones) {
        if (sub == SEND_QUERY_LEVEL)
            mMixMixer->MIDIGetZoneSendGain(source, zone);
        else
            mMixMixer->MIDIGetZoneSendMute(source, zone);
        return true;
    }
    return false;
}

// Stashes the level of one send. The destination has to be on the zone channel and within the
// configured zones; the area of the message decides whether the source is an input or a zone.
bool cUnitMIDIManager::SetSendLevel(eArea area, const UBYTE* a, int count)
{
    // Source, destination channel, destination zone, value.
    if (count < 4 || a[1] != mBaseChannel + ZONE_AREA)
        return false;
    const int source = a[0];
    const int zone = a[2];
    const int zones = NumberOfZones();
    if (zone >= zones)
        return false;
    if (area == INPUT_AREA && source < INPUTS) {
        mInputSendGain[source][zone] = a[3];
        mInputSendGainPending[source][zone] = 1;
    } else if (area == ZONE_AREA && source < zones) {
        mMixSendGain[source][zone] = a[3];
        mMixSendGainPending[source][zone] = 1;
    } else {
        return false;
    }
    mChangePending = true;
    return true;
}

bool cUnitMIDIManager::SetSendMute(eArea area, const UBYTE* a, int count)
{
    if (count < 4 || a[1] != mBaseChannel + ZONE_AREA)
        return false;
    const int source = a[0];
    const int zone = a[2];
    const int zones = NumberOfZones();
    const UBYTE muted = MIDIByteToBool(a[3]) ? 1 : 0;
    if (zone >= zones)
        return false;
    if (area == INPUT_AREA && source < INPUTS) {
        mInputSendMute[source][zone] = muted;
        mInputSendMutePending[source][zone] = 1;
    } else if (area == ZONE_AREA && source < zones) {
        mMixSendMute[source][zone] = muted;
        mMixSendMutePending[source][zone] = 1;
    } else {
        return false;
    }
    mChangePending = true;
    return true;
}

bool cUnitMIDIManager::SetSendLevelIncDec(eArea area, const UBYTE* a, int count)
{
    if (count < 4 || a[1] != mBaseChannel + ZONE_AREA)
        return false;
    const int zones = NumberOfZones();
    if (a[2] >= zones)
        return false;
    // Both ends of the send are folded, so a step on any of the up to four sends between two
    // stereo pairs moves the left to left stash.
    const int zone = FoldZone(a[2]);
    if (area == INPUT_AREA && a[0] < INPUTS) {
        const int source = FoldInput(a[0]);
        if (!Step(mInputSendGain[source][zone], a[3]))
            return false;
        mInputSendGainPending[source][zone] = 1;
    } else if (area == ZONE_AREA && a[0] < zones) {
        const int source = FoldZone(a[0]);
        if (!Step(mMixSendGain[source][zone], a[3]))
            return false;
        mMixSendGainPending[source][zone] = 1;
    } else {
        return false;
    }
    mChangePending = true;
    return true;
}

bool cUnitMIDIManager::TrackPlayback(const UBYTE* a, int count)
{
    // Playback channel, track. A channel above 1 is taken and dropped.
    if (count < 2)
        return false;
    // Tracks count from 0 in MIDI and from 1 in the playback manager: byte 0 starts track 1.
    // Without a playback manager the message is still taken.
    if (a[0] <= 1 && mPlayback)
        mPlayback->StartPlaying(cPlayback::eChannel(a[0]), UWORD(a[1] + 1));
    return true;
}

bool cUnitMIDIManager::SoftControl(const UBYTE* a, int count)
{
    if (count < 1)
        return false;
    if (mSoftControls)
        mSoftControls->MIDISoftControlRxed(a[0]);
    return true;
}

bool cUnitMIDIManager::SourceSelect(const UBYTE* a, int count)
{
    // Selector, source; the selector ignores a source past its list.
    if (count < 2 || a[0] >= ZONES)
        return false;
    // This goes to the audio core at once, without a stash, so it can overtake gains and mutes
    // that came before it and still wait for the tick.
    if (mAudioCore)
        mAudioCore->NewSourceSelectorSource(a[0], a[1]);
    return true;
}

// ---------------------------------------------------------------------------
// Applying pending changes

void cUnitMIDIManager::ApplyBeforeQuery()
{
    // The mixer answers a query through the same report as its own changes,
    // and that report gives way neither to nor for a set still stashed: it
    // would clear a stashed main gain and overwrite a stashed send gain, so
    // the set made just before the query would be lost and the answer would
    // be the old value. Whatever came before the query in the stream reaches
    // the mixer first, and the answer carries it.
    UpdateSettingsFromMIDI();
}

void cUnitMIDIManager::UpdateSettingsFromMIDI()
{
    if (!mChangePending)
        return;
    // Cleared before the loops, so that a change stashed while a mixer is being called raises it
    // again and is not lost.
    mChangePending = false;
    const int zones = NumberOfZones();

    for (int i = 0; i < INPUTS; ++i) {
        if (mInputMutePending[i]) {
            mInputMutePending[i] = 0;
            if (mMixer)
                mMixer->MIDISetInputMainMute(UBYTE(i), mInputMute[i] != 0);
        }
        if (mInputGainPending[i]) {
            // The flag goes down before the call and the word is worked out from the stash first,
            // so a report the mixer makes during the call may write the stash without changing the
            // value being set.
            mInputGainPending[i] = 0;
            if (mMixer)
                mMixer->MIDISetInputMainGain(UBYTE(i), MIDIByteToCCValue(mInputGain[i]));
        }
        for (int j = 0; j < zones; ++j) {
            if (mInputSendMutePending[i][j]) {
                mInputSendMutePending[i][j] = 0;
                if (mMixer)
                    mMixer->MIDISetInputSendMute(UBYTE(i), UBYTE(j), mInputSendMute[i][j] != 0);
            }
            if (mInputSendGainPending[i][j]) {
                mInputSendGainPending[i][j] = 0;
                if (mMixer)
                    mMixer->MIDISetInputSendGain(UBYTE(i), UBYTE(j), MIDIByteToCCValue(mInputSendGain[i][j]));
            }
        }
    }
    // Runs over the configured zones only, while inputs and groups have fixed counts.
    for (int i = 0; i < zones; ++i) {
        if (mZoneMutePending[i]) {
            mZoneMutePending[i] = 0;
            if (mMixer)
                mMixer->MIDISetOutputMainMute(UBYTE(i), mZoneMute[i] != 0);
        }
        if (mZoneGainPending[i]) {
            mZoneGainPending[i] = 0;
            if (mMixer)
                mMixer->MIDISetOutputMainGain(UBYTE(i), MIDIByteToCCValue(mZoneGain[i]));
        }
        for (int j = 0; j < zones; ++j) {
            if (mMixSendMutePending[i][j]) {
                mMixSendMutePending[i][j] = 0;
                if (mMixMixer)
                    mMixMixer->MIDISetZoneSendMute(UBYTE(i), UBYTE(j), mMixSendMute[i][j] != 0);
            }
            if (mMixSendGainPending[i][j]) {
                mMixSendGainPending[i][j] = 0;
                if (mMixMixer)
                    mMixMixer->MIDISetZoneSendGain(UBYTE(i), UBYTE(j), MIDIByteToCCValue(mMixSendGain[i][j]));
            }
        }
    }
    for (int i = 0; i < GROUPS; ++i) {
        if (mGroupMutePending[i]) {
            mGroupMutePending[i] = 0;
            if (mMixer)
                mMixer->MIDISetGroupMute(UBYTE(i), mGroupMute[i] != 0);
        }
        if (mGroupGainPending[i]) {
            mGroupGainPending[i] = 0;
            if (mMixer)
                mMixer->MIDISetGroupGain(UBYTE(i), MIDIByteToCCValue(mGroupGain[i]));
        }
    }
}

// ---------------------------------------------------------------------------
// Reports

void cUnitMIDIManager::Report(const UBYTE* data, UWORD length)
{
    TxMIDIData(data, length);
    SendOffNodeMessage(data, length);
}

// Writes the 8 bytes that precede the channel and returns the position after them. The last two
// are the bytes ProcessSysex ignores. The caller's buffer has to hold the rest and the closing F7.
int cUnitMIDIManager::SysexHead(UBYTE* out)
{
    int n = 0;
    out[n++] = 0xF0;
    for (UBYTE b : MANUFACTURER_ID)
        out[n++] = b;
    for (UBYTE b : MODEL_ID)
        out[n++] = b;
    out[n++] = 0x01;
    out[n++] = 0x00;
    return n;
}

void cUnitMIDIManager::SendInputMute(UBYTE input, bool muted)
{
    const UBYTE m = BoolToMIDIByte(muted);
    // A note on, then the same note with velocity 0 under running status: the second note needs no
    // status byte, so the message is 5 bytes long. No stash is written, because mutes are set
    // absolutely and nothing counts from them.
    const UBYTE bytes[5] = {UBYTE(0x90 + mBaseChannel + INPUT_AREA), input, m, input, 0};
    Report(bytes, sizeof bytes);
}

void cUnitMIDIManager::SendZoneMute(UBYTE zone, bool muted)
{
    const UBYTE m = BoolToMIDIByte(muted);
    const UBYTE bytes[5] = {UBYTE(0x90 + mBaseChannel + ZONE_AREA), zone, m, zone, 0};
    Report(bytes, sizeof bytes);
}

void cUnitMIDIManager::SendGroupMute(UBYTE group, bool muted)
{
    const UBYTE m = BoolToMIDIByte(muted);
    const UBYTE bytes[5] = {UBYTE(0x90 + mBaseChannel + GROUP_AREA), group, m, group, 0};
    Report(bytes, sizeof bytes);
}

void cUnitMIDIManager::SendInputMainGain(UBYTE input, UWORD gainWord)
{
    const UBYTE v = CCValueToMIDIByte(gainWord);
    // A MIDI change still waiting for the tick gives way to the reported value.
    if (input < INPUTS) {
        mInputGainPending[input] = 0;
        mInputGain[input] = v;
    }
    // One status byte serves three controller pairs by running status: index, function, value. It
    // is the sequence ProcessControlChange understands, so a report has the form of a set.
    const UBYTE bytes[7] = {UBYTE(0xB0 + mBaseChannel + INPUT_AREA), CC_NRPN_COARSE, input, CC_NRPN_FINE,
                            NRPN_GAIN, CC_DATA_ENTRY, v};
    Report(bytes, sizeof bytes);
}

void cUnitMIDIManager::SendZoneMainGain(UBYTE zone, UWORD gainWord)
{
    const UBYTE v = CCValueToMIDIByte(gainWord);
    // Only the stash depends on this range; the report is sent either way.
    if (zone < ZONES) {
        mZoneGainPending[zone] = 0;
        mZoneGain[zone] = v;
    }
    const UBYTE bytes[7] = {UBYTE(0xB0 + mBaseChannel + ZONE_AREA), CC_NRPN_COARSE, zone, CC_NRPN_FINE,
                            NRPN_GAIN, CC_DATA_ENTRY, v};
    Report(bytes, sizeof bytes);
}

void cUnitMIDIManager::SendGroupGain(UBYTE group, UWORD gainWord)
{
    const UBYTE v = CCValueToMIDIByte(gainWord);
    if (group < GROUPS) {
        mGroupGainPending[group] = 0;
        mGroupGain[group] = v;
    }
    const UBYTE bytes[7] = {UBYTE(0xB0 + mBaseChannel + GROUP_AREA), CC_NRPN_COARSE, group, CC_NRPN_FINE,
                            NRPN_GAIN, CC_DATA_ENTRY, v};
    Report(bytes, sizeof bytes);
}

void cUnitMIDIManager::SendInputSendGain(UBYTE input, UBYTE zone, UWORD gainWord)
{
    const UBYTE v = CCValueToMIDIByte(gainWord);
    // The next step on this send counts from the reported level.
    if (input < INPUTS && zone < ZONES)
        mInputSendGain[input][zone] = v;
    // 8 bytes of head and the 7 below fill the buffer exactly; another byte in the list needs a
    // larger one.
    UBYTE bytes[15];
    int n = SysexHead(bytes);
    for (UBYTE b : {UBYTE(mBaseChannel + INPUT_AREA), COMMAND_SEND_LEVEL, input, UBYTE(mBaseChannel + ZONE_AREA),
                    zone, v, UBYTE(0xF7)})
        bytes[n++] = b;
    Report(bytes, UWORD(n));
}

void cUnitMIDIManager::SendInputSendMute(UBYTE input, UBYTE zone, bool muted)
{
    UBYTE bytes[15];
    int n = SysexHead(bytes);
    for (UBYTE b : {UBYTE(mBaseChannel + INPUT_AREA), COMMAND_SEND_MUTE, input, UBYTE(mBaseChannel + ZONE_AREA),
                    zone, BoolToMIDIByte(muted), UBYTE(0xF7)})
        bytes[n++] = b;
    Report(bytes, UWORD(n));
}

void cUnitMIDIManager::SendMixSendGain(UBYTE sourceZone, UBYTE destinationZone, UWORD gainWord)
{
    const UBYTE v = CCValueToMIDIByte(gainWord);
    if (sourceZone < ZONES && destinationZone < ZONES)
        mMixSendGain[sourceZone][destinationZone] = v;
    UBYTE bytes[15];
    int n = SysexHead(bytes);
    for (UBYTE b : {UBYTE(mBaseChannel + ZONE_AREA), COMMAND_SEND_LEVEL, sourceZone,
                    UBYTE(mBaseChannel + ZONE_AREA), destinationZone, v, UBYTE(0xF7)})
        bytes[n++] = b;
    Report(bytes, UWORD(n));
}

void cUnitMIDIManager::SendMixSendMute(UBYTE sourceZone, UBYTE destinationZone, bool muted)
{
    UBYTE bytes[15];
    int n = SysexHead(bytes);
    for (UBYTE b : {UBYTE(mBaseChannel + ZONE_AREA), COMMAND_SEND_MUTE, sourceZone,
                    UBYTE(mBaseChannel + ZONE_AREA), destinationZone, BoolToMIDIByte(muted), UBYTE(0xF7)})
        bytes[n++] = b;
    Report(bytes, UWORD(n));
}

void cUnitMIDIManager::NewSource(UBYTE selector, UBYTE source, UBYTE colour, const char* name)
{
    // 8 bytes of head, 5 of fields, up to 16 of name and the F7 make 30, which is 14 +
    // NAME_LENGTH.
    UBYTE bytes[14 + NAME_LENGTH];
    int n = SysexHead(bytes);
    // The colour is cut to 7 bits because a set top bit would make it a status byte inside the
    // message.
    for (UBYTE b : {mBaseChannel, COMMAND_SOURCE_SELECT, selector, source, UBYTE(colour & 0x7F)})
        bytes[n++] = b;
    // A null or empty name sends no characters. No terminator is sent either: the F7 ends the
    // name.
    for (int k = 0; name && k < NAME_LENGTH && name[k]; ++k)
        bytes[n++] = NameByte(name[k]);
    bytes[n++] = 0xF7;
    Report(bytes, UWORD(n));
}

// ---------------------------------------------------------------------------
// Stash synchronisation

void cUnitMIDIManager::SyncInputMainGain(UBYTE input, UWORD gainWord)
{
    // The Sync methods only bring the stash to the mixer's value, so that a later step starts from
    // the right place. They send no report and leave the pending flags alone. An index outside the
    // arrays is ignored.
    if (input < INPUTS)
        mInputGain[input] = CCValueToMIDIByte(gainWord);
}

void cUnitMIDIManager::SyncZoneMainGain(UBYTE zone, UWORD gainWord)
{
    if (zone < ZONES)
        mZoneGain[zone] = CCValueToMIDIByte(gainWord);
}

void cUnitMIDIManager::SyncGroupGain(UBYTE group, UWORD gainWord)
{
    if (group < GROUPS)
        mGroupGain[group] = CCValueToMIDIByte(gainWord);
}

void cUnitMIDIManager::SyncInputSendGain(UBYTE input, UBYTE zone, UWORD gainWord)
{
    if (input < INPUTS && zone < ZONES)
        mInputSendGain[input][zone] = CCValueToMIDIByte(gainWord);
}

void cUnitMIDIManager::SyncMixSendGain(UBYTE sourceZone, UBYTE destinationZone, UWORD gainWord)
{
    if (sourceZone < ZONES && destinationZone < ZONES)
        mMixSendGain[sourceZone][destinationZone] = CCValueToMIDIByte(gainWord);
}

// ---------------------------------------------------------------------------
// Scenes

void cUnitMIDIManager::CurrentSceneNumber(const cTBNetMessage& message)
{
    // The length is checked before the payload is read; a shorter message leaves the bank as it
    // was and reports nothing.
    if (!message.HasBytes(0, 2)) {
        TRACE_ERR("%s: scene number of %d bytes ignored", GetName(), int(message.GetLength()));
        return;
    }
    const UWORD scene = message.GetDataBufferUWORD(0);
    if (scene > HIGHEST_SCENE)
        return;
    // Scene 261 gives bank 261 >> 7 = 2 and program 261 & 0x7F = 5. Keeping the bank lets a
    // following program change without a bank select stay in the bank of the current scene.
    mCurrentBank = UBYTE(scene >> 7);
    // The bank goes first, since a receiver applies the program change to the bank it has at that
    // moment.
    const UBYTE bank[3] = {UBYTE(0xB0 + mBaseChannel), CC_BANK_SELECT, mCurrentBank};
    Report(bank, sizeof bank);
    const UBYTE program[2] = {UBYTE(0xC0 + mBaseChannel), UBYTE(scene & 0x7F)};
    Report(program, sizeof program);
}
