/*
 * Ducks the crosspoints of other inputs while a zone's priority input is loud. Meter messages
 * drive it: Meter turns a level into a duck gain, and when the highest flagged input has reported,
 * CalculateDuckerXPointGains copies the gains into mApplied and has the mixer recompute the zones
 * that changed, with GetDuckerDepth giving the offset for each crosspoint. The zones' priority
 * entries decide which inputs are flagged and which meters are linked. Parameter messages, status
 * blobs and defaults change an entry through ApplyPriority. Outgoing messages share mMessage, so
 * each must be sent before the next is built.
 */
#include "cMultiPriorityDucker.h"

#include "BlockMessages.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cMixer.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "cSystemBuilder.h"
#include "cUnitSceneSafesOrRecallFilter.h"

namespace {
// Five blocks of 64 parameters, each starting a multiple of 64 above the first, so (p -
// M_THRESHOLD) & 63 yields the input or zone in any block. For 0x1085 the difference is 0x85, and
// 0x85 & 63 = 5: the release of input 5.
constexpr UWORD M_THRESHOLD = 0x1000;
constexpr UWORD M_DEPTH = 0x1040;
constexpr UWORD M_RELEASE = 0x1080;
constexpr UWORD M_PRIORITY1 = 0x10C0;
constexpr UWORD M_PRIORITY2 = 0x1100;
constexpr UWORD M_LAST = 0x113F;
// The threshold travels 18 dB up, so the editor's -42 .. +18 dB fits the
// positive half of the gain word.
constexpr int THRESHOLD_OFFSET = 4608;
constexpr int RELEASE_SCALE = 50; // meter messages per second

SWORD Saturate(int v)
{
    return SWORD(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}
// A depth is an attenuation: never above 0 dB.
SWORD DepthOf(int negatedWire)
{
    // Status blobs pass their depth through here as well, so a stored value of +100 becomes 0 and
    // can never turn ducking into a boost.
    return Saturate(negatedWire > 0 ? 0 : negatedWire);
}
bool IsValidEntry(UBYTE v)
{
    return v < cMultiPriorityDucker::INPUTS || v == cMultiPriorityDucker::NO_INPUT;
}
} // namespace

cMultiPriorityDucker::cMultiPriorityDucker(const char* name, cNonVolatileStorageManager& storage, cMixer& mixer,
                                           cMixerConfigurationBase& configuration)
    : cNetObject(name, NUMBER_OF_PARAMETERS, false, false), mMixer(mixer), mConfiguration(configuration)
{
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mSettings = static_cast<sDuckerSettings*>(storage.AllocateBBSRAM(INPUTS * sizeof(sDuckerSettings)));
    mPriorityInputs = static_cast<UBYTE*>(storage.AllocateBBSRAM(ZONES * 2));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // Defaults go in before the sentinels are written, so if the start is interrupted halfway the
    // sentinels still mismatch and the next start fills everything again.
    if (!storage.AreSentinelsCorrect(mBeginSentinel, BEGIN_SENTINEL, mEndSentinel, END_SENTINEL, name)) {
        for (int i = 0; i < INPUTS; ++i)
            mSettings[i].Reset();
        for (int k = 0; k < 2 * ZONES; ++k)
            mPriorityInputs[k] = NO_INPUT;
        *mBeginSentinel = BEGIN_SENTINEL;
        *mEndSentinel = END_SENTINEL;
    }
    // Storage written by an older unit may hold entries the tables cannot
    // take; they read as none.
    for (int k = 0; k < 2 * ZONES; ++k)
        if (!IsValidEntry(mPriorityInputs[k]))
            mPriorityInputs[k] = NO_INPUT;
    // Flags are not stored; they are derived from the entries, which must therefore be valid by
    // now. Folding asks the configuration for stereo pairs, so that object has to be usable before
    // this constructor runs.
    ScanPriorityFlags();
    for (int i = 0; i < INPUTS; ++i)
        if (mFlagged[i])
            Link(i, false);
}

cMultiPriorityDucker::~cMultiPriorityDucker()
{
    Unregister();
}

int cMultiPriorityDucker::FoldInput(int input) const
{
    // Lets a stereo pair count as one source: with inputs 6 and 7 paired, 7 becomes 6 and 6 stays
    // 6.
    return mConfiguration.IsInputRightHalf(input) ? input - 1 : input;
}

int cMultiPriorityDucker::FoldZone(int zone) const
{
    return mConfiguration.IsZoneRightHalf(zone) ? zone - 1 : zone;
}

bool cMultiPriorityDucker::IsUsed(int folded) const
{
    for (int k = 0; k < 2 * ZONES; ++k)
        if (mPriorityInputs[k] == folded)
            return true;
    return false;
}

void cMultiPriorityDucker::ScanPriorityFlags()
{
    mHighestFlagged = 0;
    for (int i = 0; i < INPUTS; ++i) {
        // An input is flagged when some slot names the number it folds to, so naming stereo input
        // 6 flags 7 too. The loop ascends, which leaves the highest flagged input in
        // mHighestFlagged; it stays 0 when there is none.
        mFlagged[i] = IsUsed(FoldInput(i));
        if (mFlagged[i])
            mHighestFlagged = UBYTE(i);
    }
}

void cMultiPriorityDucker::Link(int input, bool remove)
{
    // Ties one repeater parameter to one method here: input 5 links parameter 4685 to method
    // 0x105, and EntrypointMessage recovers the 5 by subtracting METER_METHOD.
    QueueParameterLink("Metering Repeater", UWORD(METER_PARAMETER + input), GetName(),
                       UWORD(METER_METHOD + input), false, remove, false);
}

void cMultiPriorityDucker::RecomputeZone(int zone)
{
    mMixer.CalculateZoneXpointGains(UBYTE(zone));
    // The right zone of a stereo pair shares the left zone's entries through FoldZone, so a change
    // to the left one alters the gains of both.
    if ((zone & 1) == 0 && mConfiguration.IsZoneStereo(zone))
        mMixer.CalculateZoneXpointGains(UBYTE(zone + 1));
}

SWORD cMultiPriorityDucker::GetDuckerDepth(UBYTE input, UBYTE zone) const
{
    if (input >= INPUTS || zone >= ZONES)
        return 0;
    const int z = FoldZone(zone);
    // Both halves of a stereo source count as the source: its right half is
    // never ducked by its own left half.
    const int i = FoldInput(input);
    const UBYTE p1 = mPriorityInputs[2 * z];
    const UBYTE p2 = mPriorityInputs[2 * z + 1];
    if (p1 != NO_INPUT && FoldInput(p1) == i)
        return 0;
    // The second priority yields to the first only. If the first ducks by -7680 (-30 dB) and the
    // second by -2560, the second source gets -7680 and is not touched by its own -2560.
    if (p2 != NO_INPUT && FoldInput(p2) == i)
        return mApplied[z][0];
    // Other inputs take the deeper of the two duck gains, not their sum: -7680 and -2560 give
    // -7680.
    return mApplied[z][0] < mApplied[z][1] ? mApplied[z][0] : mApplied[z][1];
}

void cMultiPriorityDucker::CalculateDuckerXPointGains()
{
    const int zones = mConfiguration.GetNumberOfZones();
    // Until some meter has gone above its threshold there is no gain to apply, so the zones need
    // not be looked at.
    if (!mActive || zones == 0)
        return;
    for (int z = 0; z < zones && z < ZONES;) {
        // A slot without an input is passed over below; its applied gain stays at the 0 that
        // ApplyPriority left there.
        const UBYTE p1 = mPriorityInputs[2 * z];
        const UBYTE p2 = mPriorityInputs[2 * z + 1];
        bool recompute = false;
        if (p1 != NO_INPUT) {
            const SWORD g1 = mDuckGain[p1];
            // mApplied is the gain the crosspoints were last computed with. Comparing against it
            // spares the mixer a recompute while a duck holds steady, and it must be updated
            // before RecomputeZone because GetDuckerDepth reads it.
            recompute = mApplied[z][0] != g1;
            mApplied[z][0] = g1;
        }
        if (p2 != NO_INPUT) {
            const SWORD g2 = mDuckGain[p2];
            if (mApplied[z][1] != g2) {
                mApplied[z][1] = g2;
                recompute = true;
            }
        }
        if (recompute)
            RecomputeZone(z);
        // RecomputeZone has already covered the right half of a stereo zone, so the loop steps
        // over it.
        z += ((z & 1) == 0 && mConfiguration.IsZoneStereo(z)) ? 2 : 1;
    }
}

void cMultiPriorityDucker::Meter(int input, SWORD level)
{
    // Folding may lower input below, but the end-of-round test at the bottom needs the number the
    // message came in on.
    const int arrived = input;
    const bool stereo = mConfiguration.IsInputStereo(input);
    if (!(stereo && (input & 1) == 0)) {
        if (stereo) {
            // The right half completes the pair: the louder of the two levels counts, and the left
            // half's settings, gain and hold count serve both.
            if (mStereoLevel > level)
                level = mStereoLevel;
            input -= 1;
        }
        const sDuckerSettings& s = mSettings[input];
        // A level exactly at the threshold does not duck. Each message above it restarts the full
        // hold.
        if (level > s.mThreshold) {
            mDuckGain[input] = DepthOf(s.mDepth);
            mHoldCount[input] = HOLD_TIME;
            mActive = true;
        } else if (mDuckGain[input] < 0) {
            mActive = true;
            if (mHoldCount[input] != 0) {
                --mHoldCount[input];
            } else {
                // Release adds mRelease once per message and stops at 0. With the defaults, 16
                // quiet messages use up the hold, then 30 more bring -7680 back to 0 in steps of
                // 256; at 50 messages per second that is 0.92 s.
                const SWORD sum = Saturate(int(mDuckGain[input]) + s.mRelease);
                mDuckGain[input] = sum < 0 ? sum : 0;
            }
        }
    } else {
        // The left half only leaves its level for the right half. There is a single field for all
        // pairs, so the right half's message has to come before the left half of another pair.
        mStereoLevel = level;
    }
    // Zones are updated once per round of meters rather than once per message, after the last
    // flagged input has its new gain.
    if (arrived == mHighestFlagged)
        CalculateDuckerXPointGains();
}

void cMultiPriorityDucker::ApplyPriority(int zone, int slot, UBYTE v)
{
    UBYTE& entry = mPriorityInputs[2 * zone + slot];
    const UBYTE previous = entry;
    entry = v;
    // The old input's duck must not carry over to the new one. Entry and applied gain are both set
    // before the recompute, which depends on them; the new input's gain comes in with a later
    // meter round.
    mApplied[zone][slot] = 0;
    RecomputeZone(zone);
    if (v != NO_INPUT && !mFlagged[v]) {
        mFlagged[v] = true;
        Link(v, false);
        int last = v;
        // Both meters of a stereo source are needed, since Meter acts only when the right half
        // reports. The right half is then also the candidate for the highest flagged input.
        if ((v & 1) == 0 && mConfiguration.IsInputStereo(v)) {
            mFlagged[v + 1] = true;
            Link(v + 1, false);
            last = v + 1;
        }
        if (last > mHighestFlagged)
            mHighestFlagged = UBYTE(last);
    }
    if (v == NO_INPUT && previous != NO_INPUT) {
        const int o = FoldInput(previous);
        // The entry already holds the new value, so this slot no longer counts. The meter link
        // stays while another slot of any zone still names the input.
        if (!IsUsed(o)) {
            Link(o, true);
            if ((o & 1) == 0 && mConfiguration.IsInputStereo(o))
                Link(o + 1, true);
        }
        ScanPriorityFlags();
    }
}

void cMultiPriorityDucker::InputStereoChanged(UBYTE pair)
{
    if (pair >= INPUTS / 2)
        return;
    // Only the right half's status depends on pairing. If a zone names input 6 and pair 3 becomes
    // stereo, input 7 now folds to 6 and needs its meter linked. The configuration must hold the
    // new pairing before this is called.
    const int odd = 2 * pair + 1;
    const bool used = IsUsed(FoldInput(odd));
    if (used == mFlagged[odd])
        return;
    Link(odd, !used);
    ScanPriorityFlags();
}

void cMultiPriorityDucker::SetRecallFilters(const sMixSceneSafeRecallFilter* zones, bool prioritySettingsSafe)
{
    // The pointer is kept, not the contents: the array needs an element for each of the 64 zones
    // and must outlive its use here.
    mZoneFilters = zones;
    mPrioritySettingsSafe = prioritySettingsSafe;
}

void cMultiPriorityDucker::PutValue(UWORD p)
{
    const int n = (p - M_THRESHOLD) & 63;
    if (p >= M_PRIORITY1) {
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(mPriorityInputs[2 * n + (p >= M_PRIORITY2 ? 1 : 0)], 0);
        return;
    }
    // Wire values are rebuilt from the stored form. The defaults give threshold -12288 + 4608 =
    // -7680, depth 7680 and release 256 x 50 = 12800 before encoding.
    const sDuckerSettings& s = mSettings[n];
    int gain;
    if (p < M_DEPTH)
        gain = s.mThreshold + THRESHOLD_OFFSET;
    else if (p < M_RELEASE)
        gain = -int(s.mDepth);
    else
        gain = int(s.mRelease) * RELEASE_SCALE;
    mMessage.SetLength(2);
    mMessage.SetDataBufferUWORD(GainToUWORD(Saturate(gain)), 0);
}

void cMultiPriorityDucker::Inform(UWORD parameter)
{
    // The length of 0 is provisional; PutValue sets 1 or 2 bytes to suit the parameter, so it has
    // to follow the prepare call.
    PrepareInform(mMessage, mHandle, parameter, 0);
    PutValue(parameter);
    InformOtherObjects(mMessage);
}

void cMultiPriorityDucker::LoadDefaults()
{
    for (int i = 0; i < INPUTS; ++i) {
        sDuckerSettings d;
        d.Reset();
        sDuckerSettings& s = mSettings[i];
        const sDuckerSettings old = s;
        // The new values are stored before any Inform, because PutValue reads them back from
        // mSettings.
        s = d;
        if (old.mThreshold != d.mThreshold)
            Inform(UWORD(M_THRESHOLD + i));
        if (old.mDepth != d.mDepth)
            Inform(UWORD(M_DEPTH + i));
        if (old.mRelease != d.mRelease)
            Inform(UWORD(M_RELEASE + i));
    }
    // As if every zone's priority inputs were set to none: applied gains
    // cleared, zones recomputed, meter links taken down.
    for (int z = 0; z < ZONES; ++z)
        for (int slot = 0; slot < 2; ++slot)
            if (mPriorityInputs[2 * z + slot] != NO_INPUT) {
                ApplyPriority(z, slot, NO_INPUT);
                Inform(UWORD((slot ? M_PRIORITY2 : M_PRIORITY1) + z));
            }
}

void cMultiPriorityDucker::GetStatus(const cTBNetMessage& request)
{
    PrepareReply(mMessage, request, mHandle, STATUS_LENGTH);
    int at = 1;
    mMessage.SetDataBufferUBYTE(VERSION, 0);
    for (int i = 0; i < INPUTS; ++i, at += 6) {
        mMessage.SetDataBufferSWORD(mSettings[i].mThreshold, at);
        mMessage.SetDataBufferSWORD(mSettings[i].mDepth, at + 2);
        mMessage.SetDataBufferSWORD(mSettings[i].mRelease, at + 4);
    }
    // The loop leaves at on 1 + 64 x 6 = 385, the first priority byte; the second slot of zone 5
    // then sits at 385 + 11 = 396.
    for (int k = 0; k < 2 * ZONES; ++k)
        mMessage.SetDataBufferUBYTE(mPriorityInputs[k], at + k);
    SyscallSendMessage(mMessage);
}

void cMultiPriorityDucker::SetStatus(const cTBNetMessage& m, bool honourZoneFilters)
{
    if (!PayloadFits(m, STATUS_LENGTH, GetName()))
        return;
    if (m.GetDataBufferUBYTE(0) != VERSION) {
        TRACE_ERR("Mismatched version numbers");
        return;
    }
    const int entries = 1 + 6 * INPUTS;
    // All entries are checked before anything is stored, so a blob with one bad entry changes
    // nothing.
    for (int k = 0; k < 2 * ZONES; ++k)
        if (!IsValidEntry(m.GetDataBufferUBYTE(entries + k))) {
            TRACE_ERR("%s: status refused, zone %d priority input %d", GetName(), k / 2,
                      int(m.GetDataBufferUBYTE(entries + k)));
            return;
        }
    if (!mPrioritySettingsSafe) {
        for (int i = 0; i < INPUTS; ++i) {
            const int at = 1 + 6 * i;
            sDuckerSettings& s = mSettings[i];
            const SWORD threshold = m.GetDataBufferSWORD(at);
            const SWORD depth = DepthOf(m.GetDataBufferSWORD(at + 2));
            const SWORD release = m.GetDataBufferSWORD(at + 4);
            if (threshold != s.mThreshold) {
                s.mThreshold = threshold;
                Inform(UWORD(M_THRESHOLD + i));
            }
            if (depth != s.mDepth) {
                s.mDepth = depth;
                Inform(UWORD(M_DEPTH + i));
            }
            if (release != s.mRelease) {
                s.mRelease = release;
                Inform(UWORD(M_RELEASE + i));
            }
        }
    }
    for (int z = 0; z < ZONES; ++z)
        for (int slot = 0; slot < 2; ++slot) {
            const UBYTE v = m.GetDataBufferUBYTE(entries + 2 * z + slot);
            // Applying an unchanged entry would clear the applied gain and interrupt a duck in
            // progress.
            if (v == mPriorityInputs[2 * z + slot])
                continue;
            // The zone filters bind scene recalls only; a plain store message passes false and
            // sets the entries regardless.
            if (honourZoneFilters && mZoneFilters
                && mZoneFilters[z].mFlags[sMixSceneSafeRecallFilter::PRIORITY_INPUTS])
                continue;
            ApplyPriority(z, slot, v);
            Inform(UWORD((slot ? M_PRIORITY2 : M_PRIORITY1) + z));
        }
}

void cMultiPriorityDucker::SetParameter(cTBNetMessage& message)
{
    const UWORD p = message.mMethod;
    const bool entry = p >= M_PRIORITY1;
    if (!PayloadFits(message, entry ? 1 : 2, GetName()))
        return;
    const int n = (p - M_THRESHOLD) & 63;
    if (entry) {
        const UBYTE v = message.GetDataBufferUBYTE(0);
        if (!IsValidEntry(v)) {
            TRACE_ERR("%s: zone %d priority input %d refused", GetName(), n, int(v));
            // The sender gets the entry still in force, so its view can return to what the unit
            // really uses.
            PrepareAnswer(mMessage, message.mConnectionId, message.mSource, p, mHandle, 0);
            PutValue(p);
            SyscallSendMessage(mMessage);
            return;
        }
        ApplyPriority(n, p >= M_PRIORITY2 ? 1 : 0, v);
        InformOtherObjects(message);
        return;
    }
    const int gain = UWORDToGain(message.GetDataBufferUWORD(0));
    sDuckerSettings& s = mSettings[n];
    // The inverse of PutValue. Release is divided with truncation, so 12849 and 12800 both store
    // 256. A changed setting is first used at the input's next meter message.
    if (p < M_DEPTH)
        s.mThreshold = Saturate(gain - THRESHOLD_OFFSET);
    else if (p < M_RELEASE)
        s.mDepth = DepthOf(-gain);
    else
        s.mRelease = SWORD(gain / RELEASE_SCALE);
    InformOtherObjects(message);
}

void cMultiPriorityDucker::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    switch (method) {
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message, false);
        return;
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(message);
        return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        LoadDefaults();
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // The zones' filters arrive with the first scene set-up; a recall
        // before then cannot honour them.
        if (!mZoneFilters) {
            TRACE_ERR("%s: scene recall before the recall filters, ignored", GetName());
            return;
        }
        SetStatus(message, true);
        return;
    default:
        break;
    }
    // Meter does not check its input number; this range test is what keeps it within 0-63.
    if (method >= METER_METHOD && method < METER_METHOD + INPUTS) {
        if (PayloadFits(message, 2, GetName()))
            Meter(method - METER_METHOD, message.GetDataBufferSWORD(0));
        return;
    }
    if (method >= M_THRESHOLD && method <= M_LAST) {
        SetParameter(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cMultiPriorityDucker::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                           UWORD sourceMethod)
{
    if (sourceMethod < M_THRESHOLD || sourceMethod > M_LAST) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // A newly attached object is answered with the current value in the same wire form that Inform
    // sends.
    PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, 0);
    PutValue(sourceMethod);
    SyscallSendMessage(mMessage);
}
