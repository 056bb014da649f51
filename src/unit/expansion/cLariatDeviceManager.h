#pragma once
// The message protocol of one Tandem link. Messages are built here, queued,
// handed one at a time to the link driver as a USB transaction, kept while
// they wait for their reply, retried or given up on time-out; what the
// devices send back is read through the receive count and dispatched.
//
// Wire form of a message (sLariatMessage::mBytes): byte 0 the count of the
// bytes after it, 1 the destination device id (0xFF every device), 2 the
// sequence number, 3 the command, 4-25 the payload. Sequence numbers run
// 0..254 and wrap; 255 marks the internal poll entry, which is never sent:
// at the head of the queue it becomes a read of the receive count.
//
// Threads: the transaction work (SetupUSBMessageIfRequired,
// ProcessLariatReturnBytes) runs inside the USB manager's exchange loop;
// the builders also run from message dispatch through the driver's setters.
// The queue and the awaiting-reply list each have a recursive mutex. The
// device slot table (and the update state) is guarded by the driver's
// mic-pre mutex, which every path takes first. Lock order: the driver's
// mic-pre mutex, then the list mutex, then the queue mutex; nothing calls
// into the driver while holding the list or queue mutex. The counters of
// the transaction side are touched only inside the exchange loop.

#include "TBNetTypes.h"
#include "sLineBayDevice.h"
#include "sLineBayFirmware.h"

#include <cstdint>
#include <deque>
#include <list>
#include <mutex>

class cLariatDriverBase;

struct sLariatMessage {
    static constexpr int SIZE = 26;
    // The most bytes one transmit-buffer write carries.
    static constexpr int MAX_TRANSMIT = 25;
    static constexpr SLONG DEFAULT_REPLY_TIMEOUT = 400;

    UBYTE mBytes[SIZE] = {};
    // Wire bytes to transmit: count + 1.
    UBYTE mLength = 0;
    UBYTE mExpectsReply = 0;
    // Milliseconds since it was sent.
    SLONG mElapsed = 0;
    UBYTE mRetries = 0;
    SLONG mReplyTimeout = DEFAULT_REPLY_TIMEOUT;
    UBYTE mMaxRetries = 0;

    UBYTE Count() const { return mBytes[0]; }
    UBYTE Destination() const { return mBytes[1]; }
    UBYTE Sequence() const { return mBytes[2]; }
    UBYTE Command() const { return mBytes[3]; }
};

enum eLariatCommand : UBYTE {
    LARIAT_NO_COMMAND = 0,
    LARIAT_SOFT_RESET = 1,
    LARIAT_DISCOVERY = 2,
    LARIAT_ASSIGN_ID = 3,
    LARIAT_UNUSED = 4,
    LARIAT_ENTER_UPDATE_MODE = 5,
    LARIAT_UPDATE_DATA = 6,
    LARIAT_SET_DEVICE_CONFIG = 7,
    LARIAT_GET_DEVICE_STATUS = 8,
    LARIAT_MIC_PRE_SETTINGS = 9,
    LARIAT_CHANNEL_NAMES = 10,
    LARIAT_REMOTE_MIIM_COMMAND = 11,
    LARIAT_DISCOVERY_REPLY = 12,
    LARIAT_ASSIGN_ID_REPLY = 13,
    LARIAT_CONFIRMATION = 14,
    LARIAT_MIIM_REPLY = 15,
    LARIAT_DEVICE_POKE = 16,
    LARIAT_DEVICE_STATUS = 17,
    LARIAT_CHANNEL_NAMES_CHECKSUM = 18,
    LARIAT_SET_MAC_ADDRESS = 19,
    LARIAT_SET_SRC_BYPASS = 20,
    LARIAT_SET_DIGITAL_OUTPUT_RATE = 21,
    LARIAT_CONFIGURE_LINE_OUT = 22,
    LARIAT_DELUXE_MIC_PRE_SETTINGS = 23,
    LARIAT_READ_REG_REQUEST = 24,
    LARIAT_READ_REG_DATA = 25,
    LARIAT_RB_HUB_STATUS = 26,
    LARIAT_LCD_DATA = 27,
    LARIAT_LCD_BRIGHTNESS = 28,
    LARIAT_GET_SB_STATUS = 29,
    LARIAT_WRITE_REG = 30,
    LARIAT_SET_IO_CARD_TYPE = 38,
    LARIAT_NUMBER_OF_COMMANDS = 39,
    LARIAT_POLL_ENTRY = 255
};

