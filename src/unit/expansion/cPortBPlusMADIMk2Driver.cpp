/*
 * Keeps the MADI card's link configuration and last statuses in memory and swaps them with the
 * card in one fixed-length exchange. Setters change the stored values and raise mExchangeWanted;
 * USBSetup sends a snapshot when that flag is up, and USBReturn stores the statuses that come
 * back. mCardReady holds exchanges off until the first control register write is done. The driver
 * owns its net object, which is created on request and deleted in the destructor.
 */
#include "cPortBPlusMADIMk2Driver.h"

#include "OptionCardSupport.h"
#include "SPITransfer.h"
#include "TBNetTrace.h"
#include "audio/cUSBDevice.h"
#include "cPortBPlusMADIMk2Status.h"

cPortBPlusMADIMk2Driver::cPortBPlusMADIMk2Driver(cUSBManager* manager, UBYTE programRegisterAddress,
                                                 UBYTE cardBusAddress, const char* name)
    : cOptionCardDriverBase(manager, programRegisterAddress, cardBusAddress)
    , mName(name ? name : "")
{
    {
        // The configuration bytes must be ready before AddDriver lets the exchange loop in. The
        // block ends the lock early because SetControlReg locks mMutex again, and a std::mutex
        // must not be locked twice by one thread.
        std::lock_guard<std::mutex> lock(mMutex);
        for (int pair = 0; pair < NUMBER_OF_PAIRS; ++pair)
            RebuildConfigByte(pair);
    }
    AddDriver(POLL_PRIORITY, 0);
    SetControlReg(CONTROL_AT_START);
}

cPortBPlusMADIMk2Driver::~cPortBPlusMADIMk2Driver()
{
    // Leaves the poll table first, so no exchange can start while the members are being destroyed.
    RemoveDriver();
    delete mNetObject;
    mNetObject = nullptr;
}

void cPortBPlusMADIMk2Driver::SetupCard()
{
    if (!mDevice)
        return;
    // On a failure the card-ready flag from construction stays set:
    // exchanges go on.
    if (ProgramCardFPGA(nOptionCard::MADI_FPGA_IMAGE_SIZE, CONTROL_AT_START,
                        "Port B Plus MADI Mk2 FPGA Programming failed"))
        SetControlReg(CONTROL_PROGRAMMED);
}

