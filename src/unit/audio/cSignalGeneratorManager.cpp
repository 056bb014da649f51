/*
 * Holds the settings of one test-signal generator in non-volatile memory, takes changes to them
 * from network messages and turns them into coefficient words for the driver. Frequency, level and
 * mute changes go to the driver directly. A new signal type or a loaded status goes through
 * UpdateWhileMuted instead, which silences the generator and leaves ActionTick to load the signal
 * and later restore the gain. Replies and notifications are built in the one shared mMessage, so
 * each must be filled and sent before the next is started.
 */
#include "cSignalGeneratorManager.h"

#include "FilterDesign.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"
#include "cSignalGeneratorDriver.h"
#include "processing/CoefficientWords.h"
#include "processing/cCoeffLookup.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

constexpr double PI = 3.14159265358979323846;

// Numbers start at 1 in the name: index 0 gives "Signal Generator 01".
std::string ObjectName(UBYTE index)
{
    char name[32];
    std::snprintf(name, sizeof name, "Signal Generator %02d", int(index) + 1);
    return name;
}

// trunc(value x 2^30) + 127, saturated to the signed word range.
ULONG BiquadWord(double value)
{
    const SLONG word = SaturatingDoubleToSLONG(value * TWO_TO_30);
    return ULONG(word > std::numeric_limits<SLONG>::max() - 127 ? std::numeric_limits<SLONG>::max() : word + 127);
}

} // namespace

cSignalGeneratorManager::cSignalGeneratorManager(cSignalGeneratorDriver* driver,
                                                 cNonVolatileStorageManager& storage, UBYTE index)
    : cNetObject(ObjectName(index).c_str(), 4, true, false)
    , mDriver(driver)
{
    // The four settings lie between two sentinels. If the sentinel check fails, the settings are
    // replaced with defaults before the sentinels are written, so matching sentinels stand for
    // filled-in settings.
    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mSignalType = static_cast<ULONG*>(storage.AllocateBBSRAM(sizeof(ULONG)));
    mFrequency = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mLevel = static_cast<SWORD*>(storage.AllocateBBSRAM(sizeof(SWORD)));
    mMute = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END,
                                     GetName())) {
        *mSignalType = SINE;
        *mFrequency = DEFAULT_FREQUENCY;
        *mLevel = DEFAULT_LEVEL;
        *mMute = 0;
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mSentinelEnd = SENTINEL_END;
    }
    // The stored signal reaches the FPGA on the 10th tick, its gain on the
    // 19th.
    UpdateWhileMuted();
}

cSignalGeneratorManager::~cSignalGeneratorManager()
{
    Unregister();
}

// Limits only the frequency used for the design. The stored word stays as received, so listeners
// and the status still see the requested value.
double cSignalGeneratorManager::DesignFrequency(UWORD frequencyWord)
{
    const double f = UWORDToFreq(frequencyWord);
    return f > MAXIMUM_DESIGN_FREQUENCY ? MAXIMUM_DESIGN_FREQUENCY : f;
}

ULONG cSignalGeneratorManager::OscCoef(double frequency)
{
    if (frequency > MAXIMUM_DESIGN_FREQUENCY)
        frequency = MAXIMUM_DESIGN_FREQUENCY;
    return ULONG(SaturatingDoubleToSLONG(2.0 * std::cos(2.0 * PI * frequency / SAMPLE_RATE) * TWO_TO_30));
}

// sin(w), the first sample of that recurrence when it starts from 0. It must be computed from the
// same frequency as OscCoef, or the amplitude of the sine would no longer be 1.
ULONG cSignalGeneratorManager::OscTapInit(double frequency)
{
    if (frequency > MAXIMUM_DESIGN_FREQUENCY)
        frequency = MAXIMUM_DESIGN_FREQUENCY;
    return ULONG(SaturatingDoubleToSLONG(std::sin(2.0 * PI * frequency / SAMPLE_RATE) * TWO_TO_30));
}

void cSignalGeneratorManager::FillCoeffsWhiteNoise(ULONG (&words)[10])
{
    // Words 0-4 are the first biquad and 5-9 the second. Only the direct gains are set: 0x40000000
    // is 1.0 and 0x04000000 is 0.0625, so the noise passes unfiltered at one sixteenth.
    const ULONG white[10] = {0, 0, 0x40000000, 0, 0, 0, 0, 0x04000000, 0, 0};
    for (int i = 0; i < 10; ++i)
        words[i] = white[i];
}

void cSignalGeneratorManager::FillCoeffsPinkNoise(ULONG (&words)[10])
{
    const ULONG pink[10] = {0xFF7FA845, 0x00582386, 0x00D87BBF, 0x0B780227, 0x346F189C,
                            0x2550E240, 0xB3816B08, 0x272FBB4F, 0xFC9030E4, 0x076DC900};
    for (int i = 0; i < 10; ++i)
        words[i] = pink[i];
}

