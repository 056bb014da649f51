/*
 * Takes compressor settings from network messages, keeps them in memory from the storage manager,
 * and turns them into fixed-point words for the FPGA's coefficient memory. EntrypointMessage
 * routes a message to a handler, which checks the payload length, stores the value, has a Send
 * method pass it to cCompressorDriver, and informs the other objects. The stored fields are the
 * master copy: the Send methods and PutValue read them back, so a field must be stored before
 * either runs. Messages composed here share the one buffer mMessage, so each is prepared, filled
 * and sent before the next begins. The driver creates the compressor, which already calls back
 * into it while being constructed.
 */
#include "cCompressor.h"

#include "BlockMessages.h"
#include "CoefficientWords.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cFPGAAudioProc.h"
#include "cCoeffLookup.h"
#include "cNonVolatileStorageManager.h"
#include "cSideChainPEQNetObject.h"

#include <cmath>
#include <cstdint>

namespace {
constexpr UWORD M_THRESHOLD = 0x1000;
constexpr UWORD M_KNEE = 0x1001;
constexpr UWORD M_RATIO = 0x1002;
constexpr UWORD M_ATTACK = 0x1003;
constexpr UWORD M_RELEASE = 0x1004;
constexpr UWORD M_MAKEUP_RANGE = 0x1005;
constexpr UWORD M_MAKEUP = 0x1006;
constexpr UWORD M_ENABLE = 0x1007;
constexpr UWORD M_TYPE = 0x1008;
// The model settings occupy 0x1009 to 0x101F, 23 numbers that must match the MODEL table entry for
// entry, because the index is the parameter number minus M_MODEL_FIRST.
constexpr UWORD M_MODEL_FIRST = 0x1009;
constexpr UWORD M_MODEL_LAST = 0x101F;
constexpr UWORD M_WET = 0x1020;
constexpr UWORD M_DRY = 0x1021;
constexpr UWORD M_PARALLEL = 0x1022;
constexpr UWORD M_SC_BYPASSED = 0x1023;
constexpr UWORD M_SC_BANDPASS = 0x1024;
constexpr UWORD M_SC_BANDPASS_FREQ = 0x1025;
constexpr UWORD M_SC_SETTINGS = 0x1026;
// One record number per band, so 0x1027 and 0x1028. From 0x1029 to 0x1034 follow six runs of
// per-band numbers, one run per field; SetSideChainParameter derives field and band from the
// offset. Another band would shift every number after the records.
constexpr UWORD M_SC_BAND_RECORD = 0x1027;
constexpr UWORD M_SC_BAND_GAIN = 0x1029;
constexpr UWORD M_SC_LAST = 0x1034;
// Two flag bytes and a frequency word, then 29 bytes per band: 4 + 29 x 2 = 62. The 29 must equal
// BAND_RECORD_LENGTH, which positions the records.
constexpr int SC_SETTINGS_LENGTH = 4 + 29 * cCompressor::SIDE_CHAIN_BANDS;
constexpr int BAND_RECORD_LENGTH = cSideChainPEQNetObject::BAND_RECORD_LENGTH;
// 1.0 at the scale 2^28 that the driver's gain, slope and time words share.
constexpr ULONG UNITY = 0x10000000;

// -1536 / 256 = -6 dB. The attack and release defaults below are encoded times that UWORDToTime
// decodes, not milliseconds.
constexpr SWORD DEFAULT_THRESHOLD = -1536;
constexpr UWORD DEFAULT_PEAK_ATTACK = 17471;
constexpr UWORD DEFAULT_RMS_ATTACK = 21823;
constexpr UWORD DEFAULT_RELEASE = 31374;
// Detector words of the two types, hold and peak-hold decay of both.
constexpr ULONG RMS_WORD1 = 0xA0000;
constexpr ULONG RMS_WORD2 = 0x90000;
constexpr ULONG PK_HOLD_DECAY = 0x0FF779C0;
constexpr ULONG HOLD_WORD = 0x900;
// -90 dB on the threshold's scale: the deepest gain reduction.
constexpr ULONG GR_LIMIT = 0xF5A36C05;
// 1/96000 s and ln(10) / (32 x 96000), held in single precision.
constexpr float SAMPLE_INTERVAL = 1.0f / 96000.0f;
constexpr float LINEAR_RELEASE_CONSTANT = 7.495394243051123e-07f;

// How a model setting travels in a single-parameter message: a raw byte, a byte normalised to a
// flag, a plain word, or a gain that goes through GainToUWORD. The status blob differs in carrying
// a GAINWORD as its stored bits.
enum eWire : UBYTE { BYTE, BOOL, WORD, GAINWORD };
struct sModelSetting {
    eWire mWire;
    UBYTE mOffset; // in the status blob
    UWORD mReset;
};
// 0x1009 .. 0x101F in parameter (and storage) order.
constexpr sModelSetting MODEL[cCompressor::MODEL_SETTINGS] = {
    {BYTE, 19, 0},     {BYTE, 20, 0},      {BYTE, 21, 0},  {BYTE, 22, 0},  {GAINWORD, 23, 0},
    {WORD, 25, 31374}, {BYTE, 27, 0},      {WORD, 28, 47661}, {WORD, 30, 33951}, {BYTE, 32, 0},
    {GAINWORD, 33, 0}, {GAINWORD, 35, 0},  {BOOL, 37, 0},  {GAINWORD, 38, 0}, {WORD, 40, 27996},
    {WORD, 42, 0},     {BOOL, 44, 0},      {WORD, 45, 0},  {WORD, 47, 0},  {WORD, 49, 0},
    {BYTE, 51, 0},     {BYTE, 52, 0},      {BYTE, 53, 0},
};
// Decides the allocation size as well as the pointer type used for every later access, so both
// must keep asking this function: a byte setting accessed as a word would reach beyond its
// one-byte allocation.
constexpr bool IsWordSetting(eWire w)
{
    return w == WORD || w == GAINWORD;
}

// trunc(v) as a 64-bit integer, saturated; the low 32 bits are the word.
ULONG Low32OfTrunc64(double v)
{
    // Converting a NaN or an out-of-range double to int64_t is undefined in C++, so these cases
    // are settled first. 9.2e18 lies just under 2^63. The upper limit yields 0xFFFFFFFF, the low
    // half of INT64_MAX, and the lower one 0, the low half of INT64_MIN.
    if (std::isnan(v))
        return 0;
    if (v >= 9.2e18)
        return ULONG(INT64_MAX);
    if (v <= -9.2e18)
        return 0;
    // Going through uint64_t keeps the two's complement bits of a negative value: -1.5 truncates
    // to -1 and gives 0xFFFFFFFF.
    return ULONG(uint64_t(int64_t(v)));
}
} // namespace

