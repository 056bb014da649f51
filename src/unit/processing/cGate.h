#pragma once
// Input gate / ducker: a gate attenuates by the depth while its key is below
// the threshold, a ducker while it is above. Settings in storage, eight
// coefficient words of the input processor, and a front-end intermediate.
//
// Parameters: 0x1000 type (0 gate, 1 ducker), 0x1001 threshold (gain
// word), 0x1002 attack, 0x1003 hold, 0x1005 release (time words), 0x1004
// depth (gain word, positive = attenuation), 0x1006 enable.
// Status blob (25 bytes): version 1, type, threshold GAIN, depth GAIN, hold
// word, hold samples, release word, release coefficient, attack word,
// attack coefficient, enable. Derived values in a blob are installed as
// they are.
// Persistent claims: begin sentinel (2), type (4), threshold (2), depth (2),
// hold word (2), hold samples (4), release word (2), release coefficient
// (4), attack word (2), attack coefficient (4), enable (2), end sentinel (2).
// Syscall thread only.

#include "cAudioDriver.h"
#include "cNetObject.h"

class cFPGAAudioProc;
class cGateDriver;
class cNonVolatileStorageManager;

enum eGateType { GATE_TYPE_GATE = 0, GATE_TYPE_DUCKER = 1 };

class cGate : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 17188;
    static constexpr UWORD SENTINEL_END = 16758;
    static constexpr UBYTE GATE_VERSION1 = 1;
    static constexpr UBYTE CURRENT_GATE_VERSION = 1;
    static constexpr int STATUS_LENGTH = 25;
    // 1/96000 s as the detector holds it, in single precision.
    static constexpr float DSP_SIDECHAIN_SAMPLE_INTERVAL = 1.0f / 96000.0f;

    cGate(const char* name, cGateDriver* driver, cNonVolatileStorageManager& storage);
    ~cGate() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void Reset() { LoadDefaults(); }
    void LoadDefaults();
    void LoadDefaultsByCurrentType();
    void InformObjectsOfNewSettings();
    void UpdateGate();
    void SetRecallFilter(bool safe) { mSafe = safe; }

    // 1 - exp(-interval / t) in S3.28, 0x10000000 when it reaches 1.
    static ULONG ConvertTimeToCoeff(UWORD timeWord);
    // trunc(t / interval) samples, saturated at 0xFFFFFFFF.
    static ULONG ConvertHoldTimeToCoeff(UWORD timeWord);

    ULONG GetType() const { return *mType; }
    SWORD GetThreshold() const { return *mThreshold; }
    SWORD GetDepth() const { return *mDepth; }

private:
    void LoadTypeDefaults(bool ducker);
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);
    void InformByte(UWORD method, UBYTE value);
    void InformWord(UWORD method, UWORD value);

    cGateDriver* mDriver;
    bool mSafe = false;
    UWORD* mBeginSentinel;
    ULONG* mType;
    SWORD* mThreshold;
    SWORD* mDepth;
    UWORD* mHoldWord;
    ULONG* mHoldSamples;
    UWORD* mReleaseWord;
    ULONG* mReleaseCoeff;
    UWORD* mAttackWord;
    ULONG* mAttackCoeff;
    UBYTE* mEnable;
    UWORD* mEndSentinel;
    cTBNetMessage mMessage;
};

class cGateDriver : public cAudioDriver
{
public:
    // Offsets of the gate's words from the channel's base address.
    enum : UWORD {
        THRESHOLD1 = 14,
        HOLD = 15,
        THRESHOLD2 = 16,
        ATTACK = 17,
        RELEASE = 18,
        DEPTH1 = 19,
        DEPTH2 = 20,
        ENABLE = 21
    };

    cGateDriver(const char* name, cNonVolatileStorageManager& storage, cFPGAAudioProc* processor,
                UWORD baseAddress);
    ~cGateDriver() override;

    void Reset();
    void SetRecallFilter(bool safe);
    void ChangeThreshold(SWORD threshold);
    void ChangeDepth(ULONG type, SWORD depth);
    void ChangeAttack(ULONG coefficient);
    void ChangeHold(ULONG samples);
    void ChangeRelease(ULONG coefficient);
    void ChangeBypass(bool enable);
    cGate* GetGate() const { return mGate; }

private:
    void Write(UWORD offset, ULONG word);

    cFPGAAudioProc* mProcessor;
    UWORD mBaseAddress;
    cGate* mGate = nullptr;
};

// Front end of a gate for the application and the right-hand gate of a pair.
class cGateIntermediate : public cNetObject
{
public:
    cGateIntermediate(const char* name, const char* gateName, const char* partnerName);
    ~cGateIntermediate() override;

    void CreateAssignments(const char* gateName, const char* partnerName);
    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

private:
    UBYTE mType = 0;
    UWORD mWords[5] = {}; // 0x1001 .. 0x1005 as received
    bool mEnable = false;
    cTBNetMessage mMessage;
};
