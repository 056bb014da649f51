/*
 * Turns incoming audio levels into an LED colour, using a table of steps in non-volatile storage
 * that each hold a threshold, a colour and a brightness mode. A level message picks a step by
 * threshold, scales its colour by a factor from a lookup with one entry per dB, and sends the
 * result to linked objects. The lookup is derived from the steps, so each path that changes them,
 * be it a single setting, a status blob or a reset, rebuilds it before informing others. Outgoing
 * messages are built in the one shared mMessage.
 */
#include "cChromaticMeter.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"

#include <cmath>

namespace {

// Thresholds are in 1/256 dB: 0xFA00 read as a signed word is -1536, or -6 dB. The rows run from
// loudest to quietest because the step search takes the first match.
struct sDefaultStep {
    UWORD mThreshold; // raw SWORD bits
    UBYTE mRed, mGreen, mBlue;
};
// -6, -15, -38, -58 and -68 dB; all ramp across the whole scale.
constexpr sDefaultStep DEFAULT_STEPS[cChromaticMeter::NUMBER_OF_STEPS] = {
    {0xFA00, 255, 102, 0}, {0xF100, 210, 159, 0}, {0xDA00, 0, 210, 0},
    {0xC600, 0, 153, 99},  {0xBC00, 0, 153, 99},
};

// Levels above -3 dB light the LED full red whatever the steps say.
constexpr int CLIP_LEVEL = -768;
// Mode 2 ramps from 0 at -68 dB to 1 at full scale.
constexpr int FULL_SCALE_RAMP = 17408;

// Clamping comes before the cast, since converting a float beyond the range of UBYTE is undefined.
// Fractions are cut off, so 148.2 becomes 148.
UBYTE ScaledComponent(UBYTE component, float factor)
{
    const float value = float(component) * factor;
    if (!(value > 0.0f))
        return 0; // also NaN
    return value >= 255.0f ? 255 : UBYTE(value);
}

} // namespace

cChromaticMeter::cChromaticMeter(cNonVolatileStorageManager& storage)
    : cNetObject("Chromatic Meter", NUMBER_OF_PARAMETERS, false, false)
{
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mSteps = static_cast<sChromaticMeterStep*>(
        storage.AllocateBBSRAM(sizeof(sChromaticMeterStep) * NUMBER_OF_STEPS));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mBeginSentinel, BEGIN_SENTINEL, mEndSentinel, END_SENTINEL,
                                     "Chromatic Meter")) {
        // The sentinels are written after the steps, so a load that is cut short leaves them wrong
        // and the defaults are loaded again at the next start.
        LoadDefaults();
        *mBeginSentinel = BEGIN_SENTINEL;
        *mEndSentinel = END_SENTINEL;
    }
    // The lookup is not stored, so it is made at each start from whichever steps are in storage.
    CreateIntensityLookup();
}

cChromaticMeter::~cChromaticMeter()
{
    Unregister();
}

// Changes the steps only; the caller must rebuild the lookup afterwards.
void cChromaticMeter::LoadDefaults()
{
    for (int i = 0; i < NUMBER_OF_STEPS; ++i) {
        sChromaticMeterStep& step = mSteps[i];
        step = sChromaticMeterStep{};
        step.mThreshold = SWORD(DEFAULT_STEPS[i].mThreshold);
        step.mRed = DEFAULT_STEPS[i].mRed;
        step.mGreen = DEFAULT_STEPS[i].mGreen;
        step.mBlue = DEFAULT_STEPS[i].mBlue;
        step.mIntensityMode = VARIABLE_2;
    }
}

bool cChromaticMeter::SameColour(int a, int b) const
{
    return mSteps[a].mRed == mSteps[b].mRed && mSteps[a].mGreen == mSteps[b].mGreen
           && mSteps[a].mBlue == mSteps[b].mBlue;
}

