#pragma once
// One stereo pair of digital outputs on the devices of a Tandem link: its
// output sample-rate code (eDigitalOutputSampleRate), stored, handed to the
// owning output driver.
//
// Parameter 4096 (0x1000): rate, UBYTE.
// Status blob (methods 10, 11, 14, 15), 2 bytes: version 1, rate (low byte).
// Storage claims: begin sentinel (2), rate (4), end sentinel (2).
// Syscall thread (or under the dispatch lock).

#include "cNetObject.h"

class cOutputDriverBase;
class cNonVolatileStorageManager;

class cDigitalOutput : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 44016;
    static constexpr UWORD SENTINEL_END = 47634;
    static constexpr ULONG DEFAULT_SAMPLE_RATE = 3;
    static constexpr UBYTE STATUS_VERSION = 1;
    static constexpr int STATUS_LENGTH = 2;
    static constexpr UWORD PARAMETER_SAMPLE_RATE = 0x1000;

    cDigitalOutput(cNonVolatileStorageManager& storage, cOutputDriverBase* driver, UWORD pair, const char* name);
    ~cDigitalOutput() override;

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
    ULONG GetSampleRate() const;
    bool IsChangedSinceTracking() const { return mChanged; }
    UWORD GetPair() const { return mPair; }

private:
    void Apply(ULONG rate);
    void InformRate();

    UWORD mPair;
    cOutputDriverBase* mDriver;
    UWORD* mSentinelBeginning;
    UBYTE* mRate;
    UWORD* mSentinelEnd;
    bool mSafe = false;
    bool mTracking = false;
    bool mChanged = false;
    cTBNetMessage mMessage;
};
