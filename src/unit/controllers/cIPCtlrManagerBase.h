#pragma once
// Common base of the managers of the controller slots (wall controllers and
// GPIO interfaces). It keeps the slot's target (a host name or a dotted IPv4
// address, persistent), finds the device's "IP Controller Identity" over
// the object network, checks its unit type, updates its firmware when the
// packaged version differs (and its image reads whole; an empty or
// unreadable one is refused), reads its name and network settings and then
// lets the subclass link its controls (CreateAssignments). It reports its
// connection state and error flag to the holder.
//
// Own parameters: 0x1000 device name (NUL-terminated, at most 16
// characters), 0x1001 network settings (13 bytes: DHCP, address, mask,
// gateway, ULONGs big-endian). Identity object parameters used: 0 unit type,
// 1 version, 2 firmware header (checksum, length), 3 firmware block, 4 name,
// 5 set name, 6 network settings, 7 set network settings, 8 restart.
//
// The find goes straight to the registry of the device's link (found by
// host name, or opened for the slot). Replies: while the find request is
// pending only a registry's answer is taken; later only replies from the
// identity object's connection and handle, each checked for size. Syscall thread only; the reachability
// tester runs on the main thread and is only polled from here.
//
// Non-volatile block: sentinel 33490, 17-byte target, sentinel 10113.

#include "IPCtlrSupport.h"
#include "cNetObject.h"

#include <QString>

class QFile;

class cIPCtlrManagerHolderBase;
class cNonVolatileStorageManager;
class cTestDottedIPAddress;

class cIPCtlrManagerBase : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 33490;
    static constexpr UWORD SENTINEL_END = 10113;
    static constexpr int NAME_LENGTH = 16;
    static constexpr int VERSION_LENGTH = 6;
    static constexpr int SETTINGS_LENGTH = 13;
    static constexpr UBYTE RECONNECT_TICKS = 250;
    static constexpr int FIRMWARE_BLOCK = 512;
    static constexpr UWORD DEVICE_NAME = 0x1000;
    static constexpr UWORD DEVICE_SETTINGS = 0x1001;
    enum eIdentityParameter : UWORD {
        ID_UNIT_TYPE = 0x1000,
        ID_VERSION = 0x1001,
        ID_FIRMWARE_HEADER = 0x1002,
        ID_FIRMWARE_DATA = 0x1003,
        ID_NAME = 0x1004,
        ID_SET_NAME = 0x1005,
        ID_SETTINGS = 0x1006,
        ID_SET_SETTINGS = 0x1007,
        ID_RESTART = 0x1008,
    };
    enum eEventType { EVENT_REPLY_OK = 0, EVENT_REPLY_FAIL = 1 };
    enum eActionType {
        ACTION_NONE = 0,
        ACTION_ERROR = 1,
        ACTION_NONE_2 = 2,
        ACTION_REQUEST_UNIT_TYPE = 3,
        ACTION_FIND_FAILED = 4,
        ACTION_NONE_5 = 5,
        ACTION_STORE_UNIT_TYPE = 6,
        ACTION_NONE_7 = 7,
        ACTION_STORE_VERSION = 8,
        ACTION_NONE_9 = 9,
        ACTION_STORE_NAME = 10,
        ACTION_NONE_11 = 11,
        ACTION_STORE_SETTINGS = 12,
        ACTION_SEND_FIRMWARE = 13,
    };
    static constexpr int NUMBER_OF_STATES = 7;

    cIPCtlrManagerBase(cIPCtlrManagerHolderBase* holder, const char* name, eIPControllerManagerType type,
                       UBYTE slot, cNonVolatileStorageManager& storage, UWORD numberOfParameters);
    ~cIPCtlrManagerBase() override;

    // A target that is not empty must pass the controller-name rule (a
    // dotted address does); a bad one is traced and refused (false).
    bool SetTargetHostName(const char* text);
    const char* GetTargetHostName() const { return mTarget; }
    void Disconnect();
    void RestartUnit();
    void SetInhibitConnection(bool inhibit);
    void SetUnitName(const char* text);
    void SetNetworkSettings(bool dhcp, ULONG address, ULONG mask, ULONG gateway);
    static bool IsStringADottedIPAddress(const char* text);

    void ActionTick() override;
    void AttemptToConnectToUnit();
    void ConnectToUnit();
    void ProcessEvent(eEventType event, cTBNetMessage& message);
    void InitialiseValues();

    void EntrypointMessage(cTBNetMessage& message) override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    eIPControllerManagerType GetManagerType() const { return mType; }
    UBYTE GetSlot() const { return mSlot; }
    eIPConnectionState GetConnectionState() const { return mConnectionState; }
    bool GetErrorState() const { return mError; }
    int GetUnitType() const { return mUnitType; }
    int GetMachineState() const { return mMachineState; }
    const char* GetUnitName() const { return mUnitName; }
    const char* GetVersion() const { return mVersion; }
    bool IsFirmwareImageOpen() const { return mFirmware != nullptr; }
    UBYTE GetCountdown() const { return mCountdown; }
    // The connection to the device's identity (0xFFFF: none yet).
    UWORD GetConnectionId() const { return mConnectionId; }
    // The link to the device this slot opened itself (0xFFFF: none): the
    // only one it closes when it lets the device go. A find by host name
    // also takes a connection the device opened to this unit, or one a seek
    // opened to the same host; those are their openers' to close.
    UWORD GetOwnLink() const { return mOwnLink; }
    // Takes over the own link of another slot that let the device go while
    // this one still talks to the device over it.
    void AdoptLink(UWORD connectionId, unsigned long long serial);

