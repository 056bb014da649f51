#pragma once
// The MADI card in the option slot: eight links in four link pairs. After
// programming the card's FPGA the driver runs, whenever a fresh status is
// wanted, one full-duplex exchange on the card's bus (setting 0x1C00) that
// writes the whole link configuration and reads back each link's 24-bit
// status word:
//
//   out  0x01, then per pair k: 0x00, 0x00, rx config of link 2k and 2k+1,
//        0x00, the pair's configuration byte          (25 bytes)
//   back one ignored byte, then per pair k: the status words of links 2k
//        and 2k+1, three bytes each, high byte first  (25 bytes)
//
// Configuration byte of pair p: bit 2 redundancy enabled; bits 5-7 the
// pair value: pair 0 the sync source link, pairs 1 and 2 the value 3 (their
// two fixed flags), pair 3 the value 0.
//
// The control register on the program-register bus (setting 0x1D00) is
// 0x7F after construction and 0x81 once the FPGA is programmed.
//
// Threads: the configuration is set on the syscall thread and read by
// USBSetup inside the USB manager's exchange loop; the statuses are
// written by USBReturn and read by the net object's tick. Both are guarded
// by mMutex (lock order: the USB manager's mutex, then this one).

#include "MADICommon.h"
#include "cOptionCardDriverBase.h"

#include <mutex>
#include <string>

class cPortBPlusMADIMk2Status;

class cPortBPlusMADIMk2Driver : public cOptionCardDriverBase
{
public:
    static constexpr int NUMBER_OF_LINKS = 8;
    static constexpr int NUMBER_OF_PAIRS = 4;
    static constexpr UBYTE CONTROL_AT_START = 0x7F;
    static constexpr UBYTE CONTROL_PROGRAMMED = 0x81;
    static constexpr int EXCHANGE_LENGTH = 25;

    // Enters the poll table and writes the control register 0x7F; runs no
    // exchange itself.
    cPortBPlusMADIMk2Driver(cUSBManager* manager, UBYTE programRegisterAddress, UBYTE cardBusAddress,
                            const char* name);
    ~cPortBPlusMADIMk2Driver() override;

    bool USBSetup() override;
    void USBReturn() override;
    void SetupCard() override;
    void CreateNetObjects(cNonVolatileStorageManager& storage) override;
    cNetObject* GetNetObject() override;
    void SetRecallFilter(bool safe) override;

    void SetControlReg(UBYTE value);
    void SetSyncSourceLinkNumber(UBYTE link);
    void SetEnableRedundant(UBYTE pair, bool enabled);
    void UpdateConfigByte(UBYTE pair);
    void SetMADIRxConfig(UBYTE link, const sMADIRxConfig& config);
    // The link's last status; link 0 also asks for the next exchange.
    sMADIStatus GetMADIStatus(UBYTE link);

    UBYTE GetConfigByte(UBYTE pair);
    bool IsExchangeWanted();
    cPortBPlusMADIMk2Status* GetStatusObject() const { return mNetObject; }

private:
    // Under mMutex.
    void RebuildConfigByte(int pair);

    std::string mName;
    std::mutex mMutex;
    bool mExchangeWanted = true;
    bool mCardReady = false;
    UBYTE mSyncSourceLink = 0;
    bool mRedundant[NUMBER_OF_PAIRS] = {};
    UBYTE mPairConfig[NUMBER_OF_PAIRS] = {};
    UBYTE mPairExtra[NUMBER_OF_PAIRS] = {};
    // The fixed flags of pairs 1 and 2 (pairs 0 and 3 have none).
    bool mPairFixedFlags[NUMBER_OF_PAIRS][2] = {{false, false}, {true, true}, {true, true}, {false, false}};
    sMADIRxConfig mRxConfig[NUMBER_OF_LINKS];
    sMADIStatus mStatus[NUMBER_OF_LINKS];
    cPortBPlusMADIMk2Status* mNetObject = nullptr;
};
