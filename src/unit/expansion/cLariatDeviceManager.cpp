/*
 * Finds the devices on a Tandem link, gives each a slot and an id, and keeps them configured,
 * supervised and up to date. Builders put messages in a queue; SetupUSBMessageIfRequired runs the
 * timers and makes at most one transaction a call, moving sent requests that need an answer to the
 * awaiting list. Returned bytes come to ProcessLariatReturnBytes, which settles the matching
 * request and updates the slot table. Reading takes two transactions, first the count and then the
 * message. Locks are taken in the order slot table, awaiting list, queue.
 */
#include "cLariatDeviceManager.h"

#include "TBNetTrace.h"
#include "cBaseEventLogger.h"
#include "cEventLogger.h"
#include "cLariatNetObject.h"
#include "cLariatDriverBase.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Ticks from start to now on a counter that wraps from 0x7FFFFFFF to 0.
SLONG TicksSince(SLONG start, SLONG now)
{
    // Holds for one wrap: from 0x7FFFFFFE to 1 gives 1 + 1 + 1 = 3 ticks.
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
    // Text that fills the whole field leaves no ending zero in it, so a caller that needs one has
    // to add it after the field. A null text gives all zeros.
    std::memset(to, 0, length);
    for (size_t i = 0; text && i < length && text[i]; ++i)
        to[i] = UBYTE(text[i]);
}
} // namespace

// The names stand in the numeric order of the commands. The array has a fixed size, so a command
// added without a name here would leave a null entry, not a compile error.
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

// The bound comes from the table itself, so a reason added at its end is covered; the order must
// follow the reason numbers.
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

// The parent also decides which mutex LockDevices takes, so it must not change while another
// thread is using the slot table. A null parent leaves the three mode flags as they were.
void cLariatDeviceManager::SetParent(cLariatDriverBase* parent)
{
    mParent = parent;
    if (mParent) {
        mRedundant = mParent->IsRedundantLinkMode();
        mNamesEnabled = mParent->IsNameSendingEnabled();
        mGigabit = mParent->IsGigabitLinkMode();
    }
}

// Numbers run from 0 to 254 and start again, so 255 is not given out. The lock matters because
// messages are built on more than one thread and replies are matched by this number alone.
UBYTE cLariatDeviceManager::NextMessageID()
{
    std::lock_guard<std::recursive_mutex> lock(mQueueMutex);
    const UBYTE id = mSequence;
    mSequence = mSequence >= 254 ? 0 : UBYTE(mSequence + 1);
    return id;
}

// Byte 0 counts the bytes after it, so the whole message is one longer. Destination, number and
// command use up 3 of the count and the payload starts at byte 4: a count of 4 means one payload
// byte, 15 means twelve.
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

// Takes a copy because the time-out is adjusted on the way in. A full queue drops the message with
// a trace and the caller is not told.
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
        // A retry pauses sending for HOLD_OFF_TICKS. Each further retry starts the pause afresh.
        mHoldOffStart = mTickCount;
        mHoldOff = true;
    }
    // Spreads the time-outs of messages sent together: -20 .. +60 ms.
    message.mReplyTimeout += SLONG(message.Sequence() % 5) * 20 - 20;
    // A message on its last retry goes ahead of everything queued. First sendings have no retries
    // yet and go to the back, and so does a message that allows none.
    if (message.mMaxRetries != 0 && message.mRetries == message.mMaxRetries)
        mLariatMessageQueue.push_front(message);
    else
        mLariatMessageQueue.push_back(message);
}

// Keeps just the newest settings for a card on their way. Two messages are of the same kind when
// destination, command and byte 4 agree; byte 4 is the card number in the settings messages. If a
// gain moves from 20 to 30 dB while the first message is still queued, one message goes out, with
// 30.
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
            // The queued message keeps its own number, place in the queue, retry count and
            // time-out; just its contents are renewed.
            const UBYTE sequence = queued.Sequence();
            std::memcpy(queued.mBytes, message.mBytes, sizeof queued.mBytes);
            queued.mBytes[2] = sequence;
            queued.mLength = message.mLength;
            queued.mExpectsReply = message.mExpectsReply;
            queued.mMaxRetries = message.mMaxRetries;
            replaced = true;
        }
        // The new message's number is left unused, not given back: another
        // thread may have taken the next one meanwhile, and stepping the
        // counter back would hand that one out a second time, so that one
        // confirmation would clear two messages.
        if (replaced)
            return;
    }
    // An older request of the same kind still waiting is not sent again.
    for (sLariatMessage& awaiting : mLariatMessagesAwaitingReply)
        if (awaiting.Command() == message.Command() && awaiting.Destination() == message.Destination() &&
            awaiting.mBytes[4] == message.mBytes[4])
            awaiting.mMaxRetries = 0;
    // The older request stays in the awaiting list without retries, so its confirmation can still
    // be matched, and otherwise it simply times out.
    AddMessageToQueue(message, false);
}

// Counts transactions made in a row. Any call that makes none sets the count back to zero, so
// reaching the limit ends one run and allows the next.
bool cLariatDeviceManager::EndTransaction(bool made)
{
    if (made)
        ++mTransactionCount;
    else
        mTransactionCount = 0;
    return made;
}

// Handles each waiting request in one of three ways: it grows older, goes back to the queue for a
// retry, or expires. Requests superseded or addressed to a lost device have had their retry limit
// set to 0, so they expire here without being sent again.
void cLariatDeviceManager::AgeAwaitingReplies()
{
    // What expired is acted on after the walk, outside the list mutex: the
    // actions take the slot table's lock, which comes first in the order.
    std::vector<UBYTE> expiredAssignIds;
    bool cancelUpdate = false;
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
                // Counted before queueing, because the queue takes a copy and uses the count to
                // recognise the last retry.
                ++m.mRetries;
                AddMessageToQueue(m, true);
                it = mLariatMessagesAwaitingReply.erase(it);
                continue;
            }
            // Copied first, since m refers to the list node that the next line destroys. Byte 10
            // of an assign request is the slot that was offered.
            const sLariatMessage expired = m;
            it = mLariatMessagesAwaitingReply.erase(it);
            if (expired.Command() == LARIAT_ASSIGN_ID)
                expiredAssignIds.push_back(expired.mBytes[10]);
            else if (expired.Command() == LARIAT_ENTER_UPDATE_MODE || expired.Command() == LARIAT_UPDATE_DATA)
                cancelUpdate = true;
        }
    }
    for (UBYTE id : expiredAssignIds) {
        // The device never confirmed its id: reset it and free its slot.
        AddDeviceResetMessage(id);
        DisconnectDevice(id, DISCONNECT_ASSIGN_ID_TIMED_OUT);
    }
    // Asked again under the lock: disconnecting a device just above may already have cancelled its
    // update.
    if (cancelUpdate) {
        auto lock = LockDevices();
        if (IsUpdating())
            CancelUpdate();
    }
}

// Call with tick true once per TICK_MS and with false for further transactions in between. The
// order of precedence is: empty the receiver, fetch an announced message, wait out a hold-off,
// then send from the queue. True means that a transaction was made.
bool cLariatDeviceManager::SetupUSBMessageIfRequired(bool tick)
{
    if (tick) {
        mTickCount = mTickCount == 0x7FFFFFFF ? 0 : mTickCount + 1;
        {
            auto lock = LockDevices();
            // This limit covers the whole update, apart from the time-outs of its single messages.
            // If the slot is occupied, DisconnectDevice also cancels the update, because the slot
            // is the one being updated.
            if (IsUpdating() && ULONG(TicksSince(mUpdateStartTick, mTickCount)) * ULONG(TICK_MS) > mUpdateTimeout) {
                const UBYTE slot = mUpdateSlot;
                AddDeviceResetMessage(slot);
                DisconnectDevice(slot, DISCONNECT_UPDATE_TIMED_OUT);
            }
        }
        // No waiting message ages during a hold-off, as nothing from the queue is sent then and
        // one retry would otherwise bring on others.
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
        if (mNamesEnabled && !IsUpdating())
            SendMENames();
        // mPollInterval is 1 while update data is being sent, which gives a poll on each tick so
        // that confirmations come in quickly.
        if (++mPollTick >= mPollInterval) {
            mPollTick = 0;
            AddPollForReceivedMessage();
        }
    }

    if (mManagerUpdateState == UPDATE_SENDING) {
        // Runs on calls without a tick as well, to use the free transactions. While few messages
        // are queued and waiting, another block is added; otherwise a poll is queued, unless one
        // is already next, so that confirmations are read and make room.
        if (GetAwaitingReplyCount() <= UPDATE_WINDOW && GetQueueLength() <= UPDATE_WINDOW) {
            AddUpdateDataMessage();
        } else {
            std::lock_guard<std::recursive_mutex> lock(mQueueMutex);
            if (mLariatMessageQueue.size() < MAX_QUEUED &&
                (mLariatMessageQueue.empty() || mLariatMessageQueue.front().Sequence() != POLL_SEQUENCE))
                AddPollForReceivedMessage();
        }
    }

    // Ends the run even if more is queued; the count is cleared, so the next call may send again.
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
    // Ahead of the queue, so that the announced message is fetched before another poll is sent.
    // mNextReturnIsMessage tells ProcessLariatReturnBytes how to read the next return, which is
    // why the two readings must not overlap.
    if (mPendingReceiveCount) {
        mNextReturnIsMessage = true;
        const UBYTE count = mPendingReceiveCount;
        mPendingReceiveCount = 0;
        mParent->ReadLariatMessage(count);
        return EndTransaction(true);
    }
    // The call that finds the hold-off over still sends nothing; sending starts again with the
    // next one.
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
        // Copied and removed under the lock, which is then released, so other threads can queue
        // messages during the transfer.
        message = mLariatMessageQueue.front();
        mLariatMessageQueue.pop_front();
    }
    // A poll entry is not sent to a device. It stands in the queue for a receive-count read, which
    // keeps polls in turn with the messages.
    if (message.Sequence() == POLL_SEQUENCE && message.Command() == LARIAT_POLL_ENTRY) {
        mParent->CheckForNewMessage();
        return EndTransaction(true);
    }
    mParent->SendLariatMessage(message);
    // Waiting time starts at the sending, not at the queueing. If the list is full the message has
    // still gone out, but it will be neither matched nor retried.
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

