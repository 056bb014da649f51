#pragma once
// A meter as a driver and net-object pair, driven by the level updates it
// receives (meters are not polled). Levels are GAIN: 1/256 dB, -32767 off.
//
// Parameters of cMeterNet:
//   0x1000  SWORD level, UBYTE reset (3 bytes): ballistics
//   0x1001  SWORD level, SWORD peak: shown as they are
//   0x1002  attack step as a gain word      0x1003  decay step as a gain word
//   0x1004  UBYTE peak-hold count           0x1005  UBYTE peak hold on
//   0x1006  UBYTE meter flag for the driver
// Ballistics per update: the level rises by at most the attack step (0x7FFF:
// at once) and falls by at most the decay step (negative; -0x7FFF: at once).
// With peak hold the peak stays for the hold count of lower updates (0:
// until exceeded) and then takes the received value.
//
// Threads: messages on the syscall thread; SetAttackStep, SetDecayStep and
// mReset from elsewhere under the dispatch lock.

#include "cAudioDriver.h"
#include "cNetObject.h"

class cMeterDisplayDriverBase;

class cMeterNet : public cNetObject
{
public:
    static constexpr SWORD ATTACK_AT_ONCE = 0x7FFF;
    static constexpr SWORD DECAY_AT_ONCE = -0x7FFF;

    cMeterNet(const char* name, cMeterDisplayDriverBase* driver, SWORD attackStep,
              SWORD decayStep, bool peakHold, UBYTE peakHoldCount);
    ~cMeterNet() override;

    void EntrypointMessage(cTBNetMessage& message) override;

    void SetAttackStep(SWORD step) { mAttackStep = step; }
    void SetDecayStep(SWORD step) { mDecayStep = step; }
    // The 0x1000 and 0x1001 handlers; false (traced) for a short payload.
    bool MeterDisplayValueLog(cTBNetMessage& message);
    bool MeterValueNoBallistics(cTBNetMessage& message);
    // Ballistics and peak of one level, without the reset and the driver.
    void CalculateNewMeterValues(SWORD level);

    SWORD GetLevel() const { return mLevel; }
    SWORD GetPeak() const { return mPeak; }
    SWORD GetAttackStep() const { return mAttackStep; }
    SWORD GetDecayStep() const { return mDecayStep; }
    bool GetPeakHold() const { return mPeakHold; }
    UBYTE GetPeakHoldCount() const { return mPeakHoldCount; }

    // The next level update loads level and peak directly.
    bool mReset = true;

private:
    bool PayloadHolds(const cTBNetMessage& message, int length) const;

    cMeterDisplayDriverBase* mDriver;
    SWORD mLevel = GAIN_OFF;
    SWORD mAttackStep;
    SWORD mDecayStep;
    SWORD mPeak = GAIN_OFF;
    bool mPeakHold;
    UBYTE mPeakHoldCount;
    UBYTE mPeakHoldCounter = 0;
};

class cMeterDisplayDriverBase : public cAudioDriver
{
public:
    // No net object without a name.
    cMeterDisplayDriverBase(const char* name, SWORD attackStep, SWORD decayStep, bool peakHold,
                            UBYTE peakHoldCount);
    ~cMeterDisplayDriverBase() override;

    virtual void NewMeterValueLog(SWORD level, SWORD peak) = 0;
    virtual void WriteMeterFlag(bool flag);
    virtual void AttackStepSet(SWORD step);
    virtual void DecayStepSet(SWORD step);

    cMeterNet* NetObject() const { return static_cast<cMeterNet*>(mNetObject); }

protected:
    SWORD mAttackStep;
    SWORD mDecayStep;
};
