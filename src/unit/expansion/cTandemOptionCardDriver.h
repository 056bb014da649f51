#pragma once
// The Tandem card in the option slot: programs the card's FPGA, reads the
// card's MAC address from its SPI memory, sets up the card's gigabit link
// with it, then polls the link registers every 25 kicker ticks, applies
// transmit-format requests and can store a new MAC address. The devices
// behind the card are served by the Port B expander driver, which may make
// its transactions only while IsExternalSPITransactionAllowed answers true.
//
// Card sequence (USBSetup writes, USBReturn moves on):
//   0 program register 0x3F   1 waits for SetupCard   2 program register 0x7F
//   3 MAC read                4 0x3F                  5 0xBF
//   6 Ethernet headers        7 TX pad 0 = 1
//   8 (when kicked) Rx registers            9 clock control + misc, then a
//     pending MAC store (10), a pending format change (15) or back to 8
//   10 0x3F  11 0x7F  12 write enable  13 MAC write  14 write disable -> 3
//   15 transmit format -> 9
//
// SPI memory commands (address 0, two bytes): read 0x03, write 0x02,
// write enable 0x06, write disable 0x04.
//
// Threads: the steps run in the USB exchange loop under the manager's
// mutex. StoreMacAddress and ReceivedTxFormatChanged come from the syscall
// thread: they set the requested values and pending flags under mRequestMutex;
// the loop takes them after its next poll. The step and the current format
// are atomics so that the slot manager may ask from any thread.

#include "cFathomBase.h"
#include "cOptionCardDriverBase.h"

#include <atomic>
#include <mutex>

class cTandemOptionCardDriver : public cOptionCardDriverBase, public cFathomBase
{
public:
    static constexpr UBYTE POLL_PERIOD = 25;
    // The program register's values in the card sequence.
    enum eProgramValue : UBYTE { PROGRAM_IDLE = 0x3F, PROGRAM_RUN = 0x7F, PROGRAM_LINK = 0xBF };
    static constexpr int MAC_READ_LENGTH = 9;

    cTandemOptionCardDriver(cUSBManager* manager, UBYTE programRegisterAddress, UBYTE cardBusAddress,
                            const char* name);
    ~cTandemOptionCardDriver() override;

    bool USBSetup() override;
    void USBReturn() override;
    void SetupCard() override;
    bool IsExternalSPITransactionAllowed() override;
    void ReceivedTxFormatChanged(eFathomTxFormat format) override;

    // The given first octet is stored last (the memory holds the address
    // reversed).
    void StoreMacAddress(const cMacAddress& mac);
    cMacAddress GetMacAddress() const;

    void ProgRegSPITransaction(UBYTE value);
    void ReadMACSPITransactionTx();
    void ReadMACSPITransactionRx();
    void EnableWritesToNVM();
    void WriteMACAddress();
    void DisableWritesToNVM();

    SLONG GetStep() const { return mStep.load(); }
    eFathomTxFormat GetCurrentTxFormat() const { return eFathomTxFormat(mCurrentFormat.load()); }

private:
    void WriteSPI(UBYTE bus, UWORD setting, const UBYTE* data, size_t count, const char* operation);
    void SetStep(SLONG step) { mStep = step; }

    std::atomic<SLONG> mStep{0};
    mutable std::mutex mRequestMutex;
    // Guarded by mRequestMutex.
    cMacAddress mMacAddress;
    bool mMacStorePending = false;
    ULONG mRequestedFormat = FATHOM_TX_FORMAT_1;
    bool mFormatChangePending = false;
    std::atomic<ULONG> mCurrentFormat{FATHOM_TX_FORMAT_1};
    // The format step 15 writes (taken from the request under the mutex).
    ULONG mFormatBeingWritten = FATHOM_TX_FORMAT_1;
};