// The return carries no mark of its kind, so mNextReturnIsMessage, set when the read was made,
// decides between a receive count and a message.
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
        // Zero means that nothing is waiting, and no read follows. A count up to MAX_RECEIVE_COUNT
        // is fetched by the next transaction; a larger one has the receiver emptied instead.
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

    // Cleared before the length check, so that a return too short to use does not make the next
    // receive count be taken for a message.
    mNextReturnIsMessage = false;
    // Four bytes of command echo, then the message.
    if (count < 5) {
        TRACE_ERR("Message return of %d bytes holds no message", int(count));
        return;
    }
    sLariatMessage received;
    // A return of 22 bytes holds a message of 18. Longer ones are cut to the size of the buffer,
    // and the handlers compare mLength with the highest byte they read.
    size_t length = size_t(count) - 4;
    if (length > size_t(sLariatMessage::SIZE))
        length = sLariatMessage::SIZE;
    std::memcpy(received.mBytes, bytes + 4, length);
    received.mLength = UBYTE(length);
    mReceived = received;

    const UBYTE sequence = received.mBytes[2];
    const UBYTE command = received.mBytes[3];
    const UBYTE sender = received.mBytes[4];
    {
        auto lock = LockDevices();
        // Anything heard from a device shows that it is alive, even a message that matches no
        // request.
        for (sDiscoveredSnakeDevice& device : mDevices)
            if (device.IsOccupied() && device.mId == sender)
                device.mAge = 0;
    }

    bool matched = false;
    sLariatMessage request;
    if (command == LARIAT_CONFIRMATION || command == LARIAT_DEVICE_STATUS || command == LARIAT_RB_HUB_STATUS ||
        command == LARIAT_GET_SB_STATUS) {
        std::lock_guard<std::recursive_mutex> lock(mListMutex);
        // Goes through the whole list, so each entry with the number is settled; request is left
        // holding the last of them. A status message that answers no request is ignored below.
        for (auto it = mLariatMessagesAwaitingReply.begin(); it != mLariatMessagesAwaitingReply.end();) {
            if (it->Sequence() != sequence) {
                ++it;
                continue;
            }
            matched = true;
            request = *it;
            // A request to one device is done after its reply. A device poke goes to all of them,
            // so it stays listed and further replies with its number still match.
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
    // Twelve payload bytes, hence a count of 15. No retries are asked for because DiscoveryCycle
    // sends it again. ProcessDiscoveryCommand compares the same text when another master's
    // discovery comes in.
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
    // Replaced rather than added, so slow answers do not pile up status requests for one device.
    AddOrReplaceCardMessage(NewMessage(id, LARIAT_GET_DEVICE_STATUS, 3, true, 2));
}

void cLariatDeviceManager::AddSetMACMessage(uint64_t mac)
{
    // The count of 14 is 3 header bytes, the 5 prefix bytes and the 6 of the address. An address
    // ending in 01 02 puts 02 in byte 9 and 01 in byte 10.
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
    // Broadcast because the device has no id yet and has to recognise its MAC, which is sent in
    // the byte order of its discovery reply. Byte 10 is read back from the request when it is
    // confirmed or expires.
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
    // Ends the name, since a name of seven characters or more fills bytes 5 to 11 completely.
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
    // Built by hand and not with NewMessage, so polls use up no message numbers. The marker number
    // and command together are what the send step looks for.
    sLariatMessage m;
    m.mBytes[0] = 0;
    m.mBytes[2] = POLL_SEQUENCE;
    m.mBytes[3] = LARIAT_POLL_ENTRY;
    m.mLength = 1;
    m.mExpectsReply = 0;
    AddMessageToQueue(m, false);
}

// The first byte is the count with its top bit set: 9 waiting bytes give 0x89 and a length of 10.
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
    // Returns a copy, which can be read after the lock is gone but does not follow later changes.
    // An id out of range gives an empty device.
    auto lock = LockDevices();
    return id < NUMBER_OF_SLOTS ? mDevices[id] : sDiscoveredSnakeDevice();
}

// Present means that the device has confirmed its id. One that is still being assigned is occupied
// but not present.
bool cLariatDeviceManager::GetDevicePresent(UBYTE id) const
{
    auto lock = LockDevices();
    return id < NUMBER_OF_SLOTS && mDevices[id].mState == SLOT_PRESENT;
}

bool cLariatDeviceManager::AreAnyDevicesPresent() const
{
    auto lock = LockDevices();
    for (const sDiscoveredSnakeDevice& device : mDevices)
        if (device.mState == SLOT_PRESENT)
            return true;
    return false;
}

bool cLariatDeviceManager::IsSB4816Present() const
{
    auto lock = LockDevices();
    // Slots 8 and 9 are where AdmitDiscoveryReply puts hub-class devices.
    for (int slot = 8; slot <= 9; ++slot)
        if (mDevices[slot].IsOccupied() && mDevices[slot].GetProductType() == PRODUCT_SB4816)
            return true;
    return false;
}

// Returns a pointer into the slot table without locking, so the caller must hold LockDevices for
// as long as it uses the result. A device with 16 inputs starting at 16 answers for ports 16 to
// 31. The sum is made in int so that it cannot wrap at 255.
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
    auto lock = LockDevices();
    return id < NUMBER_OF_SLOTS ? mDevices[id].mFirstInput : 0;
}

UBYTE cLariatDeviceManager::GetStartOutputPortNumberForDeviceID(UBYTE id) const
{
    auto lock = LockDevices();
    return id < NUMBER_OF_SLOTS ? mDevices[id].mFirstOutput : 0;
}

// With 32 inputs on 4 cards each card has 8: on a device starting at input 0, port 21 is on card
// 2. Returns -1 for a product without cards or inputs, for a port before the device and for a card
// beyond the four that are recorded, so callers need not guard the divisions again.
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

// Fixed products answer by type alone; an RB32 depends on the card fitted at that port. A port
// with no device is not analogue.
bool cLariatDeviceManager::IsAnalogueInput(UBYTE port) const
{
    auto lock = LockDevices();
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
    auto lock = LockDevices();
    const sDiscoveredSnakeDevice* device = GetDeviceForInputPortNumber(port);
    if (!device || device->GetProductType() != PRODUCT_RB32)
        return false;
    const int card = GetCardIndexForInputPort(*device, port);
    return card >= 0 && device->mCardTypes[card] == CARD_DIGITAL_IN;
}

// Differs from IsAnalogueInput for an RB32: a deluxe mic card is an analogue input but gets no
// digital trim.
bool cLariatDeviceManager::PortHasDigitalAssistance(UBYTE port) const
{
    auto lock = LockDevices();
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
    auto lock = LockDevices();
    const sDiscoveredSnakeDevice* device = GetDeviceForInputPortNumber(port);
    if (!device || !IsConfigurableDevice(device->GetProductType()))
        return false;
    const int card = GetCardIndexForInputPort(*device, port);
    return card >= 0 && device->mCardTypes[card] == CARD_MIC_IN_DLX;
}

// Clears the completed state, which DisconnectDevice keeps for an updated device until this call
// or a new admission with its own outcome.
void cLariatDeviceManager::ResetUpdateState(UBYTE id)
{
    auto lock = LockDevices();
    if (id < NUMBER_OF_SLOTS && mDevices[id].mUpdateState == UPDATE_COMPLETE)
        mDevices[id].mUpdateState = UPDATE_NONE;
    else
        TRACE_ERR("Attempting to reset from invalid update state");
}

// Device side: admission, supervision, status and configuration ------------

std::unique_lock<std::recursive_mutex> cLariatDeviceManager::LockDevices() const
{
    // Shares the parent's mic-pre mutex, so that gains and the devices they belong to are seen in
    // one state. It is recursive, and methods here call each other with it held. Take it before
    // the list and queue mutexes, not after.
    return std::unique_lock<std::recursive_mutex>(mParent ? mParent->MicPreMutex() : mOwnDeviceMutex);
}

// Some callers, such as DisconnectDevice, hold the slot lock during this call, so the receiver
// must not wait for a thread that needs it.
void cLariatDeviceManager::TellStatus(UBYTE slot)
{
    if (mParent && mParent->GetLariatNetObject())
        mParent->GetLariatNetObject()->LariatDeviceStatusChanged(slot);
}

void cLariatDeviceManager::ReportEvent(const char* text) const
{
    if (cEventLogger* logger = cEventLogger::Instance())
        logger->EventLoggerReportEvent(text);
}

uint64_t cLariatDeviceManager::GetMACMemory(int entry) const
{
    auto lock = LockDevices();
    return entry >= 0 && entry < NUMBER_OF_SLOTS ? mMACMemory[entry] : 0;
}

void cLariatDeviceManager::LoadOfflineLariatDevice(UBYTE id)
{
    if (id < NUMBER_OF_SLOTS)
        TellStatus(id);
}

