/*
 * Brings up the Tandem card and then polls it, as a numbered step sequence in the USB exchange
 * loop. USBSetup sends what the current step needs and USBReturn reads any reply and sets the next
 * step. SetupCard, which programs the FPGA, releases the sequence from its waiting step. Other
 * threads leave MAC and format requests as values with pending flags, which step 9 picks up, so
 * the card itself is written only by the sequence.
 */
#include "cTandemOptionCardDriver.h"

#include "OptionCardSupport.h"
#include "ParameterEncodings.h"
#include "SPITransfer.h"
#include "TBNetTrace.h"

namespace
{
constexpr UBYTE NVM_READ = 0x03;
constexpr UBYTE NVM_WRITE = 0x02;
constexpr UBYTE NVM_WRITE_ENABLE = 0x06;
constexpr UBYTE NVM_WRITE_DISABLE = 0x04;
constexpr int PROGRAMMED_WAIT_MS = 20;
constexpr int NVM_WAIT_MS = 10;
} // namespace

cTandemOptionCardDriver::cTandemOptionCardDriver(cUSBManager* manager, UBYTE programRegisterAddress,
                                                 UBYTE cardBusAddress, const char* name)
    : cOptionCardDriverBase(manager, programRegisterAddress, cardBusAddress)
    , cFathomBase(name, true)
{
    AddDriver(POLL_PRIORITY, POLL_PERIOD);
    USBStart();
}

cTandemOptionCardDriver::~cTandemOptionCardDriver()
{
    RemoveDriver();
}

// On a programming failure the step is left alone, so the sequence does not go past its waiting
// step.
void cTandemOptionCardDriver::SetupCard()
{
    // Unlike the other cards, a missing device is a programming failure.
    if (!ProgramCardFPGA(nOptionCard::TANDEM_FPGA_IMAGE_SIZE, PROGRAM_IDLE, "FPGA Programming failed"))
        return;
    // Waits before taking the manager's lock, so the exchange loop is not held up for these 20 ms.
    Wait(PROGRAMMED_WAIT_MS);
    auto lock = LockManager();
    SetStep(2);
}

bool cTandemOptionCardDriver::IsExternalSPITransactionAllowed()
{
    // Only the two polling steps leave room for others; in the other steps the card is being set
    // up, its memory written or its format changed.
    const SLONG step = mStep.load();
    if (step != 8 && step != 9)
        return false;
    {
        std::lock_guard<std::mutex> lock(mRequestMutex);
        if (mMacStorePending)
            return false;
    }
    return mCurrentFormat.load() == FATHOM_TX_FORMAT_2;
}

void cTandemOptionCardDriver::ReceivedTxFormatChanged(eFathomTxFormat format)
{
    std::lock_guard<std::mutex> lock(mRequestMutex);
    // A later request overwrites an earlier one that has not been taken, so the last format asked
    // for wins.
    mRequestedFormat = format;
    mFormatChangePending = true;
}

void cTandemOptionCardDriver::StoreMacAddress(const cMacAddress& mac)
{
    std::lock_guard<std::mutex> lock(mRequestMutex);
    // Octet 0 takes the given octet 5: 01:02:03:04:05:06 is kept as 06:05:04:03:02:01, the order
    // in which WriteMACAddress sends it and the read returns it.
    for (int i = 0; i < 6; ++i)
        mMacAddress.mOctets[i] = mac.mOctets[5 - i];
    mMacStorePending = true;
}

cMacAddress cTandemOptionCardDriver::GetMacAddress() const
{
    std::lock_guard<std::mutex> lock(mRequestMutex);
    return mMacAddress;
}

void cTandemOptionCardDriver::WriteSPI(UBYTE bus, UWORD setting, const UBYTE* data, size_t count,
                                       const char* operation)
{
    // Room for 16 data bytes after the header; the longest transfer here is the nine-byte MAC read
    // or write.
    UBYTE packet[nSPITransfer::HEADER_LENGTH + 16];
    const size_t length = nSPITransfer::Build(packet, bus, setting, data, count);
    WritePacket(packet, length, operation);
}

void cTandemOptionCardDriver::ProgRegSPITransaction(UBYTE value)
{
    WriteSPI(mProgramRegisterAddress, nOptionCard::SETTING_PROGRAM_WRITE, &value, 1,
             "Error Tx File ProgRegSPITransaction");
}

void cTandemOptionCardDriver::ReadMACSPITransactionTx()
{
    // One command byte, two address bytes and six filler bytes, during which the memory returns
    // the six octets.
    const UBYTE data[MAC_READ_LENGTH] = {NVM_READ, 0, 0, 0, 0, 0, 0, 0, 0};
    WriteSPI(mCardBusAddress, nSPITransfer::SETTING_READ_BACK, data, sizeof data,
             "Error Tx File ReadMACSPITransactionTx");
}

