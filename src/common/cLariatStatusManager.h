#pragma once
// Mirror of the ten device-status parameters of one Tandem link's status
// object (4117-4126 there, 0x1000-0x1009 here): one record per device
// position, change hooks for a subclass and a parent, and the questions the
// router, the socket-type logic and the pages ask about the devices.
//
// Records are written on the syscall thread by EntrypointMessage. The
// queries read them without a lock of their own: callers on another thread
// hold the dispatch lock around them.
//
// A device-status record is 31 bytes (the link status object's layout):
//   9 present, 10 board id, 14 update state, 15 locked, 16 PSU 1 good,
//   17 PSU 2 good, 18 link A, 19 link B, 22-25 card types 1-4, 26 thru
//   mode, 27 me active, 28 first input, 29 first output, 30 product type.
// A shorter one, or one with a product type above 12, is traced and
// ignored.

#include "cNetObject.h"
#include "cSystemBuilder.h"
#include "sAudioSource.h"
#include "sLineBayDevice.h"

enum eLariatLocation : ULONG { LARIAT_LOCATION_TANDEM_PORT = 0, LARIAT_LOCATION_IO_PORT_1 = 1, LARIAT_LOCATION_IO_PORT_2 = 2 };

enum eLariatDevice : UBYTE {
    LARIAT_RB1_PRIMARY = 0,
    LARIAT_RB1_SECONDARY = 1,
    LARIAT_RB2_PRIMARY = 2,
    LARIAT_RB2_SECONDARY = 3,
    LARIAT_RB3_PRIMARY = 4,
    LARIAT_RB3_SECONDARY = 5,
    LARIAT_RB4_PRIMARY = 6,
    LARIAT_RB4_SECONDARY = 7,
    LARIAT_PRIMARY_HUB = 8,
    LARIAT_SECONDARY_HUB = 9,
    LARIAT_NUMBER_OF_DEVICES = 10
};

struct sLariatDeviceStatus {
    bool mPresent = false;
    UBYTE mBoardId = 0xFF;
    ULONG mUpdateState = 0;
    bool mLocked = false;
    bool mPSU1Good = false;
    bool mPSU2Good = false;
    bool mLinkAUp = false;
    bool mLinkBUp = false;
    UBYTE mIOCardTypes[4] = {};
    bool mThruMode = false;
    UBYTE mFirstInputPort = 0;
    UBYTE mFirstOutputPort = 0;
    eLineBayProductType mProductType = PRODUCT_NONE;
    bool mMeActive = false;
};

// Told before and after a change of presence, cards or me-active.
class cLariatStatusManagerParent
{
public:
    virtual ~cLariatStatusManagerParent();
    virtual void DeviceRecordChanging(eLariatLocation location, const sLariatDeviceStatus& before) = 0;
    virtual void DeviceRecordChanged(eLariatLocation location, const sLariatDeviceStatus& after) = 0;
};

// The application object handed to the unit root; its status-parent part
// becomes the parent of the unit's status manager.
class cApplicationBase : public cLariatStatusManagerParent
{
public:
    ~cApplicationBase() override;
};

class cLariatStatusManager : public cNetObject
{
public:
    static constexpr int DEVICE_RECORD_LENGTH = 31;
    static constexpr UWORD SOURCE_PARAMETER_DEVICE_STATUS = 4117;
    static constexpr UWORD PARAMETER_BASE = 0x1000;

    cLariatStatusManager(cLariatStatusManagerParent* parent, eLariatLocation location, const char* name,
                         UWORD numberOfParameters);
    ~cLariatStatusManager() override;

    // Queues the ten links from the status object at path (4117... to
    // 0x1000...), with Sync. onFailed, when given, is each link's
    // link-failed callback.
    void CreateAssignments(const char* path, const tLinkFailedCallback& onFailed = tLinkFailedCallback());

    void EntrypointMessage(cTBNetMessage& message) override;
    // Any length: a record shorter than 31 bytes is traced and ignored.
    void DeviceStatusMessageRecieved(UBYTE device, const UBYTE* record, UWORD length);

    bool IsDeviceConnected(const sAudioSource& source) const;
    bool IsOutputConnected(UBYTE output) const;
    const sLariatDeviceStatus* GetDeviceStatusForInputPortNumber(UBYTE input) const;
    const sLariatDeviceStatus* GetDeviceStatusForOutputPortNumber(UBYTE output) const;
    bool IsAnalogueInputCard(const sAudioSource& source) const;
    bool IsDigitalInputCard(const sAudioSource& source) const;
    bool GetIsSBPresent() const;
    bool AreAnyRivetDevicesPresent() const;
    bool AreAnyLariatDevicesPresent() const;
    bool IsDualMasterDevicePresent() const;
    // The product type when present, else PRODUCT_NONE; a device above 9 is
    // traced and reads position 0.
    eLineBayProductType GetLineBayProductType(eLariatDevice device) const;
    // No range check beyond the ten records (an index above 9 reads none).
    eLineBayProductType GetLineBayProductType(UBYTE index) const;
    const sLariatDeviceStatus& GetDeviceStatus(UBYTE device) const;
    eLariatLocation GetLocation() const { return mLocation; }
    cLariatStatusManagerParent* GetParent() const { return mParent; }

    static const sLineBayDevice* GetLineBayDevice(ULONG productType);
    static UBYTE GetNumberOfCards(ULONG productType);
    static UBYTE GetNumberOfInputsPerCard(ULONG productType);
    static bool HasLocalIO(ULONG productType);
    // These leave the dual masters 9-11 out, unlike the device manager's
    // predicates of the same names.
    static bool IsRivetDevice(ULONG productType);
    static bool IsLariatDevice(ULONG productType);
    static bool IsAnalogueInputCard(UBYTE cardType);
    static bool IsDigitalInputCard(UBYTE cardType);
    static bool CardHasDigitalAssistance(UBYTE cardType);
    static UBYTE GetLariatDeviceIDFromDevice(UBYTE device);
    static UBYTE GetLariatDeviceFromDeviceID(UBYTE id);
    static bool IsAudioSourcedFromLariatLocation(eLariatLocation location, const sAudioSource& source);

protected:
    virtual void InformPresentChanged(UBYTE) {}
    virtual void InformBoardIdChanged(UBYTE) {}
    virtual void InformUpdateStateChanged(UBYTE) {}
    virtual void InformLockedChanged(UBYTE) {}
    virtual void InformPSU1GoodChanged(UBYTE) {}
    virtual void InformPSU2GoodChanged(UBYTE) {}
    virtual void InformLinkAChanged(UBYTE) {}
    virtual void InformLinkBChanged(UBYTE) {}
    virtual void InformIOCardsChanged(UBYTE) {}
    virtual void InformThruModeChanged(UBYTE) {}
    virtual void InformMeActiveChanged(UBYTE) {}
    virtual void InformRecordChanging(UBYTE) {}
    virtual void InformStatusChanged(UBYTE) {}

    sLariatDeviceStatus mDevices[LARIAT_NUMBER_OF_DEVICES];

private:
    // The present device whose input (output) range holds number, or null.
    // Devices of an unknown product type are traced and skipped.
    const sLariatDeviceStatus* FindInputDevice(UBYTE number) const;
    const sLariatDeviceStatus* FindOutputDevice(UBYTE number) const;
    bool InputCardTest(const sAudioSource& source, bool (*test)(UBYTE)) const;

    cLariatStatusManagerParent* mParent;
    eLariatLocation mLocation;
};