// Looks at slots 0 to 7 only; hubs in 8 and 9 do not decide the family.
bool cLariatDeviceManager::NewLariatDeviceAllowed() const
{
    auto lock = LockDevices();
    for (int slot = 0; slot < 8; ++slot)
        if (mDevices[slot].IsOccupied() && IsRivetDevice(mDevices[slot].GetProductType()))
            return false;
    return true;
}

bool cLariatDeviceManager::NewRivetDeviceAllowed() const
{
    auto lock = LockDevices();
    for (int slot = 0; slot < 8; ++slot)
        if (mDevices[slot].IsOccupied() && IsLariatDevice(mDevices[slot].GetProductType()))
            return false;
    return true;
}

// Numbers cards across the whole link: with a first input of 24 and a base of 3, port 33 is on
// card 9 / 8 + 3 = 4. An unknown port gives 0, which is also a real card number, so check for the
// device first.
UBYTE cLariatDeviceManager::GetRivetCardNumber(UBYTE port) const
{
    auto lock = LockDevices();
    const sDiscoveredSnakeDevice* device = GetDeviceForInputPortNumber(port);
    if (!device) {
        TRACE_ERR("Unknown Device for Port %d", int(port));
        return 0;
    }
    return UBYTE((port - device->mFirstInput) / 8 + device->mRivetCardBase);
}

// Writes the settings of all inputs on the card that holds port, highest channel first, with bytes
// of phantom and pad switches in between. The order of the bytes is what the device expects and
// must stay as it is.
void cLariatDeviceManager::PackLariatMicPreMessage(sLariatMessage& m, UBYTE port, UBYTE card,
                                                   UBYTE inputsPerCard) const
{
    m.mBytes[4] = card;
    if (inputsPerCard != 8 && inputsPerCard != 12) {
        TRACE_ERR("Unknown MicPre SPI Length %d", int(inputsPerCard));
        // For an unknown card size the message shrinks to the card number alone.
        m.mBytes[0] = 4;
        m.mLength = 5;
        return;
    }
    // First input of the card: port 21 with 8 inputs per card gives 16, port 30 with 12 gives 24.
    // This relies on devices starting at a multiple of the card size.
    const int b = port - port % inputsPerCard;
    auto gain = [&](int channel) { return mParent ? UBYTE(mParent->GetMicPreCode(UWORD(channel))) : UBYTE(0); };
    auto switches = [&](int c0, int c1, int c2, int c3) {
        return mParent ? mParent->GetLariatPPAndPad(UWORD(c0), UWORD(c1), UWORD(c2), UWORD(c3)) : UBYTE(0);
    };
    UBYTE* p = m.mBytes + 5;
    if (inputsPerCard == 8) {
        m.mBytes[0] = 14;
        *p++ = gain(b + 7);
        *p++ = gain(b + 6);
        *p++ = switches(b + 4, b + 5, b + 6, b + 7);
        for (int c = 5; c >= 2; --c)
            *p++ = gain(b + c);
        *p++ = switches(b, b + 1, b + 2, b + 3);
        *p++ = gain(b + 1);
        *p++ = gain(b);
    } else {
        // Replaces the count of 14 that NewMessage was given: the card number, 12 gains and 4
        // switch bytes make 17, plus 3 of header. Where a switch byte serves just two channels, b
        // fills the unused places.
        m.mBytes[0] = 20;
        *p++ = switches(b + 10, b + 11, b, b);
        for (int c = 11; c >= 8; --c)
            *p++ = gain(b + c);
        *p++ = switches(b + 6, b + 7, b + 8, b + 9);
        *p++ = gain(b + 7);
        *p++ = gain(b + 6);
        *p++ = switches(b + 4, b + 5, b, b);
        for (int c = 5; c >= 2; --c)
            *p++ = gain(b + c);
        *p++ = switches(b, b + 1, b + 2, b + 3);
        *p++ = gain(b + 1);
        *p++ = gain(b);
    }
    m.mLength = UBYTE(m.mBytes[0] + 1);
}

// Two bytes per channel, highest first: 16 with the card number and header give the count of 20.
void cLariatDeviceManager::PackLariatDeluxeMicPreMessage(sLariatMessage& m, UBYTE port, UBYTE card) const
{
    m.mBytes[0] = 20;
    m.mLength = 21;
    m.mBytes[4] = card;
    const int b = port - port % 8;
    UBYTE* p = m.mBytes + 5;
    for (int c = b + 7; c >= b; --c) {
        // Whole dB, split into steps of three and a remainder. A gain of 40 dB gives 13 and
        // remainder 1, so 0x32, or 0x3A with phantom power on. The dB value must not be negative,
        // because the remainder is an index into STEP.
        const int dB = mParent ? mParent->GetStoredGain(UWORD(c)) / 256 : 0;
        const bool phantom = mParent && mParent->GetStoredPhantomPower(UWORD(c));
        const bool pad = mParent && mParent->GetStoredPad(UWORD(c));
        static const UBYTE STEP[3] = {0x33, 0x32, 0x31};
        *p++ = UBYTE(dB / 3);
        *p++ = UBYTE((phantom ? 8 : 0) + (pad ? 4 : 0) + STEP[dB % 3]);
    }
}

// Sends the settings of the whole card, so one changed input resends its neighbours too. Does
// nothing until the device is present; ProcessConfirmation sends the settings once it is.
void cLariatDeviceManager::AddLariatMicPreMessage(UBYTE port)
{
    auto lock = LockDevices();
    const sDiscoveredSnakeDevice* device = GetDeviceForInputPortNumber(port);
    if (!device || device->mState != SLOT_PRESENT || !IsAnalogueInput(port))
        return;
    const int card = GetCardIndexForInputPort(*device, port);
    if (card < 0)
        return;
    // A valid card index has already shown that the product and its card count are not zero.
    const UBYTE perCard = UBYTE(device->mProduct->mInputs / device->mProduct->mNumberOfCards);
    sLariatMessage m;
    if (device->mCardTypes[card] == CARD_MIC_IN_DLX && IsConfigurableDevice(device->GetProductType())) {
        m = NewMessage(device->mId, LARIAT_DELUXE_MIC_PRE_SETTINGS, 20, true, CONFIG_RETRIES);
        PackLariatDeluxeMicPreMessage(m, port, UBYTE(card));
    } else {
        m = NewMessage(device->mId, LARIAT_MIC_PRE_SETTINGS, 14, true, CONFIG_RETRIES);
        PackLariatMicPreMessage(m, port, UBYTE(card), perCard);
    }
    // Set before queueing, where the spread is applied: the first wait is between 180 and 260 ms.
    m.mReplyTimeout = 200;
    AddOrReplaceCardMessage(m);
}

// Broadcast, with the link-wide card number in byte 4 to pick the card. Each channel takes a
// 16-bit code, high byte first, so eight channels fill 16 bytes.
void cLariatDeviceManager::AddRivetMicPreMessage(UBYTE port)
{
    auto lock = LockDevices();
    const sDiscoveredSnakeDevice* device = GetDeviceForInputPortNumber(port);
    if (!device || device->mState != SLOT_PRESENT || !IsAnalogueInput(port))
        return;
    sLariatMessage m = NewMessage(BROADCAST, LARIAT_MIC_PRE_SETTINGS, 20, true, CONFIG_RETRIES);
    m.mBytes[4] = GetRivetCardNumber(port);
    const int b = port - port % 8;
    UBYTE* p = m.mBytes + 5;
    for (int c = b + 7; c >= b; --c) {
        const UWORD code = mParent ? mParent->GetMicPreCode(UWORD(c)) : UWORD(0);
        *p++ = UBYTE(code >> 8);
        *p++ = UBYTE(code);
    }
    m.mReplyTimeout = 100;
    AddOrReplaceCardMessage(m);
}

void cLariatDeviceManager::AddSRCBypassMessage(UBYTE port)
{
    auto lock = LockDevices();
    const sDiscoveredSnakeDevice* device = GetDeviceForInputPortNumber(port);
    if (!device || !IsConfigurableDevice(device->GetProductType()))
        return;
    const int card = GetCardIndexForInputPort(*device, port);
    const int pairsPerCard = device->mProduct->mNumberOfCards
                                 ? device->mProduct->mInputs / device->mProduct->mNumberOfCards / 2
                                 : 0;
    if (card < 0 || pairsPerCard == 0)
        return;
    // First pair of the card. With 4 pairs per card, port 26 is pair 13 and the card holds pairs
    // 12 to 15; bit 0 of the mask is pair 12, and a set bit means bypassed.
    const int first = port / 2 - (port / 2) % pairsPerCard;
    UBYTE mask = 0;
    for (int k = 0; k < pairsPerCard && k < 8; ++k)
        if (mParent && mParent->GetStoredSRCBypass(UWORD(first + k)))
            mask = UBYTE(mask | (1 << k));
    sLariatMessage m = NewMessage(device->mId, LARIAT_SET_SRC_BYPASS, 8, true, CONFIG_RETRIES);
    m.mBytes[4] = UBYTE(card);
    m.mBytes[5] = mask;
    // Bytes 6-8 carry nothing for the device.
    AddOrReplaceCardMessage(m);
}

// Reverses the order: rate 0 becomes code 3, and rates above OUTPUT_RATE_2 become code 0.
UBYTE cLariatDeviceManager::GetDigitalOutputRateUBYTEFromEnum(ULONG rate)
{
    return rate <= OUTPUT_RATE_2 ? UBYTE(3 - rate) : UBYTE(0);
}

