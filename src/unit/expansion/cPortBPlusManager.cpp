/*
 * Runs the option slot's start-up as a chain of USB exchanges and then owns the driver for the
 * card found there. USBSetup sends the packet for the first step still pending, and USBReturn
 * takes the answer and moves the chain on. Both test the flags in the same order, which they must
 * keep so that an answer is matched to its request. Calls for net objects, recall and failures are
 * handed to the card driver, and do nothing or return 0 or false without one.
 */
#include "cPortBPlusManager.h"

#include "ParameterEncodings.h"
#include "SPITransfer.h"
#include "TBNetTrace.h"
#include "audio/cUSBManager.h"
#include "cOptionCardDiscoveryNetObject.h"
#include "cOptionCardDriverBase.h"
#include "cPortBPlusDante.h"
#include "cPortBPlusMADIMk2Driver.h"
#include "cPortBPlusWaves3.h"
#include "cTandemOptionCardDriver.h"

cPortBPlusManager::cPortBPlusManager(cUSBManager* manager, UBYTE slotControlAddress, UBYTE slotPin,
                                     UBYTE cardRegisterAddress, UBYTE cardBusAddress, UBYTE startupPin,
                                     cPortBSocketType* socketTypes, cEthernetSwitchSetup* ethernetSwitch)
    : cUSBDriverBase(manager, "Port B Mgr")
    , mSlotControlAddress(slotControlAddress)
    , mSlotPin(slotPin)
    , mCardRegisterAddress(cardRegisterAddress)
    , mCardBusAddress(cardBusAddress)
    , mStartupPin(startupPin)
    , mSocketTypes(socketTypes)
    , mEthernetSwitch(ethernetSwitch)
{
    if (mUSBManager)
        mUSBManager->USBSetPortPin(mStartupPin, false);
    AddDriver(POLL_PRIORITY, 0);
    // Every start-up step runs inside this one exchange run.
    USBStart();
    // Needs the card id, which the exchange run above has read by now if there is a device.
    MakeCardDriver();
    if (mUSBManager)
        mUSBManager->USBSetPortPin(mStartupPin, true);
    mDiscovery = new cOptionCardDiscoveryNetObject("Option Card Discovery", mOptionCardId);
}

cPortBPlusManager::~cPortBPlusManager()
{
    // Deleted while this manager is still registered and before the slot pin goes high, so the
    // slot is let go only after its driver is gone.
    delete mCardDriver;
    mCardDriver = nullptr;
    delete mDiscovery;
    mDiscovery = nullptr;
    if (mUSBManager)
        mUSBManager->USBSetPortPin(mSlotPin, true);
    RemoveDriver();
}

void cPortBPlusManager::MakeCardDriver()
{
    switch (mOptionCardId) {
    case CARD_WAVES:
    case CARD_WAVES_V2:
        mCardDriver = new cPortBPlusWaves3(mUSBManager, mCardRegisterAddress, mCardBusAddress, mEthernetSwitch);
        break;
    case CARD_DANTE_64:
    case CARD_DANTE_128:
        mCardDriver = new cPortBPlusDante(mUSBManager, mCardRegisterAddress, mCardBusAddress, mEthernetSwitch,
                                          mSocketTypes, mOptionCardId == CARD_DANTE_128);
        break;
    case CARD_TANDEM:
        mCardDriver = new cTandemOptionCardDriver(mUSBManager, mCardRegisterAddress, mCardBusAddress,
                                                  "Port B TANDEM Status");
        break;
    case CARD_MADI:
        mCardDriver = new cPortBPlusMADIMk2Driver(mUSBManager, mCardRegisterAddress, mCardBusAddress,
                                                  "Port B MADI Mk2 Status");
        break;
    // These cards and an empty slot return before EnableOE, so the slot outputs stay disabled.
    case CARD_DANTE_64_OLD:
    case CARD_DANTE_BROOKLYN:
        TRACE_ERR("Card type not supported");
        return;
    case CARD_NONE_FITTED:
        return;
    default:
        // Without a device the id was never read: no card, nothing to say.
        if (mDevice)
            TRACE_ERR("Invalid mOptionCardId = 0x%X", unsigned(mOptionCardId));
        return;
    }
    // Reached only when a driver was made. The outputs go on before SetupCard, which programs the
    // card.
    EnableOE();
    mCardDriver->SetupCard();
}

void cPortBPlusManager::CreateNetObjects(cNonVolatileStorageManager& storage)
{
    if (mCardDriver)
        mCardDriver->CreateNetObjects(storage);
}

