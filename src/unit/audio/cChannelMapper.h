#pragma once
// "Channel Mapper": the user's patching and the FPGA router image it drives.
//
// The router walks a fixed sequence of destination slots (ports and channels
// of the FPGA blocks); each slot takes one source signal scaled by one of 538
// coefficients, or is silenced. The mapper keeps the whole image in memory -
// the sequence, one channel-map entry per slot, the coefficient table - and
// cChannelMapperUSBDriver copies whatever is dirty into the FPGA.
//
// Nine patch tables of sAudioSource say what feeds every patchable
// destination; they live in non-volatile storage and are changed in place.
// Parameters 4096-4104 each carry one whole table, 3 bytes an entry (UBYTE
// type, UWORD number big-endian). Status blob (methods 10, 11, 14): version
// 1 and the nine tables in parameter order, 2353 bytes.
//
// Gain tracking: while an input channel is fed by an analogue input (local,
// Tandem or Port B), the mapper keeps a link from that input's gain delta
// (parameter 0x1005) to the method 256 of the channel's digital attenuator,
// moved or removed whenever the input-source table changes. The links are
// not stored; the constructor makes them from the stored table. A link
// whose ends do not exist is traced and dropped rather than sought for
// ever, so an absent expander cannot hold up the system builder's queue.
//
// Link work follows the tables, merged: a table applies to the router at
// once (and is stored and informed as received), while the links it moves
// - gain tracking for the input sources, the zero-dB mic-pre links for the
// insert returns - are queued at the end of the message, or, while the
// links that kind last queued are still in the system builder's queue,
// later, from the tick that finds them gone. The gain-tracking links are
// then made to match the input-source table as it stands, and the zero-dB
// links go to the insert returns patched at that time. A peer writing
// tables without pause so costs the builder one table's links of each kind
// at a time, not a queue of them, whatever the rate of its writes.
//
// Storage claims, in order: begin sentinel 0x3842 (2), the nine tables (8
// bytes an entry), end sentinel 0xA78A (2); "Output Socket Polarity" claims
// its own blocks right after.
//
// Threads and locks: messages and calls from other unit objects run on the
// syscall thread; the patch tables are touched only there. The driver reads
// the image on the thread running the USB manager's exchanges. The map mutex
// guards the entries and their dirty flags, the coefficient mutex the
// coefficient table and its flags; the two are never held together.

#include "cNetObject.h"
#include "cOutputPolarity.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "eAudioChannelType.h"
#include "processing/cSideChainSelect.h"
#include "sAudioSource.h"

#include <mutex>

class cMixerConfigurationBase;
class cNonVolatileStorageManager;

// What the audio core learns of the insert patching: whether an insert has
// a return patched.
class cInsertAssignmentListener
{
public:
    virtual ~cInsertAssignmentListener();
    virtual void AssignInputInsert1(UBYTE input, bool assigned) = 0;
    virtual void AssignInputInsert2(UBYTE input, bool assigned) = 0;
    virtual void AssignZoneInsert(UBYTE zone, bool assigned) = 0;
};

namespace RouterStructures {
struct sChannelMap {
    UWORD mCoefficientIndex = 0;
    bool mMute = true;
    bool mInvert = false; // already folded into mCoefficientIndex; never sent
    UBYTE mSourcePort = 0;
    UWORD mSourceChannel = 0;
    bool operator==(const sChannelMap& o) const
    {
        return mCoefficientIndex == o.mCoefficientIndex && mMute == o.mMute && mInvert == o.mInvert
               && mSourcePort == o.mSourcePort && mSourceChannel == o.mSourceChannel;
    }
    bool operator!=(const sChannelMap& o) const { return !(*this == o); }
};
} // namespace RouterStructures

struct sRouterSource {
    UWORD mPortNumber;
    UWORD mStartChannel;
    UWORD mNumberOfElements;
};

struct sSequenceRAMEntry {
    UWORD mPortNumber;
    UWORD mStartChannel;
    UWORD mNumberOfElements;
    UBYTE mStep;
};

class cChannelMapperUSBDriver;

