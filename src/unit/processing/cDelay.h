#pragma once
// One channel's delay: delay in samples at 96 kHz, bypass and mute on
// change. A change is written to the delay line on a later tick: the next
// one, or with mute on change the fourth, after the driver's MuteDelay on
// the first. Bypass writes a delay of 0 and keeps the stored delay.
//
// Persistent block, in claim order: begin sentinel (UWORD), delay (UWORD),
// bypass (UBYTE), end sentinel (UWORD). Status blob, 4 bytes: version,
// delay (UWORD, big-endian), bypass. Versions 0 and 1 are read alike.
//
// Syscall thread only.

#include "cNetObject.h"

class cDelayDriver;
class cNonVolatileStorageManager;

class cDelay : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 42677;
    static constexpr UWORD SENTINEL_END = 18087;
    static constexpr UBYTE DELAY_VERSION1 = 1;
    static constexpr int STATUS_SIZE = 4;
    static constexpr SWORD MUTE_LEVEL = -16384;
    static constexpr UBYTE CHANGE_COUNTDOWN = 3;
    enum eChangeState : UBYTE { CHANGE_IDLE = 0, CHANGE_WAITING = 1, CHANGE_WRITE = 2 };

    cDelay(const char* name, cDelayDriver* driver, cNonVolatileStorageManager& storage, bool reset);
    ~cDelay() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    void SetDelay(UWORD samples);
    void SetBypass(bool bypass);
    void SetDelayAndInformOthers(UWORD samples);
    void SetBypassAndInformOthers(bool bypass);
    void LoadDefaults();
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);
    void SetSceneSafe(bool safe) { mSceneSafe = safe; }

    UWORD GetDelay() const { return *mDelay; }
    bool IsBypassed() const { return *mBypass != 0; }
    bool IsMuteOnChange() const { return mMuteOnChange; }
    bool IsSceneSafe() const { return mSceneSafe; }

private:
    void StartChange();

    cDelayDriver* mDriver;
    UWORD* mBeginSentinel;
    UWORD* mDelay;
    UBYTE* mBypass;
    UWORD* mEndSentinel;
    bool mMuteOnChange = false;
    bool mDelayChanged = true;
    bool mBypassChanged = false;
    UBYTE mChangeState = CHANGE_WAITING;
    UBYTE mCountdown = CHANGE_COUNTDOWN;
    // Set until the channel hands its recall filter.
    bool mSceneSafe = true;
    cTBNetMessage mMessage;
};
