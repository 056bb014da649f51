#pragma once
// What the digital input and digital output pair objects of a Tandem link
// share: one stored value per pair, carried as a UBYTE by parameter 4096
// (0x1000) and by the status blob, and the scene messages around it.
//
// Status blob (methods 10, 11, 14, 15), 2 bytes: version 1, the value.
// Storage claims: begin sentinel (2), the value (its size), end sentinel
// (2); a damaged block is set to the default value and its sentinels
// written again.
// Syscall thread (or under the dispatch lock).

#include "cNetObject.h"

#include <cstddef>

class cNonVolatileStorageManager;

class cDigitalPairBase : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 44016;
    static constexpr UWORD SENTINEL_END = 47634;
    static constexpr UBYTE STATUS_VERSION = 1;
    static constexpr int STATUS_LENGTH = 2;
    static constexpr UWORD PARAMETER_VALUE = 0x1000;

    // The final class unregisters the object in its destructor, while the
    // value it holds is still there.
    ~cDigitalPairBase() override;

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
    bool IsChangedSinceTracking() const { return mChanged; }
    UWORD GetPair() const { return mPair; }

protected:
    // defaultValue is what a reset applies; sameRecallChanges, whether a
    // recall of the value already held still counts as a change for the
    // scene tracking.
    cDigitalPairBase(const char* name, UWORD pair, UBYTE defaultValue, bool sameRecallChanges);

    // Claims the stored block with a value of size bytes (defaultValue
    // copied in when the block is damaged); the value's address.
    UBYTE* ClaimStorage(cNonVolatileStorageManager& storage, const void* defaultValue, size_t size,
                        const char* name);

private:
    // The held value as the parameter and the status blob carry it.
    virtual UBYTE GetValue() const = 0;
    // Whether a recalled value is the one held.
    virtual bool HoldsValue(UBYTE value) const = 0;
    // Stores the value and hands it to the driver.
    virtual void ApplyValue(UBYTE value) = 0;

    void InformValue();

    UWORD mPair;
    UBYTE mDefaultValue;
    bool mSameRecallChanges;
    UWORD* mSentinelBeginning = nullptr;
    UWORD* mSentinelEnd = nullptr;
    bool mSafe = false;
    bool mTracking = false;
    bool mChanged = false;
    cTBNetMessage mMessage;
};
