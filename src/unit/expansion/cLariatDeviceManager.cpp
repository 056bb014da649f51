#include "cLariatDeviceManager.h"

#include "TBNetTrace.h"
#include "cLariatDriverBase.h"

#include <cstring>

namespace
{
// Ticks from start to now on a counter that wraps from 0x7FFFFFFF to 0.
SLONG TicksSince(SLONG start, SLONG now)
{
    return now >= start ? now - start : (0x7FFFFFFF - start) + now + 1;
}

// Broadcast requests that one reply settles; other broadcasts stay to
// collect replies until they time out.
bool BroadcastSettledByOneReply(UBYTE command)
{
    switch (command) {
    case LARIAT_ASSIGN_ID:
    case LARIAT_GET_DEVICE_STATUS:
    case LARIAT_MIC_PRE_SETTINGS:
    case LARIAT_SET_SRC_BYPASS:
    case LARIAT_SET_DIGITAL_OUTPUT_RATE:
    case LARIAT_CONFIGURE_LINE_OUT:
    case LARIAT_DELUXE_MIC_PRE_SETTINGS: return true;
    default: return false;
    }
}

// Copies at most length characters of text (stopping at its end) and pads
// with zeros.
void CopyText(UBYTE* to, const char* text, size_t length)
{
    std::memset(to, 0, length);
    for (size_t i = 0; text && i < length && text[i]; ++i)
        to[i] = UBYTE(text[i]);
}
} // namespace

const char* GetCommandString(UBYTE command)
{
    static const char* const names[LARIAT_NUMBER_OF_COMMANDS] = {
        "Reserved, No Command", "Soft Reset", "Discovery", "Assign ID", "Unused", "Enter Update Mode",
        "Update Data", "Set Device Config", "Get Device Status", "Mic Pre Settings", "Channel Names",
        "Remote MIIM Command", "Discovery Reply", "Assign ID Reply", "Confirmation Message", "MIIM Reply",
        "Device Poke", "Device Status Message", "Channel Names Checksum", "Set MAC Address", "Set SRC Bypass",
        "Set Digital Output rate", "Configure Line Out", "Deluxe Mic Pre Settings", "Read Reg Request",
        "Read Reg Data", "RB Hub Status Message", "LCD Data", "LCD Brightness", "Get SB Status", "Write reg",
        "Gain share message1", "Gain share message2", "Has mic pre", "Pad share message1", "Pad share message2",
        "PP share message1", "PP share message2", "Set IO Card type"};
    return command < LARIAT_NUMBER_OF_COMMANDS ? names[command] : "Invalid Command";
}

const char* GetDisconnectReasonString(UBYTE reason)
{
    static const char* const names[] = {"Lost link",        "Lost redundant link",    "Cascaded device",
                                        "Timed out",        "Soft reset",             "Update complete",
                                        "Redundant mode enabled", "Lost RB Hub",     "Lost link on RB Hub",
                                        "Update timed out", "Lost link to RB Hub",    "Assign ID message timed out"};
    return reason < sizeof(names) / sizeof(names[0]) ? names[reason] : "Unknown reason";
}

cLariatDeviceManager::cLariatDeviceManager() = default;

cLariatDeviceManager::~cLariatDeviceManager() = default;

void cLariatDeviceManager::SetParent(cLariatDriverBase* parent)
{
    mParent = parent;
    if (mParent) {
        mRedundant = mParent->IsRedundantLinkMode();
        mNamesEnabled = mParent->IsNameSendingEnabled();
        mGigabit = mParent->IsGigabitLinkMode();
    }
}

UBYTE cLariatDeviceManager::NextMessageID()
{
    std::lock_guard<std::recursive_mutex> lock(mQueueMutex);
    const UBYTE id = mSequence;
    mSequence = mSequence >= 254 ? 0 : UBYTE(mSequence + 1);
    return id;
}

sLariatMessage cLariatDeviceManager::NewMessage(UBYTE destination, UBYTE command, UBYTE count, bool expectsReply,
                                                UBYTE maxRetries)
{
    sLariatMessage m;
    m.mBytes[0] = count;
    m.mBytes[1] = destination;
    m.mBytes[2] = NextMessageID();
    m.mBytes[3] = command;
    m.mLength = UBYTE(count + 1);
    m.mExpectsReply = expectsReply ? 1 : 0;
    m.mMaxRetries = maxRetries;
    return m;
}