protected:
    virtual void CreateAssignments() {}
    // "%s/%s" of the target and object; false (traced) when it does not fit.
    bool DevicePath(const char* object, char* path, size_t size) const;
    // Informs parameter method with the bytes (a net-object scratch message).
    void InformBytes(UWORD method, const void* bytes, int length);
    void SendBytes(UWORD connectionId, UWORD handle, UWORD method, const void* bytes, int length);

    cIPCtlrManagerHolderBase* mHolder;

private:
    void SetAndInformUnitName(const char* text, int maxLength);
    void SetAndInformNetworkSettings(bool dhcp, ULONG address, ULONG mask, ULONG gateway);
    void SetAndInformIPConnectionState(eIPConnectionState state);
    void SetAndInformErrorState(bool error);
    void PackSettings(UBYTE* bytes) const;
    void SendToIdentity(UWORD method, const void* bytes, int length);
    bool IsFromIdentity(const cTBNetMessage& message) const;
    void RunAction(int action, cTBNetMessage& message);
    void StoreUnitType(cTBNetMessage& message);
    void StoreVersion(cTBNetMessage& message);
    void SendFirmwareData();
    void CloseFirmware();
    void DeleteTester();
    // Closes the own link, or hands it to another slot that uses it.
    void ReleaseOwnLink();

    const eIPControllerManagerType mType;
    const UBYTE mSlot;
    char* mTarget = nullptr; // 17 bytes in non-volatile storage
    char mTargetFallback[NAME_LENGTH + 1] = {};
    eIPConnectionState mConnectionState = IPC_NOT_CONNECTED;
    UBYTE mCountdown = RECONNECT_TICKS;
    UWORD mConnectionId = 0xFFFF;
    UWORD mIdentityHandle = 0xFFFF;
    UWORD mOwnLink = 0xFFFF;
    // Names the own link among every connection that held, or will hold,
    // its id.
    unsigned long long mOwnLinkSerial = 0;
    char mVersion[VERSION_LENGTH + 1] = {};
    char mUnitName[NAME_LENGTH + 1] = {};
    cTestDottedIPAddress* mTester = nullptr;
    bool mError = false;
    bool mDHCP = false;
    ULONG mAddress = 0;
    ULONG mMask = 0;
    ULONG mGateway = 0;
    int mUnitType = 0;
    QFile* mFirmware = nullptr;
    ULONG mFirmwareLength = 0;
    int mMachineState = 0;
    bool mInhibit = true;
    cTBNetMessage mOut;
};