void cSignalGeneratorManager::FillCoeffsBandPassNoise(double frequency, ULONG (&words)[10])
{
    // Above fs/2 the tangent turns negative and the section unstable.
    const double f = frequency > MAXIMUM_DESIGN_FREQUENCY ? MAXIMUM_DESIGN_FREQUENCY : frequency;
    const double w = 2.0 * PI * f;
    // Prewarps the bilinear transform so that the centre of the band lands on f despite the
    // frequency warping.
    const double k = w / std::tan(PI * f / SAMPLE_RATE);
    // The factor 0.22936 is 1/Q, so Q is about 4.36, roughly a third of an octave at every centre
    // frequency.
    const double c = 0.22936 * w * k;
    const double d = 1.0 / (w * w + k * k + c);
    // The bandwidth grows in step with f, and so does the noise power it lets through. The gain
    // therefore falls with the square root of f: about 0.352 at 250 Hz and 0.176 at 1000 Hz.
    const double g = 0.0625 * std::pow(10.0, 1.95 - 0.5 * std::log10(f));
    words[0] = BiquadWord(-c * d);
    words[1] = BiquadWord(0.0);
    words[2] = BiquadWord(c * d);
    // Feedback words carry the denominator terms with their sign reversed, the second-order term
    // first.
    words[3] = BiquadWord(-(k * k - c + w * w) * d);
    words[4] = BiquadWord(-(2.0 * w * w - 2.0 * k * k) * d);
    words[5] = 0;
    words[6] = 0;
    // The second biquad has only its direct term and so acts as a plain gain of g.
    words[7] = BiquadWord(g);
    words[8] = 0;
    words[9] = 0;
}

// Loads the words for the stored type but leaves the gains alone. Sine returns early because it
// needs no biquads. An unknown type writes nothing, so the biquads keep the zeros from
// UpdateWhileMuted.
void cSignalGeneratorManager::OnSignalChange()
{
    if (!mDriver)
        return;
    const double f = DesignFrequency(*mFrequency);
    ULONG words[10];
    switch (*mSignalType) {
    case SINE: mDriver->NewOscCoeffs(OscCoef(f), OscTapInit(f)); return;
    case WHITE_NOISE: FillCoeffsWhiteNoise(words); break;
    case PINK_NOISE: FillCoeffsPinkNoise(words); break;
    case BAND_PASS: FillCoeffsBandPassNoise(f, words); break;
    default: TRACE_ERR("Unknown SignalType = %d", int(*mSignalType)); return;
    }
    mDriver->NewFilterCoeffs(words);
}

void cSignalGeneratorManager::OnGainChange()
{
    // During a switch the gains must stay at 0. A level or mute change made meanwhile is not lost,
    // since ActionTick calls this again at the end and the stored values are read then.
    if (mSwitching || !mDriver)
        return;
    const ULONG g = *mLevel <= GAIN_OFF ? 0 : COEFF_LOOKUP.GetCoeffS1d23(*mLevel);
    if (*mMute)
        mDriver->NewGainCoeffs(0, 0);
    else if (*mSignalType == SINE)
        mDriver->NewGainCoeffs(g, 0);
    else
        mDriver->NewGainCoeffs(0, g);
}

// Starts a switch, or restarts the wait if one is already running. The gains go to 0 first, so
// that clearing and reloading the filters happens in silence.
void cSignalGeneratorManager::UpdateWhileMuted()
{
    if (mDriver) {
        const ULONG zeros[10] = {};
        mDriver->NewGainCoeffs(0, 0);
        mDriver->NewFilterCoeffs(zeros);
    }
    mSwitching = true;
    mTickCounter = 0;
}

void cSignalGeneratorManager::ActionTick()
{
    if (!mSwitching)
        return;
    if (mTickCounter == GAIN_TICK) {
        // Has to be cleared before OnGainChange, which returns without writing while it is set.
        mSwitching = false;
        mTickCounter = 0;
        OnGainChange();
    } else {
        // The counter is 0 on the first tick, so a step set for count n runs on tick n + 1.
        if (mTickCounter == LOAD_TICK)
            OnSignalChange();
        ++mTickCounter;
    }
}

UWORD cSignalGeneratorManager::ReportedLevelWord() const
{
    if (*mLevel <= GAIN_OFF)
        return 0;
    // Undoes the offset that ProcessGainControl subtracts. The sum is made in int and capped at
    // 32767, so a high stored level cannot wrap to a negative one.
    const int reported = int(*mLevel) + LEVEL_OFFSET;
    return GainToUWORD(GAIN(reported > 32767 ? 32767 : reported));
}

void cSignalGeneratorManager::ProcessSignalType(const cTBNetMessage& message)
{
    *mSignalType = message.GetDataBufferUBYTE(0);
    UpdateWhileMuted();
    InformOtherObjects(message);
}

void cSignalGeneratorManager::ProcessFrequencyControl(const cTBNetMessage& message)
{
    *mFrequency = message.GetDataBufferUWORD(0);
    // Takes effect at once, without muting. If a switch is running, the gains are still 0 and the
    // signal is loaded again at LOAD_TICK.
    OnSignalChange();
    InformOtherObjects(message);
}

