/*
 * Holds the MADI card's settings in place in non-volatile storage and keeps the driver and
 * connected objects in step with them. The constructor restores or defaults the block and pushes
 * it to the driver; afterwards changes arrive through EntrypointMessage, as single parameters or
 * as a whole status blob, and end in the same storage bytes. FillConfig and TakeConfig share one
 * byte layout for the blob and the configuration message, so they must change together. Outgoing
 * messages reuse one buffer, mMessage, which has to be refilled for each send.
 */
#include "cPortBPlusMADIMk2Status.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"
#include "cPortBPlusMADIMk2Driver.h"
#include "processing/ProcessingMessages.h"

#include <cstring>

namespace
{
// Offsets in the configuration message.
constexpr int CONFIG_REDUNDANCY = 0;
constexpr int CONFIG_PAIR_SETTINGS = 4;
constexpr int CONFIG_LINK_SETTINGS = 8;
// Link 7's five bytes start at 16 + 5 x 7 = 51 and end at 55, the last byte of the 56-byte
// message.
constexpr int CONFIG_RX = 16;
constexpr int RX_BYTES = 5;
// The status blob is the version and the sync link before the same bytes.
constexpr int STATUS_CONFIG = 2;
constexpr UBYTE DEFAULT_PAIR_SETTINGS[4] = {0, 0, 2, 2};
constexpr UBYTE DEFAULT_LINK_SETTINGS[8] = {0, 0, 2, 2, 0, 0, 2, 2};
} // namespace

cPortBPlusMADIMk2Status::cPortBPlusMADIMk2Status(cNonVolatileStorageManager& storage, const char* name,
                                                 cPortBPlusMADIMk2Driver* driver)
    : cNetObject(name, 3, true, false)
    , mDriver(driver)
{
    // The pointers lead straight into storage, so an assignment through them is already the save.
    // The order of these calls is the stored layout: swapping two would make a block from an
    // earlier run read back under the wrong fields.
    mSentinelBeginning = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mSyncLink = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mRedundant = static_cast<UBYTE*>(storage.AllocateBBSRAM(NUMBER_OF_PAIRS));
    mRxConfigs = static_cast<sStoredRxConfig*>(storage.AllocateBBSRAM(NUMBER_OF_LINKS * sizeof(sStoredRxConfig)));
    mPairSettings = static_cast<UBYTE*>(storage.AllocateBBSRAM(NUMBER_OF_PAIRS));
    mLinkSettings = static_cast<UBYTE*>(storage.AllocateBBSRAM(NUMBER_OF_LINKS));
    mSentinelEnd = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mBlockWasValid = storage.AreSentinelsCorrect(mSentinelBeginning, SENTINEL_BEGINNING, mSentinelEnd, SENTINEL_END,
                                                 name);
    // The defaults go in before the sentinels, so the block is marked valid only once its contents
    // are.
    if (!mBlockWasValid) {
        LoadDefaults();
        *mSentinelBeginning = SENTINEL_BEGINNING;
        *mSentinelEnd = SENTINEL_END;
    }
    // Runs for restored and default settings alike, so the driver doesn't wait for a message to
    // learn them.
    HandToDriver();
}

cPortBPlusMADIMk2Status::~cPortBPlusMADIMk2Status()
{
    Unregister();
}

void cPortBPlusMADIMk2Status::LoadDefaults()
{
    *mSyncLink = 0;
    for (int p = 0; p < NUMBER_OF_PAIRS; ++p) {
        mRedundant[p] = 1;
        mPairSettings[p] = DEFAULT_PAIR_SETTINGS[p];
    }
    std::memset(static_cast<void*>(mRxConfigs), 0, NUMBER_OF_LINKS * sizeof(sStoredRxConfig));
    std::memcpy(mLinkSettings, DEFAULT_LINK_SETTINGS, NUMBER_OF_LINKS);
}

// Storage keeps the flags as bytes, and anything other than 0 counts as set. The link isn't
// range-checked, so callers pass 0 to 7.
sMADIRxConfig cPortBPlusMADIMk2Status::RxConfig(int link) const
{
    sMADIRxConfig config;
    for (int i = 0; i < sMADIRxConfig::NUMBER_OF_FLAGS; ++i)
        config.mFlags[i] = mRxConfigs[link].mFlags[i] != 0;
    config.mValue = mRxConfigs[link].mValue;
    return config;
}

void cPortBPlusMADIMk2Status::HandToDriver()
{
    if (!mDriver)
        return;
    mDriver->SetSyncSourceLinkNumber(*mSyncLink);
    for (int p = 0; p < NUMBER_OF_PAIRS; ++p)
        mDriver->SetEnableRedundant(UBYTE(p), mRedundant[p] != 0);
    for (int link = 0; link < NUMBER_OF_LINKS; ++link)
        mDriver->SetMADIRxConfig(UBYTE(link), RxConfig(link));
}

