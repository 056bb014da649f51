#pragma once
// Input and mix-channel compressor: settings in storage, the compressor's
// eighteen coefficient words and its two-band key filter, and a front-end
// intermediate for the application.
//
// Detector types 0 (manual peak) and 1 (manual RMS) work; 2-9 are modelled
// types that are never accepted, so their parameters (0x1009-0x101F) are
// only stored with their reset values, reported and relayed.
// Parameters: 0x1000 threshold, 0x1001 soft knee, 0x1002 ratio index
// (0-40), 0x1003 attack, 0x1004 release, 0x1005 make-up range (5 bytes),
// 0x1006 make-up gain, 0x1007 enable, 0x1008 type, 0x1009-0x101F model
// settings, 0x1020 wet gain, 0x1021 dry gain, 0x1022 parallel, 0x1023 key
// filter bypassed, 0x1024 band-pass enabled, 0x1025 band-pass frequency,
// 0x1026 key filter settings blob (62 bytes), 0x1027 + b band record (29
// bytes), then per band b: 0x1029 gain, 0x102B frequency, 0x102D width
// index, 0x102F type, 0x1031 Q type, 0x1033 bypass.
// Status blob (116 bytes, big-endian): version 1, type, enable, wet GAIN,
// dry GAIN, parallel, threshold GAIN, attack, release, ratio, make-up GAIN,
// knee, then the model settings from 19 to 53, then the key filter's own
// status without its version byte from 54.
// Persistent claims after the key filter's own: begin sentinel (2), enable
// (1), threshold (2), release (2), attack (2), ratio (2), make-up (2), knee
// (1), type (4), wet (2), dry (2), parallel (1), the model settings in
// parameter order (1 or 2 each, 35 bytes), end sentinel (2).
// Syscall thread only; on the tick list for the key filter's transition.

#include "cAudioDriver.h"
#include "cNetObject.h"
#include "cSideChainPEQUnit.h"

class cCompressorDriver;
class cFPGAAudioProc;
class cNonVolatileStorageManager;
struct sCompressorParamAddressList;

enum eCompressType : ULONG {
    COMPRESS_MANUAL_PEAK = 0,
    COMPRESS_MANUAL_RMS = 1,
    COMPRESS_NUMBER_OF_TYPES = 10
};

class cCompressor : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 9016;
    static constexpr UWORD SENTINEL_END = 13446;
    static constexpr UBYTE COMPRESSOR_VERSION1 = 1;
    static constexpr int STATUS_LENGTH = 116;
    static constexpr UBYTE SIDE_CHAIN_BANDS = 2;
    static constexpr int NUMBER_OF_RATIOS = 41;
    static constexpr UWORD DEFAULT_RATIO = 20;
    static constexpr int MODEL_SETTINGS = 23;
    static const double RATIO_TABLE[NUMBER_OF_RATIOS];

    cCompressor(const char* name, cCompressorDriver* driver, cNonVolatileStorageManager& storage, bool reset);
    ~cCompressor() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void Reset();
    void LoadDefaults() { Reset(); }
    void LoadDefaultsByCurrentType();
    void UpdateCompressorDriver();
    void SetWetDry();
    void UpdateFrontEnd();
    void SetRecallFilter(bool safe) { mSafe = safe; }

    // True for 0 and 1; 10 and above are traced.
    static bool IsCompressorTypeEnabled(ULONG type);
    static SWORD GetMinMakeupGain() { return 0; }
    static SWORD GetMaxMakeupGain() { return 4608; }
    static SWORD BoundsCheckMakeupGain(SWORD gain);

    ULONG GetType() const { return *mType; }
    SWORD GetThreshold() const { return *mThreshold; }
    UWORD GetRatio() const { return *mRatio; }
    UWORD GetAttack() const { return *mAttack; }
    SWORD GetMakeupGain() const { return *mMakeup; }
    cSideChainPEQUnit* GetSideChain() const { return mSideChain; }

