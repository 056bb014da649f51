/*
 * Keeps an equaliser's coefficient words and band settings in non-volatile storage and passes the
 * words to the audio processor. Clients send ready-made words along with the gain, frequency, Q
 * and type they belong to; only defaults are calculated here. Incoming records go through
 * StoreRecord, WriteBand and the driver's UpdateCoefficients to the processor, while PutRecord
 * builds the same record for replies and notifications. A disabled equaliser goes on storing
 * changes and sends all bands when it is enabled. The driver creates the equaliser, which calls
 * back into it during its own construction.
 */
#include "cParametricEQ.h"

#include "BlockMessages.h"
#include "CoefficientWords.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cFPGAAudioProc.h"
#include "cBiquadFunctions.h"
#include "cNonVolatileStorageManager.h"
#include "nPEQ.h"

namespace {

constexpr UWORD DEFAULT_Q_WORD = 512;
constexpr UWORD FREQ_1600_HZ = 39831;

// Each table must have as many rows as the band count it is chosen for, since LoadDefaults indexes
// it by band without a further check.
struct sDefaultBand {
    UBYTE mType;
    UWORD mFrequency;
};
// Default bands by band count (frequency words as the unit has always used
// them; some lie one above FreqToUWORD of the round frequency).
const sDefaultBand DEFAULTS_8[] = {{nPEQ::PEQ_LFSHELF, 18327}, {nPEQ::PEQ_BELL, 26007},
                                   {nPEQ::PEQ_BELL, 30615},    {nPEQ::PEQ_BELL, 35223},
                                   {nPEQ::PEQ_BELL, 39831},    {nPEQ::PEQ_BELL, 42798},
                                   {nPEQ::PEQ_BELL, 47406},    {nPEQ::PEQ_HFSHELF, 49643}};
const sDefaultBand DEFAULTS_4[] = {
    {nPEQ::PEQ_BELL, 18327}, {nPEQ::PEQ_BELL, 26007}, {nPEQ::PEQ_BELL, 42798}, {nPEQ::PEQ_BELL, 52014}};
const sDefaultBand DEFAULTS_2[] = {{nPEQ::PEQ_HPASS_BUTT_12, 16791}, {nPEQ::PEQ_LPASS_BUTT_12, 56622}};
const sDefaultBand DEFAULTS_1[] = {{nPEQ::PEQ_HPASS_BUTT_12, 21398}};

// Crossover points as frequency words: 1 kHz, 4 kHz, 8 kHz; 0 marks no
// filter on that side. Indexed [ways - 2][way]: {high-pass, low-pass}.
constexpr UWORD XO_1K = 36707;
// Frequency words are logarithmic: the octave from 4 to 8 kHz is 50530 - 45922 = 4608 steps, and
// the two octaves from 1 to 4 kHz are 9215.
constexpr UWORD XO_4K = 45922;
constexpr UWORD XO_8K = 50530;
// Neighbouring ways share their crossover point. With three ways, the middle one reads [1][1] = {1
// kHz, 8 kHz}, between a low way ending at 1 kHz and a high way starting at 8 kHz.
const UWORD XOVER_POINTS[3][4][2] = {
    {{0, XO_4K}, {XO_4K, 0}, {0, 0}, {0, 0}},
    {{0, XO_1K}, {XO_1K, XO_8K}, {XO_8K, 0}, {0, 0}},
    {{0, XO_1K}, {XO_1K, XO_4K}, {XO_4K, XO_8K}, {XO_8K, 0}},
};

} // namespace

