/*
 * Moves a zone's gain after the ambient level measured in programme gaps. Two meter messages drive
 * it: the ambient meter just stores its level, and the gap meter runs ProgramGapMeter, which
 * counts down the gap time and then steps the current gain towards its target. Settings live in
 * non-volatile storage and are converted to and from the wire by WireValue and EntrypointMessage.
 * Links to the meters and the mixer exist while the object is on and not disabled, and a link has
 * to be removed with the settings it was made with before those settings change.
 */
#include "cAmbientNoiseCompensator.h"

#include "cMeteringRepeaterBase.h"
#include "ParameterEncodings.h"
#include "ProcessingMessages.h"
#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"
#include "cSystemBuilder.h"

#include <algorithm>

using namespace nProcessingMessages;

namespace {

// The numbers run without a gap from 0 to 12, which matches the 13 parameters the constructor
// passes to cNetObject.
constexpr UWORD P_METER_TYPE = PARAMETER_BASE + 0;
constexpr UWORD P_METER_CHANNEL = PARAMETER_BASE + 1;
constexpr UWORD P_DIFFERENTIAL = PARAMETER_BASE + 2;
constexpr UWORD P_THRESHOLD = PARAMETER_BASE + 3;
constexpr UWORD P_GAP_TIME = PARAMETER_BASE + 4;
constexpr UWORD P_MIN_GAIN = PARAMETER_BASE + 5;
constexpr UWORD P_MAX_GAIN = PARAMETER_BASE + 6;
constexpr UWORD P_RATE = PARAMETER_BASE + 7;
constexpr UWORD P_ON = PARAMETER_BASE + 8;
constexpr UWORD P_GAIN = PARAMETER_BASE + 9;
constexpr UWORD P_GAP_METER = PARAMETER_BASE + 10;
constexpr UWORD P_AMBIENT_METER = PARAMETER_BASE + 11;
constexpr UWORD P_SAMPLING = PARAMETER_BASE + 12;

// The zone number is added to this to address that zone's gain on the mixer.
constexpr UWORD MIXER_ZONE_GAIN = 0x7100;
const char* const METERING_OBJECT = "Metering Repeater";
const char* const MIXER_OBJECT = "Mixer";

// Sums of two 16-bit values are formed in 32 bits and clamped here; a plain cast would turn a
// large positive result into a negative one.
SWORD Saturate(SLONG value)
{
    return value > 32767 ? SWORD(32767) : value < -32768 ? SWORD(-32768) : SWORD(value);
}

// The lower clamp is GAIN_OFF, so a very low result reads as off.
GAIN SaturateGain(SLONG value)
{
    return value > 32767 ? GAIN(32767) : value < GAIN_OFF ? GAIN_OFF : GAIN(value);
}

} // namespace

cAmbientNoiseCompensator::cAmbientNoiseCompensator(const char* name, cNonVolatileStorageManager& storage,
                                                   UBYTE zone, bool disabled)
    : cNetObject(name, 13, false, false)
    , mZone(zone)
    , mDisabled(disabled)
{
    // The claim order fixes where each setting lies in a stored block, so a new setting inserted
    // in the middle would shift those after it.
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mAmbientType = static_cast<ULONG*>(storage.AllocateBBSRAM(sizeof(ULONG)));
    mAmbientChannel = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizeof(UBYTE)));
    mReference = static_cast<SWORD*>(storage.AllocateBBSRAM(sizeof(SWORD)));
    mGapThreshold = static_cast<SWORD*>(storage.AllocateBBSRAM(sizeof(SWORD)));
    mGapTime = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizeof(UBYTE)));
    mMinimumGain = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mMaximumGain = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mRateStep = static_cast<SWORD*>(storage.AllocateBBSRAM(sizeof(SWORD)));
    mOn = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizeof(UBYTE)));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // Defaults are written and published before the sentinels mark the block as good.
    if (!storage.AreSentinelsCorrect(mBeginSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, name)) {
        LoadDefaults();
        InformObjectsOfNewSettings();
        *mBeginSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    }
    // Storage written by an older build may hold a step that would run away.
    if (*mRateStep < 1)
        *mRateStep = 1;
    // The working state is not stored. After a start the gain stands at its minimum and a full gap
    // time must pass before it moves.
    mSampling = false;
    mGapCounter = *mGapTime;
    mCurrentGain = *mMinimumGain;
    mAmbientLevel = GAIN_OFF;
    mSceneSafe = false;
    if (Linked())
        QueueAllLinks(false);
}

