/*
 * Turns received level messages into the level and peak that a display driver shows.
 * EntrypointMessage checks the payload, applies the parameter, and then passes the message on to
 * other objects. Plain levels go through the attack, decay and peak-hold calculation, while
 * level-and-peak pairs bypass it. The steps are kept both in the net object, which calculates with
 * them, and in the driver, which is told of each step that arrives by message.
 */
#include "cMeterNet.h"

#include "ParameterEncodings.h"
#include "TBNetTrace.h"

#include <algorithm>

namespace {
constexpr UWORD M_METER_LEVEL = PARAMETER_BASE + 0;
constexpr UWORD M_METER_LEVEL_AND_PEAK = PARAMETER_BASE + 1;
constexpr UWORD M_METER_ATTACK = PARAMETER_BASE + 2;
constexpr UWORD M_METER_DECAY = PARAMETER_BASE + 3;
constexpr UWORD M_METER_PEAK_HOLD_COUNT = PARAMETER_BASE + 4;
constexpr UWORD M_METER_PEAK_HOLD = PARAMETER_BASE + 5;
constexpr UWORD M_METER_FLAG = PARAMETER_BASE + 6;

// Payload each parameter reads, by index.
constexpr int PAYLOAD_LENGTHS[7] = {3, 4, 2, 2, 1, 1, 1};
} // namespace

cMeterNet::cMeterNet(const char* name, cMeterDisplayDriverBase* driver, SWORD attackStep,
                     SWORD decayStep, bool peakHold, UBYTE peakHoldCount)
    : cNetObject(name, 7, false, false)
    , mDriver(driver)
    , mAttackStep(attackStep)
    , mDecayStep(decayStep)
    , mPeakHold(peakHold)
    , mPeakHoldCount(peakHoldCount)
{
}

cMeterNet::~cMeterNet()
{
    Unregister();
}

bool cMeterNet::PayloadHolds(const cTBNetMessage& message, int length) const
{
    if (message.HasBytes(0, length))
        return true;
    TRACE_ERR("\"%s\" method 0x%X dropped: payload of %d bytes, %d needed",
              GetName() ? GetName() : "", unsigned(message.mMethod), int(message.GetLength()),
              length);
    return false;
}

// Moves mLevel one step towards the received level without passing it. From -2560 with an attack
// step of 512, a received 0 gives -2048; from 0 with a decay step of -256, a received -1024 gives
// -256.
void cMeterNet::CalculateNewMeterValues(SWORD level)
{
    // Worked out in int, so that level plus step cannot overflow SWORD before the clamp.
    const int current = mLevel;
    const int received = level;
    int next;
    if (current < received)
        next = mAttackStep == ATTACK_AT_ONCE ? received : std::min(current + mAttackStep, received);
    else
        next = mDecayStep == DECAY_AT_ONCE ? received : std::max(current + mDecayStep, received);
    // A step of the wrong sign (sent by a peer) must not wrap the level.
    mLevel = SWORD(std::clamp(next, -32768, 32767));

    // Without hold the peak follows the smoothed level, not the received one.
    if (!mPeakHold) {
        mPeak = mLevel;
        return;
    }
    // Compared with the received level, so the peak jumps at once even while mLevel is still
    // climbing towards it.
    if (level > mPeak) {
        mPeak = level;
        mPeakHoldCounter = mPeakHoldCount;
    } else if (mPeakHoldCounter != 0) {
        // Updates that are not higher count down. With a hold count of 3, the third one brings the
        // counter to 0 and its level becomes the peak. A counter already at 0 never gets here,
        // which is why a count of 0 holds until exceeded.
        if (--mPeakHoldCounter == 0) {
            mPeak = level;
            mPeakHoldCounter = mPeakHoldCount;
        }
    }
}

bool cMeterNet::MeterDisplayValueLog(cTBNetMessage& message)
{
    if (!PayloadHolds(message, 3))
        return false;
    const SWORD level = message.GetDataBufferSWORD(0);
    // Either the sender's reset byte or a pending mReset skips the ballistics. A short payload has
    // returned before this, so a pending reset survives it.
    if (message.GetDataBufferUBYTE(2) != 0 || mReset) {
        mLevel = level;
        mPeak = level;
        mReset = false;
        mDriver->NewMeterValueLog(level, level);
        return true;
    }
    CalculateNewMeterValues(level);
    mDriver->NewMeterValueLog(mLevel, mPeak);
    return true;
}

bool cMeterNet::MeterValueNoBallistics(cTBNetMessage& message)
{
    if (!PayloadHolds(message, 4))
        return false;
    // mReset is left alone, so a pending reset still applies to the next plain level.
    mLevel = message.GetDataBufferSWORD(0);
    mPeak = message.GetDataBufferSWORD(2);
    mDriver->NewMeterValueLog(mLevel, mPeak);
    return true;
}

void cMeterNet::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    // This range check also keeps the index into PAYLOAD_LENGTHS within 0 to 6.
    if (method < M_METER_LEVEL || method > M_METER_FLAG) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // The first switch settles whether the payload is long enough, and the level handlers do their
    // whole work here. A refused message returns before it changes a setting or is passed on.
    switch (method) {
    case M_METER_LEVEL:
        if (!MeterDisplayValueLog(message))
            return;
        break;
    case M_METER_LEVEL_AND_PEAK:
        if (!MeterValueNoBallistics(message))
            return;
        break;
    default:
        if (!PayloadHolds(message, PAYLOAD_LENGTHS[method - PARAMETER_BASE]))
            return;
        break;
    }
    switch (method) {
    case M_METER_ATTACK:
        mAttackStep = UWORDToGain(message.GetDataBufferUWORD(0));
        mDriver->AttackStepSet(mAttackStep);
        break;
    case M_METER_DECAY:
        mDecayStep = UWORDToGain(message.GetDataBufferUWORD(0));
        mDriver->DecayStepSet(mDecayStep);
        break;
    case M_METER_PEAK_HOLD_COUNT:
        // Takes effect when the counter is next loaded; a hold already running keeps its old
        // count.
        mPeakHoldCount = message.GetDataBufferUBYTE(0);
        break;
    case M_METER_PEAK_HOLD:
        mPeakHold = UBYTEToBool(message.GetDataBufferUBYTE(0));
        break;
    case M_METER_FLAG:
        mDriver->WriteMeterFlag(UBYTEToBool(message.GetDataBufferUBYTE(0)));
        break;
    default:
        break;
    }
    // Reached by every accepted parameter, whether or not its value changed.
    InformOtherObjects(message);
}

cMeterDisplayDriverBase::cMeterDisplayDriverBase(const char* name, SWORD attackStep,
                                                 SWORD decayStep, bool peakHold,
                                                 UBYTE peakHoldCount)
    : mAttackStep(attackStep)
    , mDecayStep(decayStep)
{
    if (name)
        mNetObject = new cMeterNet(name, this, attackStep, decayStep, peakHold, peakHoldCount);
}

cMeterDisplayDriverBase::~cMeterDisplayDriverBase()
{
    DestroyAudioObject();
}

void cMeterDisplayDriverBase::WriteMeterFlag(bool)
{
}

void cMeterDisplayDriverBase::AttackStepSet(SWORD step)
{
    mAttackStep = step;
}

void cMeterDisplayDriverBase::DecayStepSet(SWORD step)
{
    mDecayStep = step;
}
