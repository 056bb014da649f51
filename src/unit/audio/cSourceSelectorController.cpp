/*
 * Keeps a zone's source list in battery-backed storage and turns a selection into level moves or a
 * scene number. A selection arrives by message or from MIDI and passes through SetSource, which
 * sets a target gain for each counted entry; ActionTick then ramps the levels and reports them to
 * subscribers, among them the mixer links. Links are built from the stored list and the mixer
 * configuration, so a change to either removes the old links first, recounts the entries and then
 * links again. Outgoing values are assembled in the one shared mMessage, which each new value
 * overwrites.
 */
#include "cSourceSelectorController.h"

#include "MixGains.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"
#include "cSystemBuilder.h"
#include "midi/cUnitMIDIManager.h"

#include <cstdio>
#include <cstring>

namespace {

// The per-entry blocks are 20 numbers wide: 4097 + 20 = 4117, 4117 + 20 = 4137, 4137 + 20 = 4157,
// and the last level is 4162 + 19 = 4181. The range tests in EntrypointMessage and BuildValue rely
// on this ascending order.
constexpr UWORD LIST = 4096;
constexpr UWORD ON_LEVEL = 4097;
constexpr UWORD NAME = 4117;
constexpr UWORD COLOUR = 4137;
constexpr UWORD ON_FADE = 4157;
constexpr UWORD OFF_FADE = 4158;
constexpr UWORD COUNT = 4159;
constexpr UWORD SELECTED = 4160;
constexpr UWORD SCENE = 4161;
constexpr UWORD OUTPUT_LEVEL = 4162;
constexpr UWORD LAST = 4181;

constexpr UWORD MIXER_SEND_LEVEL = 0x2000;
constexpr UWORD MIXER_GROUP_LEVEL = 0x7240;
constexpr int INPUTS = 64;
constexpr int GROUPS = 32;

} // namespace

// The zone is masked to 0..63 because it is added to a mixer parameter number laid out 64 zones to
// an input.
cSourceSelectorController::cSourceSelectorController(const char* name, cNonVolatileStorageManager& storage,
                                                     UBYTE zone, const cMixerConfigurationBase& configuration)
    : cNetObject(name, NUMBER_OF_PARAMETERS, true, false), mZone(UBYTE(zone & 63)), mConfiguration(configuration)
{
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mEntryEnabled = static_cast<UBYTE*>(storage.AllocateBBSRAM(ENTRIES));
    mEntryType = static_cast<ULONG*>(storage.AllocateBBSRAM(ENTRIES * sizeof(ULONG)));
    mEntryNumber = static_cast<UWORD*>(storage.AllocateBBSRAM(ENTRIES * sizeof(UWORD)));
    mOnLevel = static_cast<SWORD*>(storage.AllocateBBSRAM(ENTRIES * sizeof(SWORD)));
    mOnFadeTime = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mOffFadeTime = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mSelectedSource = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    for (int i = 0; i < ENTRIES; ++i) {
        mEntryName[i] = static_cast<char*>(storage.AllocateBBSRAM(NAME_SIZE));
        mEntryColour[i] = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    }
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // If either sentinel is wrong the stored settings are replaced by defaults, and the sentinels
    // are written only after that, so that the block counts as valid from then on.
    if (!storage.AreSentinelsCorrect(mBeginSentinel, BEGIN_SENTINEL, mEndSentinel, END_SENTINEL, name)) {
        LoadDefaults();
        *mBeginSentinel = BEGIN_SENTINEL;
        *mEndSentinel = END_SENTINEL;
    }
    // Stored bytes are brought into the form the other methods expect: names end within their 17
    // bytes, and enabled flags are exactly 0 or 1, as SetStatus compares them.
    for (int i = 0; i < ENTRIES; ++i) {
        mEntryName[i][NAME_SIZE - 1] = 0;
        mEntryEnabled[i] = mEntryEnabled[i] ? 1 : 0;
    }
    // The count must be known before the links are made, since CreateAssignments stops at
    // mNumberOfSources.
    UpdateNumberOfSources();
    // Levels start in place without a fade: the selected entry at its on-level, the others off.
    // Setting current and target alike also overrides any fade the recount may have begun.
    for (int j = 0; j < ENTRIES; ++j) {
        const SWORD level = j == *mSelectedSource ? mOnLevel[j] : GAIN_OFF;
        mOutputLevel[j].mCurrentGain = level;
        mOutputLevel[j].mTargetGain = level;
    }
    CreateAssignments(false);
    CreateAssignmentToSceneManager();
}