// Stored settings and messages carry the index, not the ratio, so inserting or reordering entries
// would change what saved indices mean. Index 16 is 2:1 and index 24 is 4:1; the last valid index
// is 40.
const double cCompressor::RATIO_TABLE[NUMBER_OF_RATIOS] = {
    1,    1.025, 1.05, 1.075, 1.1,  1.15, 1.2,  1.25, 1.3,  1.35, 1.4, 1.5, 1.6, 1.7,
    1.8,  1.9,   2,    2.25,  2.5,  2.75, 3,    3.25, 3.5,  3.75, 4,   4.25, 4.5, 4.75,
    5,    5.25,  5.5,  5.75,  6,    7,    8,    10,   12,   16,   20,  40,   60};

// Allocates the stored settings between two sentinels and then picks one of three starts. Wrong
// sentinels or a requested reset load the RMS defaults; a stored type that is enabled keeps the
// stored settings and only refreshes the driver; another stored type falls back to the RMS
// defaults.
cCompressor::cCompressor(const char* name, cCompressorDriver* driver, cNonVolatileStorageManager& storage,
                         bool reset)
    : cNetObject(name, 53, true, false), mDriver(driver)
{
    mSideChain = new cSideChainPEQUnit(SIDE_CHAIN_BANDS, driver, storage, 1.0, BLOCK_SAMPLE_PERIOD,
                                       BLOCK_SAMPLE_RATE, COEFF_SCALE_S3_28, reset);
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    mEnable = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mThreshold = static_cast<SWORD*>(storage.AllocateBBSRAM(2));
    mRelease = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    mAttack = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    mRatio = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    mMakeup = static_cast<SWORD*>(storage.AllocateBBSRAM(2));
    mKnee = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mType = static_cast<ULONG*>(storage.AllocateBBSRAM(4));
    mWet = static_cast<SWORD*>(storage.AllocateBBSRAM(2));
    mDry = static_cast<SWORD*>(storage.AllocateBBSRAM(2));
    mParallel = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    // Allocated in MODEL order, so that mModel[i] and MODEL[i] describe the same setting.
    for (int i = 0; i < MODEL_SETTINGS; ++i)
        mModel[i] = storage.AllocateBBSRAM(IsWordSetting(MODEL[i].mWire) ? 2 : 1);
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(2));

    if (!storage.AreSentinelsCorrect(mBeginSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, name)
        || reset) {
        *mType = COMPRESS_MANUAL_RMS;
        // Reads *mType to choose the attack default, so the type has to be stored first.
        LoadDefaultsByCurrentType();
        *mBeginSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    } else if (*mType == COMPRESS_MANUAL_PEAK || *mType == COMPRESS_MANUAL_RMS) {
        UpdateCompressorDriver();
    } else {
        // Called for its trace alone: a type number beyond the known range is reported, while a
        // known type that is not enabled passes silently. Either way the defaults replace the
        // stored settings.
        IsCompressorTypeEnabled(*mType);
        *mType = COMPRESS_MANUAL_RMS;
        LoadDefaultsByCurrentType();
    }
    // Not a stored setting, so it starts cleared at each construction. While it is set,
    // M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED leaves the settings alone.
    mSafe = false;
}

cCompressor::~cCompressor()
{
    // Comes before the delete because the message handlers dereference mSideChain.
    Unregister();
    delete mSideChain;
}

// False covers two cases: a number outside the type range, which is traced here, and a known type
// this compressor does not run, which is left to the caller to report.
bool cCompressor::IsCompressorTypeEnabled(ULONG type)
{
    if (type >= COMPRESS_NUMBER_OF_TYPES) {
        TRACE_ERR("Unhandled Comp Type! %d", int(type));
        return false;
    }
    return type == COMPRESS_MANUAL_PEAK || type == COMPRESS_MANUAL_RMS;
}

// Pins an out-of-range gain to the nearer limit instead of refusing it. Both paths that accept a
// makeup gain from a message go through here.
SWORD cCompressor::BoundsCheckMakeupGain(SWORD gain)
{
    return gain < GetMinMakeupGain() ? GetMinMakeupGain() : gain > GetMaxMakeupGain() ? GetMaxMakeupGain() : gain;
}

// Writes the stored fields and nothing else; the driver, the side chain and the other objects
// learn of it through LoadDefaultsByCurrentType. Of these values only the attack depends on the
// type. Wet at 0 dB with dry off means that switching on parallel mode alone does not yet mix in
// dry signal.
void cCompressor::SetResetValues(ULONG type)
{
    *mThreshold = DEFAULT_THRESHOLD;
    *mAttack = type == COMPRESS_MANUAL_PEAK ? DEFAULT_PEAK_ATTACK : DEFAULT_RMS_ATTACK;
    *mRelease = DEFAULT_RELEASE;
    *mRatio = DEFAULT_RATIO;
    *mKnee = 0;
    *mMakeup = 0;
    *mEnable = 0;
    *mWet = 0;
    *mDry = GAIN_OFF;
    *mParallel = 0;
    for (int i = 0; i < MODEL_SETTINGS; ++i) {
        if (IsWordSetting(MODEL[i].mWire))
            *static_cast<UWORD*>(mModel[i]) = MODEL[i].mReset;
        else
            *static_cast<UBYTE*>(mModel[i]) = UBYTE(MODEL[i].mReset);
    }
}

