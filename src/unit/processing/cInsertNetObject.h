#pragma once
// The net object of an insert point: assigned (set only by the channel
// mapper), bypass and level mode. A change mutes the return on the next
// tick and writes the insert's words on the fourth.
//
// Persistent block, in claim order: begin sentinel (UWORD), bypass
// (UBYTE), level mode (32-bit), end sentinel (UWORD). Status blob, 3 bytes:
// version 2, bypass, level mode; version 1 carried a bool in byte 2 (1 for
// level mode 0, 0 for level mode 2) and is still read.
//
// Scene update tracking: method 18 starts (non-zero) or ends tracking and
// clears the changed flag; method 15 answers the blob when tracking is off
// or something changed since, else M_REPLY_FAIL. Syscall thread only.

#include "cNetObject.h"

class cInsertDriver;
class cNonVolatileStorageManager;

class cInsertNetObject : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 17553;
    static constexpr UWORD SENTINEL_END = 8997;
    static constexpr UBYTE INSERT_VERSION1 = 1;
    static constexpr UBYTE INSERT_VERSION2 = 2;
    static constexpr int STATUS_SIZE = 3;
    static constexpr SWORD MUTE_LEVEL = -16384;
    static constexpr UBYTE CHANGE_COUNTDOWN = 3;
    enum eChangeState : UBYTE { CHANGE_IDLE = 0, CHANGE_WAITING = 1, CHANGE_WRITE = 2 };

    cInsertNetObject(const char* name, cInsertDriver* driver, cNonVolatileStorageManager& storage, bool reset);
    ~cInsertNetObject() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    void SetAssigned(bool assigned, bool forceDigital);
    void Reset();
    void SetSceneSafe(bool safe) { mSceneSafe = safe; }
    // Apply a 0x1001 or 0x1002 message without informing.
    void InsertBypass(const cTBNetMessage& message);
    void InsertLevelMode(const cTBNetMessage& message);
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);
    void UpdateCurrentStore(const cTBNetMessage& request);
    void SetTrackingChanges(const cTBNetMessage& message);

    bool IsAssigned() const { return mAssigned; }
    bool IsBypassed() const { return *mBypass != 0; }
    ULONG GetLevelMode() const { return *mLevelMode; }

private:
    void StartChange();
    bool ApplyBypass(const cTBNetMessage& message);
    bool ApplyLevelMode(const cTBNetMessage& message);

    cInsertDriver* mDriver;
    UWORD* mBeginSentinel;
    UBYTE* mBypass;
    ULONG* mLevelMode;
    UWORD* mEndSentinel;
    bool mAssigned = false;
    bool mForceDigital = false;
    UBYTE mChangeState = CHANGE_WAITING;
    UBYTE mCountdown = CHANGE_COUNTDOWN;
    bool mSceneSafe = false;
    bool mTracking = false;
    bool mChanged = false;
    cTBNetMessage mMessage;
};
