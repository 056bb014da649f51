#pragma once
// One stereo pair of digital inputs on the devices of a Tandem link: its
// sample-rate-converter bypass, stored, handed to the owning input driver.
//
// Parameter 4096 (0x1000): SRC bypass, UBYTE bool.
// Status blob (methods 10, 11, 14, 15), 2 bytes: version 1, bypass.
// Storage claims: begin sentinel (2), bypass (1), end sentinel (2).
// Syscall thread (or under the dispatch lock).

#include "cNetObject.h"

class cInputDriverBase;
class cNonVolatileStorageManager;

class cDigitalInput : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 44016;
    static constexpr UWORD SENTINEL_END = 47634;
    static constexpr UBYTE STATUS_VERSION = 1;
    static constexpr int STATUS_LENGTH = 2;
    static constexpr UWORD PARAMETER_SRC_BYPASS = 0x1000;

    cDigitalInput(cNonVolatileStorageManager& storage, cInputDriverBase* driver, UWORD pair, const char* name);
    ~cDigitalInput() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    // The named forms of messages 11, 12, 18 and 15.
    void GetStatus(const cTBNetMessage& request);
    void ResetStatus();
    void SetTrackingChanges(const cTBNetMessage& message);
    void UpdateCurrentStore(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);

    void SetRecallFilter(bool safe) { mSafe = safe; }
    bool GetRecallFilter() const { return mSafe; }
    bool GetSRCBypass() const { return *mBypass != 0; }
    bool IsChangedSinceTracking() const { return mChanged; }
    UWORD GetPair() const { return mPair; }

private:
    void Apply(bool bypass);
    void InformBypass();

    UWORD mPair;
    cInputDriverBase* mDriver;
    UWORD* mSentinelBeginning;
    UBYTE* mBypass;
    UWORD* mSentinelEnd;
    bool mSafe = false;
    bool mTracking = false;
    bool mChanged = false;
    cTBNetMessage mMessage;
};