cSourceSelectorController::~cSourceSelectorController()
{
    Unregister();
}

// Rewrites the settings only. The caller must afterwards recount the entries and renew the links,
// as the constructor and the default-store message do.
void cSourceSelectorController::LoadDefaults()
{
    for (int i = 0; i < ENTRIES; ++i) {
        mEntryEnabled[i] = 0;
        mEntryType[i] = INPUT_ENTRY;
        mEntryNumber[i] = 0;
        mOnLevel[i] = 0;
        char text[NAME_SIZE + 8];
        std::snprintf(text, sizeof text, "Source%d", i);
        StoreName(i, text, int(sizeof text));
        *mEntryColour[i] = 0;
    }
    *mSelectedSource = 0;
    *mOnFadeTime = 0;
    *mOffFadeTime = 0;
    InformObjectsOfNewSettings(true, true, true);
}

// Copies at most 16 characters, stopping at a zero or after the available bytes, so the text need
// not be terminated. The rest of the 17 bytes is zeroed: "Source7" takes 7 characters and 10
// zeros, and no part of a longer old name remains.
void cSourceSelectorController::StoreName(int entry, const char* text, int available)
{
    int n = 0;
    while (n < NAME_SIZE - 1 && n < available && text[n])
        ++n;
    std::memcpy(mEntryName[entry], text, size_t(n));
    std::memset(mEntryName[entry] + n, 0, size_t(NAME_SIZE - n));
}

// Presets and unknown types give ALL_OFF too, since they have no mixer level to link with.
UWORD cSourceSelectorController::LinkNumber(int entry) const
{
    const UWORD number = mEntryNumber[entry];
    switch (mEntryType[entry]) {
    case INPUT_ENTRY: return number < INPUTS ? number : ALL_OFF;
    case GROUP_ENTRY: return number < GROUPS ? number : ALL_OFF;
    default: return ALL_OFF;
    }
}

// ---------------------------------------------------------------------------
// Links

void cSourceSelectorController::CreateAssignments(bool remove)
{
    // A zone that is the right half of a stereo pair gets no level links.
    if (!gSystemBuilder || mConfiguration.IsZoneRightHalf(mZone))
        return;
    // mNumberOfSources counts enabled entries but serves here as an index limit, so entries are
    // expected to be packed from index 0: with 3 enabled, only entries 0 to 2 are looked at.
    for (int i = 0; i < mNumberOfSources && i < ENTRIES; ++i) {
        if (!mEntryEnabled[i])
            continue;
        const UWORD number = LinkNumber(i);
        if (number == ALL_OFF)
            continue;
        UWORD mixerParameter;
        if (mEntryType[i] == GROUP_ENTRY) {
            mixerParameter = UWORD(MIXER_GROUP_LEVEL + number);
        } else {
            if (mConfiguration.IsInputRightHalf(number))
                continue;
            // Each input has 64 consecutive send levels, one per zone: input 3 in zone 5 is 0x2000
            // + 3 * 64 + 5 = 0x20C5.
            mixerParameter = UWORD(MIXER_SEND_LEVEL + number * 64 + mZone);
        }
        sParameterLinkingCommand command;
        command.SetSourcePath("Mixer");
        command.SetDestinationPath(GetName());
        command.mSourceParameter = mixerParameter;
        command.mDestinationParameter = UWORD(OUTPUT_LEVEL + i);
        command.mSync = true;
        // A removal describes the same link as the creation did, so it must run while the list and
        // configuration still hold the values the link was made from.
        command.mRemove = remove;
        gSystemBuilder->AddLinkCommandToList(command, true);
    }
}

// This link depends on neither the list nor the mixer configuration, so it is made once in the
// constructor and not renewed with the others.
void cSourceSelectorController::CreateAssignmentToSceneManager()
{
    if (!gSystemBuilder)
        return;
    sParameterLinkingCommand command;
    command.SetSourcePath("Unit Scene Manager");
    command.SetDestinationPath(GetName());
    command.mSourceParameter = 4096;
    command.mDestinationParameter = SCENE;
    command.mSync = true;
    gSystemBuilder->AddLinkCommandToList(command, true);
}