// Sends the rates of all pairs on the card, and the same four rates in more than one form, so the
// bytes have to be built from one reading of the rates.
void cLariatDeviceManager::AddDigitalOutputSampleRateMessage(UBYTE port)
{
    auto lock = LockDevices();
    const sDiscoveredSnakeDevice* device = GetDeviceForOutputPortNumber(port);
    if (!device || !IsConfigurableDevice(device->GetProductType()) || device->mProduct->mNumberOfCards == 0)
        return;
    const int perCard = device->mProduct->mOutputs / device->mProduct->mNumberOfCards;
    const int pairsPerCard = perCard / 2;
    if (perCard == 0 || pairsPerCard == 0)
        return;
    const int card = (port - device->mFirstOutput) / perCard;
    const int first = port / 2 - (port / 2) % pairsPerCard;
    ULONG r[4];
    for (int k = 0; k < 4; ++k)
        r[k] = mParent ? mParent->GetOutputRate(UWORD(first + k)) : ULONG(OUTPUT_RATE_3);
    auto code = [](ULONG rate) { return GetDigitalOutputRateUBYTEFromEnum(rate); };
    sLariatMessage m = NewMessage(device->mId, LARIAT_SET_DIGITAL_OUTPUT_RATE, 8, true, CONFIG_RETRIES);
    m.mBytes[4] = UBYTE(card);
    UBYTE rates = 0;
    UBYTE fixed = 0;
    for (int k = 0; k < 4; ++k) {
        // Two bits per pair, pair 0 lowest. Codes 1, 0, 0, 3 for pairs 0 to 3 give 0xC1.
        rates = UBYTE(rates | (code(r[k]) << (2 * k)));
        if (r[k] == OUTPUT_RATE_3)
            fixed = UBYTE(fixed | (1 << k));
    }
    m.mBytes[5] = rates;
    // Each pair gets half a byte with one bit set at its code. With the codes 1, 0, 0, 3 this byte
    // is 0x81 and the next, for pairs 1 and 0, is 0x12.
    m.mBytes[6] = UBYTE((0x10 << code(r[3])) | (1 << code(r[2])));
    m.mBytes[7] = UBYTE((0x10 << code(r[1])) | (1 << code(r[0])));
    m.mBytes[8] = fixed;
    AddOrReplaceCardMessage(m);
}

// Carries nothing but the card number, so there is no older content to replace and it is simply
// queued.
void cLariatDeviceManager::AddLineOutMessage(UBYTE port)
{
    auto lock = LockDevices();
    const sDiscoveredSnakeDevice* device = GetDeviceForOutputPortNumber(port);
    if (!device || !IsConfigurableDevice(device->GetProductType()) || device->mProduct->mNumberOfCards == 0)
        return;
    const int perCard = device->mProduct->mOutputs / device->mProduct->mNumberOfCards;
    if (perCard == 0)
        return;
    sLariatMessage m = NewMessage(device->mId, LARIAT_CONFIGURE_LINE_OUT, 4, true, CONFIG_RETRIES);
    m.mBytes[4] = UBYTE((port - device->mFirstOutput) / perCard);
    m.mReplyTimeout = 200;
    AddMessageToQueue(m, false);
}

void cLariatDeviceManager::AddIOCardTypeMessage(UBYTE id, bool typeTwo)
{
    sLariatMessage m = NewMessage(id, LARIAT_SET_IO_CARD_TYPE, 4, true, CONFIG_RETRIES);
    m.mBytes[4] = typeTwo ? 1 : 0;
    AddMessageToQueue(m, false);
}

// Values of one key that are still queued are left there; they go out in order, so the last one
// set is the last to arrive.
void cLariatDeviceManager::AddConfigMessage(UBYTE id, UBYTE key, UBYTE value)
{
    sLariatMessage m = NewMessage(id, LARIAT_SET_DEVICE_CONFIG, 5, true, CONFIG_RETRIES);
    m.mBytes[4] = key;
    m.mBytes[5] = value;
    std::lock_guard<std::recursive_mutex> lock(mListMutex);
    // An older value of the key still waiting is not sent again.
    for (sLariatMessage& awaiting : mLariatMessagesAwaitingReply)
        if (awaiting.Command() == LARIAT_SET_DEVICE_CONFIG && awaiting.Destination() == id &&
            awaiting.mBytes[4] == key)
            awaiting.mMaxRetries = 0;
    AddMessageToQueue(m, false);
}

// Picks the settings message that suits the card type. The builders find the device by port
// number, so the first port of the card is enough to send the whole card.
void cLariatDeviceManager::ConfigureNewCard(UBYTE id, UBYTE cardIndex, UBYTE cardType)
{
    if (id >= NUMBER_OF_SLOTS || cardIndex >= 4)
        return;
    auto lock = LockDevices();
    const sDiscoveredSnakeDevice& device = mDevices[id];
    // Card 1 of a device starting at input 16 begins at 24; on an SB4816 card each step is 12
    // inputs. Calculated in int, so that a port past the end is seen below and not wrapped.
    const int firstInput = device.mFirstInput + cardIndex * (cardType == CARD_SB4816_IO ? 12 : 8);
    const int firstOutput = device.mFirstOutput + cardIndex * 8;
    // Ports past the link's 128 belong to no device.
    const bool inputOk = firstInput < cLariatDriverBase::NUMBER_OF_INPUTS;
    const bool outputOk = firstOutput < cLariatDriverBase::NUMBER_OF_INPUTS;
    switch (cardType) {
    case CARD_MIC_IN:
    case CARD_MIC_IN_DLX:
    case CARD_RB1608_IO:
    case CARD_RB1604_IO:
    case CARD_SB4816_IO:
    case CARD_RB1608_TYPE2_IO:
        if (inputOk)
            AddLariatMicPreMessage(UBYTE(firstInput));
        break;
    case CARD_RIVET:
        if (inputOk)
            AddRivetMicPreMessage(UBYTE(firstInput));
        break;
    case CARD_LINE_OUT:
    case CARD_LINE_OUT_DLX:
        if (outputOk)
            AddLineOutMessage(UBYTE(firstOutput));
        break;
    case CARD_DIGITAL_IN:
        if (inputOk)
            AddSRCBypassMessage(UBYTE(firstInput));
        break;
    case CARD_DIGITAL_OUT:
        if (outputOk)
            AddDigitalOutputSampleRateMessage(UBYTE(firstOutput));
        break;
    case CARD_NOT_FITTED:
    case CARD_RB012: break;
    default: TRACE_ERR("Unknown Card Type %d ", int(cardType)); break;
    }
}

// Brings a newly present device to the stored settings: its cards first, then the card type flag,
// then for Rivet devices the configuration keys. ProcessConfirmation calls it, and not for a
// device that is waiting for new firmware.
void cLariatDeviceManager::SetupDeviceAtPosition(UBYTE id)
{
    if (id >= NUMBER_OF_SLOTS)
        return;
    auto lock = LockDevices();
    for (UBYTE card = 0; card < 4; ++card)
        ConfigureNewCard(id, card, mDevices[id].mCardTypes[card]);
    const sDiscoveredSnakeDevice device = mDevices[id];
    const UBYTE first = device.mCardTypes[0];
    AddIOCardTypeMessage(id, first == CARD_RB1608_TYPE2_IO || first == CARD_SB4816_TYPE2_IO ||
                                 first == CARD_RB1604_TYPE2_IO);

    char label[32];
    // Slots go in pairs, the even one a device and the odd one its expander: slot 4 is Device3,
    // slot 5 Device3 Expander.
    std::snprintf(label, sizeof label, "Device%d %s", id / 2 + 1, (id & 1) ? "Expander" : "");
    char mac[24];
    std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", unsigned(device.mMAC >> 40) & 0xFF,
                  unsigned(device.mMAC >> 32) & 0xFF, unsigned(device.mMAC >> 24) & 0xFF,
                  unsigned(device.mMAC >> 16) & 0xFF, unsigned(device.mMAC >> 8) & 0xFF,
                  unsigned(device.mMAC) & 0xFF);
    char event[160];
    std::snprintf(event, sizeof event, "Setting up device ID: %d which is a %s %s, MAC Address: %s", int(id), label,
                  device.mProduct ? device.mProduct->mName : "", mac);
    ReportEvent(event);

    const ULONG type = device.GetProductType();
    if (!IsRivetDevice(type) || !device.mProduct)
        return;
    const UBYTE banks = UBYTE(device.mProduct->mInputs / 8);
    // Keys 4, 39 and 5 go to each Rivet device, with these values unless the slot and product
    // below change them. Sixteen inputs make 2 banks, and an LB84 gets two more than its inputs
    // give.
    UBYTE key4 = 0, key39 = banks, key5 = 0;
    if (id == 1) {
        AddConfigMessage(id, 48, 1);
        if (type == PRODUCT_LC168) {
            key4 = 3;
            key5 = 3;
        } else if (type == PRODUCT_LB84) {
            key4 = 1;
            key39 = UBYTE(banks + 2);
            key5 = 1;
        }
    } else if (id == 0) {
        if (type == PRODUCT_LB2412) {
            AddConfigMessage(id, 36, mParent ? mParent->GetConfigValue36() : 0);
            AddConfigMessage(id, 12, mParent ? mParent->GetConfigValue12() : 0);
        } else if (type == PRODUCT_LB84) {
            key4 = 6;
            key39 = UBYTE(banks + 2);
            key5 = 14;
        }
    }
    AddConfigMessage(id, 4, key4);
    AddConfigMessage(id, 39, key39);
    AddConfigMessage(id, 5, key5);
}

