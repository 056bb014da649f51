#pragma once
// "MIDI Manager": the unit's MIDI map. It has no port; MIDI reaches it as
// byte streams on parameters 0 and 1 (from the TCP MIDI connections, the
// scene MIDI string and anything else linked there) and its reports leave
// on parameter 0. Parameter 2 is the current scene number (UWORD), linked
// both ways with parameter 0 of "Unit Scene Manager".
//
// Channels, from the base channel B (0): B the 64 inputs, B+1 the zones
// (below the configuration's number of zones Z), B+2 the 32 control groups.
//
//   note on n, velocity v      v 0: taken, nothing; else mute := v > 63
//   CC 99 / 98                 NRPN number coarse (the index) / fine
//   CC 6 with fine 0x17        main gain := v (7-bit, see MIDIByteToCCValue)
//   CC 6 with fine 0x20        63 one step down, 127 one step up
//   CC 38 with fine 0x17/0x20  taken, no effect
//   CC 0, v <= 3               bank := v
//   program change p on B      scene bank x 128 + p, up to 500, written to
//                              parameter 2 (the scene manager recalls it)
//   System Exclusive           F0, MANUFACTURER_ID, 50 12, two bytes
//                              (01 00 when sent), channel byte, command,
//                              arguments, F7: 1 query, 2 send level, 3 send
//                              mute, 4 send step, 6 playback, 7 soft
//                              control, 8 source select
//
// Changes are stashed and applied once per tick, so a burst of changes of
// one control reaches the mixer once, with the last value; a query applies
// what is stashed first, so its answer follows the sets sent before it. A
// program change applies what is stashed before it asks for its recall; the
// rest of its stream (and what streams here meanwhile) waits behind the
// recall and is applied as soon as it is let go, in the order played also
// across several recalls, so that a store asked after both captures it.
// Before the scene link is made (the scene manager not registered yet at
// start-up; the link is tried again every half second), a program change
// is held, and what follows it waits, until the link is made.
// The mixers call the Send operations for every change that did not come
// from MIDI (and in answer to the queries); each becomes a MIDI report on
// parameter 0. The gain stashes always hold the last value known on either
// side, so that steps start from the current value.
//
// Threads: the syscall thread only (hooks, ticks, the mixers' reports).

#include "cMIDIManager.h"
#include "cRetriedLink.h"

class cAudioCoreDM;
class cMIDISoftControlManager;
class cMixMixer;
class cMixer;
class cMixerConfigurationBase;
class cPlaybackManager;

class cUnitMIDIManager : public cMIDIManager
{
public:
    // Our System Exclusive manufacturer id: the non-commercial id 7D,
    // followed by two bytes of our own.
    static constexpr UBYTE MANUFACTURER_ID[3] = {0x7D, 0x5A, 0x52};
    static constexpr UBYTE MODEL_ID[2] = {0x50, 0x12};
    static constexpr int SYSEX_HEADER_LENGTH = 10; // F0 to the command byte
    static constexpr UWORD NUMBER_OF_PARAMETERS = 3;
    static constexpr UWORD SCENE_PARAMETER = PARAMETER_BASE + 2;
    static constexpr UWORD HIGHEST_SCENE = 500;
    static constexpr int INPUTS = 64;
    static constexpr int ZONES = 64;
    static constexpr int GROUPS = 32;
    static constexpr UBYTE NRPN_GAIN = 0x17;
    static constexpr UBYTE NRPN_GAIN_STEP = 0x20;

    cUnitMIDIManager(const char* name, cMixer* mixer, cMixMixer* mixMixer, cPlaybackManager* playback,
                     cMIDISoftControlManager* softControls, cMixerConfigurationBase& configuration,
                     cAudioCoreDM* audioCore);
    ~cUnitMIDIManager() override;

    // Links parameter 0 of source (the scene manager) with parameter 2,
    // both ways, with sync; made again on ticks while source is missing.
    void CreateAssignments(const char* source);
    // Attaches to the mixer and the zone mix matrix again.
    void SetAsMainMIDIManager();

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;

    bool ProcessNoteOn(UBYTE channel, UBYTE note, UBYTE velocity) override;
    bool ProcessControlChange(UBYTE channel, UBYTE controller, UBYTE value, bool fromStream) override;
    bool ProcessProgramChange(UBYTE program) override;
    bool ProcessSysex() override;
    bool MIDIChannelIsValid(UBYTE status) override;
    void StreamContinued() override { UpdateSettingsFromMIDI(); }
    bool RestsMayGoOn() const override { return mHeldScene < 0; }

    // Reports, from the mixers on the syscall thread.
    void SendInputMute(UBYTE input, bool muted);
    void SendInputMainGain(UBYTE input, UWORD gainWord);
    void SendZoneMute(UBYTE zone, bool muted);
    void SendZoneMainGain(UBYTE zone, UWORD gainWord);
    void SendGroupMute(UBYTE group, bool muted);
    void SendGroupGain(UBYTE group, UWORD gainWord);
    void SendInputSendMute(UBYTE input, UBYTE zone, bool muted);
    void SendInputSendGain(UBYTE input, UBYTE zone, UWORD gainWord);
    void SendMixSendMute(UBYTE sourceZone, UBYTE destinationZone, bool muted);
    void SendMixSendGain(UBYTE sourceZone, UBYTE destinationZone, UWORD gainWord);

    // Stash synchronisation: store the value, send nothing, leave the
    // pending flags alone.
    void SyncInputMainGain(UBYTE input, UWORD gainWord);
    void SyncZoneMainGain(UBYTE zone, UWORD gainWord);
    void SyncGroupGain(UBYTE group, UWORD gainWord);
    void SyncInputSendGain(UBYTE input, UBYTE zone, UWORD gainWord);
    void SyncMixSendGain(UBYTE sourceZone, UBYTE destinationZone, UWORD gainWord);