cAmbientNoiseCompensator::~cAmbientNoiseCompensator()
{
    Unregister();
}

SWORD cAmbientNoiseCompensator::RateStepFromGain(GAIN rate)
{
    // Truncated toward zero; anything below 1 (slow or negative rates)
    // moves by 1 so the gain can never run the wrong way.
    const SWORD step = SWORD(rate / 50);
    // A rate of 2560 gives 2560 / 50 = 51, the default step; 49 and -500 both end at 1.
    return step < 1 ? SWORD(1) : step;
}

void cAmbientNoiseCompensator::LoadDefaults()
{
    *mAmbientType = METER_INPUT_POST_MIC_PRE;
    *mAmbientChannel = 0;
    *mReference = -7168;
    *mGapThreshold = -17408;
    *mGapTime = 12;
    *mMinimumGain = 0x5800;
    *mMaximumGain = 0x8500;
    *mRateStep = 51;
    *mOn = 0;
    mGapCounter = *mGapTime;
}

bool cAmbientNoiseCompensator::WireValue(UWORD method, UWORD& value, bool& word) const
{
    // The value and its width are returned together, so informs and answers to new links share one
    // conversion. The current gain and the two meters fall to the default branch, since they are
    // not settings.
    word = true;
    switch (method) {
    case P_METER_TYPE:
        word = false;
        value = UBYTE(*mAmbientType);
        return true;
    case P_METER_CHANNEL:
        word = false;
        value = *mAmbientChannel;
        return true;
    case P_DIFFERENTIAL:
        // The reference is stored negated and 4608 lower: the default -7168 goes out as -4608 +
        // 7168 = 2560, which is 10 dB.
        value = GainToUWORD(SaturateGain(-METER_OFFSET - SLONG(*mReference)));
        return true;
    case P_THRESHOLD:
        // The default -17408 goes out as -17408 + 4608 = -12800, which is -50 dB.
        value = GainToUWORD(SaturateGain(SLONG(*mGapThreshold) + METER_OFFSET));
        return true;
    case P_GAP_TIME:
        value = *mGapTime;
        return true;
    case P_MIN_GAIN:
        value = *mMinimumGain;
        return true;
    case P_MAX_GAIN:
        value = *mMaximumGain;
        return true;
    case P_RATE:
        // The product is formed in 32 bits and clamped, as a step above 655 would pass 32767. The
        // default step 51 reads back as 2550.
        value = GainToUWORD(SaturateGain(SLONG(*mRateStep) * 50));
        return true;
    case P_ON:
        word = false;
        value = *mOn;
        return true;
    case P_SAMPLING:
        word = false;
        value = BoolToUBYTE(mSampling);
        return true;
    default:
        return false;
    }
}

void cAmbientNoiseCompensator::InformSetting(UWORD method)
{
    UWORD value = 0;
    bool word = false;
    if (!WireValue(method, value, word))
        return;
    if (word)
        InformUWORD(*this, mMessage, method, value);
    else
        InformUBYTE(*this, mMessage, method, UBYTE(value));
}

void cAmbientNoiseCompensator::InformObjectsOfNewSettings()
{
    // The sampling state is left out because it is a running state; ProgramGapMeter informs of it
    // when it changes.
    for (UWORD method : {P_METER_TYPE, P_METER_CHANNEL, P_DIFFERENTIAL, P_THRESHOLD, P_GAP_TIME, P_RATE, P_ON,
                         P_MIN_GAIN, P_MAX_GAIN})
        InformSetting(method);
}