// Frees the slot and stops what was going on with it. A slot that is already free returns early,
// so LinkSupervision can call this on each tick without informing anybody again.
void cLariatDeviceManager::DisconnectDevice(UBYTE slot, UBYTE reason)
{
    const int last = mGigabit ? NUMBER_OF_SLOTS - 1 : 7;
    if (slot > last)
        TRACE_ERR("Attempting to disconnect device in nonexistent slot %d.", int(slot));
    if (slot >= NUMBER_OF_SLOTS)
        return;
    auto lock = LockDevices();
    sDiscoveredSnakeDevice& d = mDevices[slot];
    if (!d.IsOccupied())
        return;
    TRACE_NOTIF("Disconnecting device %d: %s", int(slot), GetDisconnectReasonString(reason));
    d.mSlotMark = sDiscoveredSnakeDevice::FREE_SLOT_MARK;
    d.mState = SLOT_FREE;
    for (int i = 0; i < 4; ++i) {
        d.mCardTypes[i] = 0;
        d.mHubPortLinks[i] = false;
    }
    // After a finished update the flag keeps the completed state through the restart of the
    // device, until ResetUpdateState clears it.
    if (!mKeepUpdate[slot])
        d.mUpdateState = UPDATE_NONE;
    d.mLocked = false;
    d.mPSU1Good = false;
    d.mPSU2Good = false;
    // Comes after the state was cleared above, because CancelUpdate marks the slot as failed and
    // that has to remain.
    if (IsUpdating() && mUpdateSlot == slot) {
        AddDeviceResetMessage(slot);
        CancelUpdate();
    }
    {
        std::lock_guard<std::recursive_mutex> listLock(mListMutex);
        // Requests already sent to the device are not repeated. Queued ones are left alone, among
        // them the reset that several callers queue just before this call.
        for (sLariatMessage& awaiting : mLariatMessagesAwaitingReply)
            if (awaiting.Destination() == slot)
                awaiting.mMaxRetries = 0;
    }
    TellStatus(slot);
}

void cLariatDeviceManager::LinkDown()
{
    // The occupied test reads a copy under its own short lock; DisconnectDevice checks again under
    // the lock it takes.
    for (UBYTE slot = 0; slot < NUMBER_OF_SLOTS; ++slot)
        if (GetDeviceDetails(slot).IsOccupied())
            DisconnectDevice(slot, DISCONNECT_LOST_LINK);
}

// Needs mProduct to be set already. The starts are zeroed first, so a product that sets only some
// of them, or none, begins at 0.
void cLariatDeviceManager::SetPortNumberStarts(sDiscoveredSnakeDevice& d, UBYTE id)
{
    d.mFirstInput = 0;
    d.mFirstOutput = 0;
    d.mRivetCardBase = 0;
    const ULONG type = d.GetProductType();
    switch (type) {
    case PRODUCT_RB32:
    case PRODUCT_RB168:
    case PRODUCT_RB164:
        // Sixteen ports per slot, whether a device or its expander: slot 3 starts at 48.
        d.mFirstInput = UBYTE(id * 16);
        d.mFirstOutput = UBYTE(id * 16);
        break;
    case PRODUCT_RB012: d.mFirstOutput = UBYTE(id * 16); break;
    case PRODUCT_RB_HUB:
    case PRODUCT_SB4816:
    case PRODUCT_LB2412: break;
    case PRODUCT_LB84:
    case PRODUCT_LC168:
        if (id == 0) {
            d.mRivetCardBase = type == PRODUCT_LB84 ? 4 : 0;
        } else if (id == 1) {
            // In slot 1 the device follows on from slot 0: its inputs begin at 24, and card base 3
            // is those 24 inputs in banks of 8.
            d.mFirstInput = 24;
            d.mFirstOutput = 12;
            d.mRivetCardBase = 3;
        } else {
            TRACE_NOTIF("Unhandled Device %d DeviceID", int(id));
        }
        break;
    default: TRACE_NOTIF("Unhandled Device Type %d", int(type)); break;
    }
}

// Reply bytes: 4-9 MAC (last printed octet first), 10 board id, 11-12
// firmware version, 13 port, 14-17 card types.
int cLariatDeviceManager::AdmitDiscoveryReply(const UBYTE* b)
{
    // Byte 9 ends up in the highest place, so printing from the top bits down gives the usual
    // order.
    uint64_t mac = 0;
    for (int i = 5; i >= 0; --i)
        mac = (mac << 8) | b[4 + i];
    for (int i = 0; i < NUMBER_OF_SLOTS; ++i)
        if (mac == mMACMemory[i] && mDevices[i].IsOccupied())
            return -1;

    const UBYTE boardId = b[10];
    // The family shows in the firmware version: Lariat devices send it as two ASCII characters, so
    // their first byte is at least '0'.
    const bool lariatFamily = b[11] >= '0';
    const UBYTE port = b[13];
    int position = port;
    bool oldFirmware = false;
    int gigabitPosition = 0;
    const bool* hubA = mDevices[8].mHubPortLinks;
    const bool* hubB = mDevices[9].mHubPortLinks;
    auto hubLink = [](const bool* links, int n) { return n >= 0 && n < 4 && links[n]; };
    auto linkUp = [this](UBYTE n) { return mParent && mParent->IsFathomLinkUp(n); };

    if (!lariatFamily) {
        if (NewRivetDeviceAllowed()) {
            if (boardId > 2) {
                TRACE_ERR("Discovery reply from unknown device type %d", int(boardId));
                return -1;
            }
            if (mParent)
                mParent->RequestSnakeProtocolChange(SNAKE_RIVET);
        }
    } else {
        if (!NewLariatDeviceAllowed())
            return -1;
        switch (boardId) {
        case 0:
        case 1:
        case 4:
        case 12:
        case 40: {
            const int version = (b[11] - '0') * 10 + (b[12] - '0');
            // The version is read as two decimal digits, so '1' '9' is 19 and counts as old. Old
            // firmware numbers its ports at half the rate, and its port 1 is tried as position 2.
            oldFirmware = version < 20;
            int w = oldFirmware ? port * 2 : port;
            if (!mGigabit && mParent)
                mParent->RequestSnakeProtocolChange(SNAKE_LARIAT);
            // Behind a hub, a device is believed only if a hub reports a link on its port. Old
            // firmware may be on either port of a pair: for port 1 that is 2, or 3 if neither hub
            // has a link on 2.
            if (mGigabit) {
                if (!oldFirmware) {
                    if (!hubLink(hubA, w) && !hubLink(hubB, w))
                        return -1;
                } else if (!hubLink(hubA, w)) {
                    if (!hubLink(hubB, w) && !hubLink(hubA, w + 1) && !hubLink(hubB, w + 1))
                        return -1;
                    w = hubLink(hubB, w) ? w : w + 1;
                }
                gigabitPosition = w;
            }
            // In redundant mode two neighbouring ports serve one position, so ports 2 and 3 both
            // become 2. If slot 4 is already held through the other port, this reply is the same
            // place seen over its second link and is refused.
            if (mRedundant) {
                w &= ~1;
                if (!oldFirmware && w < 4 && mDevices[2 * w].IsOccupied() && mDevices[2 * w].mPort != port)
                    return -1;
            }
            position = w;
            break;
        }
        case 8:
        case 9:
        case 48: {
            // One gigabit link is enough for the first hub. With slot 8 taken, a second hub is
            // accepted only if both links are up.
            const bool ok = mDevices[8].IsOccupied() ? (linkUp(0) && linkUp(1)) : (linkUp(0) || linkUp(1));
            if (!ok)
                return -1;
            break;
        }
        default: TRACE_ERR("Discovery reply from unknown device type %d", int(boardId)); return -1;
        }
    }

    for (int i = NUMBER_OF_SLOTS - 1; i >= 1; --i)
        mMACMemory[i] = mMACMemory[0];
    mMACMemory[0] = mac;

    const sLineBayDevice* product = nullptr;
    const int rows = lariatFamily ? NUMBER_OF_LINE_BAY_DEVICES - 1 : NUMBER_OF_LINE_BAY_DEVICES;
    // Searches from the last row to the first, so if two rows share a board id and family the
    // later one is chosen. The last row is left out for the Lariat family.
    for (int row = rows - 1; row >= 0 && !product; --row) {
        const sLineBayDevice& candidate = gLineBayDevices[row];
        if (candidate.mBoardId == boardId &&
            (lariatFamily ? IsLariatDevice(candidate.mProductType) : IsRivetDevice(candidate.mProductType)))
            product = &candidate;
    }
    if (!product) {
        TRACE_ERR("Unknown device.");
        return -1;
    }

    const ULONG type = product->mProductType;
    int slot;
    if (IsHubDevice(type)) {
        if (!mDevices[8].IsOccupied())
            slot = 8;
        else if (!mDevices[9].IsOccupied())
            slot = 9;
        else
            return -1;
    } else {
        // Only the four expander positions have slots.
        if (position < 0 || position > 3) {
            TRACE_ERR("Discovery reply for expander position %d ignored", position);
            return -1;
        }
        // Each position has two slots, the even one for the device on the port and the odd one for
        // an expander cascaded from it.
        int base = 2 * position;
        // Both slots taken means a wrong position. Old firmware cannot tell its exact port, so it
        // may move on to the next one if that has a link: from position 1, with slots 2 and 3
        // full, to slot 4.
        if (mDevices[base].IsOccupied() && mDevices[base + 1].IsOccupied()) {
            if (!oldFirmware)
                return -1;
            const int next = position + 1;
            const bool nextUp = mGigabit ? (hubLink(hubA, next) || hubLink(hubB, next))
                                         : (mParent && mParent->IsLinkUp(UBYTE(next)));
            if (!nextUp || next > 3)
                return -1;
            base = 2 * next;
        }
        if (!mDevices[base].IsOccupied())
            slot = base;
        else if (IsCascadableDevice(type) && !mDevices[base + 1].IsOccupied())
            slot = base + 1;
        else
            return -1;
    }

    sDiscoveredSnakeDevice& d = mDevices[slot];
    d.mProduct = product;
    d.mId = UBYTE(slot);
    // LinkSupervision later uses this port to decide whether the device is still connected, so
    // with old firmware behind a hub it has to be the port worked out above and not the one
    // reported.
    d.mPort = oldFirmware ? UBYTE(mGigabit ? gigabitPosition : 0) : port;
    d.mSlotMark = UBYTE(slot);
    d.mMAC = mac;
    d.mAge = 0;
    d.mMEActive = false;
    d.mUpdateStarted = false;
    d.mThruMode = false;
    // Called after the product is stored, as the starts depend on its type.
    SetPortNumberStarts(d, UBYTE(slot));
    mKeepUpdate[slot] = false;
    // Lariat devices report a type for each card. For the others the product's card count decides
    // how many entries are marked as fitted.
    for (int i = 0; i < 4; ++i) {
        if (IsLariatDevice(type))
            d.mCardTypes[i] = b[14 + i];
        else
            d.mCardTypes[i] = i < product->mNumberOfCards ? UBYTE(CARD_RIVET) : UBYTE(0);
    }
    const sLineBayFirmware* firmware = GetFirmware(product);
    if (!firmware) {
        TRACE_ERR("Updating of %s devices is not supported. The system will attempt to work with the firmware "
                  "already in the unit.",
                  product->mName);
        d.mFirmwareMismatch = false;
    } else {
        // Any difference counts, also a newer version in the device. With no firmware to offer,
        // the device is used as it is.
        d.mFirmwareMismatch = b[11] != UBYTE(firmware->mVersion[0]) || b[12] != UBYTE(firmware->mVersion[1]);
    }
    // The slot is reserved from here on, but the device is sent no channel settings until it
    // confirms the id.
    d.mState = SLOT_ASSIGNING;
    return slot;
}