void cLariatDeviceManager::AddMessageToQueue(sLariatMessage message, bool retry)
{
    std::lock_guard<std::recursive_mutex> lock(mQueueMutex);
    if (mLariatMessageQueue.size() >= MAX_QUEUED) {
        TRACE_ERR("mLariatMessageQueue is full with %d elements.", int(MAX_QUEUED));
        return;
    }
    if (message.Sequence() == POLL_SEQUENCE) {
        message.mReplyTimeout -= 20;
        mLariatMessageQueue.push_back(message);
        return;
    }
    if (retry) {
        mHoldOffStart = mTickCount;
        mHoldOff = true;
    }
    // Spreads the time-outs of messages sent together: -20 .. +60 ms.
    message.mReplyTimeout += SLONG(message.Sequence() % 5) * 20 - 20;
    if (message.mMaxRetries != 0 && message.mRetries == message.mMaxRetries)
        mLariatMessageQueue.push_front(message);
    else
        mLariatMessageQueue.push_back(message);
}

void cLariatDeviceManager::AddOrReplaceCardMessage(const sLariatMessage& message)
{
    std::lock_guard<std::recursive_mutex> listLock(mListMutex);
    {
        std::lock_guard<std::recursive_mutex> queueLock(mQueueMutex);
        bool replaced = false;
        for (sLariatMessage& queued : mLariatMessageQueue) {
            if (queued.Destination() != message.Destination() || queued.Command() != message.Command() ||
                queued.mBytes[4] != message.mBytes[4])
                continue;
            const UBYTE sequence = queued.Sequence();
            std::memcpy(queued.mBytes, message.mBytes, sizeof queued.mBytes);
            queued.mBytes[2] = sequence;
            queued.mLength = message.mLength;
            queued.mExpectsReply = message.mExpectsReply;
            queued.mMaxRetries = message.mMaxRetries;
            replaced = true;
        }
        if (replaced) {
            // The new message's number was never used.
            mSequence = mSequence == 0 ? 254 : UBYTE(mSequence - 1);
            return;
        }
    }
    // An older request of the same kind still waiting is not sent again.
    for (sLariatMessage& awaiting : mLariatMessagesAwaitingReply)
        if (awaiting.Command() == message.Command() && awaiting.Destination() == message.Destination() &&
            awaiting.mBytes[4] == message.mBytes[4])
            awaiting.mMaxRetries = 0;
    AddMessageToQueue(message, false);
}

bool cLariatDeviceManager::EndTransaction(bool made)
{
    if (made)
        ++mTransactionCount;
    else
        mTransactionCount = 0;
    return made;
}

void cLariatDeviceManager::AgeAwaitingReplies()
{
    std::lock_guard<std::recursive_mutex> lock(mListMutex);
    for (auto it = mLariatMessagesAwaitingReply.begin(); it != mLariatMessagesAwaitingReply.end();) {
        sLariatMessage& m = *it;
        if (m.mElapsed < m.mReplyTimeout) {
            m.mElapsed += TICK_MS;
            ++it;
            continue;
        }
        if (m.mRetries < m.mMaxRetries) {
            ++m.mRetries;
            AddMessageToQueue(m, true);
            it = mLariatMessagesAwaitingReply.erase(it);
            continue;
        }
        const sLariatMessage expired = m;
        it = mLariatMessagesAwaitingReply.erase(it);
        if (expired.Command() == LARIAT_ASSIGN_ID) {
            // The device never confirmed its id: reset it and free its slot.
            const UBYTE id = expired.mBytes[10];
            AddDeviceResetMessage(id);
            DisconnectDevice(id, DISCONNECT_ASSIGN_ID_TIMED_OUT);
        }
    }
}

