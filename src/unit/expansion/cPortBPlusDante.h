#pragma once
// The Dante card in the option slot (64 or 128 channels). The driver
// programs the card's FPGA and talks to the card's network module through
// "DNTE" messages tunnelled over SPI:
//
//   0-3  "DNTE"
//   4-5  payload length (big-endian)
//   6-7  0x0001 towards the card, ignored from it
//   8..  payload: 0 0x00, 1 command, 2-3 0x00, data from position 4
//
// Commands: 0 set mic pre (to the card: channel, gain low, gain high,
// flags), 1 mic-pre report (channel, gain high, gain low, flags), 2
// channel-status request (to the card, no data) and report (16 bytes, one
// bit per channel with a mic-pre input), 3 module firmware version (major,
// minor).
//
// The program register (bus 83) is 0x99 at rest and 0x19 while the module
// is reached over SPI. Its status read tells whether the module has data;
// a read run then alternates 4-byte data reads and status reads until the
// module has no more, and puts the register back to 0x99. Once per kicker
// tick up to eight pending mic-pre settings go to the module, lowest
// channel first; the count runs across kicks.
//
// Threads: USBSetup, USBReturn and the receive framing run inside the USB
// manager's exchange loop under its mutex. The received messages are
// queued under mQueueMutex and taken by the net object's tick on the
// syscall thread; the per-channel settings are the net object's and are
// guarded by its own mutex (taken after the USB manager's).

#include "cOptionCardDriverBase.h"

#include <deque>
#include <mutex>

class cEthernetSwitchSetup;
class cPortBPlusDanteNetObject;
class cPortBSocketType;

// One received "DNTE" message: payload length, command and the payload
// bytes by their position (positions 0-3 are not kept; data starts at 4).
struct sDanteSPIMessage {
    static constexpr UWORD MAX_PAYLOAD = 129;
    UWORD mLength = 0;
    UBYTE mCommand = 0;
    UBYTE mData[MAX_PAYLOAD] = {};
};

constexpr int SPI_MESS_DATA_START = 4;
constexpr UBYTE DANTE_PAD_MASK = 0x01;
constexpr UBYTE DANTE_PHANTOM_POWER_MASK = 0x02;

class cPortBPlusDante : public cOptionCardDriverBase
{
public:
    static constexpr UBYTE POLL_PERIOD = 1;
    static constexpr UBYTE PROGRAM_IDLE = 0x99;
    static constexpr UBYTE PROGRAM_SPI = 0x19;
    static constexpr UBYTE DATA_AVAILABLE_BIT = 0x20;
    static constexpr int MESSAGES_PER_KICK = 8;
    static constexpr UBYTE COMMAND_SET_MIC_PRE = 0;
    static constexpr UBYTE COMMAND_MIC_PRE_REPORT = 1;
    static constexpr UBYTE COMMAND_CHANNEL_STATUS = 2;
    static constexpr UBYTE COMMAND_VERSION = 3;

    enum eState : SLONG {
        STATE_IDLE = 0,
        STATE_READING_DATA = 2,
        STATE_DATA_READ = 3,
        STATE_CHECKING_STATUS_IN_READ = 4,
        STATE_MIC_PRE_SENT = 5,
        STATE_CHECKING_STATUS_AFTER_KICK = 6
    };

    // Enters the poll table and writes the program register's rest value.
    cPortBPlusDante(cUSBManager* manager, UBYTE programRegisterAddress, UBYTE cardBusAddress,
                    cEthernetSwitchSetup* ethernetSwitch, cPortBSocketType* socketTypes, bool channels128);
    ~cPortBPlusDante() override;

    bool USBSetup() override;
    void USBReturn() override;
    void SetupCard() override;
    void CreateNetObjects(cNonVolatileStorageManager& storage) override;
    cNetObject* GetNetObject() override;
    void SetRecallFilter(bool safe) override;

    void SetupProgReg(UBYTE value);
    void ReadInternalNetworkBridgeSwitchAndDataAvailable();
    void DanteSPITransaction();
    void SendMicPre(UBYTE channel, UWORD gain, UBYTE flags);
    void GetDanteChannelStatus();

    // The receive framing, four bytes at a time (exchange loop; the fuzz
    // target and tests call it directly).
    void AddRxDataToQueue(const UBYTE* bytes);
    // Takes every complete message received so far, oldest first. Any
    // thread.
    std::deque<sDanteSPIMessage> TakeMessages();

    bool Is128Channels() const { return m128Channels; }
    int NumberOfChannels() const { return m128Channels ? 128 : 64; }
    SLONG GetState() const { return mState; }
    cPortBPlusDanteNetObject* GetDanteNetObject() const { return mNetObject; }

private:
    cEthernetSwitchSetup* mEthernetSwitch;
    cPortBSocketType* mSocketTypes;
    bool m128Channels;

    SLONG mState = STATE_IDLE;
    bool mSetupPending = true;
    bool mSPIMode = false;
    bool mDataAvailable = false;
    UBYTE mLastProgramValue = 0;
    int mSentCount = 0;

    bool mLookingForMagic = true;
    bool mExpectingLength = false;
    sDanteSPIMessage mAssembling;
    UWORD mByteCounter = 0;

    std::mutex mQueueMutex;
    std::deque<sDanteSPIMessage> mQueue;

    cPortBPlusDanteNetObject* mNetObject = nullptr;
};
