#pragma once
// The soft-control kinds that keep time or state of their own: the level
// switch that steps and ramps a gain, the playback switch of short and long
// presses, the paging switch (latched or momentary), and the LEDs of
// playback, paging and a meter threshold. Time counts registry ticks of
// 20 ms; everything runs on the syscall thread.

#include "cSoftControl.h"

// Codes 11-20 as a switch. Levels are UWORDs in the GAIN parameter encoding
// (0 off, 0x8000 0 dB, 256 per dB).
class cLevelSoftControl : public cSoftControl
{
public:
    static constexpr UWORD PRESS_STEP = 256; // 1 dB
    static constexpr UWORD TICK_STEP = 76;   // 76/256 dB per tick, about 14.8 dB/s

    cLevelSoftControl(const char* name, bool actOnState, SLONG function, UBYTE firstChannel, UBYTE secondChannel,
                      UWORD minimum, UWORD maximum, bool minusInfinity);
    ~cLevelSoftControl() override;
    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void SwitchStateChanged(bool state) override;

    UWORD GetLevel() const { return mLevel; }
    bool IsRamping() const { return mRamping; }
    // The level after one step from current; false when nothing happens.
    // Results saturate at the limits and never wrap past 0 or 0xFFFF.
    static bool StepUp(UWORD current, UWORD step, UWORD minimum, UWORD maximum, UWORD& result);
    static bool StepDown(UWORD current, UWORD step, UWORD minimum, bool minusInfinity, UWORD& result);

private:
    void Step(UWORD step);

    bool mUp = false;
    UWORD mMinimum;
    UWORD mMaximum;
    bool mMinusInfinity;
    UWORD mLevel = 0;
    bool mRamping = false;
};

// Code 6 as a switch: a short press plays a stopped track, pauses a playing
// one and resumes a paused one; held for 50 ticks or more it stops it.
// Parameters: 0 playback-state report in, 1 unused, 2 start request out,
// 3 state-change request out.
class cPlaybackSoftControl : public cSoftControl
{
public:
    static constexpr UBYTE NO_SLOT = 255;
    enum eState : UBYTE { PLAYING = 0, PAUSED = 1, STOPPED = 2 };

    cPlaybackSoftControl(const char* name, UWORD track, SLONG channel);
    ~cPlaybackSoftControl() override;
    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void SwitchStateChanged(bool state) override;

    UBYTE GetSlot() const { return mSlot; }
    UBYTE GetPlaybackState() const { return mState; }

private:
    void RequestState(UBYTE state);

    UWORD mTrack;
    UBYTE mChannel;
    UBYTE mState = STOPPED;
    UBYTE mSlot = NO_SLOT;
    bool mPressed = false;
    UBYTE mHoldCount = 0;
};

// Code 6 as an LED: stopped off, paused white, playing blue.
class cPlaybackSoftLED : public cSoftLED
{
public:
    cPlaybackSoftLED(const char* name, const char* ledObject, UWORD ledParameter, UWORD track, SLONG channel);
    ~cPlaybackSoftLED() override;
    void EntrypointMessage(cTBNetMessage& message) override;

private:
    UWORD mTrack;
    UBYTE mChannel;
};

// Code 21 as a switch: unmutes the crosspoints from the paging input to its
// zones while active. A press released within 16 ticks latches; a longer
// one pages only while held. Parameter 0 carries the crosspoint mute.
class cPagingSoftControl : public cSoftControl
{
public:
    static constexpr UBYTE LATCH_TICKS = 16;

    cPagingSoftControl(const char* name, bool actOnState, UBYTE input, const bool* zones);
    ~cPagingSoftControl() override;
    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void SwitchStateChanged(bool state) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    bool IsActive() const { return mActive; }

private:
    bool mActive = false;
    UBYTE mLatchCount = 0;
};

// Code 21 as an LED: green while its paired paging switch is active.
class cPagingSoftLED : public cSoftLED
{
public:
    cPagingSoftLED(const char* name, const char* pairedSwitch, const char* ledObject, UWORD ledParameter);
    ~cPagingSoftLED() override;
    void EntrypointMessage(cTBNetMessage& message) override;
};

// Code 8 as an LED: 1 once a meter reaches the on threshold, 0 once it has
// dipped below the off threshold and hold more updates have stayed below
// the on threshold. Thresholds are SWORD GAIN values (1/256 dB).
class cLevelSensingSoftLED : public cSoftLED
{
public:
    cLevelSensingSoftLED(const char* name, const char* ledObject, UWORD ledParameter, int meterType, UBYTE channel,
                         SWORD onThreshold, SWORD offThreshold, UWORD hold);
    ~cLevelSensingSoftLED() override;
    void EntrypointMessage(cTBNetMessage& message) override;

    // Feeds one meter level, as a meter update does.
    void Level(SWORD level);

private:
    SWORD mOnThreshold;
    SWORD mOffThreshold;
    UWORD mHold;
    UWORD mHoldCount;
    bool mBelowOff = false;
};