// Byte 17 is the last card type, hence the 18 bytes needed. The slot is reserved under the lock
// first and the id offered after, so two replies cannot be given the same slot.
void cLariatDeviceManager::ProcessDiscoveryReply()
{
    const sLariatMessage& r = mReceived;
    if (r.mLength < 18) {
        TRACE_ERR("Discovery reply of %d bytes ignored, 18 needed", int(r.mLength));
        return;
    }
    int slot;
    {
        auto lock = LockDevices();
        slot = AdmitDiscoveryReply(r.mBytes);
    }
    if (slot < 0)
        return;
    UBYTE mac[6];
    std::memcpy(mac, r.mBytes + 4, sizeof mac);
    AddAssignIDMessage(mac, UBYTE(slot));
    // Bytes 0 to 2 are the last three printed octets. If they are all zero or all 0xFF the event
    // is logged, but the device is admitted all the same.
    if ((mac[0] == 0 && mac[1] == 0 && mac[2] == 0) || (mac[0] == 0xFF && mac[1] == 0xFF && mac[2] == 0xFF)) {
        if (cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance())
            logger->EventLoggerReportExplicitErrorEvent("Discovered RB device MAC address is not set");
    }
}

// A confirmation says little itself, so everything is taken from the request it answers.
void cLariatDeviceManager::ProcessConfirmation(const sLariatMessage& request)
{
    switch (request.Command()) {
    case LARIAT_ASSIGN_ID: {
        const UBYTE id = request.mBytes[10];
        if (id >= NUMBER_OF_SLOTS) {
            TRACE_ERR("Assign ID confirmation for slot %d ignored", int(id));
            return;
        }
        bool mismatch;
        ULONG type;
        {
            auto lock = LockDevices();
            sDiscoveredSnakeDevice& d = mDevices[id];
            // A second confirmation, or one that arrives after the slot was freed, changes
            // nothing.
            if (d.mState != SLOT_ASSIGNING)
                return;
            d.mState = SLOT_PRESENT;
            mismatch = d.mFirmwareMismatch;
            type = d.GetProductType();
            // DiscoveryCycle looks for this state and starts the update.
            if (mismatch)
                d.mUpdateState = UPDATE_REQUIRED;
        }
        // Comes before the setup below, which sends the gain codes that this call brings up to
        // date.
        if (mParent)
            mParent->UpdateMicPreData(mParent->GetProtocol());
        TellStatus(id);
        // A hub has no channels to set, and a device with the wrong firmware is updated first; it
        // is configured when it is discovered again after its restart.
        if (!mismatch && type != PRODUCT_RB_HUB)
            SetupDeviceAtPosition(id);
        return;
    }
    case LARIAT_SOFT_RESET:
        if (request.Destination() < NUMBER_OF_SLOTS)
            DisconnectDevice(request.Destination(), DISCONNECT_SOFT_RESET);
        return;
    case LARIAT_ENTER_UPDATE_MODE: {
        auto lock = LockDevices();
        // A late confirmation, after a cancel or a time-out, must not start sending data.
        if (mManagerUpdateState != UPDATE_ENTERING)
            return;
        sDiscoveredSnakeDevice& d = mDevices[mUpdateSlot];
        d.mUpdateStarted = false;
        const sLineBayFirmware* firmware = GetFirmware(d.mProduct);
        if (!firmware) {
            TRACE_ERR("Firmware update not supproted for this device.");
            mManagerUpdateState = UPDATE_IDLE;
            return;
        }
        mUpdateImage = firmware->mImage;
        mUpdateSize = firmware->mSize;
        mUpdateTimeout = firmware->mTimeoutMs;
        mUpdateStartAddress = firmware->mStartAddress;
        mUpdateBytesLeft = mUpdateSize;
        // The image, size and address have to be in place before the state changes to sending, as
        // SetupUSBMessageIfRequired adds blocks as soon as it sees that state.
        mPollInterval = 1;
        mManagerUpdateState = UPDATE_SENDING;
        return;
    }
    case LARIAT_UPDATE_DATA: {
        auto lock = LockDevices();
        if (request.mBytes[4] == 1) {
            // The final message: the device restarts with its new firmware.
            if (request.Destination() < NUMBER_OF_SLOTS)
                DisconnectDevice(request.Destination(), DISCONNECT_UPDATE_COMPLETE);
            return;
        }
        if (mManagerUpdateState != UPDATE_SENDING && mManagerUpdateState != UPDATE_ALL_QUEUED)
            return;
        const ULONG address =
            (ULONG(request.mBytes[6]) << 16) | (ULONG(request.mBytes[7]) << 8) | ULONG(request.mBytes[8]);
        // Rounded up, so a short last block is counted. A block outside the image is only traced,
        // and sending goes on.
        const ULONG blocks = (mUpdateSize + UPDATE_BLOCK - 1) / UPDATE_BLOCK;
        const ULONG index = (address - mUpdateStartAddress) / UPDATE_BLOCK;
        if (address < mUpdateStartAddress || index >= blocks)
            TRACE_ERR("Index: %d >= %d -- SFSize: %d,  Capacity: %d", int(index), int(blocks), int(mUpdateSize),
                      int(blocks));
        // Each confirmed block asks for the next. Once all are queued, the same call checks
        // whether the final message may follow.
        AddUpdateDataMessage();
        return;
    }
    default: return;
    }
}

// Compares the report with the slot and acts on the differences: a changed card gets its settings,
// a lost cascade frees the expander, and listeners are told once at the end. Byte 12 is the
// highest one used, hence the 13 bytes needed.
void cLariatDeviceManager::ProcessDeviceStatus()
{
    const sLariatMessage r = mReceived;
    if (r.mLength < 13) {
        TRACE_ERR("Device status of %d bytes ignored, 13 needed", int(r.mLength));
        return;
    }
    const UBYTE slot = r.mBytes[4];
    if (slot >= NUMBER_OF_SLOTS) {
        TRACE_ERR("Device status for slot %d ignored", int(slot));
        return;
    }
    // Work found under the lock is collected here and done after it is released, when the slot
    // already holds the new state.
    std::vector<std::pair<UBYTE, UBYTE>> configure;
    bool changed = false;
    UBYTE dropCascade = 0xFF;
    {
        auto lock = LockDevices();
        sDiscoveredSnakeDevice& d = mDevices[slot];
        if (!d.IsOccupied() || !d.mProduct)
            return;
        const ULONG type = d.GetProductType();
        const UBYTE status = r.mBytes[6];
        const bool lariat = IsLariatDevice(type);
        // The link to the expander is number 1 on Lariat devices and number 0 on the others. The
        // old value is kept because only its loss matters below.
        const bool oldCascade = lariat ? d.mLinks[1] : d.mLinks[0];
        bool links[4];
        bool locked;
        if (lariat) {
            for (UBYTE i = 0; i < 4; ++i) {
                const UBYTE code = r.mBytes[7 + i];
                // A card taken out and put back between two polls shows the same code but has lost
                // its settings. Its bit in byte 11 tells of it: 0x04 has card 2 configured again.
                // An empty place is left alone.
                const bool reinserted = code == d.mCardTypes[i] && (r.mBytes[11] >> i & 1) && code != 0;
                if (code != d.mCardTypes[i] || reinserted) {
                    d.mCardTypes[i] = code;
                    configure.emplace_back(i, code);
                    changed = true;
                }
            }
            // In a Lariat status byte of 0x33, links 0 and 1 are up, the device is locked and the
            // first supply is good.
            locked = status & 0x10;
            const bool psu1 = status & 0x20;
            const bool psu2 = status & 0x40;
            changed |= psu1 != d.mPSU1Good || psu2 != d.mPSU2Good;
            d.mPSU1Good = psu1;
            d.mPSU2Good = psu2;
            for (int i = 0; i < 4; ++i)
                links[i] = status >> i & 1;
        } else {
            locked = status & 0x40;
            for (int i = 0; i < 4; ++i)
                links[i] = status >> (4 + i) & 1;
        }
        changed |= locked != d.mLocked;
        d.mLocked = locked;
        for (int i = 0; i < 4; ++i) {
            changed |= links[i] != d.mLinks[i];
            d.mLinks[i] = links[i];
        }
        // Only an even slot has an expander behind it. It is dropped at the moment the link goes,
        // not on each report without one.
        const bool newCascade = lariat ? d.mLinks[1] : d.mLinks[0];
        if ((slot & 1) == 0 && oldCascade && !newCascade)
            dropCascade = UBYTE(slot + 1);
        if (type == PRODUCT_RB168 || type == PRODUCT_RB164 || type == PRODUCT_RB012) {
            const bool thru = r.mBytes[12] != 0;
            changed |= thru != d.mThruMode;
            d.mThruMode = thru;
        }
    }
    for (const auto& card : configure) {
        // Brings the gain codes up to date before they are packed, as they may depend on the card
        // just found.
        if (mParent)
            mParent->UpdateMicPreData(mParent->GetProtocol());
        ConfigureNewCard(slot, card.first, card.second);
    }
    if (dropCascade < NUMBER_OF_SLOTS)
        DisconnectDevice(dropCascade, DISCONNECT_CASCADED_DEVICE);
    if (changed)
        TellStatus(slot);
}