class cChannelMapper : public cNetObject, public cOutputPolarityMapper, public cSideChainSelectRouter
{
    friend class cChannelMapperUSBDriver;

public:
    enum eChannelMapperPorts : UBYTE {
        MIXER_PORT = 0,
        INPUT_PROCESSOR_PORT = 1,
        MIX_PROCESSOR_PORT = 2,
        DELAY_UNIT_PORT = 3,
        SERIAL_IO_PORT = 4,
        UNIT_INPUTS_PORT = 5,
        IO_MODULE_PORT = 6,
        SB_PORT = 9,
        MONITOR_PROCESSOR_PORT = 10,
        UNIT_OUTPUTS_PORT = 13,
        AEC_PORT = 14,
        DEFAULT_PORT = 16
    };
    enum eTable {
        INPUT_SOURCES,
        INSERT_A_RETURNS,
        INSERT_B_RETURNS,
        ZONE_INSERT_RETURNS,
        LOCAL_OUTPUTS,
        IMX6_INPUTS,
        IO_PORT_OUTPUTS,
        TANDEM_OUTPUTS,
        AEC_INPUTS,
        NUMBER_OF_TABLES
    };

    static constexpr UWORD SENTINEL_BEGINNING = 14402;
    static constexpr UWORD SENTINEL_END = 42890;
    static constexpr int MAP_SIZE = 3730;
    static constexpr int NUMBER_OF_COEFFICIENTS = 538;
    static constexpr int SEQUENCE_BLOCKS = 11;
    static constexpr int STATUS_LENGTH = 2353;
    static constexpr ULONG COEFFICIENT_PLUS_ONE = 0x08000000;
    static constexpr ULONG COEFFICIENT_MINUS_ONE = 0xF8000000;
    static const sSequenceRAMEntry mSequenceRAMDefinition[SEQUENCE_BLOCKS];

    // Entries, destination port and first channel of each table.
    static int TableSize(int table);
    static int TableOffset(int table); // in the status blob

    cChannelMapper(cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration,
                   cInsertAssignmentListener* audioCore);
    ~cChannelMapper() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    // Queues the link work that waited for the builder; idle when none waits.
    void ActionTick() override;
    // Whether link work waits for the links queued before it to be worked.
    bool IsLinkWorkWaiting() const;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    // Router image.
    UWORD GetChannelMapIndex(UBYTE port) const;
    void ConfigurePatchBay(const sAudioSource& source, UWORD index, UBYTE offset, bool invert);
    void ConfigurePatchBay(const sAudioSource* sources, int count, UWORD firstIndex, UBYTE offset,
                           const bool* invert = nullptr);
    void SetChannelMap(UWORD index, const RouterStructures::sChannelMap& entry);
    // The zone-output block for a crossover-way source, its number rewritten
    // to the way's mix; the silent block when zone or way does not exist.
    sRouterSource GetSourceForXOver(sAudioSource& source) const;
    void ConfigureFixedRouting();
    void MonitorInputsFromInputProcListens();
    void MonitorInputsFromMixProcListens();
    void MonitorInputsFromSilence();
    // Feeds the key of the gate (compressor false) or compressor of an input
    // or zone channel from an input channel or a zone's pre-limiter output,
    // both halves when the source is a stereo pair. False when refused.
    bool SetSideChainSelect(bool compressor, eAudioChannelType channelType, UBYTE channel,
                            eAudioChannelType sourceType, UBYTE sourceChannel) override;
    void SetUnitInputGain(UBYTE input, GAIN gain);
    void SetSBInputGain(UBYTE input, GAIN gain);
    void SetPortBLariatInputGain(UBYTE input, GAIN gain);

    // Calls from the audio core.
    void SetInsertAssignments();
    void NewMixerConfiguration();
    void InputsStereoed(UBYTE pair);
    void ZonesStereoed(UBYTE pair);
    void SetRecallFilter(const sChannelMapperSceneSafeRecallFilter& filter) { mRecallFilter = filter; }

