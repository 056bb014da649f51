/*
 * Holds the key filter's settings in non-volatile storage, designs each band as a biquad section
 * and hands the scaled words to the driver. Setters store a value, RefreshBand chooses a design
 * from the current flags and fields, and the words go from mCoeffs to the driver. Enabling
 * band-pass while not bypassed first runs a transition: sections at a fixed frequency are sent,
 * TypeChangeTransition counts ticks, then the wanted sections follow. Words supplied from outside
 * are stored as given, and SendAllCoefsToDriver holds them back while a transition runs.
 */
#include "cSideChainPEQUnit.h"

#include "BlockMessages.h"
#include "CoefficientWords.h"
#include "ParameterEncodings.h"
#include "TBNetTrace.h"
#include "cBiquadFunctions.h"
#include "cNonVolatileStorageManager.h"

#include <cstring>

// Q by width entry, rising from 0.92 to 12.022. The entry is the high byte of the width word, so
// 3328 picks entry 13, a Q of 2.388.
const double cSideChainPEQUnit::WIDTH_TABLE[WIDTHS] = {
    0.92,  0.991, 1.073, 1.169, 1.281, 1.415, 1.492, 1.578, 1.673, 1.781, 1.903, 2.041, 2.145,
    2.388, 2.608, 2.872, 3.194, 3.596, 4.319, 4.801, 5.765, 7.209, 8.653, 11.096, 12.022};

cSideChainPEQUnit::cSideChainPEQUnit(UBYTE bands, cSideChainDriverInterface* driver,
                                     cNonVolatileStorageManager& storage, double divisor, double period,
                                     double rate, ULONG scale, bool reset)
    : mBands(bands), mDivisor(divisor), mPeriod(period), mRate(rate), mScale(scale), mDriver(driver)
{
    // The pointers lead into storage, so each write through them changes the stored state, and the
    // destructor has nothing to free. Two sentinel words bracket the fields; the transition state
    // is an ordinary member and starts afresh.
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    mBypassed = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mBandPass = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mBandPassFrequency = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    mGains = static_cast<SWORD*>(storage.AllocateBBSRAM(2 * size_t(bands)));
    mFrequencies = static_cast<UWORD*>(storage.AllocateBBSRAM(2 * size_t(bands)));
    mWidths = static_cast<UWORD*>(storage.AllocateBBSRAM(2 * size_t(bands)));
    mTypes = static_cast<ULONG*>(storage.AllocateBBSRAM(4 * size_t(bands)));
    mQTypes = static_cast<UBYTE*>(storage.AllocateBBSRAM(bands));
    mBandBypass = static_cast<UBYTE*>(storage.AllocateBBSRAM(bands));
    mCoeffs = static_cast<ULONG*>(storage.AllocateBBSRAM(20 * size_t(bands)));
    mExplicitQ = static_cast<UBYTE*>(storage.AllocateBBSRAM(bands));
    mQValues = static_cast<double*>(storage.AllocateBBSRAM(8 * size_t(bands)));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    if (!storage.AreSentinelsCorrect(mBeginSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END,
                                     "Side Chain PEQ")
        || reset) {
        // Defaults also apply when the sentinels do not match, as on storage not yet set up. The
        // sentinels are written after the defaults, so a first set-up that is cut short is not
        // taken for valid data.
        LoadDefaults();
        *mBeginSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    } else {
        mTransitionActive = false;
        mTransitionFrameCount = 0;
        // Stored words are sent as they are, without a redesign, so words installed from a record
        // or status survive a restart.
        SendAllCoefsToDriver();
    }
}

cSideChainPEQUnit::~cSideChainPEQUnit() = default;

void cSideChainPEQUnit::LoadDefaults()
{
    *mBypassed = mBands < 3 ? 1 : 0;
    *mBandPass = 0;
    *mBandPassFrequency = DEFAULT_BAND_PASS_FREQUENCY;
    // The block flags and the transition state must be settled before the loop, because
    // RefreshBand picks its design from them.
    mTransitionActive = false;
    mTransitionFrameCount = 0;
    for (UBYTE b = 0; b < mBands; ++b) {
        mGains[b] = 0;
        mWidths[b] = DEFAULT_WIDTH_INDEX;
        mQTypes[b] = 0;
        mBandBypass[b] = 0;
        mExplicitQ[b] = 0;
        mQValues[b] = 0.0;
        if (mBands == 2) {
            mTypes[b] = b == 0 ? nPEQ::PEQ_HPASS_BUTT_12 : nPEQ::PEQ_LPASS_BUTT_12;
            mFrequencies[b] = b == 0 ? 16791 : 56622;
        } else {
            TRACE_ERR("Unknown number of bands");
        }
        RefreshBand(b, true);
    }
    if (!mTransitionActive)
        SendAllCoefsToDriver();
}