enum eDisconnectReason : UBYTE {
    DISCONNECT_LOST_LINK = 0,
    DISCONNECT_LOST_REDUNDANT_LINK = 1,
    DISCONNECT_CASCADED_DEVICE = 2,
    DISCONNECT_TIMED_OUT = 3,
    DISCONNECT_SOFT_RESET = 4,
    DISCONNECT_UPDATE_COMPLETE = 5,
    DISCONNECT_REDUNDANT_MODE_ENABLED = 6,
    DISCONNECT_LOST_RB_HUB = 7,
    DISCONNECT_LOST_LINK_ON_RB_HUB = 8,
    DISCONNECT_UPDATE_TIMED_OUT = 9,
    DISCONNECT_LOST_LINK_TO_RB_HUB = 10,
    DISCONNECT_ASSIGN_ID_TIMED_OUT = 11
};

const char* GetCommandString(UBYTE command);
const char* GetDisconnectReasonString(UBYTE reason);

class cLariatDeviceManager
{
public:
    static constexpr int NUMBER_OF_SLOTS = 10;
    static constexpr size_t MAX_QUEUED = 128;
    static constexpr size_t MAX_AWAITING_REPLY = 64;
    static constexpr SLONG TICK_MS = 20;
    static constexpr SLONG HOLD_OFF_TICKS = 8;
    static constexpr int MAX_TRANSACTIONS_PER_RUN = 100;
    static constexpr int DISCOVERY_TICKS = 50;
    static constexpr int STATUS_TICKS = 5;
    static constexpr int POLL_INTERVAL = 5;
    static constexpr UBYTE POLL_SEQUENCE = 255;
    // A message is at most 26 wire bytes, so its count byte at most 25.
    static constexpr UBYTE MAX_RECEIVE_COUNT = 25;
    static constexpr UBYTE FLUSH_RECEIVER = 0xFF;
    static constexpr UBYTE BROADCAST = 0xFF;
    static constexpr SLONG AGE_STEP_MS = 1000;
    static constexpr SLONG AGE_LIMIT_MS = 10000;
    static constexpr int UPDATE_BLOCK = 16;
    // The data phase adds a block only while at most this many messages
    // wait for a reply and at most this many are queued.
    static constexpr size_t UPDATE_WINDOW = 5;
    static constexpr SLONG ENTER_UPDATE_TIMEOUT = 30000;
    static constexpr SLONG UPDATE_DATA_TIMEOUT = 800;
    static constexpr UBYTE CONFIG_RETRIES = 7;

    // The manager's side of a firmware update.
    enum eManagerUpdateState : SLONG {
        UPDATE_IDLE = 0,
        UPDATE_ENTERING = 1,
        UPDATE_SENDING = 2,
        UPDATE_ALL_QUEUED = 3
    };

    cLariatDeviceManager();
    ~cLariatDeviceManager();

    // Copies the driver's redundant, name-sending and gigabit answers.
    void SetParent(cLariatDriverBase* parent);
    cLariatDriverBase* GetParent() const { return mParent; }

    // Protocol ------------------------------------------------------------
    void AddMessageToQueue(sLariatMessage message, bool retry);
    void AddOrReplaceCardMessage(const sLariatMessage& message);
    // Offered on every pass of the USB exchange loop; tick is true on the
    // first pass after each kick (20 ms). True when a transaction was made.
    bool SetupUSBMessageIfRequired(bool tick);
    // The return of a read transaction, count bytes. Any content.
    void ProcessLariatReturnBytes(const UBYTE* bytes, UBYTE count);