cParametricEQ::cParametricEQ(const char* name, UBYTE bands, cNonVolatileStorageManager& storage,
                             double divisor, double period, double rate, ULONG scale, bool reset,
                             bool enabled, bool xover, UBYTE ways, UBYTE wayIndex,
                             cParametricEQDriver* driver)
    : cNetObject(name, 3, false, false), mBands(bands), mPeriod(period), mRate(rate),
      mDivisor(divisor), mScale(scale), mXOver(xover), mNumberOfXOverWays(ways),
      mXOverBandNumber(wayIndex), mDriver(driver), mEnabled(enabled)
{
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // Five words per band, laid out band after band, so word k of band b is mCoeffs[5 * b + k].
    // Eight bands claim 229 bytes in all: 28 for each band plus 5 for the bypass byte and the two
    // sentinels.
    mCoeffs = static_cast<SLONG*>(storage.AllocateBBSRAM(sizeof(SLONG) * 5 * bands));
    mGains = static_cast<SWORD*>(storage.AllocateBBSRAM(sizeof(SWORD) * bands));
    mFrequencies = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD) * bands));
    mQs = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD) * bands));
    mTypes = static_cast<UBYTE*>(storage.AllocateBBSRAM(bands));
    mBandBypass = static_cast<UBYTE*>(storage.AllocateBBSRAM(bands));
    mBypass = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // The sentinels are written only after the defaults are complete, so an interrupted first
    // start is repeated. With good storage the saved words go straight to the processor without
    // being recalculated.
    if (!storage.AreSentinelsCorrect(mBeginSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END,
                                     name)
        || reset) {
        LoadDefaults();
        *mBeginSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    } else {
        UpdateParametric();
    }
}

cParametricEQ::~cParametricEQ()
{
    Unregister();
}

void cParametricEQ::StoreWords(UBYTE band, const double (&c)[5])
{
    for (int k = 0; k < 5; ++k)
        mCoeffs[5 * band + k] = SaturatingDoubleToCoeffWord(c[k], double(mScale));
}

// Changes the stored words only. The processor keeps its old ones until UpdateParametric,
// SetEnabled or a band write sends these.
void cParametricEQ::UpdateCoeffCache(UBYTE band, double b0, double b1, double b2, double r4, double r5)
{
    if (band >= mBands)
        return;
    const double c[5] = {b0, b1, b2, r4, r5};
    StoreWords(band, c);
}

void cParametricEQ::SetBandDefaults(UBYTE band, UBYTE type, UWORD frequency)
{
    mTypes[band] = type;
    mFrequencies[band] = frequency;
    double c[5];
    // Whatever the type, the words are those of a bell with 0 dB gain, which is flat. The default
    // high-pass of a one-band equaliser therefore shows its type and frequency but does not filter
    // until a client sends real coefficients.
    cBiquadFunctions::Bell(0.0, UWORDToFreq(frequency), FLAT_SECTION_Q, mDivisor, mPeriod, c[0], c[1],
                           c[2], c[3], c[4]);
    StoreWords(band, c);
}

void cParametricEQ::SetXOverBand(UBYTE band, UBYTE type, UWORD frequency)
{
    // The crossover path skips the common loop in LoadDefaults, so every setting of the band has
    // to be filled in here.
    mGains[band] = 0;
    mQs[band] = DEFAULT_Q_WORD;
    mBandBypass[band] = 0;
    mTypes[band] = type;
    mFrequencies[band] = frequency;
    double c[5];
    const double f = UWORDToFreq(frequency);
    // One band is a second-order Butterworth section; two in a row at the same frequency make the
    // fourth-order Linkwitz-Riley slope of 24 dB per octave. That is why LoadXOverDefaults sets
    // these types in pairs of bands.
    if (type == nPEQ::PEQ_HPASS_LWR_24)
        cBiquadFunctions::HPF(BUTTERWORTH_Q, f, mDivisor, mPeriod, BLOCK_SAMPLE_RATE, c[0], c[1], c[2],
                              c[3], c[4]);
    else if (type == nPEQ::PEQ_LPASS_LWR_24)
        cBiquadFunctions::LPF(BUTTERWORTH_Q, f, mDivisor, mPeriod, BLOCK_SAMPLE_RATE, c[0], c[1], c[2],
                              c[3], c[4]);
    else
        cBiquadFunctions::Bell(0.0, f, FLAT_SECTION_Q, mDivisor, mPeriod, c[0], c[1], c[2], c[3], c[4]);
    StoreWords(band, c);
}