// Adding and removing go through the same code and name the link by the stored meter type and
// channel, so a removal must run while the old values are still stored.
void cAmbientNoiseCompensator::QueueMeteringLinks(bool remove)
{
    const char* own = GetName();
    if (!own)
        return;
    // A stored type beyond the table reads as no meter (traced), never as a
    // wrapped index.
    const int ambientType = *mAmbientType <= ULONG(METER_SIGNAL_GENERATOR) ? int(*mAmbientType) : 0;
    const UWORD ambient = GetMeteringParameter(ambientType, *mAmbientChannel);
    // A parameter of 0 means that there is no such meter, and no link is queued.
    if (ambient)
        QueueParameterLink(METERING_OBJECT, ambient, own, P_AMBIENT_METER, false, remove, false);
    const UWORD gap = GetMeteringParameter(METER_ZONE_POST_LIMITER, mZone);
    if (gap)
        QueueParameterLink(METERING_OBJECT, gap, own, P_GAP_METER, false, remove, false);
    // Meters shown empty until the new ones arrive.
    InformMeter(*this, mMessage, P_AMBIENT_METER, GAIN_OFF, GAIN_OFF);
    InformMeter(*this, mMessage, P_GAP_METER, GAIN_OFF, GAIN_OFF);
}

void cAmbientNoiseCompensator::QueueGainLink(bool remove)
{
    const char* own = GetName();
    if (!own)
        return;
    QueueParameterLink(own, P_GAIN, MIXER_OBJECT, UWORD(MIXER_ZONE_GAIN + mZone), true, remove, false);
}

void cAmbientNoiseCompensator::QueueAllLinks(bool remove)
{
    QueueMeteringLinks(remove);
    QueueGainLink(remove);
}

void cAmbientNoiseCompensator::SetDisabled(bool disabled)
{
    // Setting the same state again must not queue the links twice. When the compensator is off
    // there are no links to change, so just the flag is kept for later.
    if (disabled == mDisabled)
        return;
    mDisabled = disabled;
    if (IsOn())
        QueueAllLinks(disabled);
}

// Runs once per gap meter message, so the gap time and the rate step count messages, not seconds.
// The work stops at the first stage that applies: off, programme present, gap still too short, or
// target reached.
void cAmbientNoiseCompensator::ProgramGapMeter(SWORD level)
{
    if (!IsOn())
        return;
    if (level > *mGapThreshold) {
        // Programme present: the ambient meter hears it, so hold.
        if (mSampling) {
            mSampling = false;
            InformUBYTE(*this, mMessage, P_SAMPLING, 0);
        }
        mGapCounter = *mGapTime;
        return;
    }
    // With a gap time of 12 the first twelve quiet messages count down to 0 and the thirteenth is
    // the first to move the gain. One louder message restarts the count.
    if (mGapCounter != 0) {
        --mGapCounter;
        return;
    }
    if (!mSampling) {
        mSampling = true;
        InformUBYTE(*this, mMessage, P_SAMPLING, 1);
    }
    // An ambient level of -10240 with the reference -7168 asks for -3072, which is -12 dB.
    const GAIN target = SaturateGain(SLONG(mAmbientLevel) - SLONG(*mReference));
    // The limits are stored as wire words, so target and current gain are compared in that form,
    // held in 32 bits so that adding or subtracting a step cannot wrap.
    SLONG t = GainToUWORD(target);
    if (t < *mMinimumGain)
        t = *mMinimumGain;
    // Applied after the minimum, so the maximum wins if the two are set the wrong way round.
    if (t > *mMaximumGain)
        t = *mMaximumGain;
    const SLONG current = mCurrentGain;
    // Once the target is reached no further gain messages go out.
    if (current == t)
        return;
    const SLONG step = *mRateStep < 1 ? 1 : *mRateStep;
    // The last step is cut to land on the target: from 32768 towards 32784 with step 51 the result
    // is 32784, not 32819. Without this the gain would swing around the target.
    const SLONG next = current < t ? std::min(current + step, t) : std::max(current - step, t);
    mCurrentGain = UWORD(next);
    InformUWORD(*this, mMessage, P_GAIN, mCurrentGain);
}