void cCompressor::Reset()
{
    *mType = COMPRESS_MANUAL_RMS;
    // Uses the type stored just above. Called on its own, as for
    // M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, it keeps the current type and resets the settings
    // around it.
    LoadDefaultsByCurrentType();
}

// Stores first, then pushes to the driver, then informs, since the last two steps read the stored
// fields.
void cCompressor::LoadDefaultsByCurrentType()
{
    SetResetValues(*mType);
    mSideChain->LoadDefaults();
    UpdateCompressorDriver();
    UpdateFrontEnd();
}

// Turns enable, parallel and the two mix gains into one (dry, wet) pair. Disabled gives dry at 0
// dB and wet off, so the signal passes uncompressed; enabled without parallel gives the reverse.
// The stored mix gains count only when both flags are set, yet they are kept in the other states
// and return when parallel is switched on again.
void cCompressor::SetWetDry()
{
    if (!mDriver)
        return;
    if (!*mEnable)
        mDriver->ChangeWetDry(0, GAIN_OFF);
    else if (!*mParallel)
        mDriver->ChangeWetDry(GAIN_OFF, 0);
    else
        mDriver->ChangeWetDry(*mDry, *mWet);
}

void cCompressor::UpdateCompressorDriver()
{
    SetWetDry();
    SendAllSettingsToDriver();
}

// Rewrites every detector and gain word from the stored fields. A type change needs this because
// the type selects the RMS words and the form of the release; the peak type zeroes both RMS words.
// The hold words and the 0 dB input gain are the same for both types.
void cCompressor::SendAllSettingsToDriver()
{
    if (!mDriver)
        return;
    const bool peak = *mType == COMPRESS_MANUAL_PEAK;
    if (peak)
        mDriver->ChangeRMSPk(0, 0);
    else
        mDriver->ChangeRMSPk(RMS_WORD1, RMS_WORD2);
    mDriver->ChangePKHoldDecay(PK_HOLD_DECAY);
    mDriver->ChangeHold(HOLD_WORD);
    SendAttack();
    SendRelease();
    SendThreshold();
    SendRatio();
    SendMakeupGain();
    mDriver->ChangeInGain(0);
    SendKnee();
}

void cCompressor::SendAttack()
{
    if (mDriver)
        mDriver->ChangeExponentialAttack(UWORDToTime(*mAttack), 1.0);
}

// The peak type releases linearly and the RMS type exponentially. Each driver call also zeroes the
// word of the other form, so a type change leaves no old release word behind.
void cCompressor::SendRelease()
{
    if (!mDriver)
        return;
    if (*mType == COMPRESS_MANUAL_PEAK)
        mDriver->UseLinearRelease(UWORDToTime(*mRelease));
    else
        mDriver->UseExponentialRelease(UWORDToTime(*mRelease), 1.0);
}

void cCompressor::SendThreshold()
{
    if (mDriver)
        mDriver->ChangeThreshold(*mThreshold);
}

void cCompressor::SendRatio()
{
    // The stored index is kept within the table by every path that sets it.
    const UWORD index = *mRatio < NUMBER_OF_RATIOS ? *mRatio : DEFAULT_RATIO;
    // The slope is the change in gain per dB above the threshold. A 4:1 ratio gives 1/4 - 1 =
    // -0.75, so 12 dB over the threshold is turned down by 9 dB; 1:1 gives 0 and no reduction. The
    // fixed limit goes along with each ratio.
    if (mDriver)
        mDriver->ChangeRatioAndGRLimit(1.0 / RATIO_TABLE[index] - 1.0, GR_LIMIT);
}

void cCompressor::SendMakeupGain()
{
    // The driver takes two makeup gains; the second stays at 0 dB.
    if (mDriver)
        mDriver->ChangeMakeupGain(*mMakeup, 0);
}

void cCompressor::SendKnee()
{
    if (mDriver)
        mDriver->ChangeKnee(*mKnee != 0);
}

void cCompressor::ActionTick()
{
    mSideChain->TypeChangeTransition();
}

// Fills the payload but not the header, so the caller prepares the message first. Bypass is at
// byte 0, band-pass at 1, its frequency at 2 and the band records at 4 and 33, the layout
// SetSideChainParameter reads back for M_SC_SETTINGS.
void cCompressor::PackageSideChainSettings()
{
    const cSideChainPEQUnit& u = *mSideChain;
    mMessage.SetLength(SC_SETTINGS_LENGTH);
    mMessage.SetDataBufferUBYTE(BoolToUBYTE(*u.mBypassed != 0), 0);
    mMessage.SetDataBufferUBYTE(BoolToUBYTE(*u.mBandPass != 0), 1);
    mMessage.SetDataBufferUWORD(*u.mBandPassFrequency, 2);
    for (UBYTE b = 0; b < SIDE_CHAIN_BANDS; ++b)
        cSideChainPEQNetObject::PutBandRecord(mMessage, u, b, 4 + BAND_RECORD_LENGTH * b);
}

void cCompressor::InformObjectsOfNewSideChainSettings()
{
    PrepareInform(mMessage, mHandle, M_SC_SETTINGS, SC_SETTINGS_LENGTH);
    PackageSideChainSettings();
    InformOtherObjects(mMessage);
}

void cCompressor::SideChainBandFullDataInformObjects(UBYTE band)
{
    PrepareInform(mMessage, mHandle, UWORD(M_SC_BAND_RECORD + band), BAND_RECORD_LENGTH);
    cSideChainPEQNetObject::PutBandRecord(mMessage, *mSideChain, band, 0);
    InformOtherObjects(mMessage);
}