// Takes the first step whose threshold is at or below the level, so thresholds must fall with the
// index; nothing here sorts them. With the defaults, -20 dB (-5120) passes over -1536 and -3840
// and stops at step 2 (-9728). Below the last threshold the result is NO_STEP.
UBYTE cChromaticMeter::MeterValueToStep(SWORD level) const
{
    for (int i = 0; i < NUMBER_OF_STEPS; ++i)
        if (mSteps[i].mThreshold <= level)
            return UBYTE(i);
    return NO_STEP;
}

// Finds the ends of the ramp for a step, treating neighbours of the same colour as one run so that
// brightness does not jump inside it. Default steps 3 and 4 share a colour, so either gives a
// maximum of -9729, one below step 2's threshold, and a minimum of -17408, the last step's own
// threshold.
void cChromaticMeter::GetMaxMinLevelRange(UBYTE step, SWORD& maximum, SWORD& minimum) const
{
    maximum = 0;
    minimum = 0;
    if (step >= NUMBER_OF_STEPS)
        return;
    int top = step;
    while (top > 0 && SameColour(top - 1, step))
        --top;
    int bottom = step;
    while (bottom < NUMBER_OF_STEPS - 1 && SameColour(bottom + 1, step))
        ++bottom;
    // The bounds travel as SWORD, as the ramp's differences do.
    maximum = top > 0 ? SWORD(mSteps[top - 1].mThreshold - 1) : SWORD(0);
    minimum = bottom < NUMBER_OF_STEPS - 1 ? SWORD(mSteps[bottom + 1].mThreshold + 1)
                                           : mSteps[bottom].mThreshold;
}

SWORD cChromaticMeter::GetMaximumLevel(UBYTE step) const
{
    // Step 0 has no step above it, so its upper bound is full scale, 0. Equal colours are not
    // merged here.
    if (step == 0 || step >= NUMBER_OF_STEPS)
        return 0;
    return SWORD(mSteps[step - 1].mThreshold - 1);
}

SWORD cChromaticMeter::GetMinimumLevel(UBYTE step) const
{
    if (step >= NUMBER_OF_STEPS)
        return 0;
    if (step == NUMBER_OF_STEPS - 1)
        return mSteps[step].mThreshold;
    return SWORD(mSteps[step + 1].mThreshold + 1);
}

float cChromaticMeter::GetColourIntensityFactor(UBYTE step, SWORD level) const
{
    if (step >= NUMBER_OF_STEPS)
        return 0.0f;
    float factor = 0.0f;
    switch (mSteps[step].mIntensityMode) {
    case FIXED: factor = 1.0f; break;
    // At -34 dB this is (-8704 + 17408) / 17408 = 0.5. Levels below -68 dB come out negative,
    // which ScaledComponent turns into 0.
    case VARIABLE_2: factor = float(int(level) + FULL_SCALE_RAMP) / float(FULL_SCALE_RAMP); break;
    case VARIABLE_1: {
        SWORD top = 0;
        SWORD bottom = 0;
        GetMaxMinLevelRange(step, top, bottom);
        // Differences as 16-bit values, divided as floats.
        const SWORD span = SWORD(top - bottom);
        if (span == 0)
            return 0.0f; // a run whose bounds meet has no ramp
        const SWORD above = SWORD(level - bottom);
        // Runs from 0.01 at the bottom of the run to 0.90 at its top, so the LED stays faintly lit
        // in the data. For default steps 3 and 4 at -58 dB it is 2560 / 7679 * 0.89 + 0.01, about
        // 0.31.
        factor = float(float(above) / float(span) * 0.89 + 0.01);
        break;
    }
    // Messages can store any byte as the mode; an unknown one gives a dark LED.
    default: return 0.0f;
    }
    return std::isfinite(factor) ? factor : 0.0f;
}

// Entry n holds the factor for exactly -n dB, taken with the step that this level selects.
void cChromaticMeter::CreateIntensityLookup()
{
    for (int n = 0; n < LOOKUP_ENTRIES; ++n) {
        const SWORD level = SWORD(-256 * n);
        mIntensityLookup[size_t(n)] = GetColourIntensityFactor(MeterValueToStep(level), level);
    }
}

