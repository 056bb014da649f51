#pragma once
// The common half of every Tandem-link driver: a USB driver that owns the
// link's device manager (the message protocol) and its status object,
// keeps the mic-pre, SRC-bypass and output-rate settings of the link's 128
// inputs and 64 output pairs, turns gains into device gain codes and makes
// the register transactions of the link FPGA.
//
// Register commands (the SPI bytes of one transfer, setting 0x1C00 when the
// clocked bytes are read back, 0x1D00 write only):
//   0 single read, 1 single write: address (little-endian) in bytes 1-2,
//     the value (or 0) in byte 3;
//   2 block read, 3 block write: data length - 1 in byte 1, address
//     (little-endian) in bytes 2-3, then the data (block write) or one zero
//     byte per byte to read.
// The bytes read back line up with those clocked: a single read's value is
// byte 3, block-read data starts at byte 4.
//
// Threads: setters come from message dispatch and hold the mic-pre mutex
// while they store and queue; the transactions run inside the USB manager's
// exchange loop. Lock order: mic-pre mutex, then the device manager's list
// mutex, then its queue mutex.

#include "audio/cOutputDriverBase.h"
#include "audio/cUSBDriverBase.h"
#include "sLineBayDevice.h"

#include <mutex>

class cAudioCoreDM;
class cLariatDeviceManager;
class cLariatNetObject;
class cNonVolatileStorageManager;
struct sLariatMessage;

enum eSnakeProtocol : ULONG { SNAKE_GIGABIT = 0, SNAKE_LARIAT = 1, SNAKE_RIVET = 2, SNAKE_NONE = 3 };

// Low 16 bits the device gain code, high 16 bits the trim (1/256 dB) the
// digital path adds.
struct sMicPreLookup {
    UWORD mCode;
    SWORD mTrim;
};
static_assert(sizeof(sMicPreLookup) == 4, "the mic-pre lookup is one 32-bit value");

class cLariatDriverBase : public cUSBDriverBase
{
public:
    static constexpr int NUMBER_OF_INPUTS = 128;
    static constexpr int NUMBER_OF_PAIRS = 64;
    static constexpr int NUMBER_OF_LINK_PORTS = 5;
    static constexpr GAIN MAX_GAIN = 15360;
    static constexpr int LARIAT_LOOKUP_SIZE = 61;
    static constexpr int RIVET_LOOKUP_SIZE = 64;
    static constexpr UBYTE LARIAT_PAD_MASK = 0x02;
    static constexpr UBYTE LARIAT_PP_MASK = 0x01;
    static constexpr UWORD RIVET_GAIN_MASK = 0xFFF8;
    static constexpr UWORD RIVET_PAD_MASK = 0x0004;
    static constexpr UWORD RIVET_PP_MASK = 0x0002;
    static constexpr UWORD TRANSMIT_REGISTER = 0x1700;
    static constexpr UWORD RECEIVE_REGISTER = 0x1800;
    // The longest block read or write of one transaction.
    static constexpr int MAX_BLOCK = 64;

    cLariatDriverBase(cUSBManager* manager, const char* objectName, cAudioCoreDM* audioCore,
                      cNonVolatileStorageManager& storage, UBYTE busAddress);
    ~cLariatDriverBase() override;

    bool USBSetup() override = 0;
    virtual bool IsFathomLinkUp(UBYTE link);
    virtual bool IsRedundantLinkMode();
    virtual bool IsNameSendingEnabled();
    virtual bool IsGigabitLinkMode();
    virtual bool IsRivetLinkUp();
    // Gates the broadcast discovery.
    virtual bool IsPortLinkActive();
    virtual bool RequestSnakeProtocolChange(eSnakeProtocol protocol);
    virtual UBYTE GetConfigValue36();
    virtual UBYTE GetConfigValue12();
    virtual void NewDeviceStatus(const sDiscoveredSnakeDevice& device);
    virtual void UpdateDigitalGain(UWORD input) = 0;