void cSignalGeneratorManager::ProcessGainControl(const cTBNetMessage& message)
{
    const GAIN level = UWORDToGain(message.GetDataBufferUWORD(0));
    // In int: a low level word would otherwise wrap round to a loud one.
    const int stored = level == GAIN_OFF ? GAIN_OFF : int(level) - LEVEL_OFFSET;
    *mLevel = SWORD(stored <= GAIN_OFF ? GAIN_OFF : stored);
    OnGainChange();
    InformOtherObjects(message);
}

void cSignalGeneratorManager::ProcessMuteControl(const cTBNetMessage& message)
{
    *mMute = BoolToUBYTE(UBYTEToBool(message.GetDataBufferUBYTE(0)));
    OnGainChange();
    InformOtherObjects(message);
}

void cSignalGeneratorManager::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method >= PARAMETER_TYPE && method <= PARAMETER_MUTE) {
        const int needed = (method == PARAMETER_FREQUENCY || method == PARAMETER_LEVEL) ? 2 : 1;
        // The handlers read the payload without checking its length, so a short message has to be
        // dropped here.
        if (!message.HasBytes(0, needed)) {
            TRACE_ERR("%s parameter 0x%X of %d bytes ignored, %d needed", GetName(), unsigned(method),
                      int(message.GetLength()), needed);
            return;
        }
        switch (method) {
        case PARAMETER_TYPE: ProcessSignalType(message); break;
        case PARAMETER_FREQUENCY: ProcessFrequencyControl(message); break;
        case PARAMETER_LEVEL: ProcessGainControl(message); break;
        default: ProcessMuteControl(message); break;
        }
        return;
    }
    switch (method) {
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); return;
    case M_ALL_SET_CURRENT_STORE:
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message); return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

// Sets only the length and payload of mMessage; the caller adds the addressing before sending.
void cSignalGeneratorManager::FillParameter(UWORD parameter)
{
    switch (parameter) {
    case PARAMETER_TYPE:
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(UBYTE(*mSignalType), 0);
        break;
    case PARAMETER_FREQUENCY:
        mMessage.SetLength(2);
        mMessage.SetDataBufferUWORD(*mFrequency, 0);
        break;
    case PARAMETER_LEVEL:
        mMessage.SetLength(2);
        mMessage.SetDataBufferUWORD(ReportedLevelWord(), 0);
        break;
    default:
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(*mMute ? 1 : 0, 0);
        break;
    }
}

void cSignalGeneratorManager::InformParameter(UWORD parameter)
{
    // Nothing is built when no inform list exists for the parameter.
    if (!mInformLists || !mInformLists[parameter - PARAMETER_BASE])
        return;
    FillParameter(parameter);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = parameter;
    InformOtherObjects(mMessage);
}

void cSignalGeneratorManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                              UWORD sourceMethod)
{
    if (sourceMethod < PARAMETER_TYPE || sourceMethod > PARAMETER_MUTE) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    FillParameter(sourceMethod);
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    // The answer carries the method the new listener asked for, not this object's own parameter
    // number.
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}

void cSignalGeneratorManager::GetStatus(const cTBNetMessage& request)
{
    mMessage.SetLength(STATUS_LENGTH);
    mMessage.SetDataBufferUBYTE(1, 0);
    mMessage.SetDataBufferUBYTE(UBYTE(*mSignalType), 1);
    mMessage.SetDataBufferUWORD(*mFrequency, 2);
    // The level goes out as stored, without the offset that ReportedLevelWord adds. SetStatus
    // reads it back the same way, so a saved status restores the same level.
    mMessage.SetDataBufferSWORD(*mLevel, 4);
    mMessage.SetDataBufferUBYTE(*mMute ? 1 : 0, 6);
    mMessage.mConnectionId = request.mConnectionId;
    mMessage.mDestination = request.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = M_REPLY_OK;
    SyscallSendMessage(mMessage);
}

void cSignalGeneratorManager::SetStatus(const cTBNetMessage& message)
{
    // Length and version are checked before any setting is touched, so a rejected status changes
    // nothing.
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("%s status of %d bytes ignored, %d needed", GetName(), int(message.GetLength()), STATUS_LENGTH);
        return;
    }
    if (message.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("Mismatched version numbers");
        return;
    }
    *mSignalType = message.GetDataBufferUBYTE(1);
    *mFrequency = message.GetDataBufferUWORD(2);
    const SWORD level = message.GetDataBufferSWORD(4);
    *mLevel = level <= GAIN_OFF ? GAIN_OFF : level;
    *mMute = BoolToUBYTE(UBYTEToBool(message.GetDataBufferUBYTE(6)));
    for (UWORD parameter = PARAMETER_TYPE; parameter <= PARAMETER_MUTE; ++parameter)
        InformParameter(parameter);
    // Reloads everything under mute, because the signal type may have changed along with the rest.
    UpdateWhileMuted();
}