// ---------------------------------------------------------------------------
// Selection and fades

void cSourceSelectorController::UpdateNumberOfSources()
{
    int count = 0;
    for (int i = 0; i < ENTRIES; ++i)
        count += mEntryEnabled[i] ? 1 : 0;
    mNumberOfSources = UBYTE(count);
    // A selection past the new count falls back to entry 0, with its fades and MIDI notice. With
    // no entries enabled the stored selection is left as it is.
    if (count != 0 && *mSelectedSource >= count) {
        SetSource(0);
        InformValue(SELECTED);
    }
    InformValue(COUNT);
}

// Does not report SELECTED itself: a caller either informs the subscribers afterwards or relays
// the message that asked for the change.
void cSourceSelectorController::SetSource(UBYTE s)
{
    if (s >= ENTRIES)
        return;
    *mSelectedSource = s;
    if (mUnitMIDIManager)
        mUnitMIDIManager->NewSource(mZone, s, *mEntryColour[s], mEntryName[s]);
    // A preset only sends its scene number. The output levels and their targets stay untouched.
    if (mEntryType[s] == PRESET_ENTRY) {
        InformWord(SCENE, mEntryNumber[s]);
        return;
    }
    for (int j = 0; j < mNumberOfSources && j < ENTRIES; ++j) {
        sGainXFade& level = mOutputLevel[j];
        level.mTargetGain = j == s ? mOnLevel[j] : GAIN_OFF;
        const UWORD time = j == s ? *mOnFadeTime : *mOffFadeTime;
        // With a fade time the entry gets its target and time before the frame delta is
        // calculated, and ActionTick does the rest. With time 0 the level jumps to the target and
        // is reported here, because no tick would report it.
        if (time != 0) {
            level.mCrossFadeTime = time;
            level.CalculateFrameDelta();
            mFading = true;
        } else {
            level.mCurrentGain = level.mTargetGain;
            InformValue(UWORD(OUTPUT_LEVEL + j));
        }
    }
}

void cSourceSelectorController::MIDISetSource(UBYTE entry)
{
    if (entry >= mNumberOfSources)
        return;
    SetSource(entry);
    InformValue(SELECTED);
}

// Marks the matching preset as selected without going through SetSource, which would send the
// scene number out again. If several entries name the scene, each match is reported and the last
// one stays selected.
void cSourceSelectorController::SceneRecalled(UWORD scene)
{
    for (int i = 0; i < mNumberOfSources && i < ENTRIES; ++i)
        if (mEntryType[i] == PRESET_ENTRY && mEntryNumber[i] == scene) {
            *mSelectedSource = UBYTE(i);
            InformValue(SELECTED);
        }
}

void cSourceSelectorController::ActionTick()
{
    if (!mFading)
        return;
    // Levels step on every fourth tick of a fade: the divider runs 4, 3, 2, 1 and acts on reaching
    // 0. It is reloaded before a fade can end, so the next fade starts with a full count.
    if (--mTickDivider != 0)
        return;
    mTickDivider = TICKS_PER_STEP;
    bool ramped = false;
    for (int j = 0; j < mNumberOfSources && j < ENTRIES; ++j)
        if (StepLevel(mOutputLevel[j])) {
            ramped = true;
            InformValue(UWORD(OUTPUT_LEVEL + j));
        }
    // The fade ends on the first pass in which StepLevel returns false for all counted entries.
    mFading = ramped;
}

// Drops input entries that are the right half of a stereo pair and closes the gap: inputs 4, 5, 6
// with 5 as a right half become 4, 6. Returns whether anything moved, in which case the caller has
// to recount and report.
bool cSourceSelectorController::CheckForAndRemoveStereoRHS()
{
    bool removed = false;
    for (int i = 0; i < ENTRIES; ++i) {
        // The entry that moves up into place i is tested too.
        while (mEntryEnabled[i] && mEntryType[i] == INPUT_ENTRY && mEntryNumber[i] < INPUTS
               && mConfiguration.IsInputRightHalf(mEntryNumber[i])) {
            for (int k = i; k + 1 < ENTRIES; ++k) {
                mEntryEnabled[k] = mEntryEnabled[k + 1];
                mEntryType[k] = mEntryType[k + 1];
                mEntryNumber[k] = mEntryNumber[k + 1];
                std::memcpy(mEntryName[k], mEntryName[k + 1], NAME_SIZE);
                *mEntryColour[k] = *mEntryColour[k + 1];
                mOnLevel[k] = mOnLevel[k + 1];
            }
            // The freed last place is disabled, which also guarantees that the while loop ends:
            // each removal adds a disabled entry at the end.
            mEntryEnabled[ENTRIES - 1] = 0;
            mEntryNumber[ENTRIES - 1] = 0;
            removed = true;
        }
    }
    return removed;
}

