/*
 * Keeps a 64 x 64 table of sends and derives one final gain per cell from level, mute, on flag,
 * stereo pairing and crossover layout. Parameter writes, MIDI, status recalls and fade steps all
 * change the stored rows first and then call UpdateFinalGain, which passes only changed results to
 * the driver and subscribers. Sends of a stereo pair are addressed through the left half and
 * copied to the right. Crossover bases must be current before gains are calculated, and recall
 * filters must be set before a status is accepted. Outgoing values share the single mMessage
 * buffer.
 */
#include "cMixMixer.h"

#include "MixGains.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cMixerDriver.h"
#include "cNonVolatileStorageManager.h"
#include "midi/cUnitMIDIManager.h"
#include "cUnitSceneSafesOrRecallFilter.h"

#include <cstring>

namespace {

// Each group spans 0x1000 = 4096 methods, one per cell of the 64 x 64 matrix, so the top hex digit
// selects the kind of value and the lower three the send.
constexpr UWORD MIX_MIXER_RAW_GAIN_BASE = 0x1000;
constexpr UWORD MIX_MIXER_SEND_LEVEL_BASE = 0x2000;
constexpr UWORD MIX_MIXER_SEND_TIME_BASE = 0x3000;
constexpr UWORD MIX_MIXER_SEND_MUTE_BASE = 0x4000;
constexpr UWORD MIX_MIXER_SEND_ON_BASE = 0x5000;
constexpr UWORD MIX_MIXER_LAST_METHOD = 0x5FFF;

inline UWORD Index(int from, int to)
{
    // Send 2 to 5 has index 2 x 64 + 5 = 133 = 0x85, so its level is method 0x2085.
    return UWORD(from * cMixMixer::ZONES + to);
}

} // namespace

cMixMixer::cMixMixer(cMixMixerDriver* driver, cNonVolatileStorageManager& storage,
                     cMixerConfigurationBase& configuration)
    : cNetObject("Mix Mixer", NUMBER_OF_PARAMETERS, true, false), mDriver(driver), mConfiguration(configuration)
{
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    for (int from = 0; from < ZONES; ++from) {
        mSendGain[from] = static_cast<sGainXFade*>(storage.AllocateBBSRAM(ZONES * sizeof(sGainXFade)));
        mSendMute[from] = static_cast<UBYTE*>(storage.AllocateBBSRAM(ZONES));
        mSendOn[from] = static_cast<UBYTE*>(storage.AllocateBBSRAM(ZONES));
    }
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // When the check fails, every send is set to off, unmuted and not on. The sentinels are
    // written after the rows, so an initialisation cut short before that point runs again at the
    // next start.
    if (!storage.AreSentinelsCorrect(mBeginSentinel, BEGIN_SENTINEL, mEndSentinel, END_SENTINEL, "Mix Mixer")) {
        for (int from = 0; from < ZONES; ++from) {
            for (int to = 0; to < ZONES; ++to) {
                sGainXFade& g = mSendGain[from][to];
                g.mCurrentGain = GAIN_OFF;
                g.mTargetGain = GAIN_OFF;
                g.mStep = 0;
                g.mCrossFadeTime = 0;
            }
            std::memset(mSendMute[from], 0, ZONES);
            std::memset(mSendOn[from], 0, ZONES);
        }
        *mBeginSentinel = BEGIN_SENTINEL;
        *mEndSentinel = END_SENTINEL;
    }
    // A stored flag byte other than 0 or 1 reads as set.
    for (int from = 0; from < ZONES; ++from)
        for (int to = 0; to < ZONES; ++to) {
            // SetStatus compares these bytes with 0 or 1 and GetStatus copies them out as they
            // are, so both depend on this normalisation.
            mSendMute[from][to] = mSendMute[from][to] ? 1 : 0;
            mSendOn[from][to] = mSendOn[from][to] ? 1 : 0;
        }

    // CalculateXOverGains reads the bases, so they come before the gains. mRawGains needs a known
    // start value because SetRawGain compares against it; cells that work out to GAIN_OFF
    // therefore send nothing to the driver here.
    CalculateZoneXOverChannelNumberBases();
    for (auto& row : mRawGains)
        for (GAIN& g : row)
            g = GAIN_OFF;
    CalculateAllGains();
}