void cAmbientNoiseCompensator::GetStatus(const cTBNetMessage& request)
{
    // Reference and threshold go out as stored, without the 4608 offset that their single
    // parameters carry, and SetStatus reads them back the same way. The gap time fills two bytes,
    // of which the high one is 0.
    const UBYTE blob[STATUS_SIZE] = {ANC_VERSION1,
                                     UBYTE(*mAmbientType),
                                     *mAmbientChannel,
                                     UBYTE(UWORD(*mReference) >> 8),
                                     UBYTE(UWORD(*mReference) & 0xFF),
                                     UBYTE(UWORD(*mGapThreshold) >> 8),
                                     UBYTE(UWORD(*mGapThreshold) & 0xFF),
                                     0,
                                     *mGapTime,
                                     UBYTE(*mMinimumGain >> 8),
                                     UBYTE(*mMinimumGain & 0xFF),
                                     UBYTE(*mMaximumGain >> 8),
                                     UBYTE(*mMaximumGain & 0xFF),
                                     UBYTE(UWORD(*mRateStep) >> 8),
                                     UBYTE(UWORD(*mRateStep) & 0xFF),
                                     *mOn};
    Reply(*this, mMessage, request, blob, STATUS_SIZE);
}

void cAmbientNoiseCompensator::SetStatus(const cTBNetMessage& message)
{
    // Length, version and channel are checked before the first change, so a refused blob leaves
    // links and settings as they were.
    if (!HasLength(*this, message, STATUS_SIZE))
        return;
    if (message.GetDataBufferUBYTE(0) != ANC_VERSION1) {
        TRACE_ERR("Mismatched version numbers");
        return;
    }
    const UBYTE channel = message.GetDataBufferUBYTE(2);
    if (channel > MAX_CHANNEL) {
        TRACE_ERR("%s: ambient channel %d refused, at most %d", GetName() ? GetName() : "", int(channel),
                  int(MAX_CHANNEL));
        return;
    }
    // The old links are named by the old type and channel and depend on the old on state, so they
    // go before the new values are stored.
    if (Linked())
        QueueAllLinks(true);
    *mAmbientType = message.GetDataBufferUBYTE(1);
    *mAmbientChannel = channel;
    *mReference = message.GetDataBufferSWORD(3);
    *mGapThreshold = message.GetDataBufferSWORD(5);
    *mGapTime = UBYTE(message.GetDataBufferUWORD(7) & 0xFF);
    *mMinimumGain = message.GetDataBufferUWORD(9);
    *mMaximumGain = message.GetDataBufferUWORD(11);
    // The step gets the same lower limit of 1 as in the constructor; at 0 the gain would stand
    // still.
    const SWORD step = message.GetDataBufferSWORD(13);
    *mRateStep = step < 1 ? SWORD(1) : step;
    *mOn = BoolToUBYTE(UBYTEToBool(message.GetDataBufferUBYTE(15)));
    InformObjectsOfNewSettings();
    // The running gain is pulled into the new range at once instead of waiting for the next gap.
    if (mCurrentGain < *mMinimumGain)
        mCurrentGain = *mMinimumGain;
    else if (mCurrentGain > *mMaximumGain)
        mCurrentGain = *mMaximumGain;
    if (Linked())
        QueueAllLinks(false);
}

