/*
 * Runs the card link as a small state machine in which USBSetup starts one transaction for the
 * current mode and USBReturn consumes its reply and picks the next mode. Messages are the resting
 * mode; a status request leads through three register reads, then possibly a receive reset, and
 * back to messages. mSetupMode and mStatusSection carry the position between the two calls. A
 * derived class calls Initialised once its own objects exist, and must leave the poll table before
 * they go.
 */
#include "cPortBPlusLariatDriverBase.h"

#include "TBNetTrace.h"
#include "cLariatDeviceManager.h"
#include "cLariatNetObject.h"
#include "cOptionCardDriverBase.h"
#include "cPortBPlusManager.h"
#include "cTandemOptionCardDriver.h"

cPortBPlusLariatDriverBase::cPortBPlusLariatDriverBase(cUSBManager* manager, const char* objectName,
                                                       cNonVolatileStorageManager& storage, cAudioCoreDM* audioCore,
                                                       UBYTE busAddress, UBYTE bankNumber,
                                                       cPortBPlusManager* slotManager)
    : cLariatDriverBase(manager, objectName, audioCore, storage, busAddress)
    , mBankNumber(bankNumber)
    , mSlotManager(slotManager)
{
    mTransmitRegister = PORTB_TRANSMIT_REGISTER;
    mReceiveRegister = PORTB_RECEIVE_REGISTER;
}

cPortBPlusLariatDriverBase::~cPortBPlusLariatDriverBase()
{
    // Does nothing if a derived destructor or Detach has already left; otherwise this is the last
    // chance to leave before the members go.
    LeavePollTable();
}

void cPortBPlusLariatDriverBase::Initialised()
{
    // The device manager must exist by now, as it is used here without a null test, and it gets
    // its parent before polling can reach it.
    mDeviceManager->SetParent(this);
    AddDriver(POLL_PRIORITY, 1);
    mInPollTable = true;
}

void cPortBPlusLariatDriverBase::LeavePollTable()
{
    if (!mInPollTable)
        return;
    mInPollTable = false;
    RemoveDriver();
}

bool cPortBPlusLariatDriverBase::IsTransactionAllowed()
{
    // A null slot manager, as after Detach, refuses the transaction.
    if (!mSlotManager || !mSlotManager->IsSPITransactionAllowed())
        return false;
    if (mSlotManager->GetCardID() == TANDEM_CARD_ID) {
        if (auto* card = dynamic_cast<cTandemOptionCardDriver*>(mSlotManager->GetCardDriver()))
            return card->GetCurrentTxFormat() == FATHOM_TX_FORMAT_2;
    }
    // Also reached with a Tandem card ID when the cast fails: no format can be read then, so the
    // slot manager's permission alone decides.
    return true;
}

bool cPortBPlusLariatDriverBase::IsFathomLinkUp(UBYTE)
{
    return false;
}

bool cPortBPlusLariatDriverBase::USBSetup()
{
    // Refusing leaves mode and section untouched, so an interrupted status pass resumes at the
    // same section.
    if (!IsTransactionAllowed())
        return false;
    switch (mSetupMode) {
    case MODE_MESSAGES: {
        if (!mDeviceManager)
            return false;
        const bool tick = mKicked;
        // Consumed here so that one kick gives the device manager one tick, however many exchanges
        // follow.
        mKicked = false;
        return mDeviceManager->SetupUSBMessageIfRequired(tick);
    }
    case MODE_LINK_STATUS:
        switch (mStatusSection) {
        case 0: ReadLocalStatus(STATUS_REGISTER_0, 1); return true;
        case 1: ReadLocalStatus(STATUS_REGISTER_1, 3); return true;
        case 2: ReadLocalStatus(STATUS_REGISTER_2, 3); return true;
        default: TRACE_ERR("Unhandled mStatusSection %d", int(mStatusSection)); return false;
        }
    case MODE_RX_RESET:
        // The receive reset register of the card link is 0x0203.
        ResetLariatRx(0x0200);
        return true;
    default:
        TRACE_ERR("Unhandled mUSBSetupMode %d", int(mSetupMode));
        return false;
    }
}

void cPortBPlusLariatDriverBase::USBReturn()
{
    switch (mSetupMode) {
    case MODE_MESSAGES:
        if (IsReadPending()) {
            UBYTE bytes[MAX_BLOCK + 4] = {};
            const size_t n = ReadTransactionReturn(bytes);
            if (mDeviceManager && n > 0)
                mDeviceManager->ProcessLariatReturnBytes(bytes, UBYTE(n));
        }
        if (mLocalStatusRequested) {
            // Cleared before the pass starts, so a request made during the pass is kept and starts
            // another one afterwards.
            mLocalStatusRequested = 0;
            mStatusSection = 0;
            mSetupMode = MODE_LINK_STATUS;
        }
        break;
    case MODE_LINK_STATUS: {
        // A short read leaves the missing bytes 0.
        UBYTE bytes[MAX_BLOCK + 4] = {};
        if (IsReadPending())
            ReadTransactionReturn(bytes);
        // The replies of sections 0 and 1 are read but not evaluated; only the last section's
        // bytes are decoded below.
        if (mStatusSection < 2) {
            ++mStatusSection;
            break;
        }
        mStatusSection = 0;
        // Data starts at index 4. When a reset is asked for, the link flags of this reply are
        // skipped and the known link states stay until another status pass.
        if (bytes[4] & 0x07) {
            mSetupMode = MODE_RX_RESET;
            break;
        }
        for (UBYTE n = 0; n < NUMBER_OF_LINK_PORTS; ++n) {
            const bool up = (bytes[5] >> n) & 1;
            // Only changes are passed on: with bytes[5] = 0x05 and just port 0 known as up, port 2
            // alone is set and notified.
            if (up == IsLinkUp(n))
                continue;
            SetLinkUp(n, up);
            if (mLariatNetObject)
                mLariatNetObject->LariatLocalStatusChanged();
        }
        mSetupMode = MODE_MESSAGES;
        break;
    }
    case MODE_RX_RESET:
        mSetupMode = MODE_MESSAGES;
        break;
    default:
        break;
    }
    mReadFlag = 0;
}