bool cSideChainPEQUnit::CalculateFlatResponseCoeffs(ULONG type, double frequency, double, double (&c)[5]) const
{
    switch (type) {
    case nPEQ::PEQ_LPASS_BUTT_12:
    case nPEQ::PEQ_HPASS_BUTT_12:
    case nPEQ::PEQ_LOW_CONTOUR:
    case nPEQ::PEQ_HIGH_CONTOUR:
        // A bell with 0 dB gain passes the signal unchanged whatever its frequency and Q, so the
        // caller's q is not needed.
        cBiquadFunctions::Bell(0.0, frequency, FLAT_SECTION_Q, mDivisor, mPeriod, c[0], c[1], c[2], c[3], c[4]);
        return true;
    default:
        TRACE_ERR("Unknown filter type: %d", int(type));
        return false;
    }
}

// Only the bell uses gainDb and q, with qType choosing between its two forms; the other types have
// a fixed Q or gain. On false, c is not filled and must not be read.
bool cSideChainPEQUnit::CalculateCoeffs(ULONG type, UBYTE qType, double gainDb, double f, double q,
                                        double (&c)[5]) const
{
    switch (type) {
    case nPEQ::PEQ_BELL:
        if (qType)
            cBiquadFunctions::ConstantQBell(gainDb, f, q, mDivisor, mPeriod, c[0], c[1], c[2], c[3], c[4]);
        else
            cBiquadFunctions::Bell(gainDb, f, q, mDivisor, mPeriod, c[0], c[1], c[2], c[3], c[4]);
        return true;
    case nPEQ::PEQ_LPASS_BUTT_12:
        cBiquadFunctions::LPF(BUTTERWORTH_Q, f < LPF_LOWER_FREQ_LIMIT ? LPF_LOWER_FREQ_LIMIT : f, mDivisor,
                              mPeriod, mRate, c[0], c[1], c[2], c[3], c[4]);
        return true;
    case nPEQ::PEQ_HPASS_BUTT_12:
        cBiquadFunctions::HPF(BUTTERWORTH_Q, f, mDivisor, mPeriod, mRate, c[0], c[1], c[2], c[3], c[4]);
        return true;
    case nPEQ::PEQ_LOW_CONTOUR:
        cBiquadFunctions::LFShelf(CONTOUR_GAIN_DB, f, mDivisor, mPeriod, c[0], c[1], c[2], c[3], c[4]);
        return true;
    case nPEQ::PEQ_HIGH_CONTOUR:
        cBiquadFunctions::HFShelf(CONTOUR_GAIN_DB, f, mDivisor, mPeriod, c[0], c[1], c[2], c[3], c[4]);
        return true;
    default:
        TRACE_ERR("Unknown filter type: %d", int(type));
        return false;
    }
}

bool cSideChainPEQUnit::RefreshBand(UBYTE band, bool defaultQ)
{
    if (band >= mBands)
        return false;
    // Gains are in steps of 1/256 dB, so 3840 gives 15 dB.
    const double gainDb = double(mGains[band]) * 0.00390625;
    // A width word of 65535 gives entry 255, cut to the last one, 24, which keeps the table access
    // in range.
    int entry = mWidths[band] >> 8;
    if (entry > WIDTHS - 1)
        entry = WIDTHS - 1;
    // An explicit Q from SetBandDataWithQ wins, then the default Q that LoadDefaults asks for,
    // then the table.
    const double q = mExplicitQ[band] ? mQValues[band] : (defaultQ ? FLAT_SECTION_Q : WIDTH_TABLE[entry]);
    double c[5];
    bool designed = true;
    // Band-pass replaces the bands' own designs: each band gets the same section, whatever its
    // type, gain or band bypass. The transition is tested before the block bypass, so its section
    // is used as long as it runs.
    if (*mBandPass) {
        if (mTransitionActive)
            cBiquadFunctions::BandPass(BAND_PASS_Q, UWORDToFreq(TRANSITION_FREQUENCY_WORD), mPeriod, c[0], c[1],
                                       c[2], c[3], c[4]);
        else if (*mBypassed)
            cBiquadFunctions::Bell(0.0, UWORDToFreq(*mBandPassFrequency), FLAT_SECTION_Q, mDivisor, mPeriod,
                                   c[0], c[1], c[2], c[3], c[4]);
        else
            cBiquadFunctions::BandPass(BAND_PASS_Q, UWORDToFreq(*mBandPassFrequency), mPeriod, c[0], c[1], c[2],
                                       c[3], c[4]);
    } else if (*mBypassed || mBandBypass[band]) {
        designed = CalculateFlatResponseCoeffs(mTypes[band], UWORDToFreq(mFrequencies[band]), q, c);
    } else {
        designed = CalculateCoeffs(mTypes[band], mQTypes[band], gainDb, UWORDToFreq(mFrequencies[band]), q, c);
    }
    // A type without design keeps the band's stored words.
    if (!designed)
        return false;
    for (int k = 0; k < 5; ++k)
        mCoeffs[5 * band + k] = ULONG(SaturatingDoubleToCoeffWord(c[k], double(mScale)));
    return true;
}

