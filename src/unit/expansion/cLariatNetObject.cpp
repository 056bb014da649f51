/*
 * Publishes a link's stereo-link flags, device slot records and port states to other network
 * objects and answers requests to read, replace or reset the flags. The flags live in
 * battery-backed memory between two sentinels. Device and port changes are only marked when
 * reported; ActionTick later fetches the current state from the driver and sends it. Incoming
 * messages enter through EntrypointMessage, while UpdateNewObject sends a single receiver the
 * present value. Outgoing messages are built in the one shared mMessage, so each must be filled
 * and sent before the next is begun.
 */
#include "cLariatNetObject.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cLariatDeviceManager.h"
#include "cLariatDriverBase.h"
#include "cNonVolatileStorageManager.h"
#include "processing/ProcessingMessages.h"

#include <cstring>

cLariatNetObject::cLariatNetObject(const char* name, cLariatDriverBase* driver, cNonVolatileStorageManager& storage)
    : cNetObject(name, NUMBER_OF_PARAMETERS, true, false)
    , mDriver(driver)
{
    // Before C++20 a default-constructed std::atomic holds no defined value, and a stray true
    // would make ActionTick publish a slot that never changed.
    for (std::atomic<bool>& changed : mDeviceChanged)
        changed = false;
    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mStereoLinks = static_cast<UBYTE*>(storage.AllocateBBSRAM(NUMBER_OF_STEREO_LINKS));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // Wrong sentinels mean the memory holds no usable links, so they start as unlinked. They are
    // cleared before the sentinels are written, so that matching sentinels stand for initialised
    // data.
    if (!storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END, name)) {
        std::memset(mStereoLinks, 0, NUMBER_OF_STEREO_LINKS);
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mSentinelEnd = SENTINEL_END;
    }
}

cLariatNetObject::~cLariatNetObject()
{
    // Called here because virtual calls no longer reach this class once the base destructor runs.
    Unregister();
}

// Only marks the slot, so several changes before the next ActionTick merge into one message with
// the latest state.
void cLariatNetObject::LariatDeviceStatusChanged(UBYTE slot)
{
    if (slot < NUMBER_OF_SLOTS)
        mDeviceChanged[slot] = true;
}

void cLariatNetObject::LariatLocalStatusChanged()
{
    mLocalChanged = true;
}

// Stores the link without telling other objects, unlike the message path in EntrypointMessage,
// which passes the change on.
void cLariatNetObject::SetStereoLink(UWORD pair, bool linked)
{
    if (pair >= NUMBER_OF_STEREO_LINKS) {
        TRACE_ERR("ChannelPair = %d out-of-range", int(pair));
        return;
    }
    mStereoLinks[pair] = linked ? 1 : 0;
    mChangedSinceTracking = true;
}

bool cLariatNetObject::GetStereoLink(UWORD pair) const
{
    if (pair >= NUMBER_OF_STEREO_LINKS) {
        TRACE_ERR("ChannelPair = %d out-of-range", int(pair));
        return false;
    }
    return mStereoLinks[pair] != 0;
}

// The sentinels stay valid, so the cleared links also hold after a restart. Informing others and
// marking the change are left to ResetStatus.
void cLariatNetObject::ResetBatteryBackedMembers()
{
    std::memset(mStereoLinks, 0, NUMBER_OF_STEREO_LINKS);
}

// The pair indexes mStereoLinks unchecked, so callers must pass one below NUMBER_OF_STEREO_LINKS.
void cLariatNetObject::InformLink(UWORD pair)
{
    nProcessingMessages::InformUBYTE(*this, mMessage, UWORD(PARAMETER_STEREO_LINK + pair), mStereoLinks[pair]);
}

// The version byte comes first and link n follows at 1 + n, the same layout SetStatus reads back.
// The buffer needs 1 + NUMBER_OF_STEREO_LINKS bytes.
void cLariatNetObject::FillStatus(UBYTE* status) const
{
    status[0] = LARIAT_NET_OBJECT_VERSION1;
    for (int n = 0; n < NUMBER_OF_STEREO_LINKS; ++n)
        status[1 + n] = mStereoLinks[n] ? 1 : 0;
}

void cLariatNetObject::GetStatus(const cTBNetMessage& request)
{
    UBYTE status[STATUS_LENGTH];
    FillStatus(status);
    nProcessingMessages::Reply(*this, mMessage, request, status, STATUS_LENGTH);
}

