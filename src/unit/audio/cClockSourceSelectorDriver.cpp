/*
 * Carries the chosen audio clock source from storage or a network message to the hardware, and the
 * PLL's lock state back to a pin and a switch. A change of source ends in SetClkConfigByte, which
 * sets the select pins at once but only flags the configuration packet. USBSetup sends that packet
 * on a later pass, or a status request when kicked, and USBReturn stores the answer in mPLLStatus,
 * which the switch object reads through the driver.
 */
#include "cClockSourceSelectorDriver.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"
#include "cUSBManager.h"

// The value is cast unchanged, so 2 gives 2; anything above that, such as 3, is traced and gives
// 0, the number of the internal clock.
eStageBoxSyncSource GetStageBoxClockSourceFromeClockSource(eClockSource source)
{
    if (source > CLOCK_SOURCE_EXTERNAL_2) {
        TRACE_ERR("Invalid eClockSource");
        return 0;
    }
    return eStageBoxSyncSource(source);
}

cClockSourceSelector::cClockSourceSelector(cNonVolatileStorageManager& storage,
                                           cClockSourceSelectorDriver* driver)
    : cNetObject("Audio Clock Source", 1, false, false)
    , mDriver(driver)
{
    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mClockSource = static_cast<ULONG*>(storage.AllocateBBSRAM(sizeof(ULONG)));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // If either sentinel is wrong the stored source is replaced by the internal clock, and both
    // sentinels are written so that a later start can keep the value.
    if (!storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END, nullptr)) {
        *mClockSource = CLOCK_SOURCE_INTERNAL;
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mSentinelEnd = SENTINEL_END;
    }
    mDriver->SetClkConfigByte(*mClockSource);
}

cClockSourceSelector::~cClockSourceSelector()
{
    Unregister();
}

// Sends whatever payload mSystemMessage already holds, so the caller has to fill in length and
// data first.
void cClockSourceSelector::Reply(const cTBNetMessage& request, UWORD method)
{
    mSystemMessage.mConnectionId = request.mConnectionId;
    mSystemMessage.mDestination = request.mSource;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = method;
    SyscallSendMessage(mSystemMessage);
}

void cClockSourceSelector::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_ALL_SET_CURRENT_STORE: {
        if (!message.HasBytes(0, 2) || message.GetDataBufferUBYTE(0) != STATUS_VERSION) {
            TRACE_ERR("cClockSourceSelector - Mismatch version numbers");
            return;
        }
        const ULONG source = message.GetDataBufferUBYTE(1);
        // Recalling the source already in use stops here, so the clock is not reconfigured and
        // subscribers hear nothing.
        if (source == *mClockSource)
            return;
        *mClockSource = source;
        mDriver->SetClkConfigByte(source);
        mSystemMessage.SetLength(1);
        mSystemMessage.SetDataBufferUBYTE(UBYTE(source), 0);
        // The recall message carries a version byte before the source, so subscribers get a newly
        // built one-byte parameter message instead of the received one.
        mSystemMessage.mConnectionId = INVALID_CONNECTION;
        mSystemMessage.mDestination = INVALID_HANDLE;
        mSystemMessage.mSource = mHandle;
        mSystemMessage.mMethod = PARAMETER_BASE;
        InformOtherObjects(mSystemMessage);
        return;
    }
    case M_ALL_GET_CURRENT_STORE:
        mSystemMessage.SetLength(2);
        mSystemMessage.SetDataBufferUBYTE(STATUS_VERSION, 0);
        mSystemMessage.SetDataBufferUBYTE(UBYTE(*mClockSource), 1);
        Reply(message, M_REPLY_OK);
        return;
    case PARAMETER_BASE:
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("%s: parameter 0x1000 needs 1 byte", GetName());
            return;
        }
        *mClockSource = message.GetDataBufferUBYTE(0);
        // Unlike a recall, a parameter write is not compared with the stored source: writing the
        // same value again configures the clock again.
        mDriver->SetClkConfigByte(*mClockSource);
        InformOtherObjects(message);
        return;
    default:
        cNetObject::EntrypointMessage(message);
    }
}