cMixMixer::~cMixMixer()
{
    Unregister();
}

// ---------------------------------------------------------------------------
// Gains

void cMixMixer::CalculateZoneXOverChannelNumberBases()
{
    // Crossover ways take the mix numbers directly after the zones, in zone order. With 6 zones, 2
    // ways on zone 0 and 3 on zone 3, the bases are 6 and 8, and the ways fill mixes 6-7 and 8-10.
    // The limit of 256 keeps a base within its UBYTE.
    const int zones = mConfiguration.GetNumberOfZones();
    int running = zones;
    for (int z = 0; z < ZONES; ++z) {
        const int ways = mConfiguration.mXOverWays[z];
        if (z < zones && ways > 0 && running < 256) {
            mXOverChannelNumberBases[z] = UBYTE(running);
            running += ways;
        } else {
            mXOverChannelNumberBases[z] = 0;
        }
    }
}

GAIN cMixMixer::CalculateXOverGains(int from, int to) const
{
    // A zone feeds just its own ways: with base 6 and 2 ways, mixes 6 and 7 get 0 dB and the rest
    // GAIN_OFF. Testing ways first matters because base 0 also stands for no crossover.
    const int ways = mConfiguration.mXOverWays[from];
    const int base = mXOverChannelNumberBases[from];
    return ways > 0 && to >= base && to < base + ways ? GAIN(0) : GAIN_OFF;
}

GAIN cMixMixer::CalculateZoneToZoneGain(int from, int to) const
{
    if (mSendMute[from][to] || !mSendOn[from][to])
        return GAIN_OFF;
    // The current level, not the target, is used, so each fade step changes the final gain.
    const int level = mSendGain[from][to].mCurrentGain;
    if (ZoneStereo(to)) {
        // Between two stereo pairs, left feeds left and right feeds right. Left halves are even,
        // so differing lowest bits mean a crossed send: 4 to 6 passes, 4 to 7 is off. A mono
        // source reaches both halves at full level.
        if (ZoneStereo(from) && ((from ^ to) & 1))
            return GAIN_OFF;
        return SaturateGain(level);
    }
    // Both halves of a stereo source add up in a mono mix, and two equal signals sum 6 dB higher,
    // so each is cut by 1536: level 0 becomes -1536. An off level is caught first and stays
    // exactly GAIN_OFF.
    if (ZoneStereo(from))
        return level <= GAIN_OFF ? GAIN_OFF : SaturateGain(level - STEREO_TO_MONO_CUT);
    return SaturateGain(level);
}

GAIN cMixMixer::CalculateGain(int from, int to) const
{
    // A row that is not a zone feeds nothing, so crossover and spare mixes act only as
    // destinations.
    if (!IsZone(from))
        return GAIN_OFF;
    if (!IsZone(to))
        return CalculateXOverGains(from, to);
    return CalculateZoneToZoneGain(from, to);
}

void cMixMixer::SetRawGain(int from, int to, GAIN gain)
{
    // This test lets CalculateAllGains run over all 4096 cells while the driver and subscribers
    // see only real changes.
    if (mRawGains[from][to] == gain)
        return;
    mRawGains[from][to] = gain;
    if (mDriver)
        mDriver->SetMatrixGain(UBYTE(from), UBYTE(to), gain);
    InformValue(UWORD(MIX_MIXER_RAW_GAIN_BASE + Index(from, to)));
}

void cMixMixer::CalculateAllGains()
{
    for (int from = 0; from < ZONES; ++from)
        for (int to = 0; to < ZONES; ++to)
            UpdateFinalGain(from, to);
}

