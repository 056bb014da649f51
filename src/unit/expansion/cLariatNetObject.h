#pragma once
// The status of one Tandem link on the object network:
//   4096 + n (n 0-19)  stereo link of channel pair n, UBYTE bool, stored
//   4116               local status: link-up flags of link ports 0-4
//   4117 + s (s 0-9)   the 31-byte status record of device slot s
// Status blob (methods 10, 11, 14, 15): version 1, then the 20 links.
// Storage claims: begin sentinel (2), the 20 links, end sentinel (2).
//
// Device and local changes are flagged from the USB exchange loop and
// informed on the next tick (syscall thread); everything else runs on the
// syscall thread or under the dispatch lock.

#include "cNetObject.h"
#include "sLineBayDevice.h"

#include <atomic>

class cLariatDriverBase;
class cNonVolatileStorageManager;

class cLariatNetObject : public cNetObject
{
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 31;
    static constexpr UWORD SENTINEL_BEGINNING = 43862;
    static constexpr UWORD SENTINEL_END = 6113;
    static constexpr UBYTE LARIAT_NET_OBJECT_VERSION1 = 1;
    static constexpr int NUMBER_OF_STEREO_LINKS = 20;
    static constexpr int NUMBER_OF_SLOTS = 10;
    static constexpr int STATUS_LENGTH = 1 + NUMBER_OF_STEREO_LINKS;
    static constexpr int DEVICE_RECORD_LENGTH = 31;
    static constexpr int LOCAL_STATUS_LENGTH = 5;
    static constexpr UWORD PARAMETER_STEREO_LINK = 4096;
    static constexpr UWORD PARAMETER_LOCAL_STATUS = 4116;
    static constexpr UWORD PARAMETER_DEVICE_STATUS = 4117;

    cLariatNetObject(const char* name, cLariatDriverBase* driver, cNonVolatileStorageManager& storage);
    ~cLariatNetObject() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    // Any thread: informed on the next tick.
    void LariatDeviceStatusChanged(UBYTE slot);
    void LariatLocalStatusChanged();

    void SetStereoLink(UWORD pair, bool linked);
    bool GetStereoLink(UWORD pair) const;
    void ResetBatteryBackedMembers();

    // The named forms of messages 11, 10, 12, 18 and 15.
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);
    void ResetStatus();
    void SetTrackingChanges(const cTBNetMessage& message);
    void UpdateCurrentStore(const cTBNetMessage& request);

    // The 31-byte record of a slot, big-endian.
    static void BuildDeviceStatusMessage(UBYTE slot, const sDiscoveredSnakeDevice& device, UBYTE* record);
    void BuildLocalStatusMessage(UBYTE* status) const;

private:
    void InformLink(UWORD pair);
    void FillStatus(UBYTE* status) const;

    cLariatDriverBase* mDriver;
    UWORD* mSentinelBeginning;
    UBYTE* mStereoLinks;
    UWORD* mSentinelEnd;
    std::atomic<bool> mDeviceChanged[NUMBER_OF_SLOTS];
    std::atomic<bool> mLocalChanged{false};
    bool mTracking = false;
    bool mChangedSinceTracking = false;
    cTBNetMessage mMessage;
};
