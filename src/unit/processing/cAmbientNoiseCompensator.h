#pragma once
// A zone's ambient noise compensator. In programme gaps - the zone's
// post-limiter level at or below the gap threshold for more than the gap
// time - it moves the zone's main gain one rate step per meter message
// towards the ambient level - reference, kept between the minimum and the
// maximum gain. The gain goes out as parameter 4105, linked to the zone's
// main gain on "Mixer"; the meters come from "Metering Repeater". The
// right zone of a stereo pair is disabled: settings kept, no links.
//
// Persistent block, in claim order: begin sentinel (UWORD), ambient meter
// type (32-bit), ambient channel (UBYTE), reference (SWORD), gap threshold
// (SWORD), gap time (UBYTE), minimum and maximum gain (UWORD GAIN words),
// rate step (SWORD, never below 1), on (UBYTE), end sentinel (UWORD).
//
// Status blob, 16 bytes, big-endian: version 1, meter type, channel,
// reference, threshold, gap time (UWORD; the low byte is kept), minimum,
// maximum, rate step, on. Syscall thread only.

#include "cNetObject.h"

class cNonVolatileStorageManager;

class cAmbientNoiseCompensator : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 41411;
    static constexpr UWORD SENTINEL_END = 45989;
    static constexpr UBYTE ANC_VERSION1 = 1;
    static constexpr int STATUS_SIZE = 16;
    static constexpr UBYTE MAX_CHANNEL = 63;
    // Thresholds and the gain differential travel 18 dB above what is stored.
    static constexpr SLONG METER_OFFSET = 4608;

    cAmbientNoiseCompensator(const char* name, cNonVolatileStorageManager& storage, UBYTE zone, bool disabled);
    ~cAmbientNoiseCompensator() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    void SetDisabled(bool disabled);
    void SetSceneSafe(bool safe) { mSceneSafe = safe; }
    void InformObjectsOfNewSettings();

    // Rate step of a "Rate" GAIN (gain per second / 50), at least 1.
    static SWORD RateStepFromGain(GAIN rate);

    bool IsOn() const { return *mOn != 0; }
    bool IsDisabled() const { return mDisabled; }
    bool IsSampling() const { return mSampling; }
    UWORD GetCurrentGain() const { return mCurrentGain; }
    SWORD GetRateStep() const { return *mRateStep; }
    SWORD GetReference() const { return *mReference; }
    SWORD GetGapThreshold() const { return *mGapThreshold; }
    UBYTE GetGapTime() const { return *mGapTime; }
    UBYTE GetAmbientChannel() const { return *mAmbientChannel; }

private:
    void LoadDefaults();
    void QueueMeteringLinks(bool remove);
    void QueueGainLink(bool remove);
    void QueueAllLinks(bool remove);
    void ProgramGapMeter(SWORD level);
    void SetStatus(const cTBNetMessage& message);
    void GetStatus(const cTBNetMessage& request);
    bool Linked() const { return IsOn() && !mDisabled; }
    // The wire value of a parameter 4096-4104 or 4108; false for others.
    bool WireValue(UWORD method, UWORD& value, bool& word) const;
    void InformSetting(UWORD method);

    UBYTE mZone;
    bool mDisabled;
    UWORD* mBeginSentinel;
    ULONG* mAmbientType;
    UBYTE* mAmbientChannel;
    SWORD* mReference;
    SWORD* mGapThreshold;
    UBYTE* mGapTime;
    UWORD* mMinimumGain;
    UWORD* mMaximumGain;
    SWORD* mRateStep;
    UBYTE* mOn;
    UWORD* mEndSentinel;
    bool mSampling = false;
    UBYTE mGapCounter = 0;
    UWORD mCurrentGain = 0;
    SWORD mAmbientLevel = GAIN_OFF;
    bool mSceneSafe = false;
    cTBNetMessage mMessage;
};