int cMixMixer::Partners(int from, int to, int (*out)[2]) const
{
    int n = 0;
    // The send itself must stay entry 0, since callers treat the entries from 1 on as its copies.
    // Only left halves expand: with both pairs stereo, 2 to 4 yields (2,4), (2,5), (3,4) and
    // (3,5), so out needs room for four.
    out[n][0] = from;
    out[n++][1] = to;
    const bool toLeft = ZoneLeft(to) && to + 1 < ZONES;
    const bool fromLeft = ZoneLeft(from) && from + 1 < ZONES;
    if (toLeft) {
        out[n][0] = from;
        out[n++][1] = to + 1;
    }
    if (fromLeft) {
        out[n][0] = from + 1;
        out[n++][1] = to;
    }
    if (toLeft && fromLeft) {
        out[n][0] = from + 1;
        out[n++][1] = to + 1;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Writes

template <typename tChange>
bool cMixMixer::ApplyToPartners(int from, int to, UWORD informBase, tChange change)
{
    // Right halves mirror their left, so a write addressed to one is refused rather than letting
    // the pair drift apart.
    if (ZoneRight(from) || ZoneRight(to))
        return false;
    int partners[4][2];
    const int n = Partners(from, to, partners);
    for (int k = 0; k < n; ++k) {
        // The change comes before the inform because InformValue reads the stored value back.
        change(partners[k][0], partners[k][1]);
        if (k > 0)
            InformValue(UWORD(informBase + Index(partners[k][0], partners[k][1])));
    }
    return true;
}

bool cMixMixer::ApplySendLevel(int from, int to, GAIN gain)
{
    return ApplyToPartners(from, to, MIX_MIXER_SEND_LEVEL_BASE, [this, gain](int f, int t) {
        sGainXFade& g = mSendGain[f][t];
        // Current and target are set together, so a direct write takes effect at once, without a
        // crossfade.
        g.mCurrentGain = gain;
        g.mTargetGain = gain;
        UpdateFinalGain(f, t);
    });
}

bool cMixMixer::ApplySendTime(int from, int to, UWORD time)
{
    // The final gain does not depend on the time, so nothing is recalculated.
    return ApplyToPartners(from, to, MIX_MIXER_SEND_TIME_BASE,
                           [this, time](int f, int t) { mSendGain[f][t].mCrossFadeTime = time; });
}

bool cMixMixer::ApplySendMute(int from, int to, bool mute)
{
    return ApplyToPartners(from, to, MIX_MIXER_SEND_MUTE_BASE, [this, mute](int f, int t) {
        mSendMute[f][t] = mute ? 1 : 0;
        UpdateFinalGain(f, t);
    });
}

bool cMixMixer::ApplySendOn(int from, int to, bool on)
{
    return ApplyToPartners(from, to, MIX_MIXER_SEND_ON_BASE, [this, on](int f, int t) {
        mSendOn[f][t] = on ? 1 : 0;
        UpdateFinalGain(f, t);
    });
}

void cMixMixer::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    // Only 0x2000-0x5FFF are writes handled below. The final gains at 0x1000 fall into this branch
    // and go to the base class, like any method not listed here.
    if (method < MIX_MIXER_SEND_LEVEL_BASE || method > MIX_MIXER_LAST_METHOD) {
        switch (method) {
        case M_ALL_SET_CURRENT_STORE: SetStatus(message, true); break;
        case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message, false); break;
        case M_ALL_GET_CURRENT_STORE: GetStatus(message); break;
        default: cNetObject::EntrypointMessage(message); break;
        }
        return;
    }
    // 0x2085 splits into kind 2 and x = 133, giving from 2 and to 5. The 12-bit x ends at 4095,
    // which is 63 to 63, so the indices stay inside the matrix.
    const int kind = method >> 12;
    const int x = method & 0x0FFF;
    const int from = x / ZONES;
    const int to = x % ZONES;
    // Levels and times are two-byte words, mutes and on flags single bytes. The length is checked
    // before any data is read.
    const int needed = kind == 2 || kind == 3 ? 2 : 1;
    if (!message.HasBytes(0, needed)) {
        TRACE_ERR("Mix Mixer write 0x%X ignored: %d bytes, %d needed", unsigned(method), int(message.GetLength()),
                  needed);
        return;
    }
    const UWORD word = needed == 2 ? message.GetDataBufferUWORD(0) : 0;
    const bool flag = needed == 1 && UBYTEToBool(message.GetDataBufferUBYTE(0));
    switch (kind) {
    case 2:
        // MIDI hears of the write only if it was applied, and gets the word as received.
        if (ApplySendLevel(from, to, UWORDToGain(word)) && mUnitMIDIManager)
            mUnitMIDIManager->SendMixSendGain(UBYTE(from), UBYTE(to), word);
        break;
    case 3: ApplySendTime(from, to, word); break;
    case 4:
        if (ApplySendMute(from, to, flag) && mUnitMIDIManager)
            mUnitMIDIManager->SendMixSendMute(UBYTE(from), UBYTE(to), flag);
        break;
    default: ApplySendOn(from, to, flag); break;
    }
    InformOtherObjects(message);
}

