/*
 * Runs the card's exchanges as a state machine: USBSetup writes at most one packet per call and
 * notes in mState which reply is due, and USBReturn reads that reply and picks the next step.
 * Received groups of four bytes pass through AddRxDataToQueue, which rebuilds messages and queues
 * them for the net object's tick. In the other direction USBSetup pulls pending mic-pre settings
 * from the net object, so CreateNetObjects must have run before any are sent. Reading waiting data
 * goes before sending settings.
 */
#include "cPortBPlusDante.h"

#include "OptionCardSupport.h"
#include "TBNetTrace.h"
#include "cPortBPlusDanteNetObject.h"

#include <cstring>

namespace
{
constexpr UBYTE MAGIC[4] = {'D', 'N', 'T', 'E'};
constexpr UWORD TO_CARD_MARK = 0x0001;
// Header: magic, length and mark; the payload follows.
constexpr size_t FRAME_HEADER = 8;

// A "DNTE" frame to the card: command and data after the four fixed
// payload positions.
std::vector<UBYTE> DanteFrame(UBYTE command, const UBYTE* data, size_t count)
{
    // The length counts the four fixed positions as well as the data: a mic-pre setting with 4
    // data bytes has length 8 and makes a frame of 16 bytes.
    const UWORD payload = UWORD(SPI_MESS_DATA_START + count);
    std::vector<UBYTE> frame(FRAME_HEADER + payload, 0);
    std::memcpy(frame.data(), MAGIC, sizeof MAGIC);
    frame[4] = UBYTE(payload >> 8);
    frame[5] = UBYTE(payload);
    frame[6] = UBYTE(TO_CARD_MARK >> 8);
    frame[7] = UBYTE(TO_CARD_MARK);
    frame[FRAME_HEADER + 1] = command;
    // A request without data passes a null pointer, which memcpy must not be given even for a
    // count of 0.
    if (count)
        std::memcpy(frame.data() + FRAME_HEADER + SPI_MESS_DATA_START, data, count);
    return frame;
}
} // namespace

cPortBPlusDante::cPortBPlusDante(cUSBManager* manager, UBYTE programRegisterAddress, UBYTE cardBusAddress,
                                 cEthernetSwitchSetup* ethernetSwitch, cPortBSocketType* socketTypes,
                                 bool channels128)
    : cOptionCardDriverBase(manager, programRegisterAddress, cardBusAddress)
    , mEthernetSwitch(ethernetSwitch)
    , mSocketTypes(socketTypes)
    , m128Channels(channels128)
{
    AddDriver(POLL_PRIORITY, POLL_PERIOD);
    USBStart();
}

cPortBPlusDante::~cPortBPlusDante()
{
    // The driver leaves the poll table before the object is deleted, because USBSetup uses
    // mNetObject.
    RemoveDriver();
    delete mNetObject;
    mNetObject = nullptr;
}

void cPortBPlusDante::SetupCard()
{
    if (!mDevice)
        return;
    // The result is not needed here: a failure is already kept in mHardwareFailure.
    ProgramCardFPGA(nOptionCard::DANTE_FPGA_IMAGE_SIZE, PROGRAM_IDLE, "FPGA Programming failed");
}

void cPortBPlusDante::CreateNetObjects(cNonVolatileStorageManager& storage)
{
    // A second call keeps the existing object, which the driver owns and deletes in its
    // destructor.
    if (mNetObject)
        return;
    cPortBPlusDanteNetObject* object =
        new cPortBPlusDanteNetObject("Port B Dante", this, mSocketTypes, "Port B Analogue Input, Number %02d",
                                     storage, mEthernetSwitch, m128Channels);
    // The exchange loop reads the pointer under the manager's mutex.
    std::unique_lock<std::recursive_mutex> lock = LockManager();
    mNetObject = object;
}

cNetObject* cPortBPlusDante::GetNetObject()
{
    return mNetObject;
}

void cPortBPlusDante::SetRecallFilter(bool safe)
{
    // Without a net object the setting is not remembered, so this has an effect only after
    // CreateNetObjects.
    if (mNetObject)
        mNetObject->SetRecallSafe(safe);
}