void cParametricEQ::LoadXOverDefaults()
{
    if (mBands != 8) {
        TRACE_ERR("XOver without the correct number of bands");
        return;
    }
    // These two tests keep the table lookup in bounds: 2 to 4 ways give a first index of 0 to 2,
    // and the way must be below the number of ways.
    if (mNumberOfXOverWays < 2 || mNumberOfXOverWays > 4) {
        TRACE_ERR("mNumberOfXOverWays = %d", int(mNumberOfXOverWays));
        return;
    }
    if (mXOverBandNumber >= mNumberOfXOverWays) {
        TRACE_ERR("mXOverBandNumber = %d", int(mXOverBandNumber));
        return;
    }
    const UWORD highPass = XOVER_POINTS[mNumberOfXOverWays - 2][mXOverBandNumber][0];
    const UWORD lowPass = XOVER_POINTS[mNumberOfXOverWays - 2][mXOverBandNumber][1];
    // Bands 0 and 1 form the high-pass, 6 and 7 the low-pass, and 2 to 5 are flat. The lowest way
    // has no high-pass point and the highest no low-pass point, so there the outer pair is flat as
    // well.
    for (UBYTE b = 0; b < 8; ++b) {
        if (b < 2 && highPass)
            SetXOverBand(b, nPEQ::PEQ_HPASS_LWR_24, highPass);
        else if (b >= 6 && lowPass)
            SetXOverBand(b, nPEQ::PEQ_LPASS_LWR_24, lowPass);
        else
            SetXOverBand(b, nPEQ::PEQ_BELL, FREQ_1600_HZ);
    }
}

void cParametricEQ::LoadDefaults()
{
    if (mXOver) {
        LoadXOverDefaults();
    } else {
        const sDefaultBand* table = nullptr;
        switch (mBands) {
        case 8: table = DEFAULTS_8; break;
        case 4: table = DEFAULTS_4; break;
        case 2: table = DEFAULTS_2; break;
        case 1: table = DEFAULTS_1; break;
        default: break;
        }
        for (UBYTE b = 0; b < mBands; ++b) {
            mGains[b] = 0;
            mQs[b] = DEFAULT_Q_WORD;
            mBandBypass[b] = 0;
            if (table) {
                SetBandDefaults(b, table[b].mType, table[b].mFrequency);
            } else {
                TRACE_ERR("Unknown number of bands");
                for (int k = 0; k < 5; ++k)
                    mCoeffs[5 * b + k] = 8;
            }
        }
    }
    *mBypass = 0;
    // Runs after the bands and the bypass byte are set, since both calls read them from storage:
    // first the sound changes, then the listeners hear of it.
    UpdateParametric();
    InformObjectsOfNewSettings();
}

void cParametricEQ::Reset()
{
    // Also lifts the recall protection, so that later scene recalls reach this equaliser again.
    mSafe = false;
    LoadDefaults();
}

void cParametricEQ::WriteBand(UBYTE band)
{
    // While disabled, changes stop at the storage; SetEnabled(true) makes up for the writes left
    // out here.
    if (!mEnabled || !mDriver)
        return;
    const SLONG* w = GetBandWords(band);
    // The casts keep the bit pattern of the signed words, so negative coefficients arrive in two's
    // complement.
    mDriver->UpdateCoefficients(band, ULONG(w[0]), ULONG(w[1]), ULONG(w[2]), ULONG(w[3]), ULONG(w[4]));
}

void cParametricEQ::UpdateParametric()
{
    for (UBYTE b = 0; b < mBands; ++b)
        WriteBand(b);
}

void cParametricEQ::SetEnabled(bool enabled)
{
    mEnabled = enabled;
    // Disabling sends nothing, so the last words written are not replaced from here.
    if (enabled)
        UpdateParametric();
}

void cParametricEQ::SetBypassed(const cTBNetMessage& message)
{
    // The byte is stored and reported but does not alter the words WriteBand sends; the same holds
    // for the per-band bypass.
    if (PayloadFits(message, 1, GetName()))
        *mBypass = message.GetDataBufferUBYTE(0);
}

void cParametricEQ::PutRecord(cTBNetMessage& message, UBYTE band, int offset) const
{
    // The record holds five 4-byte words at 0 to 19, then gain at 20, frequency at 22, Q at 24,
    // type at 26 and band bypass at 27. StoreRecord reads the same offsets, so the two must change
    // together.
    for (int k = 0; k < 5; ++k)
        message.SetDataBufferSLONG(mCoeffs[5 * band + k], offset + 4 * k);
    message.SetDataBufferSWORD(mGains[band], offset + 20);
    message.SetDataBufferUWORD(mFrequencies[band], offset + 22);
    message.SetDataBufferUWORD(mQs[band], offset + 24);
    message.SetDataBufferUBYTE(mTypes[band], offset + 26);
    message.SetDataBufferUBYTE(mBandBypass[band], offset + 27);
}