// Writes the current value of one parameter into mMessage and sets its length; the header must
// already be prepared. Inform and UpdateNewObject share it, so both send the same encoding. For a
// number it does not serve, such as M_SC_BYPASSED, it returns false and leaves the message
// untouched.
bool cCompressor::PutValue(UWORD p)
{
    const auto word = [this](UWORD v) {
        mMessage.SetLength(2);
        mMessage.SetDataBufferUWORD(v, 0);
    };
    const auto byte = [this](UBYTE v) {
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(v, 0);
    };
    switch (p) {
    case M_THRESHOLD: word(GainToUWORD(*mThreshold)); return true;
    case M_KNEE: byte(BoolToUBYTE(*mKnee != 0)); return true;
    case M_RATIO: word(*mRatio); return true;
    case M_ATTACK: word(*mAttack); return true;
    case M_RELEASE: word(*mRelease); return true;
    case M_MAKEUP_RANGE:
        // Minimum at byte 0, maximum at 2 and a zero byte at 4. These five bytes are also the
        // length SetParameter demands for this number.
        mMessage.SetLength(5);
        mMessage.SetDataBufferUWORD(GainToUWORD(GetMinMakeupGain()), 0);
        mMessage.SetDataBufferUWORD(GainToUWORD(GetMaxMakeupGain()), 2);
        mMessage.SetDataBufferUBYTE(0, 4);
        return true;
    case M_MAKEUP: word(GainToUWORD(*mMakeup)); return true;
    case M_ENABLE: byte(BoolToUBYTE(*mEnable != 0)); return true;
    case M_TYPE: byte(UBYTE(*mType)); return true;
    case M_WET: word(GainToUWORD(*mWet)); return true;
    case M_DRY: word(GainToUWORD(*mDry)); return true;
    case M_PARALLEL: byte(BoolToUBYTE(*mParallel != 0)); return true;
    case M_SC_SETTINGS: PackageSideChainSettings(); return true;
    default: break;
    }
    // Must come before the subtraction, which would otherwise index outside MODEL.
    if (p < M_MODEL_FIRST || p > M_MODEL_LAST)
        return false;
    const int i = p - M_MODEL_FIRST;
    switch (MODEL[i].mWire) {
    case BYTE: byte(*static_cast<UBYTE*>(mModel[i])); break;
    case BOOL: byte(BoolToUBYTE(*static_cast<UBYTE*>(mModel[i]) != 0)); break;
    case WORD: word(*static_cast<UWORD*>(mModel[i])); break;
    // Gains among the model settings are stored as UWORD bits, so they are read as signed again
    // before encoding.
    case GAINWORD: word(GainToUWORD(SWORD(*static_cast<UWORD*>(mModel[i])))); break;
    }
    return true;
}

void cCompressor::Inform(UWORD parameter)
{
    // Prepared with length 0 because PutValue sets the real length along with the payload.
    PrepareInform(mMessage, mHandle, parameter, 0);
    PutValue(parameter);
    InformOtherObjects(mMessage);
}

void cCompressor::UpdateFrontEnd()
{
    static const UWORD HEAD[] = {M_TYPE, M_THRESHOLD, M_KNEE, M_RATIO, M_ATTACK, M_RELEASE};
    for (UWORD p : HEAD)
        Inform(p);
    // The model settings are sent in two parts, with the makeup range and gain between 0x100E and
    // 0x100F. The range goes out before the gain it bounds.
    for (UWORD p = M_MODEL_FIRST; p <= 0x100E; ++p)
        Inform(p);
    Inform(M_MAKEUP_RANGE);
    Inform(M_MAKEUP);
    for (UWORD p = 0x100F; p <= M_MODEL_LAST; ++p)
        Inform(p);
    static const UWORD TAIL[] = {M_ENABLE, M_WET, M_DRY, M_PARALLEL, M_SC_SETTINGS};
    for (UWORD p : TAIL)
        Inform(p);
}

// Packs the whole state into one blob: main settings in bytes 0 to 18, model settings in 19 to 53,
// band records in 54 to 111 and the side chain's common settings in 112 to 115. Gains go as raw
// signed words here, not through GainToUWORD. SetStatus reads the same offsets, so the two must
// change together.
void cCompressor::GetStatus(const cTBNetMessage& request)
{
    PrepareReply(mMessage, request, mHandle, STATUS_LENGTH);
    cTBNetMessage& m = mMessage;
    m.SetDataBufferUBYTE(COMPRESSOR_VERSION1, 0);
    m.SetDataBufferUBYTE(UBYTE(*mType), 1);
    m.SetDataBufferUBYTE(BoolToUBYTE(*mEnable != 0), 2);
    m.SetDataBufferSWORD(*mWet, 3);
    m.SetDataBufferSWORD(*mDry, 5);
    m.SetDataBufferUBYTE(BoolToUBYTE(*mParallel != 0), 7);
    m.SetDataBufferSWORD(*mThreshold, 8);
    m.SetDataBufferUWORD(*mAttack, 10);
    m.SetDataBufferUWORD(*mRelease, 12);
    m.SetDataBufferUWORD(*mRatio, 14);
    m.SetDataBufferSWORD(*mMakeup, 16);
    m.SetDataBufferUBYTE(BoolToUBYTE(*mKnee != 0), 18);
    for (int i = 0; i < MODEL_SETTINGS; ++i) {
        if (IsWordSetting(MODEL[i].mWire))
            m.SetDataBufferUWORD(*static_cast<UWORD*>(mModel[i]), MODEL[i].mOffset);
        else if (MODEL[i].mWire == BOOL)
            m.SetDataBufferUBYTE(BoolToUBYTE(*static_cast<UBYTE*>(mModel[i]) != 0), MODEL[i].mOffset);
        else
            m.SetDataBufferUBYTE(*static_cast<UBYTE*>(mModel[i]), MODEL[i].mOffset);
    }
    const cSideChainPEQUnit& u = *mSideChain;
    for (UBYTE b = 0; b < SIDE_CHAIN_BANDS; ++b) {
        // The records start at 54 and 83. Unlike the record of a band message, this one begins
        // with the five coefficient words and has the gain at byte 20.
        const int o = 54 + BAND_RECORD_LENGTH * b;
        for (int k = 0; k < 5; ++k)
            m.SetDataBufferULONG(u.mCoeffs[5 * b + k], o + 4 * k);
        m.SetDataBufferSWORD(u.mGains[b], o + 20);
        m.SetDataBufferUWORD(u.mFrequencies[b], o + 22);
        m.SetDataBufferUWORD(u.mWidths[b], o + 24);
        m.SetDataBufferUBYTE(UBYTE(u.mTypes[b]), o + 26);
        m.SetDataBufferUBYTE(u.mQTypes[b], o + 27);
        m.SetDataBufferUBYTE(BoolToUBYTE(u.mBandBypass[b] != 0), o + 28);
    }
    m.SetDataBufferUBYTE(BoolToUBYTE(*u.mBypassed != 0), 112);
    m.SetDataBufferUBYTE(BoolToUBYTE(*u.mBandPass != 0), 113);
    m.SetDataBufferUWORD(*u.mBandPassFrequency, 114);
    SyscallSendMessage(mMessage);
}

