#pragma once
// Asks a unit who it is: finds its identification object ("Box
// Identification") on a host, then asks in turn for the unit type with the
// firmware version (0x100), the name (0x103), the network settings (0x105),
// the microcontroller version (0x107), the DIP switches (0x109) and the boot
// status (0x101), each after the previous answer, storing what each holds.
// A failed find is retried every 125 ticks up to the maximum retries, and
// the whole sequence lasts about that many periods: a find that waits for a
// silent host blocks dispatch (and so the ticks) for up to the network's
// connect time-out, and that wait counts as ticks spent, so the next try
// starts at once when it took a whole period and the tries end once the
// sequence's time is used up, whatever their count.
// InitialEnquiryComplete is called once, on success or when giving up.
//
// The state machine runs on the syscall thread (messages and ticks). The
// set and request operations may be called from the GUI thread; each posts
// a message of its own.

#include "cNetObject.h"

#include <chrono>

class cDiscoveryObjectBase : public cNetObject
{
public:
    static constexpr UBYTE DEFAULT_MAX_NUMBER_OF_DISCOVERY_RETRIES = 12;
    static constexpr UWORD RETRY_TICKS = 125;
    static constexpr int NUMBER_OF_STATES = 9;
    static constexpr int NUMBER_OF_EVENTS = 3;
    struct sTransition {
        int32_t mNextState;
        int32_t mAction;
    };
    static const sTransition FSM[NUMBER_OF_STATES][NUMBER_OF_EVENTS];

    enum eEvent { EVENT_REPLY_OK = 0, EVENT_REPLY_FAIL = 1, EVENT_RETRY = 2 };
    enum eState {
        FINDING = 0,
        WAITING_TO_RETRY = 1,
        ASKED_UNIT_TYPE = 2,
        ASKED_UNIT_NAME = 3,
        ASKED_NETWORK_SETTINGS = 4,
        ASKED_LPC_VERSION = 5,
        ASKED_DIP_SWITCHES = 6,
        ASKED_BOOT_STATUS = 7,
        FINISHED = 8
    };

    // Enquiry and request methods of the identification object.
    enum eMethods : UWORD {
        M_UNIT_TYPE = 0x100,
        M_BOOT_STATUS = 0x101,
        M_UNIT_NAME = 0x103,
        M_SET_UNIT_NAME = 0x104,
        M_NETWORK_SETTINGS = 0x105,
        M_SET_NETWORK_SETTINGS = 0x106,
        M_LPC_VERSION = 0x107,
        M_SYNC_FS = 0x108,
        M_DIP_SWITCHES = 0x109,
        M_REBOOT = 0x10A
    };
    static constexpr UWORD NETWORK_SETTINGS_LENGTH = 49;

    cDiscoveryObjectBase(const char* objectName, const char* hostName,
                         const char* identificationObjectName, UWORD numberOfParameters,
                         UBYTE maximumRetries);
    ~cDiscoveryObjectBase() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    virtual void InitialEnquiryComplete();

    void SetUnitName(const char* name);
    // False (traced, nothing sent) unless every text is a dotted IPv4
    // address of at most 15 characters.
    bool SetNetworkSettings(bool dhcp, const char* ipAddress, const char* subnetMask,
                            const char* gateway);
    void RequestReboot();
    void RequestSyncFS();

    void FindKVBoxIdentification();
    void FindObject(const char* path);
    void FindUnitType() { Ask(M_UNIT_TYPE); }
    void FindBootStatus() { Ask(M_BOOT_STATUS); }
    void FindUnitName() { Ask(M_UNIT_NAME); }
    void FindNetworkSettings() { Ask(M_NETWORK_SETTINGS); }
    void FindLPCVersion() { Ask(M_LPC_VERSION); }
    void FindDIPSwitchSettings() { Ask(M_DIP_SWITCHES); }
    void StoreKVBoxId(const cTBNetMessage& message);
    void StoreUnitType(const cTBNetMessage& message);
    void StoreUnitName(const cTBNetMessage& message);
    void StoreNetworkSettings(const cTBNetMessage& message);
    void StoreLPCVersion(const cTBNetMessage& message);
    void StoreDIPSwitchSettings(const cTBNetMessage& message);
    void StoreBootStatus(const cTBNetMessage& message);
    void CreateAssignmentsAfterStoreBootStatus() { InitialEnquiryComplete(); }

    // Read after completion (the state machine has stopped).
    int GetState() const { return mState; }
    bool IsFound() const { return mFound; }
    UWORD GetIdentificationConnectionId() const { return mIdentificationConnectionId; }
    UWORD GetIdentificationHandle() const { return mIdentificationHandle; }
    UBYTE GetFirmwareMajor() const { return mFirmwareMajor; }
    UBYTE GetFirmwareMinor() const { return mFirmwareMinor; }
    UBYTE GetFirmwareThirdDigit() const { return mFirmwareThirdDigit; }
    bool HasFirmwareLetter() const { return mHasFirmwareLetter; }
    char GetFirmwareLetter() const { return mFirmwareLetter; }
    const char* GetUnitType() const { return mUnitType; }
    const char* GetFirmwareVersion() const { return mFirmwareVersion; }
    const char* GetUnitName() const { return mUnitName; }
    int32_t GetBootStatus() const { return mBootStatus; }
    bool GetDHCP() const { return mDHCP; }
    const char* GetIPAddress() const { return mIPAddress; }
    const char* GetSubnetMask() const { return mSubnetMask; }
    const char* GetGateway() const { return mGateway; }
    const char* GetLPCVersion() const { return mLPCVersion; }
    bool GetDIPSwitch(int index) const { return index >= 0 && index < 4 && mDIPSwitches[index]; }

    static bool IsDottedIPv4(const char* text);
    // The ticks between tries (RETRY_TICKS unless a test shortens them);
    // under the dispatch lock.
    void SetRetryTicks(UWORD ticks);

protected:
    void ProcessEvent(int event, const cTBNetMessage& message);
    void PerformAction(int action, const cTBNetMessage& message);
    void Ask(UWORD method);

private:
    void SendRequest(UWORD method, const UBYTE* payload, UWORD length);
    void CountFindWait();

    UBYTE mMaximumRetries;
    UWORD mRetryTicks = RETRY_TICKS;
    UWORD mRetryCountdown = RETRY_TICKS;
    UBYTE mRetryCount = 1;
    // Ticks used by the sequence so far, waits in finds included.
    ULONG mSequenceTicks = 0;
    std::chrono::steady_clock::time_point mFindStarted;
    UWORD mIdentificationConnectionId = INVALID_CONNECTION;
    UWORD mIdentificationHandle = INVALID_HANDLE;
    UBYTE mFirmwareMajor = 0;
    UBYTE mFirmwareMinor = 0;
    UBYTE mFirmwareThirdDigit = 0;
    char mFirmwareLetter = ' ';
    bool mHasFirmwareLetter = false;
    char mUnitType[64] = {};
    char mFirmwareVersion[64] = {};
    bool mFound = false;
    char mUnitName[17] = {};
    char mHostPath[18] = {};
    char mIdentificationObjectName[65] = {};
    int32_t mBootStatus = 6;
    bool mDHCP = false;
    char mIPAddress[16] = {};
    char mSubnetMask[16] = {};
    char mGateway[16] = {};
    char mLPCVersion[13] = {};
    bool mDIPSwitches[4] = {};
    int mState = FINDING;
};