void cTandemOptionCardDriver::ReadMACSPITransactionRx()
{
    UBYTE reply[MAC_READ_LENGTH] = {};
    ReadReply(reply, sizeof reply);
    std::lock_guard<std::mutex> lock(mRequestMutex);
    // The first three reply bytes line up with the command and address, so the octets start at
    // index 3.
    for (int i = 0; i < 6; ++i)
        mMacAddress.mOctets[i] = reply[3 + i];
    // Only traced: the sequence goes on and uses the address as read.
    if (mMacAddress.mOctets[3] == 0xFF && mMacAddress.mOctets[4] == 0xFF && mMacAddress.mOctets[5] == 0xFF)
        TRACE_ERR("Keel MAC address not set");
}

void cTandemOptionCardDriver::EnableWritesToNVM()
{
    const UBYTE data = NVM_WRITE_ENABLE;
    WriteSPI(mCardBusAddress, nSPITransfer::SETTING_WRITE_ONLY, &data, 1, "Error Tx File EnableWritesToNVM");
}

void cTandemOptionCardDriver::WriteMACAddress()
{
    UBYTE data[9] = {NVM_WRITE, 0, 0};
    {
        // The octets are copied under the lock, which is released before the USB write.
        std::lock_guard<std::mutex> lock(mRequestMutex);
        for (int i = 0; i < 6; ++i)
            data[3 + i] = mMacAddress.mOctets[i];
    }
    WriteSPI(mCardBusAddress, nSPITransfer::SETTING_WRITE_ONLY, data, sizeof data, "Error Tx File WriteMACAddress");
}

void cTandemOptionCardDriver::DisableWritesToNVM()
{
    const UBYTE data = NVM_WRITE_DISABLE;
    WriteSPI(mCardBusAddress, nSPITransfer::SETTING_WRITE_ONLY, &data, 1, "Error Tx File DisableWritesToNVM");
}

bool cTandemOptionCardDriver::USBSetup()
{
    if (!mDevice)
        return false;
    switch (mStep.load()) {
    case 0:
    case 4:
    case 10:
        ProgRegSPITransaction(PROGRAM_IDLE);
        return true;
    case 2:
    case 11:
        ProgRegSPITransaction(PROGRAM_RUN);
        return true;
    case 5:
        ProgRegSPITransaction(PROGRAM_LINK);
        return true;
    case 3:
        ReadMACSPITransactionTx();
        return true;
    case 6:
        SetEthernetHeaders(mDevice, mCardBusAddress, GetMacAddress());
        return true;
    case 7:
        SetTX_PAD_0(mDevice, mCardBusAddress, 1);
        return true;
    case 8:
        // Without a kick nothing is sent, which lets the exchange loop come to rest between polls.
        if (!GetKicked())
            return false;
        SetKicked(false);
        GetRxRegistersTx(mDevice, mCardBusAddress);
        return true;
    case 9:
        // Two requests go out in one step; USBReturn must read their replies in the same order.
        ReadClkCtrlTx(mDevice, mCardBusAddress);
        GetMiscRegistersTx(mDevice, mCardBusAddress);
        return true;
    case 12:
        EnableWritesToNVM();
        return true;
    case 13:
        WriteMACAddress();
        return true;
    case 14:
        DisableWritesToNVM();
        return true;
    case 15: {
        {
            std::lock_guard<std::mutex> lock(mRequestMutex);
            mFormatBeingWritten = mRequestedFormat;
        }
        SetTxFormat(mDevice, mCardBusAddress, eFathomTxFormat(mFormatBeingWritten));
        return true;
    }
    default:
        // Step 1 waits for the card to be programmed.
        return false;
    }
}

void cTandemOptionCardDriver::USBReturn()
{
    const SLONG step = mStep.load();
    switch (step) {
    case 3:
        ReadMACSPITransactionRx();
        SetStep(4);
        return;
    case 8:
        GetRxRegistersRx(mDevice);
        SetStep(9);
        return;
    case 9: {
        ReadClkCtrlRx(mDevice);
        GetMiscRegistersRx(mDevice);
        std::lock_guard<std::mutex> lock(mRequestMutex);
        // A MAC store goes before a format change. With both pending, steps 10 to 14 and the setup
        // from step 3 run first, and the format is taken when step 9 comes round again.
        if (mMacStorePending) {
            mMacStorePending = false;
            SetStep(10);
        } else if (mFormatChangePending) {
            mFormatChangePending = false;
            SetStep(15);
        } else {
            SetStep(8);
        }
        return;
    }
    case 12:
        // Gives the memory time to finish before the next command; the MAC write in step 13 gets
        // the same pause.
        Wait(NVM_WAIT_MS);
        SetStep(13);
        return;
    case 13:
        Wait(NVM_WAIT_MS);
        SetStep(14);
        return;
    case 14:
        // Reads the address back, so the cached copy and the Ethernet headers follow what the
        // memory really holds.
        SetStep(3);
        return;
    case 15: {
        std::lock_guard<std::mutex> lock(mRequestMutex);
        // A request made while this one was written keeps the older format
        // current until the next pass applies it.
        if (!mFormatChangePending)
            mCurrentFormat = mFormatBeingWritten;
        // Back to 9, not 8, so a request that arrived meanwhile is taken without waiting for a
        // kick.
        SetStep(9);
        return;
    }
    case 1:
        return;
    default:
        // The remaining steps are plain writes with no reply to read, so they just move on by one.
        SetStep(step + 1);
        return;
    }
}