// Checks length, version and type before changing anything, so a refused blob leaves the state as
// it was. Fields are then stored and informed where they differ, the driver is refreshed once, and
// the side chain follows. Inform overwrites mMessage, so the blob must not be mMessage itself.
void cCompressor::SetStatus(const cTBNetMessage& m)
{
    if (!PayloadFits(m, STATUS_LENGTH, GetName()))
        return;
    if (m.GetDataBufferUBYTE(0) != COMPRESSOR_VERSION1) {
        TRACE_ERR("Mismatched version numbers: %d", int(m.GetDataBufferUBYTE(0)));
        return;
    }
    const ULONG type = m.GetDataBufferUBYTE(1);
    if (!IsCompressorTypeEnabled(type)) {
        TRACE_ERR("Cant change to CompressType: %d", int(type));
        return;
    }
    const UBYTE enable = BoolToUBYTE(UBYTEToBool(m.GetDataBufferUBYTE(2)));
    const SWORD wet = m.GetDataBufferSWORD(3);
    const SWORD dry = m.GetDataBufferSWORD(5);
    const UBYTE parallel = BoolToUBYTE(UBYTEToBool(m.GetDataBufferUBYTE(7)));
    // The four are handled as a group: a difference in one informs all four. Flags are normalised
    // on both sides, so two different nonzero bytes do not count as a change.
    if (enable != BoolToUBYTE(*mEnable != 0) || wet != *mWet || dry != *mDry
        || parallel != BoolToUBYTE(*mParallel != 0)) {
        *mEnable = enable;
        *mWet = wet;
        *mDry = dry;
        *mParallel = parallel;
        Inform(M_ENABLE);
        Inform(M_WET);
        Inform(M_DRY);
        Inform(M_PARALLEL);
    }
    if (type != *mType) {
        *mType = type;
        Inform(M_TYPE);
    }
    // A blob with an index beyond the table gets the default ratio, whereas SetParameter refuses
    // such an index and keeps the old one.
    UWORD ratio = m.GetDataBufferUWORD(14);
    if (ratio >= NUMBER_OF_RATIOS)
        ratio = DEFAULT_RATIO;
    // Stores before informing, because Inform sends what the field holds.
    const auto word = [this](UWORD* field, UWORD value, UWORD parameter) {
        if (*field != value) {
            *field = value;
            Inform(parameter);
        }
    };
    word(mRatio, ratio, M_RATIO);
    word(mAttack, m.GetDataBufferUWORD(10), M_ATTACK);
    word(mRelease, m.GetDataBufferUWORD(12), M_RELEASE);
    // The model settings are not taken from a blob: they return to their
    // reset values, informed where they differed.
    const auto model = [this](int i) {
        if (IsWordSetting(MODEL[i].mWire)) {
            UWORD* f = static_cast<UWORD*>(mModel[i]);
            if (*f != MODEL[i].mReset) {
                *f = MODEL[i].mReset;
                Inform(UWORD(M_MODEL_FIRST + i));
            }
        } else {
            UBYTE* f = static_cast<UBYTE*>(mModel[i]);
            if (*f != UBYTE(MODEL[i].mReset)) {
                *f = UBYTE(MODEL[i].mReset);
                Inform(UWORD(M_MODEL_FIRST + i));
            }
        }
    };
    for (int i = 0; i < 4; ++i)
        model(i);
    // Sent even when nothing changed, and ahead of the gain. The gain from the blob is clamped to
    // this range before it is compared, so an excessive value that clamps to the stored one counts
    // as no change.
    Inform(M_MAKEUP_RANGE);
    const SWORD makeup = BoundsCheckMakeupGain(m.GetDataBufferSWORD(16));
    if (makeup != *mMakeup) {
        *mMakeup = makeup;
        Inform(M_MAKEUP);
    }
    for (int i = 4; i < MODEL_SETTINGS; ++i)
        model(i);
    const SWORD threshold = m.GetDataBufferSWORD(8);
    if (threshold != *mThreshold) {
        *mThreshold = threshold;
        Inform(M_THRESHOLD);
    }
    const UBYTE knee = BoolToUBYTE(UBYTEToBool(m.GetDataBufferUBYTE(18)));
    if (knee != BoolToUBYTE(*mKnee != 0)) {
        *mKnee = knee;
        Inform(M_KNEE);
    }
    // Runs once after the main settings are stored, and even if none of them differed, so
    // recalling a blob also rewrites the driver's words.
    UpdateCompressorDriver();

    bool changed = false;
    for (UBYTE b = 0; b < SIDE_CHAIN_BANDS; ++b) {
        const int o = 54 + BAND_RECORD_LENGTH * b;
        // The |= evaluates the call for each band; a short-circuiting || would skip the second
        // band once the first had changed.
        changed |= mSideChain->UpdateBandFullData(
            b, m.GetDataBufferSWORD(o + 20), m.GetDataBufferUWORD(o + 22), m.GetDataBufferUWORD(o + 24),
            m.GetDataBufferUBYTE(o + 26), m.GetDataBufferUBYTE(o + 27), UBYTEToBool(m.GetDataBufferUBYTE(o + 28)),
            m.GetDataBufferULONG(o), m.GetDataBufferULONG(o + 4), m.GetDataBufferULONG(o + 8),
            m.GetDataBufferULONG(o + 12), m.GetDataBufferULONG(o + 16));
    }
    changed |= mSideChain->PartialSetParametricData(UBYTEToBool(m.GetDataBufferUBYTE(112)),
                                                    UBYTEToBool(m.GetDataBufferUBYTE(113)),
                                                    m.GetDataBufferUWORD(114));
    if (changed) {
        mSideChain->SendAllCoefsToDriver();
        InformObjectsOfNewSideChainSettings();
    }
}