// Keeps the port links that admission and LinkSupervision use to tell whether a device behind the
// hub is connected.
void cLariatDeviceManager::ProcessRBHubStatus()
{
    const sLariatMessage r = mReceived;
    if (r.mLength < 13) {
        TRACE_ERR("Hub status of %d bytes ignored, 13 needed", int(r.mLength));
        return;
    }
    const UBYTE slot = r.mBytes[4];
    if (slot >= NUMBER_OF_SLOTS) {
        TRACE_ERR("Hub status for slot %d ignored", int(slot));
        return;
    }
    bool changed = false;
    {
        auto lock = LockDevices();
        sDiscoveredSnakeDevice& d = mDevices[slot];
        if (!d.IsOccupied())
            return;
        const bool locked = r.mBytes[6] & 1;
        changed |= locked != d.mLocked;
        d.mLocked = locked;
        for (int i = 0; i < 4; ++i) {
            // The bits are active low: 0x0E in byte 12 means that port 0 alone has a link.
            const bool link = !(r.mBytes[12] >> i & 1);
            changed |= link != d.mHubPortLinks[i];
            d.mHubPortLinks[i] = link;
        }
    }
    if (changed)
        TellStatus(slot);
}

// Like the hub status, but it covers only ports 2 and 3, and a lost port frees its devices at once
// instead of at the next supervision.
void cLariatDeviceManager::ProcessSBStatus()
{
    const sLariatMessage r = mReceived;
    if (r.mLength < 18) {
        TRACE_ERR("Stagebox status of %d bytes ignored, 18 needed", int(r.mLength));
        return;
    }
    const UBYTE slot = r.mBytes[4];
    if (slot >= NUMBER_OF_SLOTS) {
        TRACE_ERR("Stagebox status for slot %d ignored", int(slot));
        return;
    }
    bool changed = false;
    bool lostPort[4] = {};
    {
        auto lock = LockDevices();
        sDiscoveredSnakeDevice& d = mDevices[slot];
        if (!d.IsOccupied())
            return;
        const bool locked = r.mBytes[6] & 0x10;
        const bool meActive = r.mBytes[6] & 0x80;
        changed |= locked != d.mLocked || meActive != d.mMEActive;
        d.mLocked = locked;
        d.mMEActive = meActive;
        for (int port = 2; port <= 3; ++port) {
            const bool link = !(r.mBytes[17] >> port & 1);
            // Set only when a link that was up has gone, so an empty port causes nothing.
            if (d.mHubPortLinks[port] && !link)
                lostPort[port] = true;
            changed |= link != d.mHubPortLinks[port];
            d.mHubPortLinks[port] = link;
        }
    }
    // Port 2 serves slots 4 and 5, port 3 serves slots 6 and 7.
    for (int port = 2; port <= 3; ++port)
        if (lostPort[port]) {
            DisconnectDevice(UBYTE(2 * port), DISCONNECT_LOST_LINK);
            DisconnectDevice(UBYTE(2 * port + 1), DISCONNECT_LOST_LINK);
        }
    if (changed)
        TellStatus(slot);
}

// A discovery command from the other end means that another master is there and no device will
// answer. It is entered in slot 0 as present straight away, with no id to assign and no MAC.
void cLariatDeviceManager::ProcessDiscoveryCommand()
{
    const sLariatMessage r = mReceived;
    {
        auto lock = LockDevices();
        sDiscoveredSnakeDevice& d = mDevices[0];
        // Repeated discoveries just keep the entry alive, and listeners are told only the first
        // time. Any other device in slot 0 is left as it is.
        if (d.IsOccupied()) {
            d.mAge = 0;
            return;
        }
        const bool ours = std::memcmp(r.mBytes + 4, "Discover", 8) == 0 && std::memcmp(r.mBytes + 12, "yV2", 3) == 0;
        const bool gigabit = mParent && (mParent->IsFathomLinkUp(0) || mParent->IsFathomLinkUp(1));
        // Rows 11-13: the three dual masters.
        const sLineBayDevice* product = !ours ? &gLineBayDevices[13] : gigabit ? &gLineBayDevices[11]
                                                                                  : &gLineBayDevices[12];
        d.mProduct = product;
        d.mState = SLOT_PRESENT;
        d.mId = 0;
        d.mSlotMark = 0;
        d.mMAC = 0;
        d.mAge = 0;
        d.mFirstInput = 0;
        d.mFirstOutput = 0;
        d.mUpdateStarted = false;
        d.mThruMode = false;
        d.mMEActive = false;
        for (int i = 0; i < 4; ++i)
            d.mCardTypes[i] = i < product->mNumberOfCards ? UBYTE(CARD_DUAL_MASTER) : UBYTE(0);
    }
    TellStatus(0);
}

// Sends a discovery, starts a waiting firmware update and ages the devices. During an update no
// discovery is sent, but ageing goes on.
void cLariatDeviceManager::DiscoveryCycle()
{
    auto lock = LockDevices();
    if (!IsUpdating() && mParent && mParent->IsPortLinkActive()) {
        AddDiscoveryMessage();
        // Starts the first device that needs an update and stops, since there is one set of update
        // fields for all slots.
        for (UBYTE slot = 0; slot < NUMBER_OF_SLOTS; ++slot)
            if (mDevices[slot].mUpdateState == UPDATE_REQUIRED) {
                AddEnterUpdateMessage(slot);
                mDevices[slot].mUpdateStarted = true;
                break;
            }
    }
    for (int i = NUMBER_OF_SLOTS - 1; i >= 1; --i)
        mMACMemory[i] = mMACMemory[0];
    mMACMemory[0] = 0;
    const bool gigabitDown = !mParent || !mParent->IsFathomLinkUp(0) || !mParent->IsFathomLinkUp(1);
    // A device that is entering update mode may be silent, so its age is held at zero. At the
    // limit only the device marked 8 is dropped, and only in gigabit mode with at least one of the
    // two links down; others stay at the limit.
    for (UBYTE slot = 0; slot < NUMBER_OF_SLOTS; ++slot) {
        sDiscoveredSnakeDevice& d = mDevices[slot];
        if (!d.IsOccupied() || d.mUpdateStarted)
            d.mAge = 0;
        else if (d.mAge < AGE_LIMIT_MS)
            d.mAge += AGE_STEP_MS;
        else if (d.mSlotMark == 8 && mGigabit && gigabitDown)
            DisconnectDevice(slot, DISCONNECT_TIMED_OUT);
    }
}

// Runs on each tick and frees the slots whose link is gone, by the hub ports in gigabit mode and
// by the parent's own ports otherwise. A change of redundant mode is seen by comparing with the
// previous tick.
void cLariatDeviceManager::LinkSupervision()
{
    if (!mParent)
        return;
    auto lock = LockDevices();
    const bool wasRedundant = mWasRedundant;
    mRedundant = mParent->IsRedundantLinkMode();
    mWasRedundant = mRedundant;
    if (mGigabit) {
        // With both gigabit links gone neither hub can be reached, and so nothing behind them
        // either.
        if (!mParent->IsFathomLinkUp(0) && !mParent->IsFathomLinkUp(1)) {
            for (UBYTE slot = 8; slot <= 9; ++slot)
                DisconnectDevice(slot, DISCONNECT_LOST_LINK_TO_RB_HUB);
            for (UBYTE slot = 0; slot < 8; ++slot)
                DisconnectDevice(slot, DISCONNECT_LOST_RB_HUB);
            return;
        }
        for (int k = 0; k < 4; ++k) {
            const sDiscoveredSnakeDevice& d = mDevices[2 * k];
            // A dual master did not come through a hub port, so the hub links say nothing about
            // it.
            if (!d.IsOccupied() || IsDualMasterDevice(d.GetProductType()))
                continue;
            const int p = d.mPort;
            // A link on either hub is enough. Only the even slot is tested; its expander has no
            // link of its own and goes with it.
            const bool linked = p < 4 && (mDevices[8].mHubPortLinks[p] || mDevices[9].mHubPortLinks[p]);
            if (!linked) {
                DisconnectDevice(UBYTE(2 * k), DISCONNECT_LOST_LINK_ON_RB_HUB);
                DisconnectDevice(UBYTE(2 * k + 1), DISCONNECT_CASCADED_DEVICE);
            }
        }
        return;
    }
    for (int k = 0; k < 4; ++k) {
        const UBYTE primary = UBYTE(2 * k);
        const UBYTE secondary = UBYTE(2 * k + 1);
        const UBYTE q = mDevices[primary].mPort;
        if (!mRedundant) {
            if (!mParent->IsLinkUp(q) && mDevices[primary].IsOccupied()) {
                if ((q & 1) == 0)
                    AddDeviceResetMessage(primary);
                DisconnectDevice(primary, DISCONNECT_LOST_LINK);
                DisconnectDevice(secondary, DISCONNECT_CASCADED_DEVICE);
            }
            // In redundant mode a device on port 1 was placed in position 0. When the mode ends it
            // belongs in position 1, so it is reset and will be discovered again there.
            if (wasRedundant && (q & 1) && mDevices[primary].IsOccupied()) {
                AddDeviceResetMessage(primary);
                AddDeviceResetMessage(secondary);
            }
        } else {
            // Ports pair up as 0 and 1, 2 and 3. A device is lost only when both ports of its pair
            // are down.
            const UBYTE partner = (q & 1) ? UBYTE(q - 1) : UBYTE(q + 1);
            if (!mParent->IsLinkUp(q) && !mParent->IsLinkUp(partner)) {
                DisconnectDevice(primary, DISCONNECT_LOST_REDUNDANT_LINK);
                DisconnectDevice(secondary, DISCONNECT_LOST_REDUNDANT_LINK);
            }
            // Redundant mode uses only the even positions, so devices in positions 1 and 3 are
            // reset to be placed afresh.
            if (!wasRedundant && (k & 1)) {
                AddDeviceResetMessage(primary);
                AddDeviceResetMessage(secondary);
            }
        }
    }
}