bool cMixMixer::BuildValue(UWORD method)
{
    // The range check keeps the row index within the 64 rows. Every successful call overwrites
    // mMessage, so callers fill in the addressing and send it before building another value.
    if (method < MIX_MIXER_RAW_GAIN_BASE || method > MIX_MIXER_LAST_METHOD)
        return false;
    const int x = method & 0x0FFF;
    const int from = x / ZONES;
    const int to = x % ZONES;
    auto word = [this](UWORD v) {
        mMessage.SetLength(2);
        mMessage.SetDataBufferUWORD(v, 0);
    };
    auto byte = [this](UBYTE v) {
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(v ? 1 : 0, 0);
    };
    switch (method >> 12) {
    case 1: word(GainToUWORD(mRawGains[from][to])); break;
    case 2: word(GainToUWORD(mSendGain[from][to].mCurrentGain)); break;
    case 3: word(mSendGain[from][to].mCrossFadeTime); break;
    case 4: byte(mSendMute[from][to]); break;
    default: byte(mSendOn[from][to]); break;
    }
    return true;
}

void cMixMixer::InformValue(UWORD method)
{
    // Without a subscriber list for this parameter the value is not even built, which keeps the
    // many calls from fades and recalculations cheap.
    if (!mInformLists || !mInformLists[method - PARAMETER_BASE] || !BuildValue(method))
        return;
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = method;
    InformOtherObjects(mMessage);
}

void cMixMixer::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    // A new subscriber gets the present value sent straight to it, under the method number it
    // chose, instead of an inform to everyone.
    if (!BuildValue(sourceMethod))
        return;
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}

// ---------------------------------------------------------------------------
// Pairing, configuration, crossfades

void cMixMixer::ZoneStereoChanged(UBYTE pair)
{
    if (pair >= ZONES / 2)
        return;
    const int left = 2 * pair;
    const int right = left + 1;
    // On pairing, the right half takes over the left's row and column, including fade state and
    // time. The four cells inside the pair also agree: for zones 4 and 5, the pass at i = 4 copies
    // (4,4) to (5,4) and (4,5), and the pass at i = 5 carries it on to (5,5). Unpairing leaves the
    // copies in place as independent settings.
    if (mConfiguration.IsZoneStereo(left)) {
        for (int i = 0; i < ZONES; ++i) {
            mSendGain[right][i] = mSendGain[left][i];
            mSendMute[right][i] = mSendMute[left][i];
            mSendOn[right][i] = mSendOn[left][i];
            mSendGain[i][right] = mSendGain[i][left];
            mSendMute[i][right] = mSendMute[i][left];
            mSendOn[i][right] = mSendOn[i][left];
        }
    }
    CalculateAllGains();
}

void cMixMixer::MixerConfigurationChanged()
{
    // A new layout moves the crossover bases, and the gains are derived from them, so this order
    // is required.
    CalculateZoneXOverChannelNumberBases();
    CalculateAllGains();
}

void cMixMixer::ActionTick()
{
    if (!mFading)
        return;
    // Levels step on every fourth tick. The divider is reloaded before mFading can be cleared, so
    // the next fade again waits a full four ticks for its first step.
    if (--mTickDivider != 0)
        return;
    mTickDivider = TICKS_PER_STEP;
    bool ramped = false;
    for (int from = 0; from < ZONES; ++from)
        for (int to = 0; to < ZONES; ++to)
            if (StepLevel(mSendGain[from][to])) {
                ramped = true;
                UpdateFinalGain(from, to);
                InformValue(UWORD(MIX_MIXER_SEND_LEVEL_BASE + Index(from, to)));
            }
    // The first pass in which no level steps ends the fading; SetStatus sets mFading again when a
    // recall starts a new fade.
    mFading = ramped;
}