    void AddDiscoveryMessage();
    void AddDevicePokeMessage();
    void AddDeviceResetMessage(UBYTE id);
    void AddGetDeviceStatusMessage(UBYTE id);
    void AddSetMACMessage(uint64_t mac);
    void AddAssignIDMessage(const UBYTE (&mac)[6], UBYTE id);
    void AddChannelNameAndStereoMessage(UBYTE channel, const char* name, bool stereo, UBYTE first, UBYTE second);
    void AddLCDDataMessage(UBYTE id, bool flag, UBYTE value, const char* first, const char* second,
                           UBYTE third, UBYTE fourth);
    void AddPollForReceivedMessage();
    // The read of the pending receive count, not queued.
    sLariatMessage CreateReadMessage() const;

    // The next sequence number (254 wraps to 0). Any thread.
    UBYTE NextMessageID();

    // Device slots and port lookups ----------------------------------------
    sDiscoveredSnakeDevice GetDeviceDetails(UBYTE id) const;
    bool GetDevicePresent(UBYTE id) const;
    bool AreAnyDevicesPresent() const;
    bool IsSB4816Present() const;
    // The slot holding the input or output port (0-127) of this link, or
    // null.
    const sDiscoveredSnakeDevice* GetDeviceForInputPortNumber(UBYTE port) const;
    const sDiscoveredSnakeDevice* GetDeviceForOutputPortNumber(UBYTE port) const;
    UBYTE GetStartInputPortNumberForDeviceID(UBYTE id) const;
    UBYTE GetStartOutputPortNumberForDeviceID(UBYTE id) const;
    bool IsAnalogueInput(UBYTE port) const;
    bool IsDigitalInput(UBYTE port) const;
    bool PortHasDigitalAssistance(UBYTE port) const;
    bool IsDeluxeMicPre(UBYTE port) const;
    // Card index (0-3) of an input port on its device, or -1 (also for a
    // product without cards, such as a hub).
    int GetCardIndexForInputPort(const sDiscoveredSnakeDevice& device, UBYTE port) const;
    UBYTE GetRivetCardNumber(UBYTE port) const;
    // Update state 3 of a slot back to 0; another state is traced.
    void ResetUpdateState(UBYTE id);
    // Marks the slot changed for the status object.
    void LoadOfflineLariatDevice(UBYTE id);
    bool NewLariatDeviceAllowed() const;
    bool NewRivetDeviceAllowed() const;

    // Configuration messages of the device side. The port-based ones act
    // only on a device that holds the port (the mic-pre ones only once it is
    // present); devices are admitted by discovery.
    void AddLariatMicPreMessage(UBYTE port);
    void AddRivetMicPreMessage(UBYTE port);
    void AddSRCBypassMessage(UBYTE port);
    void AddDigitalOutputSampleRateMessage(UBYTE port);
    void AddLineOutMessage(UBYTE port);
    void AddIOCardTypeMessage(UBYTE id, bool typeTwo);
    void AddConfigMessage(UBYTE id, UBYTE key, UBYTE value);
    // The mic-pre bytes of a card after its card byte (message byte 4).
    void PackLariatMicPreMessage(sLariatMessage& message, UBYTE port, UBYTE card, UBYTE inputsPerCard) const;
    void PackLariatDeluxeMicPreMessage(sLariatMessage& message, UBYTE port, UBYTE card) const;
    static UBYTE GetDigitalOutputRateUBYTEFromEnum(ULONG rate);
    void ConfigureNewCard(UBYTE id, UBYTE cardIndex, UBYTE cardType);
    void SetupDeviceAtPosition(UBYTE id);
    void DisconnectDevice(UBYTE slot, UBYTE reason);
    void LinkDown();

    // Firmware update ------------------------------------------------------
    // The descriptor of a product, or null; a placeholder image counts as
    // none unless the link runs on an injected device.
    const sLineBayFirmware* GetFirmware(const sLineBayDevice* product) const;
    void AddEnterUpdateMessage(UBYTE slot);
    void AddUpdateDataMessage();
    void CancelUpdate();
    SLONG GetManagerUpdateState() const;
    UBYTE GetUpdateSlot() const;
    ULONG GetUpdateTimeout() const;
    ULONG GetUpdateBytesLeft() const;
    int GetPollInterval() const { return mPollInterval; }