bool cLariatDeviceManager::SetupUSBMessageIfRequired(bool tick)
{
    if (tick) {
        mTickCount = mTickCount == 0x7FFFFFFF ? 0 : mTickCount + 1;
        if (!mHoldOff)
            AgeAwaitingReplies();
        if (++mDiscoveryTick >= DISCOVERY_TICKS) {
            mDiscoveryTick = 0;
            DiscoveryCycle();
        }
        LinkSupervision();
        if (++mStatusTick >= STATUS_TICKS) {
            mStatusTick = 0;
            StatusPoll();
        }
        if (mNamesEnabled)
            SendMENames();
        if (++mPollTick >= mPollInterval) {
            mPollTick = 0;
            AddPollForReceivedMessage();
        }
    }

    if (mTransactionCount >= MAX_TRANSACTIONS_PER_RUN)
        return EndTransaction(false);
    if (!mParent)
        return EndTransaction(false);

    if (mFlushReceiver) {
        // Two bytes empty the receiver; the return is read as a receive
        // count again.
        mFlushReceiver = false;
        mPendingReceiveCount = 0;
        mNextReturnIsMessage = false;
        mParent->ReadLariatMessage(1);
        return EndTransaction(true);
    }
    if (mPendingReceiveCount) {
        mNextReturnIsMessage = true;
        const UBYTE count = mPendingReceiveCount;
        mPendingReceiveCount = 0;
        mParent->ReadLariatMessage(count);
        return EndTransaction(true);
    }
    if (mHoldOff) {
        if (TicksSince(mHoldOffStart, mTickCount) >= HOLD_OFF_TICKS)
            mHoldOff = false;
        return EndTransaction(false);
    }

    sLariatMessage message;
    {
        std::lock_guard<std::recursive_mutex> lock(mQueueMutex);
        if (mLariatMessageQueue.empty())
            return EndTransaction(false);
        message = mLariatMessageQueue.front();
        mLariatMessageQueue.pop_front();
    }
    if (message.Sequence() == POLL_SEQUENCE && message.Command() == LARIAT_POLL_ENTRY) {
        mParent->CheckForNewMessage();
        return EndTransaction(true);
    }
    mParent->SendLariatMessage(message);
    if (message.mExpectsReply) {
        message.mElapsed = 0;
        std::lock_guard<std::recursive_mutex> lock(mListMutex);
        if (mLariatMessagesAwaitingReply.size() >= MAX_AWAITING_REPLY)
            TRACE_ERR("mLariatMessagesAwaitingReply is full with %d elements.", int(MAX_AWAITING_REPLY));
        else
            mLariatMessagesAwaitingReply.push_back(message);
    }
    return EndTransaction(true);
}

void cLariatDeviceManager::ProcessLariatReturnBytes(const UBYTE* bytes, UBYTE count)
{
    if (!bytes)
        return;
    if (!mNextReturnIsMessage) {
        // The answer to a receive-count read: the count is its fourth byte.
        if (count < 4) {
            TRACE_ERR("Receive count return of %d bytes ignored", int(count));
            return;
        }
        const UBYTE receiveCount = bytes[3];
        if (receiveCount == FLUSH_RECEIVER || receiveCount > MAX_RECEIVE_COUNT) {
            if (receiveCount != FLUSH_RECEIVER)
                TRACE_ERR("Receive count %d is longer than a message: receiver flushed", int(receiveCount));
            mFlushReceiver = true;
            mPendingReceiveCount = 0;
        } else {
            mPendingReceiveCount = receiveCount;
        }
        return;
    }

    mNextReturnIsMessage = false;
    // Four bytes of command echo, then the message.
    if (count < 5) {
        TRACE_ERR("Message return of %d bytes holds no message", int(count));
        return;
    }
    sLariatMessage received;
    size_t length = size_t(count) - 4;
    if (length > size_t(sLariatMessage::SIZE))
        length = sLariatMessage::SIZE;
    std::memcpy(received.mBytes, bytes + 4, length);
    received.mLength = UBYTE(length);
    mReceived = received;

    const UBYTE sequence = received.mBytes[2];
    const UBYTE command = received.mBytes[3];
    const UBYTE sender = received.mBytes[4];
    for (sDiscoveredSnakeDevice& device : mDevices)
        if (device.IsOccupied() && device.mId == sender)
            device.mAge = 0;

    bool matched = false;
    sLariatMessage request;
    if (command == LARIAT_CONFIRMATION || command == LARIAT_DEVICE_STATUS || command == LARIAT_RB_HUB_STATUS ||
        command == LARIAT_GET_SB_STATUS) {
        std::lock_guard<std::recursive_mutex> lock(mListMutex);
        for (auto it = mLariatMessagesAwaitingReply.begin(); it != mLariatMessagesAwaitingReply.end();) {
            if (it->Sequence() != sequence) {
                ++it;
                continue;
            }
            matched = true;
            request = *it;
            if (it->Destination() != BROADCAST || BroadcastSettledByOneReply(it->Command()))
                it = mLariatMessagesAwaitingReply.erase(it);
            else
                ++it;
        }
    }

    switch (command) {
    case LARIAT_CONFIRMATION:
        if (matched)
            ProcessConfirmation(request);
        break;
    case LARIAT_DEVICE_STATUS:
        if (matched)
            ProcessDeviceStatus();
        break;
    case LARIAT_RB_HUB_STATUS:
        if (matched)
            ProcessRBHubStatus();
        break;
    case LARIAT_GET_SB_STATUS:
        if (matched)
            ProcessSBStatus();
        break;
    case LARIAT_DISCOVERY: ProcessDiscoveryCommand(); break;
    case LARIAT_DISCOVERY_REPLY: ProcessDiscoveryReply(); break;
    default: break;
    }
}