void cSideChainPEQUnit::SendBandCoeffsToDriver(UBYTE band)
{
    if (!mDriver || band >= mBands)
        return;
    const ULONG* w = mCoeffs + 5 * band;
    mDriver->UpdateCoefficients(band, w[0], w[1], w[2], w[3], w[4]);
}

void cSideChainPEQUnit::SendAllCoefsToDriver()
{
    // Keeps stored words from replacing the transition sections. RefreshAndSendAll does not pass
    // through here, which is how those sections and the final ones get out.
    if (mTransitionActive)
        return;
    for (UBYTE b = 0; b < mBands; ++b)
        SendBandCoeffsToDriver(b);
}

void cSideChainPEQUnit::RefreshAndSend(UBYTE band)
{
    if (RefreshBand(band, false))
        SendBandCoeffsToDriver(band);
}

void cSideChainPEQUnit::RefreshAndSendAll()
{
    for (UBYTE b = 0; b < mBands; ++b)
        RefreshAndSend(b);
}

void cSideChainPEQUnit::StartTransition()
{
    mTransitionActive = true;
    RefreshAndSendAll();
}

void cSideChainPEQUnit::TypeChangeTransition()
{
    if (!mTransitionActive)
        return;
    // The count is tested before it is raised, so a transition counted from zero ends one tick
    // after the limit: with a limit of 3, on the fourth tick. The flag is cleared before the
    // refresh so that the wanted sections are designed.
    if (mTransitionFrameCount == NUMBER_OF_FRAMES_FOR_TEMP_TRANSITION) {
        mTransitionActive = false;
        mTransitionFrameCount = 0;
        RefreshAndSendAll();
        return;
    }
    ++mTransitionFrameCount;
}

void cSideChainPEQUnit::SetTransitionChange(bool on)
{
    if (on) {
        mTransitionActive = true;
    } else {
        mTransitionActive = false;
        mTransitionFrameCount = 0;
    }
    RefreshAndSendAll();
}

bool cSideChainPEQUnit::SetBypassed(bool bypassed)
{
    if (bool(*mBypassed) == bypassed)
        return false;
    *mBypassed = BoolToUBYTE(bypassed);
    // Leaving bypass with band-pass on goes through the transition. StartTransition refreshes and
    // sends the bands itself, so the other branch is not needed then.
    if (!bypassed && *mBandPass)
        StartTransition();
    else
        RefreshAndSendAll();
    return true;
}

bool cSideChainPEQUnit::SetBandPass(bool enabled)
{
    if (bool(*mBandPass) == enabled)
        return false;
    *mBandPass = BoolToUBYTE(enabled);
    if (enabled && !*mBypassed)
        StartTransition();
    else
        RefreshAndSendAll();
    return true;
}

bool cSideChainPEQUnit::SetBandPassFreq(UWORD frequency)
{
    if (*mBandPassFrequency == frequency)
        return false;
    *mBandPassFrequency = frequency;
    // The word is kept for later, but no design depends on it while band-pass is off, so nothing
    // is sent and the net object makes no inform.
    if (!*mBandPass)
        return false;
    RefreshAndSendAll();
    return true;
}

bool cSideChainPEQUnit::PartialSetParametricData(bool bypassed, bool bandPass, UWORD frequency)
{
    bool changed = false;
    bool start = false;
    if (bool(*mBypassed) != bypassed) {
        *mBypassed = BoolToUBYTE(bypassed);
        changed = true;
        start |= !bypassed && *mBandPass;
    }
    if (bool(*mBandPass) != bandPass) {
        *mBandPass = BoolToUBYTE(bandPass);
        changed = true;
        start |= bandPass && !*mBypassed;
    }
    if (*mBandPassFrequency != frequency) {
        *mBandPassFrequency = frequency;
        changed = true;
    }
    // Without a start nothing is redesigned here; the caller has to install words or refresh the
    // bands.
    if (start)
        StartTransition();
    return changed;
}

bool cSideChainPEQUnit::CompleteParametricData(bool bypassed, bool bandPass, UWORD frequency)
{
    const bool wasActive = mTransitionActive;
    const bool changed = PartialSetParametricData(bypassed, bandPass, frequency);
    // A transition that began in the call above has already refreshed and sent all bands.
    if (!(mTransitionActive && !wasActive))
        RefreshAndSendAll();
    return changed;
}

