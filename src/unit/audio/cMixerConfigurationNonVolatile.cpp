/*
 * Keeps the layout in force in non-volatile storage and the layout last asked for in RAM, and
 * moves values from the second to the first when the rebuild they cause may run. A message fills
 * the RAM copies; from there a change is applied at once, left for ActionTick while earlier links
 * are queued, or held until CurrentSettingsStored commits it. Rebuilding a pair calls the relay
 * and then notes the builder's link count, which decides whether that pair's next rebuild must
 * wait. Messages composed here share the one mMessage buffer, so each is filled and sent before
 * the next.
 */
#include "cMixerConfigurationNonVolatile.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "cSystemBuilder.h"
#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"

#include <cstring>

namespace {
// These must agree with MESSAGE_LENGTH: 1 zone byte + 64 ways + 32 pair flags + 1 stored flag =
// 98. The receiving code checks the length once and then indexes with them unchecked.
constexpr int WAYS_OFFSET = 1;
constexpr int ZONE_PAIRS_OFFSET = 65;
constexpr int STORED_FLAG_OFFSET = 97;
} // namespace

cMixerConfigurationRelay::~cMixerConfigurationRelay() = default;

cMixerConfigurationNonVolatile::cMixerConfigurationNonVolatile(cNonVolatileStorageManager& storage,
                                                               cMixerConfigurationRelay* relay)
    : cNetObject("Mixer Configuration", NUMBER_OF_PARAMETERS, true, false), mRelay(relay)
{
    // The order and sizes of these claims are part of the stored format. Changing either can make
    // data kept from an earlier run read back as other fields.
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mNumberOfZones = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mInputStereoPairs = static_cast<bool*>(storage.AllocateBBSRAM(NUMBER_OF_PAIRS));
    mZoneStereoPairs = static_cast<bool*>(storage.AllocateBBSRAM(NUMBER_OF_PAIRS));
    mXOverWays = static_cast<UBYTE*>(storage.AllocateBBSRAM(NUMBER_OF_MIXES));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));

    // Defaults go in before the sentinels, so a start interrupted between the two still finds a
    // wrong sentinel next time and resets again.
    if (!storage.AreSentinelsCorrect(mBeginSentinel, BEGIN_SENTINEL, mEndSentinel, END_SENTINEL,
                                     "Mixer Configuration")) {
        Reset();
        *mBeginSentinel = BEGIN_SENTINEL;
        *mEndSentinel = END_SENTINEL;
    }
    // Correct sentinels say nothing about the values between them, so these are checked on their
    // own before anything is built from them.
    if (!IsConfigValid()) {
        TRACE_ERR("Stored mixer configuration invalid, defaults loaded");
        Reset();
    }
    // Until a message arrives the pending copy is the committed one, so a
    // commit without a change changes nothing.
    mPendingNumberOfZones = *mNumberOfZones;
    std::memcpy(mPendingXOverWays, mXOverWays, NUMBER_OF_MIXES);
    std::memcpy(mPendingZoneStereoPairs, mZoneStereoPairs, NUMBER_OF_PAIRS);
    // With the written flags equal to those in force, no input pair counts as waiting after
    // start-up.
    std::memcpy(mWrittenInputStereoPairs, mInputStereoPairs, NUMBER_OF_PAIRS);
}

cMixerConfigurationNonVolatile::~cMixerConfigurationNonVolatile()
{
    // Called here, while this class's overrides are still in place; from the base destructor a
    // virtual call would reach cNetObject's versions.
    Unregister();
}

// Writes the stored values only. The sentinels, the pending and written copies and the subscribers
// are left alone, which is why the constructor copies the values to RAM afterwards.
void cMixerConfigurationNonVolatile::Reset()
{
    *mNumberOfZones = DEFAULT_ZONES;
    std::memset(mInputStereoPairs, 0, NUMBER_OF_PAIRS);
    std::memset(mZoneStereoPairs, 0, NUMBER_OF_PAIRS);
    std::memset(mXOverWays, 0, NUMBER_OF_MIXES);
}