// Takes one record, and returns whether any field differed from what was stored. The band number
// is not checked, and neither is whether the words match the settings beside them; both are up to
// the caller or sender.
bool cParametricEQ::StoreRecord(UBYTE band, const cTBNetMessage& message, int offset, bool writeWhenChanged)
{
    bool wordsChanged = false;
    for (int k = 0; k < 5; ++k) {
        const SLONG w = message.GetDataBufferSLONG(offset + 4 * k);
        if (w != mCoeffs[5 * band + k]) {
            mCoeffs[5 * band + k] = w;
            wordsChanged = true;
        }
    }
    // The write waits until all five words are stored, so the processor is sent one consistent
    // set. A status recall passes true and leaves bands with equal words alone; direct edits pass
    // false and always write.
    if (wordsChanged || !writeWhenChanged)
        WriteBand(band);
    bool changed = wordsChanged;
    // Settings such as gain or type have no effect on the processor write; a change in them alone
    // only makes the caller notify listeners.
    auto store = [&changed](auto& field, auto value) {
        if (field != value) {
            field = value;
            changed = true;
        }
    };
    store(mGains[band], message.GetDataBufferSWORD(offset + 20));
    store(mFrequencies[band], message.GetDataBufferUWORD(offset + 22));
    store(mQs[band], message.GetDataBufferUWORD(offset + 24));
    store(mTypes[band], message.GetDataBufferUBYTE(offset + 26));
    store(mBandBypass[band], message.GetDataBufferUBYTE(offset + 27));
    return changed;
}

void cParametricEQ::FillAllBands(cTBNetMessage& message) const
{
    for (UBYTE b = 0; b < mBands; ++b)
        PutRecord(message, b, BAND_RECORD_LENGTH * b);
    // The bypass byte follows directly after the last band's record.
    message.SetDataBufferUBYTE(*mBypass, BAND_RECORD_LENGTH * mBands);
}

void cParametricEQ::InformObjectsOfNewSettings()
{
    // The buffer is shared, so the bypass notice must be sent before the bands are filled in.
    PrepareInform(mMessage, mHandle, M_EQ_BYPASS, 1);
    mMessage.SetDataBufferUBYTE(*mBypass, 0);
    InformOtherObjects(mMessage);
    PrepareInform(mMessage, mHandle, M_EQ_ALL_BANDS, UWORD(AllBandsLength()));
    FillAllBands(mMessage);
    InformOtherObjects(mMessage);
}

void cParametricEQ::GetStatus(const cTBNetMessage& request)
{
    PrepareReply(mMessage, request, mHandle, UWORD(StatusLength()));
    mMessage.SetDataBufferUBYTE(PEQ_VERSION1, 0);
    // Same layout as the all-bands message, shifted by one for the version byte in front.
    for (UBYTE b = 0; b < mBands; ++b)
        PutRecord(mMessage, b, 1 + BAND_RECORD_LENGTH * b);
    mMessage.SetDataBufferUBYTE(*mBypass, 1 + BAND_RECORD_LENGTH * mBands);
    SyscallSendMessage(mMessage);
}

void cParametricEQ::SetStatus(const cTBNetMessage& message)
{
    // Length and version are checked before the first store, so a refused status leaves the
    // equaliser as it was.
    if (!PayloadFits(message, StatusLength(), GetName()))
        return;
    if (message.GetDataBufferUBYTE(0) != PEQ_VERSION1) {
        TRACE_ERR("PEQ - Mismatch version numbers");
        return;
    }
    bool changed = false;
    // The |= always evaluates its right side. With a short-circuiting || the bands after the first
    // changed one would not be stored.
    for (UBYTE b = 0; b < mBands; ++b)
        changed |= StoreRecord(b, message, 1 + BAND_RECORD_LENGTH * b, true);
    const UBYTE bypass = message.GetDataBufferUBYTE(1 + BAND_RECORD_LENGTH * mBands);
    if (bypass != *mBypass) {
        *mBypass = bypass;
        changed = true;
    }
    // Listeners get one notice for the whole status, and none when a recall brings back what is
    // already set.
    if (changed)
        InformObjectsOfNewSettings();
}