void cPortBPlusMADIMk2Status::FillConfig(UBYTE* config) const
{
    for (int p = 0; p < NUMBER_OF_PAIRS; ++p) {
        config[CONFIG_REDUNDANCY + p] = mRedundant[p] ? 1 : 0;
        config[CONFIG_PAIR_SETTINGS + p] = mPairSettings[p];
    }
    std::memcpy(config + CONFIG_LINK_SETTINGS, mLinkSettings, NUMBER_OF_LINKS);
    for (int link = 0; link < NUMBER_OF_LINKS; ++link) {
        UBYTE* rx = config + CONFIG_RX + RX_BYTES * link;
        for (int i = 0; i < 4; ++i)
            rx[i] = mRxConfigs[link].mFlags[i] ? 1 : 0;
        // Only the low byte of the 32-bit value travels: 0x0102 would go out as 0x02. TakeConfig
        // stores values taken from a single byte, so those make the round trip unchanged.
        rx[4] = UBYTE(mRxConfigs[link].mValue);
    }
}

// Reads 56 bytes without a length check, so each path here makes sure of them first: SetStatus by
// its 58-byte minimum less the two leading bytes, EntrypointMessage by an exact comparison.
void cPortBPlusMADIMk2Status::TakeConfig(const UBYTE* config)
{
    for (int p = 0; p < NUMBER_OF_PAIRS; ++p) {
        mRedundant[p] = config[CONFIG_REDUNDANCY + p] ? 1 : 0;
        mPairSettings[p] = config[CONFIG_PAIR_SETTINGS + p];
        if (mDriver)
            mDriver->SetEnableRedundant(UBYTE(p), mRedundant[p] != 0);
    }
    std::memcpy(mLinkSettings, config + CONFIG_LINK_SETTINGS, NUMBER_OF_LINKS);
    for (int link = 0; link < NUMBER_OF_LINKS; ++link) {
        const UBYTE* rx = config + CONFIG_RX + RX_BYTES * link;
        for (int i = 0; i < 4; ++i)
            mRxConfigs[link].mFlags[i] = rx[i] ? 1 : 0;
        mRxConfigs[link].mValue = rx[4];
        // Comes after the flags and the value are stored, because RxConfig builds the driver's
        // copy from storage and not from the message.
        if (mDriver)
            mDriver->SetMADIRxConfig(UBYTE(link), RxConfig(link));
    }
    // Set even when the new bytes equal the old ones; nothing is compared.
    mChangedSinceTracking = true;
}

void cPortBPlusMADIMk2Status::FillStatus(UBYTE* status) const
{
    status[0] = PORTBPLUS_MADI_MK2_STATUS_VERSION1;
    status[1] = *mSyncLink;
    FillConfig(status + STATUS_CONFIG);
}

// Leaves connection, destination and source to the caller: SetStatus fills them for a broadcast,
// UpdateNewObject for a single receiver.
void cPortBPlusMADIMk2Status::PackConfigMessage(cTBNetMessage& message) const
{
    message.SetLength(ConfigMessageLength);
    message.mMethod = PARAMETER_CONFIG;
    FillConfig(message.GetDataBuffer());
}

void cPortBPlusMADIMk2Status::GetStatus(const cTBNetMessage& request)
{
    UBYTE status[STATUS_LENGTH];
    FillStatus(status);
    nProcessingMessages::Reply(*this, mMessage, request, status, STATUS_LENGTH);
}

void cPortBPlusMADIMk2Status::SetStatus(const cTBNetMessage& message)
{
    const int length = message.GetLength();
    // A short blob is dropped, but a longer one is only traced: 57 bytes change nothing, while 60
    // are applied from their first 58.
    if (length != STATUS_LENGTH) {
        TRACE_ERR("Problem with message length");
        // Nothing past a short blob's end is read.
        if (length < STATUS_LENGTH)
            return;
    }
    const UBYTE* status = message.GetDataBuffer();
    if (status[0] != PORTBPLUS_MADI_MK2_STATUS_VERSION1) {
        TRACE_ERR("Mismatched version numbers");
        return;
    }
    *mSyncLink = status[1];
    if (mDriver)
        mDriver->SetSyncSourceLinkNumber(*mSyncLink);
    // The sync link has its own message because the configuration message doesn't carry it.
    nProcessingMessages::InformUBYTE(*this, mMessage, PARAMETER_SYNC_LINK, *mSyncLink);
    TakeConfig(status + STATUS_CONFIG);
    // Packed again from storage, so listeners get the flags as kept: a flag that arrived as 7 goes
    // out as 1.
    PackConfigMessage(mMessage);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    InformOtherObjects(mMessage);
}

