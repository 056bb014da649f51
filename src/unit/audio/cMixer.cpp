/*
 * Keeps a gain matrix from inputs to mixes and hands the results to a driver and to subscribers.
 * Writes arrive as numbered methods or through MIDI hooks and change stored attributes. From these
 * come cached totals per input, crosspoint and mix, and the input and crosspoint totals give the
 * final crosspoint gains, so totals must be refreshed before the gains that read them. Level and
 * mute writes address a stereo pair by its left half and are repeated on the right. Fades advance
 * in ActionTick along the same path, while a status recall changes many attributes first and
 * recomputes once at the end.
 */
#include "cMixer.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "MixGains.h"
#include "cMixerDriver.h"
#include "processing/cMultiPriorityDucker.h"
#include "cNonVolatileStorageManager.h"
#include "midi/cUnitMIDIManager.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "processing/ProcessingMessages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The bases cut the method numbers into adjoining blocks that Decode takes apart by division. A
// crosspoint block spans 0x1000 numbers, 64 inputs times 64 mixes, so moving a base means changing
// Decode's tests and tables as well.
constexpr UWORD RAW_GAIN_BASE = 0x1000;
constexpr UWORD SEND_LEVEL_BASE = 0x2000;
constexpr UWORD SEND_TIME_BASE = 0x3000;
constexpr UWORD SEND_MUTE_BASE = 0x4000;
constexpr UWORD SEND_ON_BASE = 0x5000;
constexpr UWORD TOTAL_MATRIX_BASE = 0x6000;
constexpr UWORD INPUT_LEVEL_BASE = 0x7000;
constexpr UWORD INPUT_TIME_BASE = 0x7040;
constexpr UWORD INPUT_MUTE_BASE = 0x7080;
constexpr UWORD TOTAL_INPUT_BASE = 0x70C0;
constexpr UWORD MIX_LEVEL_BASE = 0x7100;
constexpr UWORD MIX_TIME_BASE = 0x7140;
constexpr UWORD MIX_MUTE_BASE = 0x7180;
constexpr UWORD TOTAL_MIX_BASE = 0x71C0;
constexpr UWORD BALANCE_BASE = 0x7200;
constexpr UWORD GROUP_LEVEL_BASE = 0x7240;
constexpr UWORD GROUP_TIME_BASE = 0x7260;
constexpr UWORD GROUP_MUTE_BASE = 0x7280;
// One number per pair of input and group: 64 times 32 is 0x800, which is the distance to the next
// base.
constexpr UWORD INPUT_GROUP_BASE = 0x72A0;
constexpr UWORD MIX_GROUP_BASE = 0x7AA0;
constexpr UWORD XPOINT_GROUPS_BASE = 0x82A0;
constexpr UWORD LAST_METHOD = 0x929F;

// Callers test this before adding anything, because an off level plus a positive gain could
// otherwise rise above GAIN_OFF and become audible.
inline bool IsOff(int gain)
{
    return gain <= GAIN_OFF;
}

// The mixes of one input are adjacent: input 2, mix 3 gives 2 * 64 + 3 = 131. UpdateRowFinalGains
// relies on this to read an input's subscriber lists as one run, and Decode inverts it.
inline UWORD XpointIndex(int input, int mix)
{
    return UWORD(input * MIXER_MIXES + mix);
}

void ResetLevel(sGainXFade& level, SWORD gain)
{
    level.mCurrentGain = gain;
    level.mTargetGain = gain;
    level.mStep = 0;
    level.mCrossFadeTime = 0;
}

} // namespace

// The numeric order carries no meaning, since Decode picks kinds from its own tables. NONE marks a
// method outside the mixer's range.
enum class eKind {
    NONE,
    RAW_GAIN,
    SEND_LEVEL,
    SEND_TIME,
    SEND_MUTE,
    SEND_ON,
    TOTAL_MATRIX,
    INPUT_LEVEL,
    INPUT_TIME,
    INPUT_MUTE,
    TOTAL_INPUT,
    MIX_LEVEL,
    MIX_TIME,
    MIX_MUTE,
    TOTAL_MIX,
    BALANCE,
    GROUP_LEVEL,
    GROUP_TIME,
    GROUP_MUTE,
    INPUT_GROUP,
    MIX_GROUP,
    XPOINT_GROUPS
};

struct cMixer::sParameter {
    eKind mKind;
    int mFirst;  // input, mix or group
    int mSecond; // mix or group
};

// Sends start both off in level and with their on flag at 0, so a crosspoint stays silent until it
// has been switched on and given a level.
void sInputAttributes::Reset()
{
    ResetLevel(mGain, GAIN_OFF);
    for (auto& x : mXpointGain)
        ResetLevel(x, GAIN_OFF);
    std::memset(mXpointMute, 0, sizeof(mXpointMute));
    std::memset(mXpointOn, 0, sizeof(mXpointOn));
    std::memset(mXpointGroupAssign, 0, sizeof(mXpointGroupAssign));
    std::memset(mGroupAssign, 0, sizeof(mGroupAssign));
}

void sOutputAttributes::Reset()
{
    ResetLevel(mGain, GAIN_OFF);
    std::memset(mGroupAssign, 0, sizeof(mGroupAssign));
    mBalanceLeftGain = 0;
    mBalanceRightGain = 0;
    mBalance = cPanLookup::CENTRE;
}

cMixer::cMixer(cMixerDriver* driver, cNonVolatileStorageManager& storage,
               cMixerConfigurationBase& configuration)
    : cNetObject("Mixer", NUMBER_OF_PARAMETERS, true, false), mDriver(driver), mConfiguration(configuration)
{
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mInputAttributes =
        static_cast<sInputAttributes*>(storage.AllocateBBSRAM(MIXER_INPUTS * sizeof(sInputAttributes)));
    mOutputAttributes =
        static_cast<sOutputAttributes*>(storage.AllocateBBSRAM(MIXER_MIXES * sizeof(sOutputAttributes)));
    mGroupGains = static_cast<sGainXFade*>(storage.AllocateBBSRAM(MIXER_GROUPS * sizeof(sGainXFade)));
    mGroupMutes = static_cast<UBYTE*>(storage.AllocateBBSRAM(MIXER_GROUPS));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // On a mismatch the stored blocks are reset before the sentinels are written. Written earlier,
    // the sentinels would let a half-finished reset pass this check at the next start.
    if (!storage.AreSentinelsCorrect(mBeginSentinel, BEGIN_SENTINEL, mEndSentinel, END_SENTINEL, "Mixer")) {
        for (int i = 0; i < MIXER_INPUTS; ++i)
            mInputAttributes[i].Reset();
        for (int m = 0; m < MIXER_MIXES; ++m)
            mOutputAttributes[m].Reset();
        for (int g = 0; g < MIXER_GROUPS; ++g) {
            // A group starts at gain 0 rather than off: its level is added to its members, and an
            // off group would silence each of them.
            ResetLevel(mGroupGains[g], 0);
            mGroupMutes[g] = 0;
        }
        *mBeginSentinel = BEGIN_SENTINEL;
        *mEndSentinel = END_SENTINEL;
    }

    for (int i = 0; i < MIXER_INPUTS; ++i)
        for (int m = 0; m < MIXER_MIXES; ++m) {
            // The caches start at off, so the updates below see a change just where the computed
            // gain is not off. For the other crosspoints neither the driver nor a subscriber is
            // called.
            mRawGains[i][m] = GAIN_OFF;
            mTotalMatrixMainGains[i][m] = GAIN_OFF;
        }
    std::fill(mTotalInputMainGains, mTotalInputMainGains + MIXER_INPUTS, GAIN_OFF);
    std::fill(mTotalOutputMainGains, mTotalOutputMainGains + MIXER_MIXES, GAIN_OFF);

    // Must exist before the first crosspoint update, since CalculateTotalMatrixMainGain asks it
    // for a depth.
    mDucker = new cMultiPriorityDucker("Multi Priority Ducker", storage, *this, configuration);

    // The group index is not among the stored blocks, so it is rebuilt from the assignments. Later
    // group changes use it to find their crosspoints.
    IndexAllCrosspointGroups();
    for (int i = 0; i < MIXER_INPUTS; ++i) {
        UpdateTotalInput(i);
        for (int m = 0; m < MIXER_MIXES; ++m)
            UpdateCrosspoint(i, m);
    }
    for (int m = 0; m < MIXER_MIXES; ++m)
        UpdateMix(m);
}

// The attribute blocks came from the storage manager and are not released here; the ducker was
// created with new and is.
cMixer::~cMixer()
{
    Unregister();
    delete mDucker;
}

// ---------------------------------------------------------------------------
// Gain arithmetic

GAIN cMixer::AddGroups(int level, const UBYTE* assigned) const
{
    // Most objects belong to no group or to a few: test the 32 flags eight
    // at a time and look closer only where one is set. The sum cannot
    // overflow an int, so the order groups are added in does not matter.
    int sum = level;
    // MIXER_GROUPS has to be a multiple of 8, or the last eight-byte read would run past the
    // flags.
    for (int k = 0; k < MIXER_GROUPS; k += 8) {
        uint64_t eight;
        std::memcpy(&eight, assigned + k, sizeof(eight));
        if (!eight)
            continue;
        for (int g = k; g < k + 8; ++g) {
            if (!assigned[g])
                continue;
            // One muted group silences a member whatever its other groups hold. A group at off
            // does the same and must not be added, because a boost from another group could lift
            // the sum back above GAIN_OFF.
            if (mGroupMutes[g])
                return GAIN_OFF;
            const int groupLevel = mGroupGains[g].mCurrentGain;
            if (IsOff(groupLevel))
                return GAIN_OFF;
            sum += groupLevel;
        }
    }
    // Saturating once at the end keeps intermediate sums from being clipped: a level near the top
    // with groups of +200 and -200 comes out where it began.
    return SaturateGain(sum);
}