namespace {
template <typename T, typename V> bool Changes(T& field, V value)
{
    // Compared after conversion to the field's type, so a value that is narrowed on storing is not
    // reported as changed each time.
    if (field == T(value))
        return false;
    field = T(value);
    return true;
}
} // namespace

bool cSideChainPEQUnit::SetBandGain(UBYTE band, SWORD gain)
{
    if (band >= mBands || !Changes(mGains[band], gain))
        return false;
    RefreshAndSend(band);
    return true;
}

bool cSideChainPEQUnit::SetBandFrequency(UBYTE band, UWORD frequency)
{
    if (band >= mBands || !Changes(mFrequencies[band], frequency))
        return false;
    RefreshAndSend(band);
    return true;
}

bool cSideChainPEQUnit::SetBandWidthIndex(UBYTE band, UWORD width)
{
    if (band >= mBands || !Changes(mWidths[band], width))
        return false;
    // Choosing a width ends an explicit Q, which RefreshBand would otherwise prefer.
    mExplicitQ[band] = 0;
    mQValues[band] = 0.0;
    RefreshAndSend(band);
    return true;
}

bool cSideChainPEQUnit::SetBandType(UBYTE band, nPEQ::eParametricEqType type)
{
    if (band >= mBands || !Changes(mTypes[band], ULONG(type)))
        return false;
    RefreshAndSend(band);
    return true;
}

bool cSideChainPEQUnit::SetBandQType(UBYTE band, UBYTE qType)
{
    if (band >= mBands || !Changes(mQTypes[band], qType))
        return false;
    RefreshAndSend(band);
    return true;
}

bool cSideChainPEQUnit::SetBandBypass(UBYTE band, bool bypass)
{
    if (band >= mBands || !Changes(mBandBypass[band], BoolToUBYTE(bypass)))
        return false;
    RefreshAndSend(band);
    return true;
}

void cSideChainPEQUnit::SetBandFullData(UBYTE band, SWORD gain, UWORD frequency, UWORD width, ULONG type,
                                        UBYTE qType, bool bypass, ULONG w0, ULONG w1, ULONG w2, ULONG w3,
                                        ULONG w4, bool send)
{
    if (band >= mBands)
        return;
    mGains[band] = gain;
    mFrequencies[band] = frequency;
    mWidths[band] = width;
    mTypes[band] = type;
    mQTypes[band] = qType;
    mBandBypass[band] = BoolToUBYTE(bypass);
    const ULONG w[5] = {w0, w1, w2, w3, w4};
    std::memcpy(mCoeffs + 5 * band, w, sizeof w);
    // A later redesign must follow the width that came with these words, not an explicit Q set
    // before.
    mExplicitQ[band] = 0;
    mQValues[band] = 0.0;
    // During a transition the words are only stored; its end designs the bands again from the
    // fields.
    if (send && !mTransitionActive)
        SendBandCoeffsToDriver(band);
}

// Works like SetBandFullData, but reports whether anything differed and sends nothing. Each
// comparison also stores, and |= runs them all, so a first difference does not keep later fields
// from being stored.
bool cSideChainPEQUnit::UpdateBandFullData(UBYTE band, SWORD gain, UWORD frequency, UWORD width, ULONG type,
                                           UBYTE qType, bool bypass, ULONG w0, ULONG w1, ULONG w2, ULONG w3,
                                           ULONG w4)
{
    if (band >= mBands)
        return false;
    bool changed = false;
    changed |= Changes(mGains[band], gain);
    changed |= Changes(mFrequencies[band], frequency);
    changed |= Changes(mWidths[band], width);
    changed |= Changes(mTypes[band], type);
    changed |= Changes(mQTypes[band], qType);
    changed |= Changes(mBandBypass[band], BoolToUBYTE(bypass));
    const ULONG w[5] = {w0, w1, w2, w3, w4};
    for (int k = 0; k < 5; ++k)
        changed |= Changes(mCoeffs[5 * band + k], w[k]);
    mExplicitQ[band] = 0;
    mQValues[band] = 0.0;
    return changed;
}

// Stores without designing or sending, so a refresh must follow, such as the one in
// CompleteParametricData. The width of 0 is a filler that RefreshBand ignores while mExplicitQ is
// set.
void cSideChainPEQUnit::SetBandDataWithQ(UBYTE band, SWORD gain, UWORD frequency, double q, ULONG type,
                                         UBYTE qType, bool bypass)
{
    if (band >= mBands)
        return;
    mGains[band] = gain;
    mFrequencies[band] = frequency;
    mExplicitQ[band] = 1;
    mQValues[band] = q;
    mWidths[band] = 0;
    mTypes[band] = type;
    mQTypes[band] = qType;
    mBandBypass[band] = BoolToUBYTE(bypass);
}