cChromaticMeter::sColour cChromaticMeter::ColourForLevel(SWORD level) const
{
    // Exactly -3 dB still goes through the steps. This early return also keeps positive levels
    // away from the lookup, where they would give a negative index; n is at least 3 below.
    if (level > CLIP_LEVEL)
        return sColour{255, 0, 0};
    const UBYTE step = MeterValueToStep(level);
    if (step >= NUMBER_OF_STEPS)
        return sColour{0, 0, 0};
    // Whole dB below full scale, truncated toward zero.
    const int n = -(int(level) / 256);
    // The step comes from the exact level, the factor from the whole dB. At -20.5 dB (-5248) the
    // defaults give step 2 and n = 20, a factor of 0.706, so green 210 becomes 148. Levels past
    // the end of the table are dark.
    const float factor = n < LOOKUP_ENTRIES ? mIntensityLookup[size_t(n)] : 0.0f;
    const sChromaticMeterStep& s = mSteps[step];
    return sColour{ScaledComponent(s.mRed, factor), ScaledComponent(s.mGreen, factor),
                   ScaledComponent(s.mBlue, factor)};
}

void cChromaticMeter::MeterValue(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, 2)) {
        TRACE_ERR("Chromatic Meter level of %d bytes ignored", int(message.GetLength()));
        return;
    }
    const sColour colour = ColourForLevel(message.GetDataBufferSWORD(0));
    mMessage.SetLength(3);
    mMessage.SetDataBufferUBYTE(colour.mRed, 0);
    mMessage.SetDataBufferUBYTE(colour.mGreen, 1);
    mMessage.SetDataBufferUBYTE(colour.mBlue, 2);
    PrepareInform(LED_COLOUR);
    InformOtherObjects(mMessage);
}

// Fills in only the addressing fields; length and payload must be set by the caller.
void cChromaticMeter::PrepareInform(UWORD method)
{
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = method;
}

// The method number carries both the kind of setting and the step, as base plus index. The last
// branch takes whatever is left, so callers must pass only methods from THRESHOLD_BASE up to, but
// not including, LED_COLOUR.
void cChromaticMeter::PackSetting(UWORD method)
{
    if (method >= THRESHOLD_BASE && method < COLOUR_BASE) {
        mMessage.SetLength(2);
        mMessage.SetDataBufferUWORD(GainToUWORD(mSteps[method - THRESHOLD_BASE].mThreshold), 0);
    } else if (method >= COLOUR_BASE && method < MODE_BASE) {
        const sChromaticMeterStep& s = mSteps[method - COLOUR_BASE];
        mMessage.SetLength(3);
        mMessage.SetDataBufferUBYTE(s.mRed, 0);
        mMessage.SetDataBufferUBYTE(s.mGreen, 1);
        mMessage.SetDataBufferUBYTE(s.mBlue, 2);
    } else {
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(UBYTE(mSteps[method - MODE_BASE].mIntensityMode), 0);
    }
}

void cChromaticMeter::InformThreshold(int step)
{
    PackSetting(UWORD(THRESHOLD_BASE + step));
    PrepareInform(UWORD(THRESHOLD_BASE + step));
    InformOtherObjects(mMessage);
}

void cChromaticMeter::InformColour(int step)
{
    PackSetting(UWORD(COLOUR_BASE + step));
    PrepareInform(UWORD(COLOUR_BASE + step));
    InformOtherObjects(mMessage);
}

void cChromaticMeter::InformMode(int step)
{
    PackSetting(UWORD(MODE_BASE + step));
    PrepareInform(UWORD(MODE_BASE + step));
    InformOtherObjects(mMessage);
}

void cChromaticMeter::InformOtherObjectsOfNewSettings()
{
    for (int i = 0; i < NUMBER_OF_STEPS; ++i) {
        InformThreshold(i);
        InformColour(i);
        InformMode(i);
    }
}

void cChromaticMeter::Reset()
{
    LoadDefaults();
    CreateIntensityLookup();
    InformOtherObjectsOfNewSettings();
}