void cPortBPlusDante::SetupProgReg(UBYTE value)
{
    // Kept because the status read sends this value again as its second byte.
    mLastProgramValue = value;
    const std::vector<UBYTE> packet =
        nOptionCard::Transfer(mProgramRegisterAddress, nOptionCard::SETTING_PROGRAM_WRITE, &value, 1);
    WritePacket(packet.data(), packet.size(), "Error Tx File SetupProgReg");
}

void cPortBPlusDante::ReadInternalNetworkBridgeSwitchAndDataAvailable()
{
    const UBYTE data[] = {0x00, mLastProgramValue};
    const std::vector<UBYTE> packet =
        nOptionCard::Transfer(mProgramRegisterAddress, nOptionCard::SETTING_PROGRAM_READ, data, sizeof data);
    WritePacket(packet.data(), packet.size(), "Error Tx File ReadInternalNetworkBridgeSwitchAndDataAvailable");
}

void cPortBPlusDante::DanteSPITransaction()
{
    // Four bytes are clocked per transaction, the same group size that USBReturn reads and the
    // framing expects.
    const UBYTE data[4] = {0, 0, 0, 0};
    const std::vector<UBYTE> packet =
        nOptionCard::Transfer(mCardBusAddress, nOptionCard::SETTING_PROGRAM_READ, data, sizeof data);
    WritePacket(packet.data(), packet.size(), "Error Tx File DanteSPITransaction");
}

void cPortBPlusDante::SendMicPre(UBYTE channel, UWORD gain, UBYTE flags)
{
    // The gain goes out low byte first, while the card's own report carries it high byte first:
    // 0x0123 is sent as 0x23, 0x01.
    const UBYTE data[] = {channel, UBYTE(gain), UBYTE(gain >> 8), flags};
    const std::vector<UBYTE> frame = DanteFrame(COMMAND_SET_MIC_PRE, data, sizeof data);
    const std::vector<UBYTE> packet =
        nOptionCard::Transfer(mCardBusAddress, nOptionCard::SETTING_PROGRAM_WRITE, frame.data(), frame.size());
    WritePacket(packet.data(), packet.size(), "Error Tx File SendMicPre");
}

void cPortBPlusDante::GetDanteChannelStatus()
{
    const std::vector<UBYTE> frame = DanteFrame(COMMAND_CHANNEL_STATUS, nullptr, 0);
    const std::vector<UBYTE> packet =
        nOptionCard::Transfer(mCardBusAddress, nOptionCard::SETTING_PROGRAM_WRITE, frame.data(), frame.size());
    WritePacket(packet.data(), packet.size(), "Error Tx File GetDanteChannelStatus");
}

bool cPortBPlusDante::USBSetup()
{
    if (!mDevice)
        return false;
    // This comes before everything else, so the rest value is written at the start and after each
    // read run before any new work begins. Clearing mSPIMode makes the next transfer select SPI
    // again.
    if (mSetupPending) {
        SetupProgReg(PROGRAM_IDLE);
        mSPIMode = false;
        mSetupPending = false;
        return true;
    }
    if (mDataAvailable) {
        // Selecting SPI takes an exchange of its own. mState is left alone, so after an idle start
        // the next call goes straight to the first data read.
        if (!mSPIMode) {
            SetupProgReg(PROGRAM_SPI);
            mSPIMode = true;
        } else if (mState == STATE_DATA_READ) {
            ReadInternalNetworkBridgeSwitchAndDataAvailable();
            mState = STATE_CHECKING_STATUS_IN_READ;
        } else {
            DanteSPITransaction();
            mState = STATE_READING_DATA;
        }
        return true;
    }
    if (mKicked) {
        sDanteMicPre micPre;
        // The setting is only looked at here and taken further down. If SPI must be selected
        // first, the channel stays pending for the next call instead of being lost.
        if (mNetObject && mNetObject->HasPendingChannel()) {
            if (!mSPIMode) {
                SetupProgReg(PROGRAM_SPI);
                mSPIMode = true;
                return true;
            }
            if (mNetObject->TakeLowestPendingChannel(micPre)) {
                SendMicPre(micPre.mChannel, micPre.mGain, micPre.mFlags);
                mState = STATE_MIC_PRE_SENT;
                // The count is not reset when a kick runs out of settings. If one kick sent 5, the
                // next one ends after 3 more, and a kick that ends on the count skips the status
                // read below.
                if (++mSentCount >= MESSAGES_PER_KICK) {
                    mSentCount = 0;
                    mKicked = false;
                }
                return true;
            }
        }
        // Nothing is left to send, so the kick ends with one status read, which is how waiting
        // data is discovered while no read run is active.
        mKicked = false;
        ReadInternalNetworkBridgeSwitchAndDataAvailable();
        mState = STATE_CHECKING_STATUS_AFTER_KICK;
        return true;
    }
    return false;
}

