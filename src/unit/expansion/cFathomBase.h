#pragma once
// The gigabit (Fathom) link interface of an option card's FPGA: the
// register transactions that set up its Ethernet header and transmit
// settings and read its receive, clock-control and miscellaneous
// registers, the values read, and "cFathomStatus", which publishes them.
//
// The owner decides when each transaction is made (its own poll sequence)
// and hands the device file and the card's bus address. Register commands
// are those of the Tandem link FPGAs (see cLariatDriverBase.h): a read-back
// block read of n bytes returns 4 + n bytes with the data from byte 4.
//
//   0x0300  Ethernet header block (28 bytes)
//   0x0200  receive registers (14): data byte 9 transmit format (1 or
//           other), data byte 10 receive state register (0-5)
//   0x0202  receive reset (write 1)
//   0x0106  transmit format, 0x0107 TX pad 0
//   0x0702  clock control: bit 0 clear link A up, bit 1 clear link B up
//   0x0800  miscellaneous (3 bytes; return byte 5 is the value kept)
//
// Threads: transactions and the Rx readers run in the USB exchange loop;
// the status object's tick and messages on the syscall thread. The values
// are single bytes and words the tick only compares and republishes.

#include "cNetObject.h"

#include <atomic>
#include <cstddef>

class cUSBDevice;

enum eFathomTxFormat : ULONG { FATHOM_TX_FORMAT_1 = 1, FATHOM_TX_FORMAT_2 = 2 };

// Six octets, octet 0 the first printed.
struct cMacAddress {
    UBYTE mOctets[6] = {};
    bool operator==(const cMacAddress& o) const
    {
        for (int i = 0; i < 6; ++i)
            if (mOctets[i] != o.mOctets[i])
                return false;
        return true;
    }
};

class cFathomBase;

class cFathomStatus : public cNetObject
{
public:
    static constexpr UWORD PARAMETER_LINK_A = 4096;
    static constexpr UWORD PARAMETER_LINK_B = 4097;
    static constexpr UWORD PARAMETER_MISC = 4098;
    static constexpr UWORD PARAMETER_RX_STATE = 4099;
    static constexpr UWORD PARAMETER_TX_FORMAT = 4100;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 5;

    cFathomStatus(const char* name, cFathomBase& base);
    ~cFathomStatus() override;

    void ActionTick() override;
    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    // The published values.
    bool GetLinkAUp() const { return mLinkAUp; }
    bool GetLinkBUp() const { return mLinkBUp; }
    UBYTE GetMisc() const { return mMisc; }
    UBYTE GetRxState() const { return mRxState; }
    UBYTE GetTxFormat() const { return mTxFormat; }

private:
    void Inform(UWORD parameter, UBYTE value);
    UBYTE Value(UWORD parameter) const;

    cFathomBase& mBase;
    bool mLinkAUp;
    bool mLinkBUp;
    UBYTE mMisc;
    UBYTE mRxState;
    UBYTE mTxFormat;
    cTBNetMessage mMessage;
};

class cFathomBase
{
public:
    static constexpr UWORD HEADER_REGISTER = 0x0300;
    static constexpr int HEADER_LENGTH = 28;
    static constexpr UWORD RX_REGISTERS = 0x0200;
    static constexpr int RX_REGISTERS_LENGTH = 14;
    static constexpr UWORD RX_RESET_REGISTER = 0x0202;
    static constexpr UWORD TX_FORMAT_REGISTER = 0x0106;
    static constexpr UWORD TX_PAD_0_REGISTER = 0x0107;
    static constexpr UWORD CLOCK_CONTROL_REGISTER = 0x0702;
    static constexpr UWORD MISC_REGISTERS = 0x0800;
    static constexpr int MISC_REGISTERS_LENGTH = 3;

    cFathomBase(const char* statusName, bool formatDetection);
    virtual ~cFathomBase();

    virtual void ReceivedRxStateChanged(SLONG rxState);
    virtual void ReceivedTxFormatChanged(eFathomTxFormat format);

    // Transactions; file may be null (nothing is written).
    void SetEthernetHeaders(cUSBDevice* file, UBYTE bus, const cMacAddress& mac);
    void GetRxRegistersTx(cUSBDevice* file, UBYTE bus);
    void ReadClkCtrlTx(cUSBDevice* file, UBYTE bus);
    void GetMiscRegistersTx(cUSBDevice* file, UBYTE bus);
    void ResetRx(cUSBDevice* file, UBYTE bus);
    void SetTX_PAD_0(cUSBDevice* file, UBYTE bus, UBYTE value);
    void SetTxFormat(cUSBDevice* file, UBYTE bus, eFathomTxFormat format);
    // Read the whole return of the matching transaction. A short read
    // leaves the bytes not read as they were (zero at first).
    void GetRxRegistersRx(cUSBDevice* file);
    void ReadClkCtrlRx(cUSBDevice* file);
    void GetMiscRegistersRx(cUSBDevice* file);

    // The Rx handling of an 18-byte return (exposed for the owner's tests).
    void ProcessRxRegisters(const UBYTE* rx);
    // The 28 header bytes for a MAC.
    static void BuildEthernetHeaders(const cMacAddress& mac, UBYTE* header);

    SLONG GetRxState() const { return mRxState.load(); }
    eFathomTxFormat GetTxFormat() const { return eFathomTxFormat(mTxFormat.load()); }
    UBYTE GetClockControl() const { return mClockControl.load(); }
    UBYTE GetMisc() const { return mMisc.load(); }
    cFathomStatus* GetFathomStatus() const { return mStatus; }

    // For the status object's network sets.
    void SetStoredRxState(SLONG state) { mRxState = state; }
    void SetStoredTxFormat(eFathomTxFormat format) { mTxFormat = format; }

private:
    static void WriteCommand(cUSBDevice* file, UBYTE bus, UWORD setting, const UBYTE* spi, size_t count,
                             const char* operation);
    static void ReadReturn(cUSBDevice* file, UBYTE* buffer, size_t count);

    std::atomic<SLONG> mRxState{0};
    std::atomic<ULONG> mTxFormat{FATHOM_TX_FORMAT_1};
    bool mFormatDetection;
    std::atomic<UBYTE> mClockControl{0xFF};
    std::atomic<UBYTE> mMisc{0};
    UBYTE mRxBuffer[4 + RX_REGISTERS_LENGTH] = {};
    UBYTE mClockBuffer[5] = {};
    UBYTE mMiscBuffer[4 + MISC_REGISTERS_LENGTH] = {};
    cFathomStatus* mStatus = nullptr;
};