void cParametricEQ::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_EQ_BAND_SET: {
        if (!PayloadFits(message, BAND_SET_LENGTH, GetName()))
            return;
        const UBYTE band = message.GetDataBufferUBYTE(0);
        // StoreRecord indexes storage with this number, so it has to be rejected here; a four-band
        // equaliser accepts 0 to 3.
        if (band >= mBands) {
            TRACE_ERR("Parametric EQ Band number out-of-range = %d", int(band));
            return;
        }
        StoreRecord(band, message, 1, false);
        // The message already carries the new values in wire form, so it is passed on as received
        // instead of being rebuilt.
        InformOtherObjects(message);
        return;
    }
    case M_EQ_ALL_BANDS:
        if (!PayloadFits(message, AllBandsLength(), GetName()))
            return;
        for (UBYTE b = 0; b < mBands; ++b)
            StoreRecord(b, message, BAND_RECORD_LENGTH * b, false);
        *mBypass = message.GetDataBufferUBYTE(BAND_RECORD_LENGTH * mBands);
        InformOtherObjects(message);
        return;
    case M_EQ_BYPASS:
        if (!PayloadFits(message, 1, GetName()))
            return;
        SetBypassed(message);
        InformOtherObjects(message);
        return;
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message);
        return;
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(message);
        return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        LoadDefaults();
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // Only this conditional form respects the recall filter; the plain store message above
        // applies the status in any case.
        if (!mSafe)
            SetStatus(message);
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

void cParametricEQ::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                    UWORD sourceMethod)
{
    switch (sourceMethod) {
    case M_EQ_BAND_SET:
        // This method carries one band chosen by its sender, so it has no single current value to
        // report. Objects that need the present state can attach to M_EQ_ALL_BANDS.
        TRACE_ERR("M_EQ_BAND_SET - Cannot by read");
        return;
    case M_EQ_ALL_BANDS:
        PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, UWORD(AllBandsLength()));
        FillAllBands(mMessage);
        SyscallSendMessage(mMessage);
        return;
    case M_EQ_BYPASS:
        PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, 1);
        mMessage.SetDataBufferUBYTE(*mBypass, 0);
        SyscallSendMessage(mMessage);
        return;
    default:
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
}

cParametricEQDriver::cParametricEQDriver(const char* name, UBYTE bands, cNonVolatileStorageManager& storage,
                                         double divisor, double period, double rate, ULONG scale,
                                         UWORD baseAddress, cFPGAAudioProc* processor, bool reset,
                                         bool enabled, bool xover, UBYTE ways, UBYTE wayIndex)
    : mProcessor(processor), mBaseAddress(baseAddress)
{
    // The new equaliser calls UpdateCoefficients on this driver from within its constructor. That
    // works because the processor and base address are set in the initialiser list; mPEQ is still
    // unassigned then, so UpdateCoefficients must not use it.
    mPEQ = new cParametricEQ(name, bands, storage, divisor, period, rate, scale, reset, enabled, xover,
                             ways, wayIndex, this);
    mNetObject = mPEQ;
}

cParametricEQDriver::~cParametricEQDriver()
{
    DestroyAudioObject();
    mPEQ = nullptr;
}

void cParametricEQDriver::UpdateCoefficients(int band, ULONG b0, ULONG b1, ULONG b2, ULONG r4, ULONG r5)
{
    // Each band occupies five consecutive addresses, so band 3 starts at the base plus 15. The
    // call takes the words in the order b2, b1, b0, r5, r4, the reverse within each group of how
    // they are stored. Without a processor nothing is written.
    if (mProcessor)
        mProcessor->WriteOneBiquad(UWORD(mBaseAddress + 5 * band), b2, b1, b0, r5, r4);
}

void cParametricEQDriver::Reset()
{
    if (mPEQ)
        mPEQ->Reset();
}

void cParametricEQDriver::SetRecallFilter(bool safe)
{
    if (mPEQ)
        mPEQ->SetRecallFilter(safe);
}