// Switches between peak and RMS while keeping the other stored settings: no defaults are loaded.
// The full driver update is needed because both the detector words and the release form follow the
// type.
void cCompressor::SetCompressType(cTBNetMessage& message)
{
    const ULONG type = message.GetDataBufferUBYTE(0);
    if (type != *mType) {
        if (IsCompressorTypeEnabled(type)) {
            *mType = type;
            UpdateCompressorDriver();
        } else {
            TRACE_ERR("Cant SetCompressType: %d", int(type));
        }
    }
    InformOtherObjects(message);
}

// Works out the payload length from the parameter number and checks it before reading. Most cases
// then store the value, send the affected words and break, so that the message is passed on to the
// other objects at the end; a case that returns skips that last step.
void cCompressor::SetParameter(cTBNetMessage& message)
{
    const UWORD p = message.mMethod;
    const bool byte = p == M_KNEE || p == M_ENABLE || p == M_TYPE || p == M_PARALLEL
                      || (p >= M_MODEL_FIRST && p <= M_MODEL_LAST
                          && !IsWordSetting(MODEL[p - M_MODEL_FIRST].mWire));
    const int needed = p == M_MAKEUP_RANGE ? 5 : byte ? 1 : 2;
    if (!PayloadFits(message, needed, GetName()))
        return;
    // A one-byte payload must not be read as a word, so w stays 0 for byte parameters and flag
    // stays false for the rest.
    const UWORD w = byte ? 0 : message.GetDataBufferUWORD(0);
    const bool flag = byte && UBYTEToBool(message.GetDataBufferUBYTE(0));
    switch (p) {
    case M_THRESHOLD:
        *mThreshold = UWORDToGain(w);
        SendThreshold();
        break;
    case M_KNEE:
        *mKnee = BoolToUBYTE(flag);
        SendKnee();
        break;
    case M_RATIO:
        // The detector's ratio table ends at 40: a larger index is refused
        // and the sender told the index that stands.
        if (w >= NUMBER_OF_RATIOS) {
            TRACE_ERR("%s: ratio index %d refused", GetName(), int(w));
            PrepareAnswer(mMessage, message.mConnectionId, message.mSource, M_RATIO, mHandle, 2);
            mMessage.SetDataBufferUWORD(*mRatio, 0);
            SyscallSendMessage(mMessage);
            // Returns instead of breaking, so the refused index is not passed on to the other
            // objects.
            return;
        }
        *mRatio = w;
        SendRatio();
        break;
    case M_ATTACK:
        *mAttack = w;
        SendAttack();
        break;
    case M_RELEASE:
        *mRelease = w;
        SendRelease();
        break;
    case M_MAKEUP_RANGE:
        break;
    case M_MAKEUP:
        *mMakeup = BoundsCheckMakeupGain(UWORDToGain(w));
        SendMakeupGain();
        break;
    case M_ENABLE:
        *mEnable = BoolToUBYTE(flag);
        SetWetDry();
        break;
    case M_TYPE:
        SetCompressType(message);
        // SetCompressType informs the others itself; a break here would send the message twice.
        return;
    case M_WET:
        *mWet = UWORDToGain(w);
        // The new gain becomes audible only with both enable and parallel set; otherwise it is
        // stored and SetWetDry writes the same fixed pair again.
        SetWetDry();
        break;
    case M_DRY:
        *mDry = UWORDToGain(w);
        SetWetDry();
        break;
    case M_PARALLEL:
        *mParallel = BoolToUBYTE(flag);
        SetWetDry();
        break;
    default:
        // A model setting: stored only under its own model, which is never
        // the current type.
        break;
    }
    InformOtherObjects(message);
}

