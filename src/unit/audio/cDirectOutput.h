#pragma once
// An input channel's direct output: the channel's signal at the shared
// source point, scaled by a trim that may follow the channel's fader, its
// mute, or its total main gain and mute from "Mixer".
//
// Parameters: 0x1000 source point (UBYTE), 0x1001 trim (GAIN word),
// 0x1002 follow fader, 0x1003 follow mute, 0x1004 follow all (UBYTE bool),
// 0x1005 total main gain (GAIN word, from "Mixer" 0x70C0 + n); method 256
// fader (GAIN word, from 0x7000 + n), method 257 mute (UBYTE, from
// 0x7080 + n); n is the channel, the left one of a stereo pair.
// Status blob (10, 11, 14): version 1, SWORD trim.
// Storage claims: begin sentinel (2), trim (2), end sentinel (2).
// The output stays silent until the first follow-mute value arrives.
// Syscall thread only.
//
// "Global Direct Outputs" holds the source point and the three follow
// options for all 64 channels and is linked (with sync) to every direct
// output. Status blob: version 1, source point, follow fader, follow mute,
// follow all, one spare byte. Storage claims: begin sentinel (2), source
// point (4), follow mute (1), follow fader (1), follow all (1), end
// sentinel (2).

#include "cAudioDriver.h"
#include "cFPGAInputProc.h"
#include "cNetObject.h"

class cDirectOutputDriver;
class cNonVolatileStorageManager;

class cDirectOutput : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 55709;
    static constexpr UWORD SENTINEL_END = 47685;
    static constexpr int STATUS_LENGTH = 3;
    static constexpr UWORD PARAMETER_SOURCE = 0x1000;
    static constexpr UWORD PARAMETER_TRIM = 0x1001;
    static constexpr UWORD PARAMETER_FOLLOW_FADER = 0x1002;
    static constexpr UWORD PARAMETER_FOLLOW_MUTE = 0x1003;
    static constexpr UWORD PARAMETER_FOLLOW_ALL = 0x1004;
    static constexpr UWORD PARAMETER_TOTAL_GAIN = 0x1005;
    static constexpr UWORD METHOD_FADER = 256;
    static constexpr UWORD METHOD_MUTE = 257;

    cDirectOutput(const char* name, cDirectOutputDriver* driver, UBYTE channel, bool stereo,
                  cNonVolatileStorageManager& storage);
    ~cDirectOutput() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void Reset();
    void SetStereo(bool stereo);
    void CreateAssignments(bool remove);
    void UpdateDriverTrim();
    void SetRecallFilter(bool safe) { mSafe = safe; }

    // The trim as written: follow options applied, off at -32767 or below.
    SWORD EffectiveTrim() const;
    SWORD GetTrim() const { return *mTrim; }
    bool IsInitialised() const { return mInitialised; }

private:
    void SetStatus(const cTBNetMessage& message);
    void InformTrim();

    cDirectOutputDriver* mDriver;
    UWORD* mSentinelBeginning;
    SWORD* mTrim;
    UWORD* mSentinelEnd;
    UBYTE mSourcePoint = 0;
    UBYTE mChannel;
    bool mStereo;
    bool mFollowFader = false;
    bool mFollowMute = false;
    bool mMuted = true;
    SWORD mFaderGain = GAIN_OFF;
    bool mFollowAll = false;
    SWORD mTotalGain = GAIN_OFF;
    bool mInitialised = false;
    bool mSafe = false;
    cTBNetMessage mMessage;
};

class cDirectOutputDriver : public cAudioDriver
{
public:
    cDirectOutputDriver(const char* name, UBYTE channel, bool stereo, cNonVolatileStorageManager& storage,
                        cFPGAInputProc* processor, UWORD trimAddress);
    ~cDirectOutputDriver() override;

    static ULONG CoefficientWord(SWORD gain);
    void SetTrim(SWORD gain);
    void SetSource(eInputChannelSourcePoint point);
    void Reset();
    void SetRecallFilter(bool safe);
    void SetStereo(bool stereo);
    cDirectOutput* GetDirectOutput() const { return mDirectOutput; }

private:
    cFPGAInputProc* mProcessor;
    UWORD mTrimAddress;
    cDirectOutput* mDirectOutput = nullptr;
};

class cDirectOutputGlobal : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 38956;
    static constexpr UWORD SENTINEL_END = 47655;
    static constexpr int STATUS_LENGTH = 6;
    static constexpr ULONG DEFAULT_SOURCE_POINT = 2; // "Post Gate"

    explicit cDirectOutputGlobal(cNonVolatileStorageManager& storage);
    ~cDirectOutputGlobal() override;

    void CreateAssignments();
    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);

    UBYTE GetSourcePoint() const { return UBYTE(*mSourcePoint); }

private:
    UBYTE Value(int index) const;
    void SetValue(int index, UBYTE value);
    void Inform(UWORD parameter, UBYTE value);

    UWORD* mSentinelBeginning;
    ULONG* mSourcePoint;
    UBYTE* mFollowMute;
    UBYTE* mFollowFader;
    UBYTE* mFollowAll;
    UWORD* mSentinelEnd;
    bool mSafe = false;
    cTBNetMessage mMessage;
};