void cLariatNetObject::SetStatus(const cTBNetMessage& message)
{
    // Length and version are checked before any link is written, so a rejected status changes
    // nothing.
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("%s: status of %d bytes ignored, %d needed", GetName(), int(message.GetLength()), STATUS_LENGTH);
        return;
    }
    if (message.GetDataBufferUBYTE(0) != LARIAT_NET_OBJECT_VERSION1) {
        TRACE_ERR("Mismatched version numbers");
        return;
    }
    for (int n = 0; n < NUMBER_OF_STEREO_LINKS; ++n) {
        // Reduced to 0 or 1 before comparing, so an incoming 5 equals a stored 1 and causes no
        // message.
        const UBYTE linked = message.GetDataBufferUBYTE(1 + n) ? 1 : 0;
        if (linked == mStereoLinks[n])
            continue;
        mStereoLinks[n] = linked;
        InformLink(UWORD(n));
    }
    mChangedSinceTracking = true;
}

void cLariatNetObject::ResetStatus()
{
    ResetBatteryBackedMembers();
    mChangedSinceTracking = true;
    // Informs about each link, including those that were already off.
    for (int n = 0; n < NUMBER_OF_STEREO_LINKS; ++n)
        InformLink(UWORD(n));
}

void cLariatNetObject::SetTrackingChanges(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, 1)) {
        TRACE_ERR("%s: tracking request ignored: no data", GetName());
        return;
    }
    // A request to start or stop tracking also clears the change mark, so only later changes
    // count.
    mTracking = message.GetDataBufferUBYTE(0) != 0;
    mChangedSinceTracking = false;
}

void cLariatNetObject::UpdateCurrentStore(const cTBNetMessage& request)
{
    // The full status goes out unless tracking is on and nothing has changed, in which case the
    // reply is a failure. The mark is not cleared here, so after a change each request gets the
    // full status until tracking is set again.
    if (!mTracking || mChangedSinceTracking)
        GetStatus(request);
    else
        nProcessingMessages::ReplyFail(*this, mMessage, request);
}