// Builders ------------------------------------------------------------------

void cLariatDeviceManager::AddDiscoveryMessage()
{
    sLariatMessage m = NewMessage(BROADCAST, LARIAT_DISCOVERY, 15, true, 0);
    std::memcpy(m.mBytes + 4, "Discover", 8);
    std::memcpy(m.mBytes + 12, "yV2", 3);
    m.mBytes[15] = 0;
    AddMessageToQueue(m, false);
}

void cLariatDeviceManager::AddDevicePokeMessage()
{
    AddMessageToQueue(NewMessage(BROADCAST, LARIAT_DEVICE_POKE, 3, true, 0), false);
}

void cLariatDeviceManager::AddDeviceResetMessage(UBYTE id)
{
    // The one payload byte has no meaning to the device.
    AddMessageToQueue(NewMessage(id, LARIAT_SOFT_RESET, 4, true, 0), false);
}

void cLariatDeviceManager::AddGetDeviceStatusMessage(UBYTE id)
{
    AddOrReplaceCardMessage(NewMessage(id, LARIAT_GET_DEVICE_STATUS, 3, true, 2));
}

void cLariatDeviceManager::AddSetMACMessage(uint64_t mac)
{
    sLariatMessage m = NewMessage(BROADCAST, LARIAT_SET_MAC_ADDRESS, 14, false, 7);
    const UBYTE prefix[] = {0x00, 0x02, 0x07, 0xF0, 0x00};
    std::memcpy(m.mBytes + 4, prefix, sizeof prefix);
    // Least significant byte first.
    for (int i = 0; i < 6; ++i)
        m.mBytes[9 + i] = UBYTE(mac >> (8 * i));
    AddMessageToQueue(m, false);
}

void cLariatDeviceManager::AddAssignIDMessage(const UBYTE (&mac)[6], UBYTE id)
{
    sLariatMessage m = NewMessage(BROADCAST, LARIAT_ASSIGN_ID, 10, true, 2);
    std::memcpy(m.mBytes + 4, mac, 6);
    m.mBytes[10] = id;
    AddMessageToQueue(m, false);
}

void cLariatDeviceManager::AddChannelNameAndStereoMessage(UBYTE channel, const char* name, bool stereo,
                                                          UBYTE first, UBYTE second)
{
    sLariatMessage m = NewMessage(BROADCAST, LARIAT_CHANNEL_NAMES, 15, false, 0);
    m.mBytes[4] = channel;
    CopyText(m.mBytes + 5, name, 7);
    m.mBytes[12] = 0;
    m.mBytes[13] = stereo ? 1 : 0;
    m.mBytes[14] = first;
    m.mBytes[15] = second;
    AddMessageToQueue(m, false);
}

void cLariatDeviceManager::AddLCDDataMessage(UBYTE id, bool flag, UBYTE value, const char* first,
                                             const char* second, UBYTE third, UBYTE fourth)
{
    sLariatMessage m = NewMessage(id, LARIAT_LCD_DATA, 23, true, 7);
    m.mBytes[4] = flag ? 1 : 0;
    m.mBytes[5] = value;
    CopyText(m.mBytes + 6, first, 8);
    CopyText(m.mBytes + 14, second, 8);
    m.mBytes[22] = third;
    m.mBytes[23] = fourth;
    AddMessageToQueue(m, false);
}