// The input's mute is part of its total, so a mute change has to go through UpdateTotalInput and
// not just the final gains.
GAIN cMixer::CalculateTotalInputMainGain(int input) const
{
    const sInputAttributes& a = mInputAttributes[input];
    if (IsOff(a.mGain.mCurrentGain) || a.mMute)
        return GAIN_OFF;
    return AddGroups(a.mGain.mCurrentGain, a.mGroupAssign);
}

// Combines send level, crosspoint groups and ducker depth. The send's mute and on flags are left
// to FinalGain, so toggling them does not move this total.
GAIN cMixer::CalculateTotalMatrixMainGain(int input, int mix) const
{
    const sInputAttributes& a = mInputAttributes[input];
    const int send = a.mXpointGain[mix].mCurrentGain;
    if (IsOff(send))
        return GAIN_OFF;
    const GAIN withGroups = AddGroups(send, a.mXpointGroupAssign[mix]);
    if (IsOff(withGroups))
        return GAIN_OFF;
    return SaturateGain(int(withGroups) + mDucker->GetDuckerDepth(UBYTE(input), UBYTE(mix)));
}

// Unlike an input's total, this one leaves out the mute, which CalculateMixGain applies. The total
// therefore keeps its value while the mix is muted.
GAIN cMixer::CalculateTotalOutputMainGain(int mix) const
{
    const sOutputAttributes& o = mOutputAttributes[mix];
    if (IsOff(o.mGain.mCurrentGain))
        return GAIN_OFF;
    return AddGroups(o.mGain.mCurrentGain, o.mGroupAssign);
}

GAIN cMixer::CalculateGain(int input, int mix) const
{
    return FinalGain(mInputAttributes[input], input, mix, mConfiguration.IsInputStereo(input), IsZone(mix),
                     ZoneStereo(mix));
}

// Works from the cached totals, so both must be current before the call. UpdateRowFinalGains
// repeats these rules without branches; a change here has to be made there and in the sMixRules
// tables too.
inline GAIN cMixer::FinalGain(const sInputAttributes& a, int input, int mix, bool stereoInput, bool zone,
                              bool zoneStereo) const
{
    if (a.mMute || a.mXpointMute[mix] || !a.mXpointOn[mix] || !zone)
        return GAIN_OFF;
    const int matrix = mTotalMatrixMainGains[input][mix];
    const int total = mTotalInputMainGains[input];
    // Each part is tested by itself, since a total at off plus a large positive matrix gain could
    // sum to more than GAIN_OFF.
    if (IsOff(matrix) || IsOff(total))
        return GAIN_OFF;
    // Input 4 of a stereo pair reaches mix 6 but not mix 7, as their lowest bits differ. A mono
    // input passes to both halves at the same gain.
    if (zoneStereo) {
        // A stereo input feeds left to left and right to right.
        if (stereoInput && (input & 1) != (mix & 1))
            return GAIN_OFF;
        return SaturateGain(matrix + total);
    }
    if (stereoInput) {
        // Both halves are summed into the mono zone.
        const int sum = matrix + total;
        if (IsOff(sum))
            return GAIN_OFF;
        // Two halves adding up in one mono zone would be louder than either alone, so each is
        // lowered by the same cut. A mono input skips this.
        return SaturateGain(sum - STEREO_TO_MONO_CUT);
    }
    return SaturateGain(matrix + total);
}

// The gain the driver receives for a mix: mute first, then the total, then the balance offset for
// the half this mix forms. A mix that is neither half returns its total, so an offset stored for
// it has no effect.
GAIN cMixer::CalculateMixGain(int mix) const
{
    if (mOutputAttributes[mix].mMute)
        return GAIN_OFF;
    const int total = mTotalOutputMainGains[mix];
    if (IsOff(total))
        return GAIN_OFF;
    int offset = 0;
    if (ZoneLeft(mix))
        offset = mOutputAttributes[mix].mBalanceLeftGain;
    else if (ZoneRight(mix))
        offset = mOutputAttributes[mix].mBalanceRightGain;
    else
        return GAIN(total);
    if (IsOff(offset))
        return GAIN_OFF;
    return SaturateGain(total + offset);
}

// Looks at group mutes alone; a group level at off does not count. The mask keeps the index within
// 64 entries, so 70 would read input 6.
bool cMixer::IsInputChannelMutedByGroup(UBYTE input) const
{
    for (int g = 0; g < MIXER_GROUPS; ++g)
        if (mInputAttributes[input & 63].mGroupAssign[g] && mGroupMutes[g])
            return true;
    return false;
}

bool cMixer::IsOutputChannelMutedByGroup(UBYTE mix) const
{
    for (int g = 0; g < MIXER_GROUPS; ++g)
        if (mOutputAttributes[mix & 63].mGroupAssign[g] && mGroupMutes[g])
            return true;
    return false;
}