// Splits its numbers into four groups, tested in this order: the complete settings, the three
// common settings below them, the band records, and the single band fields. Each later test relies
// on the earlier groups having returned.
void cCompressor::SetSideChainParameter(cTBNetMessage& message)
{
    const UWORD p = message.mMethod;
    cSideChainPEQUnit& u = *mSideChain;
    if (p == M_SC_SETTINGS) {
        if (!PayloadFits(message, SC_SETTINGS_LENGTH, GetName()))
            return;
        const cTBNetMessage& m = message;
        u.PartialSetParametricData(UBYTEToBool(m.GetDataBufferUBYTE(0)), UBYTEToBool(m.GetDataBufferUBYTE(1)),
                                   m.GetDataBufferUWORD(2));
        for (UBYTE b = 0; b < SIDE_CHAIN_BANDS; ++b) {
            const int o = 4 + BAND_RECORD_LENGTH * b;
            u.SetBandFullData(b, UWORDToGain(m.GetDataBufferUWORD(o)), m.GetDataBufferUWORD(o + 2),
                              m.GetDataBufferUWORD(o + 4), m.GetDataBufferUBYTE(o + 6), m.GetDataBufferUBYTE(o + 7),
                              UBYTEToBool(m.GetDataBufferUBYTE(o + 8)), m.GetDataBufferULONG(o + 9),
                              m.GetDataBufferULONG(o + 13), m.GetDataBufferULONG(o + 17),
                              m.GetDataBufferULONG(o + 21), m.GetDataBufferULONG(o + 25), false);
        }
        // The bands above are stored with false as the last argument, and the coefficients then go
        // out together in this one call. A single band record passes true instead.
        u.SendAllCoefsToDriver();
        InformOtherObjects(message);
        return;
    }
    if (p < M_SC_SETTINGS) {
        const int needed = p == M_SC_BANDPASS_FREQ ? 2 : 1;
        if (!PayloadFits(message, needed, GetName()))
            return;
        bool changed;
        if (p == M_SC_BYPASSED)
            changed = u.SetBypassed(UBYTEToBool(message.GetDataBufferUBYTE(0)));
        else if (p == M_SC_BANDPASS)
            changed = u.SetBandPass(UBYTEToBool(message.GetDataBufferUBYTE(0)));
        else
            changed = u.SetBandPassFreq(message.GetDataBufferUWORD(0));
        // A setting that is already in place causes no traffic. Otherwise the others receive the
        // complete side-chain settings, not the one changed parameter.
        if (changed)
            InformObjectsOfNewSideChainSettings();
        return;
    }
    if (p < M_SC_BAND_GAIN) {
        if (!PayloadFits(message, BAND_RECORD_LENGTH, GetName()))
            return;
        InformOtherObjects(message);
        const cTBNetMessage& m = message;
        u.SetBandFullData(UBYTE(p - M_SC_BAND_RECORD), UWORDToGain(m.GetDataBufferUWORD(0)), m.GetDataBufferUWORD(2),
                          m.GetDataBufferUWORD(4), m.GetDataBufferUBYTE(6), m.GetDataBufferUBYTE(7),
                          UBYTEToBool(m.GetDataBufferUBYTE(8)), m.GetDataBufferULONG(9), m.GetDataBufferULONG(13),
                          m.GetDataBufferULONG(17), m.GetDataBufferULONG(21), m.GetDataBufferULONG(25), true);
        return;
    }
    // Each field has one number per band, so the quotient gives the field and the remainder the
    // band. For 0x102C the offset is 3: run 1, the frequency, of band 1. Runs 0 to 2 carry a word,
    // runs 3 to 5 a byte.
    const int run = (p - M_SC_BAND_GAIN) / SIDE_CHAIN_BANDS;
    const UBYTE b = UBYTE((p - M_SC_BAND_GAIN) % SIDE_CHAIN_BANDS);
    if (!PayloadFits(message, run < 3 ? 2 : 1, GetName()))
        return;
    bool changed;
    switch (run) {
    case 0: changed = u.SetBandGain(b, UWORDToGain(message.GetDataBufferUWORD(0))); break;
    case 1: changed = u.SetBandFrequency(b, message.GetDataBufferUWORD(0)); break;
    case 2: changed = u.SetBandWidthIndex(b, message.GetDataBufferUWORD(0)); break;
    case 3: changed = u.SetBandType(b, nPEQ::eParametricEqType(message.GetDataBufferUBYTE(0))); break;
    case 4: changed = u.SetBandQType(b, message.GetDataBufferUBYTE(0)); break;
    default: changed = u.SetBandBypass(b, UBYTEToBool(message.GetDataBufferUBYTE(0))); break;
    }
    // Sends the whole band record, so the five coefficient words reach the others together with
    // the changed field.
    if (changed)
        SideChainBandFullDataInformObjects(b);
}

void cCompressor::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    switch (method) {
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message);
        return;
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(message);
        return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        LoadDefaultsByCurrentType();
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mSafe)
            SetStatus(message);
        return;
    default:
        break;
    }
    // The two ranges adjoin at 0x1022 and 0x1023 and cover this class's own numbers; everything
    // else falls to the base class.
    if (method >= M_THRESHOLD && method <= M_PARALLEL)
        SetParameter(message);
    else if (method >= M_SC_BYPASSED && method <= M_SC_LAST)
        SetSideChainParameter(message);
    else
        cNetObject::EntrypointMessage(message);
}

// Answers a request for a current value under the method number the requester named, not under the
// parameter's own number. The numbers let through here are ones PutValue serves, which is why its
// result is not checked.
void cCompressor::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod < M_THRESHOLD || (sourceMethod > M_PARALLEL && sourceMethod != M_SC_SETTINGS)) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, 0);
    PutValue(sourceMethod);
    SyscallSendMessage(mMessage);
}

cCompressorDriver::cCompressorDriver(const char* name, cNonVolatileStorageManager& storage,
                                     cFPGAAudioProc* processor, sCompressorParamAddressList* addresses,
                                     ULONG sideChainBase, ULONG channel, bool reset)
    : mProcessor(processor), mAddresses(addresses), mSideChainBase(sideChainBase), mChannel(channel)
{
    // The compressor's constructor already calls this driver to write coefficients, so the
    // processor, addresses and side-chain base have to be set in the initialiser list, before this
    // line.
    mCompressor = new cCompressor(name, this, storage, reset);
    mNetObject = mCompressor;
}

cCompressorDriver::~cCompressorDriver()
{
    DestroyAudioObject();
    // mCompressor is a second pointer to the object in mNetObject. It is not deleted here, merely
    // cleared once DestroyAudioObject has run.
    mCompressor = nullptr;
}

void cCompressorDriver::Reset()
{
    if (mCompressor)
        mCompressor->Reset();
}

void cCompressorDriver::SetRecallFilter(bool safe)
{
    if (mCompressor)
        mCompressor->SetRecallFilter(safe);
}

// Without a processor or an address list the word is dropped silently, so settings can still be
// stored and reported. The index is not checked and must lie within the list.
void cCompressorDriver::Write(int index, ULONG word)
{
    if (mProcessor && mAddresses)
        mProcessor->WriteCoefficientMemory(mAddresses->mAddresses[index], word);
}