void cMixerConfigurationNonVolatile::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method == CONFIGURATION_METHOD) {
        SetNumberOfZonesZoneStereoPairsAndXOverWays(message);
        return;
    }
    if (method >= FIRST_INPUT_PAIR_METHOD && method < FIRST_INPUT_PAIR_METHOD + NUMBER_OF_PAIRS) {
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("Input stereo pair write 0x%X refused: empty payload", unsigned(method));
            return;
        }
        // The method number selects the pair: 4097 gives pair 0 and 4100 gives pair 3. The range
        // test above keeps the index within the 32 flags.
        const UBYTE pair = UBYTE(method - FIRST_INPUT_PAIR_METHOD);
        mWrittenInputStereoPairs[pair] = UBYTEToBool(message.GetDataBufferUBYTE(0));
        // Writing back the flag in force cancels a merged write that was still waiting: with 0 in
        // force and 1 waiting, a 0 leaves nothing to rebuild and is only passed on.
        if (mWrittenInputStereoPairs[pair] != mInputStereoPairs[pair]) {
            if (RebuildLinksQueued(pair)) {
                // Told when its rebuild runs: a subscriber told the flag
                // before would seek the objects of a pairing not yet made.
                RequestTick();
                return;
            }
            ApplyInputStereoPair(pair);
        }
        InformOtherObjects(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cMixerConfigurationNonVolatile::SetNumberOfZonesZoneStereoPairsAndXOverWays(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, MESSAGE_LENGTH)) {
        TRACE_ERR("Mixer configuration of %d bytes refused, %d needed", int(message.GetLength()),
                  MESSAGE_LENGTH);
        return;
    }
    const UBYTE* payload = message.GetDataBuffer();
    // Flags are normalised before the check, so the validity test and the pending copy see the
    // same two values whatever byte the peer sent.
    UBYTE zonePairs[NUMBER_OF_PAIRS];
    for (int p = 0; p < NUMBER_OF_PAIRS; ++p)
        zonePairs[p] = BoolToUBYTE(UBYTEToBool(payload[ZONE_PAIRS_OFFSET + p]));
    // Checked before any pending value is touched, so a refused message leaves an earlier pending
    // change intact.
    if (!IsConfigValid(payload[0], payload + WAYS_OFFSET, zonePairs, nullptr)) {
        TRACE_ERR("Mixer configuration refused: %d zones and their crossover ways do not fit the mixes",
                  int(payload[0]));
        return;
    }

    // Compared with the committed values, not the pending ones. A message that returns to the
    // layout in force is therefore not structural, and it overwrites a structural change still
    // waiting.
    bool structural = payload[0] != *mNumberOfZones;
    mPendingNumberOfZones = payload[0];
    for (int z = 0; z < NUMBER_OF_MIXES; ++z) {
        mPendingXOverWays[z] = payload[WAYS_OFFSET + z];
        structural = structural || mPendingXOverWays[z] != mXOverWays[z];
    }
    for (int p = 0; p < NUMBER_OF_PAIRS; ++p)
        mPendingZoneStereoPairs[p] = zonePairs[p] != 0;

    const bool settingsStored = UBYTEToBool(payload[STORED_FLAG_OFFSET]);
    if (settingsStored) {
        // With a relay the commit comes back through CurrentSettingsStored, called by the root
        // once it has torn down the mix side. Without one it is made directly.
        if (mRelay)
            mRelay->CurrentSettingsStored(true);
        else
            CurrentSettingsStored(true);
        return;
    }
    if (structural) {
        // Nothing is committed or told here when there is a relay: the change stays in the pending
        // copy until the root has captured the settings.
        if (mRelay)
            mRelay->MixerConfigAboutToChange();
        else
            CurrentSettingsStored(false);
        return;
    }
    // Zone pair flags alone: each changed pair rebuilt now, or merged into
    // its next rebuild while the last one's links are queued.
    bool waiting = false;
    for (int p = 0; p < NUMBER_OF_PAIRS; ++p) {
        if (mPendingZoneStereoPairs[p] == mZoneStereoPairs[p])
            continue;
        // Zone pairs use the upper half of the slots, so zone pair 3 is slot 35 and never shares a
        // ticket with input pair 3.
        if (RebuildLinksQueued(NUMBER_OF_PAIRS + p))
            waiting = true;
        else
            ApplyZoneStereoPair(UBYTE(p));
    }
    if (waiting) {
        // Told when the merged pairs' rebuilds run, with the flags then in
        // force, as an input pair's flag is.
        RequestTick();
        return;
    }
    // Also reached when the message changed nothing; the subscribers are then sent the unchanged
    // configuration.
    InformOfNewNumberOfZonesZoneStereoPairsAndXOverWays(false);
}