    // Settings ---------------------------------------------------------------
    void SetGain(UWORD input, GAIN gain);
    void SetPad(UWORD input, bool on);
    void SetPhPwr(UWORD input, bool on);
    void SendMicPreMessage(UWORD input);
    sMicPreLookup GetMicPreLookup(UWORD input, GAIN gain) const;
    void UpdateMicPreData(eSnakeProtocol protocol);
    // The Lariat switch byte of four inputs: phantom and pad of each, from
    // the first input in bits 0-1 up.
    UBYTE GetLariatPPAndPad(UWORD first, UWORD second, UWORD third, UWORD fourth) const;
    void SetSRCBypass(UWORD pair, bool bypass);
    void SetSampleRate(UWORD pair, eDigitalOutputSampleRate rate);
    bool GetStereoLink(UWORD pair) const;
    sDiscoveredSnakeDevice GetDeviceDetails(UBYTE slot) const;
    bool IsLinkUp(UBYTE n) const { return n < NUMBER_OF_LINK_PORTS && mLinkUp[n] != 0; }
    void TriggerGetLocalStatus() { mLocalStatusRequested = 1; }
    void UpdateCompleteStateSent(UBYTE slot);

    // The rows of the two gain tables: the whole-dB part of gain, limited to
    // the table.
    static sMicPreLookup GetLariatMicPreLookup(GAIN gain);
    static sMicPreLookup GetRivetMicPreLookup(GAIN gain);

    // Transactions -------------------------------------------------------------
    void SendLariatMessage(const sLariatMessage& message);
    void CheckForNewMessage();
    void ReadLariatMessage(UBYTE count);
    void ReadLocalStatus(UWORD address, UBYTE count);
    void ResetLariatRx(UWORD base);
    void ResetLariatTx(UWORD base);

    GAIN GetStoredGain(UWORD input) const;
    UWORD GetMicPreCode(UWORD input) const;
    bool GetStoredPad(UWORD input) const;
    bool GetStoredPhantomPower(UWORD input) const;
    bool GetStoredSRCBypass(UWORD pair) const;
    ULONG GetOutputRate(UWORD pair) const;
    eSnakeProtocol GetProtocol() const { return mProtocol; }
    UBYTE GetBusAddress() const { return mBusAddress; }
    bool IsReadPending() const { return mReadFlag != 0; }
    UBYTE GetReturnLength() const { return mReturnLength; }
    cLariatDeviceManager* GetDeviceManager() const { return mDeviceManager; }
    cLariatNetObject* GetLariatNetObject() const { return mLariatNetObject; }
    cAudioCoreDM* GetAudioCore() const { return mAudioCore; }
    // Also guards the device manager's slot table: outermost in the lock
    // order, so the exchange loop and message dispatch take it first.
    std::recursive_mutex& MicPreMutex() const { return mMicPreMutex; }
    // The link runs on a device handed in by a test rather than a device
    // file: only then may placeholder firmware images be sent.
    bool IsDeviceInjected() const;

protected:
    // The name of a channel object the driver makes: format (one number in
    // it; "%02d" when there is none) with number.
    static void FormatName(char (&buffer)[64], const char* format, int number);
    // Writes one register command of count SPI bytes (command, length and
    // address bytes included). With readBack the clocked bytes come back and
    // returnLength of them are read; otherwise nothing comes back.
    void WriteRegisterCommand(const UBYTE* spiBytes, size_t count, bool readBack, UBYTE returnLength);
    // Reads the return of the last read transaction into buffer (at least
    // MAX_BLOCK + 4 bytes); the number of bytes read. Clears the read flag.
    size_t ReadTransactionReturn(UBYTE* buffer);
    void SetLinkUp(UBYTE n, bool up);
    void SetProtocol(eSnakeProtocol protocol) { mProtocol = protocol; }

    mutable std::recursive_mutex mMicPreMutex;
    UWORD mMicPreCode[NUMBER_OF_INPUTS] = {};
    GAIN mGain[NUMBER_OF_INPUTS] = {};
    UBYTE mPhantomPower[NUMBER_OF_INPUTS] = {};
    UBYTE mPad[NUMBER_OF_INPUTS];
    UBYTE mSRCBypass[NUMBER_OF_PAIRS] = {};
    ULONG mOutputRate[NUMBER_OF_PAIRS];
    UBYTE mReadFlag = 0;
    UBYTE mBusAddress;
    UWORD mTransmitRegister = TRANSMIT_REGISTER;
    UWORD mReceiveRegister = RECEIVE_REGISTER;
    cLariatDeviceManager* mDeviceManager;
    UBYTE mReturnLength = 0;
    UBYTE mLocalStatusRequested = 0;
    UBYTE mLinkUp[NUMBER_OF_LINK_PORTS] = {};
    cLariatNetObject* mLariatNetObject;
    eSnakeProtocol mProtocol = SNAKE_NONE;
    cAudioCoreDM* mAudioCore;
};