void cLariatDeviceManager::AddPollForReceivedMessage()
{
    sLariatMessage m;
    m.mBytes[0] = 0;
    m.mBytes[2] = POLL_SEQUENCE;
    m.mBytes[3] = LARIAT_POLL_ENTRY;
    m.mLength = 1;
    m.mExpectsReply = 0;
    AddMessageToQueue(m, false);
}

sLariatMessage cLariatDeviceManager::CreateReadMessage() const
{
    sLariatMessage m;
    m.mBytes[0] = UBYTE(mPendingReceiveCount | 0x80);
    m.mLength = UBYTE(mPendingReceiveCount + 1);
    return m;
}

// Device slots --------------------------------------------------------------

sDiscoveredSnakeDevice cLariatDeviceManager::GetDeviceDetails(UBYTE id) const
{
    return id < NUMBER_OF_SLOTS ? mDevices[id] : sDiscoveredSnakeDevice();
}

bool cLariatDeviceManager::GetDevicePresent(UBYTE id) const
{
    return id < NUMBER_OF_SLOTS && mDevices[id].mState == SLOT_PRESENT;
}

bool cLariatDeviceManager::AreAnyDevicesPresent() const
{
    for (const sDiscoveredSnakeDevice& device : mDevices)
        if (device.mState == SLOT_PRESENT)
            return true;
    return false;
}

bool cLariatDeviceManager::IsSB4816Present() const
{
    for (int slot = 8; slot <= 9; ++slot)
        if (mDevices[slot].IsOccupied() && mDevices[slot].GetProductType() == PRODUCT_SB4816)
            return true;
    return false;
}

const sDiscoveredSnakeDevice* cLariatDeviceManager::GetDeviceForInputPortNumber(UBYTE port) const
{
    for (const sDiscoveredSnakeDevice& device : mDevices)
        if (device.IsOccupied() && device.mProduct && port >= device.mFirstInput &&
            int(port) < int(device.mFirstInput) + int(device.mProduct->mInputs))
            return &device;
    return nullptr;
}

const sDiscoveredSnakeDevice* cLariatDeviceManager::GetDeviceForOutputPortNumber(UBYTE port) const
{
    for (const sDiscoveredSnakeDevice& device : mDevices)
        if (device.IsOccupied() && device.mProduct && port >= device.mFirstOutput &&
            int(port) < int(device.mFirstOutput) + int(device.mProduct->mOutputs))
            return &device;
    return nullptr;
}

UBYTE cLariatDeviceManager::GetStartInputPortNumberForDeviceID(UBYTE id) const
{
    return id < NUMBER_OF_SLOTS ? mDevices[id].mFirstInput : 0;
}

UBYTE cLariatDeviceManager::GetStartOutputPortNumberForDeviceID(UBYTE id) const
{
    return id < NUMBER_OF_SLOTS ? mDevices[id].mFirstOutput : 0;
}

int cLariatDeviceManager::GetCardIndexForInputPort(const sDiscoveredSnakeDevice& device, UBYTE port) const
{
    if (!device.mProduct || device.mProduct->mNumberOfCards == 0 || port < device.mFirstInput)
        return -1;
    const int perCard = device.mProduct->mInputs / device.mProduct->mNumberOfCards;
    if (perCard == 0)
        return -1;
    const int card = (port - device.mFirstInput) / perCard;
    return card < 4 ? card : -1;
}

bool cLariatDeviceManager::IsAnalogueInput(UBYTE port) const
{
    const sDiscoveredSnakeDevice* device = GetDeviceForInputPortNumber(port);
    if (!device)
        return false;
    const ULONG type = device->GetProductType();
    switch (type) {
    case PRODUCT_RB168:
    case PRODUCT_RB164:
    case PRODUCT_LB2412:
    case PRODUCT_LB84:
    case PRODUCT_LC168:
    case PRODUCT_SB4816:
    case PRODUCT_NONE: return true;
    case PRODUCT_RB_HUB:
    case PRODUCT_RB012:
    case PRODUCT_TANDEM_DUAL_MASTER:
    case PRODUCT_RB_DUAL_MASTER:
    case PRODUCT_RIVET_DUAL_MASTER: return false;
    case PRODUCT_RB32: {
        const int card = GetCardIndexForInputPort(*device, port);
        return card >= 0 && (device->mCardTypes[card] == CARD_MIC_IN || device->mCardTypes[card] == CARD_MIC_IN_DLX);
    }
    default: TRACE_ERR("Unhandled mLineBayProductType %d", int(type)); return false;
    }
}