// ---------------------------------------------------------------------------
// Status

void cMixMixer::GetStatus(const cTBNetMessage& request)
{
    mMessage.SetLength(STATUS_LENGTH);
    UBYTE* p = mMessage.GetDataBuffer();
    p[0] = 1;
    int offset = 1;
    for (int from = 0; from < ZONES; ++from)
        for (int to = 0; to < ZONES; ++to, offset += RECORD_LENGTH) {
            // The level is written as the raw signed value, not through GainToUWORD: -1536 becomes
            // the bytes 0xFA 0x00. The record of send 2 to 5 starts at 1 + 6 x 133 = 799.
            const sGainXFade& g = mSendGain[from][to];
            const UWORD level = UWORD(g.mCurrentGain);
            p[offset] = UBYTE(level >> 8);
            p[offset + 1] = UBYTE(level);
            p[offset + 2] = UBYTE(g.mCrossFadeTime >> 8);
            p[offset + 3] = UBYTE(g.mCrossFadeTime);
            p[offset + 4] = mSendMute[from][to];
            p[offset + 5] = mSendOn[from][to];
        }
    mMessage.mConnectionId = request.mConnectionId;
    mMessage.mDestination = request.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = M_REPLY_OK;
    SyscallSendMessage(mMessage);
}

void cMixMixer::SetStatus(const cTBNetMessage& message, bool all)
{
    // The filters are required even when all is set. This check and the length and version checks
    // come before any change, so a rejected blob leaves the matrix untouched.
    if (!mRecallFilters) {
        TRACE_ERR("No filters set!");
        return;
    }
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("Mix Mixer status of %d bytes ignored, %d needed", int(message.GetLength()), STATUS_LENGTH);
        return;
    }
    const UBYTE* p = message.GetDataBuffer();
    if (p[0] != 1) {
        TRACE_ERR("Mismatch version numbers");
        return;
    }
    // A full recall asks for immediate levels, the filtered one for crossfades.
    const bool fade = !all;
    const cUnitSceneSafesOrRecallFilter& safes = *mRecallFilters;
    for (int from = 0; from < ZONES; ++from) {
        // Records of right halves are not read; those cells are filled from the left half's record
        // below.
        if (ZoneRight(from))
            continue;
        const bool* flags = safes.mZones[from].mFlags;
        for (int to = 0; to < ZONES; ++to) {
            if (ZoneRight(to))
                continue;
            const UBYTE* r = p + 1 + RECORD_LENGTH * Index(from, to);
            // The cast to SWORD restores the sign, so 0xFA 0x00 reads as -1536.
            const SWORD level = SWORD((r[0] << 8) | r[1]);
            const UWORD time = UWORD((r[2] << 8) | r[3]);
            const UBYTE mute = r[4] ? 1 : 0;
            const UBYTE on = r[5] ? 1 : 0;
            const bool active = IsZone(from) && IsZone(to);
            sGainXFade& g = mSendGain[from][to];
            int partners[4][2];
            const int n = Partners(from, to, partners);

            // The time is taken over before the level, so it is already in place when SetGain is
            // called. No recall filter applies to it.
            if (active && g.mCrossFadeTime != time) {
                g.mCrossFadeTime = time;
                InformValue(UWORD(MIX_MIXER_SEND_TIME_BASE + Index(from, to)));
            }
            for (int k = 1; k < n; ++k)
                mSendGain[partners[k][0]][partners[k][1]].mCrossFadeTime = g.mCrossFadeTime;

            // Comparing with the target means that recalling the level a fade is already heading
            // for does not restart it. The flags belong to the source zone, with one entry per
            // destination.
            if (level != g.mTargetGain && active
                && (all || !flags[sMixSceneSafeRecallFilter::SEND_LEVEL + to])) {
                // When a fade starts, ActionTick informs the level at each step; otherwise it is
                // informed here.
                if (g.SetGain(level, fade))
                    mFading = true;
                else
                    InformValue(UWORD(MIX_MIXER_SEND_LEVEL_BASE + Index(from, to)));
                for (int k = 1; k < n; ++k)
                    if (mSendGain[partners[k][0]][partners[k][1]].SetGain(g.mTargetGain, fade))
                        mFading = true;
            }
            if (mute != mSendMute[from][to] && (all || !flags[sMixSceneSafeRecallFilter::SEND_MUTE + to])) {
                mSendMute[from][to] = mute;
                InformValue(UWORD(MIX_MIXER_SEND_MUTE_BASE + Index(from, to)));
            }
            if (on != mSendOn[from][to] && active && (all || !flags[sMixSceneSafeRecallFilter::SEND_ON + to])) {
                mSendOn[from][to] = on;
                InformValue(UWORD(MIX_MIXER_SEND_ON_BASE + Index(from, to)));
            }
            // This loop starts at 0, unlike those above, because the send itself needs its final
            // gain updated as well.
            for (int k = 0; k < n; ++k) {
                mSendMute[partners[k][0]][partners[k][1]] = mSendMute[from][to];
                mSendOn[partners[k][0]][partners[k][1]] = mSendOn[from][to];
                UpdateFinalGain(partners[k][0], partners[k][1]);
            }
        }
    }
    if (mUnitMIDIManager)
        SyncMIDIStashes();
}

