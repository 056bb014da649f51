#pragma once
// One echo-canceller channel, "AEC Channel %d": eight values that the unit
// stores and forwards to the module as host commands, without giving them
// meaning. 4096 a bool, 4097 and 4103 GAIN words, 4098-4102 plain words.
//
// Persistent block, in claim order: begin sentinel (UWORD), value 0
// (UBYTE), value 1 (SWORD), values 2-6 (UWORD each), value 7 (SWORD), end
// sentinel (UWORD). Status blob, 16 bytes: version 1, value 0, then values
// 1-7 as on the wire (big-endian). Syscall thread only.

#include "cNetObject.h"

class cAECController;
class cNonVolatileStorageManager;

class cAECNetObject : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 5431;
    static constexpr UWORD SENTINEL_END = 9800;
    static constexpr UBYTE AEC_VERSION1 = 1;
    static constexpr int STATUS_SIZE = 16;
    static constexpr int NUMBER_OF_VALUES = 8;

    cAECNetObject(cNonVolatileStorageManager& storage, cAECController* controller, UBYTE channel,
                  const char* name);
    ~cAECNetObject() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    void SetSceneSafe(bool safe) { mSceneSafe = safe; }
    // The wire value of value n (0-7).
    UWORD GetWireValue(int n) const;

private:
    void LoadDefaults();
    void QueueValue(int n);
    void QueueAllValues();
    void StoreWireValue(int n, UWORD wire);
    void SetStatus(const cTBNetMessage& message);

    cAECController* mController;
    UBYTE mChannel;
    bool mSceneSafe = false;
    UWORD* mBeginSentinel;
    UBYTE* mValue0;
    SWORD* mValue1;
    UWORD* mValues2To6[5];
    SWORD* mValue7;
    UWORD* mEndSentinel;
    cTBNetMessage mMessage;
};