void cSourceSelectorController::NewMixerConfiguration(const cMixerConfigurationBase& configuration)
{
    // The old links are removed under the old configuration, because CreateAssignments uses it to
    // decide which entries have a link.
    CreateAssignments(true);
    mConfiguration = configuration;
    if (CheckForAndRemoveStereoRHS()) {
        UpdateNumberOfSources();
        InformObjectsOfNewSettings(true, true, true);
    }
    CreateAssignments(false);
}

// ---------------------------------------------------------------------------
// Messages

void cSourceSelectorController::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method < LIST || method > LAST) {
        switch (method) {
        case M_ALL_GET_CURRENT_STORE: GetStatus(message); break;
        case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
            // Removal comes first, as LoadDefaults erases the list that the links were made from.
            CreateAssignments(true);
            LoadDefaults();
            UpdateNumberOfSources();
            CreateAssignments(false);
            break;
        case M_ALL_SET_CURRENT_STORE: SetStatus(message); break;
        case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
            if (!mSafe)
                SetStatus(message);
            break;
        default: cNetObject::EntrypointMessage(message); break;
        }
        return;
    }
    // The count is derived from the list, so writes to it are left to the base class.
    if (method == COUNT) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    int needed = 2;
    if (method == LIST)
        needed = LIST_LENGTH;
    else if ((method >= COLOUR && method < ON_FADE) || method == SELECTED)
        needed = 1;
    else if (method >= NAME && method < COLOUR)
        needed = 0; // a name is read only as far as the payload goes
    // The length is checked once here for the whole chain below, which then reads the payload
    // without further tests.
    if (!message.HasBytes(0, needed)) {
        TRACE_ERR("Source selector write %d ignored: %d bytes, %d needed", int(method), int(message.GetLength()),
                  needed);
        return;
    }
    const UBYTE* p = message.GetDataBuffer();
    if (method == LIST) {
        // The list is replaced between removing and creating links, and the recount precedes the
        // creation because it sets the loop limit.
        CreateAssignments(true);
        for (int i = 0; i < ENTRIES; ++i) {
            mEntryEnabled[i] = p[4 * i] ? 1 : 0;
            mEntryType[i] = p[4 * i + 1];
            mEntryNumber[i] = UWORD((p[4 * i + 2] << 8) | p[4 * i + 3]);
        }
        UpdateNumberOfSources();
        CreateAssignments(false);
    } else if (method < NAME) {
        const int i = method - ON_LEVEL;
        mOnLevel[i] = UWORDToGain(message.GetDataBufferUWORD(0));
        // A new on-level for the selected entry is heard at once instead of at the next selection.
        if (i == *mSelectedSource) {
            mOutputLevel[i].mCurrentGain = mOnLevel[i];
            InformValue(UWORD(OUTPUT_LEVEL + i));
        }
    } else if (method < COLOUR) {
        StoreName(method - NAME, reinterpret_cast<const char*>(p), message.GetLength());
    } else if (method < ON_FADE) {
        *mEntryColour[method - COLOUR] = p[0];
    } else if (method == ON_FADE) {
        *mOnFadeTime = message.GetDataBufferUWORD(0);
    } else if (method == OFF_FADE) {
        *mOffFadeTime = message.GetDataBufferUWORD(0);
    } else if (method == SELECTED) {
        // An entry past the count is dropped without being relayed to the subscribers.
        if (p[0] >= mNumberOfSources)
            return;
        SetSource(p[0]);
    } else if (method == SCENE) {
        SceneRecalled(message.GetDataBufferUWORD(0));
        return;
    } else {
        // A level coming in over the link is only recorded. The return skips the relay below, so
        // it is not sent out again.
        mOutputLevel[method - OUTPUT_LEVEL].mCurrentGain = UWORDToGain(message.GetDataBufferUWORD(0));
        return;
    }
    InformOtherObjects(message);
}