    // A zone source selector's new source (0-19), its colour and its name
    // (at most 16 characters are sent).
    void NewSource(UBYTE selector, UBYTE source, UBYTE colour, const char* name);

    // The NRPN entry points; channel is the MIDI channel, index the coarse
    // NRPN number. Each answers whether it took the value.
    bool MainGainMSB(UBYTE value, UBYTE channel, UBYTE index);
    bool IncrementMainGainMSB(UBYTE value, UBYTE channel, UBYTE index);
    bool MainGainLSB(UBYTE value, UBYTE channel, UBYTE index);
    bool IncrementMainGainLSB(UBYTE value, UBYTE channel, UBYTE index);
    bool NewParameterValueMSB(UBYTE value, UBYTE parameter, UBYTE channel, UBYTE index);
    bool NewParameterValueLSB(UBYTE value, UBYTE parameter, UBYTE channel, UBYTE index);
    // Asks the mixer for a main gain; the answer is the ordinary report.
    bool GetMainGain(UBYTE channel, UBYTE index);

    // Value conversions between 7-bit MIDI values and gain words (GAIN +
    // 0x8000, 0 off).
    static UWORD MIDIByteToCCValue(UBYTE value);
    static UBYTE CCValueToMIDIByte(UWORD word);
    static bool MIDIByteToBool(UBYTE value) { return value > 63; }
    static UBYTE BoolToMIDIByte(bool muted) { return muted ? 127 : 63; }

    UBYTE GetCurrentBank() const { return mCurrentBank; }

private:
    enum eArea { INPUT_AREA = 0, ZONE_AREA = 1, GROUP_AREA = 2, NO_AREA = 3 };

    // The area a MIDI channel addresses.
    eArea Area(UBYTE channel) const;
    // True when index addresses a control of the area.
    bool IsValidIndex(eArea area, int index) const;
    int NumberOfZones() const;
    // The left channel of a stereo pair for a right-half index.
    int FoldInput(int input) const;
    int FoldZone(int zone) const;
    static bool Step(UBYTE& stash, UBYTE value);

    void CurrentSceneNumber(const cTBNetMessage& message);
    void AskForScene(UWORD scene);
    // Once the scene link is made, the scene held until then is asked for
    // and what waited behind it goes on.
    void AskForHeldScene();
    void UpdateSettingsFromMIDI();
    // Applies the stashed changes now, so that a query answers after them.
    void ApplyBeforeQuery();
    void Report(const UBYTE* data, UWORD length);
    // Fills the System Exclusive head; returns the next offset.
    static int SysexHead(UBYTE* out);

    // The System Exclusive commands on the argument bytes (arguments[0] is
    // the first byte after the command, count how many there are).
    bool GetValue(eArea area, const UBYTE* arguments, int count);
    bool GetSysex(eArea area, const UBYTE* arguments, int count);
    bool SetSendLevel(eArea area, const UBYTE* arguments, int count);
    bool SetSendMute(eArea area, const UBYTE* arguments, int count);
    bool SetSendLevelIncDec(eArea area, const UBYTE* arguments, int count);
    bool TrackPlayback(const UBYTE* arguments, int count);
    bool SoftControl(const UBYTE* arguments, int count);
    bool SourceSelect(const UBYTE* arguments, int count);

    cMixerConfigurationBase& mConfiguration;
    cMixer* mMixer;
    cMixMixer* mMixMixer;
    cPlaybackManager* mPlayback;
    cMIDISoftControlManager* mSoftControls;
    cAudioCoreDM* mAudioCore;

    UBYTE mPortNRPNFine = 0;
    UBYTE mPortNRPNCoarse = 0;
    UBYTE mStreamNRPNFine = 0;
    UBYTE mStreamNRPNCoarse = 0;
    bool mChangePending = false;
    UBYTE mInputMute[INPUTS] = {};
    UBYTE mInputMutePending[INPUTS] = {};
    UBYTE mInputGain[INPUTS] = {};
    UBYTE mInputGainPending[INPUTS] = {};
    UBYTE mZoneMute[ZONES] = {};
    UBYTE mZoneMutePending[ZONES] = {};
    UBYTE mZoneGain[ZONES] = {};
    UBYTE mZoneGainPending[ZONES] = {};
    UBYTE mGroupMute[GROUPS] = {};
    UBYTE mGroupMutePending[GROUPS] = {};
    UBYTE mGroupGain[GROUPS] = {};
    UBYTE mGroupGainPending[GROUPS] = {};
    UBYTE mInputSendMute[INPUTS][ZONES] = {};
    UBYTE mInputSendMutePending[INPUTS][ZONES] = {};
    UBYTE mInputSendGain[INPUTS][ZONES] = {};
    UBYTE mInputSendGainPending[INPUTS][ZONES] = {};
    UBYTE mMixSendMute[ZONES][ZONES] = {};
    UBYTE mMixSendMutePending[ZONES][ZONES] = {};
    UBYTE mMixSendGain[ZONES][ZONES] = {};
    UBYTE mMixSendGainPending[ZONES][ZONES] = {};
    UBYTE mCurrentBank = 0;
    cRetriedLink mSceneLink;
    // A program change taken before the scene link was made (-1 none): the
    // scene manager is asked once the link is made, and what came after it
    // waits until then. Told once per run of held changes.
    int mHeldScene = -1;
    bool mHeldSceneTold = false;
};