    // Inspection ----------------------------------------------------------
    size_t GetQueueLength() const;
    size_t GetAwaitingReplyCount() const;
    std::deque<sLariatMessage> GetQueue() const;
    std::list<sLariatMessage> GetAwaitingReply() const;
    // The last message received, as copied from its return.
    sLariatMessage GetReceivedMessage() const { return mReceived; }
    UBYTE GetPendingReceiveCount() const { return mPendingReceiveCount; }
    bool IsFlushPending() const { return mFlushReceiver; }
    bool IsHoldOff() const { return mHoldOff; }
    SLONG GetTickCount() const { return mTickCount; }
    bool IsGigabitMode() const { return mGigabit; }
    void SetGigabitMode(bool gigabit) { mGigabit = gigabit; }
    bool IsRedundantMode() const { return mRedundant; }
    uint64_t GetMACMemory(int entry) const;
    bool IsNameSendingEnabled() const { return mNamesEnabled; }

protected:
    // Handlers of received messages and the per-tick device work: device
    // admission (discovery), supervision of the links and devices, and the
    // status poll. SendMENames sends nothing.
    void ProcessConfirmation(const sLariatMessage& request);
    void ProcessDeviceStatus();
    void ProcessRBHubStatus();
    void ProcessSBStatus();
    void ProcessDiscoveryCommand();
    void ProcessDiscoveryReply();
    void DiscoveryCycle();
    void LinkSupervision();
    void StatusPoll();
    void SendMENames();

private:
    // The slot table's lock: the driver's mic-pre mutex (a mutex of the
    // manager's own while it has no driver).
    std::unique_lock<std::recursive_mutex> LockDevices() const;
    void TellStatus(UBYTE slot);
    bool IsUpdating() const { return mManagerUpdateState != UPDATE_IDLE; }
    // Which slot a discovery reply goes to, or -1 (dropped).
    int AdmitDiscoveryReply(const UBYTE* bytes);
    void SetPortNumberStarts(sDiscoveredSnakeDevice& device, UBYTE slot);
    void ReportEvent(const char* text) const;
    void AgeAwaitingReplies();
    // A message with the next sequence number, count, destination and
    // command set, the reply expectation and retries given, and the default
    // reply time-out.
    sLariatMessage NewMessage(UBYTE destination, UBYTE command, UBYTE count, bool expectsReply,
                              UBYTE maxRetries);
    bool EndTransaction(bool made);

    cLariatDriverBase* mParent = nullptr;
    bool mRedundant = false;
    bool mNamesEnabled = false;
    bool mGigabit = false;

    mutable std::recursive_mutex mQueueMutex;
    mutable std::recursive_mutex mListMutex;
    std::deque<sLariatMessage> mLariatMessageQueue;
    std::list<sLariatMessage> mLariatMessagesAwaitingReply;
    // Guarded by the queue mutex.
    UBYTE mSequence = 0;

    SLONG mTickCount = 0;
    bool mHoldOff = false;
    SLONG mHoldOffStart = 0;
    int mTransactionCount = 0;
    int mDiscoveryTick = 0;
    int mStatusTick = 0;
    int mPollTick = 0;
    int mPollInterval = POLL_INTERVAL;
    UBYTE mPendingReceiveCount = 0;
    bool mNextReturnIsMessage = false;
    bool mFlushReceiver = false;
    sLariatMessage mReceived;

    int mStatusIndex = 0;
    // The redundant answer of the previous tick.
    bool mWasRedundant = false;
    mutable std::recursive_mutex mOwnDeviceMutex;

    sDiscoveredSnakeDevice mDevices[NUMBER_OF_SLOTS];
    // Entry 0 the MAC admitted last in this discovery cycle, 1-9 the one
    // before.
    uint64_t mMACMemory[NUMBER_OF_SLOTS] = {};
    bool mKeepUpdate[NUMBER_OF_SLOTS] = {};

    // Firmware update; guarded with the slot table.
    SLONG mManagerUpdateState = UPDATE_IDLE;
    UBYTE mUpdateSlot = 0;
    SLONG mUpdateStartTick = 0;
    ULONG mUpdateTimeout = DEFAULT_UPDATE_TIMEOUT_MS;
    const UBYTE* mUpdateImage = nullptr;
    ULONG mUpdateSize = 0;
    ULONG mUpdateStartAddress = 0;
    ULONG mUpdateBytesLeft = 0;
};
