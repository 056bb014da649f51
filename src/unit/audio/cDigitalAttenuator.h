#pragma once
// An input channel's digital attenuator: input trim, polarity invert and
// the channel's input mute, applied as one coefficient of the input
// processor. It can follow its mic preamp's gain changes in reverse (gain
// tracking): method 256 carries the preamp's SWORD gain delta.
//
// Parameters: 0x1000 trim (GAIN word), 0x1001 phase invert (UBYTE, non-zero
// on), 0x1002 mute (UBYTE bool), 0x1003 gain tracking (UBYTE bool).
// Status blob (methods 10, 11, 14, 15), 7 bytes: version 1, SWORD trim,
// phase, mute, two spare bytes. Gain tracking is not in the blob.
// Storage claims: begin sentinel (2), trim (2), phase (1), mute (1), gain
// tracking (1), end sentinel (2).
// Syscall thread only; the coefficient goes through the FDSP driver.

#include "cAudioDriver.h"
#include "cNetObject.h"

class cDigitalAttenuatorDriver;
class cFPGAAudioProc;
class cNonVolatileStorageManager;

class cDigitalAttenuator : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 21555;
    static constexpr UWORD SENTINEL_END = 4386;
    static constexpr int STATUS_LENGTH = 7;
    static constexpr UWORD PARAMETER_TRIM = 0x1000;
    static constexpr UWORD PARAMETER_PHASE = 0x1001;
    static constexpr UWORD PARAMETER_MUTE = 0x1002;
    static constexpr UWORD PARAMETER_TRACKING = 0x1003;
    // The preamp gain delta that gain tracking follows.
    static constexpr UWORD METHOD_GAIN_TRACKING_DELTA = 256;
    // The trim that gain tracking may reach, ±24 dB.
    static constexpr SWORD TRACKING_LIMIT = 6144;

    cDigitalAttenuator(const char* name, cDigitalAttenuatorDriver* driver, cNonVolatileStorageManager& storage,
                       bool forceDefaults);
    ~cDigitalAttenuator() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    // Defaults with gain tracking off, applied and informed (a pair becoming
    // stereo).
    void Reset();
    void Refresh();
    void InformObjectsOfNewSettings();
    void SetRecallFilter(bool safe) { mSafe = safe; }

    SWORD GetTrim() const { return *mTrim; }
    SWORD GetRunningTrim() const { return mRunningTrim; }
    bool GetPhase() const { return *mPhase != 0; }
    bool GetMute() const { return *mMute != 0; }
    bool GetGainTracking() const { return *mGainTracking != 0; }

private:
    void LoadDefaults();
    void NewPreAmpCompensationDelta(SWORD delta);
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);
    void InformWord(UWORD parameter, UWORD value);
    void InformByte(UWORD parameter, UBYTE value);

    cDigitalAttenuatorDriver* mDriver;
    UWORD* mSentinelBeginning;
    SWORD* mTrim;
    UBYTE* mPhase;
    UBYTE* mMute;
    UBYTE* mGainTracking;
    UWORD* mSentinelEnd;
    SWORD mRunningTrim = 0;
    bool mSafe = false;
    bool mSceneTracking = false;
    bool mChanged = false;
    cTBNetMessage mMessage;
};

class cDigitalAttenuatorDriver : public cAudioDriver
{
public:
    // Trims within ±0.2 dB are written as 0 dB.
    static constexpr SWORD SNAP_TO_ZERO = 51;

    cDigitalAttenuatorDriver(const char* name, cNonVolatileStorageManager& storage, cFPGAAudioProc* processor,
                             UWORD coefficientAddress, bool forceDefaults);
    ~cDigitalAttenuatorDriver() override;

    // The coefficient word of a trim and polarity as written.
    static ULONG CoefficientWord(SWORD trim, bool invert);
    void ChangeDatt(SWORD trim, bool invert);
    void Reset();
    void SetRecallFilter(bool safe);
    cDigitalAttenuator* GetAttenuator() const { return mAttenuator; }

private:
    cFPGAAudioProc* mProcessor;
    UWORD mCoefficientAddress;
    cDigitalAttenuator* mAttenuator = nullptr;
};