void cPortBPlusDante::USBReturn()
{
    switch (mState) {
    case STATE_CHECKING_STATUS_AFTER_KICK:
    case STATE_CHECKING_STATUS_IN_READ: {
        // A short read leaves the missing bytes 0: no data.
        UBYTE status[2] = {0, 0};
        ReadReply(status, sizeof status);
        // The flag sits in the second reply byte; the first is not used.
        mDataAvailable = (status[1] & DATA_AVAILABLE_BIT) != 0;
        if (mState == STATE_CHECKING_STATUS_AFTER_KICK) {
            mState = STATE_IDLE;
        } else if (!mDataAvailable) {
            // The read run is over: the register goes back to rest.
            mState = STATE_IDLE;
            mSetupPending = true;
        }
        break;
    }
    case STATE_READING_DATA: {
        UBYTE bytes[4] = {0, 0, 0, 0};
        ReadReply(bytes, sizeof bytes);
        AddRxDataToQueue(bytes);
        mState = STATE_DATA_READ;
        break;
    }
    // Register writes and mic-pre messages have no reply to read, so the state stays as it is.
    default:
        break;
    }
}

void cPortBPlusDante::AddRxDataToQueue(const UBYTE* bytes)
{
    if (mLookingForMagic) {
        // Anything outside a frame is dropped a group at a time until the
        // magic fills one group.
        if (std::memcmp(bytes, MAGIC, sizeof MAGIC) == 0) {
            mLookingForMagic = false;
            mExpectingLength = true;
        }
        return;
    }
    if (mExpectingLength) {
        mExpectingLength = false;
        // The other two bytes of this group are the mark and are ignored.
        const UWORD length = UWORD((bytes[0] << 8) | bytes[1]);
        // The limit keeps every later index inside mData. A length of 130 is refused, and its
        // payload then passes through the magic search as bytes outside a frame.
        if (length > sDanteSPIMessage::MAX_PAYLOAD) {
            TRACE_ERR("Dante message of %u payload bytes dropped: at most %u fit", unsigned(length),
                      unsigned(sDanteSPIMessage::MAX_PAYLOAD));
            mLookingForMagic = true;
            return;
        }
        // A fresh record leaves zeros in the positions a short message does not fill.
        mAssembling = sDanteSPIMessage();
        mAssembling.mLength = length;
        mByteCounter = 0;
        // The byte loop tests for the end only after it has consumed a byte, so an empty message
        // must be completed here or it would swallow the start of the next frame.
        if (length == 0) {
            std::lock_guard<std::mutex> lock(mQueueMutex);
            mQueue.push_back(mAssembling);
            mLookingForMagic = true;
        }
        return;
    }
    for (int i = 0; i < 4; ++i) {
        // The position runs on across groups: with length 8 the first group gives the command at
        // position 1, and the second fills data positions 4 to 7 and completes the message.
        const UWORD position = mByteCounter;
        if (position == 1)
            mAssembling.mCommand = bytes[i];
        else if (position >= SPI_MESS_DATA_START)
            mAssembling.mData[position] = bytes[i];
        ++mByteCounter;
        if (mByteCounter >= mAssembling.mLength) {
            // Complete; the rest of this group is dropped.
            std::lock_guard<std::mutex> lock(mQueueMutex);
            mQueue.push_back(mAssembling);
            mLookingForMagic = true;
            return;
        }
    }
}

std::deque<sDanteSPIMessage> cPortBPlusDante::TakeMessages()
{
    std::deque<sDanteSPIMessage> taken;
    std::lock_guard<std::mutex> lock(mQueueMutex);
    // Swapping holds the mutex only briefly, so the caller can process the messages without
    // blocking the exchange loop.
    taken.swap(mQueue);
    return taken;
}