// Gives ln(amplitude) / 16 at scale 2^28, with the threshold first lowered by 7690/256, about 30
// dB. Dividing by 5120 = 256 x 20 turns 1/256 dB into a power of ten. For -1536 the level is -9226
// / 5120 = -1.802, its natural logarithm -4.149, and a sixteenth of that -0.259.
ULONG cCompressorDriver::ThresholdWord(SWORD threshold)
{
    const double level = (int(threshold) - 7690) / 5120.0;
    return ULONG(SaturatingDoubleToSLONG(std::log(std::pow(10.0, level)) * 0.0625 * 268435456.0));
}

// One-pole smoothing coefficient per 96 kHz sample: 1 - exp(-interval / time). For 1 ms that is 1
// - exp(-0.0104), about 0.0104, before scaling. A time of zero makes the exponent minus infinity
// and the result 1.0, so the detector follows at once.
ULONG cCompressorDriver::ExponentialWord(double seconds, double scale)
{
    return Low32OfTrunc64((1.0 - std::exp(-double(SAMPLE_INTERVAL) / seconds)) * scale * 268435456.0);
}

ULONG cCompressorDriver::LinearReleaseWord(double seconds)
{
    // A zero release recovers within one sample period.
    const double t = seconds > 0.0 ? seconds : double(SAMPLE_INTERVAL);
    // The constant is 10 dB on ThresholdWord's scale spread over one second of samples, so the
    // word is a step per sample: 1 s gives 201. Substituting the interval for a zero or negative
    // time also avoids the division by zero.
    return Low32OfTrunc64(double(LINEAR_RELEASE_CONSTANT) / t * 268435456.0);
}

void cCompressorDriver::ChangeHold(ULONG word)
{
    Write(HOLD, word);
}

void cCompressorDriver::ChangePKHoldDecay(ULONG word)
{
    // In this class the name serves as an index into the address list; in cCompressor's methods
    // the same name is the word itself. GR_LIMIT is used in the same two ways.
    Write(PK_HOLD_DECAY, word);
}

void cCompressorDriver::ChangeRMSPk(ULONG a, ULONG b)
{
    Write(RMS1, a);
    Write(RMS2, b);
}

void cCompressorDriver::ChangeThreshold(SWORD threshold)
{
    Write(THRESHOLD, ThresholdWord(threshold));
}

// The three words form one set, so both shapes write all of them; the hard knee is 0, 1.0, 0.
void cCompressorDriver::ChangeKnee(bool soft)
{
    Write(KNEE0, soft ? 0x00D783A0 : 0);
    Write(KNEE1, soft ? 0x0942CAE0 : UNITY);
    Write(KNEE2, soft ? 0x086C8200 : 0);
}

void cCompressorDriver::ChangeRatioAndGRLimit(double slope, ULONG limit)
{
    // A slope of -0.75 becomes -201326592, written as 0xF4000000 in two's complement.
    Write(RATIO, ULONG(SaturatingDoubleToSLONG(slope * 268435456.0)));
    Write(GR_LIMIT, limit);
}

void cCompressorDriver::ChangeExponentialAttack(double seconds, double scale)
{
    Write(ATTACK, ExponentialWord(seconds, scale));
}

void cCompressorDriver::UseExponentialRelease(double seconds, double scale)
{
    Write(EXPONENTIAL_RELEASE, ExponentialWord(seconds, scale));
    // Zeroing the linear word keeps a release left from the peak type from acting beside the
    // exponential one; UseLinearRelease does the converse.
    Write(LINEAR_RELEASE, 0);
}

void cCompressorDriver::UseLinearRelease(double seconds)
{
    Write(EXPONENTIAL_RELEASE, 0);
    Write(LINEAR_RELEASE, LinearReleaseWord(seconds));
}

// Takes finished words and writes both as given, so unlike the two methods above it does not force
// either to zero. Note that the linear word is the first argument.
void cCompressorDriver::SetReleaseCoeffs(ULONG linear, ULONG exponential)
{
    Write(EXPONENTIAL_RELEASE, exponential);
    Write(LINEAR_RELEASE, linear);
}

// The words are unsigned at scale 2^28, so they reach just under 16 times, about 24 dB; a gain at
// or above the table's top gets 0xFFFFFFFF. Both lookups are done before the first write, so the
// two writes follow each other directly.
void cCompressorDriver::ChangeMakeupGain(SWORD a, SWORD b)
{
    const ULONG wa = COEFF_LOOKUP.GetCoeffS3d24(a, false);
    const ULONG wb = COEFF_LOOKUP.GetCoeffS3d24(b, false);
    Write(MAKEUP1, wa);
    Write(MAKEUP2, wb);
}

void cCompressorDriver::ChangeInGain(SWORD gain)
{
    Write(IN_GAIN, COEFF_LOOKUP.GetCoeffS3d24(gain, false));
}

// Dry is the first argument although the name puts wet first; swapping them would turn a bypassed
// compressor into a fully wet one.
void cCompressorDriver::ChangeWetDry(SWORD dry, SWORD wet)
{
    Write(DRY, COEFF_LOOKUP.GetCoeffS3d24(dry, false));
    Write(WET, COEFF_LOOKUP.GetCoeffS3d24(wet, false));
}

// Each band takes five consecutive words from the side-chain base, so band 1 starts at base + 5.
// WriteOneBiquad is given the first three words and the last two each in reverse order; this is
// the one place where the side chain's order is turned into the processor's.
void cCompressorDriver::UpdateCoefficients(UBYTE band, ULONG w0, ULONG w1, ULONG w2, ULONG w3, ULONG w4)
{
    if (mProcessor)
        mProcessor->WriteOneBiquad(UWORD(band * 5 + mSideChainBase), w2, w1, w0, w4, w3);
}
