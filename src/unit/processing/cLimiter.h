#pragma once
// Zone and crossover-way limiter: threshold, attack, release and bypass in
// storage, four coefficient words of the mix processor, and a front-end
// intermediate that also carries left-hand changes to a stereo partner.
//
// Parameters: 0x1000 threshold (gain word, 0x8000 = 0 dB), 0x1001 attack and
// 0x1002 release (time words), 0x1003 bypass (bool byte).
// Status blob (8 bytes, big-endian): version 1, threshold as signed GAIN,
// attack word, release word, bypassed byte.
// Persistent claims: begin sentinel (2), threshold (2), attack (2),
// release (2), bypassed (1), end sentinel (2).
// Syscall thread only.

#include "cAudioDriver.h"
#include "cNetObject.h"

class cFPGAAudioProc;
class cLimiterDriver;
class cNonVolatileStorageManager;

class cLimiter : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 43852;
    static constexpr UWORD SENTINEL_END = 5695;
    static constexpr UBYTE LIMITER_VERSION1 = 1;
    static constexpr int STATUS_LENGTH = 8;
    static constexpr SWORD DEFAULT_THRESHOLD = 0;
    static constexpr UWORD DEFAULT_ATTACK = 9545;   // about 40 us
    static constexpr UWORD DEFAULT_RELEASE = 27996; // about 50 ms

    cLimiter(const char* name, cLimiterDriver* driver, cNonVolatileStorageManager& storage, bool reset);
    ~cLimiter() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void LoadDefaults();
    void UpdateLimiter();
    void InformObjectsOfNewSettings();
    void SetRecallFilter(bool safe) { mSafe = safe; }

    SWORD GetThreshold() const { return *mThreshold; }
    UWORD GetAttack() const { return *mAttack; }
    UWORD GetRelease() const { return *mRelease; }
    bool IsBypassed() const { return *mBypassed != 0; }

private:
    void SetParameter(cTBNetMessage& message);
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);
    void InformWord(UWORD method, UWORD value);
    void InformByte(UWORD method, UBYTE value);

    cLimiterDriver* mDriver;
    // Set from construction until the mix channel hands over its filter.
    bool mSafe = true;
    UWORD* mBeginSentinel;
    SWORD* mThreshold;
    UWORD* mAttack;
    UWORD* mRelease;
    UBYTE* mBypassed;
    UWORD* mEndSentinel;
    cTBNetMessage mMessage;
};

class cLimiterDriver : public cAudioDriver
{
public:
    cLimiterDriver(const char* name, cNonVolatileStorageManager& storage, cFPGAAudioProc* processor,
                   UWORD thresholdAddress, UWORD bypassAddress, UWORD attackAddress, UWORD releaseAddress,
                   bool reset);
    ~cLimiterDriver() override;

    void Reset();
    void SetRecallFilter(bool safe);
    void ChangeThreshold(SWORD threshold);
    void ChangeAttack(double seconds);
    void ChangeRelease(double seconds);
    void ChangeBypass(bool bypassed);
    // (1 - exp(-(1/96000) / (t / k))) in S3.28, saturated at 0x10000000;
    // k is 24.691 for attack and 15.758 for release.
    static ULONG ConvertAttackTimeToCoeff(double seconds);
    static ULONG ConvertReleaseTimeToCoeff(double seconds);
    cLimiter* GetLimiter() const { return mLimiter; }

private:
    void Write(UWORD address, ULONG word);

    cFPGAAudioProc* mProcessor;
    UWORD mThresholdAddress;
    UWORD mBypassAddress;
    UWORD mAttackAddress;
    UWORD mReleaseAddress;
    cLimiter* mLimiter = nullptr;
};

// Wire-form cache of a limiter's four parameters for the application.
class cLimiterIntermediate : public cNetObject
{
public:
    cLimiterIntermediate(const char* name, const char* limiterName, const char* partnerName);
    ~cLimiterIntermediate() override;

    void CreateAssignments(const char* limiterName, const char* partnerName);
    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

private:
    UWORD mWords[3] = {0x8000, cLimiter::DEFAULT_ATTACK, cLimiter::DEFAULT_RELEASE};
    bool mBypassed = false;
    cTBNetMessage mMessage;
};
