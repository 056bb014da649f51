#pragma once
// "Mixer Configuration": the unit's mix structure in non-volatile storage,
// served on parameter 4096 as a 98-byte message and on 4097-4128 as the 32
// input stereo-pair flags.
//
// Message 4096: byte 0 zones, 1-64 crossover ways of zones 0-63, 65-96 zone
// pair flags 0-31, 97 settings-stored flag. Received with 97 = 1 the new
// structure is adopted at once; with 97 = 0 a change of zones or ways first
// lets the unit root capture the current settings (MixerConfigAboutToChange)
// and is committed when the root calls CurrentSettingsStored. A change of
// zone pair flags alone is applied at once. Messages that do not fit the 64
// mixes are refused whole.
//
// An input pair flag written asks the root for a rebuild (intermediates
// made again and their links queued in the system builder), which runs
// only once the links of that pair's previous rebuild have left the
// builder's queue. Flags written meanwhile are merged: when the tick finds
// the builder past them, the pair, if its last written flag differs from
// the one in force, is rebuilt once, to that last flag. So a peer writing a
// pair's flag without pause costs the unit one rebuild of it at a time, not
// a queue of them, while writes to other pairs (a configuration restored
// pair by pair) are rebuilt at once as before. Subscribers are told the
// flag in force, and a new one reads it: a write rebuilt at once is
// informed to the others at once, a merged one to all when its rebuild
// runs, so that nobody told a pairing seeks objects the unit has not made
// yet. The stored flag is the one in force. Zone pair flags changed alone
// by message 4096 are merged the same way, per pair: the message informed
// (and read by a new subscriber) carries the zone pair flags in force, and
// a message with a merged pair is informed when the pair's rebuild runs.
//
// Storage claims, in order: begin sentinel 0x1F11 (2), zones (1), input
// pair flags (32), zone pair flags (32), ways (64), end sentinel 0x77AE (2).
// Runs on the dispatch thread.

#include "cMixerConfiguration.h"
#include "cNetObject.h"

class cNonVolatileStorageManager;

// What the configuration reports to the unit root.
class cMixerConfigurationRelay
{
public:
    virtual ~cMixerConfigurationRelay();
    // Capture the current settings, then call CurrentSettingsStored(false).
    virtual void MixerConfigAboutToChange() = 0;
    // Tear down the mix side, then call the configuration's CurrentSettingsStored(flag).
    virtual void CurrentSettingsStored(bool flag) = 0;
    // Rebuild the mix side; with flag false recall the captured settings.
    virtual void MixerConfigChanged(bool flag) = 0;
    virtual void InputStereoChanged(UBYTE pair) = 0;
    virtual void ZoneStereoChanged(UBYTE pair) = 0;
};

class cMixerConfigurationNonVolatile : public cMixerConfigurationBase, public cNetObject
{
public:
    static constexpr int NUMBER_OF_PARAMETERS = 33;
    static constexpr int MESSAGE_LENGTH = 98;
    static constexpr UWORD CONFIGURATION_METHOD = PARAMETER_BASE;
    static constexpr UWORD FIRST_INPUT_PAIR_METHOD = PARAMETER_BASE + 1;
    static constexpr UWORD BEGIN_SENTINEL = 0x1F11;
    static constexpr UWORD END_SENTINEL = 0x77AE;
    static constexpr UBYTE DEFAULT_ZONES = 52;

    // relay may be null: changes are then committed at once.
    cMixerConfigurationNonVolatile(cNonVolatileStorageManager& storage, cMixerConfigurationRelay* relay);
    ~cMixerConfigurationNonVolatile() override;

    void SetRelay(cMixerConfigurationRelay* relay) { mRelay = relay; }

    void EntrypointMessage(cTBNetMessage& message) override;
    // Rebuilds each pair whose written flag waits, once the builder has
    // worked its previous rebuild's links; idle when none waits.
    void ActionTick() override;
    // The flag last written for the pair (the one in force once its
    // rebuild has run).
    bool GetWrittenInputStereoPair(UBYTE pair) const { return mWrittenInputStereoPairs[pair & 31]; }
    // Whether a written input or zone pair flag waits for its rebuild.
    bool IsStereoRebuildWaiting() const;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    // Commits the pending configuration, tells the root, informs byte 97 = flag.
    void CurrentSettingsStored(bool flag);
    void InformOfNewNumberOfZonesZoneStereoPairsAndXOverWays(bool flag);
    // Drops the change waiting for the current settings and informs the
    // configuration as it stands, so that subscribers waiting for the
    // change see it end.
    void AbandonPendingChange();
    // Stores a differing flag and tells the root; informs nobody.
    void SetInputStereoPair(UBYTE pair, bool stereo);
    // 52 zones, all mono, no crossovers.
    void Reset();

private:
    void SetNumberOfZonesZoneStereoPairsAndXOverWays(const cTBNetMessage& message);
    void BuildConfigurationMessage(bool flag);
    // The one-byte message of an input pair's flag in force.
    void BuildInputPairMessage(UBYTE pair);
    // The pair's flag in force := the written one, then the root rebuilds.
    void ApplyInputStereoPair(UBYTE pair);
    void ApplyZoneStereoPair(UBYTE pair);
    // Rebuild slots: input pair p is p, zone pair p is NUMBER_OF_PAIRS + p.
    // Notes the builder's count once a rebuild queued its links; whether
    // those links are still in the builder's queue.
    void NoteRebuild(int slot);
    bool RebuildLinksQueued(int slot) const;
    // A change of zones or crossover ways waits for the root.
    bool IsStructuralChangePending() const;

    cMixerConfigurationRelay* mRelay;
    UWORD* mBeginSentinel;
    UWORD* mEndSentinel;
    // The change waiting for the current settings to be stored.
    UBYTE mPendingNumberOfZones = 0;
    UBYTE mPendingXOverWays[NUMBER_OF_MIXES] = {};
    bool mPendingZoneStereoPairs[NUMBER_OF_PAIRS] = {};
    cTBNetMessage mMessage;
    // The input pair flags as last written (RAM); mInputStereoPairs holds
    // those in force.
    bool mWrittenInputStereoPairs[NUMBER_OF_PAIRS] = {};
    // Per pair, the builder's requested count after its last rebuild
    // queued its links; valid while mRebuildQueued.
    ULONG mRebuildLinksTicket[2 * NUMBER_OF_PAIRS] = {};
    bool mRebuildQueued[2 * NUMBER_OF_PAIRS] = {};
};
