#pragma once
// "Port B MADI Mk2 Status": the MADI card's configuration, kept in
// non-volatile storage and handed to the driver, and the status of its
// eight links, broadcast every 50 ticks.
//
// Parameters: 0x1000 link status report (97 bytes: 1, then per link the
// 7-bit number and the eleven status flags, one byte each), 0x1001 sync
// source link (UBYTE), 0x1002 configuration message (56 bytes: redundancy
// of pairs 0-3, pair settings 0-3, link settings 0-7, then per link the
// four receive flags and the value as one byte).
//
// Status blob (58 bytes): version 1, sync link, redundancy 0-3, pair
// settings 0-3, link settings 0-7, the receive configurations as in the
// configuration message. Method 14 is ignored while recall-safe.
//
// Storage, claimed in this order: begin sentinel (UWORD 22136), sync link
// (UBYTE), redundancy of 4 pairs (4 UBYTE), receive configuration of 8
// links (8 x 8 bytes: four flags, 32-bit value), 4 pair settings, 8 link
// settings, end sentinel (UWORD 34661). The pair and link settings are
// kept and exchanged but not written to the card.
//
// Syscall thread.

#include "MADICommon.h"
#include "cNetObject.h"

class cNonVolatileStorageManager;
class cPortBPlusMADIMk2Driver;

class cPortBPlusMADIMk2Status : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 22136;
    static constexpr UWORD SENTINEL_END = 34661;
    static constexpr UBYTE PORTBPLUS_MADI_MK2_STATUS_VERSION1 = 1;
    static constexpr int MADIMK2_STATUS_ACTION_TICK_DIVIDER = 50;
    static constexpr UWORD PARAMETER_REPORT = 0x1000;
    static constexpr UWORD PARAMETER_SYNC_LINK = 0x1001;
    static constexpr UWORD PARAMETER_CONFIG = 0x1002;
    static constexpr int NUMBER_OF_LINKS = 8;
    static constexpr int NUMBER_OF_PAIRS = 4;
    static constexpr int ConfigMessageLength = 56;
    static constexpr int STATUS_LENGTH = 58;
    static constexpr int REPORT_LENGTH = 97;

    struct sStoredRxConfig {
        UBYTE mFlags[4];
        ULONG mValue;
    };
    static_assert(sizeof(sStoredRxConfig) == 8, "stored receive configuration is 8 bytes");

    // Claims the block, loads the defaults when damaged and hands the
    // configuration to the driver.
    cPortBPlusMADIMk2Status(cNonVolatileStorageManager& storage, const char* name, cPortBPlusMADIMk2Driver* driver);
    ~cPortBPlusMADIMk2Status() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void SetRecallSafe(bool safe) { mRecallSafe = safe; }
    bool GetRecallSafe() const { return mRecallSafe; }
    UBYTE GetSyncLink() const { return *mSyncLink; }
    bool BlockWasValid() const { return mBlockWasValid; }

    // The 56-byte configuration message into message (method 0x1002).
    void PackConfigMessage(cTBNetMessage& message) const;

private:
    void LoadDefaults();
    void HandToDriver();
    void FillStatus(UBYTE* status) const;
    void FillConfig(UBYTE* config) const;
    // Takes the configuration bytes (redundancy onwards) and hands them to
    // the driver.
    void TakeConfig(const UBYTE* config);
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);
    void UnPackConfigMessage(const cTBNetMessage& message);
    void SetTrackingChanges(const cTBNetMessage& message);
    void UpdateCurrentStore(const cTBNetMessage& request);
    void SendReport();
    sMADIRxConfig RxConfig(int link) const;

    cPortBPlusMADIMk2Driver* mDriver;
    int mTickCount = 0;
    bool mRecallSafe = false;
    bool mTracking = false;
    bool mChangedSinceTracking = false;
    bool mBlockWasValid = false;
    UWORD* mSentinelBeginning;
    UBYTE* mSyncLink;
    UBYTE* mRedundant;
    sStoredRxConfig* mRxConfigs;
    UBYTE* mPairSettings;
    UBYTE* mLinkSettings;
    UWORD* mSentinelEnd;
    cTBNetMessage mMessage;
};