// Covers the groups assigned to the crosspoint itself, not those of its input or its mix.
bool cMixer::IsMatrixChannelMutedByGroup(UBYTE input, UBYTE mix) const
{
    for (int g = 0; g < MIXER_GROUPS; ++g)
        if (mInputAttributes[input & 63].mXpointGroupAssign[mix & 63][g] && mGroupMutes[g])
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Recomputation

void cMixer::UpdateTotalInput(int input)
{
    // The final gains that depend on this total are not touched here. The caller has to update
    // them next, as UpdateInput and CalculateAndSetGains do.
    const GAIN total = CalculateTotalInputMainGain(input);
    if (total == mTotalInputMainGains[input])
        return;
    mTotalInputMainGains[input] = total;
    InformGain(UWORD(TOTAL_INPUT_BASE + input), total);
}

void cMixer::UpdateTotalMatrix(int input, int mix)
{
    const GAIN total = CalculateTotalMatrixMainGain(input, mix);
    if (total == mTotalMatrixMainGains[input][mix])
        return;
    mTotalMatrixMainGains[input][mix] = total;
    InformGain(UWORD(TOTAL_MATRIX_BASE + XpointIndex(input, mix)), total);
}

// Enough by itself when the change was to something FinalGain reads directly, such as a send's
// mute or on flag.
void cMixer::UpdateFinalGain(int input, int mix)
{
    SetRawGainAndInform(input, mix, CalculateGain(input, mix));
}

// The final gain is computed from the matrix total the first call stores, so the order is fixed.
// The input's total must already be current.
void cMixer::UpdateCrosspoint(int input, int mix)
{
    UpdateTotalMatrix(input, mix);
    UpdateFinalGain(input, mix);
}

// For changes to an input's level, mute or groups. Matrix totals do not depend on these, so just
// the input's total and its final gains are recomputed.
void cMixer::UpdateInput(int input)
{
    UpdateTotalInput(input);
    for (int m = 0; m < MIXER_MIXES; ++m)
        UpdateFinalGain(input, m);
}

void cMixer::UpdateMix(int mix)
{
    const GAIN total = CalculateTotalOutputMainGain(mix);
    if (total != mTotalOutputMainGains[mix]) {
        mTotalOutputMainGains[mix] = total;
        InformGain(UWORD(TOTAL_MIX_BASE + mix), total);
    }
    // Outside the comparison because mute and balance change the mix gain without changing the
    // total. The driver is therefore called even when the result is the same as before.
    if (mDriver)
        mDriver->SetMixGain(UBYTE(mix), CalculateMixGain(mix));
}

// An unchanged gain stops here, so recomputing a crosspoint needlessly costs time but causes no
// driver call and no message.
void cMixer::SetRawGainAndInform(int input, int mix, GAIN gain)
{
    if (gain == mRawGains[input][mix])
        return;
    mRawGains[input][mix] = gain;
    if (mDriver)
        mDriver->SetMatrixGain(UBYTE(input), UBYTE(mix), gain);
    InformGain(UWORD(RAW_GAIN_BASE + XpointIndex(input, mix)), gain);
}

// Full recomputation in order of dependency: input totals, then crosspoints, then mixes. SetStatus
// needs it after changing many attributes without updating the gains behind them.
void cMixer::CalculateAndSetGains()
{
    for (int i = 0; i < MIXER_INPUTS; ++i)
        UpdateTotalInput(i);
    for (int i = 0; i < MIXER_INPUTS; ++i)
        for (int m = 0; m < MIXER_MIXES; ++m)
            UpdateCrosspoint(i, m);
    for (int m = 0; m < MIXER_MIXES; ++m)
        UpdateMix(m);
}

// changed has one flag per group. A group whose level or mute moved must be flagged, or its
// crosspoints keep their old totals.
void cMixer::CalculateAndSetGroupGains(const bool* changed)
{
    // Every other change recomputes what it touches, so before a group
    // change each stored total and final gain already matches its inputs.
    // A group reaches a final gain only through the input's total or the
    // crosspoint's matrix total, so this walks CalculateAndSetGains' order
    // and visits only the crosspoints where either can move: for the others
    // the full pass would find equal values and neither inform nor write.
    int groups[MIXER_GROUPS];
    int count = 0;
    for (int g = 0; g < MIXER_GROUPS; ++g)
        if (changed[g])
            groups[count++] = g;
    uint64_t inputMoved = 0;
    for (int i = 0; i < MIXER_INPUTS; ++i) {
        // UpdateTotalInput does not report a change, so the total is compared around the call. An
        // input outside the changed groups, or held off by another group, compares equal and sets
        // no bit.
        const GAIN before = mTotalInputMainGains[i];
        UpdateTotalInput(i);
        if (mTotalInputMainGains[i] != before)
            inputMoved |= uint64_t(1) << i;
    }
    // SetRawGainAndInform inlined, with the driver asked once per pass.
    const bool write = mDriver && mDriver->AcceptsMatrixGains();
    bool zone[MIXER_MIXES];
    bool zoneStereo[MIXER_MIXES];
    // These facts depend on the mix and the kind of input alone, so they are worked out once for
    // the pass instead of at each crosspoint.
    sMixRules rules;
    for (int m = 0; m < MIXER_MIXES; ++m) {
        zone[m] = IsZone(m);
        zoneStereo[m] = ZoneStereo(m);
        // Mono input; stereo left half; stereo right half.
        for (int kind = 0; kind < 3; ++kind) {
            const bool stereoInput = kind > 0;
            // For a left half (kind 1) this is true on odd mixes, for a right half (kind 2) on
            // even ones: the crossing FinalGain finds by comparing lowest bits.
            const bool crossed = stereoInput && zoneStereo[m] && (kind == 1) != ((m & 1) == 0);
            rules.mBlocked[kind][m] = UBYTE(!zone[m] || crossed);
            rules.mCut[kind][m] = SWORD(stereoInput && !zoneStereo[m] ? STEREO_TO_MONO_CUT : 0);
        }
    }
    for (int i = 0; i < MIXER_INPUTS; ++i) {
        // The crosspoints of this input in a changed group, ascending.
        uint64_t inGroup = 0;
        for (int k = 0; k < count; ++k)
            inGroup |= mGroupXpoints[groups[k]][i];
        const bool moved = (inputMoved >> i) & 1;
        // With no crosspoint in a changed group the matrix totals still hold, so either the whole
        // row follows the input's new total or there is nothing to do.
        if (!inGroup) {
            if (moved)
                UpdateRowFinalGains(i, write, rules);
            continue;
        }
        const sInputAttributes& a = mInputAttributes[i];
        const bool stereoInput = mConfiguration.IsInputStereo(i);
        // A moved input total means visiting all 64 crosspoints, otherwise those in a changed
        // group. Each round clears the lowest set bit, so binary 1010 yields mix 1, then mix 3,
        // then ends.
        for (uint64_t visit = moved ? ~uint64_t(0) : inGroup; visit; visit &= visit - 1) {
            const int m = __builtin_ctzll(visit);
            bool matrixMoved = false;
            if ((inGroup >> m) & 1) {
                const GAIN before = mTotalMatrixMainGains[i][m];
                UpdateTotalMatrix(i, m);
                matrixMoved = mTotalMatrixMainGains[i][m] != before;
            }
            // A crosspoint whose send is off stays at GAIN_OFF whatever its group does, so it ends
            // here unless the input's total moved.
            if (!moved && !matrixMoved)
                continue;
            const GAIN gain = FinalGain(a, i, m, stereoInput, zone[m], zoneStereo[m]);
            if (gain == mRawGains[i][m])
                continue;
            mRawGains[i][m] = gain;
            if (write)
                mDriver->SetMatrixGain(UBYTE(i), UBYTE(m), gain);
            InformGain(UWORD(RAW_GAIN_BASE + XpointIndex(i, m)), gain);
        }
    }
    for (int m = 0; m < MIXER_MIXES; ++m)
        UpdateMix(m);
}

// The input's total and its matrix totals must be current, and rules must have been built for the
// present zone and stereo settings.
void cMixer::UpdateRowFinalGains(int input, bool write, const sMixRules& rules)
{
    // FinalGain for the 64 mixes at once, in two loops: the first has no
    // branch and no call, so a level step on a group holding many inputs
    // costs little more than the arithmetic; the second hands over what
    // moved, mix by mix as FinalGain's callers would.
    const sInputAttributes& a = mInputAttributes[input];
    const int total = mTotalInputMainGains[input];
    GAIN gains[MIXER_MIXES];
    if (a.mMute || IsOff(total)) {
        std::fill(gains, gains + MIXER_MIXES, GAIN(GAIN_OFF));
    } else {
        // 0 for a mono input, 1 for a left half and 2 for a right half: input 6 of a stereo pair
        // gives 1, input 7 gives 2.
        const int kind = mConfiguration.IsInputStereo(input) ? 1 + (input & 1) : 0;
        const UBYTE* blocked = rules.mBlocked[kind];
        const SWORD* cut = rules.mCut[kind];
        const GAIN* matrix = mTotalMatrixMainGains[input];
        for (int m = 0; m < MIXER_MIXES; ++m) {
            // Bitwise or evaluates each term without a branch. The terms need not be exactly 1,
            // since off is just tested for zero below; on is inverted by comparing it with 0.
            const int off = a.mXpointMute[m] | (a.mXpointOn[m] == 0) | blocked[m] | (matrix[m] <= GAIN_OFF);
            // Off at or below GAIN_OFF before the cut stays off after it.
            int sum = matrix[m] + total - cut[m];
            // Clamped while still an int, so a large sum cannot wrap when it is narrowed to GAIN.
            sum = sum < GAIN_OFF ? GAIN_OFF : sum;
            sum = sum > GAIN_TOP ? GAIN_TOP : sum;
            gains[m] = GAIN(off ? GAIN_OFF : sum);
        }
    }
    GAIN* raw = mRawGains[input];
    // Without a device and without a subscriber on this row, storing is all
    // the second loop would do.
    uintptr_t subscribed = 0;
    if (mInformLists) {
        // The 64 list heads or-ed without a branch.
        const sInformEntry* const* lists = mInformLists + (RAW_GAIN_BASE - PARAMETER_BASE + XpointIndex(input, 0));
        // A non-null list head contributes set bits, so the result is 0 just when none of this
        // input's 64 final gains has a subscriber.
        for (int m = 0; m < MIXER_MIXES; ++m)
            subscribed |= reinterpret_cast<uintptr_t>(lists[m]);
    }
    if (!write && !subscribed) {
        std::memcpy(raw, gains, sizeof(gains));
        return;
    }
    for (int m = 0; m < MIXER_MIXES; ++m) {
        if (gains[m] == raw[m])
            continue;
        raw[m] = gains[m];
        if (write)
            mDriver->SetMatrixGain(UBYTE(input), UBYTE(m), gains[m]);
        InformGain(UWORD(RAW_GAIN_BASE + XpointIndex(input, m)), gains[m]);
    }
}

// Mirrors a crosspoint's group flags into mGroupXpoints, where bit mix of entry [group][input]
// stands for membership. Code that writes mXpointGroupAssign must call this afterwards, or
// CalculateAndSetGroupGains overlooks the crosspoint when that group changes.
void cMixer::IndexCrosspointGroups(int input, int mix)
{
    // The cast comes before the shift, because shifting a 32-bit int by 32 or more is undefined.
    const uint64_t bit = uint64_t(1) << mix;
    const UBYTE* assigned = mInputAttributes[input].mXpointGroupAssign[mix];
    for (int g = 0; g < MIXER_GROUPS; ++g) {
        if (assigned[g])
            mGroupXpoints[g][input] |= bit;
        else
            mGroupXpoints[g][input] &= ~bit;
    }
}

void cMixer::IndexAllCrosspointGroups()
{
    for (int i = 0; i < MIXER_INPUTS; ++i)
        for (int m = 0; m < MIXER_MIXES; ++m)
            IndexCrosspointGroups(i, m);
}

// Recomputes one column of the matrix, totals included, so a changed ducker depth is picked up. A
// mix out of range is ignored.
void cMixer::CalculateZoneXpointGains(UBYTE mix)
{
    if (mix >= MIXER_MIXES)
        return;
    for (int i = 0; i < MIXER_INPUTS; ++i)
        UpdateCrosspoint(i, mix);
}

// Lists the crosspoints that share the settings of (input, mix); out needs room for four rows. If
// input 4 and mix 6 are both left halves, the result is (4,6), (4,7), (5,6), (5,7) and 4 is
// returned. If both are mono, it is the crosspoint alone.
int cMixer::Partners(int input, int mix, int (*out)[2]) const
{
    int n = 0;
    // The addressed crosspoint comes first, and callers count on that: they start at k = 1 to
    // inform or copy to the partners alone.
    out[n][0] = input;
    out[n++][1] = mix;
    const bool mixLeft = ZoneLeft(mix) && mix + 1 < MIXER_MIXES;
    const bool inputLeft = InputLeft(input);
    if (mixLeft) {
        out[n][0] = input;
        out[n++][1] = mix + 1;
    }
    if (inputLeft) {
        out[n][0] = input + 1;
        out[n++][1] = mix;
    }
    if (mixLeft && inputLeft) {
        out[n][0] = input + 1;
        out[n++][1] = mix + 1;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Writes shared by the parameter map and the MIDI hooks

bool cMixer::ApplySendLevel(int input, int mix, GAIN gain)
{
    // A right half is refused, so a pair is changed from its left half. The false result tells
    // HandleWrite to send no MIDI.
    if (InputRight(input) || ZoneRight(mix))
        return false;
    int partners[4][2];
    const int n = Partners(input, mix, partners);
    for (int k = 0; k < n; ++k) {
        sGainXFade& level = mInputAttributes[partners[k][0]].mXpointGain[partners[k][1]];
        // Current and target are set together, so no distance is left to fade and the MIDI
        // getters, which read the target, report the new level at once.
        level.mCurrentGain = gain;
        level.mTargetGain = gain;
        UpdateCrosspoint(partners[k][0], partners[k][1]);
        // The addressed crosspoint is reported by the caller: HandleWrite forwards the original
        // message and the MIDI hooks inform it themselves. Informing it here would reach
        // subscribers twice.
        if (k > 0)
            InformGain(UWORD(SEND_LEVEL_BASE + XpointIndex(partners[k][0], partners[k][1])), gain);
    }
    return true;
}

// The matrix total does not contain the send mute, so refreshing the final gain is enough.
bool cMixer::ApplySendMute(int input, int mix, bool mute)
{
    if (InputRight(input) || ZoneRight(mix))
        return false;
    int partners[4][2];
    const int n = Partners(input, mix, partners);
    for (int k = 0; k < n; ++k) {
        mInputAttributes[partners[k][0]].mXpointMute[partners[k][1]] = BoolToUBYTE(mute);
        UpdateFinalGain(partners[k][0], partners[k][1]);
        if (k > 0)
            InformByte(UWORD(SEND_MUTE_BASE + XpointIndex(partners[k][0], partners[k][1])), BoolToUBYTE(mute));
    }
    return true;
}

// For a left half the loop takes in its neighbour, so input 6 of a stereo pair changes 6 and 7.
// For a mono input it runs once.
bool cMixer::ApplyInputLevel(int input, GAIN gain)
{
    if (InputRight(input))
        return false;
    const int last = InputLeft(input) ? input + 1 : input;
    for (int i = input; i <= last; ++i) {
        mInputAttributes[i].mGain.mCurrentGain = gain;
        mInputAttributes[i].mGain.mTargetGain = gain;
        UpdateInput(i);
        if (i != input)
            InformGain(UWORD(INPUT_LEVEL_BASE + i), gain);
    }
    return true;
}

bool cMixer::ApplyInputMute(int input, bool mute)
{
    if (InputRight(input))
        return false;
    const int last = InputLeft(input) ? input + 1 : input;
    for (int i = input; i <= last; ++i) {
        mInputAttributes[i].mMute = BoolToUBYTE(mute);
        UpdateInput(i);
        if (i != input)
            InformByte(UWORD(INPUT_MUTE_BASE + i), BoolToUBYTE(mute));
    }
    return true;
}

// Output levels do not enter the crosspoint gains, so UpdateMix suffices and no row or column is
// recomputed.
bool cMixer::ApplyMixLevel(int mix, GAIN gain)
{
    if (ZoneRight(mix))
        return false;
    const int last = ZoneLeft(mix) && mix + 1 < MIXER_MIXES ? mix + 1 : mix;
    for (int m = mix; m <= last; ++m) {
        mOutputAttributes[m].mGain.mCurrentGain = gain;
        mOutputAttributes[m].mGain.mTargetGain = gain;
        UpdateMix(m);
        if (m != mix)
            InformGain(UWORD(MIX_LEVEL_BASE + m), gain);
    }
    return true;
}

// The new mute reaches the driver through UpdateMix but leaves the mix total as it was, so
// subscribers to the total hear nothing.
bool cMixer::ApplyMixMute(int mix, bool mute)
{
    if (ZoneRight(mix))
        return false;
    const int last = ZoneLeft(mix) && mix + 1 < MIXER_MIXES ? mix + 1 : mix;
    for (int m = mix; m <= last; ++m) {
        mOutputAttributes[m].mMute = BoolToUBYTE(mute);
        UpdateMix(m);
        if (m != mix)
            InformByte(UWORD(MIX_MUTE_BASE + m), BoolToUBYTE(mute));
    }
    return true;
}

void cMixer::ApplyGroupLevel(int group, GAIN gain)
{
    mGroupGains[group].mCurrentGain = gain;
    mGroupGains[group].mTargetGain = gain;
    bool changed[MIXER_GROUPS] = {};
    changed[group] = true;
    CalculateAndSetGroupGains(changed);
}

// Members go off through AddGroups. The group's level is kept, so it applies again as soon as the
// mute is lifted.
void cMixer::ApplyGroupMute(int group, bool mute)
{
    mGroupMutes[group] = BoolToUBYTE(mute);
    bool changed[MIXER_GROUPS] = {};
    changed[group] = true;
    CalculateAndSetGroupGains(changed);
}

// A balance belongs to a pair and is set from its left half: that entry keeps the position and the
// left offset, the next entry keeps the right offset. For a right half nothing is stored and the
// gains are just recomputed.
void cMixer::SetOutputBalance(UBYTE mix, UBYTE position)
{
    if (mix >= MIXER_MIXES)
        return;
    const bool right = ZoneRight(mix);
    if (!right) {
        mOutputAttributes[mix].mBalance = position;
        GAIN left = mOutputAttributes[mix].mBalanceLeftGain;
        GAIN rightOffset = mix + 1 < MIXER_MIXES ? mOutputAttributes[mix + 1].mBalanceRightGain : GAIN(0);
        mPanLookup.GetBalanceGains(left, rightOffset, position);
        mOutputAttributes[mix].mBalanceLeftGain = left;
        if (mix + 1 < MIXER_MIXES)
            mOutputAttributes[mix + 1].mBalanceRightGain = rightOffset;
    }
    UpdateMix(mix);
    if (mix + 1 < MIXER_MIXES)
        UpdateMix(mix + 1);
}

// ---------------------------------------------------------------------------
// Messages

cMixer::sParameter cMixer::Decode(UWORD method)
{
    // The tests below run in ascending order, and each relies on the earlier ones having taken the
    // lower numbers.
    if (method < RAW_GAIN_BASE || method > LAST_METHOD)
        return {eKind::NONE, 0, 0};
    if (method < INPUT_LEVEL_BASE) {
        static const eKind kinds[] = {eKind::RAW_GAIN, eKind::SEND_LEVEL, eKind::SEND_TIME,
                                      eKind::SEND_MUTE, eKind::SEND_ON, eKind::TOTAL_MATRIX};
        // 0x2045 gives x = 69 and kind index 2 - 1 = 1, which is SEND_LEVEL; 69 / 64 and 69 % 64
        // give input 1, mix 5.
        const int x = method & 0x0FFF;
        return {kinds[(method >> 12) - 1], x / MIXER_MIXES, x % MIXER_MIXES};
    }
    if (method < BALANCE_BASE) {
        static const eKind kinds[] = {eKind::INPUT_LEVEL, eKind::INPUT_TIME, eKind::INPUT_MUTE,
                                      eKind::TOTAL_INPUT, eKind::MIX_LEVEL,  eKind::MIX_TIME,
                                      eKind::MIX_MUTE,    eKind::TOTAL_MIX};
        // 0x7085 gives x = 133: 133 / 64 = 2 selects INPUT_MUTE and 133 % 64 = 5 is the input. The
        // table must therefore list the kinds in the order of their bases.
        const int x = method - INPUT_LEVEL_BASE;
        return {kinds[x / 64], x % 64, 0};
    }
    if (method < GROUP_LEVEL_BASE)
        return {eKind::BALANCE, method - BALANCE_BASE, 0};
    if (method < INPUT_GROUP_BASE) {
        static const eKind kinds[] = {eKind::GROUP_LEVEL, eKind::GROUP_TIME, eKind::GROUP_MUTE};
        // Group blocks hold 32 numbers: 0x7265 gives x = 37, which is GROUP_TIME of group 5.
        const int x = method - GROUP_LEVEL_BASE;
        return {kinds[x / 32], x % 32, 0};
    }
    if (method < MIX_GROUP_BASE) {
        // The remainder is the group: 0x72E3 gives x = 67, which is input 2, group 3.
        const int x = method - INPUT_GROUP_BASE;
        return {eKind::INPUT_GROUP, x / MIXER_GROUPS, x % MIXER_GROUPS};
    }
    if (method < XPOINT_GROUPS_BASE) {
        const int x = method - MIX_GROUP_BASE;
        return {eKind::MIX_GROUP, x / MIXER_GROUPS, x % MIXER_GROUPS};
    }
    const int x = method - XPOINT_GROUPS_BASE;
    return {eKind::XPOINT_GROUPS, x / MIXER_MIXES, x % MIXER_MIXES};
}

// Status methods do not decode to a parameter, so they are looked for under NONE, and what is left
// there goes to the base class.
void cMixer::EntrypointMessage(cTBNetMessage& message)
{
    const sParameter p = Decode(message.mMethod);
    switch (p.mKind) {
    case eKind::NONE:
        switch (message.mMethod) {
        // true makes SetStatus override the safes and set levels without a fade; false honours the
        // safes and lets levels fade.
        case M_ALL_SET_CURRENT_STORE:
            SetStatus(message, true);
            break;
        case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
            SetStatus(message, false);
            break;
        case M_ALL_GET_CURRENT_STORE:
            GetStatus(message);
            break;
        default:
            cNetObject::EntrypointMessage(message);
            break;
        }
        return;
    // Totals are computed from other parameters and are not written from outside, so a message for
    // one bypasses HandleWrite.
    case eKind::TOTAL_MATRIX:
    case eKind::TOTAL_INPUT:
    case eKind::TOTAL_MIX:
        cNetObject::EntrypointMessage(message);
        return;
    default:
        HandleWrite(message, p);
        return;
    }
}

// Checks the length, stores the value, brings the gains up to date, mirrors some kinds to MIDI and
// then forwards the message to subscribers. A message too short for its kind changes nothing and
// is not forwarded.
void cMixer::HandleWrite(cTBNetMessage& message, const sParameter& p)
{
    int needed = 2;
    switch (p.mKind) {
    case eKind::SEND_MUTE:
    case eKind::SEND_ON:
    case eKind::INPUT_MUTE:
    case eKind::MIX_MUTE:
    case eKind::GROUP_MUTE:
    case eKind::INPUT_GROUP:
    case eKind::MIX_GROUP:
        needed = 1;
        break;
    case eKind::XPOINT_GROUPS:
        needed = MIXER_GROUPS;
        break;
    default:
        break;
    }
    if (!message.HasBytes(0, needed)) {
        TRACE_ERR("Mixer write 0x%X ignored: %d bytes, %d needed", unsigned(message.mMethod),
                  int(message.GetLength()), needed);
        return;
    }
    const UWORD word = needed == 2 ? message.GetDataBufferUWORD(0) : 0;
    const bool flag = needed == 1 ? UBYTEToBool(message.GetDataBufferUBYTE(0)) : false;
    const GAIN gain = UWORDToGain(word);
    const int a = p.mFirst;
    const int b = p.mSecond;

    switch (p.mKind) {
    case eKind::RAW_GAIN:
        // Replaced at the next recomputation of the crosspoint.
        if (mRawGains[a][b] != gain) {
            mRawGains[a][b] = gain;
            if (mDriver)
                mDriver->SetMatrixGain(UBYTE(a), UBYTE(b), gain);
        }
        break;
    case eKind::SEND_LEVEL:
        // The write runs first and its result gates the MIDI send, so a refused write to a right
        // half is not passed on to MIDI.
        if (ApplySendLevel(a, b, gain) && mUnitMIDIManager)
            mUnitMIDIManager->SendInputSendGain(UBYTE(a), UBYTE(b), word);
        break;
    case eKind::SEND_TIME:
        // A crossfade time enters no gain calculation, so the partners get the value and an inform
        // but nothing is recomputed.
        if (!InputRight(a) && !ZoneRight(b)) {
            int partners[4][2];
            const int n = Partners(a, b, partners);
            for (int k = 0; k < n; ++k) {
                mInputAttributes[partners[k][0]].mXpointGain[partners[k][1]].mCrossFadeTime = word;
                if (k > 0)
                    InformValue(UWORD(SEND_TIME_BASE + XpointIndex(partners[k][0], partners[k][1])));
            }
        }
        break;
    case eKind::SEND_MUTE:
        if (ApplySendMute(a, b, flag) && mUnitMIDIManager)
            mUnitMIDIManager->SendInputSendMute(UBYTE(a), UBYTE(b), flag);
        break;
    case eKind::SEND_ON:
        if (!InputRight(a) && !ZoneRight(b)) {
            int partners[4][2];
            const int n = Partners(a, b, partners);
            for (int k = 0; k < n; ++k) {
                mInputAttributes[partners[k][0]].mXpointOn[partners[k][1]] = BoolToUBYTE(flag);
                UpdateFinalGain(partners[k][0], partners[k][1]);
                if (k > 0)
                    InformValue(UWORD(SEND_ON_BASE + XpointIndex(partners[k][0], partners[k][1])));
            }
        }
        break;
    case eKind::XPOINT_GROUPS: {
        int partners[4][2];
        const int n = Partners(a, b, partners);
        bool changed = false;
        for (int g = 0; g < MIXER_GROUPS; ++g) {
            const UBYTE assigned = BoolToUBYTE(UBYTEToBool(message.GetDataBufferUBYTE(g)));
            for (int k = 0; k < n; ++k) {
                UBYTE& stored = mInputAttributes[partners[k][0]].mXpointGroupAssign[partners[k][1]][g];
                if (stored != assigned) {
                    stored = assigned;
                    changed = true;
                }
            }
        }
        for (int k = 0; k < n; ++k)
            IndexCrosspointGroups(partners[k][0], partners[k][1]);
        // Recomputed once after the 32 flags are in place, so no gain is derived from half-updated
        // assignments.
        if (changed)
            for (int k = 0; k < n; ++k) {
                UpdateCrosspoint(partners[k][0], partners[k][1]);
                if (k > 0)
                    InformValue(UWORD(XPOINT_GROUPS_BASE + XpointIndex(partners[k][0], partners[k][1])));
            }
        break;
    }
    case eKind::INPUT_LEVEL:
        ApplyInputLevel(a, gain);
        if (mUnitMIDIManager)
            mUnitMIDIManager->SendInputMainGain(UBYTE(a), word);
        break;
    case eKind::INPUT_TIME:
        mInputAttributes[a].mGain.mCrossFadeTime = word;
        if (InputLeft(a)) {
            mInputAttributes[a + 1].mGain.mCrossFadeTime = word;
            InformValue(UWORD(INPUT_TIME_BASE + a + 1));
        }
        break;
    case eKind::INPUT_MUTE:
        if (ApplyInputMute(a, flag) && mUnitMIDIManager)
            mUnitMIDIManager->SendInputMute(UBYTE(a), flag);
        break;
    case eKind::INPUT_GROUP:
        if (!InputRight(a)) {
            const int last = InputLeft(a) ? a + 1 : a;
            for (int i = a; i <= last; ++i) {
                mInputAttributes[i].mGroupAssign[b] = BoolToUBYTE(flag);
                UpdateInput(i);
                if (i != a)
                    InformValue(UWORD(INPUT_GROUP_BASE + i * MIXER_GROUPS + b));
            }
        }
        break;
    case eKind::MIX_LEVEL:
        if (!IsZone(a)) {
            // A crossover-way level: no pair rule, no MIDI.
            mOutputAttributes[a].mGain.mCurrentGain = gain;
            mOutputAttributes[a].mGain.mTargetGain = gain;
            UpdateMix(a);
        } else if (ApplyMixLevel(a, gain) && mUnitMIDIManager) {
            mUnitMIDIManager->SendZoneMainGain(UBYTE(a), word);
        }
        break;
    case eKind::MIX_TIME:
        if (!ZoneRight(a)) {
            mOutputAttributes[a].mGain.mCrossFadeTime = word;
            if (ZoneLeft(a) && a + 1 < MIXER_MIXES) {
                mOutputAttributes[a + 1].mGain.mCrossFadeTime = word;
                InformValue(UWORD(MIX_TIME_BASE + a + 1));
            }
        }
        break;
    case eKind::MIX_MUTE:
        if (ApplyMixMute(a, flag) && mUnitMIDIManager)
            mUnitMIDIManager->SendZoneMute(UBYTE(a), flag);
        break;
    case eKind::MIX_GROUP:
        if (!ZoneRight(a)) {
            const int last = ZoneLeft(a) && a + 1 < MIXER_MIXES ? a + 1 : a;
            for (int m = a; m <= last; ++m) {
                mOutputAttributes[m].mGroupAssign[b] = BoolToUBYTE(flag);
                UpdateMix(m);
                if (m != a)
                    InformValue(UWORD(MIX_GROUP_BASE + m * MIXER_GROUPS + b));
            }
        }
        break;
    case eKind::BALANCE:
        // Positions past the law are kept out of range, never wrapped into it.
        SetOutputBalance(UBYTE(a), UBYTE(std::min<UWORD>(word, 255)));
        break;
    case eKind::GROUP_LEVEL:
        ApplyGroupLevel(a, gain);
        if (mUnitMIDIManager)
            mUnitMIDIManager->SendGroupGain(UBYTE(a), word);
        break;
    case eKind::GROUP_TIME:
        mGroupGains[a].mCrossFadeTime = word;
        break;
    case eKind::GROUP_MUTE:
        ApplyGroupMute(a, flag);
        if (mUnitMIDIManager)
            mUnitMIDIManager->SendGroupMute(UBYTE(a), flag);
        break;
    default:
        return;
    }
    // The original message carries the addressed parameter to subscribers, which is why the
    // branches above inform the partners and not the parameter itself.
    InformOtherObjects(message);
}

UWORD cMixer::GainToWord(GAIN gain)
{
    return GainToUWORD(gain);
}

void cMixer::SendWordInform(UWORD method, UWORD value)
{
    nProcessingMessages::InformUWORD(*this, mMessage, method, value);
}

// The list table is indexed by method minus PARAMETER_BASE, so method must not lie below that
// base. A null table counts as no subscribers.
void cMixer::InformByte(UWORD method, UBYTE value)
{
    // Nothing is built for a parameter nobody subscribes to.
    if (mInformLists && mInformLists[method - PARAMETER_BASE])
        nProcessingMessages::InformUBYTE(*this, mMessage, method, value);
}

void cMixer::InformCrosspointGroups(int input, int mix)
{
    const UWORD method = UWORD(XPOINT_GROUPS_BASE + XpointIndex(input, mix));
    if (!mInformLists || !mInformLists[method - PARAMETER_BASE])
        return;
    mMessage.SetLength(MIXER_GROUPS);
    for (int g = 0; g < MIXER_GROUPS; ++g)
        mMessage.SetDataBufferUBYTE(mInputAttributes[input].mXpointGroupAssign[mix][g] ? 1 : 0, g);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = method;
    InformOtherObjects(mMessage);
}

// Puts a parameter's current value into mMessage and leaves the addressing to the caller. Lengths
// match what HandleWrite expects for the same kind. NONE returns false with mMessage untouched.
bool cMixer::BuildValue(const sParameter& p)
{
    const int a = p.mFirst;
    const int b = p.mSecond;
    auto word = [this](UWORD v) {
        mMessage.SetLength(2);
        mMessage.SetDataBufferUWORD(v, 0);
    };
    auto byte = [this](bool v) {
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(v ? 1 : 0, 0);
    };
    switch (p.mKind) {
    case eKind::RAW_GAIN: word(GainToWord(mRawGains[a][b])); break;
    case eKind::SEND_LEVEL: word(GainToWord(mInputAttributes[a].mXpointGain[b].mCurrentGain)); break;
    case eKind::SEND_TIME: word(mInputAttributes[a].mXpointGain[b].mCrossFadeTime); break;
    case eKind::SEND_MUTE: byte(mInputAttributes[a].mXpointMute[b]); break;
    case eKind::SEND_ON: byte(mInputAttributes[a].mXpointOn[b]); break;
    case eKind::TOTAL_MATRIX: word(GainToWord(mTotalMatrixMainGains[a][b])); break;
    case eKind::INPUT_LEVEL: word(GainToWord(mInputAttributes[a].mGain.mCurrentGain)); break;
    case eKind::INPUT_TIME: word(mInputAttributes[a].mGain.mCrossFadeTime); break;
    case eKind::INPUT_MUTE: byte(mInputAttributes[a].mMute); break;
    case eKind::TOTAL_INPUT: word(GainToWord(mTotalInputMainGains[a])); break;
    case eKind::MIX_LEVEL: word(GainToWord(mOutputAttributes[a].mGain.mCurrentGain)); break;
    case eKind::MIX_TIME: word(mOutputAttributes[a].mGain.mCrossFadeTime); break;
    case eKind::MIX_MUTE: byte(mOutputAttributes[a].mMute); break;
    case eKind::TOTAL_MIX: word(GainToWord(mTotalOutputMainGains[a])); break;
    case eKind::BALANCE: word(mOutputAttributes[a].mBalance); break;
    case eKind::GROUP_LEVEL: word(GainToWord(mGroupGains[a].mCurrentGain)); break;
    case eKind::GROUP_TIME: word(mGroupGains[a].mCrossFadeTime); break;
    case eKind::GROUP_MUTE: byte(mGroupMutes[a]); break;
    case eKind::INPUT_GROUP: byte(mInputAttributes[a].mGroupAssign[b]); break;
    case eKind::MIX_GROUP: byte(mOutputAttributes[a].mGroupAssign[b]); break;
    case eKind::XPOINT_GROUPS:
        mMessage.SetLength(MIXER_GROUPS);
        for (int g = 0; g < MIXER_GROUPS; ++g)
            mMessage.SetDataBufferUBYTE(mInputAttributes[a].mXpointGroupAssign[b][g] ? 1 : 0, g);
        break;
    case eKind::NONE:
        return false;
    }
    return true;
}

// The order of the tests matters: BuildValue overwrites mMessage, so it runs after a subscriber
// has been found.
void cMixer::InformValue(UWORD method)
{
    if (!mInformLists || !mInformLists[method - PARAMETER_BASE] || !BuildValue(Decode(method)))
        return;
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = method;
    InformOtherObjects(mMessage);
}

// Gives a new subscriber the current value, sent under its own destination method rather than the
// source method. Methods that Decode does not know are left to the base class.
void cMixer::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (!BuildValue(Decode(sourceMethod))) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}

// ---------------------------------------------------------------------------
// Stereo pairing, recall filters, MIDI

void cMixer::InputStereoChanged(UBYTE pair)
{
    if (pair >= MIXER_INPUTS / 2)
        return;
    // Told first, since the crosspoint updates below ask the ducker for its depths.
    mDucker->InputStereoChanged(pair);
    const int left = 2 * pair;
    const int right = left + 1;
    // Joining two inputs copies the left one's settings to the right. On splitting, both keep what
    // they have and just the gains are recomputed, because FinalGain routes mono and stereo inputs
    // differently.
    if (mConfiguration.IsInputStereo(left)) {
        sInputAttributes& l = mInputAttributes[left];
        sInputAttributes& r = mInputAttributes[right];
        r.mGain = l.mGain;
        r.mMute = l.mMute;
        std::memcpy(r.mGroupAssign, l.mGroupAssign, sizeof(r.mGroupAssign));
        std::copy(l.mXpointGain, l.mXpointGain + MIXER_MIXES, r.mXpointGain);
        std::memcpy(r.mXpointMute, l.mXpointMute, sizeof(r.mXpointMute));
        std::memcpy(r.mXpointOn, l.mXpointOn, sizeof(r.mXpointOn));
        std::memcpy(r.mXpointGroupAssign, l.mXpointGroupAssign, sizeof(r.mXpointGroupAssign));
        for (int m = 0; m < MIXER_MIXES; ++m)
            IndexCrosspointGroups(right, m);
    }
    // The left total is unaffected, as its settings did not change and pairing is no part of that
    // calculation. The crosspoints of both halves are recomputed because their routing does depend
    // on it.
    UpdateTotalInput(right);
    for (int i = left; i <= right; ++i)
        for (int m = 0; m < MIXER_MIXES; ++m)
            UpdateCrosspoint(i, m);
}

// Copies settings from the left mix to the right one, including that mix's column in each input's
// crosspoint arrays. Both columns are then recomputed whether the pair was joined or split, since
// FinalGain depends on the zone being stereo.
void cMixer::ZoneStereoChanged(UBYTE pair)
{
    if (pair >= MIXER_MIXES / 2)
        return;
    const int left = 2 * pair;
    const int right = left + 1;
    if (mConfiguration.IsZoneStereo(left)) {
        sOutputAttributes& l = mOutputAttributes[left];
        sOutputAttributes& r = mOutputAttributes[right];
        r.mGain = l.mGain;
        r.mMute = l.mMute;
        std::memcpy(r.mGroupAssign, l.mGroupAssign, sizeof(r.mGroupAssign));
        UpdateMix(right);
        for (int i = 0; i < MIXER_INPUTS; ++i) {
            sInputAttributes& a = mInputAttributes[i];
            a.mXpointOn[right] = a.mXpointOn[left];
            a.mXpointGain[right] = a.mXpointGain[left];
            a.mXpointMute[right] = a.mXpointMute[left];
            std::memcpy(a.mXpointGroupAssign[right], a.mXpointGroupAssign[left], MIXER_GROUPS);
            IndexCrosspointGroups(i, right);
        }
    }
    for (int i = 0; i < MIXER_INPUTS; ++i) {
        UpdateCrosspoint(i, left);
        UpdateCrosspoint(i, right);
    }
}

// The pointer is kept, so the filters must stay alive while SetStatus can use them. Null makes
// SetStatus refuse status messages, while the ducker is not told and keeps what it was given
// before.
void cMixer::SetRecallFilters(const cUnitSceneSafesOrRecallFilter* filters)
{
    mRecallFilters = filters;
    if (filters)
        mDucker->SetRecallFilters(filters->mZones,
                                  filters->mOther.mFlags[sOtherSceneSafeRecallFilter::PRIORITY_INPUT_SETTINGS]);
}

void cMixer::SetUnitMIDIManager(cUnitMIDIManager* manager)
{
    mUnitMIDIManager = manager;
    SyncMIDIStashes();
}

// Passes targets rather than current gains, so during a fade MIDI holds the level being headed
// for. Mixes beyond the configured zones are left out.
void cMixer::SyncMIDIStashes()
{
    if (!mUnitMIDIManager)
        return;
    for (int i = 0; i < MIXER_INPUTS; ++i)
        mUnitMIDIManager->SyncInputMainGain(UBYTE(i), GainToWord(mInputAttributes[i].mGain.mTargetGain));
    for (int m = 0; m < mConfiguration.GetNumberOfZones() && m < MIXER_MIXES; ++m)
        mUnitMIDIManager->SyncZoneMainGain(UBYTE(m), GainToWord(mOutputAttributes[m].mGain.mTargetGain));
    for (int i = 0; i < MIXER_INPUTS; ++i)
        for (int m = 0; m < MIXER_MIXES; ++m)
            mUnitMIDIManager->SyncInputSendGain(UBYTE(i), UBYTE(m),
                                                GainToWord(mInputAttributes[i].mXpointGain[m].mTargetGain));
    for (int g = 0; g < MIXER_GROUPS; ++g)
        mUnitMIDIManager->SyncGroupGain(UBYTE(g), GainToWord(mGroupGains[g].mTargetGain));
}

namespace {
// Maps a right half to its left one, so 7 becomes 6 in a stereo pair. Left halves and mono indices
// pass through.
inline int LeftIndex(int n, bool rightHalf)
{
    return rightHalf ? n - 1 : n;
}
} // namespace

// A right half is redirected because ApplyInputLevel would refuse it. There is no incoming message
// to forward, so the hook informs the left parameter itself. Nothing is sent to mUnitMIDIManager,
// which keeps the change from being echoed.
void cMixer::MIDISetInputMainGain(UBYTE input, UWORD gain)
{
    if (input >= MIXER_INPUTS)
        return;
    const int left = LeftIndex(input, InputRight(input));
    ApplyInputLevel(left, UWORDToGain(gain));
    InformWord(UWORD(INPUT_LEVEL_BASE + left), gain);
}

void cMixer::MIDISetInputMainMute(UBYTE input, bool mute)
{
    if (input >= MIXER_INPUTS)
        return;
    const int left = LeftIndex(input, InputRight(input));
    ApplyInputMute(left, mute);
    InformByte(UWORD(INPUT_MUTE_BASE + left), BoolToUBYTE(mute));
}

void cMixer::MIDISetOutputMainGain(UBYTE zone, UWORD gain)
{
    if (zone >= MIXER_MIXES)
        return;
    const int left = LeftIndex(zone, ZoneRight(zone));
    ApplyMixLevel(left, UWORDToGain(gain));
    InformWord(UWORD(MIX_LEVEL_BASE + left), gain);
}

void cMixer::MIDISetOutputMainMute(UBYTE zone, bool mute)
{
    if (zone >= MIXER_MIXES)
        return;
    const int left = LeftIndex(zone, ZoneRight(zone));
    ApplyMixMute(left, mute);
    InformByte(UWORD(MIX_MUTE_BASE + left), BoolToUBYTE(mute));
}

void cMixer::MIDISetGroupGain(UBYTE group, UWORD gain)
{
    if (group >= MIXER_GROUPS)
        return;
    ApplyGroupLevel(group, UWORDToGain(gain));
    InformWord(UWORD(GROUP_LEVEL_BASE + group), gain);
}

void cMixer::MIDISetGroupMute(UBYTE group, bool mute)
{
    if (group >= MIXER_GROUPS)
        return;
    ApplyGroupMute(group, mute);
    InformByte(UWORD(GROUP_MUTE_BASE + group), BoolToUBYTE(mute));
}

// Input and zone are redirected independently: input 7 and zone 3, both right halves, lead to (6,
// 2), and ApplySendLevel spreads the gain over the four partners.
void cMixer::MIDISetInputSendGain(UBYTE input, UBYTE zone, UWORD gain)
{
    if (input >= MIXER_INPUTS || zone >= MIXER_MIXES)
        return;
    const int i = LeftIndex(input, InputRight(input));
    const int m = LeftIndex(zone, ZoneRight(zone));
    ApplySendLevel(i, m, UWORDToGain(gain));
    InformWord(UWORD(SEND_LEVEL_BASE + XpointIndex(i, m)), gain);
}

void cMixer::MIDISetInputSendMute(UBYTE input, UBYTE zone, bool mute)
{
    if (input >= MIXER_INPUTS || zone >= MIXER_MIXES)
        return;
    const int i = LeftIndex(input, InputRight(input));
    const int m = LeftIndex(zone, ZoneRight(zone));
    ApplySendMute(i, m, mute);
    InformByte(UWORD(SEND_MUTE_BASE + XpointIndex(i, m)), BoolToUBYTE(mute));
}

// Answers with the target, so a request made during a fade reports where the level will end.
// Without a manager or with an index out of range nothing is sent.
void cMixer::MIDIGetInputGain(UBYTE input)
{
    if (mUnitMIDIManager && input < MIXER_INPUTS)
        mUnitMIDIManager->SendInputMainGain(input, GainToWord(mInputAttributes[input].mGain.mTargetGain));
}

void cMixer::MIDIGetOutputGain(UBYTE zone)
{
    if (mUnitMIDIManager && zone < MIXER_MIXES)
        mUnitMIDIManager->SendZoneMainGain(zone, GainToWord(mOutputAttributes[zone].mGain.mTargetGain));
}

void cMixer::MIDIGetGroupGain(UBYTE group)
{
    if (mUnitMIDIManager && group < MIXER_GROUPS)
        mUnitMIDIManager->SendGroupGain(group, GainToWord(mGroupGains[group].mTargetGain));
}

void cMixer::MIDIGetInputSendGain(UBYTE input, UBYTE zone)
{
    if (mUnitMIDIManager && input < MIXER_INPUTS && zone < MIXER_MIXES)
        mUnitMIDIManager->SendInputSendGain(input, zone,
                                            GainToWord(mInputAttributes[input].mXpointGain[zone].mTargetGain));
}

void cMixer::MIDIGetInputMute(UBYTE input)
{
    if (mUnitMIDIManager && input < MIXER_INPUTS)
        mUnitMIDIManager->SendInputMute(input, mInputAttributes[input].mMute != 0);
}

void cMixer::MIDIGetOutputMute(UBYTE zone)
{
    if (mUnitMIDIManager && zone < MIXER_MIXES)
        mUnitMIDIManager->SendZoneMute(zone, mOutputAttributes[zone].mMute != 0);
}

void cMixer::MIDIGetGroupMute(UBYTE group)
{
    if (mUnitMIDIManager && group < MIXER_GROUPS)
        mUnitMIDIManager->SendGroupMute(group, mGroupMutes[group] != 0);
}

void cMixer::MIDIGetInputSendMute(UBYTE input, UBYTE zone)
{
    if (mUnitMIDIManager && input < MIXER_INPUTS && zone < MIXER_MIXES)
        mUnitMIDIManager->SendInputSendMute(input, zone, mInputAttributes[input].mXpointMute[zone] != 0);
}

// ---------------------------------------------------------------------------
// Crossfades

void cMixer::ActionTick()
{
    // mFading is raised by ApplyStatusLevel and lowered at the end of this method. Direct writes
    // set current and target at once, so they do not start the stepping.
    if (!mFading)
        return;
    // Lets levels move once per TICKS_PER_STEP calls. The counter stands still while nothing
    // fades.
    if (--mTickDivider != 0)
        return;
    mTickDivider = TICKS_PER_STEP;

    bool ramped = false;
    for (int i = 0; i < MIXER_INPUTS; ++i) {
        sInputAttributes& a = mInputAttributes[i];
        const bool inputRamped = StepLevel(a.mGain);
        if (inputRamped) {
            UpdateTotalInput(i);
            InformGain(UWORD(INPUT_LEVEL_BASE + i), a.mGain.mCurrentGain);
        }
        for (int m = 0; m < MIXER_MIXES; ++m) {
            // A crosspoint whose own send moved needs a new matrix total before its final gain;
            // one that just follows its input needs the final gain alone. Neither is computed
            // twice in this loop.
            if (StepLevel(a.mXpointGain[m])) {
                UpdateTotalMatrix(i, m);
                InformGain(UWORD(SEND_LEVEL_BASE + XpointIndex(i, m)), a.mXpointGain[m].mCurrentGain);
                UpdateFinalGain(i, m);
                ramped = true;
            } else if (inputRamped) {
                UpdateFinalGain(i, m);
            }
        }
        ramped = ramped || inputRamped;
    }
    for (int m = 0; m < MIXER_MIXES; ++m) {
        if (StepLevel(mOutputAttributes[m].mGain)) {
            UpdateMix(m);
            InformGain(UWORD(MIX_LEVEL_BASE + m), mOutputAttributes[m].mGain.mCurrentGain);
            ramped = true;
        }
    }
    bool groupRamped = false;
    bool groupsRamped[MIXER_GROUPS] = {};
    // The groups are all stepped before anything is recomputed, so several groups fading together
    // cost one pass and a crosspoint in two of them gets one new gain instead of two.
    for (int g = 0; g < MIXER_GROUPS; ++g) {
        if (StepLevel(mGroupGains[g])) {
            InformGain(UWORD(GROUP_LEVEL_BASE + g), mGroupGains[g].mCurrentGain);
            groupRamped = true;
            groupsRamped[g] = true;
        }
    }
    if (groupRamped)
        CalculateAndSetGroupGains(groupsRamped);
    // Falls to false at the first step in which nothing moved, which ends the work until a recall
    // starts another fade.
    mFading = ramped || groupRamped;
}

// ---------------------------------------------------------------------------
// Status blob

void cMixer::GetStatus(const cTBNetMessage& request)
{
    // The offsets have to match those in SetStatus, which reads the same layout: a version byte,
    // the mixes with their crosspoints inside, then the inputs, then the groups.
    mMessage.SetLength(STATUS_LENGTH);
    mMessage.SetDataBufferUBYTE(1, 0);
    const int zones = mConfiguration.GetNumberOfZones();
    for (int m = 0; m < MIXER_MIXES; ++m) {
        const sOutputAttributes& o = mOutputAttributes[m];
        const int base = 1 + m * MIX_RECORD_LENGTH;
        // A mix beyond the configured zones is reported as off, whatever level it holds.
        mMessage.SetDataBufferSWORD(m < zones ? o.mGain.mCurrentGain : SWORD(GAIN_OFF), base);
        mMessage.SetDataBufferUWORD(o.mGain.mCrossFadeTime, base + 2);
        mMessage.SetDataBufferUBYTE(o.mMute ? 1 : 0, base + 4);
        mMessage.SetDataBufferUBYTE(o.mBalance, base + 5);
        for (int g = 0; g < MIXER_GROUPS; ++g)
            mMessage.SetDataBufferUBYTE(o.mGroupAssign[g] ? 1 : 0, base + 6 + g);
        for (int i = 0; i < MIXER_INPUTS; ++i) {
            const sInputAttributes& a = mInputAttributes[i];
            // Crosspoint records follow the mix's own 38 bytes: 2 for gain, 2 for time, 1 for
            // mute, 1 for balance and 32 group flags. For mix 0 and input 0 that is offset 39.
            const int x = base + 38 + i * XPOINT_RECORD_LENGTH;
            mMessage.SetDataBufferSWORD(a.mXpointGain[m].mCurrentGain, x);
            mMessage.SetDataBufferUWORD(a.mXpointGain[m].mCrossFadeTime, x + 2);
            mMessage.SetDataBufferUBYTE(a.mXpointMute[m] ? 1 : 0, x + 4);
            mMessage.SetDataBufferUBYTE(a.mXpointOn[m] ? 1 : 0, x + 5);
            // Group 0 takes the top bit, so membership in groups 0 and 3 gives 0x90000000.
            ULONG bits = 0;
            for (int g = 0; g < MIXER_GROUPS; ++g)
                if (a.mXpointGroupAssign[m][g])
                    bits |= 0x80000000u >> g;
            mMessage.SetDataBufferULONG(bits, x + 6);
        }
    }
    for (int i = 0; i < MIXER_INPUTS; ++i) {
        const sInputAttributes& a = mInputAttributes[i];
        const int base = INPUT_SECTION + i * INPUT_RECORD_LENGTH;
        mMessage.SetDataBufferSWORD(a.mGain.mCurrentGain, base);
        mMessage.SetDataBufferUWORD(a.mGain.mCrossFadeTime, base + 2);
        mMessage.SetDataBufferUBYTE(a.mMute ? 1 : 0, base + 4);
        for (int g = 0; g < MIXER_GROUPS; ++g)
            mMessage.SetDataBufferUBYTE(a.mGroupAssign[g] ? 1 : 0, base + 5 + g);
    }
    for (int g = 0; g < MIXER_GROUPS; ++g) {
        const int base = GROUP_SECTION + g * GROUP_RECORD_LENGTH;
        mMessage.SetDataBufferSWORD(mGroupGains[g].mCurrentGain, base);
        mMessage.SetDataBufferUWORD(mGroupGains[g].mCrossFadeTime, base + 2);
        mMessage.SetDataBufferUBYTE(mGroupMutes[g] ? 1 : 0, base + 4);
    }
    mMessage.mConnectionId = request.mConnectionId;
    mMessage.mDestination = request.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = M_REPLY_OK;
    SyscallSendMessage(mMessage);
}

// Compares with the target, so recalling the level a fade is already heading for leaves that fade
// alone. If SetGain returns true, the informs are left to ActionTick's steps; otherwise the new
// level is informed here. Recomputing the gains is left to the end of SetStatus.
bool cMixer::ApplyStatusLevel(sGainXFade& level, SWORD value, bool fade, UWORD informMethod)
{
    if (value == level.mTargetGain)
        return false;
    if (level.SetGain(value, fade)) {
        mFading = true;
        return true;
    }
    InformGain(informMethod, level.mCurrentGain);
    return false;
}

void cMixer::SetStatus(const cTBNetMessage& message, bool all)
{
    // Needed even when all is true, because the filters are read below in either case.
    if (!mRecallFilters) {
        TRACE_ERR("No filters set!");
        return;
    }
    // Checked once for the whole blob, so the fixed offsets below need no checks of their own.
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("Mixer status of %d bytes ignored, %d needed", int(message.GetLength()), STATUS_LENGTH);
        return;
    }
    if (message.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("Mismatch version numbers");
        return;
    }
    const bool fade = !all;
    const int zones = mConfiguration.GetNumberOfZones();
    const cUnitSceneSafesOrRecallFilter& safes = *mRecallFilters;
    // Method 10 ignores the safes; method 14 honours them.
    auto allowed = [all](bool safe) { return all || !safe; };
    auto flag = [&message](int offset) { return BoolToUBYTE(UBYTEToBool(message.GetDataBufferUBYTE(offset))); };

    for (int m = 0; m < MIXER_MIXES && m < zones; ++m) {
        // The blob's right halves are ignored, since CopyLeftToRightAfterStatus overwrites them
        // from the left ones.
        if (ZoneRight(m))
            continue;
        const sMixSceneSafeRecallFilter& zoneSafes = safes.mZones[m];
        sOutputAttributes& o = mOutputAttributes[m];
        const int base = 1 + m * MIX_RECORD_LENGTH;

        // Times are taken whether or not the level is protected, and before the level, so that
        // SetGain runs with the recalled time already in place.
        const UWORD time = message.GetDataBufferUWORD(base + 2);
        if (time != o.mGain.mCrossFadeTime) {
            o.mGain.mCrossFadeTime = time;
            InformWord(UWORD(MIX_TIME_BASE + m), time);
        }
        if (allowed(zoneSafes.mFlags[sMixSceneSafeRecallFilter::LEVEL]))
            ApplyStatusLevel(o.mGain, message.GetDataBufferSWORD(base), fade, UWORD(MIX_LEVEL_BASE + m));
        if (allowed(zoneSafes.mFlags[sMixSceneSafeRecallFilter::MUTE]) && flag(base + 4) != o.mMute) {
            o.mMute = flag(base + 4);
            InformByte(UWORD(MIX_MUTE_BASE + m), o.mMute);
        }
        if (allowed(zoneSafes.mFlags[sMixSceneSafeRecallFilter::BALANCE])) {
            const UBYTE position = message.GetDataBufferUBYTE(base + 5);
            // Noted before SetOutputBalance stores the position. That call is made even for an
            // equal position and derives both offsets again, but subscribers are informed of a
            // real change alone.
            const bool changed = position != o.mBalance;
            SetOutputBalance(UBYTE(m), position);
            if (changed)
                InformWord(UWORD(BALANCE_BASE + m), position);
        }
        const bool zoneGroupsSafe = zoneSafes.mFlags[sMixSceneSafeRecallFilter::GROUP_ASSIGNS];
        if (allowed(zoneGroupsSafe)) {
            for (int g = 0; g < MIXER_GROUPS; ++g) {
                if (flag(base + 6 + g) == o.mGroupAssign[g])
                    continue;
                o.mGroupAssign[g] = flag(base + 6 + g);
                InformByte(UWORD(MIX_GROUP_BASE + m * MIXER_GROUPS + g), o.mGroupAssign[g]);
            }
        }
        for (int i = 0; i < MIXER_INPUTS; ++i) {
            if (InputRight(i))
                continue;
            const sInputSceneSafeRecallFilter& inputSafes = safes.mInputs[i];
            sInputAttributes& a = mInputAttributes[i];
            const int x = base + 38 + i * XPOINT_RECORD_LENGTH;
            const UWORD index = XpointIndex(i, m);

            const UWORD sendTime = message.GetDataBufferUWORD(x + 2);
            if (sendTime != a.mXpointGain[m].mCrossFadeTime) {
                a.mXpointGain[m].mCrossFadeTime = sendTime;
                InformWord(UWORD(SEND_TIME_BASE + index), sendTime);
            }
            // An input's filter has separate flags per mix for send level, mute and on, so mix 5
            // reads entry SEND_LEVEL + 5.
            if (allowed(inputSafes.mFlags[sInputSceneSafeRecallFilter::SEND_LEVEL + m]))
                ApplyStatusLevel(a.mXpointGain[m], message.GetDataBufferSWORD(x), fade,
                                 UWORD(SEND_LEVEL_BASE + index));
            if (allowed(inputSafes.mFlags[sInputSceneSafeRecallFilter::SEND_MUTE + m])
                && flag(x + 4) != a.mXpointMute[m]) {
                a.mXpointMute[m] = flag(x + 4);
                InformByte(UWORD(SEND_MUTE_BASE + index), a.mXpointMute[m]);
            }
            if (allowed(inputSafes.mFlags[sInputSceneSafeRecallFilter::SEND_ON + m])
                && flag(x + 5) != a.mXpointOn[m]) {
                a.mXpointOn[m] = flag(x + 5);
                InformByte(UWORD(SEND_ON_BASE + index), a.mXpointOn[m]);
            }
            // A crosspoint's groups are protected if either its zone or its input guards group
            // assignments; a full restore overrides both.
            if (allowed(zoneGroupsSafe || inputSafes.mFlags[sInputSceneSafeRecallFilter::GROUP_ASSIGNS])) {
                const ULONG bits = message.GetDataBufferULONG(x + 6);
                bool changed = false;
                for (int g = 0; g < MIXER_GROUPS; ++g) {
                    const UBYTE assigned = (bits & (0x80000000u >> g)) ? 1 : 0;
                    if (assigned != a.mXpointGroupAssign[m][g]) {
                        a.mXpointGroupAssign[m][g] = assigned;
                        changed = true;
                    }
                }
                if (changed) {
                    IndexCrosspointGroups(i, m);
                    InformCrosspointGroups(i, m);
                }
            }
        }
    }

    for (int i = 0; i < MIXER_INPUTS; ++i) {
        if (InputRight(i))
            continue;
        const sInputSceneSafeRecallFilter& inputSafes = safes.mInputs[i];
        sInputAttributes& a = mInputAttributes[i];
        const int base = INPUT_SECTION + i * INPUT_RECORD_LENGTH;
        const UWORD time = message.GetDataBufferUWORD(base + 2);
        if (time != a.mGain.mCrossFadeTime) {
            a.mGain.mCrossFadeTime = time;
            InformWord(UWORD(INPUT_TIME_BASE + i), time);
        }
        if (allowed(inputSafes.mFlags[sInputSceneSafeRecallFilter::LEVEL]))
            ApplyStatusLevel(a.mGain, message.GetDataBufferSWORD(base), fade, UWORD(INPUT_LEVEL_BASE + i));
        if (allowed(inputSafes.mFlags[sInputSceneSafeRecallFilter::MUTE]) && flag(base + 4) != a.mMute) {
            a.mMute = flag(base + 4);
            InformByte(UWORD(INPUT_MUTE_BASE + i), a.mMute);
        }
        if (allowed(inputSafes.mFlags[sInputSceneSafeRecallFilter::GROUP_ASSIGNS])) {
            for (int g = 0; g < MIXER_GROUPS; ++g) {
                if (flag(base + 5 + g) == a.mGroupAssign[g])
                    continue;
                a.mGroupAssign[g] = flag(base + 5 + g);
                InformByte(UWORD(INPUT_GROUP_BASE + i * MIXER_GROUPS + g), a.mGroupAssign[g]);
            }
        }
    }

    // Groups have no stereo halves, so each record is read and nothing needs copying afterwards.
    for (int g = 0; g < MIXER_GROUPS; ++g) {
        const sGroupSceneSafeRecallFilter& groupSafes = safes.mGroups[g];
        const int base = GROUP_SECTION + g * GROUP_RECORD_LENGTH;
        const UWORD time = message.GetDataBufferUWORD(base + 2);
        if (time != mGroupGains[g].mCrossFadeTime) {
            mGroupGains[g].mCrossFadeTime = time;
            InformWord(UWORD(GROUP_TIME_BASE + g), time);
        }
        if (allowed(groupSafes.mFlags[sGroupSceneSafeRecallFilter::LEVEL]))
            ApplyStatusLevel(mGroupGains[g], message.GetDataBufferSWORD(base), fade, UWORD(GROUP_LEVEL_BASE + g));
        if (allowed(groupSafes.mFlags[sGroupSceneSafeRecallFilter::MUTE]) && flag(base + 4) != mGroupMutes[g]) {
            mGroupMutes[g] = flag(base + 4);
            InformByte(UWORD(GROUP_MUTE_BASE + g), mGroupMutes[g]);
        }
    }

    // Right halves must hold their copies before the recomputation, which covers the whole matrix
    // because the loops above changed levels, mutes and assignments without it. MIDI is synced
    // from the resulting targets.
    CopyLeftToRightAfterStatus();
    CalculateAndSetGains();
    SyncMIDIStashes();
}

void cMixer::CopyLeftToRightAfterStatus()
{
    for (int m = 0; m + 1 < MIXER_MIXES; m += 2) {
        if (!ZoneLeft(m))
            continue;
        sOutputAttributes& l = mOutputAttributes[m];
        sOutputAttributes& r = mOutputAttributes[m + 1];
        // The whole fade state is copied, target, step and time included, so both halves move in
        // lockstep under ActionTick. The balance is not copied, as SetOutputBalance has already
        // stored the right half's offset.
        r.mGain = l.mGain;
        r.mMute = l.mMute;
        std::memcpy(r.mGroupAssign, l.mGroupAssign, sizeof(r.mGroupAssign));
    }
    for (int i = 0; i + 1 < MIXER_INPUTS; i += 2) {
        if (!InputLeft(i))
            continue;
        sInputAttributes& l = mInputAttributes[i];
        sInputAttributes& r = mInputAttributes[i + 1];
        r.mGain = l.mGain;
        r.mMute = l.mMute;
        std::memcpy(r.mGroupAssign, l.mGroupAssign, sizeof(r.mGroupAssign));
    }
    // A stereo input into a mono zone has one partner to fill, into a stereo zone three. Sources
    // are crosspoints with no right half in them, while each partner from k = 1 has one, so no
    // source is overwritten before it is read.
    for (int i = 0; i < MIXER_INPUTS; ++i) {
        if (InputRight(i))
            continue;
        for (int m = 0; m < MIXER_MIXES; ++m) {
            if (ZoneRight(m))
                continue;
            int partners[4][2];
            const int n = Partners(i, m, partners);
            const sInputAttributes& from = mInputAttributes[i];
            for (int k = 1; k < n; ++k) {
                sInputAttributes& to = mInputAttributes[partners[k][0]];
                const int pm = partners[k][1];
                to.mXpointGain[pm] = from.mXpointGain[m];
                to.mXpointMute[pm] = from.mXpointMute[m];
                to.mXpointOn[pm] = from.mXpointOn[m];
                std::memcpy(to.mXpointGroupAssign[pm], from.mXpointGroupAssign[m], MIXER_GROUPS);
                IndexCrosspointGroups(partners[k][0], pm);
            }
        }
    }
}