void cPortBPlusMADIMk2Driver::SetControlReg(UBYTE value)
{
    const std::vector<UBYTE> packet =
        nOptionCard::Transfer(mProgramRegisterAddress, nSPITransfer::SETTING_WRITE_ONLY, &value, 1);
    {
        // This write comes from outside the exchange loop, so it takes the manager's lock itself.
        // That lock is released before mMutex is taken below.
        std::unique_lock<std::recursive_mutex> usb = LockManager();
        WritePacket(packet.data(), packet.size(), "Error Tx File SetControlReg");
        if (mDevice)
            mDevice->Flush();
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // Any control value opens the gate for USBSetup, including the one written by the constructor.
    mCardReady = true;
}

void cPortBPlusMADIMk2Driver::RebuildConfigByte(int pair)
{
    // Pair 3 matches no branch and keeps 0.
    UBYTE value = 0;
    if (pair == 0)
        value = mSyncSourceLink;
    else if (pair == 1 || pair == 2)
        value = UBYTE((mPairFixedFlags[pair][0] ? 1 : 0) | (mPairFixedFlags[pair][1] ? 2 : 0));
    // Sync source link 5 gives 5 << 5 = 0xA0 for pair 0, or 0xA4 with redundancy. Pair 1 with both
    // fixed flags gives 0x60, or 0x64.
    mPairConfig[pair] = UBYTE(((value & 0x07) << 5) | (mRedundant[pair] ? 0x04 : 0));
}

void cPortBPlusMADIMk2Driver::SetSyncSourceLinkNumber(UBYTE link)
{
    if (link >= NUMBER_OF_LINKS) {
        TRACE_ERR("Invalid MADI Sync Source Link Number");
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mSyncSourceLink = link;
    RebuildConfigByte(0);
    mExchangeWanted = true;
}

void cPortBPlusMADIMk2Driver::SetEnableRedundant(UBYTE pair, bool enabled)
{
    if (pair >= NUMBER_OF_PAIRS) {
        TRACE_ERR("Invalid LinkPair");
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mRedundant[pair] = enabled;
    RebuildConfigByte(pair);
    mExchangeWanted = true;
}

void cPortBPlusMADIMk2Driver::UpdateConfigByte(UBYTE pair)
{
    if (pair >= NUMBER_OF_PAIRS) {
        TRACE_ERR("Invalid LinkPair");
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // Unlike the setters, this requests no exchange; the byte goes out with the next one that
    // something else asks for.
    RebuildConfigByte(pair);
}

void cPortBPlusMADIMk2Driver::SetMADIRxConfig(UBYTE link, const sMADIRxConfig& config)
{
    if (link >= NUMBER_OF_LINKS) {
        TRACE_ERR("Invalid Link");
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // An unchanged configuration costs no exchange.
    if (mRxConfig[link] == config)
        return;
    mRxConfig[link] = config;
    mExchangeWanted = true;
}

sMADIStatus cPortBPlusMADIMk2Driver::GetMADIStatus(UBYTE link)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (link >= NUMBER_OF_LINKS) {
        TRACE_ERR("Invalid Link, returning status for Link 0");
        return mStatus[0];
    }
    // The value returned is from an earlier exchange; the one requested here serves later calls. A
    // caller that reads only other links does not refresh them.
    if (link == 0)
        mExchangeWanted = true;
    return mStatus[link];
}

UBYTE cPortBPlusMADIMk2Driver::GetConfigByte(UBYTE pair)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The 0 for an invalid pair looks the same as a valid byte, such as pair 3 without redundancy.
    return pair < NUMBER_OF_PAIRS ? mPairConfig[pair] : 0;
}

bool cPortBPlusMADIMk2Driver::IsExchangeWanted()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mExchangeWanted;
}

bool cPortBPlusMADIMk2Driver::USBSetup()
{
    if (!mDevice)
        return false;
    UBYTE data[EXCHANGE_LENGTH] = {};
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mCardReady || !mExchangeWanted)
            return false;
        // Cleared under the same lock as the copy below, so a setter that runs afterwards raises
        // it again and its change goes out in a further exchange.
        mExchangeWanted = false;
        data[0] = 0x01;
        for (int k = 0; k < NUMBER_OF_PAIRS; ++k) {
            // Six bytes per pair after the lead byte: pair 3 starts at data[19], puts links 6 and
            // 7 at data[21] and data[22], and ends at data[24], the last byte.
            UBYTE* group = data + 1 + 6 * k;
            group[2] = MADICommon::MADIRxConfigToUBYTE(mRxConfig[2 * k]);
            group[3] = MADICommon::MADIRxConfigToUBYTE(mRxConfig[2 * k + 1]);
            group[4] = mPairExtra[k];
            group[5] = mPairConfig[k];
        }
    }
    const std::vector<UBYTE> packet =
        nOptionCard::Transfer(mCardBusAddress, nSPITransfer::SETTING_READ_BACK, data, sizeof data);
    WritePacket(packet.data(), packet.size(), "Error Tx File MADI exchange");
    return true;
}

void cPortBPlusMADIMk2Driver::USBReturn()
{
    UBYTE back[EXCHANGE_LENGTH] = {};
    const size_t read = ReadReply(back, sizeof back);
    if (read != sizeof back) {
        // A short answer carries no whole set of statuses: keep the last.
        TRACE_ERR("MADI exchange answered %u bytes of %d", unsigned(read), EXCHANGE_LENGTH);
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    for (int link = 0; link < NUMBER_OF_LINKS; ++link) {
        // Three bytes per link after the ignored one: link 7 uses back[22] to back[24]. Bytes
        // 0x01, 0x02, 0x03 make the word 0x010203.
        const UBYTE* w = back + 1 + 3 * link;
        mStatus[link] = MADICommon::ULONGToMADIStatus((ULONG(w[0]) << 16) | (ULONG(w[1]) << 8) | w[2]);
    }
}

void cPortBPlusMADIMk2Driver::CreateNetObjects(cNonVolatileStorageManager& storage)
{
    // A repeated call keeps the first object, so pointers already handed out by GetNetObject stay
    // valid.
    if (!mNetObject)
        mNetObject = new cPortBPlusMADIMk2Status(storage, mName.c_str(), this);
}

cNetObject* cPortBPlusMADIMk2Driver::GetNetObject()
{
    // Null until CreateNetObjects has run.
    return mNetObject;
}

void cPortBPlusMADIMk2Driver::SetRecallFilter(bool safe)
{
    // A setting that arrives before the object exists is dropped, not remembered.
    if (mNetObject)
        mNetObject->SetRecallSafe(safe);
}