// Fills the length and payload of mMessage but not its addressing, which the caller adds. Returns
// false for a parameter without a readable value, such as SCENE.
bool cSourceSelectorController::BuildValue(UWORD method)
{
    if (method == LIST) {
        mMessage.SetLength(LIST_LENGTH);
        UBYTE* p = mMessage.GetDataBuffer();
        for (int i = 0; i < ENTRIES; ++i) {
            p[4 * i] = mEntryEnabled[i] ? 1 : 0;
            p[4 * i + 1] = UBYTE(mEntryType[i]);
            p[4 * i + 2] = UBYTE(mEntryNumber[i] >> 8);
            p[4 * i + 3] = UBYTE(mEntryNumber[i]);
        }
    } else if (method >= ON_LEVEL && method < NAME) {
        mMessage.SetLength(2);
        mMessage.SetDataBufferUWORD(GainToUWORD(mOnLevel[method - ON_LEVEL]), 0);
    } else if (method >= NAME && method < COLOUR) {
        mMessage.SetLength(NAME_SIZE);
        std::memcpy(mMessage.GetDataBuffer(), mEntryName[method - NAME], NAME_SIZE);
    } else if (method >= COLOUR && method < ON_FADE) {
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(*mEntryColour[method - COLOUR], 0);
    } else if (method == ON_FADE || method == OFF_FADE) {
        mMessage.SetLength(2);
        mMessage.SetDataBufferUWORD(method == ON_FADE ? *mOnFadeTime : *mOffFadeTime, 0);
    } else if (method == COUNT || method == SELECTED) {
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(method == COUNT ? mNumberOfSources : *mSelectedSource, 0);
    } else if (method >= OUTPUT_LEVEL && method <= LAST) {
        mMessage.SetLength(2);
        mMessage.SetDataBufferUWORD(GainToUWORD(mOutputLevel[method - OUTPUT_LEVEL].mCurrentGain), 0);
    } else {
        return false;
    }
    return true;
}

void cSourceSelectorController::InformValue(UWORD method)
{
    // Without a subscriber list for the parameter nothing is built or sent.
    if (!mInformLists || !mInformLists[method - PARAMETER_BASE] || !BuildValue(method))
        return;
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = method;
    InformOtherObjects(mMessage);
}

// Sends a value that is not held as a parameter; SetSource uses it for the scene number, which
// BuildValue refuses.
void cSourceSelectorController::InformWord(UWORD method, UWORD value)
{
    if (!mInformLists || !mInformLists[method - PARAMETER_BASE])
        return;
    mMessage.SetLength(2);
    mMessage.SetDataBufferUWORD(value, 0);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = method;
    InformOtherObjects(mMessage);
}

void cSourceSelectorController::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                                UWORD sourceMethod)
{
    // The scene is an event rather than a state, so a new subscriber gets no present value for it
    // from here.
    if (sourceMethod == SCENE || !BuildValue(sourceMethod)) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}

void cSourceSelectorController::SendLevel(UBYTE entry)
{
    if (entry < ENTRIES)
        InformValue(UWORD(OUTPUT_LEVEL + entry));
}

// Stores the name without informing subscribers; a null name or an entry past the list is ignored.
void cSourceSelectorController::StoreChannelName(UBYTE entry, const char* name)
{
    if (entry < ENTRIES && name)
        StoreName(entry, name, NAME_SIZE);
}

void cSourceSelectorController::StoreChannelColour(UBYTE entry, UBYTE colour)
{
    if (entry < ENTRIES)
        *mEntryColour[entry] = colour;
}

// On-levels, fade times and the selection are sent every time; the flags hold back only the list,
// names and colours. The count is reported by UpdateNumberOfSources instead.
void cSourceSelectorController::InformObjectsOfNewSettings(bool list, bool names, bool colours)
{
    if (list)
        InformValue(LIST);
    for (int i = 0; i < ENTRIES; ++i)
        InformValue(UWORD(ON_LEVEL + i));
    InformValue(ON_FADE);
    InformValue(OFF_FADE);
    InformValue(SELECTED);
    for (int i = 0; i < ENTRIES; ++i) {
        if (names)
            InformValue(UWORD(NAME + i));
        if (colours)
            InformValue(UWORD(COLOUR + i));
    }
}

// ---------------------------------------------------------------------------
// Status

