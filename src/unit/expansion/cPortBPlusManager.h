#pragma once
// The option slot ("Port B"). The constructor runs the slot's start-up
// inside the USB manager's exchange loop: it reads the slot control
// register, asserts and releases the slot, reads the card's 6-bit id, makes
// the matching card driver, enables the slot outputs, has the driver program
// its card (SetupCard returns when it is done) and publishes the id as
// "Option Card Discovery".
// The id is read once per start; a card changed while the unit runs is not
// seen. Without a device nothing is written, the id stays 0 and no driver
// is made.
//
// USBSetup/USBReturn run under the USB manager's mutex, first on the
// constructing thread and later from the kicker tick (after start-up they
// write nothing). The manager has no lock of its own: the id and driver are
// set during construction and only read afterwards.

#include "audio/cUSBDriverBase.h"

class cEthernetSwitchSetup;
class cNonVolatileStorageManager;
class cOptionCardDiscoveryNetObject;
class cOptionCardDriverBase;
class cPortBSocketType;

class cPortBPlusManager : public cUSBDriverBase
{
public:
    static constexpr UBYTE POLL_PRIORITY = 21;
    // Ids of the low six bits of the card register.
    static constexpr UBYTE CARD_DANTE_64_OLD = 0x20;
    static constexpr UBYTE CARD_WAVES = 0x21;
    static constexpr UBYTE CARD_DANTE_BROOKLYN = 0x22;
    static constexpr UBYTE CARD_WAVES_V2 = 0x23;
    static constexpr UBYTE CARD_DANTE_64 = 0x24;
    static constexpr UBYTE CARD_DANTE_128 = 0x25;
    static constexpr UBYTE CARD_TANDEM = 0x28;
    static constexpr UBYTE CARD_MADI = 0x2A;
    static constexpr UBYTE CARD_NONE_FITTED = 0x3F;
    static constexpr UWORD SETTING_READ = 0x1800;
    static constexpr UWORD SETTING_WRITE = 0x1900;
    static constexpr UBYTE OUTPUT_ENABLE_OFF = 0x70;
    static constexpr UBYTE OUTPUT_ENABLE_BIT = 0x10;
    static constexpr int ASSERT_WAIT_MS = 100;

    // slotControlAddress: bus address of the two-byte slot control register;
    // slotPin: port pin held low while the manager exists; cardRegisterAddress:
    // bus address of the card-id read (the card drivers' program register);
    // cardBusAddress: the card's own bus address; startupPin: port pin held
    // low during start-up.
    cPortBPlusManager(cUSBManager* manager, UBYTE slotControlAddress, UBYTE slotPin, UBYTE cardRegisterAddress,
                      UBYTE cardBusAddress, UBYTE startupPin, cPortBSocketType* socketTypes,
                      cEthernetSwitchSetup* ethernetSwitch);
    ~cPortBPlusManager() override;

    bool USBSetup() override;
    void USBReturn() override;

    void CreateNetObjects(cNonVolatileStorageManager& storage);
    void SetRecallFilter(bool safe);
    ULONG GetHardwareFailure() const;
    bool IsSPITransactionAllowed() const;
    UBYTE GetCardID() const { return mOptionCardId; }
    // Clears the output-enable bit and writes the slot control register now.
    void EnableOE();

    // The low three bits of the slot control register as read at start-up,
    // which the high-speed link status driver takes as its mask byte.
    UBYTE GetMaskByte() const { return mControlLowBits; }
    UBYTE GetControlHighBits() const { return mControlHighBits; }
    cOptionCardDriverBase* GetCardDriver() const { return mCardDriver; }
    cOptionCardDiscoveryNetObject* GetDiscoveryObject() const { return mDiscovery; }

private:
    void MakeCardDriver();
    // One slot control register write: two data bytes, write only.
    void WriteControl(UBYTE first, UBYTE second);

    UBYTE mSlotControlAddress;
    UBYTE mSlotPin;
    UBYTE mCardRegisterAddress;
    UBYTE mCardBusAddress;
    UBYTE mStartupPin;
    cPortBSocketType* mSocketTypes;
    cEthernetSwitchSetup* mEthernetSwitch;

    UBYTE mControlHighBits = 0;
    UBYTE mControlLowBits = 0;
    UBYTE mOptionCardId = 0;
    bool mReadControlPending = true;
    bool mAssertPending = false;
    bool mReleasePending = false;
    bool mEnableOutputsPending = false;
    bool mCardIdRead = false;
    UBYTE mOutputEnable = OUTPUT_ENABLE_OFF;
    cOptionCardDriverBase* mCardDriver = nullptr;
    cOptionCardDiscoveryNetObject* mDiscovery = nullptr;
};
