#pragma once
// Stand-in for the unit's MIDI map: records every send and sync call so that
// the mixers' MIDI forwarding can be checked. Sends nothing anywhere.

#include "TBNetTypes.h"

#include <string>
#include <vector>

class cMixer;
class cMixMixer;
class cPlaybackManager;
class cMIDISoftControlManager;
class cMixerConfigurationBase;
class cAudioCoreDM;

class cUnitMIDIManager
{
public:
    struct sCall {
        std::string mOperation; // the operation's name, e.g. "SendInputMainGain"
        int mFirst;             // input, zone or group
        int mSecond;            // destination zone, or -1
        UWORD mValue;           // level word or flag
        bool operator==(const sCall& o) const
        {
            return mOperation == o.mOperation && mFirst == o.mFirst && mSecond == o.mSecond
                   && mValue == o.mValue;
        }
    };

    cUnitMIDIManager(const char* name, cMixer* mixer, cMixMixer* mixMixer, cPlaybackManager* playback,
                     cMIDISoftControlManager* softControls, cMixerConfigurationBase& configuration,
                     cAudioCoreDM* audioCore);
    virtual ~cUnitMIDIManager();

    void SendInputMainGain(UBYTE input, UWORD gain) { Record("SendInputMainGain", input, -1, gain); }
    void SendInputMute(UBYTE input, bool mute) { Record("SendInputMute", input, -1, mute); }
    void SendZoneMainGain(UBYTE zone, UWORD gain) { Record("SendZoneMainGain", zone, -1, gain); }
    void SendZoneMute(UBYTE zone, bool mute) { Record("SendZoneMute", zone, -1, mute); }
    void SendGroupGain(UBYTE group, UWORD gain) { Record("SendGroupGain", group, -1, gain); }
    void SendGroupMute(UBYTE group, bool mute) { Record("SendGroupMute", group, -1, mute); }
    void SendInputSendGain(UBYTE input, UBYTE zone, UWORD gain) { Record("SendInputSendGain", input, zone, gain); }
    void SendInputSendMute(UBYTE input, UBYTE zone, bool mute) { Record("SendInputSendMute", input, zone, mute); }
    void SendMixSendGain(UBYTE from, UBYTE to, UWORD gain) { Record("SendMixSendGain", from, to, gain); }
    void SendMixSendMute(UBYTE from, UBYTE to, bool mute) { Record("SendMixSendMute", from, to, mute); }

    void SyncInputMainGain(UBYTE input, UWORD gain) { Record("SyncInputMainGain", input, -1, gain); }
    void SyncZoneMainGain(UBYTE zone, UWORD gain) { Record("SyncZoneMainGain", zone, -1, gain); }
    void SyncInputSendGain(UBYTE input, UBYTE zone, UWORD gain) { Record("SyncInputSendGain", input, zone, gain); }
    void SyncGroupGain(UBYTE group, UWORD gain) { Record("SyncGroupGain", group, -1, gain); }
    void SyncMixSendGain(UBYTE from, UBYTE to, UWORD gain) { Record("SyncMixSendGain", from, to, gain); }

    // A source selector's choice; the name goes to mNames, the colour index
    // is the value.
    void NewSource(UBYTE zone, UBYTE source, UBYTE colour, const char* name)
    {
        Record("NewSource", zone, source, colour);
        mNames.push_back(name ? name : "");
    }

    // Attaches to the matrix mixer and the mix mixer; the stand-in keeps
    // them and is attached by the audio core.
    void SetAsMainMIDIManager();
    cMixer* GetMixer() const { return mMixer; }
    cMixMixer* GetMixMixer() const { return mMixMixer; }
    bool IsMainMIDIManager() const { return mMain; }

    std::vector<sCall> mCalls;
    std::vector<std::string> mNames;

private:
    cMixer* mMixer = nullptr;
    cMixMixer* mMixMixer = nullptr;
    bool mMain = false;

    void Record(const char* operation, int first, int second, UWORD value)
    {
        mCalls.push_back({operation, first, second, value});
    }
};