void cSourceSelectorController::GetStatus(const cTBNetMessage& request)
{
    // The offsets follow from the block sizes: list at 1, on-levels at 1 + 80 = 81, fades at 81 +
    // 40 = 121, selection at 125, names at 126, colours at 126 + 20 * 17 = 466, end at 486.
    mMessage.SetLength(STATUS_LENGTH);
    UBYTE* p = mMessage.GetDataBuffer();
    p[0] = 1;
    for (int i = 0; i < ENTRIES; ++i) {
        p[1 + 4 * i] = mEntryEnabled[i] ? 1 : 0;
        p[2 + 4 * i] = UBYTE(mEntryType[i]);
        p[3 + 4 * i] = UBYTE(mEntryNumber[i] >> 8);
        p[4 + 4 * i] = UBYTE(mEntryNumber[i]);
        p[81 + 2 * i] = UBYTE(UWORD(mOnLevel[i]) >> 8);
        p[82 + 2 * i] = UBYTE(mOnLevel[i]);
        std::memcpy(p + 126 + NAME_SIZE * i, mEntryName[i], NAME_SIZE);
        p[466 + i] = *mEntryColour[i];
    }
    p[121] = UBYTE(*mOnFadeTime >> 8);
    p[122] = UBYTE(*mOnFadeTime);
    p[123] = UBYTE(*mOffFadeTime >> 8);
    p[124] = UBYTE(*mOffFadeTime);
    p[125] = *mSelectedSource;
    mMessage.mConnectionId = request.mConnectionId;
    mMessage.mDestination = request.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = M_REPLY_OK;
    SyscallSendMessage(mMessage);
}

void cSourceSelectorController::SetStatus(const cTBNetMessage& message)
{
    // Length and version are checked before anything is touched, so a refused blob leaves settings
    // and links as they were.
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("Source selector status of %d bytes ignored, %d needed", int(message.GetLength()),
                  STATUS_LENGTH);
        return;
    }
    const UBYTE* p = message.GetDataBuffer();
    if (p[0] != 1) {
        TRACE_ERR("Mismatch version numbers");
        return;
    }
    CreateAssignments(true);
    bool listChanged = false;
    bool namesChanged = false;
    bool coloursChanged = false;
    for (int i = 0; i < ENTRIES; ++i) {
        const UBYTE enabled = p[1 + 4 * i] ? 1 : 0;
        const ULONG type = p[2 + 4 * i];
        const UWORD number = UWORD((p[3 + 4 * i] << 8) | p[4 + 4 * i]);
        if (enabled != mEntryEnabled[i] || type != mEntryType[i] || number != mEntryNumber[i])
            listChanged = true;
        mEntryEnabled[i] = enabled;
        mEntryType[i] = type;
        mEntryNumber[i] = number;
        // On-levels travel as raw signed words, not as the GAIN words of the parameters: bytes
        // 0xE2 0x00 give -7680.
        mOnLevel[i] = SWORD((p[81 + 2 * i] << 8) | p[82 + 2 * i]);
    }
    *mOnFadeTime = UWORD((p[121] << 8) | p[122]);
    *mOffFadeTime = UWORD((p[123] << 8) | p[124]);
    // Stored without selecting; the recount below moves a selection past the
    // count back to entry 0.
    *mSelectedSource = p[125] < ENTRIES ? p[125] : 0;
    for (int i = 0; i < ENTRIES; ++i) {
        char name[NAME_SIZE];
        std::memcpy(name, p + 126 + NAME_SIZE * i, NAME_SIZE);
        // The terminator is forced before the comparison, so a name filling all 17 bytes is
        // compared as it would be stored.
        name[NAME_SIZE - 1] = 0;
        if (std::strncmp(name, mEntryName[i], NAME_SIZE) != 0) {
            StoreName(i, name, NAME_SIZE);
            namesChanged = true;
        }
        if (*mEntryColour[i] != p[466 + i]) {
            *mEntryColour[i] = p[466 + i];
            coloursChanged = true;
        }
    }
    // The blob may list inputs that are right halves under the present configuration. They go
    // before the recount and before new links are made.
    const bool removed = CheckForAndRemoveStereoRHS();
    UpdateNumberOfSources();
    CreateAssignments(false);
    // A removal shifts names and colours along with the list, so all three are then reported even
    // if the blob itself changed none.
    InformObjectsOfNewSettings(listChanged || removed, namesChanged || removed, coloursChanged || removed);
}