void cClockSourceSelector::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                           UWORD sourceMethod)
{
    if (sourceMethod != PARAMETER_BASE) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mSystemMessage.SetLength(1);
    mSystemMessage.SetDataBufferUBYTE(UBYTE(*mClockSource), 0);
    mSystemMessage.mConnectionId = connectionId;
    mSystemMessage.mDestination = handle;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = destinationMethod;
    SyscallSendMessage(mSystemMessage);
}

cClockSourceSelectorDriver::cClockSourceSelectorDriver(cUSBManager* manager, cNonVolatileStorageManager& storage)
    : cUSBDriverBase(manager, "ClkSrc")
{
    // The selector's constructor already calls SetClkConfigByte on this object, so whatever that
    // method uses must be initialised before this line.
    mSelector = new cClockSourceSelector(storage, this);
    mPLLStatusDriver = new cPLLStatusDriver(this);
    AddDriver(21, 25);
}

cClockSourceSelectorDriver::~cClockSourceSelectorDriver()
{
    if (mUSBManager)
        mUSBManager->USBSetPortPin(PIN_PLL_LOCKED, false);
    delete mPLLStatusDriver;
    delete mSelector;
    RemoveDriver();
}

// Source 2 drives both select pins high; source 1 and the internal clock drive both low.
void cClockSourceSelectorDriver::SetClkConfigByte(ULONG source)
{
    bool select = false;
    switch (source) {
    case CLOCK_SOURCE_EXTERNAL_1:
        mInternalClock = false;
        break;
    case CLOCK_SOURCE_EXTERNAL_2:
        mInternalClock = false;
        select = true;
        break;
    default:
        if (source != CLOCK_SOURCE_INTERNAL)
            TRACE_ERR("Invalid eClockSource");
        // The internal clock counts as locked.
        mInternalClock = true;
        mPLLStatus = PLL_LOCKED;
        break;
    }
    if (mUSBManager) {
        mUSBManager->USBSetPortPin(PIN_SELECT_A, select);
        mUSBManager->USBSetPortPin(PIN_SELECT_B, select);
        mUSBManager->USBSetPortPin(PIN_CONFIGURE, false);
    }
    // Set last, so that when USBSetup sees the flag, mInternalClock already holds the new choice.
    mConfigPending = true;
}

bool cClockSourceSelectorDriver::USBSetup()
{
    // The flag is cleared before mInternalClock is read: a change arriving in between sets it
    // again and causes another packet, so the newest choice is not lost. A kick that is waiting
    // stays set and is served on a later pass.
    if (mConfigPending.exchange(false)) {
        const UBYTE packet[] = {0x00, 0x04, 0x10, UBYTE(mInternalClock.load() ? 1 : 0)};
        WritePacket(packet, sizeof packet);
        return true;
    }
    if (!mKicked)
        return false;
    mKicked = false;
    // The internal clock has no lock to ask for, so the indicator is switched on and false reports
    // that no packet was written.
    if (mInternalClock) {
        mUSBManager->USBSetPortPin(PIN_PLL_LOCKED, true);
        return false;
    }
    mReplyAwaited = true;
    const UBYTE packet[] = {0x00, 0x03, 0x0E};
    WritePacket(packet, sizeof packet);
    return true;
}

void cClockSourceSelectorDriver::USBReturn()
{
    // Only the status request sets this flag, so a return that follows a configuration packet is
    // not read as a lock state.
    if (!mReplyAwaited)
        return;
    mReplyAwaited = false;
    UBYTE status = 0;
    if (ReadReply(&status, 1) != 1)
        status = 0; // no answer: unlocked
    mPLLStatus = status;
    mUSBManager->USBSetPortPin(PIN_PLL_LOCKED, status == PLL_LOCKED);
}

cPLLStatusDriver::cPLLStatusDriver(cClockSourceSelectorDriver* driver)
    : cSwitchBaseDriver("PLL Locked", true)
    , mDriver(driver)
{
}

cPLLStatusDriver::~cPLLStatusDriver() = default;

UBYTE cPLLStatusDriver::ReadSwitch()
{
    return BoolToUBYTE(mDriver->GetPLLLocked());
}

void cPLLStatusDriver::WriteSwitch(UBYTE value)
{
    TRACE_ERR("PLL Locked should be read only");
    mValue = value;
}