// Commits whatever the pending copy holds at the time of the call, so of several messages received
// while the root was capturing, the last one wins. The copy comes before the relay call so that
// the root finds the new layout in force when it rebuilds.
void cMixerConfigurationNonVolatile::CurrentSettingsStored(bool flag)
{
    *mNumberOfZones = mPendingNumberOfZones;
    std::memcpy(mXOverWays, mPendingXOverWays, NUMBER_OF_MIXES);
    std::memcpy(mZoneStereoPairs, mPendingZoneStereoPairs, NUMBER_OF_PAIRS);
    if (mRelay)
        mRelay->MixerConfigChanged(flag);
    InformOfNewNumberOfZonesZoneStereoPairsAndXOverWays(flag);
}

// Also drops zone pair flags that were merged and waiting for a tick; input pair flags are
// untouched.
void cMixerConfigurationNonVolatile::AbandonPendingChange()
{
    mPendingNumberOfZones = *mNumberOfZones;
    std::memcpy(mPendingXOverWays, mXOverWays, NUMBER_OF_MIXES);
    std::memcpy(mPendingZoneStereoPairs, mZoneStereoPairs, NUMBER_OF_PAIRS);
    InformOfNewNumberOfZonesZoneStereoPairsAndXOverWays(false);
}

void cMixerConfigurationNonVolatile::BuildConfigurationMessage(bool flag)
{
    mMessage.SetLength(MESSAGE_LENGTH);
    mMessage.SetDataBufferUBYTE(*mNumberOfZones, 0);
    for (int z = 0; z < NUMBER_OF_MIXES; ++z)
        mMessage.SetDataBufferUBYTE(mXOverWays[z], WAYS_OFFSET + z);
    // The zone pair flags in force: one written since is told when its
    // rebuild runs.
    for (int p = 0; p < NUMBER_OF_PAIRS; ++p)
        mMessage.SetDataBufferUBYTE(BoolToUBYTE(mZoneStereoPairs[p]), ZONE_PAIRS_OFFSET + p);
    mMessage.SetDataBufferUBYTE(BoolToUBYTE(flag), STORED_FLAG_OFFSET);
}

void cMixerConfigurationNonVolatile::BuildInputPairMessage(UBYTE pair)
{
    // The flag in force: one written since is told when its rebuild runs.
    mMessage.SetLength(1);
    mMessage.SetDataBufferUBYTE(BoolToUBYTE(mInputStereoPairs[pair]), 0);
}

void cMixerConfigurationNonVolatile::InformOfNewNumberOfZonesZoneStereoPairsAndXOverWays(bool flag)
{
    BuildConfigurationMessage(flag);
    // No connection or handle is named as origin, because this reports the object's own state
    // instead of passing on a peer's write.
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = CONFIGURATION_METHOD;
    InformOtherObjects(mMessage);
}

void cMixerConfigurationNonVolatile::SetInputStereoPair(UBYTE pair, bool stereo)
{
    if (pair >= NUMBER_OF_PAIRS)
        return;
    // Set even when the flag in force already matches, which cancels a merged write. Unlike a
    // message, this call does not wait for links still queued.
    mWrittenInputStereoPairs[pair] = stereo;
    if (mInputStereoPairs[pair] != stereo)
        ApplyInputStereoPair(pair);
}

void cMixerConfigurationNonVolatile::ApplyInputStereoPair(UBYTE pair)
{
    mInputStereoPairs[pair] = mWrittenInputStereoPairs[pair];
    if (mRelay)
        mRelay->InputStereoChanged(pair);
    // Must follow the relay call: the ticket has to count the links which that rebuild requested.
    NoteRebuild(pair);
}

void cMixerConfigurationNonVolatile::ApplyZoneStereoPair(UBYTE pair)
{
    mZoneStereoPairs[pair] = mPendingZoneStereoPairs[pair];
    if (mRelay)
        mRelay->ZoneStereoChanged(pair);
    NoteRebuild(NUMBER_OF_PAIRS + pair);
}