void cPortBPlusMADIMk2Status::UnPackConfigMessage(const cTBNetMessage& message)
{
    TakeConfig(message.GetDataBuffer());
}

void cPortBPlusMADIMk2Status::SetTrackingChanges(const cTBNetMessage& message)
{
    if (!nProcessingMessages::HasLength(*this, message, 1))
        return;
    // Turning tracking on and turning it off both clear the mark, so changes count from this
    // message on.
    mTracking = message.GetDataBufferUBYTE(0) != 0;
    mChangedSinceTracking = false;
}

void cPortBPlusMADIMk2Status::UpdateCurrentStore(const cTBNetMessage& request)
{
    // Fails only while tracking with nothing changed; without tracking the full blob goes out each
    // time. Sending it doesn't clear the mark, so later requests get the blob too until the next
    // tracking message.
    if (mTracking && !mChangedSinceTracking)
        nProcessingMessages::ReplyFail(*this, mMessage, request);
    else
        GetStatus(request);
}

void cPortBPlusMADIMk2Status::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    // Applies even while recall-safe; only the next method looks at that flag.
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message);
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mRecallSafe)
            SetStatus(message);
        return;
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(message);
        return;
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE:
        UpdateCurrentStore(message);
        return;
    case M_CURRENT_STORE_TRACKING_CHANGES:
        SetTrackingChanges(message);
        return;
    case PARAMETER_SYNC_LINK:
        if (!nProcessingMessages::HasLength(*this, message, 1))
            return;
        *mSyncLink = message.GetDataBufferUBYTE(0);
        if (mDriver)
            mDriver->SetSyncSourceLinkNumber(*mSyncLink);
        mChangedSinceTracking = true;
        InformOtherObjects(message);
        return;
    // Passed on as received; nothing in it is stored.
    case PARAMETER_REPORT:
        InformOtherObjects(message);
        return;
    case PARAMETER_CONFIG:
        // Stricter than SetStatus: a longer message is refused too.
        if (message.GetLength() != ConfigMessageLength) {
            TRACE_ERR("Problem with message length: configuration of %d bytes refused, %d expected",
                      int(message.GetLength()), ConfigMessageLength);
            return;
        }
        UnPackConfigMessage(message);
        InformOtherObjects(message);
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

void cPortBPlusMADIMk2Status::SendReport()
{
    mMessage.SetLength(REPORT_LENGTH);
    UBYTE* report = mMessage.GetDataBuffer();
    report[0] = 1;
    // Without a driver the entries come from a default sMADIStatus, so the report keeps its length
    // and rhythm.
    for (int link = 0; link < NUMBER_OF_LINKS; ++link) {
        // Asking for link 0 also asks the driver for the next exchange.
        const sMADIStatus status = mDriver ? mDriver->GetMADIStatus(UBYTE(link)) : sMADIStatus();
        // Twelve bytes per link follow the leading one: link 7 starts at 1 + 12 x 7 = 85 and its
        // last flag lands at 96, the end of the 97-byte report.
        UBYTE* entry = report + 1 + 12 * link;
        entry[0] = status.mNumber;
        for (int i = 0; i < sMADIStatus::NUMBER_OF_FLAGS; ++i)
            entry[1 + i] = status.mFlags[i] ? 1 : 0;
    }
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = PARAMETER_REPORT;
    InformOtherObjects(mMessage);
}

void cPortBPlusMADIMk2Status::ActionTick()
{
    // Ticks 1 to 49 return here; the 50th resets the count and sends.
    if (++mTickCount < MADIMK2_STATUS_ACTION_TICK_DIVIDER)
        return;
    mTickCount = 0;
    SendReport();
}

void cPortBPlusMADIMk2Status::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                              UWORD sourceMethod)
{
    if (sourceMethod == PARAMETER_CONFIG) {
        PackConfigMessage(mMessage);
        mMessage.mConnectionId = connectionId;
        mMessage.mDestination = handle;
        mMessage.mSource = mHandle;
        // Replaces the PARAMETER_CONFIG that PackConfigMessage put in, so it must follow that
        // call.
        mMessage.mMethod = destinationMethod;
        SyscallSendMessage(mMessage);
        return;
    }
    if (sourceMethod == PARAMETER_SYNC_LINK) {
        nProcessingMessages::SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, *mSyncLink);
        return;
    }
    // PARAMETER_REPORT ends here as well, so a newly connected object gets its first link status
    // with the next periodic report.
    TRACE_ERR("No matching method at this level.");
}