// After the version byte each step takes six bytes: threshold, red, green, blue, mode. Step 2
// therefore starts at offset 13. SetStatus reads the same layout, so the two must change together.
void cChromaticMeter::GetStatus(const cTBNetMessage& request)
{
    mMessage.SetLength(STATUS_LENGTH);
    mMessage.SetDataBufferUBYTE(1, 0);
    for (int i = 0; i < NUMBER_OF_STEPS; ++i) {
        const sChromaticMeterStep& s = mSteps[i];
        const int at = 1 + 6 * i;
        mMessage.SetDataBufferSWORD(s.mThreshold, at);
        mMessage.SetDataBufferUBYTE(s.mRed, at + 2);
        mMessage.SetDataBufferUBYTE(s.mGreen, at + 3);
        mMessage.SetDataBufferUBYTE(s.mBlue, at + 4);
        mMessage.SetDataBufferUBYTE(UBYTE(s.mIntensityMode), at + 5);
    }
    mMessage.mConnectionId = request.mConnectionId;
    mMessage.mDestination = request.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = M_REPLY_OK;
    SyscallSendMessage(mMessage);
}

// Length and version are checked before the first step is written, so a refused blob leaves the
// settings as they were.
void cChromaticMeter::SetStatus(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("Chromatic Meter status of %d bytes ignored, %d needed", int(message.GetLength()),
                  STATUS_LENGTH);
        return;
    }
    if (message.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("Mismatch version numbers");
        return;
    }
    for (int i = 0; i < NUMBER_OF_STEPS; ++i) {
        sChromaticMeterStep& s = mSteps[i];
        const int at = 1 + 6 * i;
        s.mThreshold = message.GetDataBufferSWORD(at);
        s.mRed = message.GetDataBufferUBYTE(at + 2);
        s.mGreen = message.GetDataBufferUBYTE(at + 3);
        s.mBlue = message.GetDataBufferUBYTE(at + 4);
        s.mIntensityMode = SLONG(message.GetDataBufferUBYTE(at + 5));
    }
    CreateIntensityLookup();
    InformOtherObjectsOfNewSettings();
}

void cChromaticMeter::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method >= THRESHOLD_BASE && method < LED_COLOUR) {
        // Two bytes for a threshold, three for a colour, one for a mode; a shorter message is
        // dropped before it touches the steps.
        const int needed = method < COLOUR_BASE ? 2 : method < MODE_BASE ? 3 : 1;
        if (!message.HasBytes(0, needed)) {
            TRACE_ERR("Chromatic Meter setting 0x%X of %d bytes ignored, %d needed", unsigned(method),
                      int(message.GetLength()), needed);
            return;
        }
        if (method < COLOUR_BASE) {
            mSteps[method - THRESHOLD_BASE].mThreshold = UWORDToGain(message.GetDataBufferUWORD(0));
        } else if (method < MODE_BASE) {
            sChromaticMeterStep& s = mSteps[method - COLOUR_BASE];
            s.mRed = message.GetDataBufferUBYTE(0);
            s.mGreen = message.GetDataBufferUBYTE(1);
            s.mBlue = message.GetDataBufferUBYTE(2);
        } else {
            mSteps[method - MODE_BASE].mIntensityMode = SLONG(message.GetDataBufferUBYTE(0));
        }
        // Needed after a colour change too: it can join or split a run of equal colours and so
        // move the ramp of neighbouring steps.
        CreateIntensityLookup();
        // The received message itself is passed on, so the setting is not packed again.
        InformOtherObjects(message);
        return;
    }
    switch (method) {
    case METER_LEVEL: MeterValue(message); break;
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); break;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); break;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE: Reset(); break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

void cChromaticMeter::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                      UWORD sourceMethod)
{
    // Only stored settings have a current value to send; LED_COLOUR and other methods go to the
    // base class.
    if (sourceMethod < THRESHOLD_BASE || sourceMethod >= LED_COLOUR) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    PackSetting(sourceMethod);
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    // The value goes out under the receiver's own method number, not the one it has here.
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}
