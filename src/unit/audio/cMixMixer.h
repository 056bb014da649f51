#pragma once
// "Mix Mixer": the zone-to-zone matrix. Each zone's output is sent into any
// zone mix at its own level, mute, on flag and crossfade time, and feeds the
// mixes carrying its crossover ways at 0 dB - the only feed those mixes
// have. Final gains go to the FPGA mixer through the owning cMixMixerDriver.
//
// A send is (from, to): from the source zone (row), to the destination mix
// (column), index from x 64 + to.
//   0x1000+x final gain (read-only)  0x2000+x send level  0x3000+x time
//   0x4000+x send mute  0x5000+x send on
// Levels travel as GAIN words, times as raw tick counts, flags as one byte.
//
// Status blob (methods 10, 11, 14), 24577 bytes, big-endian: version 1,
// then per from and within it per to: SWORD current level (raw), UWORD
// time, UBYTE mute, UBYTE on.
//
// Storage claims: begin sentinel 0xBAB1 (2); per row its 64 levels (512),
// 64 mutes, 64 on flags; end sentinel 0xD1B1 (2). The rows are changed in
// place.
//
// Everything runs on the dispatch thread; no lock of its own.

#include "cMixerConfiguration.h"
#include "cNetObject.h"
#include "processing/sGainXFade.h"

class cMixMixerDriver;
class cNonVolatileStorageManager;
class cUnitMIDIManager;
class cUnitSceneSafesOrRecallFilter;

class cMixMixer : public cNetObject
{
public:
    static constexpr int ZONES = 64;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 20480;
    static constexpr int RECORD_LENGTH = 6;
    static constexpr int STATUS_LENGTH = 1 + ZONES * ZONES * RECORD_LENGTH; // 24577
    static constexpr UWORD BEGIN_SENTINEL = 0xBAB1;
    static constexpr UWORD END_SENTINEL = 0xD1B1;
    static constexpr int STEREO_TO_MONO_CUT = 1536; // 6 dB
    static constexpr UBYTE TICKS_PER_STEP = 4;

    cMixMixer(cMixMixerDriver* driver, cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration);
    ~cMixMixer() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void ZoneStereoChanged(UBYTE pair);
    void MixerConfigurationChanged();
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter* filters) { mRecallFilters = filters; }
    void SetUnitMIDIManager(cUnitMIDIManager* manager);
    void SyncMIDIStashes();

    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message, bool all);

    // MIDI hooks: a pair's right half maps to its left; applied as the
    // parameter write and informed, not sent back to MIDI.
    void MIDISetZoneSendGain(UBYTE from, UBYTE to, UWORD gain);
    void MIDISetZoneSendMute(UBYTE from, UBYTE to, bool mute);
    void MIDIGetZoneSendGain(UBYTE from, UBYTE to);
    void MIDIGetZoneSendMute(UBYTE from, UBYTE to);

    GAIN GetRawGain(int from, int to) const { return mRawGains[from & 63][to & 63]; }
    const sGainXFade& GetSendGain(int from, int to) const { return mSendGain[from & 63][to & 63]; }
    UBYTE GetXOverChannelNumberBase(int zone) const { return mXOverChannelNumberBases[zone & 63]; }
    bool IsFading() const { return mFading; }

private:
    void CalculateZoneXOverChannelNumberBases();
    GAIN CalculateGain(int from, int to) const;
    GAIN CalculateZoneToZoneGain(int from, int to) const;
    GAIN CalculateXOverGains(int from, int to) const;
    void SetRawGain(int from, int to, GAIN gain);
    void UpdateFinalGain(int from, int to) { SetRawGain(from, to, CalculateGain(from, to)); }
    void CalculateAllGains();

    bool IsZone(int x) const { return x < mConfiguration.GetNumberOfZones(); }
    bool ZoneLeft(int x) const { return IsZone(x) && mConfiguration.IsZoneLeftHalf(x); }
    bool ZoneRight(int x) const { return IsZone(x) && mConfiguration.IsZoneRightHalf(x); }
    bool ZoneStereo(int x) const { return IsZone(x) && mConfiguration.IsZoneStereo(x); }
    // The send and its partners; returns how many (1-4).
    int Partners(int from, int to, int (*out)[2]) const;

    // Parameter writes shared with the MIDI hooks; false when a right half
    // was addressed and the write ignored.
    bool ApplySendLevel(int from, int to, GAIN gain);
    bool ApplySendMute(int from, int to, bool mute);
    bool ApplySendOn(int from, int to, bool on);
    bool ApplySendTime(int from, int to, UWORD time);
    // Applies change(from, to) to the send and each of its stereo partners;
    // the partners, not the send itself (its writer needs no echo), are
    // informed under informBase.
    template <typename tChange>
    bool ApplyToPartners(int from, int to, UWORD informBase, tChange change);

    // Fills mMessage with the value of a parameter; false outside the map.
    bool BuildValue(UWORD method);
    void InformValue(UWORD method);

    cTBNetMessage mMessage;
    cMixMixerDriver* mDriver;
    cMixerConfigurationBase& mConfiguration;
    UWORD* mBeginSentinel;
    sGainXFade* mSendGain[ZONES];
    UBYTE* mSendMute[ZONES];
    UBYTE* mSendOn[ZONES];
    UWORD* mEndSentinel;
    GAIN mRawGains[ZONES][ZONES];
    UBYTE mXOverChannelNumberBases[ZONES];
    bool mFading = false;
    UBYTE mTickDivider = TICKS_PER_STEP;
    cUnitMIDIManager* mUnitMIDIManager = nullptr;
    const cUnitSceneSafesOrRecallFilter* mRecallFilters = nullptr;
};