    // From "Output Socket Polarity". Port B is the I/O port.
    void NewLocalOutputPolarity(UBYTE output, bool inverted) override;
    void NewTandemPolarity(UBYTE output, bool inverted) override;
    void NewPortBPolarity(UBYTE output, bool inverted) override;

    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message, bool ignoreSafes);

    // Read access (tests, the driver takes the locks itself).
    RouterStructures::sChannelMap GetChannelMap(UWORD index) const;
    bool IsEntryDirty(UWORD index) const;
    ULONG GetCoefficient(int index) const;
    UWORD GetSequenceWord(int index) const { return mSequence[index % MAP_SIZE]; }
    const sAudioSource& GetTableEntry(int table, int entry) const { return mTables[table][entry]; }
    const sAudioSource& GetGainTrackingSource(int channel) const { return mGainTrackingSources[channel & 63]; }
    // The object name of an analogue input, or false when source is none.
    static bool GetAnalogueInputName(const sAudioSource& source, char* name, size_t size);
    cOutputPolarity* GetOutputPolarity() const { return mOutputPolarity; }

private:
    // Applies a table from wire records (whole table present); re-resolves
    // each changed entry. True when anything changed.
    bool ApplyTable(int table, const UBYTE* records);
    void ResolveTableEntry(int table, int entry);
    void ResolveTable(int table);
    bool Inverted(int table, int entry) const;
    void InsertFollowUp(int table);
    // Queues the waiting link work of each kind whose previous links have
    // left the builder's queue; asks for a tick while any still waits.
    void QueueWaitingLinks();
    // The zero-dB mic-pre links of every analogue source the insert table
    // patches.
    void LinkInsertMicPres(int table);
    // Link kinds, by the table whose changes queue them: INPUT_SOURCES for
    // gain tracking, the three insert tables for their mic-pre links. Notes
    // the builder's count after a kind queued its links; whether those
    // links are still queued.
    void NoteLinksQueued(int table);
    bool LinksStillQueued(int table) const;
    void AssignInsert(int table, int entry, bool assigned);
    void LinkMicPreToZerodB(const sAudioSource& source, bool remove);
    // Makes, moves or removes the gain-tracking link of an input channel to
    // follow its entry of the input-source table.
    void UpdateGainTrackingLink(int channel);
    void LinkGainTracking(const sAudioSource& source, int channel, bool remove);
    void InformTable(int table);
    void FillTable(int table, cTBNetMessage& message, int offset) const;
    // Stereo rule of one pair; fixes a broken pair. True when fixed.
    bool FixPair(int table, int pair);
    void ValidateInputChannelSourcesForStereoRules();
    void ValidateZoneChannelSourcesForStereoRules();
    void ConfigureDefaultMap();
    void ConfigureMixerInputs();
    void ConfigureMixChannelInputs();
    void ConfigureDelays();
    void SetMonitorInputs(const RouterStructures::sChannelMap& left, const RouterStructures::sChannelMap& right);
    void UpdateEntry(UWORD index, const RouterStructures::sChannelMap& entry);
    void SetInputGainPair(int first, GAIN gain);

    cTBNetMessage mMessage;
    cMixerConfigurationBase& mConfiguration;
    cInsertAssignmentListener* mAudioCore;
    cOutputPolarity* mOutputPolarity = nullptr;
    sChannelMapperSceneSafeRecallFilter mRecallFilter;

    UWORD* mBeginSentinel;
    sAudioSource* mTables[NUMBER_OF_TABLES];
    UWORD* mEndSentinel;
    // The analogue input each channel's attenuator is linked to; NO_SOURCE
    // when none.
    sAudioSource mGainTrackingSources[64];
    // Link work waiting, per kind (see NoteLinksQueued), and per kind the
    // builder's requested count after its last links were queued (valid
    // while mLinksQueued). Syscall thread.
    bool mLinkWorkWaiting[NUMBER_OF_TABLES] = {};
    ULONG mLinksTicket[NUMBER_OF_TABLES] = {};
    bool mLinksQueued[NUMBER_OF_TABLES] = {};

    UWORD mSequence[MAP_SIZE];
    UWORD mPortFirstIndex[DEFAULT_PORT + 1];

    mutable std::recursive_mutex mMapMutex;
    RouterStructures::sChannelMap mChannelMap[MAP_SIZE];
    bool mEntryDirty[MAP_SIZE];
    bool mMapDirty = false;

    mutable std::recursive_mutex mCoefficientMutex;
    ULONG mCoefficients[NUMBER_OF_COEFFICIENTS];
    bool mCoefficientDirty[NUMBER_OF_COEFFICIENTS];
    bool mCoefficientsDirty = false;
};