void cLariatNetObject::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    switch (method) {
    case M_ALL_SET_CURRENT_STORE:
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message); return;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE: ResetStatus(); return;
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE: UpdateCurrentStore(message); return;
    case M_CURRENT_STORE_TRACKING_CHANGES: SetTrackingChanges(message); return;
    default: break;
    }
    if (method >= PARAMETER_STEREO_LINK && method < PARAMETER_STEREO_LINK + NUMBER_OF_STEREO_LINKS) {
        if (!nProcessingMessages::HasLength(*this, message, 1))
            return;
        // The range test above keeps the index inside mStereoLinks, and the length test ensures
        // there is a byte to read.
        mStereoLinks[method - PARAMETER_STEREO_LINK] = message.GetDataBufferUBYTE(0) ? 1 : 0;
        mChangedSinceTracking = true;
        InformOtherObjects(message);
        return;
    }
    // Device status sent to this object is passed on as received; nothing is stored, since the
    // driver holds the slot details.
    if (method >= PARAMETER_DEVICE_STATUS && method < PARAMETER_DEVICE_STATUS + NUMBER_OF_SLOTS) {
        InformOtherObjects(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

// Fills bytes 0 to 30 of r. The MAC is written most significant byte first, so 0x0102030405060708
// puts 0x01 in r[1] and 0x08 in r[8].
void cLariatNetObject::BuildDeviceStatusMessage(UBYTE slot, const sDiscoveredSnakeDevice& d, UBYTE* r)
{
    const ULONG high = ULONG(d.mMAC >> 32);
    const ULONG low = ULONG(d.mMAC);
    r[0] = slot;
    r[1] = UBYTE(high >> 24);
    r[2] = UBYTE(high >> 16);
    r[3] = UBYTE(high >> 8);
    r[4] = UBYTE(high);
    r[5] = UBYTE(low >> 24);
    r[6] = UBYTE(low >> 16);
    r[7] = UBYTE(low >> 8);
    r[8] = UBYTE(low);
    r[9] = d.mState == SLOT_PRESENT ? 1 : 0;
    // A slot without product data reports 0xFF as its board.
    r[10] = d.mProduct ? d.mProduct->mBoardId : 0xFF;
    r[11] = d.mId;
    r[12] = d.mPort;
    r[13] = d.mSlotMark;
    r[14] = UBYTE(d.mUpdateState);
    r[15] = d.mLocked ? 1 : 0;
    r[16] = d.mPSU1Good ? 1 : 0;
    r[17] = d.mPSU2Good ? 1 : 0;
    // Fills two groups in one pass: link states in bytes 18-21 and card types in bytes 22-25.
    for (int i = 0; i < 4; ++i) {
        r[18 + i] = d.mLinks[i] ? 1 : 0;
        r[22 + i] = d.mCardTypes[i];
    }
    r[26] = d.mThruMode ? 1 : 0;
    r[27] = d.mMEActive ? 1 : 0;
    r[28] = d.mFirstInput;
    r[29] = d.mFirstOutput;
    r[30] = UBYTE(d.GetProductType());
}

void cLariatNetObject::BuildLocalStatusMessage(UBYTE* status) const
{
    // Without a driver each port reads as down, and IsLinkUp answers false for numbers past its
    // last port.
    for (int n = 0; n < LOCAL_STATUS_LENGTH; ++n)
        status[n] = mDriver && mDriver->IsLinkUp(UBYTE(n)) ? 1 : 0;
}

void cLariatNetObject::ActionTick()
{
    for (int slot = 0; slot < NUMBER_OF_SLOTS; ++slot) {
        // The mark is cleared before the details are read. A change that arrives meanwhile sets it
        // again and is sent on the next tick; clearing it afterwards would lose that change.
        if (!mDeviceChanged[slot].exchange(false))
            continue;
        const sDiscoveredSnakeDevice device =
            mDriver ? mDriver->GetDeviceDetails(UBYTE(slot)) : sDiscoveredSnakeDevice();
        // The driver sees the record before it goes out to other objects.
        if (mDriver)
            mDriver->NewDeviceStatus(device);
        mMessage.SetLength(DEVICE_RECORD_LENGTH);
        BuildDeviceStatusMessage(UBYTE(slot), device, mMessage.GetDataBuffer());
        mMessage.mConnectionId = INVALID_CONNECTION;
        mMessage.mDestination = INVALID_HANDLE;
        mMessage.mSource = mHandle;
        mMessage.mMethod = UWORD(PARAMETER_DEVICE_STATUS + slot);
        InformOtherObjects(mMessage);
        // "Update complete" is published once; the slot then returns to 0.
        if (device.mUpdateState == UPDATE_COMPLETE && mDriver)
            mDriver->UpdateCompleteStateSent(UBYTE(slot));
    }
    if (mLocalChanged.exchange(false)) {
        mMessage.SetLength(LOCAL_STATUS_LENGTH);
        BuildLocalStatusMessage(mMessage.GetDataBuffer());
        mMessage.mConnectionId = INVALID_CONNECTION;
        mMessage.mDestination = INVALID_HANDLE;
        mMessage.mSource = mHandle;
        mMessage.mMethod = PARAMETER_LOCAL_STATUS;
        InformOtherObjects(mMessage);
    }
}

void cLariatNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                       UWORD sourceMethod)
{
    if (sourceMethod >= PARAMETER_STEREO_LINK && sourceMethod < PARAMETER_STEREO_LINK + NUMBER_OF_STEREO_LINKS) {
        nProcessingMessages::SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod,
                                       mStereoLinks[sourceMethod - PARAMETER_STEREO_LINK] ? 1 : 0);
        return;
    }
    if (sourceMethod == PARAMETER_LOCAL_STATUS) {
        mMessage.SetLength(LOCAL_STATUS_LENGTH);
        BuildLocalStatusMessage(mMessage.GetDataBuffer());
    } else if (sourceMethod >= PARAMETER_DEVICE_STATUS && sourceMethod < PARAMETER_DEVICE_STATUS + NUMBER_OF_SLOTS) {
        // The range test above makes the subtraction give a valid slot: PARAMETER_DEVICE_STATUS +
        // 2 selects slot 2.
        const UBYTE slot = UBYTE(sourceMethod - PARAMETER_DEVICE_STATUS);
        mMessage.SetLength(DEVICE_RECORD_LENGTH);
        BuildDeviceStatusMessage(slot, mDriver ? mDriver->GetDeviceDetails(slot) : sDiscoveredSnakeDevice(),
                                 mMessage.GetDataBuffer());
    } else {
        // The base class handles other methods itself. Returning here keeps the old contents of
        // mMessage from being sent below.
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // Goes to the one object that asked, under the method number it chose, rather than through
    // InformOtherObjects.
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}