bool cLariatDeviceManager::IsDigitalInput(UBYTE port) const
{
    const sDiscoveredSnakeDevice* device = GetDeviceForInputPortNumber(port);
    if (!device || device->GetProductType() != PRODUCT_RB32)
        return false;
    const int card = GetCardIndexForInputPort(*device, port);
    return card >= 0 && device->mCardTypes[card] == CARD_DIGITAL_IN;
}

bool cLariatDeviceManager::PortHasDigitalAssistance(UBYTE port) const
{
    const sDiscoveredSnakeDevice* device = GetDeviceForInputPortNumber(port);
    if (!device)
        return false;
    switch (device->GetProductType()) {
    case PRODUCT_RB168:
    case PRODUCT_RB164:
    case PRODUCT_LB2412:
    case PRODUCT_LB84:
    case PRODUCT_LC168:
    case PRODUCT_SB4816: return true;
    case PRODUCT_RB32: {
        const int card = GetCardIndexForInputPort(*device, port);
        return card >= 0 && device->mCardTypes[card] == CARD_MIC_IN;
    }
    default: return false;
    }
}

bool cLariatDeviceManager::IsDeluxeMicPre(UBYTE port) const
{
    const sDiscoveredSnakeDevice* device = GetDeviceForInputPortNumber(port);
    if (!device || !IsConfigurableDevice(device->GetProductType()))
        return false;
    const int card = GetCardIndexForInputPort(*device, port);
    return card >= 0 && device->mCardTypes[card] == CARD_MIC_IN_DLX;
}

void cLariatDeviceManager::ResetUpdateState(UBYTE id)
{
    if (id < NUMBER_OF_SLOTS && mDevices[id].mUpdateState == UPDATE_COMPLETE)
        mDevices[id].mUpdateState = UPDATE_NONE;
    else
        TRACE_ERR("Attempting to reset from invalid update state");
}

// Device side: admission, supervision, status and configuration. No device
// is admitted by the protocol itself, so there is nothing to act on here.

void cLariatDeviceManager::AddLariatMicPreMessage(UBYTE)
{
}

void cLariatDeviceManager::AddRivetMicPreMessage(UBYTE)
{
}

void cLariatDeviceManager::AddSRCBypassMessage(UBYTE)
{
}

void cLariatDeviceManager::AddDigitalOutputSampleRateMessage(UBYTE)
{
}

void cLariatDeviceManager::DisconnectDevice(UBYTE, UBYTE)
{
}

void cLariatDeviceManager::ProcessConfirmation(const sLariatMessage&)
{
}

void cLariatDeviceManager::ProcessDeviceStatus()
{
}

void cLariatDeviceManager::ProcessRBHubStatus()
{
}

void cLariatDeviceManager::ProcessSBStatus()
{
}

void cLariatDeviceManager::ProcessDiscoveryCommand()
{
}

void cLariatDeviceManager::ProcessDiscoveryReply()
{
}

void cLariatDeviceManager::DiscoveryCycle()
{
}

void cLariatDeviceManager::LinkSupervision()
{
}

void cLariatDeviceManager::StatusPoll()
{
}

void cLariatDeviceManager::SendMENames()
{
}

// Inspection ----------------------------------------------------------------

size_t cLariatDeviceManager::GetQueueLength() const
{
    std::lock_guard<std::recursive_mutex> lock(mQueueMutex);
    return mLariatMessageQueue.size();
}

size_t cLariatDeviceManager::GetAwaitingReplyCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mListMutex);
    return mLariatMessagesAwaitingReply.size();
}

std::deque<sLariatMessage> cLariatDeviceManager::GetQueue() const
{
    std::lock_guard<std::recursive_mutex> lock(mQueueMutex);
    return mLariatMessageQueue;
}

std::list<sLariatMessage> cLariatDeviceManager::GetAwaitingReply() const
{
    std::lock_guard<std::recursive_mutex> lock(mListMutex);
    return mLariatMessagesAwaitingReply;
}