// Asks one slot per call, so a full round takes as many calls as there are slots. The parent's
// local status is asked for once a round.
void cLariatDeviceManager::StatusPoll()
{
    mStatusIndex = mStatusIndex + 1 >= NUMBER_OF_SLOTS ? 0 : mStatusIndex + 1;
    if (mStatusIndex == 0 && mParent)
        mParent->TriggerGetLocalStatus();
    auto lock = LockDevices();
    const sDiscoveredSnakeDevice& d = mDevices[mStatusIndex];
    // A device that is taking new firmware is not disturbed, and one that has not confirmed its id
    // cannot be addressed yet.
    if (d.mState == SLOT_PRESENT && d.mUpdateState != UPDATE_UPDATING)
        AddGetDeviceStatusMessage(UBYTE(mStatusIndex));
}

void cLariatDeviceManager::SendMENames()
{
}

// Firmware update -------------------------------------------------------------

const sLineBayFirmware* cLariatDeviceManager::GetFirmware(const sLineBayDevice* product) const
{
    const sLineBayFirmware* firmware = FindLineBayFirmware(product);
    // Placeholder bytes never reach a real device's flash.
    if (firmware && firmware->mPlaceholder && !(mParent && mParent->IsDeviceInjected()))
        return nullptr;
    return firmware;
}

// Starts an update by asking the device to enter update mode; no data goes out until
// ProcessConfirmation sees the answer.
void cLariatDeviceManager::AddEnterUpdateMessage(UBYTE slot)
{
    if (slot >= NUMBER_OF_SLOTS)
        return;
    auto lock = LockDevices();
    sLariatMessage m = NewMessage(slot, LARIAT_ENTER_UPDATE_MODE, 4, true, CONFIG_RETRIES);
    m.mReplyTimeout = ENTER_UPDATE_TIMEOUT;
    AddMessageToQueue(m, false);
    // The time allowed for the whole update counts from here, so it includes the wait for the
    // device to enter the mode.
    mUpdateStartTick = mTickCount;
    mUpdateSlot = slot;
    const sLineBayFirmware* firmware = GetFirmware(mDevices[slot].mProduct);
    mUpdateTimeout = firmware ? firmware->mTimeoutMs : DEFAULT_UPDATE_TIMEOUT_MS;
    mManagerUpdateState = UPDATE_ENTERING;
    mDevices[slot].mUpdateState = UPDATE_UPDATING;
    mDevices[slot].mUpdateStarted = true;
    TellStatus(slot);
}

// Makes one step of the update: the next block while sending, or the final message once all blocks
// are confirmed. Both the send step and each confirmation call it, so it has to do nothing when
// there is nothing to do.
void cLariatDeviceManager::AddUpdateDataMessage()
{
    auto lock = LockDevices();
    if (mManagerUpdateState == UPDATE_SENDING) {
        // With no image or no bytes left there is no further block, and the next call may try the
        // final message.
        if (!mUpdateImage || mUpdateBytesLeft == 0 || mUpdateBytesLeft > mUpdateSize) {
            mManagerUpdateState = UPDATE_ALL_QUEUED;
            return;
        }
        // How far the image has been queued, also used for the device address. With a size of 100,
        // 36 bytes left and a start of 0x1000, the offset is 64 and the address 0x1040, sent high
        // byte first as 00 10 40.
        const ULONG offset = mUpdateSize - mUpdateBytesLeft;
        const ULONG address = mUpdateStartAddress + offset;
        sLariatMessage m = NewMessage(mUpdateSlot, LARIAT_UPDATE_DATA, 24, true, CONFIG_RETRIES);
        m.mReplyTimeout = UPDATE_DATA_TIMEOUT;
        m.mBytes[4] = 0;
        m.mBytes[5] = 2;
        m.mBytes[6] = UBYTE(address >> 16);
        m.mBytes[7] = UBYTE(address >> 8);
        m.mBytes[8] = UBYTE(address);
        const ULONG n = mUpdateBytesLeft < ULONG(UPDATE_BLOCK) ? mUpdateBytesLeft : ULONG(UPDATE_BLOCK);
        std::memcpy(m.mBytes + 9, mUpdateImage + offset, n);
        mUpdateBytesLeft -= n;
        if (mUpdateBytesLeft == 0)
            mManagerUpdateState = UPDATE_ALL_QUEUED;
        AddMessageToQueue(m, false);
        return;
    }
    if (mManagerUpdateState != UPDATE_ALL_QUEUED)
        return;
    {
        // A block still queued or waiting may yet be repeated, and the final message makes the
        // device restart, so it must follow the last confirmation. Both mutexes are held together
        // so that a block moving between the lists for a retry is not missed.
        std::lock_guard<std::recursive_mutex> listLock(mListMutex);
        std::lock_guard<std::recursive_mutex> queueLock(mQueueMutex);
        for (const sLariatMessage& m : mLariatMessagesAwaitingReply)
            if (m.Command() == LARIAT_UPDATE_DATA)
                return;
        for (const sLariatMessage& m : mLariatMessageQueue)
            if (m.Command() == LARIAT_UPDATE_DATA)
                return;
    }
    sLariatMessage m = NewMessage(mUpdateSlot, LARIAT_UPDATE_DATA, 24, true, CONFIG_RETRIES);
    m.mReplyTimeout = UPDATE_DATA_TIMEOUT;
    // A 1 in byte 4 marks the final message; data blocks have 0 there.
    m.mBytes[4] = 1;
    AddMessageToQueue(m, false);
    // Set when the final message is queued, before it is confirmed. The keep flag carries the
    // state through the disconnect that the confirmation brings.
    mDevices[mUpdateSlot].mUpdateState = UPDATE_COMPLETE;
    mKeepUpdate[mUpdateSlot] = true;
    mPollInterval = POLL_INTERVAL;
    mManagerUpdateState = UPDATE_IDLE;
}

// Gives up the current update and leaves the slot marked as failed, so DiscoveryCycle does not
// start it again by itself.
void cLariatDeviceManager::CancelUpdate()
{
    auto lock = LockDevices();
    ReportEvent("Lariat Device Update Failed.");
    {
        std::lock_guard<std::recursive_mutex> listLock(mListMutex);
        // Removed from the waiting list so that these requests are neither retried nor able to
        // expire and cancel a second time.
        mLariatMessagesAwaitingReply.remove_if([](const sLariatMessage& m) {
            return m.Command() == LARIAT_ENTER_UPDATE_MODE || m.Command() == LARIAT_UPDATE_DATA;
        });
    }
    mManagerUpdateState = UPDATE_IDLE;
    mDevices[mUpdateSlot].mUpdateState = UPDATE_FAILED;
    // Back from the fast polling used while data was being sent.
    mPollInterval = POLL_INTERVAL;
    TellStatus(mUpdateSlot);
}

SLONG cLariatDeviceManager::GetManagerUpdateState() const
{
    auto lock = LockDevices();
    return mManagerUpdateState;
}

UBYTE cLariatDeviceManager::GetUpdateSlot() const
{
    auto lock = LockDevices();
    return mUpdateSlot;
}

ULONG cLariatDeviceManager::GetUpdateTimeout() const
{
    auto lock = LockDevices();
    return mUpdateTimeout;
}

ULONG cLariatDeviceManager::GetUpdateBytesLeft() const
{
    auto lock = LockDevices();
    return mUpdateBytesLeft;
}

// Inspection ----------------------------------------------------------------

size_t cLariatDeviceManager::GetQueueLength() const
{
    // A momentary figure: other threads may add or take messages as soon as the lock is released.
    // The send step uses it only to pace the update.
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
    // Returns a copy of the whole queue, so the caller can walk it without holding the mutex.
    std::lock_guard<std::recursive_mutex> lock(mQueueMutex);
    return mLariatMessageQueue;
}

std::list<sLariatMessage> cLariatDeviceManager::GetAwaitingReply() const
{
    std::lock_guard<std::recursive_mutex> lock(mListMutex);
    return mLariatMessagesAwaitingReply;
}