void cPortBPlusManager::SetRecallFilter(bool safe)
{
    if (mCardDriver)
        mCardDriver->SetRecallFilter(safe);
}

ULONG cPortBPlusManager::GetHardwareFailure() const
{
    return mCardDriver ? mCardDriver->GetHardwareFailure() : 0;
}

bool cPortBPlusManager::IsSPITransactionAllowed() const
{
    return mCardDriver && mCardDriver->IsExternalSPITransactionAllowed();
}

void cPortBPlusManager::EnableOE()
{
    // The first call turns 0x70 into 0x60; later calls leave it there but still write the
    // register.
    mOutputEnable = UBYTE(mOutputEnable & ~OUTPUT_ENABLE_BIT);
    // USBSetup finds this work through the flag, so it is set before USBStart.
    mEnableOutputsPending = true;
    USBStart();
}

void cPortBPlusManager::WriteControl(UBYTE first, UBYTE second)
{
    const UBYTE data[] = {first, second};
    UBYTE packet[nSPITransfer::HEADER_LENGTH + sizeof data];
    const size_t length = nSPITransfer::Build(packet, mSlotControlAddress, SETTING_WRITE, data, sizeof data);
    WritePacket(packet, length, "fwrite Error");
}

bool cPortBPlusManager::USBSetup()
{
    if (!mDevice)
        return false;
    // Comes first because the writes that follow put the register's low three bits back as they
    // were read here.
    if (mReadControlPending) {
        const UBYTE data[] = {0x70, 0xF0};
        UBYTE packet[nSPITransfer::HEADER_LENGTH + sizeof data];
        const size_t length = nSPITransfer::Build(packet, mSlotControlAddress, SETTING_READ, data, sizeof data);
        WritePacket(packet, length, "fwrite Error");
        return true;
    }
    if (mAssertPending) {
        if (mUSBManager)
            mUSBManager->USBSetPortPin(mSlotPin, false);
        // With low bits 5 the bytes are 0x70 and 0xF5; the release step then sends 0x75 and 0x65.
        WriteControl(0x70, UBYTE(mControlLowBits | 0xF0));
        return true;
    }
    if (mReleasePending) {
        WriteControl(UBYTE(mControlLowBits | 0x70), UBYTE(mControlLowBits | 0x60));
        return true;
    }
    if (mEnableOutputsPending) {
        // After EnableOE mOutputEnable is 0x60, so low bits 5 give 0x65 twice.
        WriteControl(UBYTE(mControlLowBits | mOutputEnable), UBYTE(mControlLowBits | 0x60));
        return true;
    }
    // The card id is pending until read: the last step of start-up.
    if (!mCardIdRead) {
        const UBYTE data[] = {0x00};
        UBYTE packet[nSPITransfer::HEADER_LENGTH + sizeof data];
        const size_t length = nSPITransfer::Build(packet, mCardRegisterAddress, SETTING_READ, data, sizeof data);
        WritePacket(packet, length, "fwrite Error");
        return true;
    }
    return false;
}

void cPortBPlusManager::USBReturn()
{
    if (mReadControlPending) {
        // A short read leaves the missing bytes 0.
        UBYTE reply[2] = {0, 0};
        ReadReply(reply, sizeof reply);
        // A reply of 0x9D splits into high bits 0x98 and low bits 0x05.
        mControlHighBits = UBYTE(reply[0] & 0xF8);
        mControlLowBits = UBYTE(reply[0] & 0x07);
        mReadControlPending = false;
        mAssertPending = true;
        return;
    }
    if (mAssertPending) {
        mAssertPending = false;
        mReleasePending = true;
        // Keeps 100 ms between the assert and the release, which goes out with the next exchange.
        Wait(ASSERT_WAIT_MS);
        return;
    }
    if (mReleasePending) {
        mReleasePending = false;
        return;
    }
    if (mEnableOutputsPending) {
        mEnableOutputsPending = false;
        return;
    }
    if (!mCardIdRead) {
        UBYTE reply = 0;
        ReadReply(&reply, 1);
        // A reply of 0xEA gives 0x2A, the MADI card, and 0xFF gives 0x3F, no card. A failed read
        // leaves 0, which MakeCardDriver traces as invalid; the step counts as done either way, so
        // it isn't retried.
        mOptionCardId = UBYTE(reply & 0x3F);
        mCardIdRead = true;
    }
}