// ---------------------------------------------------------------------------
// MIDI

void cMixMixer::SetUnitMIDIManager(cUnitMIDIManager* manager)
{
    // A newly attached manager receives all levels at once; null detaches it.
    mUnitMIDIManager = manager;
    if (manager)
        SyncMIDIStashes();
}

void cMixMixer::SyncMIDIStashes()
{
    if (!mUnitMIDIManager)
        return;
    // The send levels, as MIDI sets and reports them; the final gains fold
    // in the mute, the on flag and the stereo cut.
    for (int from = 0; from < ZONES; ++from)
        for (int to = 0; to < ZONES; ++to)
            mUnitMIDIManager->SyncMixSendGain(UBYTE(from), UBYTE(to), GainToUWORD(mSendGain[from][to].mTargetGain));
}

void cMixMixer::MIDISetZoneSendGain(UBYTE from, UBYTE to, UWORD gain)
{
    // The mask keeps the indices inside the matrix: 70 becomes 6. Moving a right half to its left,
    // such as 5 to 4, means ApplySendLevel does not refuse the write.
    from &= 63;
    to &= 63;
    if (ZoneRight(from))
        --from;
    if (ZoneRight(to))
        --to;
    ApplySendLevel(from, to, UWORDToGain(gain));
    // The message is filled only after ApplySendLevel, whose partner informs use the same buffer.
    // It carries the received word itself rather than the stored gain encoded again by BuildValue.
    mMessage.SetLength(2);
    mMessage.SetDataBufferUWORD(gain, 0);
    const UWORD method = UWORD(MIX_MIXER_SEND_LEVEL_BASE + Index(from, to));
    if (mInformLists && mInformLists[method - PARAMETER_BASE]) {
        mMessage.mConnectionId = INVALID_CONNECTION;
        mMessage.mDestination = INVALID_HANDLE;
        mMessage.mSource = mHandle;
        mMessage.mMethod = method;
        InformOtherObjects(mMessage);
    }
}

void cMixMixer::MIDISetZoneSendMute(UBYTE from, UBYTE to, bool mute)
{
    from &= 63;
    to &= 63;
    if (ZoneRight(from))
        --from;
    if (ZoneRight(to))
        --to;
    ApplySendMute(from, to, mute);
    // A flag needs no gain conversion, so the stored value can be informed directly.
    InformValue(UWORD(MIX_MIXER_SEND_MUTE_BASE + Index(from, to)));
}

void cMixMixer::MIDIGetZoneSendGain(UBYTE from, UBYTE to)
{
    // The target is reported, so a request during a fade gets the level the send will end at.
    if (mUnitMIDIManager)
        mUnitMIDIManager->SendMixSendGain(from, to, GainToUWORD(mSendGain[from & 63][to & 63].mTargetGain));
}

void cMixMixer::MIDIGetZoneSendMute(UBYTE from, UBYTE to)
{
    if (mUnitMIDIManager)
        mUnitMIDIManager->SendMixSendMute(from, to, mSendMute[from & 63][to & 63] != 0);
}