void cMixerConfigurationNonVolatile::NoteRebuild(int slot)
{
    // Without a builder the slot is never marked, so RebuildLinksQueued answers false and rebuilds
    // run at once.
    if (!gSystemBuilder)
        return;
    mRebuildLinksTicket[slot] = gSystemBuilder->GetNumberOfRequestedLinks();
    mRebuildQueued[slot] = true;
}

bool cMixerConfigurationNonVolatile::IsStructuralChangePending() const
{
    return mPendingNumberOfZones != *mNumberOfZones
           || std::memcmp(mPendingXOverWays, mXOverWays, NUMBER_OF_MIXES) != 0;
}

bool cMixerConfigurationNonVolatile::RebuildLinksQueued(int slot) const
{
    // Commands leave the builder's queue in order, made, dropped or
    // aborted: requested - queued of them have gone. Under the dispatch
    // lock (a delivery or the tick walk) the two counts stand still.
    if (!mRebuildQueued[slot] || !gSystemBuilder)
        return false;
    const ULONG gone = gSystemBuilder->GetNumberOfRequestedLinks()
                       - ULONG(gSystemBuilder->GetNumberOfQueuedCommands());
    // With a ticket of 120, 130 requested and 15 queued, 115 have gone and the difference of -5
    // means links are still queued; with 10 queued it is 0 and they are done. The signed
    // difference keeps the answer right when the counter wraps.
    return SLONG(gone - mRebuildLinksTicket[slot]) < 0;
}

bool cMixerConfigurationNonVolatile::IsStereoRebuildWaiting() const
{
    // Zone pairs written with a change of zones or ways are committed with
    // it, by the root.
    return std::memcmp(mWrittenInputStereoPairs, mInputStereoPairs, NUMBER_OF_PAIRS) != 0
           || (!IsStructuralChangePending()
               && std::memcmp(mPendingZoneStereoPairs, mZoneStereoPairs, NUMBER_OF_PAIRS) != 0);
}

void cMixerConfigurationNonVolatile::ActionTick()
{
    // Each waiting pair whose links are worked, once, to the flag last
    // written; told to every subscriber now that it is in force.
    for (int p = 0; p < NUMBER_OF_PAIRS; ++p)
        if (mWrittenInputStereoPairs[p] != mInputStereoPairs[p] && !RebuildLinksQueued(p)) {
            ApplyInputStereoPair(UBYTE(p));
            BuildInputPairMessage(UBYTE(p));
            mMessage.mConnectionId = INVALID_CONNECTION;
            mMessage.mDestination = INVALID_HANDLE;
            mMessage.mSource = mHandle;
            mMessage.mMethod = UWORD(FIRST_INPUT_PAIR_METHOD + p);
            InformOtherObjects(mMessage);
        }
    // While zones or ways are pending, zone pair flags are left to CurrentSettingsStored, which
    // commits them together with the structure.
    if (!IsStructuralChangePending()) {
        bool applied = false;
        for (int p = 0; p < NUMBER_OF_PAIRS; ++p)
            if (mPendingZoneStereoPairs[p] != mZoneStereoPairs[p] && !RebuildLinksQueued(NUMBER_OF_PAIRS + p)) {
                ApplyZoneStereoPair(UBYTE(p));
                applied = true;
            }
        // One message carries every zone pair flag, so it is sent once after the loop, whereas
        // each input pair has its own parameter and message.
        if (applied)
            InformOfNewNumberOfZonesZoneStereoPairsAndXOverWays(false);
    }
    if (!IsStereoRebuildWaiting())
        IdleUntilTickRequested();
}

void cMixerConfigurationNonVolatile::UpdateNewObject(UWORD connectionId, UWORD handle,
                                                     UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod == CONFIGURATION_METHOD) {
        // The stored flag is sent as 0, since a new subscriber is only reading the state and no
        // settings were just stored.
        BuildConfigurationMessage(false);
    } else if (sourceMethod >= FIRST_INPUT_PAIR_METHOD
               && sourceMethod < FIRST_INPUT_PAIR_METHOD + NUMBER_OF_PAIRS) {
        BuildInputPairMessage(UBYTE(sourceMethod - FIRST_INPUT_PAIR_METHOD));
    } else {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}