void cAmbientNoiseCompensator::EntrypointMessage(cTBNetMessage& message)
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
        LoadDefaults();
        InformObjectsOfNewSettings();
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mSceneSafe)
            SetStatus(message);
        return;
    case P_METER_TYPE:
    case P_METER_CHANNEL: {
        if (!HasLength(*this, message, 1))
            return;
        const UBYTE value = message.GetDataBufferUBYTE(0);
        if (method == P_METER_CHANNEL && value > MAX_CHANNEL) {
            // Another channel would link a meter of another kind; the
            // sender gets the value that stands.
            TRACE_ERR("%s: ambient channel %d refused, at most %d", GetName() ? GetName() : "", int(value),
                      int(MAX_CHANNEL));
            // The answer goes to the sender alone, as the refused value was not relayed to the
            // others.
            SendUBYTE(*this, mMessage, message.mConnectionId, message.mSource, method, *mAmbientChannel);
            return;
        }
        // The meter links are taken down with the old setting and queued again with the new one.
        // The gain link does not depend on type or channel and stays.
        const bool linked = Linked();
        if (linked)
            QueueMeteringLinks(true);
        if (method == P_METER_TYPE)
            *mAmbientType = value;
        else
            *mAmbientChannel = value;
        if (linked)
            QueueMeteringLinks(false);
        InformOtherObjects(message);
        return;
    }
    case P_DIFFERENTIAL:
    case P_THRESHOLD:
    case P_GAP_TIME:
    case P_MIN_GAIN:
    case P_MAX_GAIN:
    case P_RATE: {
        if (!HasLength(*this, message, 2))
            return;
        const UWORD word = message.GetDataBufferUWORD(0);
        const SLONG gain = UWORDToGain(word);
        // These conversions undo WireValue: a differential of 2560 is stored as -4608 - 2560 =
        // -7168. Gap time and the two limits use the raw word, not the decoded gain.
        if (method == P_DIFFERENTIAL) {
            *mReference = Saturate(-METER_OFFSET - gain);
        } else if (method == P_THRESHOLD) {
            *mGapThreshold = Saturate(gain - METER_OFFSET);
        } else if (method == P_GAP_TIME) {
            *mGapTime = word > 255 ? UBYTE(255) : UBYTE(word);
        } else if (method == P_RATE) {
            *mRateStep = RateStepFromGain(GAIN(gain));
        } else if (method == P_MIN_GAIN) {
            *mMinimumGain = word;
            // Raising the minimum above the running gain lifts the gain immediately, and it is
            // published while the object is on. Lowering the minimum changes nothing until the
            // next step.
            if (mCurrentGain < word) {
                mCurrentGain = word;
                if (IsOn())
                    InformUWORD(*this, mMessage, P_GAIN, mCurrentGain);
            }
        } else {
            *mMaximumGain = word;
            // The mirror case: a maximum below the running gain pulls it down at once.
            if (mCurrentGain > word) {
                mCurrentGain = word;
                if (IsOn())
                    InformUWORD(*this, mMessage, P_GAIN, mCurrentGain);
            }
        }
        InformOtherObjects(message);
        return;
    }
    case P_ON:
        if (!HasLength(*this, message, 1))
            return;
        *mOn = BoolToUBYTE(UBYTEToBool(message.GetDataBufferUBYTE(0)));
        // Evaluated after the new state is stored, so switching on adds the links and switching
        // off removes them. A disabled zone keeps the setting but touches no link.
        if (!mDisabled)
            QueueAllLinks(!IsOn());
        InformOtherObjects(message);
        return;
    case P_GAP_METER:
        if (!HasLength(*this, message, 4))
            return;
        // Two words arrive, and the first is the level used for gap detection; the message is then
        // relayed whole.
        ProgramGapMeter(message.GetDataBufferSWORD(0));
        InformOtherObjects(message);
        return;
    case P_AMBIENT_METER:
        if (!HasLength(*this, message, 4))
            return;
        if (IsOn()) {
            mAmbientLevel = message.GetDataBufferSWORD(0);
        } else {
            // While off, a late meter message is blanked before it is relayed, so that displays
            // show empty and the stored ambient level stays unchanged.
            message.SetDataBufferSWORD(GAIN_OFF, 0);
            message.SetDataBufferSWORD(GAIN_OFF, 2);
        }
        InformOtherObjects(message);
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

void cAmbientNoiseCompensator::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                               UWORD sourceMethod)
{
    // While off nothing is sent, so a newly linked object is not given a gain that is not in use.
    if (sourceMethod == P_GAIN) {
        if (IsOn())
            SendUWORD(*this, mMessage, connectionId, handle, destinationMethod, mCurrentGain);
        return;
    }
    UWORD value = 0;
    bool word = false;
    if (!WireValue(sourceMethod, value, word)) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    if (word)
        SendUWORD(*this, mMessage, connectionId, handle, destinationMethod, value);
    else
        SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, UBYTE(value));
}