private:
    void SetResetValues(ULONG type);
    void SendAllSettingsToDriver();
    void SendAttack();
    void SendRelease();
    void SendThreshold();
    void SendRatio();
    void SendMakeupGain();
    void SendKnee();
    void SetParameter(cTBNetMessage& message);
    void SetCompressType(cTBNetMessage& message);
    void SetSideChainParameter(cTBNetMessage& message);
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);
    void PackageSideChainSettings();
    void InformObjectsOfNewSideChainSettings();
    void SideChainBandFullDataInformObjects(UBYTE band);
    // Fills mMessage's payload with parameter's wire value; false for a
    // parameter that has none.
    bool PutValue(UWORD parameter);
    void Inform(UWORD parameter);

    cCompressorDriver* mDriver;
    cSideChainPEQUnit* mSideChain = nullptr;
    bool mSafe = false;
    UWORD* mBeginSentinel;
    UBYTE* mEnable;
    SWORD* mThreshold;
    UWORD* mRelease;
    UWORD* mAttack;
    UWORD* mRatio;
    SWORD* mMakeup;
    UBYTE* mKnee;
    ULONG* mType;
    SWORD* mWet;
    SWORD* mDry;
    UBYTE* mParallel;
    // 0x1009 .. 0x101F, each one byte or a big-endian-free UWORD in storage.
    void* mModel[MODEL_SETTINGS];
    UWORD* mEndSentinel;
    cTBNetMessage mMessage;
};

class cCompressorDriver : public cAudioDriver, public cSideChainDriverInterface
{
public:
    // Indices into the channel's address list.
    enum : int {
        HOLD = 0, PK_HOLD_DECAY, RMS1, RMS2, THRESHOLD, KNEE1, KNEE2, KNEE0, RATIO, GR_LIMIT,
        LINEAR_RELEASE, EXPONENTIAL_RELEASE, ATTACK, MAKEUP1, MAKEUP2, DRY, WET, IN_GAIN
    };

    cCompressorDriver(const char* name, cNonVolatileStorageManager& storage, cFPGAAudioProc* processor,
                      sCompressorParamAddressList* addresses, ULONG sideChainBase, ULONG channel, bool reset);
    ~cCompressorDriver() override;

    void Reset();
    void SetRecallFilter(bool safe);
    void ChangeHold(ULONG word);
    void ChangePKHoldDecay(ULONG word);
    void ChangeRMSPk(ULONG a, ULONG b);
    void ChangeThreshold(SWORD threshold);
    void ChangeKnee(bool soft);
    void ChangeRatioAndGRLimit(double slope, ULONG limit);
    void ChangeExponentialAttack(double seconds, double scale);
    void UseExponentialRelease(double seconds, double scale);
    void UseLinearRelease(double seconds);
    void SetReleaseCoeffs(ULONG linear, ULONG exponential);
    void ChangeMakeupGain(SWORD a, SWORD b);
    void ChangeInGain(SWORD gain);
    void ChangeWetDry(SWORD dry, SWORD wet);
    // Section at side-chain base + 5 band, written b2 b1 b0 -a2 -a1.
    void UpdateCoefficients(UBYTE band, ULONG w0, ULONG w1, ULONG w2, ULONG w3, ULONG w4) override;

    // The words before the writer clears their low bits.
    static ULONG ThresholdWord(SWORD threshold);
    static ULONG ExponentialWord(double seconds, double scale);
    static ULONG LinearReleaseWord(double seconds);
    cCompressor* GetCompressor() const { return mCompressor; }
    ULONG GetChannel() const { return mChannel; }

private:
    void Write(int index, ULONG word);

    cFPGAAudioProc* mProcessor;
    sCompressorParamAddressList* mAddresses;
    ULONG mSideChainBase;
    ULONG mChannel;
    cCompressor* mCompressor = nullptr;
};
